#pragma once
// The bytes of raw-bytes calls. The page's extension hands them over in a
// sealed memory file, named by a token, ahead of the request that names
// them: the request's own body is never read (for a Blob it holds only a
// reference into a registry this process does not have, and the engine's
// reading of it crashes here). The two meet here, whichever comes first.
// Main thread only.
#include <functional>
#include <memory>
#include <string>

namespace kavo::gtk_shell {

// A memory file of bytes handed over, closed with the last reference.
class HandedBytes {
public:
    explicit HandedBytes(int fd) : fd_(fd) {}
    ~HandedBytes();
    HandedBytes(const HandedBytes&) = delete;
    HandedBytes& operator=(const HandedBytes&) = delete;
    int descriptor() const { return fd_; }

private:
    int fd_;
};

// Keeps the bytes the extension handed over under `token`, for a while.
void keep_raw_bytes(const std::string& token, std::shared_ptr<HandedBytes> bytes);
// Calls `use` with the bytes named by `token`: at once when they are here,
// else as they come; with none when they do not come within a few seconds.
void take_raw_bytes(const std::string& token, std::function<void(std::shared_ptr<HandedBytes>)> use);

}  // namespace kavo::gtk_shell
