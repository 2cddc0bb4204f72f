#pragma once
// White space is Unicode White_Space throughout the program; bytes that are
// not valid UTF-8 are never white space.
#include <string>
#include <string_view>
#include <vector>

namespace kavo::text {

bool is_white_space(char32_t c);

// The text without white space at both ends, at the start or at the end (a
// view into `text`).
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_start(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// Runs of white space become one blank; none at the ends.
std::string collapse_white_space(std::string_view text);

// The words of `text` between runs of white space; no empty words.
std::vector<std::string_view> white_space_words(std::string_view text);

// The text with every white-space character taken out.
std::string without_white_space(std::string_view text);

}  // namespace kavo::text
