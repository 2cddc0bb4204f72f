#pragma once
// JSON text made plain ASCII: every character beyond ASCII written as a
// \uXXXX escape (two for one beyond the first plane). The engine keeps an
// ASCII string in one byte a character and makes it from the bytes with a
// copy; one other character anywhere makes it decode the whole text into
// two bytes a character, which costs more than the escapes on a whole
// session's answer, whose characters are nearly all ASCII.
#include <optional>
#include <string>
#include <string_view>

namespace kavo::shell {

// True when every byte of `text` is ASCII.
bool is_ascii(std::string_view text);

// `json` (UTF-8) with its characters beyond ASCII escaped; nothing when
// `json` is not valid UTF-8. Outside strings, JSON text is ASCII, so the
// escapes land in strings only and the text reads as the same values.
std::optional<std::string> ascii_json(std::string_view json);

}  // namespace kavo::shell
