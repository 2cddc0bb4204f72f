#pragma once
// A PCRE2 pattern compiled once (UTF, UCP, LF newlines, JIT) and matched with
// per-thread match data under a 1,000,000-step limit.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

struct pcre2_real_code_8;

namespace kavo::text {

struct Match {
    std::size_t begin = 0;  // byte offsets of the whole match
    std::size_t end = 0;
    std::size_t group1_begin = 0;  // first group; both equal when unset
    std::size_t group1_end = 0;
};

// What one search gave: a match, none, or an engine failure (step limit,
// stack); the failure is never thrown.
struct SearchResult {
    enum class Kind { found, none, failed } kind = Kind::none;
    Match match;
};

class PcrePattern {
public:
    // Compiles; a pattern text that does not compile aborts, since every
    // pattern of the program is a constant.
    explicit PcrePattern(const std::string& pattern);
    ~PcrePattern();
    PcrePattern(const PcrePattern&) = delete;
    PcrePattern& operator=(const PcrePattern&) = delete;

    // The leftmost match in `subject` starting at or after `start`.
    SearchResult search(std::string_view subject, std::size_t start = 0) const;

private:
    pcre2_real_code_8* code_ = nullptr;
};

}  // namespace kavo::text
