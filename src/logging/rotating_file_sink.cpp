/*
 * Appends lines to one live file and counts its bytes in memory. write checks the limit and calls
 * rotate, which closes, renames, prunes and reopens. The private steps take no lock: they run in
 * the constructor or under the mutex that write already holds, which is not recursive. A null
 * file_ means that nothing is kept.
 */
#include "logging/rotating_file_sink.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <sys/stat.h>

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

void RotatingFileSink::open() {
    file_ = std::fopen(current_path().c_str(), "ab");
    std::error_code ec;
    // Append mode keeps an earlier run's records, so the count starts from the bytes already
    // there.
    size_ = file_ ? fs::file_size(current_path(), ec) : 0;
    if (ec) size_ = 0;
}

void RotatingFileSink::write(std::string_view line) {
    std::lock_guard lock(mutex_);
    // With a limit of 100, a file at 100 still takes a line of 30; at 130 the next write rotates
    // first.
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
    // If the rename fails, open() goes on with the same file and reads its size again, so the next
    // write tries once more.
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
    // The underscore keeps the live file out of the list, so it is never pruned.
    const std::string prefix = stem_ + "_";
    for (const auto& e : fs::directory_iterator(dir_, ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0 && e.path().extension() == ".log" && e.is_regular_file())
            old.push_back({e.path(), e.last_write_time(ec)});
    }
    if (old.size() <= keep_) return;
    // Names carry the time, so they order by age even when mtimes tie.
    std::sort(old.begin(), old.end(), [](const Old& a, const Old& b) {
        // Newest first. Within one second "_001.log" ranks above the plain ".log", because '_'
        // sorts after '.'.
        return a.path.filename().string() > b.path.filename().string();
    });
    // With seven files and keep_ at 5, those at 5 and 6, the two oldest, go.
    for (std::size_t i = keep_; i < old.size(); ++i) fs::remove(old[i].path, ec);
}

}  // namespace kavo::log
