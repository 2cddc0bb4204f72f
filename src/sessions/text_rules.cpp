#include "sessions/text_rules.h"

#include <unicode/uchar.h>

#include "sessions/utf8.h"

namespace kavo::sessions {

bool is_white_space(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    if (c == utf8::invalid) return false;
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

std::string_view trim_start(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t next = pos;
        if (!is_white_space(utf8::next(text, next))) break;
        pos = next;
    }
    return text.substr(pos);
}

std::string_view trim(std::string_view text) {
    text = trim_start(text);
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t before = end;
        if (!is_white_space(utf8::previous(text, before))) break;
        end = before;
    }
    return text.substr(0, end);
}

std::string clip_text(std::string_view text) {
    // Fewer bytes than the limit means fewer scalar values too.
    if (text.size() <= CLIP_LIMIT) return std::string(text);
    std::size_t pos = 0, count = 0;
    while (pos < text.size() && count < CLIP_LIMIT) {
        utf8::next(text, pos);
        ++count;
    }
    if (pos >= text.size()) return std::string(text);
    std::string out(text.substr(0, pos));
    out += "\xE2\x80\xA6";
    return out;
}

std::string collapse_whitespace(std::string_view text) {
    std::string out;
    std::size_t pos = 0, piece = std::string_view::npos;
    auto flush = [&](std::size_t end) {
        if (piece == std::string_view::npos) return;
        if (!out.empty()) out += ' ';
        out.append(text.data() + piece, end - piece);
        piece = std::string_view::npos;
    };
    while (pos < text.size()) {
        std::size_t start = pos;
        if (is_white_space(utf8::next(text, pos))) {
            flush(start);
        } else if (piece == std::string_view::npos) {
            piece = start;
        }
    }
    flush(text.size());
    return out;
}

std::string_view first_line(std::string_view text) {
    auto lf = text.find('\n');
    if (lf == std::string_view::npos) return text;
    if (lf > 0 && text[lf - 1] == '\r') --lf;
    return text.substr(0, lf);
}

std::string_view file_name_of(std::string_view path) {
    auto sep = path.find_last_of("/\\");
    if (sep == std::string_view::npos) return path;
    return path.substr(sep + 1);
}

std::optional<std::string> nonblank_text(std::string_view text) {
    auto trimmed = trim(text);
    if (trimmed.empty() || trimmed == "(no content)") return std::nullopt;
    return std::string(trimmed);
}

}  // namespace kavo::sessions
