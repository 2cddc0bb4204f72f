/*
 * Writes the service's log lines and provides the wait that a stop can cut short, each under its
 * own mutex.
 */
#include "context.h"

#include <cstdio>
#include <fstream>

namespace standin {

namespace {
std::mutex log_mutex;
std::ofstream* log_file = nullptr;
}  // namespace

void open_log_file(const std::filesystem::path& path) {
    std::lock_guard lock(log_mutex);
    static std::ofstream file;
    file.open(path, std::ios::app);
    if (file) log_file = &file;
}

void log_line(const std::string& text) {
    std::string line = "[" + now_text() + "] " + text + "\n";
    std::lock_guard lock(log_mutex);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    if (log_file) {
        *log_file << line;
        log_file->flush();
    }
}

bool Context::pause(std::chrono::milliseconds how_long) {
    std::unique_lock lock(mutex_);
    return !cv_.wait_for(lock, how_long, [&] { return stopping_.load(); });
}

void Context::stop() {
    {
        // Changed under the mutex, or a waiter that had just checked the flag could miss the
        // wake-up and sleep its full time.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
}

}  // namespace standin
