// Which pending calls of Claude Code its allow rules let through, and the
// wildcard matcher behind them.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sessions/standing/command_rules.h"
#include "sessions/standing/rule_pattern.h"
#include "sessions/standing/tool_rules.h"

namespace kavo::sessions {
namespace {

using Rules = std::vector<std::string>;

// One row of the shell table. The rules travel with the row, so an empty list tests what passes
// without a rule, and one failed row says nothing about its neighbours.
struct CommandCase {
    const char* command;
    Rules rules;
    bool allowed;
};

// The command is split at separators, including a line feed, and one refused part refuses the
// whole: "git status\ngit push" fails on its second half. Text with separators but no command
// passes, since nothing would run. A redirection to a file is refused until a bare "Bash" rule
// covers it, while 2>/dev/null and 2>&1 do no harm to a read-only command.
TEST(ShellCommandAllowed, FollowsReadOnlyListRedirectionsSeparatorsAndBashRules) {
    // The rule forms differ at the word boundary. "npm run:*" takes "npm run" and "npm run build"
    // but not "npm runner"; "make *" needs its space, so plain "make" fails. A star ahead of ":*"
    // is no wildcard, which is why "docker *:*" does not cover "docker compose up" while "docker
    // *" covers "docker compose". Empty brackets, an unclosed bracket and lower-case "bash" grant
    // nothing.
    const CommandCase cases[] = {
        {"ls -la | grep foo 2>/dev/null", {}, true},
        {"ls > out.txt", {}, false},
        {"cat a 2>&1 | head", {}, true},
        {"cat a &>/dev/null; pwd", {}, true},
        {"echo hi >> log", {}, false},
        {"", {}, true},
        {"&&", {}, true},
        {" ; | \n", {}, true},
        {"ls && rm -rf build", {}, false},
        {"git status\ngit push", {}, false},
        {"npm run", {"Bash(npm run:*)"}, true},
        {"npm run build && git status", {"Bash(npm run:*)"}, true},
        {"npm runner", {"Bash(npm run:*)"}, false},
        {"make build", {"Bash(make *)"}, true},
        {"make", {"Bash(make *)"}, false},
        {"rm -rf / > x", {"Bash"}, true},
        {"  npm test  ", {"Bash(npm test)"}, true},
        {"npm test; npm test", {"Bash(npm test)"}, true},
        {"npm test --watch", {"Bash(npm test)"}, false},
        {"cargo build", {"Bash()"}, false},
        {"cargo build", {"Bashful", "Bash(", "Edit"}, false},
        {"cargo build", {"bash"}, false},
        {"docker compose up", {"Bash(docker *:*)"}, false},
        {"docker compose:x", {"Bash(docker *:*)"}, false},
        {"docker compose", {"Bash(docker *)"}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(standing::shell_command_allowed(c.command, c.rules), c.allowed) << c.command;
}

// This check does not split at pipes: "cat a | rm b" passes here, so a caller has to cut a command
// line into parts first, as the table above expects of shell_command_allowed. A listed first word
// is not enough for git, sed and find, whose later words decide.
TEST(ReadOnlyCommand, LooksAtTheFirstWords) {
    const std::pair<const char*, bool> cases[] = {
        {"git log --oneline", true},
        {"sed -n 1,5p f", true},
        {"git push", false},
        {"git", false},
        {"sed -i s/a/b/ f", false},
        {"sed", false},
        {"find . -name x -delete", false},
        {"find . -name x -execdir rm {} +", false},
        {"find . -name x", true},
        {"", true},
        {" \t\u3000 ", true},
        {"cat a | rm b", true},
        {"LS", false},
        {"type\u00a0ls", true},
        {"whoami", true},
        {"rm -rf x", false},
    };
    for (const auto& [command, read_only] : cases) EXPECT_EQ(standing::read_only_command(command), read_only) << command;
    // Walks the list itself, so a name added to it is tested too, with an argument behind it to
    // prove that the match stops at the first word.
    for (std::string_view name : standing::READ_ONLY_COMMANDS) EXPECT_TRUE(standing::read_only_command(std::string(name) + " x"));
}

// What follows the -lc or -c flag is judged as the script, quoted or not, by the read-only rules
// for its parts. Command substitution is refused because it would run a command hidden inside an
// argument: "cat $(rm -rf x)" starts with cat but deletes. Another flag, as in "bash -x", does not
// count as a wrapper.
TEST(CodexReadOnlyCommand, JudgesAShellWrapperByItsScript) {
    const std::pair<const char*, bool> cases[] = {
        {"bash -lc cat README.md", true},
        {"bash -lc 'cat README.md'", true},
        {"/bin/zsh -c \"ls -la && git status\"", true},
        {"bash -lc ls | wc -l", true},
        {"bash -lc cat a 2>/dev/null", true},
        {"bash -lc npm test", false},
        {"bash -lc 'ls && rm -rf build'", false},
        {"bash -lc cat $(rm -rf x)", false},
        {"bash -lc echo `rm x`", false},
        {"bash -lc cat a > b", false},
        {"bash -x cat a", false},
        {"cat README.md", true},
        {"npm test", false},
    };
    for (const auto& [command, read_only] : cases) EXPECT_EQ(standing::codex_read_only_command(command), read_only) << command;
    // A text that ends in an ellipsis has lost its tail. The visible part is a plain cat, yet what
    // followed the cut is unknown, so it must not pass.
    std::string clipped = "bash -lc cat " + std::string(4000, 'a') + "\u2026";
    EXPECT_FALSE(standing::codex_read_only_command(clipped));
}

TEST(FileChangeAllowed, ResolvesTheFourPathForms) {
    const std::optional<std::string> cwd = "/work/app", home = "/home/u";
    struct Case {
        const char* path;
        Rules rules;
        // An empty value stands for an unknown folder; "~/notes/today.md" still matches without a
        // home because path and rule are written alike.
        std::optional<std::string> cwd, home;
        bool allowed;
    };
    const Case cases[] = {
        {"/work/app/src/main.rs", {"Edit(src/**)"}, cwd, home, true},
        {"/work/app/lib/main.rs", {"Edit(src/**)"}, cwd, home, false},
        {"/work/app/src/main.rs", {"Edit(/src/*.rs)"}, cwd, home, true},
        {"/work/app/src/a/main.rs", {"Edit(/src/*.rs)"}, cwd, home, false},
        {"/src/main.rs", {"Edit(/src/*.rs)"}, std::nullopt, home, true},
        {"/home/u/notes/today.md", {"Edit(~/notes/*)"}, cwd, home, true},
        {"~/notes/today.md", {"Edit(~/notes/*)"}, cwd, std::nullopt, true},
        {"/tmp/x", {"Edit(//tmp/*)"}, cwd, home, true},
        {"/tmp/a/x", {"Edit(//tmp/*)"}, cwd, home, false},
        {"/work/app/a.txt", {"Write(./././a.txt)"}, cwd, home, true},
        {"/any/thing", {"Write"}, cwd, home, true},
        {"/any/thing", {"Edit"}, cwd, home, true},
        {"/any/thing", {"Edit()"}, cwd, home, false},
        {"/any/thing", {"Edit(x", "Bash", "WebFetch"}, cwd, home, false},
        {"/a/b.rs", {"Edit(**/*.rs)"}, cwd, home, true},
        {"/a/b.rs.bak", {"Edit(*.rs)"}, cwd, home, false},
        {"/a/x+y(1).[c]", {"Edit(x+y(1).[c])"}, cwd, home, true},
        {"/a/xxy1.c", {"Edit(x+y(1).[c])"}, cwd, home, false},
    };
    // The message reads rules[0], so a row needs at least one rule.
    for (const auto& c : cases)
        EXPECT_EQ(standing::file_change_allowed(c.path, c.rules, c.cwd, c.home), c.allowed) << c.path << " " << c.rules[0];
}

// The host is compared at a dot boundary: "api.example.org" fits, "badexample.org" and
// "example.org.example.net" do not. Scheme, port, path and query are left out of the comparison,
// and case counts.
TEST(FetchAllowed, MatchesDomainsAndSubdomains) {
    const Rules domain = {"WebFetch(domain:example.org)"};
    const std::pair<const char*, bool> cases[] = {
        {"https://api.example.org/v1", true},
        {"https://example.org", true},
        {"http://example.org:8080/x", true},
        {"https://example.org.example.net/", false},
        {"https://badexample.org/", false},
        {"example.org/path", true},
        {"docs.example.org?q=1", true},
        {"https://EXAMPLE.org/", false},
    };
    for (const auto& [url, allowed] : cases) EXPECT_EQ(standing::fetch_allowed(url, domain), allowed) << url;
    EXPECT_TRUE(standing::fetch_allowed("https://anything.net", {"WebFetch"}));
    // An empty domain must not act as a wildcard, nor may a rule without its closing bracket.
    EXPECT_FALSE(standing::fetch_allowed("https://anything.net", {"WebFetch(domain:)", "WebFetch(domain:x"}));
    EXPECT_FALSE(standing::fetch_allowed("https://anything.net", {}));
}

// A server rule covers its tools only when "__" follows the server name, which keeps
// "mcp__tracker" away from "mcp__trackerx__list". Other names must be equal in full.
TEST(ToolAllowed, CoversMcpServersAndExactNames) {
    EXPECT_TRUE(standing::tool_allowed("mcp__tracker__create_issue", {"mcp__tracker"}));
    EXPECT_TRUE(standing::tool_allowed("mcp__tracker__create_issue", {"mcp__tracker__*"}));
    EXPECT_FALSE(standing::tool_allowed("mcp__trackerx__list", {"mcp__tracker"}));
    EXPECT_TRUE(standing::tool_allowed("mcp__tracker__list", {"mcp__tracker__list"}));
    EXPECT_FALSE(standing::tool_allowed("mcp__tracker__list", {"mcp__tracker__lis"}));
    EXPECT_TRUE(standing::tool_allowed("Task", {"Task"}));
    EXPECT_FALSE(standing::tool_allowed("Tasks", {"Task"}));
    EXPECT_TRUE(standing::tool_allowed("mcp__", {"mcp__"}));
    EXPECT_TRUE(standing::web_search_allowed({"WebSearch"}));
    EXPECT_FALSE(standing::web_search_allowed({"WebSearch(x)", "websearch"}));
}

// The flag picks the class of a single star: with true it stops at a slash, as paths need, and
// with false it crosses one. A double star crosses slashes but not a line feed. A dot is literal,
// and one line feed at the end of the subject is forgiven, two are not.
TEST(RulePattern, StarsStayWithinTheirClass) {
    EXPECT_TRUE(standing::RulePattern("a*c", true).matches("abbc"));
    EXPECT_FALSE(standing::RulePattern("a*c", true).matches("ab/c"));
    EXPECT_TRUE(standing::RulePattern("a*c", false).matches("ab/c"));
    EXPECT_TRUE(standing::RulePattern("a**c", true).matches("ab/x/c"));
    EXPECT_FALSE(standing::RulePattern("a**c", true).matches("ab\nc"));
    EXPECT_TRUE(standing::RulePattern("make .*", false).matches("make .x"));
    EXPECT_FALSE(standing::RulePattern("make .*", false).matches("make x"));
    EXPECT_TRUE(standing::RulePattern("", false).matches(""));
    EXPECT_FALSE(standing::RulePattern("", false).matches("x"));
    EXPECT_TRUE(standing::RulePattern("ab", false).matches("ab\n"));
    EXPECT_FALSE(standing::RulePattern("ab", false).matches("ab\n\n"));
}

// Forty stars over 200,000 equal letters give a backtracking matcher a vast number of ways to fail
// on the final "b". No time is measured here, so a slow matcher shows up as a test that does not
// finish.
TEST(RulePattern, StaysFastOnPatternsThatMakeRegexEnginesBacktrack) {
    std::string pattern;
    for (int i = 0; i < 40; ++i) pattern += "*a";
    std::string subject(200000, 'a');
    subject += "b";
    EXPECT_FALSE(standing::RulePattern(pattern, false).matches(subject));
    // The same size without the "b" must match, which proves that the refusal above is a real
    // answer and not a limit on length.
    EXPECT_TRUE(standing::RulePattern(pattern, false).matches(std::string(200000, 'a')));
}

}  // namespace
}  // namespace kavo::sessions
