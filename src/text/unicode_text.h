#pragma once
// Small UTF-8 helpers shared by the masker and the event-stream reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kavo::text {

// Decodes the code point at `pos` and moves `pos` past it; an invalid
// sequence gives U+FFFD and moves past its maximal invalid part.
char32_t next_code_point(std::string_view text, std::size_t& pos);

// Unicode White_Space and Alphabetic, from ICU.
bool is_white_space(char32_t c);
bool is_alphabetic(char32_t c);

// Removes Unicode White_Space at both ends, or at the end only.
std::string_view trim_white_space(std::string_view text);
std::string_view trim_white_space_end(std::string_view text);

// Number of code points, counted on the bytes without decoding.
std::uint64_t char_count(std::string_view text);

// The bytes as UTF-8 with each invalid sequence replaced by U+FFFD.
std::string decode_lossy(std::string_view bytes);

void append_utf8(std::string& out, char32_t c);

}  // namespace kavo::text
