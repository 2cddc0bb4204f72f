#define PCRE2_CODE_UNIT_WIDTH 8
#include "text/pcre_pattern.h"

#include <cstdio>
#include <cstdlib>

#include <pcre2.h>

namespace kavo::text {

namespace {
constexpr std::uint32_t MATCH_LIMIT = 1'000'000;
// The JIT stack grows on demand up to this size: enough for a group repeated
// over a 100,000-character subject.
constexpr std::size_t JIT_STACK_START = 32 * 1024;
constexpr std::size_t JIT_STACK_MAX = 16 * 1024 * 1024;

// Match data, a JIT stack and a match context per thread: the compiled code is
// shared read-only, these are not shareable. The match data grows to the
// largest group count seen.
struct ThreadMatchState {
    pcre2_match_data* data = nullptr;
    std::uint32_t pairs = 0;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* jit_stack = nullptr;

    ThreadMatchState() {
        context = pcre2_match_context_create(nullptr);
        if (context) pcre2_set_match_limit(context, MATCH_LIMIT);
        jit_stack = pcre2_jit_stack_create(JIT_STACK_START, JIT_STACK_MAX, nullptr);
        if (context && jit_stack) pcre2_jit_stack_assign(context, nullptr, jit_stack);
    }
    ~ThreadMatchState() {
        pcre2_jit_stack_free(jit_stack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
    }
    ThreadMatchState(const ThreadMatchState&) = delete;
    ThreadMatchState& operator=(const ThreadMatchState&) = delete;

    pcre2_match_data* data_for(std::uint32_t wanted) {
        if (data && pairs >= wanted) return data;
        pcre2_match_data_free(data);
        data = pcre2_match_data_create(wanted, nullptr);
        pairs = data ? wanted : 0;
        return data;
    }
};

ThreadMatchState& thread_state() {
    thread_local ThreadMatchState state;
    return state;
}

PatternFailure failure_of(int code) {
    PCRE2_UCHAR message[256];
    int length = pcre2_get_error_message(code, message, sizeof message);
    PatternFailure failure{code, {}};
    if (length > 0) failure.message.assign(reinterpret_cast<const char*>(message), static_cast<std::size_t>(length));
    return failure;
}
}  // namespace

std::optional<std::string_view> Match::group(std::string_view subject, std::size_t n) const {
    if (n == 0 || n > groups.size() || !groups[n - 1]) return std::nullopt;
    auto [b, e] = *groups[n - 1];
    return subject.substr(b, e - b);
}

PcrePattern::PcrePattern(std::string_view pattern, MatchStarts starts) : bounded_(starts == MatchStarts::bounded) {
    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(cc, PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                          PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF | (bounded_ ? PCRE2_USE_OFFSET_LIMIT : 0),
                          &error, &offset, cc);
    pcre2_compile_context_free(cc);
    if (!code_) {
        std::fprintf(stderr, "pattern does not compile at %zu: %s\n", static_cast<std::size_t>(offset),
                     failure_of(error).message.c_str());
        std::abort();
    }
    std::uint32_t groups = 0;
    pcre2_pattern_info(code_, PCRE2_INFO_CAPTURECOUNT, &groups);
    pairs_ = groups + 1;
    // Without JIT the interpreter still honours the same limit.
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
}

PcrePattern::~PcrePattern() { pcre2_code_free(code_); }

SearchResult PcrePattern::search(std::string_view subject, std::size_t start) const {
    return search_up_to(subject, start, PCRE2_UNSET);
}

SearchResult PcrePattern::search_starting_by(std::string_view subject, std::size_t start,
                                             std::size_t last_start) const {
    return search_up_to(subject, start, bounded_ ? last_start : PCRE2_UNSET);
}

SearchResult PcrePattern::search_up_to(std::string_view subject, std::size_t start, std::size_t last_start) const {
    SearchResult result;
    if (start > subject.size()) return result;
    auto& state = thread_state();
    pcre2_match_data* data = state.data_for(pairs_);
    if (!data || !state.context) {
        result.kind = SearchResult::Kind::failed;
        result.failure = failure_of(PCRE2_ERROR_NOMEMORY);
        return result;
    }
    // The context is the thread's own and shared by its patterns: the limit is
    // set for every search, so none carries over to the next.
    pcre2_set_offset_limit(state.context, last_start);
    int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0, data,
                         state.context);
    if (rc == PCRE2_ERROR_NOMATCH) return result;
    if (rc < 0) {
        result.kind = SearchResult::Kind::failed;
        result.failure = failure_of(rc);
        return result;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    result.kind = SearchResult::Kind::found;
    result.match.begin = ov[0];
    result.match.end = ov[1];
    // Groups past the last one that took part are unset, whatever rc says.
    for (std::uint32_t i = 1; i < pairs_; ++i) {
        if (i >= static_cast<std::uint32_t>(rc) || ov[2 * i] == PCRE2_UNSET)
            result.match.groups.emplace_back(std::nullopt);
        else
            result.match.groups.emplace_back(std::make_pair(ov[2 * i], ov[2 * i + 1]));
    }
    return result;
}

Expected<std::string, PatternFailure> PcrePattern::remove_all(std::string_view subject) const {
    std::string out;
    std::size_t kept = 0, start = 0;
    while (start <= subject.size()) {
        SearchResult r = search(subject, start);
        if (r.failed()) return unexpected(std::move(r.failure));
        if (!r.found()) break;
        out.append(subject.substr(kept, r.match.begin - kept));
        kept = r.match.end;
        start = r.match.end;
        if (r.match.end == r.match.begin) {
            // An empty match: step over one whole character.
            ++start;
            while (start < subject.size() && (static_cast<unsigned char>(subject[start]) & 0xC0) == 0x80) ++start;
        }
    }
    out.append(subject.substr(kept));
    return out;
}

}  // namespace kavo::text
