/*
 * Hands out a file's complete lines one at a time, reading by position so that several readers can
 * share one descriptor. A line lying whole in the buffer is given as a view of it; one that
 * crosses fills is gathered in long_line_. The end and failure flags stay set, so later calls
 * repeat the same status. The position counts complete lines only, so a new reader can start there
 * once the file has grown.
 */
#include "sessions/line_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavo::sessions {

constexpr std::size_t BUFFER_BYTES = 1 << 20;

std::optional<RecordFile> RecordFile::open(const std::filesystem::path& path) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer before its type could be checked.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        int error = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        // Set after the close, which may change errno itself.
        errno = error;
        return std::nullopt;
    }
    return RecordFile(fd);
}

RecordFile::~RecordFile() {
    // A moved-from object holds -1 and closes nothing. A LineReader copies only the number, so the
    // file must outlive it.
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::uint64_t> RecordFile::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

namespace {

// A small file (most of the summaries' heads) needs no 1 MiB buffer: it is
// read in one go all the same, and a file that grows meanwhile is read on in
// further fills.
std::size_t buffer_bytes(const RecordFile& file, std::uint64_t read_limit, std::uint64_t start) {
    std::uint64_t want = std::min<std::uint64_t>(BUFFER_BYTES, read_limit);
    // With 10,000 bytes in the file and a start of 4,000, this asks for 6,001.
    if (std::optional<std::uint64_t> size = file.size(); size && *size >= start)
        want = std::min<std::uint64_t>(want, *size - start + 1);
    return static_cast<std::size_t>(std::max<std::uint64_t>(want, 4096));
}

}  // namespace

LineReader::LineReader(const RecordFile& file, std::uint64_t read_limit, std::uint64_t start)
    : fd_(file.fd()),
      start_(start),
      read_limit_(read_limit),
      offset_(start),
      buffer_(buffer_bytes(file, read_limit, start) + LINE_SLACK) {}

bool LineReader::fill() {
    if (eof_ || failed_) return false;
    if (read_total_ >= read_limit_) {
        eof_ = true;
        return false;
    }
    // The slack is never filled, so a line ending at the buffer's last read byte still has
    // readable bytes after it.
    std::size_t want = buffer_.size() - LINE_SLACK;
    if (read_limit_ - read_total_ < want) want = static_cast<std::size_t>(read_limit_ - read_total_);
    for (;;) {
        // By position, not the descriptor's: readers of one file's parts share it.
        ssize_t n = ::pread(fd_, buffer_.data(), want, static_cast<off_t>(start_ + read_total_));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed_ = true;
            return false;
        }
        if (n == 0) {
            eof_ = true;
            return false;
        }
        begin_ = 0;
        end_ = static_cast<std::size_t>(n);
        read_total_ += static_cast<std::uint64_t>(n);
        return true;
    }
}

LineReader::Status LineReader::next(Line& line, std::uint64_t max_line) {
    long_line_.clear();
    std::uint64_t length = 0;
    bool skipping = false;
    for (;;) {
        // A partial line gathered before the end is dropped without moving offset_.
        if (begin_ == end_ && !fill()) return failed_ ? Status::error : Status::end;
        const char* start = buffer_.data() + begin_;
        const void* found = std::memchr(start, '\n', end_ - begin_);
        std::size_t take = found ? static_cast<std::size_t>(static_cast<const char*>(found) - start) + 1 : end_ - begin_;
        length += take;
        // The length includes the line feed: with a max_line of 10, ten characters and their feed
        // are passed over. Checked before appending, so the gathered bytes never exceed max_line.
        if (length > max_line && !skipping) {
            skipping = true;
            long_line_.release();
        }
        std::string_view piece(start, take);
        begin_ += take;
        if (!found) {
            // The next fill overwrites the buffer, so the piece must be copied first.
            if (!skipping && !long_line_.append(piece, LINE_SLACK)) {
                failed_ = true;
                return Status::error;
            }
            continue;
        }
        line.offset = offset_;
        line.length = length;
        line.skipped = skipping;
        offset_ += length;
        if (skipping) {
            line.bytes = {};
        } else if (long_line_.size() == 0) {
            line.bytes = piece;
        } else {
            if (!long_line_.append(piece, LINE_SLACK)) {
                failed_ = true;
                return Status::error;
            }
            line.bytes = long_line_.view();
        }
        return Status::line;
    }
}

}  // namespace kavo::sessions
