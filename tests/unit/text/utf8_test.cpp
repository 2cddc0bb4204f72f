// The one UTF-8 and white-space set.
#include <string>

#include <gtest/gtest.h>

#include "text/utf8.h"
#include "text/white_space.h"

namespace kavo::text {
namespace {

// A broken sequence becomes one U+FFFD for each maximal part that could still have begun a
// character. E2 82 is a valid start, so the two bytes give one mark, but ED cannot be followed by
// A0, so ED A0 80 gives three.
TEST(Utf8, DecodingStepsOverMaximalInvalidParts) {
    const struct {
        const char* in;
        const char* lossy;
    } cases[] = {
        {"bad \xff end", "bad \uFFFD end"},
        {"cut \xE2\x82", "cut \uFFFD"},  // a cut-off sequence is one part
        {"cut \xE2\x82x", "cut \uFFFDx"},
        {"surrogate \xED\xA0\x80", "surrogate \uFFFD\uFFFD\uFFFD"},
        {"overlong \xC0\xAF", "overlong \uFFFD\uFFFD"},
        {"above \xF4\x90\x80\x80", "above \uFFFD\uFFFD\uFFFD\uFFFD"},
        {"kept \uFFFD \U0001F600", "kept \uFFFD \U0001F600"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode_lossy(c.in), c.lossy) << c.in;
        // Lossy decoding leaves exactly the valid inputs unchanged, so the expected flag follows
        // from the table. The last row shows that a real U+FFFD in the input still counts as
        // valid.
        EXPECT_EQ(is_valid_utf8(c.in), std::string(c.in) == c.lossy) << c.in;
    }
}

TEST(Utf8, StepsBothWays) {
    // The text ends in a cut-off sequence, so both directions must report its two bytes as a
    // single INVALID_CODE_POINT, first when walking backward and last when walking forward.
    const std::string text = "a\u00e9\u3042\U0001F600\xE2\x82";
    std::size_t pos = 0;
    std::vector<char32_t> forward;
    while (pos < text.size()) forward.push_back(next_code_point(text, pos));
    EXPECT_EQ(forward, (std::vector<char32_t>{U'a', 0xE9, 0x3042, 0x1F600, INVALID_CODE_POINT}));
    std::size_t end = text.size();
    std::vector<char32_t> backward;
    while (end > 0) backward.push_back(previous_code_point(text, end));
    EXPECT_EQ(backward.front(), INVALID_CODE_POINT);
    EXPECT_EQ(std::vector<char32_t>(backward.begin() + 1, backward.end()),
              (std::vector<char32_t>{0x1F600, 0x3042, 0xE9, U'a'}));
}

TEST(Utf8, AppendCountAndCut) {
    std::string out;
    // A lone surrogate and a value above 0x10FFFF have no UTF-8 form, so each is appended as
    // U+FFFD.
    for (char32_t c : {U'a', char32_t{0xE9}, char32_t{0x1F600}, char32_t{0xD800}, char32_t{0x110000}}) append_utf8(out, c);
    EXPECT_EQ(out, "a\u00e9\U0001F600\uFFFD\uFFFD");
    // Code points are counted, not bytes: 1 + 2 + 3 + 4 = 10 bytes make 4.
    EXPECT_EQ(char_count("a\u00e9\u3042\U0001F600"), 4u);
    EXPECT_EQ(first_chars("a\u00e9\u3042", 2), "a\u00e9");
    EXPECT_EQ(first_chars("ab", 5), "ab");
    EXPECT_EQ(last_chars("a\u00e9\u3042", 2), "\u00e9\u3042");
    EXPECT_EQ(last_chars("ab", 5), "ab");
}

TEST(WhiteSpace, UnicodeWhiteSpace) {
    const char32_t spaces[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0, 0x1680, 0x2000, 0x2005, 0x200A,
                               0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
    for (char32_t c : spaces) EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
    // U+200B, U+FEFF and U+180E are invisible but lack the Unicode White_Space property.
    const char32_t others[] = {'a', 0x200B, 0xFEFF, 0x180E, 0x1C, 0x00, INVALID_CODE_POINT};
    for (char32_t c : others) EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<unsigned>(c);
}

TEST(WhiteSpace, TrimsAndWords) {
    EXPECT_EQ(trim_white_space("\u3000\u00a0 a b \u2029\n"), "a b");
    // An invalid byte is not white space, so it stops the trim and is kept unrepaired.
    EXPECT_EQ(trim_white_space("\xff  "), "\xff");
    EXPECT_EQ(trim_white_space("  \xE2\x82"), "\xE2\x82");
    EXPECT_EQ(trim_white_space(" \u3000 "), "");
    EXPECT_EQ(trim_white_space_start(" \u3000a "), "a ");
    EXPECT_EQ(trim_white_space_end(" a\r\n\u2028"), " a");
    EXPECT_EQ(collapse_white_space("  Only \u3000 tests\n\tnow "), "Only tests now");
    EXPECT_EQ(collapse_white_space(" \n "), "");
    EXPECT_EQ(white_space_words("git\u3000 log\t-1 \xff"), (std::vector<std::string_view>{"git", "log", "-1", "\xff"}));
    EXPECT_EQ(without_white_space("\"a\" : \u00a0 true"), "\"a\":true");
}

}  // namespace
}  // namespace kavo::text
