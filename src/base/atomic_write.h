#pragma once
// Replacing a file the program owns in one move: the bytes go to "<name>.tmp"
// beside it, which is then renamed over the file, so a reader or a crash never
// meets a half-written file.
#include <filesystem>
#include <string_view>
#include <system_error>

#include <sys/types.h>

namespace kavo {

// Creates missing folders (mode 0700), writes and syncs the temporary file
// (created afresh with `mode`) and renames it. On failure the temporary file
// is removed and the error of the failing step answered.
[[nodiscard]] std::error_code write_through_temp(const std::filesystem::path& target, std::string_view bytes, mode_t mode);

// Creates `folder` and its missing parents with mode 0700.
[[nodiscard]] std::error_code create_private_folders(const std::filesystem::path& folder);

}  // namespace kavo
