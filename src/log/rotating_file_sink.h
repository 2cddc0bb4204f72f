#pragma once
// "kavo.log" with its rotation: when a write finds the file past the size
// limit, it is moved aside as "kavo_<date>_<time>.log" and a new file begun;
// only the newest `keep` moved-aside files stay. A link or any other file
// that is no regular file at its name is never written through.
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string_view>

namespace kavo::log {

class RotatingFileSink {
public:
    RotatingFileSink(std::filesystem::path dir, std::string stem, std::uintmax_t max_bytes, std::size_t keep);
    ~RotatingFileSink();
    RotatingFileSink(const RotatingFileSink&) = delete;
    RotatingFileSink& operator=(const RotatingFileSink&) = delete;

    void write(std::string_view line);
    void flush();
    std::filesystem::path current_path() const { return dir_ / (stem_ + ".log"); }
    // Whether something other than a regular file was found at the file's
    // name, and removed so that a new file could begin.
    bool replaced_planted() const { return replaced_planted_; }
    // Whether the file could be opened: without it nothing is kept.
    bool is_open() const { return file_ != nullptr; }

private:
    void open();
    void rotate();
    void prune();

    std::filesystem::path dir_;
    std::string stem_;
    std::uintmax_t max_bytes_;
    std::size_t keep_;
    std::FILE* file_ = nullptr;
    std::uintmax_t size_ = 0;
    bool replaced_planted_ = false;
    std::mutex mutex_;
};

}  // namespace kavo::log
