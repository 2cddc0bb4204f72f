/*
 * Cuts and trims text taken from records. Views returned here point into the caller's text and
 * live no longer than it does, while the clipped and trimmed results are copies.
 */
#include "sessions/text_rules.h"

#include "text/utf8.h"
#include "text/white_space.h"

namespace kavo::sessions {

std::string clip_text(std::string_view text) {
    // Fewer bytes than the limit means fewer scalar values too.
    if (text.size() <= CLIP_LIMIT) return std::string(text);
    std::size_t pos = 0, count = 0;
    while (pos < text.size() && count < CLIP_LIMIT) {
        text::next_code_point(text, pos);
        ++count;
    }
    // Reached when the bytes outnumber the limit but the characters may not: 4000 two-byte letters
    // are 8000 bytes and come back whole, without the mark.
    if (pos >= text.size()) return std::string(text);
    std::string out(text.substr(0, pos));
    out += "\xE2\x80\xA6";
    return out;
}

std::string_view first_line(std::string_view text) {
    auto lf = text.find('\n');
    if (lf == std::string_view::npos) return text;
    // "ab\r\ncd" gives "ab"; the test for zero keeps a leading line feed from reading before the
    // text.
    if (lf > 0 && text[lf - 1] == '\r') --lf;
    return text.substr(0, lf);
}

std::string_view file_name_of(std::string_view path) {
    auto sep = path.find_last_of("/\\");
    if (sep == std::string_view::npos) return path;
    return path.substr(sep + 1);
}

std::optional<std::string> nonblank_text(std::string_view text) {
    auto trimmed = text::trim_white_space(text);
    if (trimmed.empty() || trimmed == "(no content)") return std::nullopt;
    return std::string(trimmed);
}

}  // namespace kavo::sessions
