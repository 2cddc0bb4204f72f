#pragma once
// A fixed regular expression of the record readers on PCRE2 (UTF, Unicode
// properties, LF line ends, JIT). Searches are bounded by a match limit;
// hitting it counts as no match, so hostile records cannot stall a reader.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kavo::sessions {

class PcrePattern {
public:
    // The pattern must compile: these are the program's own patterns.
    explicit PcrePattern(std::string_view pattern);
    ~PcrePattern();
    PcrePattern(const PcrePattern&) = delete;
    PcrePattern& operator=(const PcrePattern&) = delete;

    struct Match {
        std::size_t begin = 0, end = 0;
        // Byte ranges of the capture groups, from group 1; none for a group
        // that took no part.
        std::vector<std::optional<std::pair<std::size_t, std::size_t>>> groups;
    };

    std::optional<Match> find(std::string_view subject, std::size_t start = 0) const;
    std::vector<Match> find_all(std::string_view subject) const;
    std::string remove_all(std::string_view subject) const;

private:
    void* code_;  // pcre2_code_8
};

}  // namespace kavo::sessions
