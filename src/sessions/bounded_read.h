#pragma once
// Reading small files that anyone could have put in the agents' folders:
// regular files only (a FIFO or device would block or never end), never
// more than a cap.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace kavo::sessions {

// The whole file, or none when it is missing, unreadable, no regular file or
// larger than `max_bytes`.
std::optional<std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes);

// A file's size and modification time, following symbolic links; none when
// it cannot be had.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

}  // namespace kavo::sessions
