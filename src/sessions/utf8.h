#pragma once
// Small UTF-8 steps shared by the text rules and the JSON writer. Records are
// untrusted, so every step copes with invalid sequences.
#include <cstddef>
#include <string>
#include <string_view>

namespace kavo::sessions::utf8 {

inline constexpr char32_t invalid = 0xFFFFFFFF;

// Decodes the scalar value at `pos` and moves `pos` past it. An invalid or
// cut-off sequence gives `invalid` and moves past its first byte only.
char32_t next(std::string_view text, std::size_t& pos);

// Decodes the scalar value that ends right before `end` and moves `end` to its
// first byte; `invalid` (one byte back) when the bytes there are no valid
// sequence.
char32_t previous(std::string_view text, std::size_t& end);

void append(std::string& out, char32_t scalar);

}  // namespace kavo::sessions::utf8
