/*
 * Replaces a file's whole content so that whoever opens the target finds either the old bytes or
 * the new ones. The new content goes into a sibling named with ".tmp" at the end, is flushed and
 * closed, and is then renamed over the target; the folder is synced last. Failures come back as
 * the system's text for errno.
 */
#include "state/replace_file.h"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace kavo {

std::string system_error_text(int error_number) { return std::generic_category().message(error_number); }

namespace {

Expected<Unit, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return unexpected(system_error_text(errno));
        }
        // A write may take fewer bytes than asked, so the loop goes on with the rest.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return Unit{};
}

// Makes the rename itself durable; a folder that cannot be synced changes nothing.
void sync_folder(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

Expected<Unit, std::string> replace_file(const std::filesystem::path& target, std::string_view bytes, mode_t mode) {
    std::filesystem::path temporary = target;
    temporary += ".tmp";

    // Clears a leftover from an interrupted save, because O_EXCL below refuses a name that exists.
    if (::unlink(temporary.c_str()) != 0 && errno != ENOENT) return unexpected(system_error_text(errno));
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return unexpected(system_error_text(errno));

    auto written = write_all(fd, bytes);
    if (written && ::fsync(fd) != 0) written = unexpected(system_error_text(errno));
    // An earlier error is kept; a failing close counts only when nothing failed before it.
    if (::close(fd) != 0 && written) written = unexpected(system_error_text(errno));
    if (!written) {
        ::unlink(temporary.c_str());
        return written;
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) return unexpected(system_error_text(errno));
    sync_folder(target.parent_path());
    return Unit{};
}

}  // namespace kavo
