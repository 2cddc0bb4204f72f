/*
 * Decodes the text one character at a time and cuts a word at each white space; the words are
 * views into the caller's text.
 */
#include "sessions/standing/white_space.h"

#include "sessions/text_rules.h"
#include "sessions/utf8.h"

namespace kavo::sessions {

std::vector<std::string_view> white_space_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0, pos = 0;
    while (pos < text.size()) {
        std::size_t at = pos;
        char32_t c = utf8::next(text, pos);
        // Bytes that do not decode stay part of the word.
        if (c == utf8::invalid || !is_white_space(c)) continue;
        if (at > start) words.push_back(text.substr(start, at - start));
        start = pos;
    }
    if (text.size() > start) words.push_back(text.substr(start));
    return words;
}

}  // namespace kavo::sessions
