#pragma once
// Unicode text rules shared by the settings and the sign-in token.
#include <cstddef>
#include <string>
#include <string_view>

namespace kavo {

// Removes leading and trailing characters with the Unicode White_Space
// property. Bytes that are not valid UTF-8 count as non-space.
std::string trim_white_space(std::string_view text);

bool is_valid_utf8(std::string_view text);

// The first `max_chars` Unicode scalar values of valid UTF-8 `text`; never
// cuts inside a character.
std::string_view first_chars(std::string_view text, std::size_t max_chars);

}  // namespace kavo
