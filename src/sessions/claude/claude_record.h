#pragma once
// Reads one Claude Code record line into the conversation model. A pure
// function of the line's bytes and offset; a line it cannot use gives an
// empty result, never an error.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "sessions/model.h"

namespace kavo::sessions::claude {

// `line` is one whole line (a final line feed is allowed); `offset` is the
// byte offset of its first byte in the record file; `slack`, the bytes after
// the line that may be read (see record_json::LineParser::begin).
ParsedLine read_claude_record(std::string_view line, std::uint64_t offset, std::size_t slack = 0);

// The user's own words in a user message, or none for reminders, command
// tags, interruptions and blank texts.
std::optional<std::string> person_text(std::string_view text);

// The two fixed patterns Claude Code wraps around a prompt, removed the way
// "(?s)<system-reminder>.*?</system-reminder>" and
// "</?pasted_content[^>]*>" would be, in one linear pass each.
std::string remove_system_reminders(std::string_view text);
std::string remove_pasted_content_tags(std::string_view text);

}  // namespace kavo::sessions::claude
