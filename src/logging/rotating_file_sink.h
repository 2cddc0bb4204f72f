#pragma once
// "kavo.log" with its rotation: when a write finds the file past the size
// limit, it is moved aside as "kavo_<date>_<time>.log" and a new file begun;
// only the newest `keep` moved-aside files stay.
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
    std::mutex mutex_;
};

}  // namespace kavo::log
