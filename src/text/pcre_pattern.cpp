#define PCRE2_CODE_UNIT_WIDTH 8
#include "text/pcre_pattern.h"

#include <cstdio>
#include <cstdlib>

#include <pcre2.h>

namespace kavo::text {

namespace {
constexpr uint32_t kMatchLimit = 1'000'000;

// Match data, a JIT stack and a match context per thread: the compiled code
// is shared read-only, these are not shareable.
struct ThreadMatchState {
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* jit_stack = nullptr;

    ThreadMatchState() {
        // Two pairs of offsets: the whole match and the one capturing group.
        data = pcre2_match_data_create(2, nullptr);
        context = pcre2_match_context_create(nullptr);
        pcre2_set_match_limit(context, kMatchLimit);
        jit_stack = pcre2_jit_stack_create(32 * 1024, 4 * 1024 * 1024, nullptr);
        if (jit_stack) pcre2_jit_stack_assign(context, nullptr, jit_stack);
    }
    ~ThreadMatchState() {
        pcre2_jit_stack_free(jit_stack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
    }
};

ThreadMatchState& thread_state() {
    thread_local ThreadMatchState state;
    return state;
}
}  // namespace

PcrePattern::PcrePattern(const std::string& pattern) {
    pcre2_compile_context* cc = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(cc, PCRE2_NEWLINE_LF);
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                          PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF, &error, &offset, cc);
    pcre2_compile_context_free(cc);
    if (!code_) {
        PCRE2_UCHAR message[256];
        pcre2_get_error_message(error, message, sizeof message);
        std::fprintf(stderr, "pattern does not compile at %zu: %s\n", static_cast<size_t>(offset),
                     reinterpret_cast<const char*>(message));
        std::abort();
    }
    // Without JIT the interpreter still honours the same limit.
    pcre2_jit_compile(code_, PCRE2_JIT_COMPLETE);
}

PcrePattern::~PcrePattern() { pcre2_code_free(code_); }

SearchResult PcrePattern::search(std::string_view subject, std::size_t start) const {
    auto& state = thread_state();
    SearchResult result;
    if (!state.data || start > subject.size()) {
        result.kind = SearchResult::Kind::failed;
        return result;
    }
    int rc = pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0, state.data,
                         state.context);
    if (rc == PCRE2_ERROR_NOMATCH) return result;
    if (rc < 0) {
        result.kind = SearchResult::Kind::failed;
        return result;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(state.data);
    result.kind = SearchResult::Kind::found;
    result.match.begin = ov[0];
    result.match.end = ov[1];
    if (rc >= 2 && ov[2] != PCRE2_UNSET) {
        result.match.group1_begin = ov[2];
        result.match.group1_end = ov[3];
    }
    return result;
}

}  // namespace kavo::text
