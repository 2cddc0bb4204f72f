/*
 * Rewrites UTF-8 JSON as ASCII by copying the plain runs whole and escaping what lies between
 * them. A scan finds the next byte beyond ASCII, the decoder turns the sequence there into a code
 * point, and the point is written as one or two escapes. The first malformed sequence abandons the
 * whole result.
 */
#include "shell/ascii_json.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace kavo::shell {

namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Where the first byte beyond ASCII is at or after `from`; the text's size if none.
std::size_t next_non_ascii(std::string_view text, std::size_t from) {
    std::size_t i = from;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, sizeof word);
        // The word only tells that one of its eight bytes is beyond ASCII; the loop below finds
        // which, and also covers a tail shorter than eight bytes.
        if (word & kHighBits) break;
    }
    for (; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80) return i;
    return text.size();
}

// Takes one UTF-16 unit, at most 0xFFFF; larger points must be split by the caller.
void put_escape(std::string& out, std::uint32_t unit) {
    static constexpr char kHex[] = "0123456789abcdef";
    const char escape[6] = {'\\', 'u', kHex[(unit >> 12) & 0xF], kHex[(unit >> 8) & 0xF], kHex[(unit >> 4) & 0xF],
                            kHex[unit & 0xF]};
    out.append(escape, sizeof escape);
}

// The code point of the sequence starting at `at` and its length in bytes;
// a length of 0 when the sequence is not well-formed UTF-8.
std::pair<std::uint32_t, std::size_t> decode(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t point = 0;
    // The smallest point that needs this many bytes. E0 80 80 decodes to 0, below 0x800, and is
    // refused as overlong.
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

bool is_ascii(std::string_view text) { return next_non_ascii(text, 0) == text.size(); }

std::optional<std::string> ascii_json(std::string_view json) {
    std::string out;
    std::size_t done = 0;
    for (std::size_t at = next_non_ascii(json, 0); at < json.size(); at = next_non_ascii(json, done)) {
        // Space is reserved only once an escape is needed, so pure ASCII input skips this buffer.
        if (out.empty()) out.reserve(json.size() + json.size() / 8);
        out.append(json.data() + done, at - done);
        const auto [point, length] = decode(json, at);
        if (length == 0) return std::nullopt;
        if (point > 0xFFFF) {
            // A point beyond the first plane becomes a surrogate pair: for U+1F600 the rest is
            // 0xF600, which gives d83d and de00.
            const std::uint32_t rest = point - 0x10000;
            put_escape(out, 0xD800 + (rest >> 10));
            put_escape(out, 0xDC00 + (rest & 0x3FF));
        } else {
            put_escape(out, point);
        }
        done = at + length;
    }
    // Each pass of the loop moves `done` past at least two bytes, so zero here means nothing
    // needed escaping.
    if (done == 0) return std::string(json);
    out.append(json.data() + done, json.size() - done);
    return out;
}

}  // namespace kavo::shell
