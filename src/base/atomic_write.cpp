/*
 * Replaces a file by writing a sibling, syncing it and renaming it over the target. Until the
 * rename the target keeps its old content, so each earlier failure only has the temporary file to
 * clear away. An empty error code means success.
 */
#include "base/atomic_write.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavo {

namespace fs = std::filesystem;

// Works from the top down: for "a/b/c" with only "a" present, it makes "a/b" and then "a/b/c". The
// recursion ends at an existing folder, an empty path or a root that is its own parent.
std::error_code create_private_folders(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || fs::is_directory(folder, ec)) return {};
    if (auto parent = folder.parent_path(); !parent.empty() && parent != folder) {
        if (auto error = create_private_folders(parent)) return error;
    }
    // EEXIST is accepted because another process may create the folder between the check and this
    // call.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::system_category()};
    return {};
}

std::error_code write_through_temp(const fs::path& target, std::string_view bytes, mode_t mode) {
    if (auto error = create_private_folders(target.parent_path())) return error;
    fs::path temp = target;
    temp += ".tmp";
    // A stale temporary file (or a planted link) must not lend its mode or target.
    if (::unlink(temp.c_str()) != 0 && errno != ENOENT) return {errno, std::system_category()};
    // O_EXCL makes the open fail if the name has reappeared since the unlink, so the bytes go only
    // into a file created here.
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return {errno, std::system_category()};
    // Takes the error as an argument because close and unlink may overwrite errno.
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(temp.c_str());
        return std::error_code(error, std::system_category());
    };
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take fewer bytes than asked: of 100 bytes, 60 may go first and the loop
        // sends the other 40.
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        written += static_cast<std::size_t>(n);
    }
    // Synced before the rename, or a crash could leave the target's name on data that never
    // reached the disk.
    if (::fsync(fd) != 0) return fail(errno);
    // Handled apart from `fail`, which would close the descriptor a second time.
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return {error, std::system_category()};
    }
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        return {error, std::system_category()};
    }
    // Makes the rename itself durable; a folder that cannot be synced changes nothing.
    if (int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

}  // namespace kavo
