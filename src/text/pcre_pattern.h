#pragma once
// A fixed regular expression of the program on PCRE2 (UTF, Unicode
// properties, LF line ends, invalid UTF-8 allowed in subjects, JIT). Searches
// run on per-thread match data with a JIT stack of its own and under a step
// limit, so hostile text cannot stall a reader; an engine failure (limit,
// stack) is a result of its own, never "no match".
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/expected.h"

struct pcre2_real_code_8;

namespace kavo::text {

struct Match {
    std::size_t begin = 0;  // byte offsets of the whole match
    std::size_t end = 0;
    // Byte ranges of the capture groups, from group 1; none for a group that
    // took no part.
    std::vector<std::optional<std::pair<std::size_t, std::size_t>>> groups;

    // The text of group `n` (1-based) within `subject`; none when it took no part.
    std::optional<std::string_view> group(std::string_view subject, std::size_t n) const;
};

// Why the engine gave up: PCRE2's error code and its text.
struct PatternFailure {
    int code = 0;
    std::string message;
};

// What one search gave: a match, none, or an engine failure.
struct [[nodiscard]] SearchResult {
    enum class Kind { found, none, failed } kind = Kind::none;
    Match match;               // when found
    PatternFailure failure;    // when failed

    bool found() const { return kind == Kind::found; }
    bool failed() const { return kind == Kind::failed; }
};

// Whether a pattern's searches may be told where a match must have begun by.
enum class MatchStarts { anywhere, bounded };

class PcrePattern {
public:
    // Compiles; a pattern text that does not compile aborts, since every
    // pattern of the program is a constant.
    explicit PcrePattern(std::string_view pattern, MatchStarts starts = MatchStarts::anywhere);
    ~PcrePattern();
    PcrePattern(const PcrePattern&) = delete;
    PcrePattern& operator=(const PcrePattern&) = delete;

    // The leftmost match in `subject` starting at or after `start`.
    SearchResult search(std::string_view subject, std::size_t start = 0) const;

    // The same, of the matches that begin at or before `last_start`: a pattern
    // made with MatchStarts::bounded stops looking there, any other may
    // still find one that begins later.
    SearchResult search_starting_by(std::string_view subject, std::size_t start, std::size_t last_start) const;

    // `subject` without any of the matches, or the failure that stopped the search.
    [[nodiscard]] Expected<std::string, PatternFailure> remove_all(std::string_view subject) const;

private:
    SearchResult search_up_to(std::string_view subject, std::size_t start, std::size_t last_start) const;

    pcre2_real_code_8* code_ = nullptr;
    std::uint32_t pairs_ = 1;  // whole match and groups
    bool bounded_ = false;
};

}  // namespace kavo::text
