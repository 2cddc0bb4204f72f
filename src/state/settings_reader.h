#pragma once
// Reading a Settings record from "settings.json" or from a command argument.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "base/json.h"
#include "state/settings.h"

namespace kavo::state {

// Decodes an object (camelCase keys; unknown keys skipped; missing keys take
// the defaults) or an array (the fields in declaration order, at most 16).
// Answers the reader's error text on a wrong type, a repeated key or a too
// long array. Not sanitised.
[[nodiscard]] Expected<Settings, std::string> decode_settings(const ordered_json& value);

// One JSON value that must be an object or an array, with only white space
// around it. A key repeated in the text is an error when the record reads it.
[[nodiscard]] Expected<Settings, std::string> parse_settings_text(std::string_view text);

// The largest "settings.json" read; the program writes well under 1 KiB.
inline constexpr std::uint64_t SETTINGS_FILE_MAX_BYTES = 1024 * 1024;

// "settings.json" in `config_dir`, sanitised; the defaults when the file is
// missing, unreadable or faulty in any way. A link there is read through
// when it leads to a regular file the user owns. Never fails; logs only a
// file the program cannot have written (no regular file, or too large).
Settings read_settings(const std::filesystem::path& config_dir);

// Why "settings.json" in `config_dir` gives the defaults although something
// is there; none when there is no file or it reads.
std::optional<std::string> settings_file_fault(const std::filesystem::path& config_dir);

}  // namespace kavo::state
