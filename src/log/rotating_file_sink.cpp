#include "log/rotating_file_sink.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/atomic_write.h"

namespace kavo::log {

namespace fs = std::filesystem;

RotatingFileSink::RotatingFileSink(fs::path dir, std::string stem, std::uintmax_t max_bytes, std::size_t keep)
    : dir_(std::move(dir)), stem_(std::move(stem)), max_bytes_(max_bytes), keep_(keep) {
    // Without its folder the log keeps nothing (there is nowhere to say so);
    // the program runs on.
    if (create_private_folders(dir_)) return;
    ::chmod(dir_.c_str(), 0700);
    open();
}

RotatingFileSink::~RotatingFileSink() {
    if (file_) std::fclose(file_);
}

namespace {

// "kavo.log" for appending, when it is a regular file or can be made one. A
// link, a FIFO or a device planted at its name is never written through: it
// is removed (the link only, never what it names) and a new file begun.
int open_log_file(const fs::path& path, bool& replaced) {
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    for (int attempt = 0; attempt < 2; ++attempt) {
        int fd = ::open(path.c_str(), flags, 0600);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
        if (fd >= 0) ::close(fd);
        // A folder stays; anything else at the name goes.
        if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) return -1;
        if (::unlink(path.c_str()) != 0) return -1;
        replaced = true;
    }
    return -1;
}

}  // namespace

void RotatingFileSink::open() {
    bool replaced = false;
    int fd = open_log_file(current_path(), replaced);
    file_ = fd >= 0 ? ::fdopen(fd, "ab") : nullptr;
    if (fd >= 0 && !file_) ::close(fd);
    struct stat st {};
    size_ = file_ && ::fstat(fd, &st) == 0 ? static_cast<std::uintmax_t>(st.st_size) : 0;
    replaced_planted_ = replaced_planted_ || replaced;
}

void RotatingFileSink::write(std::string_view line) {
    std::lock_guard lock(mutex_);
    if (size_ > max_bytes_) rotate();
    if (!file_) return;
    std::fwrite(line.data(), 1, line.size(), file_);
    size_ += line.size();
}

void RotatingFileSink::flush() {
    std::lock_guard lock(mutex_);
    if (file_) std::fflush(file_);
}

void RotatingFileSink::rotate() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &tm);
    fs::path target = dir_ / (stem_ + "_" + stamp + ".log");
    // Several rotations within one second must not overwrite each other.
    for (int n = 1; fs::exists(target); ++n)
        target = dir_ / (stem_ + "_" + stamp + fmt::format("_{:03}", n) + ".log");
    std::error_code ec;
    fs::rename(current_path(), target, ec);
    prune();
    open();
}

void RotatingFileSink::prune() {
    struct Old {
        fs::path path;
        fs::file_time_type time;
    };
    std::vector<Old> old;
    std::error_code ec;
    const std::string prefix = stem_ + "_";
    for (const auto& e : fs::directory_iterator(dir_, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && e.path().extension() == ".log" && e.is_regular_file())
            old.push_back({e.path(), e.last_write_time(ec)});
    }
    if (old.size() <= keep_) return;
    // Names carry the time, so they order by age even when mtimes tie.
    std::sort(old.begin(), old.end(), [](const Old& a, const Old& b) {
        return a.path.filename().string() > b.path.filename().string();
    });
    for (std::size_t i = keep_; i < old.size(); ++i) fs::remove(old[i].path, ec);
}

}  // namespace kavo::log
