#pragma once
// Wildcard patterns of approval rules ("npm run *", "**/src/*.rs"), matched
// without a regular-expression engine: the rules come from files and records
// anyone can write, so matching must stay linear in the subject.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavo::sessions::standing {

class RulePattern {
public:
    // "**" matches any run of characters but a line break; "*" matches any
    // run without "/" when `star_stops_at_slash`, else as "**"; every other
    // character stands for itself.
    RulePattern(std::string_view pattern, bool star_stops_at_slash);

    // Whether the pattern matches the whole subject. Like an anchored regular
    // expression ending in "$", a single line feed ending the subject may be
    // left over.
    bool matches(std::string_view subject) const;

private:
    enum class Kind : std::uint8_t { byte, any_but_newline, any_but_slash };
    struct Token {
        Kind kind;
        char byte;
    };
    bool matches_exactly(std::string_view subject) const;

    std::vector<Token> tokens_;
};

}  // namespace kavo::sessions::standing
