#include "language/masker.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>
#include <unicode/uchar.h>

#include "log/log.h"
#include "text/pcre_pattern.h"
#include "text/utf8.h"
#include "text/white_space.h"

namespace kavo::language {

namespace {

using text::PcrePattern;
using text::SearchResult;

const char* const FILE_EXTENSIONS =
    "json|md|txt|py|js|mjs|ts|tsx|jsx|swift|go|rs|java|kt|c|h|cc|cpp|hpp|cs|rb|php|sh|zsh|yml|yaml|toml|xml|html|css|"
    "scss|sql|csv|pdf|png|jpg|jpeg|gif|svg|lock|env|log|conf|ini|plist|ipynb|vue|dart|lua";

std::string span_pattern_text() {
    const std::array<std::string, 10> pieces = {
        R"((?<!`)(`+)(?!`).+?(?<!`)\1(?!`))",
        R"(https?://[A-Za-z0-9\-._~:/?#@!$&(*+,;=%]+(?<![.,;:!?(]))",
        R"((?<![A-Za-z0-9_/.~\-])(?:~|\.{1,2})?/(?:[A-Za-z0-9_.@+\-]+/)*[A-Za-z0-9_.@+\-]*[A-Za-z0-9_])",
        R"((?<![A-Za-z0-9_/.\-])(?:[A-Za-z0-9_.@+\-]+/)+[A-Za-z0-9_.@+\-]*\.[A-Za-z0-9]{1,8}(?![A-Za-z0-9]))",
        fmt::format(R"((?<![A-Za-z0-9_.\-])[A-Za-z0-9_\-]+\.(?:{})(?![A-Za-z0-9]))", FILE_EXTENSIONS),
        R"((?<![A-Za-z0-9\-])--[a-z][a-z0-9\-]*)",
        R"((?<![A-Za-z0-9_.])[A-Za-z_][A-Za-z0-9_.]*\(\))",
        R"((?<![A-Za-z0-9_])[A-Za-z]+(?:_[A-Za-z0-9]+)+(?![A-Za-z0-9_]))",
        R"((?<![A-Za-z0-9_])[a-z]+[0-9]*[A-Z][A-Za-z0-9]*(?![A-Za-z0-9_]))",
        R"((?<![A-Za-z0-9_])[A-Z][a-z0-9]+[A-Z][A-Za-z0-9]*(?![A-Za-z0-9_]))",
    };
    std::string joined;
    for (const auto& piece : pieces) {
        if (!joined.empty()) joined += '|';
        joined += piece;
    }
    return joined;
}

// Built on first use (thread-safe static initialisation), then shared.
const PcrePattern& fence_pattern() {
    static const PcrePattern pattern(R"(^\s*(`{3,}|~{3,}))");
    return pattern;
}
const PcrePattern& placeholder_pattern() {
    static const PcrePattern pattern("\u27E6\\s*(\\d+)\\s*\u27E7");
    return pattern;
}
const PcrePattern& span_pattern() {
    static const PcrePattern pattern(span_pattern_text(), text::MatchStarts::bounded);
    return pattern;
}

// The text is kept as it is from there on; the log says why.
void log_failure(const text::PatternFailure& failure) {
    log::warn("kavo_lib::translate::masker", "prose text: pattern search gave up ({}: {})", failure.code,
              failure.message);
}

std::string placeholder(std::size_t n) { return fmt::format("\u27E6{}\u27E7", n); }

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (true) {
        std::size_t nl = text.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
}

bool closes_fence(std::string_view line, char marker_char, std::size_t marker_length) {
    std::string_view trimmed = text::trim_white_space(line);
    return trimmed.size() >= marker_length &&
           std::all_of(trimmed.begin(), trimmed.end(), [&](char c) { return c == marker_char; });
}

// Only a line holding three backticks or tildes in a row can open a fence;
// most lines with one hold inline code.
bool may_open_fence(std::string_view text) {
    return text.find("```") != std::string_view::npos || text.find("~~~") != std::string_view::npos;
}

// Whether blank_fences gives anything but the input back.
bool fences_change(std::string_view input) {
    return may_open_fence(input) || input.find('\r') != std::string_view::npos;
}

// "\r\n" made "\n", then each fenced code block replaced by one numbered
// placeholder.
std::string blank_fences(std::string_view input, std::size_t& counter) {
    if (!fences_change(input)) return std::string(input);
    std::string text;
    if (input.find('\r') == std::string_view::npos) {
        text = input;
    } else {
        text.reserve(input.size());
        for (std::size_t i = 0; i < input.size(); ++i) {
            if (input[i] == '\r' && i + 1 < input.size() && input[i + 1] == '\n') continue;
            text += input[i];
        }
    }
    const auto lines = split_lines(text);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) out += '\n';
        if (!may_open_fence(lines[i])) {
            out += lines[i];
            continue;
        }
        SearchResult opener = fence_pattern().search(lines[i]);
        if (opener.failed()) log_failure(opener.failure);
        if (!opener.found()) {
            out += lines[i];
            continue;
        }
        const auto& m = opener.match;
        std::string_view marker = m.group(lines[i], 1).value_or("`");
        char marker_char = marker.front();
        std::size_t marker_length = marker.size();  // ASCII: bytes are characters
        std::size_t end = i + 1;
        while (end < lines.size() && !closes_fence(lines[end], marker_char, marker_length)) ++end;
        // `end` is the closing line, or one past the last line when unclosed.
        out += placeholder(counter++);
        i = std::min(end, lines.size() - 1);
    }
    return out;
}

// Walks the fenced text left to right, first alternative winning:
// `keep(piece)` for each piece outside the spans, `span()` for each span.
// Stops early when `keep` answers false. An engine that gives up keeps the rest.
template <typename Keep, typename Span>
void walk_spans(std::string_view fenced, Keep&& keep, Span&& span) {
    std::size_t pos = 0;
    while (pos <= fenced.size()) {
        SearchResult r = span_pattern().search(fenced, pos);
        if (r.failed()) log_failure(r.failure);
        if (!r.found()) break;  // none left, or the engine gave up: keep the rest
        if (!keep(fenced.substr(pos, r.match.begin - pos))) return;
        span();
        if (r.match.end == r.match.begin) {
            // Cannot happen with these pieces; guard against looping anyway.
            if (r.match.end >= fenced.size()) return;
            std::size_t next = r.match.end;
            text::next_code_point(fenced, next);
            if (!keep(fenced.substr(r.match.end, next - r.match.end))) return;
            pos = next;
            continue;
        }
        pos = r.match.end;
    }
    if (pos < fenced.size()) keep(fenced.substr(pos));
}

bool is_ascii_letter(unsigned char byte) { return (byte | 0x20) >= 'a' && (byte | 0x20) <= 'z'; }

// The letters (Unicode Alphabetic) of a text, counted from its start up to
// `least`, and where the count stopped: just past the last one counted.
struct Letters {
    std::size_t count = 0;
    std::size_t end = 0;
};

Letters letters_up_to(std::string_view text, std::size_t least) {
    Letters letters;
    std::size_t& pos = letters.end;
    while (letters.count < least && pos < text.size()) {
        // ASCII's letters are its Alphabetic characters; most of a text is ASCII.
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            letters.count += is_ascii_letter(byte);
            ++pos;
            continue;
        }
        // An invalid sequence is no letter.
        letters.count += u_hasBinaryProperty(static_cast<UChar32>(text::next_code_point(text, pos)), UCHAR_ALPHABETIC);
    }
    return letters;
}

std::size_t count_letters(std::string_view text, std::size_t least) { return letters_up_to(text, least).count; }

}  // namespace

std::string prose_text(std::string_view input) {
    std::size_t counter = 0;
    const std::string fenced = blank_fences(input, counter);

    std::string spanned;
    spanned.reserve(fenced.size());
    walk_spans(
        fenced,
        [&](std::string_view piece) {
            spanned += piece;
            return true;
        },
        [&] { spanned += placeholder(counter++); });

    // Every placeholder, ours or one already in the text, becomes a space.
    std::string out;
    out.reserve(spanned.size());
    std::size_t pos = 0;
    while (pos <= spanned.size()) {
        SearchResult r = placeholder_pattern().search(spanned, pos);
        if (r.failed()) log_failure(r.failure);
        if (!r.found() || r.match.end == r.match.begin) break;
        out.append(spanned, pos, r.match.begin - pos);
        out += ' ';
        pos = r.match.end;
    }
    if (pos < spanned.size()) out.append(spanned, pos, std::string::npos);
    return out;
}

bool prose_has_letters(std::string_view input, std::size_t least) {
    std::size_t counter = 0;
    // Most texts hold no fence: their own bytes are walked, uncopied.
    std::string blanked;
    std::string_view fenced = input;
    if (fences_change(input)) fenced = blanked = blank_fences(input, counter);
    // Placeholders hold no letter, so the prose's letters are those of the
    // pieces between the spans. A span is looked for only where it could begin
    // among the letters still wanted: most texts have them in their first
    // words, and a search through the whole of a long text cost far more.
    std::size_t n = 0;
    std::size_t pos = 0;
    while (n < least) {
        // Spans only take letters away: with too few left, no span matters.
        const Letters wanted = letters_up_to(fenced.substr(pos), least - n);
        if (wanted.count < least - n) return false;
        const std::size_t reach = pos + wanted.end;
        SearchResult r = span_pattern().search_starting_by(fenced, pos, reach - 1);
        if (r.failed()) log_failure(r.failure);
        // None begins before the last of them (or the engine gave up, which
        // keeps the rest): they are all prose.
        if (!r.found() || r.match.begin >= reach) return true;
        n += count_letters(fenced.substr(pos, r.match.begin - pos), least - n);
        if (r.match.end == r.match.begin) {
            // Cannot happen with these pieces; guard against looping anyway.
            if (r.match.end >= fenced.size()) break;
            std::size_t next = r.match.end;
            text::next_code_point(fenced, next);
            n += count_letters(fenced.substr(r.match.end, next - r.match.end), least - n);
            pos = next;
            continue;
        }
        pos = r.match.end;
    }
    return n >= least;
}

std::optional<ScriptClass> script_class_of(char32_t c) {
    struct Range {
        char32_t first, last;
        ScriptClass cls;
    };
    static constexpr Range ranges[] = {
        {0x41, 0x5A, ScriptClass::latin},         {0x61, 0x7A, ScriptClass::latin},
        {0xC0, 0x24F, ScriptClass::latin},        {0x1E00, 0x1EFF, ScriptClass::latin},
        {0x3400, 0x4DBF, ScriptClass::han},       {0x4E00, 0x9FFF, ScriptClass::han},
        {0xF900, 0xFAFF, ScriptClass::han},       {0x20000, 0x2A6DF, ScriptClass::han},
        {0x3040, 0x30FF, ScriptClass::kana},      {0x31F0, 0x31FF, ScriptClass::kana},
        {0x1100, 0x11FF, ScriptClass::hangul},    {0x3130, 0x318F, ScriptClass::hangul},
        {0xAC00, 0xD7AF, ScriptClass::hangul},    {0x400, 0x52F, ScriptClass::cyrillic},
        {0x600, 0x6FF, ScriptClass::arabic},      {0x750, 0x77F, ScriptClass::arabic},
        {0x900, 0x97F, ScriptClass::devanagari},  {0xE00, 0xE7F, ScriptClass::thai},
    };
    for (const auto& r : ranges)
        if (c >= r.first && c <= r.last) return r.cls;
    return std::nullopt;
}

namespace {
std::string_view primary_subtag(std::string_view code) { return code.substr(0, code.find('-')); }
}  // namespace

std::vector<ScriptClass> script_classes(std::string_view code) {
    auto p = primary_subtag(code);
    if (p == "zh") return {ScriptClass::han};
    if (p == "ja") return {ScriptClass::han, ScriptClass::kana};
    if (p == "ko") return {ScriptClass::hangul, ScriptClass::han};
    if (p == "ru" || p == "uk") return {ScriptClass::cyrillic};
    if (p == "ar") return {ScriptClass::arabic};
    if (p == "hi") return {ScriptClass::devanagari};
    if (p == "th") return {ScriptClass::thai};
    return {ScriptClass::latin};
}

std::optional<std::string> detector_language(std::string_view code) {
    static constexpr std::pair<std::string_view, std::string_view> table[] = {
        {"en", "eng"}, {"zh", "cmn"}, {"ja", "jpn"}, {"ko", "kor"}, {"es", "spa"}, {"fr", "fra"}, {"de", "deu"},
        {"pt", "por"}, {"it", "ita"}, {"ru", "rus"}, {"uk", "ukr"}, {"pl", "pol"}, {"nl", "nld"}, {"tr", "tur"},
        {"ar", "ara"}, {"hi", "hin"}, {"id", "ind"}, {"vi", "vie"}, {"th", "tha"},
    };
    auto p = primary_subtag(code);
    for (const auto& [subtag, language] : table)
        if (p == subtag) return std::string(language);
    return std::nullopt;
}

bool has_letters(std::string_view text, std::size_t least) { return count_letters(text, least) >= least; }

std::optional<std::string> which_language(std::string_view text, std::string_view a, std::string_view b) {
    return which_language(text, a, b, default_identifier());
}

std::optional<std::string> which_language(std::string_view input, std::string_view a, std::string_view b,
                                          const LanguageIdentifier& identifier) {
    return which_language_of_prose(prose_text(input), a, b, identifier);
}

namespace {

bool contains(const std::vector<ScriptClass>& classes, ScriptClass c) {
    return std::find(classes.begin(), classes.end(), c) != classes.end();
}

// The script classes of `mine` that `theirs` does not use.
std::vector<ScriptClass> own_classes(std::string_view mine, std::string_view theirs) {
    const auto other = script_classes(theirs);
    std::vector<ScriptClass> out;
    for (auto c : script_classes(mine))
        if (!contains(other, c)) out.push_back(c);
    return out;
}

// The first byte at or after `pos` that is not ASCII, or the text's end;
// eight bytes at a time, for the long English texts most replies are.
std::size_t next_non_ascii(std::string_view text, std::size_t pos) {
    constexpr std::uint64_t high_bits = 0x8080808080808080ull;
    for (std::uint64_t word; text.size() - pos >= sizeof word; pos += sizeof word) {
        std::memcpy(&word, text.data() + pos, sizeof word);
        if (word & high_bits) break;
    }
    while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
    return pos;
}

}  // namespace

bool may_be_second_language(std::string_view text, std::string_view a, std::string_view b) {
    const auto oa = own_classes(a, b);
    const auto ob = own_classes(b, a);
    if (oa.empty() || ob.empty()) return true;
    // Counted as which_language_of_prose counts `b`'s letters: blanking code
    // only takes letters away.
    const bool latin = contains(ob, ScriptClass::latin);
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte < 0x80) {
            if (!latin) {
                pos = next_non_ascii(text, pos);
                continue;
            }
            ++pos;
            if (is_ascii_letter(byte)) return true;
            continue;
        }
        auto cls = script_class_of(text::next_code_point(text, pos));
        if (cls && contains(ob, *cls)) return true;
    }
    return false;
}

std::optional<std::string> which_language_of_prose(std::string_view p, std::string_view a, std::string_view b,
                                                   const LanguageIdentifier& identifier) {
    const auto oa = own_classes(a, b);
    const auto ob = own_classes(b, a);

    if (!oa.empty() && !ob.empty()) {
        std::size_t la = 0, lb = 0;
        std::size_t pos = 0;
        while (pos < p.size()) {
            const auto byte = static_cast<unsigned char>(p[pos]);
            if (byte < 0x80) {
                ++pos;
                if (!is_ascii_letter(byte)) continue;
                if (contains(oa, ScriptClass::latin)) ++la;
                else if (contains(ob, ScriptClass::latin)) ++lb;
                continue;
            }
            auto cls = script_class_of(text::next_code_point(p, pos));
            if (!cls) continue;
            if (contains(oa, *cls)) ++la;
            else if (contains(ob, *cls)) ++lb;
        }
        if (la + lb < 2) return std::nullopt;
        const double total = static_cast<double>(la + lb);
        const bool ob_latin = ob.size() == 1 && ob[0] == ScriptClass::latin;
        const bool oa_latin = oa.size() == 1 && oa[0] == ScriptClass::latin;
        if (ob_latin) return std::string(la / total >= MIN_SCRIPT_SHARE ? a : b);
        if (oa_latin) return std::string(lb / total >= MIN_SCRIPT_SHARE ? b : a);
        return std::string(la < lb ? b : a);
    }

    const auto da = detector_language(a);
    const auto db = detector_language(b);
    if (!da || !db || *da == *db) return std::nullopt;
    if (p.empty()) return std::nullopt;
    if (!has_letters(p, 4)) return std::nullopt;
    const auto found = identifier.identify(p, *da, *db);
    if (!found || !(found->confidence > MIN_DETECT_CONFIDENCE)) return std::nullopt;
    if (found->language == *da) return std::string(a);
    if (found->language == *db) return std::string(b);
    // An identifier naming a third language decides nothing.
    return std::nullopt;
}

}  // namespace kavo::language
