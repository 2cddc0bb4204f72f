#include "web_extension/ascii_json.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace kavo::web_extension {

namespace {

constexpr std::uint64_t HIGH_BITS = 0x8080808080808080ULL;

// Where the first byte beyond ASCII is at or after `from`; the text's size if none.
std::size_t next_non_ascii(std::string_view text, std::size_t from) {
    std::size_t i = from;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        if (word & HIGH_BITS) break;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return i;
    return text.size();
}

// Writes the escape of `unit` at `out`; answers the place after it.
char* put_escape(char* out, std::uint32_t unit) {
    static constexpr char HEX[] = "0123456789abcdef";
    const char escape[6] = {'\\', 'u', HEX[(unit >> 12) & 0xF], HEX[(unit >> 8) & 0xF], HEX[(unit >> 4) & 0xF],
                            HEX[unit & 0xF]};
    std::memcpy(out, escape, sizeof escape);
    return out + sizeof escape;
}

constexpr std::size_t ESCAPE_SIZE = 6;

// The code point of the sequence starting at `at` and its length in bytes;
// a length of 0 when the sequence is not well-formed UTF-8.
std::pair<std::uint32_t, std::size_t> decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t point = 0;
    std::uint32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, point = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, point = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, point = lead & 0x07, least = 0x10000;
    } else {
        return {0, 0};
    }
    if (at + length > text.size()) return {0, 0};
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80) return {0, 0};
        point = (point << 6) | (byte(k) & 0x3F);
    }
    // Overlong forms, surrogates and points past the last plane are not UTF-8.
    if (point < least || (point >= 0xD800 && point <= 0xDFFF) || point > 0x10FFFF) return {0, 0};
    return {point, length};
}

}  // namespace

std::optional<std::size_t> ascii_json_size(std::string_view json) {
    std::size_t size = json.size();
    for (std::size_t at = next_non_ascii(json, 0); at < json.size();) {
        const auto [point, length] = decode(json, at);
        if (length == 0) return std::nullopt;
        size += (point > 0xFFFF ? 2 * ESCAPE_SIZE : ESCAPE_SIZE) - length;
        at = next_non_ascii(json, at + length);
    }
    return size;
}

void write_ascii_json(std::string_view json, char* out) {
    std::size_t done = 0;
    for (std::size_t at = next_non_ascii(json, 0); at < json.size(); at = next_non_ascii(json, done)) {
        std::memcpy(out, json.data() + done, at - done);
        out += at - done;
        const auto [point, length] = decode(json, at);
        if (point > 0xFFFF) {
            const std::uint32_t rest = point - 0x10000;
            out = put_escape(out, 0xD800 + (rest >> 10));
            out = put_escape(out, 0xDC00 + (rest & 0x3FF));
        } else {
            out = put_escape(out, point);
        }
        done = at + length;
    }
    if (done < json.size()) std::memcpy(out, json.data() + done, json.size() - done);
}

}  // namespace kavo::web_extension
