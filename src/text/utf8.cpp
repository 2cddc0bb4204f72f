/*
 * Steps through UTF-8 in either direction, and builds validation, repair and cutting by characters
 * on those steps. Positions in the whole text stay std::size_t, and only offsets inside the small
 * window are 32-bit. Each step moves at least one byte even on invalid input, which is what lets
 * the loops here end.
 */
#include "text/utf8.h"

#include <unicode/utf8.h>

namespace kavo::text {

// ICU's steps take 32-bit offsets; a sequence is at most four bytes, so each
// step decodes within a window of four.
char32_t next_code_point(std::string_view text, std::size_t& pos) {
    // `pos` must be below the text's size, as the loops here ensure. Near the end the window is
    // shorter, so a character cut off there counts as invalid.
    std::string_view window = text.substr(pos, 4);
    const auto* s = reinterpret_cast<const std::uint8_t*>(window.data());
    std::int32_t i = 0;
    UChar32 c;
    U8_NEXT(s, i, static_cast<std::int32_t>(window.size()), c);
    pos += static_cast<std::size_t>(i);
    return c < 0 ? INVALID_CODE_POINT : static_cast<char32_t>(c);
}

char32_t previous_code_point(std::string_view text, std::size_t& end) {
    // With `end` at 10 the window is bytes 6 to 9; a three-byte character leaves i at 1, so `end`
    // becomes 7. The window may begin inside an earlier character, which does no harm as only the
    // last one is decoded. `end` must not be 0.
    std::size_t from = end > 4 ? end - 4 : 0;
    std::string_view window = text.substr(from, end - from);
    const auto* s = reinterpret_cast<const std::uint8_t*>(window.data());
    auto i = static_cast<std::int32_t>(window.size());
    UChar32 c;
    U8_PREV(s, 0, i, c);
    end = from + static_cast<std::size_t>(i);
    return c < 0 ? INVALID_CODE_POINT : static_cast<char32_t>(c);
}

bool is_valid_utf8(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size();)
        if (next_code_point(text, pos) == INVALID_CODE_POINT) return false;
    return true;
}

void append_utf8(std::string& out, char32_t c) {
    // The unsafe macro checks nothing, so surrogates and values above U+10FFFF must be replaced
    // first; what remains fits the four bytes of buf.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    char buf[4];
    std::int32_t i = 0;
    U8_APPEND_UNSAFE(reinterpret_cast<std::uint8_t*>(buf), i, static_cast<UChar32>(c));
    out.append(buf, static_cast<std::size_t>(i));
}

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    // Only a first guess: one invalid byte grows to three, so "a\xFFb" goes from 3 bytes to 5.
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        std::size_t start = pos;
        if (next_code_point(bytes, pos) == INVALID_CODE_POINT)
            out += "\xEF\xBF\xBD";
        else
            out.append(bytes.substr(start, pos - start));
    }
    return out;
}

std::uint64_t char_count(std::string_view text) {
    // Every byte that is not a continuation byte starts a code point.
    std::uint64_t n = 0;
    for (unsigned char b : text) n += (b & 0xC0) != 0x80;
    return n;
}

std::string_view first_chars(std::string_view text, std::size_t max_chars) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            // The cut waits for the start of the next character, so the last kept one keeps its
            // continuation bytes. For "aéb" and 2 it comes at byte 3, giving "aé".
            if (chars == max_chars) return text.substr(0, i);
            ++chars;
        }
    }
    return text;
}

std::string_view last_chars(std::string_view text, std::size_t count) {
    std::size_t end = text.size();
    // For "aéb" and 2, `end` goes from 4 to 3 to 1, giving "éb". An invalid sequence uses up a
    // step too, and a count beyond the text's length gives the whole text.
    for (std::size_t n = 0; n < count && end > 0; ++n) previous_code_point(text, end);
    return text.substr(end);
}

}  // namespace kavo::text
