#include "sessions/standing/white_space.h"

#include <cstdint>

namespace kavo::sessions {
namespace {

bool is_white(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Length in bytes of the white-space character at `i`, or 0 when there is none.
std::size_t white_at(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
    std::uint8_t c = b(i);
    if (c < 0x80) return is_white(c) ? 1 : 0;
    if ((c & 0xE0) == 0xC0 && i + 1 < s.size()) {
        char32_t v = ((c & 0x1F) << 6) | (b(i + 1) & 0x3F);
        return is_white(v) ? 2 : 0;
    }
    if ((c & 0xF0) == 0xE0 && i + 2 < s.size()) {
        char32_t v = ((c & 0x0F) << 12) | ((b(i + 1) & 0x3F) << 6) | (b(i + 2) & 0x3F);
        return is_white(v) ? 3 : 0;
    }
    return 0;
}

}  // namespace

std::vector<std::string_view> white_space_words(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t start = 0, i = 0;
    while (i < text.size()) {
        std::size_t w = white_at(text, i);
        if (w == 0) {
            ++i;
            continue;
        }
        if (i > start) words.push_back(text.substr(start, i - start));
        i += w;
        start = i;
    }
    if (text.size() > start) words.push_back(text.substr(start));
    return words;
}

std::string_view trim_white_space(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t w = white_at(text, start);
        if (w == 0) break;
        start += w;
    }
    // Find the end by scanning forward: UTF-8 cannot be walked back safely
    // without decoding, and texts here are short.
    std::size_t end = start, i = start;
    while (i < text.size()) {
        std::size_t w = white_at(text, i);
        if (w == 0) {
            ++i;
            end = i;
        } else {
            i += w;
        }
    }
    return text.substr(start, end - start);
}

}  // namespace kavo::sessions
