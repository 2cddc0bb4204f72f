/*
 * Compiles one pattern when the object is built, then searches with it and reports matches as byte
 * ranges. find does a single search, find_all repeats it from the end of each match, and
 * remove_all keeps the text between the ranges find_all returns. Match data is made anew for each
 * search.
 */
#include "sessions/pcre_pattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <stdexcept>

namespace kavo::sessions {
namespace {

constexpr std::uint32_t MATCH_LIMIT = 1'000'000;

pcre2_code* code_of(void* p) { return static_cast<pcre2_code*>(p); }

struct MatchContext {
    pcre2_match_context* context = pcre2_match_context_create(nullptr);
    MatchContext() { pcre2_set_match_limit(context, MATCH_LIMIT); }
    ~MatchContext() { pcre2_match_context_free(context); }
};

// One context per thread, made on its first search and freed when the thread ends, so concurrent
// searches do not share it.
pcre2_match_context* match_context() {
    thread_local MatchContext holder;
    return holder.context;
}

}  // namespace

PcrePattern::PcrePattern(std::string_view pattern) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_compile_context* compile = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(compile, PCRE2_NEWLINE_LF);
    // PCRE2_MATCH_INVALID_UTF lets a subject with broken UTF-8 be searched; without it pcre2_match
    // returns an error, which find would turn into no match.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, compile);
    pcre2_compile_context_free(compile);
    if (!code) throw std::logic_error("pattern does not compile: " + std::string(pattern));
    pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);  // without JIT the interpreter still works
    code_ = code;
}

PcrePattern::~PcrePattern() { pcre2_code_free(code_of(code_)); }

std::optional<PcrePattern::Match> PcrePattern::find(std::string_view subject, std::size_t start) const {
    if (start > subject.size()) return std::nullopt;
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(code_of(code_), nullptr), &pcre2_match_data_free);
    int rc = pcre2_match(code_of(code_), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0,
                         data.get(), match_context());
    if (rc <= 0) return std::nullopt;  // no match, limit reached, or another error
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
    // The count comes from the pattern, not from this match, so each group has a slot: (a)|(b) on
    // "b" gives none, then 0 to 1.
    std::uint32_t pairs = pcre2_get_ovector_count(data.get());
    Match match{ovector[0], ovector[1], {}};
    for (std::uint32_t i = 1; i < pairs; ++i) {
        if (ovector[2 * i] == PCRE2_UNSET)
            match.groups.push_back(std::nullopt);
        else
            match.groups.push_back(std::make_pair(ovector[2 * i], ovector[2 * i + 1]));
    }
    return match;
}

std::vector<PcrePattern::Match> PcrePattern::find_all(std::string_view subject) const {
    std::vector<Match> matches;
    std::size_t start = 0;
    while (auto match = find(subject, start)) {
        start = match->end;
        // With x* on "éx", the empty match at 0 moves start to 1, then past the second byte of é
        // to 2; 2 to 3 and the empty 3 to 3 follow. Without the step the same empty match would be
        // found forever.
        if (match->end == match->begin) {
            // An empty match: step over one whole character.
            ++start;
            while (start < subject.size() && (static_cast<unsigned char>(subject[start]) & 0xC0) == 0x80) ++start;
        }
        matches.push_back(std::move(*match));
        if (start > subject.size()) break;
    }
    return matches;
}

std::string PcrePattern::remove_all(std::string_view subject) const {
    std::string out;
    std::size_t kept = 0;
    for (const Match& m : find_all(subject)) {
        // For b+ on "abbc" the match is 1 to 3: "a" is appended, kept becomes 3, and the last
        // append adds "c".
        out.append(subject.substr(kept, m.begin - kept));
        kept = m.end;
    }
    out.append(subject.substr(kept));
    return out;
}

}  // namespace kavo::sessions
