// The linear scanners that strip reminders and pasted-content tags must agree
// with the regular expressions they stand for.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <gtest/gtest.h>

#include <random>

#include "sessions/claude/claude_record.h"

namespace kavo::sessions {
namespace {

// Builds random strings out of tag fragments and checks that two hand-written strippers return
// exactly what a global PCRE2 substitution with an empty replacement returns. The helper compiles
// a pattern in UTF mode and gives back the text without its matches; the test runs both strippers
// against it on 3000 strings.
std::string regex_remove(const char* pattern, const std::string& text) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    auto* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, PCRE2_UTF, &error, &offset,
                               nullptr);
    EXPECT_NE(code, nullptr);
    // Removing matches cannot lengthen the text; the 16 extra bytes leave room for PCRE2's
    // terminating zero even when the text is empty.
    std::string out(text.size() * 2 + 16, '\0');
    PCRE2_SIZE out_size = out.size();
    int rc = pcre2_substitute(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0,
                              PCRE2_SUBSTITUTE_GLOBAL, nullptr, nullptr, reinterpret_cast<PCRE2_SPTR>(""), 0,
                              reinterpret_cast<PCRE2_UCHAR*>(out.data()), &out_size);
    pcre2_code_free(code);
    EXPECT_GE(rc, 0);
    out.resize(out_size);
    return out;
}

TEST(PromptPatterns, AgreeWithTheRegularExpressions) {
    const char* pieces[] = {"<system-reminder>", "</system-reminder>", "<pasted_content", "</pasted_content", ">", "<",
                            "/", "a", "\n", " id=\"1\"", "é", "<system-reminder", "pasted_content>"};
    // The fixed seed repeats the same strings on each run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        int n = static_cast<int>(random() % 12);
        for (int i = 0; i < n; ++i) text += pieces[random() % std::size(pieces)];
        EXPECT_EQ(claude::remove_system_reminders(text), regex_remove("(?s)<system-reminder>.*?</system-reminder>", text)) << text;
        EXPECT_EQ(claude::remove_pasted_content_tags(text), regex_remove("</?pasted_content[^>]*>", text)) << text;
    }
}

}  // namespace
}  // namespace kavo::sessions
