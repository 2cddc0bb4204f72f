/*
 * Checks the function that blanks code, paths and identifiers out of a text so that only prose is
 * left, and a companion that tells whether the prose has a given number of letters. The first is
 * driven by two tables of inputs and exact outputs that share one test body. The second is
 * compared with the slower route of blanking everything and then counting, on chosen texts and on
 * random ones.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

#include "language/masker.h"

using kavo::language::has_letters;
using kavo::language::prose_has_letters;
using kavo::language::prose_text;

namespace {

struct Case {
    // Printed when a case fails. The generated test names use an index instead, since test names
    // may not contain spaces.
    const char* name;
    std::string input;
    std::string prose;
};

class ProseText : public ::testing::TestWithParam<Case> {};

TEST_P(ProseText, BlanksCode) { EXPECT_EQ(prose_text(GetParam().input), GetParam().prose) << GetParam().name; }

// A block, with both of its fence lines, becomes one line holding a single space. A closing line
// needs the opener's character, at least as many of them, and nothing after but blanks. In the
// case with the longer inner line, the four backticks close the block, `b` is prose, and the next
// three open a new block that runs to the end, giving " \nb\n ".
INSTANTIATE_TEST_SUITE_P(
    Fences, ProseText,
    ::testing::Values(
        Case{"plain text stays", "Hello there.\nSecond line.", "Hello there.\nSecond line."},
        Case{"empty text", "", ""},
        Case{"trailing newline kept", "a\n", "a\n"},
        Case{"crlf becomes lf, lone cr stays", "a\r\nb\rc", "a\nb\rc"},
        Case{"fenced block becomes one space line", "Before\n```cpp\nint x;\n```\nAfter", "Before\n \nAfter"},
        Case{"four-backtick fence not closed by three", "````\ncode\n```\nmore\n````\nafter", " \nafter"},
        Case{"closed by five", "````\ncode\n`````\nafter", " \nafter"},
        Case{"indented closing line closes", "```\ncode\n   ```  \nafter", " \nafter"},
        Case{"three backticks with a language name do not close", "```\ncode\n```js\nafter", " "},
        Case{"tildes do not close a backtick block", "```\ncode\n~~~\nafter", " "},
        Case{"tilde fence", "~~~\ncode\n~~~\nafter", " \nafter"},
        Case{"unclosed fence runs to the end", "text\n```\nline\nline", "text\n "},
        Case{"opener as last line", "text\n```", "text\n "},
        Case{"inner longer backtick line closes, never reopens", "```\na\n````\nb\n```\nc", " \nb\n "},
        Case{"indented opener", "  ```\nx\n```\ny", " \ny"},
        Case{"two backticks open nothing", "``\nx\n``", "``\nx\n``"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Each span becomes one space and the spaces around it stay, so a blanked word in mid-sentence
// leaves three. Six identifiers with five separators therefore give 11 spaces. In the
// placeholder-shaped case, blanking the code leaves brackets around a 5 and a space, which would
// itself pass for a placeholder; it must stay, so the output may not be scanned again.
INSTANTIATE_TEST_SUITE_P(
    Spans, ProseText,
    ::testing::Values(
        Case{"inline code", "Run `make all` now", "Run   now"},
        Case{"double backticks holding one backtick", "see ``a ` b`` here", "see   here"},
        Case{"lone backtick is no span", "a ` b", "a ` b"},
        Case{"inline code never crosses a line", "a `b\nc` d", "a `b\nc` d"},
        Case{"address without final full stop", "See https://example.com/a?b=1.", "See  ."},
        Case{"and/or is text", "this and/or that", "this and/or that"},
        Case{"relative path with extension", "open docs/guide.pdf please", "open   please"},
        Case{"home path", "in ~/notes today", "in   today"},
        Case{"dot-dot path", "cd ../build now", "cd   now"},
        Case{"absolute path", "in /usr/local/bin ok", "in   ok"},
        Case{"listed file names", "README.md and main.go", "  and  "},
        Case{"unlisted extension stays", "report.docx", "report.docx"},
        Case{"upper-case extension stays", "page.HTML", "page.HTML"},
        Case{"long option", "use --dry-run first", "use   first"},
        Case{"short option stays", "use -v first", "use -v first"},
        Case{"calls", "call foo() and obj.method()", "call   and  "},
        Case{"call with argument stays", "call foo(x)", "call foo(x)"},
        Case{"identifiers", "max_retries maxRetries MaxRetries McDonald iPhone iOS", std::string(11, ' ')},
        Case{"plain words stay", "Hello JSON", "Hello JSON"},
        Case{"placeholder already in text", "a \u27E63\u27E7 b \u27E6 12 \u27E7 c", "a   b   c"},
        Case{"placeholder-shaped text around a span", "\u27E65`x`\u27E7", "\u27E65 \u27E7"},
        Case{"non-ASCII prose untouched", "안녕하세요 세계", "안녕하세요 세계"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(ProseTextLimits, LongLineWithoutSpansCompletes) {
    // Long enough to expose matching that recurses or backtracks for each character. The unclosed
    // backtick at the end opens no span, so the line must come back unchanged.
    std::string line(200000, 'a');
    line += " `unclosed";
    EXPECT_EQ(prose_text(line), line);
}

TEST(ProseTextLimits, InvalidUtf8IsKeptAndSpansStillFound) {
    // The byte FF never occurs in valid UTF-8. It must pass through unchanged and not stop the
    // search for spans after it.
    std::string text = "bad \xFF byte and `code` here";
    EXPECT_EQ(prose_text(text), "bad \xFF byte and   here");
}

// Read only as far as the letters are found, it must count as the whole prose does.
TEST(ProseHasLetters, AgreesWithTheWholeProse) {
    // Many of these sit right at a threshold: "`ab` c" has one letter of prose and "`ab` cd" has
    // two, so counting letters inside the code would show. The literal with FF bytes is split
    // because a hex escape would otherwise swallow the following a or b as further digits.
    const std::string cases[] = {
        "", "ab", "`ab` c", "`ab` cd", "a `b` c", "```\nabc\n```\nd", "```\nabc\n```\nde", "src/a.ts b", "foo() xy",
        "\u27E6ab\u27E7", "\xFF" "a\xFF" "b", "é`x`é", "max_retries ok", "https://example.com/ab c",
    };
    for (const auto& text : cases)
        for (std::size_t least : {1, 2, 3})
            EXPECT_EQ(prose_has_letters(text, least), has_letters(prose_text(text), least)) << text << " " << least;

    // Fragments that form new constructs when joined, such as a stray backtick before a code span
    // or a letter running into a file name.
    static const char* const pieces[] = {"a", "bc", " ", "\n", "`", "``", "`x`", "\n```\n", "\n~~~\n", "x.md",
                                         "/usr", "--no", "f()", "a_b", "\u27E6", "\u27E7", "7", "\xFF", "한", "é"};
    // The fixed seed repeats the same texts on each run with a given standard library.
    std::mt19937 random(11);
    std::uniform_int_distribution<std::size_t> count(0, 12);
    // Both bounds are inclusive, hence the size less one.
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    for (int i = 0; i < 5000; ++i) {
        std::string text;
        for (std::size_t n = count(random); n > 0; --n) text += pieces[pick(random)];
        // The assertion stops at the first mismatch and prints the text and threshold needed to
        // repeat it.
        for (std::size_t least : {1, 2, 4})
            ASSERT_EQ(prose_has_letters(text, least), has_letters(prose_text(text), least)) << text << " " << least;
    }
}

}  // namespace
