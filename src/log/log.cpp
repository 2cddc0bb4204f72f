/*
 * Sends records through one shared spdlog logger to the console and, once open_file has run, to a
 * rotating file as well. The header's templates ask enabled first and then hand the finished text
 * to write, which escapes it and puts its target in front. open_file adds the file sink to the
 * live logger and starts a periodic flush; the path it opened is kept apart, under its own mutex,
 * for file_path.
 */
#include "log/log.h"

#include <atomic>
#include <chrono>
#include <cctype>
#include <memory>
#include <mutex>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "log/rotating_file_sink.h"

namespace kavo::log {

namespace {

// Tested before a write, not after: a file of exactly 5,000,000 bytes still takes one more record,
// and the write after that moves it aside.
constexpr std::uintmax_t MAX_LOG_BYTES = 5'000'000;
// Counts the moved-aside files only; the live file comes on top.
constexpr std::size_t KEPT_LOGS = 5;

// base_sink holds its mutex around sink_it_ and flush_, so formatter_ is never used by two threads
// at once.
class FileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit FileSink(const std::filesystem::path& dir) : file_(dir, "kavo", MAX_LOG_BYTES, KEPT_LOGS) {}
    std::filesystem::path path() const { return file_.current_path(); }
    bool replaced_planted() const { return file_.replaced_planted(); }
    bool is_open() const { return file_.is_open(); }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t out;
        formatter_->format(msg, out);
        file_.write(std::string_view(out.data(), out.size()));
    }
    void flush_() override { file_.flush(); }

private:
    RotatingFileSink file_;
};

std::shared_ptr<spdlog::logger> make_logger() {
    auto logger = std::make_shared<spdlog::logger>("kavo", std::make_shared<spdlog::sinks::stdout_sink_mt>());
    logger->set_pattern("[%Y-%m-%d][%H:%M:%S.%e][%l] %v");
    // Filtering is left to enabled(); spdlog's default level of info would drop debug records
    // handed straight to write.
    logger->set_level(spdlog::level::debug);
    logger->flush_on(spdlog::level::warn);
    return logger;
}

// Built on first use, so records written before open_file already have a console to go to.
std::shared_ptr<spdlog::logger>& logger() {
    static std::shared_ptr<spdlog::logger> instance = make_logger();
    return instance;
}

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::debug: return spdlog::level::debug;
        case Level::info: return spdlog::level::info;
        case Level::warn: return spdlog::level::warn;
        case Level::error: return spdlog::level::err;
    }
    return spdlog::level::info;
}

// The HTTP client's and the windowing library's records only from warning up.
bool is_noisy_library(std::string_view target) {
    // Prefixes must be lower case, since only the target is lowered: "GLib-GObject" matches
    // "glib", while "kavo_lib::net" matches none.
    for (std::string_view prefix : {"curl", "http", "gtk", "gdk", "glib", "gio", "webkit", "jsc"}) {
        if (target.size() < prefix.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < prefix.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(target[i])) == prefix[i];
        if (same) return true;
    }
    return false;
}

std::mutex file_path_mutex;
// Stays right across rotations, as the new file is begun under the same name.
std::optional<std::filesystem::path> opened_file;

}  // namespace

// The logger's sink list has no lock of its own, so this belongs in start-up, before other threads
// log.
void open_file(const std::filesystem::path& log_dir) {
    auto sink = std::make_shared<FileSink>(log_dir);
    {
        std::lock_guard lock(file_path_mutex);
        opened_file = sink->is_open() ? std::optional(sink->path()) : std::nullopt;
    }
    // The logger gave its pattern only to the sinks it had at the time, so this one needs it set,
    // and before it is attached.
    sink->set_pattern("[%Y-%m-%d][%H:%M:%S.%e][%l] %v");
    logger()->sinks().push_back(sink);
    if (sink->replaced_planted())
        write(Level::warn, "kavo_lib::logging", "opening kavo.log: it was not a regular file; a new one was begun");
    // A crash or a signal must not take the run's records with it: warnings
    // and errors reach the file at once, the rest within a second.
    logger()->flush_on(spdlog::level::warn);
    // flush_every reaches registered loggers only, and register_logger throws on a name already
    // taken, so a second open_file must not repeat this.
    static std::once_flag periodic;
    std::call_once(periodic, [] {
        spdlog::register_logger(logger());
        spdlog::flush_every(std::chrono::seconds(1));
    });
}

// Asked by the templates, not by write: a direct write goes out whatever its level.
bool enabled(Level level, std::string_view target) {
    if (level == Level::debug) return false;
    if (level == Level::info && is_noisy_library(target)) return false;
    return true;
}

void write(Level level, std::string_view target, std::string_view message) {
    // The message is an argument, not part of the format, so braces in it are printed as they
    // stand.
    logger()->log(to_spdlog(level), "[{}] {}", target, escape_controls(message));
}

void flush() { logger()->flush(); }

std::optional<std::filesystem::path> file_path() {
    std::lock_guard lock(file_path_mutex);
    return opened_file;
}

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Unsigned, so that UTF-8 bytes from 0x80 up pass unchanged; as negative chars they would
    // count as below 0x20. An escape byte, 0x1b, becomes the four characters \x1b.
    for (unsigned char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) out += fmt::format("\\x{:02x}", c);
        else out += static_cast<char>(c);
    }
    return out;
}

}  // namespace kavo::log
