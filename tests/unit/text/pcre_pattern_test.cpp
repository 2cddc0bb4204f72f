// The one PCRE2 wrapper: found, none and failed, groups, long subjects.
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "text/pcre_pattern.h"

namespace kavo::text {
namespace {

// The pattern the Codex reader finds free-text commands with.
constexpr const char* COMMAND_PATTERN = R"re(\bcmd\s*:\s*"((?:[^"\\]|\\.)*)")re";

TEST(PcrePattern, FindsALongCommand) {
    const PcrePattern pattern(COMMAND_PATTERN);
    for (std::size_t length : {10'000u, 100'000u}) {
        std::string command;
        while (command.size() < length) command += R"(a \"b\" )";
        const std::string subject = "x cmd: \"" + command + "\" y";
        SearchResult r = pattern.search(subject);
        ASSERT_TRUE(r.found()) << length << " failed with " << r.failure.code << " " << r.failure.message;
        EXPECT_EQ(r.match.group(subject, 1), command) << length;
        EXPECT_EQ(r.match.begin, 2u);
        EXPECT_EQ(r.match.end, subject.size() - 2);
    }
}

TEST(PcrePattern, GroupsThatTookNoPart) {
    const PcrePattern pattern(R"((a)(x)?(b)(c)?)");
    const std::string subject = "zzab";
    SearchResult r = pattern.search(subject);
    ASSERT_TRUE(r.found());
    ASSERT_EQ(r.match.groups.size(), 4u);
    EXPECT_EQ(r.match.group(subject, 1), "a");
    EXPECT_EQ(r.match.group(subject, 2), std::nullopt);
    EXPECT_EQ(r.match.group(subject, 3), "b");
    EXPECT_EQ(r.match.group(subject, 4), std::nullopt);
    EXPECT_EQ(r.match.group(subject, 5), std::nullopt);
    // A pattern with fewer groups on the same thread after one with more.
    const PcrePattern plain("b");
    SearchResult p = plain.search(subject);
    ASSERT_TRUE(p.found());
    EXPECT_TRUE(p.match.groups.empty());
}

TEST(PcrePattern, NoneFromAStartAndPastTheEnd) {
    const PcrePattern pattern("ab");
    EXPECT_EQ(pattern.search("xxab", 3).kind, SearchResult::Kind::none);
    EXPECT_EQ(pattern.search("ab", 3).kind, SearchResult::Kind::none);
    EXPECT_EQ(pattern.search("xxab", 2).match.begin, 2u);
    // Invalid UTF-8 in the subject is no error.
    EXPECT_TRUE(pattern.search("\xff\xfe ab").found());
}

TEST(PcrePattern, MatchesStartingBy) {
    const PcrePattern bounded("ab", MatchStarts::bounded);
    const PcrePattern plain("ab");
    const std::string subject = "xxabyyab";
    struct Case {
        std::size_t start, last_start;
        std::optional<std::size_t> begin;
    };
    for (const Case& c : {Case{0, 1, std::nullopt}, Case{0, 2, 2}, Case{0, 100, 2}, Case{3, 5, std::nullopt},
                          Case{3, 6, 6}, Case{7, 7, std::nullopt}}) {
        SearchResult r = bounded.search_starting_by(subject, c.start, c.last_start);
        EXPECT_FALSE(r.failed()) << r.failure.message;
        EXPECT_EQ(r.found() ? std::optional(r.match.begin) : std::nullopt, c.begin) << c.start << " " << c.last_start;
        // The threads' searches share one context: no bound stays behind.
        EXPECT_EQ(plain.search(subject, c.start).kind, bounded.search(subject, c.start).kind);
    }
    // A pattern not made for it finds what search finds.
    EXPECT_EQ(plain.search_starting_by(subject, 0, 0).match.begin, 2u);
}

TEST(PcrePattern, AnEngineFailureIsNotNoMatch) {
    // Nested repeats that fail only at the end exceed the step limit.
    const PcrePattern pattern(R"(^(a+)+$)");
    SearchResult r = pattern.search(std::string(40, 'a') + "c");
    ASSERT_TRUE(r.failed());
    EXPECT_LT(r.failure.code, 0);
    EXPECT_FALSE(r.failure.message.empty());
    auto removed = pattern.remove_all(std::string(40, 'a') + "c");
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error().code, r.failure.code);
}

TEST(PcrePattern, RemoveAll) {
    const struct {
        const char* pattern;
        const char* subject;
        const char* kept;
    } cases[] = {
        {R"(</?image\b[^>]*>)", "<image name=a>look</image> here", "look here"},
        {R"(</?image\b[^>]*>)", "no tags", "no tags"},
        {"x*", "a\u00e9b", "a\u00e9b"},  // empty matches step over whole characters
        {"x*", "axxb", "ab"},
    };
    for (const auto& c : cases) {
        auto kept = PcrePattern(c.pattern).remove_all(c.subject);
        ASSERT_TRUE(kept) << c.pattern;
        EXPECT_EQ(*kept, c.kept) << c.pattern << " on " << c.subject;
    }
}

}  // namespace
}  // namespace kavo::text
