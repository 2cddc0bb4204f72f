#pragma once
// Reads a record file line by line through a 1 MiB buffer, never holding a
// line longer than the caller allows: such a line is passed over (its bytes
// still count in the offsets) instead of growing without end.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/grown_bytes.h"

namespace kavo::sessions {

// Bytes after every line's that may be read too (the next lines', or room
// left over): a parser that reads ahead parses a line where it lies.
inline constexpr std::size_t LINE_SLACK = 64;

// An open regular file, read-only; closed with the object.
class RecordFile {
public:
    // None when the file cannot be opened or is no regular file (a FIFO or a
    // device named like a record would block or never end).
    static std::optional<RecordFile> open(const std::filesystem::path& path);
    RecordFile(RecordFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    RecordFile& operator=(RecordFile&&) = delete;
    ~RecordFile();

    int fd() const { return fd_; }
    // The file's size now; none when it cannot be had.
    std::optional<std::uint64_t> size() const;

private:
    explicit RecordFile(int fd) : fd_(fd) {}
    int fd_;
};

class LineReader {
public:
    // Reads from `start`, which begins a line (the file's start by default);
    // at most `read_limit` bytes in all.
    LineReader(const RecordFile& file, std::uint64_t read_limit = UINT64_MAX, std::uint64_t start = 0);

    struct Line {
        std::string_view bytes;  // with its line feed, then LINE_SLACK readable bytes; empty when `skipped`
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        bool skipped = false;  // longer than the caller allows
    };
    enum class Status { line, end, error };

    // The next complete line; `end` at the end of the file, before an
    // incomplete last line, or where the read limit cuts a line. The bytes
    // stay valid until the next call.
    Status next(Line& line, std::uint64_t max_line);

    // Where the next line begins: just after the last complete line.
    std::uint64_t offset() const { return offset_; }

private:
    bool fill();

    int fd_;
    std::uint64_t start_;
    std::uint64_t read_limit_;
    std::uint64_t read_total_ = 0;
    std::uint64_t offset_ = 0;
    std::vector<char> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    // A line longer than what the buffer holds, gathered.
    GrownBytes long_line_;
    bool eof_ = false, failed_ = false;
};

}  // namespace kavo::sessions
