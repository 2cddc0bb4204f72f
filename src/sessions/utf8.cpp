/*
 * Decodes UTF-8 forwards and backwards and encodes it again. Backward decoding finds a likely lead
 * byte and hands it to the forward decoder, so both directions accept the same sequences. A failed
 * decode moves by one byte, so a loop over damaged text still makes progress.
 */
#include "sessions/utf8.h"

namespace kavo::sessions::utf8 {

// Needs `pos` to be inside the text, since the first byte is read unchecked. The bytes E2 82 AC
// start with the value 2, which grows to 0x82 and then to 0x20AC.
char32_t next(std::string_view text, std::size_t& pos) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const std::size_t n = text.size();
    unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    std::size_t len;
    char32_t value;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        len = 2;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        len = 3;
        value = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0;   // no overlong forms
        if (b0 == 0xED) hi = 0x9F;   // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        len = 4;
        value = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;   // nothing above U+10FFFF
    } else {
        ++pos;
        return invalid;
    }
    if (pos + len > n) {
        // Only the lead byte is passed over, so the bytes after it are decoded afresh and a valid
        // character among them is not lost.
        ++pos;
        return invalid;
    }
    for (std::size_t i = 1; i < len; ++i) {
        unsigned char b = byte(pos + i);
        unsigned char min = i == 1 ? lo : 0x80, max = i == 1 ? hi : 0xBF;
        if (b < min || b > max) {
            ++pos;
            return invalid;
        }
        value = (value << 6) | (b & 0x3F);
    }
    pos += len;
    return value;
}

// Needs `end` to be above zero.
char32_t previous(std::string_view text, std::size_t& end) {
    // Step back over at most three continuation bytes to a lead byte, then
    // check that the sequence from there ends exactly at `end`.
    std::size_t start = end;
    for (int i = 0; i < 4 && start > 0; ++i) {
        --start;
        unsigned char b = static_cast<unsigned char>(text[start]);
        if ((b & 0xC0) != 0x80) break;
    }
    std::size_t pos = start;
    char32_t c = next(text, pos);
    // The decoder sees the whole text and may read beyond `end`. With the bytes C3 A9 and `end` at
    // 1, it stops at 2, so the lone C3 is reported as invalid.
    if (c != invalid && pos == end) {
        end = start;
        return c;
    }
    --end;
    return invalid;
}

// Expects a scalar value and does not check it, so callers must sort out `invalid` before
// appending.
void append(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace kavo::sessions::utf8
