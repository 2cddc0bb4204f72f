#pragma once
// What every route of the stand-in shares: the in-memory service state, the
// options it was started with, and a stop signal that ends long waits.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>

#include "store.h"

namespace standin {

struct Options {
    std::string host = "127.0.0.1";
    int http_port = -1;   // -1: no plain listener; 0: any free port
    int https_port = -1;
    std::string tls_cert;
    std::string tls_key;
    std::filesystem::path releases_dir;
    std::filesystem::path log_file;
    std::filesystem::path state_file;  // accounts and computers kept across runs; empty: memory only
    std::chrono::seconds code_interval{30};
};

class Context {
public:
    explicit Context(Options options) : options(std::move(options)) {}

    Options options;
    Store store;
    // What was last written to the state file.
    std::mutex saved_mutex;
    std::string saved_text;

    // Sleeps, but wakes early when the service stops. False once stopping.
    bool pause(std::chrono::milliseconds how_long);
    void stop();
    bool stopping() const { return stopping_.load(); }

private:
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::condition_variable cv_;
};

// One line to stderr (and the log file when one was given).
void log_line(const std::string& text);
void open_log_file(const std::filesystem::path& path);

}  // namespace standin
