/*
 * Decodes, trims, counts and repairs UTF-8 text with ICU's macros and character properties.
 * Trimming and lossy decoding both step through next_code_point, which reports an invalid sequence
 * as U+FFFD. The trim functions return views into the caller's text, so that text must outlive
 * them.
 */
#include "text/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace kavo::text {

char32_t next_code_point(std::string_view text, std::size_t& pos) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    auto i = static_cast<int32_t>(pos);
    UChar32 c;
    // The macro reads the byte at i without a bounds check, so `pos` must be below the text's
    // size. It sets c negative for an invalid sequence.
    U8_NEXT(s, i, length, c);
    pos = static_cast<std::size_t>(i);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

bool is_white_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }
bool is_alphabetic(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC); }

namespace {
// Start of the code point that ends just before `end`.
std::size_t previous_start(std::string_view text, std::size_t end) {
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    auto i = static_cast<int32_t>(end);
    UChar32 c;
    U8_PREV(s, 0, i, c);
    (void)c;
    return static_cast<std::size_t>(i);
}

std::size_t trailing_start(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t start = previous_start(text, end);
        std::size_t pos = start;
        // Decoding forward again, in a text cut at `end`, confirms that the step back covered
        // exactly one code point. For "hi" followed by a space and U+3000, `end` goes from 6 to 3
        // to 2 and stops at "i". Invalid bytes decode to U+FFFD, which is not white space, so they
        // are kept.
        char32_t c = next_code_point(text.substr(0, end), pos);
        if (pos != end || !is_white_space(c)) break;
        end = start;
    }
    return end;
}
}  // namespace

std::string_view trim_white_space_end(std::string_view text) { return text.substr(0, trailing_start(text)); }

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t pos = begin;
        char32_t c = next_code_point(text, pos);
        if (!is_white_space(c)) break;
        begin = pos;
    }
    return trim_white_space_end(text.substr(begin));
}

std::uint64_t char_count(std::string_view text) {
    // Every byte that is not a continuation byte starts a code point.
    std::uint64_t n = 0;
    // Stray continuation bytes add nothing, so on invalid text the count can be lower than the
    // number of decoding steps.
    for (unsigned char b : text) n += (b & 0xC0) != 0x80;
    return n;
}

void append_utf8(std::string& out, char32_t c) {
    char buf[4];
    int32_t i = 0;
    // The macro only ever sets this flag, so it has to start false. Surrogates and values above
    // U+10FFFF set it; the retry with U+FFFD always encodes, so the recursion is one level deep.
    UBool error = false;
    U8_APPEND(reinterpret_cast<uint8_t*>(buf), i, 4, static_cast<UChar32>(c), error);
    if (error) {
        append_utf8(out, U'\uFFFD');
        return;
    }
    out.append(buf, static_cast<std::size_t>(i));
}

std::string decode_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t start = pos;
        char32_t c = next_code_point(bytes, pos);
        // U+FFFD can also be a real character of the input; its width and bytes tell it from an
        // invalid sequence, and it is then copied as it stands.
        if (c == U'\uFFFD' && !(pos - start == 3 && bytes.compare(start, 3, "\xEF\xBF\xBD") == 0)) {
            append_utf8(out, c);
        } else {
            out.append(bytes.substr(start, pos - start));
        }
    }
    return out;
}

}  // namespace kavo::text
