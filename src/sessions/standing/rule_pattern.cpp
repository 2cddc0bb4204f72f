/*
 * Turns a pattern into tokens once and then matches subjects by following all possible token
 * positions side by side. Position i is live when the first i tokens can account for the text read
 * so far, so a match means that the position after the last token is live at the end of the
 * subject.
 */
#include "sessions/standing/rule_pattern.h"

#include <algorithm>

namespace kavo::sessions::standing {

RulePattern::RulePattern(std::string_view pattern, bool star_stops_at_slash) {
    for (std::size_t i = 0; i < pattern.size();) {
        // Tested before the single star, or "**" would become two stars that may each stop at a
        // slash.
        if (pattern.compare(i, 2, "**") == 0) {
            tokens_.push_back({Kind::any_but_newline, 0});
            i += 2;
        } else if (pattern[i] == '*') {
            tokens_.push_back({star_stops_at_slash ? Kind::any_but_slash : Kind::any_but_newline, 0});
            i += 1;
        } else {
            tokens_.push_back({Kind::byte, pattern[i]});
            i += 1;
        }
    }
}

bool RulePattern::matches(std::string_view subject) const {
    if (matches_exactly(subject)) return true;
    return !subject.empty() && subject.back() == '\n' && matches_exactly(subject.substr(0, subject.size() - 1));
}

// Runs the pattern as a set of live positions over the subject (one pass,
// never backtracking): time grows with subject length times pattern length.
bool RulePattern::matches_exactly(std::string_view subject) const {
    const std::size_t n = tokens_.size();
    std::vector<char> live(n + 1, 0), next(n + 1, 0);
    // Goes upwards so that a run of stars is passed in one sweep, each handing its mark to the
    // next.
    auto close = [&](std::vector<char>& set) {
        // A star may match nothing, so the position after it is live too.
        for (std::size_t i = 0; i < n; ++i)
            if (set[i] && tokens_[i].kind != Kind::byte) set[i + 1] = 1;
    };
    live[0] = 1;
    // Needed before the first character too: it lets "*" match an empty subject.
    close(live);
    for (char c : subject) {
        std::fill(next.begin(), next.end(), 0);
        bool any = false;
        for (std::size_t i = 0; i < n; ++i) {
            if (!live[i]) continue;
            const Token& t = tokens_[i];
            switch (t.kind) {
                case Kind::byte:
                    if (t.byte == c) next[i + 1] = any = 1;
                    break;
                case Kind::any_but_newline:
                    // A star stays live after taking a character, and close() then adds the
                    // position behind it. For "a*" and "ab", "a" leads to positions 1 and 2, "b"
                    // keeps 1 and close() adds 2 again, the end.
                    if (c != '\n') next[i] = any = 1;
                    break;
                case Kind::any_but_slash:
                    if (c != '/') next[i] = any = 1;
                    break;
            }
        }
        if (!any) return false;
        close(next);
        live.swap(next);
    }
    return live[n] != 0;
}

}  // namespace kavo::sessions::standing
