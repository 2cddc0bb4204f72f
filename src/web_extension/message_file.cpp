#include "web_extension/message_file.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavo::web_extension {
namespace {

constexpr int SEALS = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

std::optional<MessageFile> MessageFile::write(std::initializer_list<std::string_view> pieces) {
    const int fd = memfd_create("kavo-message", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return std::nullopt;
    MessageFile file(fd);
    for (std::string_view piece : pieces)
        if (!write_all(fd, piece)) return std::nullopt;
    if (fcntl(fd, F_ADD_SEALS, SEALS | F_SEAL_SEAL) != 0) return std::nullopt;
    return file;
}

MessageFile::MessageFile(MessageFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

MessageFile& MessageFile::operator=(MessageFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

MessageFile::~MessageFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<MappedMessage> MappedMessage::map(int fd) {
    const int seals = fcntl(fd, F_GET_SEALS);
    if (seals < 0 || (seals & SEALS) != SEALS) return std::nullopt;
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size < 0) return std::nullopt;
    const auto size = static_cast<std::size_t>(info.st_size);
    if (size == 0) return MappedMessage(nullptr, 0);
    // Populated at once: one call instead of a fault for every page read.
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (data == MAP_FAILED) return std::nullopt;
    return MappedMessage(static_cast<const char*>(data), size);
}

MappedMessage::MappedMessage(MappedMessage&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedMessage::~MappedMessage() {
    if (data_) munmap(const_cast<char*>(data_), size_);
}

}  // namespace kavo::web_extension
