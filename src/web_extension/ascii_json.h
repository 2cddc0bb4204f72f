#pragma once
// JSON text made plain ASCII: every character beyond ASCII written as a
// \uXXXX escape (two for one beyond the first plane). The engine keeps an
// ASCII string in one byte a character and makes it from the bytes with a
// copy; one other character anywhere makes it decode the whole text into
// two bytes a character, which costs more than the escapes on a whole
// session's answer, whose characters are nearly all ASCII.
// Outside strings, JSON text is ASCII, so the escapes land in strings only
// and the text reads as the same values. It is sized first and written
// where it goes: a large message's into the program's message file, which
// the engine then reads where it lies.
#include <cstddef>
#include <optional>
#include <string_view>

namespace kavo::web_extension {

// The size of `json` (UTF-8) with its characters beyond ASCII escaped;
// nothing when `json` is not valid UTF-8.
std::optional<std::size_t> ascii_json_size(std::string_view json);
// Writes that text at `out`, which has room for `ascii_json_size(json)`
// bytes; `json` must be valid UTF-8.
void write_ascii_json(std::string_view json, char* out);

}  // namespace kavo::web_extension
