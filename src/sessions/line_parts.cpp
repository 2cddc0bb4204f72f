#include "sessions/line_parts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <unistd.h>

namespace kavo::sessions {
namespace {

constexpr std::size_t SEARCH_CHUNK = 64 << 10;

// The offset just after the first line feed at or after `from`; none when
// there is none within `limit` bytes or before `size`.
std::optional<std::uint64_t> after_line_feed(int fd, std::uint64_t from, std::uint64_t size, std::uint64_t limit) {
    std::vector<char> chunk(SEARCH_CHUNK);
    const std::uint64_t stop = from + std::min(limit, size - std::min(size, from));
    for (std::uint64_t at = from; at < stop;) {
        auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), stop - at));
        ssize_t n = ::pread(fd, chunk.data(), want, static_cast<off_t>(at));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        if (const void* found = std::memchr(chunk.data(), '\n', static_cast<std::size_t>(n)))
            return at + static_cast<std::uint64_t>(static_cast<const char*>(found) - chunk.data()) + 1;
        at += static_cast<std::uint64_t>(n);
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::uint64_t> part_starts(const RecordFile& file, std::uint64_t size, std::size_t parts,
                                       std::uint64_t search_limit) {
    std::vector<std::uint64_t> starts{0};
    for (std::size_t k = 1; k < parts; ++k) {
        std::uint64_t share = size / parts * k;
        if (share <= starts.back()) continue;
        // A line begins at `share` when the byte before it ends one.
        std::optional<std::uint64_t> start = after_line_feed(file.fd(), share - 1, size, search_limit);
        if (start && *start > starts.back() && *start < size) starts.push_back(*start);
    }
    return starts;
}

}  // namespace kavo::sessions
