#pragma once
// The text rules every tool-call reader applies; lengths count scalar values,
// not bytes. White space is text/white_space.h.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace kavo::sessions {

inline constexpr std::size_t CLIP_LIMIT = 4000;

// More than CLIP_LIMIT scalar values: the first CLIP_LIMIT and "…".
std::string clip_text(std::string_view text);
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
