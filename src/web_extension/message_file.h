#pragma once
// A message to the page too large for WebKit's own message: WebKit copies a
// message's bytes twice on the program's main thread and again in the web
// process, each copy into fresh memory. Such a message goes instead as a
// sealed memory file, written once here and mapped there.
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace kavo::web_extension {

// From this size on, a message goes as a file.
inline constexpr std::size_t MESSAGE_FILE_BYTES = 1024 * 1024;

// Owns a memory file holding the message: `pieces` one after another,
// sealed, so that neither its bytes nor its size can change once written.
class MessageFile {
public:
    static std::optional<MessageFile> write(std::initializer_list<std::string_view> pieces);
    // A JSON message for the page: the pieces' text made plain ASCII (see
    // ascii_json.h) and a NUL after it, so that the web process hands the
    // mapped text to the engine's JSON reader as it lies, with no copy of its
    // own. When a piece is not UTF-8, the pieces go as they are, still
    // followed by the NUL.
    static std::optional<MessageFile> write_json(std::initializer_list<std::string_view> pieces);
    MessageFile(MessageFile&& other) noexcept;
    MessageFile& operator=(MessageFile&& other) noexcept;
    MessageFile(const MessageFile&) = delete;
    MessageFile& operator=(const MessageFile&) = delete;
    ~MessageFile();

    int descriptor() const { return fd_; }

private:
    explicit MessageFile(int fd) : fd_(fd) {}
    static std::optional<MessageFile> create();
    std::optional<MessageFile> sealed() &&;
    int fd_ = -1;
};

// A received message file, mapped for reading; nothing when the file is not
// a sealed memory file (its size could then change while it is read).
class MappedMessage {
public:
    static std::optional<MappedMessage> map(int fd);
    MappedMessage(MappedMessage&& other) noexcept;
    MappedMessage& operator=(MappedMessage&&) = delete;
    MappedMessage(const MappedMessage&) = delete;
    MappedMessage& operator=(const MappedMessage&) = delete;
    ~MappedMessage();

    std::string_view text() const { return {data_, size_}; }

private:
    MappedMessage(const char* data, std::size_t size) : data_(data), size_(size) {}
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace kavo::web_extension
