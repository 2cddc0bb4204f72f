/*
 * Carries a message between processes in a memory file whose seals fix its length and bytes. The
 * writing side creates the file, fills it and seals it last; a failure on the way destroys the
 * MessageFile, which closes the descriptor. The reading side checks the seals before it maps
 * anything, so the text cannot change while it is being read.
 */
#include "web_extension/message_file.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "web_extension/ascii_json.h"

namespace kavo::web_extension {
namespace {

// What map demands of a file. Without the shrink seal, a file cut short after mapping would make
// reads past its new end fault.
constexpr int SEALS = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE;

bool write_all(int fd, std::string_view bytes) {
    // One write may take only part of the bytes, so the rest is offered again. A result of 0
    // counts as failure, which keeps the loop from spinning.
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Writes `piece` (UTF-8) escaped, a part at a time through a small buffer:
// the file is the one copy of a large message.
bool write_escaped(int fd, std::string_view piece, std::string& room) {
    constexpr std::size_t PART_BYTES = 64 * 1024;
    while (!piece.empty()) {
        // If a two-byte character occupies bytes 65535 and 65536, the cut moves from 65536 to
        // 65535 and the character goes whole into the next part. The step back relies on valid
        // UTF-8, which write_json checks beforehand.
        std::size_t cut = std::min(PART_BYTES, piece.size());
        // Back to a character's first byte: at most three steps in UTF-8.
        while (cut < piece.size() && (static_cast<unsigned char>(piece[cut]) & 0xC0) == 0x80) --cut;
        const std::string_view part = piece.substr(0, cut);
        const std::optional<std::size_t> size = ascii_json_size(part);
        if (!size) return false;
        room.resize(*size);
        write_ascii_json(part, room.data());
        if (!write_all(fd, room)) return false;
        piece.remove_prefix(cut);
    }
    return true;
}

}  // namespace

std::optional<MessageFile> MessageFile::create() {
    // Without MFD_ALLOW_SEALING the later F_ADD_SEALS would fail.
    const int fd = memfd_create("kavo-message", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return std::nullopt;
    return MessageFile(fd);
}

std::optional<MessageFile> MessageFile::sealed() && {
    // This must follow the last write, as the write seal blocks further ones. F_SEAL_SEAL then
    // freezes the set of seals.
    if (fcntl(fd_, F_ADD_SEALS, SEALS | F_SEAL_SEAL) != 0) return std::nullopt;
    return std::move(*this);
}

std::optional<MessageFile> MessageFile::write(std::initializer_list<std::string_view> pieces) {
    auto file = create();
    if (!file) return std::nullopt;
    for (std::string_view piece : pieces)
        if (!write_all(file->fd_, piece)) return std::nullopt;
    return std::move(*file).sealed();
}

std::optional<MessageFile> MessageFile::write_json(std::initializer_list<std::string_view> pieces) {
    auto file = create();
    if (!file) return std::nullopt;
    std::vector<std::optional<std::size_t>> sizes;
    for (std::string_view piece : pieces) sizes.push_back(ascii_json_size(piece));
    // One piece that is not UTF-8 makes all of them go out unescaped. A character split between
    // two pieces fails in both, yet its joined bytes are still right.
    const bool utf8 = std::all_of(sizes.begin(), sizes.end(), [](const auto& size) { return size.has_value(); });
    std::string room;
    std::size_t k = 0;
    for (std::string_view piece : pieces) {
        const std::optional<std::size_t>& escaped = sizes[k++];
        // An ASCII piece (most of a session's answer) is written as it is.
        const bool plain = !utf8 || *escaped == piece.size();
        if (!(plain ? write_all(file->fd_, piece) : write_escaped(file->fd_, piece, room))) return std::nullopt;
    }
    // The closing NUL lets the reader use the mapped bytes as a C string without copying them.
    if (!write_all(file->fd_, std::string_view("\0", 1))) return std::nullopt;
    return std::move(*file).sealed();
}

// The -1 left behind keeps two objects from closing one descriptor.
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
    // mmap refuses a length of 0, so an empty file becomes a null pointer, which the destructor
    // skips.
    if (size == 0) return MappedMessage(nullptr, 0);
    // Populated at once: one call instead of a fault for every page read.
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
    if (data == MAP_FAILED) return std::nullopt;
    // The mapping outlives the descriptor, so the caller may close `fd` after this.
    return MappedMessage(static_cast<const char*>(data), size);
}

MappedMessage::MappedMessage(MappedMessage&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedMessage::~MappedMessage() {
    if (data_) munmap(const_cast<char*>(data_), size_);
}

}  // namespace kavo::web_extension
