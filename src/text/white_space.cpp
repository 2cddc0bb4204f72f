/*
 * Classifies, trims, splits and rejoins text by white space, decoding one code point at a time.
 * Trimming and splitting give views into the caller's bytes, so the results last only as long as
 * those bytes do. Collapsing and removal build new strings from the word list.
 */
#include "text/white_space.h"

#include <unicode/uchar.h>

#include "text/utf8.h"

namespace kavo::text {

bool is_white_space(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    // Broken bytes count as text: trimming stops at them and splitting keeps them inside a word.
    if (c == INVALID_CODE_POINT) return false;
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

std::string_view trim_white_space_start(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!is_white_space(next_code_point(text, next))) break;
        pos = next;
    }
    return text.substr(pos);
}

std::string_view trim_white_space_end(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t before = end;
        if (!is_white_space(previous_code_point(text, before))) break;
        end = before;
    }
    return text.substr(0, end);
}

std::string_view trim_white_space(std::string_view text) {
    return trim_white_space_end(trim_white_space_start(text));
}

std::string collapse_white_space(std::string_view text) {
    std::string out;
    for (std::string_view word : white_space_words(text)) {
        if (!out.empty()) out += ' ';
        out.append(word);
    }
    return out;
}

std::vector<std::string_view> white_space_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0, pos = 0;
    while (pos < text.size()) {
        std::size_t at = pos;
        if (!is_white_space(next_code_point(text, pos))) continue;
        // `at` is the first byte of the white-space character and `pos` the byte after it. For
        // "a", two blanks and "b", the second blank finds `at` equal to `start`, so no empty word
        // is added.
        if (at > start) words.push_back(text.substr(start, at - start));
        start = pos;
    }
    if (text.size() > start) words.push_back(text.substr(start));
    return words;
}

std::string without_white_space(std::string_view text) {
    std::string out;
    for (std::string_view word : white_space_words(text)) out.append(word);
    return out;
}

}  // namespace kavo::text
