#pragma once
// UTF-8 steps for text that may not be valid: the agents' records, file
// names, the service's answers. Invalid sequences are taken a maximal invalid
// part at a time, as Unicode recommends for replacing them with U+FFFD.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavo::text {

// What the decoding steps give for an invalid or cut-off sequence.
inline constexpr char32_t INVALID_CODE_POINT = 0xFFFFFFFF;

// Decodes the scalar value at `pos` and moves `pos` past it; an invalid
// sequence gives `INVALID_CODE_POINT` and moves past its maximal invalid part.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Decodes the scalar value that ends right before `end` and moves `end` to its
// first byte; `INVALID_CODE_POINT` when the bytes there are no valid sequence.
char32_t previous_code_point(std::string_view text, std::size_t& end);

bool is_valid_utf8(std::string_view text);

// Appends `c` as UTF-8; a value that is no scalar value appends U+FFFD.
void append_utf8(std::string& out, char32_t c);

// The bytes as UTF-8 with each maximal invalid part replaced by U+FFFD.
std::string decode_lossy(std::string_view bytes);

// Number of code points, counted on the bytes without decoding.
std::uint64_t char_count(std::string_view text);

// The first `max_chars` code points of `text`; never cuts inside a character.
std::string_view first_chars(std::string_view text, std::size_t max_chars);

// The last `count` code points of `text` (all of it when shorter).
std::string_view last_chars(std::string_view text, std::size_t count);

}  // namespace kavo::text
