#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "web_extension/resident_pages.h"
#include "support/temp_dir.h"

namespace kavo::web_extension {
namespace {

// Large beside the few pages the kernel may still hold in its per-processor
// lists when they are paged out.
constexpr std::size_t PAGES = 1024;

// The resident kB of the mapping that starts at `start`, from smaps.
std::size_t resident_kb(const void* start) {
    std::ifstream smaps("/proc/self/smaps");
    char head[32];
    std::snprintf(head, sizeof head, "%lx-", reinterpret_cast<unsigned long>(start));
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.starts_with(head)) inside = true;
        else if (inside && line.starts_with("Rss:")) return std::stoul(line.substr(4));
    }
    return 0;
}

struct MappedFile {
    std::filesystem::path path;
    std::size_t size = PAGES * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    char* data = nullptr;

    MappedFile(const std::filesystem::path& folder, const char* name, int protection) : path(folder / name) {
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        // Dirty page-cache pages are only written back, not reclaimed, when
        // paged out: on disk first, and out of the cache, so that the mapping
        // reads them in afresh.
        ::fsync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        data = static_cast<char*>(::mmap(nullptr, size, protection, MAP_PRIVATE, fd, 0));
        ::close(fd);
    }
    ~MappedFile() { ::munmap(data, size); }
    // Every page read, whether or not the sum is used.
    unsigned long touch() const {
        const volatile char* bytes = data;
        unsigned long sum = 0;
        for (std::size_t i = 0; i < size; ++i) sum += static_cast<unsigned char>(bytes[i]);
        return sum;
    }
};

TEST(ResidentPages, GivesBackOnlyChosenUnwrittenFileMappingsAndTheirTextStays) {
    test::TempDir temp;
    MappedFile chosen(temp.path(), "chosen.so", PROT_READ);
    MappedFile other(temp.path(), "other.so", PROT_READ);
    // A library's relocated data: written once, then made read-only.
    MappedFile written(temp.path(), "written.so", PROT_READ | PROT_WRITE);
    std::memcpy(written.data, "relocated", 9);
    ::mprotect(written.data, written.size, PROT_READ);
    const unsigned long sum = chosen.touch();
    other.touch();
    written.touch();
    const std::size_t before_kb = resident_kb(chosen.data);
    ASSERT_GT(before_kb, 0u);

    const auto picked = [&](std::string_view path) { return path.ends_with(".so") && path != other.path.string(); };
    const std::size_t paged_out = page_out_file_pages(picked);

    EXPECT_GE(paged_out, chosen.size);
    // The kernel may keep the odd page it cannot take at once (one still in
    // another processor's list of pages just used); the rest is given back.
    EXPECT_LE(resident_kb(chosen.data), before_kb / 4);
    EXPECT_GT(resident_kb(other.data), 0u);
    EXPECT_GT(resident_kb(written.data), 0u);
    // Read again from the file; the written copy keeps what was written.
    EXPECT_EQ(chosen.touch(), sum);
    EXPECT_EQ(std::string(written.data, 9), "relocated");
}

// The mapping is chosen from what smaps said of it a moment before; by the
// time its pages are given back another thread may have mapped memory of its
// own there. What that memory holds stays.
TEST(ResidentPages, MemoryMappedWhereAChosenMappingWasKeepsItsBytes) {
    test::TempDir temp;
    MappedFile chosen(temp.path(), "chosen.so", PROT_READ);
    chosen.touch();
    bool replaced = false;
    const auto replace_then_choose = [&](std::string_view path) {
        if (path != chosen.path.string()) return false;
        void* at = ::mmap(chosen.data, chosen.size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        replaced = at == chosen.data;
        std::memset(chosen.data, 'z', chosen.size);
        return true;
    };
    page_out_file_pages(replace_then_choose);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(std::string(chosen.data, 4), "zzzz");
    EXPECT_EQ(chosen.data[chosen.size - 1], 'z');
}

TEST(ResidentPages, KnowsMesaDriversAndLlvm) {
    struct Case {
        const char* path;
        bool gl;
    };
    const Case cases[] = {
        {"/usr/lib/x86_64-linux-gnu/libLLVM-15.so.1", true},
        {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", true},
        {"/usr/lib/x86_64-linux-gnu/dri/iris_dri.so", true},
        // Since Mesa 24.2 the drivers are one library beside the others.
        {"/usr/lib/x86_64-linux-gnu/libgallium-24.2.8-1~bpo12+1.so", true},
        {"/usr/lib64/libgallium-25.0.1.so", true},
        {"/usr/lib/x86_64-linux-gnu/libEGL_mesa.so.0", false},
        {"/usr/lib/x86_64-linux-gnu/libwebkit2gtk-4.1.so.0", false},
        {"/home/mina/dri/notes.txt", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_gl_library(c.path), c.gl) << c.path;
}

}  // namespace
}  // namespace kavo::web_extension
