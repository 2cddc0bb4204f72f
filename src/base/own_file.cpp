#include "base/own_file.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/huge_pages.h"

namespace kavo {

namespace {

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

Unexpected<OwnFileError> failure(OwnFileFault fault, int error = 0) {
    return unexpected(OwnFileError{fault, error ? std::error_code(error, std::system_category()) : std::error_code()});
}

Unexpected<OwnFileError> too_large(std::uint64_t cap) {
    OwnFileError error{OwnFileFault::too_large, {}};
    error.cap = cap;
    return unexpected(std::move(error));
}

bool is_link(const std::filesystem::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Opens `path` as a regular file; fills `size`.
Expected<int, OwnFileError> open_regular(const std::filesystem::path& path, std::uint64_t& size, OwnFileLinks links) {
    // A FIFO opens without waiting for a writer. Without O_NOFOLLOW a link
    // is followed; whether the name was one is asked after the open, so
    // that a link that leads nowhere is told from no file at all.
    const int follow = links == OwnFileLinks::refused ? O_NOFOLLOW : 0;
    int fd = ::open(path.c_str(), O_RDONLY | follow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT && follow == 0 && is_link(path)) return failure(OwnFileFault::not_regular, error);
        if (error == ENOENT) return failure(OwnFileFault::missing, error);
        if (error == ELOOP || error == ENXIO || error == ENODEV) return failure(OwnFileFault::not_regular, error);
        return failure(OwnFileFault::unreadable, error);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        return failure(OwnFileFault::unreadable, error);
    }
    // Through a link, only a file of the user's own.
    if (!S_ISREG(st.st_mode) || (follow == 0 && st.st_uid != ::geteuid() && is_link(path))) {
        ::close(fd);
        return failure(OwnFileFault::not_regular);
    }
    size = static_cast<std::uint64_t>(st.st_size);
    return fd;
}

// Reads up to `limit` bytes from the file's current offset; false on a read error.
// `expected`: the bytes the file should still hold, read in one go; a file
// that grew meanwhile is read on in growing steps.
bool read_up_to(int fd, std::uint64_t limit, std::string& out, int& error, std::uint64_t expected = 0) {
    std::size_t got = out.size();
    if (expected > 0) out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, got + expected)));
    while (got < limit) {
        if (got == out.size()) out.resize(static_cast<std::size_t>(std::min<std::uint64_t>(limit, out.size() * 2 + 4096)));
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            return false;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
}

}  // namespace

std::string OwnFileError::text() const {
    switch (fault) {
        case OwnFileFault::not_regular:
            return "not a regular file";
        case OwnFileFault::too_large:
            return "larger than " + std::to_string(cap) + " bytes";
        case OwnFileFault::missing:
        case OwnFileFault::unreadable:
            break;
    }
    return code ? code.message() : std::string("unreadable");
}

Expected<std::string, OwnFileError> read_own_file(const std::filesystem::path& path, std::uint64_t max_bytes,
                                                  OwnFileLinks links, std::size_t padding) {
    std::uint64_t size = 0;
    auto opened = open_regular(path, size, links);
    if (!opened) return unexpected(std::move(opened.error()));
    Fd fd{*opened};
    if (size > max_bytes) return too_large(max_bytes);
    std::string data;
    // Once, at its size: a large file read in doubling steps was copied into
    // fresh memory again, of up to twice its size.
    data.reserve(static_cast<std::size_t>(size) + 1 + padding);
    // Fresh memory the read fills whole (a large file's).
    prefer_huge_pages(data.data(), data.capacity());
    int error = 0;
    // One byte past the cap tells a file that grew beyond it after fstat;
    // one past its size, the end of a file that did not.
    if (!read_up_to(fd.fd, max_bytes + 1, data, error, size + 1)) return failure(OwnFileFault::unreadable, error);
    if (data.size() > max_bytes) return too_large(max_bytes);
    if (padding > 0) {
        const std::size_t end = data.size();
        data.append(padding, '\0');
        data.resize(end);
    }
    return data;
}

Expected<std::string, OwnFileError> read_own_file_tail(const std::filesystem::path& path, std::uint64_t tail_bytes) {
    std::uint64_t size = 0;
    auto opened = open_regular(path, size, OwnFileLinks::refused);
    if (!opened) return unexpected(std::move(opened.error()));
    Fd fd{*opened};
    const std::uint64_t start = size > tail_bytes ? size - tail_bytes : 0;
    if (::lseek(fd.fd, static_cast<off_t>(start), SEEK_SET) < 0) return failure(OwnFileFault::unreadable, errno);
    std::string data;
    int error = 0;
    if (!read_up_to(fd.fd, tail_bytes, data, error)) return failure(OwnFileFault::unreadable, error);
    return data;
}

std::filesystem::path own_file_target(const std::filesystem::path& path) {
    if (!is_link(path)) return path;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return path;
    std::error_code error;
    std::filesystem::path target = std::filesystem::canonical(path, error);
    return error ? path : target;
}

}  // namespace kavo
