#pragma once
// The text rules every tool-call reader applies. White space is Unicode
// White_Space throughout; lengths count scalar values, not bytes.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace kavo::sessions {

inline constexpr std::size_t CLIP_LIMIT = 4000;

bool is_white_space(char32_t c);

// The text without white space at either end (a view into `text`).
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);

// More than CLIP_LIMIT scalar values: the first CLIP_LIMIT and "…".
std::string clip_text(std::string_view text);
// Runs of white space become one blank; none at the ends.
std::string collapse_whitespace(std::string_view text);
// Up to the first line feed, without a carriage return just before it.
std::string_view first_line(std::string_view text);
// After the last "/" or "\"; empty when the path ends with one.
std::string_view file_name_of(std::string_view path);
// Trimmed, or none when blank or exactly "(no content)".
std::optional<std::string> nonblank_text(std::string_view text);

// The string at `key` of an object value; the empty text otherwise.
template <class J>
std::string_view string_at(const J& value, std::string_view key) {
    if (!value.is_object()) return {};
    auto it = value.find(key);
    if (it == value.end() || !it->is_string()) return {};
    return it->template get_ref<const std::string&>();
}

}  // namespace kavo::sessions
