/*
 * Walks /proc/self/smaps once, gathering a mapping's header and counters into one Mapping, and
 * judges it when the next header or the end of the file shows that its fields are complete.
 * Mappings that pass the checks go to the caller's filter, and madvise drops the pages of those it
 * accepts.
 */
#include "web_extension/resident_pages.h"

#include <sys/mman.h>

#include <cinttypes>
#include <cstdio>
#include <string>
#include <utility>

namespace kavo::web_extension {

namespace {

struct Mapping {
    std::uintptr_t start = 0;
    std::uintptr_t end = 0;
    bool writable = false;
    std::string path;
    std::size_t resident_kb = 0;
    std::size_t own_kb = 0;  // anonymous pages: copies made by writing
};

// "start-end perms offset dev inode path"
bool read_header(const char* line, Mapping& mapping) {
    std::uintptr_t start = 0, end = 0;
    char perms[5] = {};
    unsigned long long inode = 0;
    int path_at = 0;
    // %n is not counted, so a header gives four. A line such as "AnonHugePages:" gives one at
    // most: its A reads as hex, but no "-" follows.
    if (std::sscanf(line, "%" SCNxPTR "-%" SCNxPTR " %4s %*s %*s %llu %n", &start, &end, perms, &inode, &path_at) != 4)
        return false;
    mapping = Mapping{start, end, perms[1] == 'w', {}, 0, 0};
    // Inode 0 means no file behind the mapping, as for [heap]; its path stays empty and finish
    // skips it.
    if (inode != 0 && path_at > 0) {
        mapping.path = line + path_at;
        while (!mapping.path.empty() && (mapping.path.back() == '\n' || mapping.path.back() == ' ')) mapping.path.pop_back();
    }
    return true;
}

}  // namespace

std::size_t unmap_file_pages(const std::function<bool(std::string_view path)>& chosen) {
    std::FILE* smaps = std::fopen("/proc/self/smaps", "re");
    if (!smaps) return 0;
    std::size_t unmapped = 0;
    bool seen_resident = false, seen_own = false;
    Mapping mapping;
    auto finish = [&] {
        // Both counters must have been read: an own_kb left at its default 0 would pass for a
        // mapping without written copies.
        if (!seen_resident || !seen_own || mapping.path.empty() || mapping.writable) return;
        if (mapping.own_kb != 0 || mapping.resident_kb == 0 || !chosen(mapping.path)) return;
        // The address range stays mapped and only its pages go; an Rss of 12 kB adds 12288 bytes.
        if (::madvise(reinterpret_cast<void*>(mapping.start), mapping.end - mapping.start, MADV_DONTNEED) == 0)
            unmapped += mapping.resident_kb * 1024;
    };
    char line[4096];
    bool have = false;
    while (std::fgets(line, sizeof line, smaps)) {
        std::size_t kb = 0;
        if (std::sscanf(line, "Rss: %zu kB", &kb) == 1) {
            mapping.resident_kb = kb;
            seen_resident = true;
        } else if (std::sscanf(line, "Anonymous: %zu kB", &kb) == 1) {
            mapping.own_kb = kb;
            seen_own = true;
        } else if (Mapping next; read_header(line, next)) {
            // The next mapping's header: the fields above were this one's.
            if (have) finish();
            mapping = std::move(next);
            have = true;
            seen_resident = seen_own = false;
        }
    }
    if (have) finish();
    std::fclose(smaps);
    return unmapped;
}

bool is_gl_library(std::string_view path) {
    // A path without a slash is taken whole as the name.
    const auto slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return name.starts_with("libLLVM") || (path.find("/dri/") != std::string_view::npos && name.ends_with("_dri.so"));
}

}  // namespace kavo::web_extension
