/*
 * Checks how a text is assigned to one of two candidate languages. The cases go from pairs that
 * the letters' scripts can settle, through same-script pairs handed to an identifier, to pairs
 * that get no answer at all. A fake identifier returns a preset answer and records its calls, so a
 * test can tell which of the two ways led to a result. The last tests check the script tables, the
 * detector codes and the letter count directly.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "language/language_identifier.h"
#include "language/masker.h"

using namespace kavo::language;

namespace {

// Answers what it is told and remembers what it was asked.
class FakeIdentifier : public LanguageIdentifier {
public:
    // Starts empty, so a test that sets nothing gets an identifier that recognises no language.
    std::optional<Identification> answer;
    // Mutable because identify() is const and still has to record the call.
    mutable std::vector<std::string> asked;
    std::optional<Identification> identify(std::string_view text, std::string_view first,
                                           std::string_view second) const override {
        // The views are copied into one string, since the text behind them may be gone by the time
        // a test looks.
        asked.push_back(std::string(text) + "|" + std::string(first) + "|" + std::string(second));
        return answer;
    }
};

// Makes a missing answer comparable with the tables' plain strings and readable in a failure
// message.
std::string show(const std::optional<std::string>& v) { return v ? *v : "(none)"; }

struct ScriptCase {
    const char* text;
    const char* a;
    const char* b;
    const char* expected;  // "(none)" for none
};

class ByScript : public ::testing::TestWithParam<ScriptCase> {};

// The fake has no answer to give and must not be called, so each result here comes from the
// scripts alone.
TEST_P(ByScript, CountsOwnScripts) {
    FakeIdentifier fake;
    const auto& c = GetParam();
    EXPECT_EQ(show(which_language(c.text, c.a, c.b, fake)), c.expected) << c.text;
    EXPECT_TRUE(fake.asked.empty());
}

// The share cases work out like this: "abcdか" has one Kana among five letters, 1/5 = 0.2, and
// counts as Japanese, while "abcdeか" has one among six, about 0.17, and counts as English. Both
// appear again with the candidates swapped, to show that their order does not change the result.
INSTANTIATE_TEST_SUITE_P(
    Scripts, ByScript,
    ::testing::Values(ScriptCase{"Please run the tests again.", "en", "ko", "en"},
                      ScriptCase{"테스트를 다시 실행해 주세요.", "en", "ko", "ko"},
                      ScriptCase{"테스트를 다시 Jest로 실행해 주세요.", "en", "ko", "ko"},
                      ScriptCase{"```\nlet x = 1;\n```", "en", "ko", "(none)"},
                      ScriptCase{"", "en", "ko", "(none)"},
                      ScriptCase{"12345 !?", "en", "ko", "(none)"},
                      // Korean against Japanese: only Hangul and Kana count.
                      ScriptCase{"漢字漢字", "ko", "ja", "(none)"},
                      ScriptCase{"한か", "ko", "ja", "ko"},
                      ScriptCase{"한かな", "ko", "ja", "ja"},
                      // A share of exactly 0.2 is enough.
                      ScriptCase{"abcdか", "en", "ja", "ja"},
                      ScriptCase{"abcdeか", "en", "ja", "en"},
                      ScriptCase{"abcdか", "ja", "en", "ja"},
                      ScriptCase{"abcdeか", "ja", "en", "en"},
                      // The multiplication sign lies in the Latin range.
                      ScriptCase{"\u00D7\u00D7\u00D7\u00D7한", "en", "ko", "ko"},
                      ScriptCase{"Привет мир", "ru", "ar", "ru"},
                      ScriptCase{"Hello `코드` world", "en", "ko", "en"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// English and French share the Latin script, so the identifier decides. It gets three-letter
// codes, and its "fra" comes back as the caller's "fr". The code span reaches it as a single
// space, which leaves two spaces at the end of the text.
TEST(WhichLanguage, SameScriptAsksTheIdentifierWithCandidatesInOrder) {
    FakeIdentifier fake;
    fake.answer = Identification{"fra", 0.95};
    EXPECT_EQ(show(which_language("Bonjour tout le monde `code`", "en", "fr", fake)), "fr");
    ASSERT_EQ(fake.asked.size(), 1u);
    EXPECT_EQ(fake.asked[0], "Bonjour tout le monde  |eng|fra");
}

struct ThresholdCase {
    std::optional<Identification> answer;
    const char* expected;
};

class Threshold : public ::testing::TestWithParam<ThresholdCase> {};

// Russian and Ukrainian are both Cyrillic, so the result hangs on the identifier. The bound is
// exclusive: 0.91 decides, 0.9 does not.
TEST_P(Threshold, NeedsConfidenceAboveNinetyPercent) {
    FakeIdentifier fake;
    fake.answer = GetParam().answer;
    EXPECT_EQ(show(which_language("Доброго ранку, друзі", "ru", "uk", fake)), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Confidence, Threshold,
    ::testing::Values(ThresholdCase{Identification{"ukr", 0.91}, "uk"}, ThresholdCase{Identification{"rus", 0.99}, "ru"},
                      ThresholdCase{Identification{"ukr", 0.9}, "(none)"},
                      ThresholdCase{Identification{"ukr", 0.5}, "(none)"},
                      ThresholdCase{std::nullopt, "(none)"},
                      // Naming neither candidate decides nothing.
                      ThresholdCase{Identification{"bel", 0.99}, "(none)"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// The fake would answer "eng" with full confidence, so a call made by mistake would show both in
// the result and in the record.
TEST(WhichLanguage, UndecidablePairsNeverAskTheIdentifier) {
    FakeIdentifier fake;
    fake.answer = Identification{"eng", 1.0};
    EXPECT_EQ(show(which_language("Hello world again", "en", "en", fake)), "(none)");
    EXPECT_EQ(show(which_language("汉字汉字汉字", "zh-Hans", "zh-Hant", fake)), "(none)");
    EXPECT_EQ(show(which_language("Hello world again", "EN", "fr", fake)), "(none)");
    EXPECT_EQ(show(which_language("abc", "en", "fr", fake)), "(none)");  // three letters
    EXPECT_EQ(show(which_language("`only code`", "en", "fr", fake)), "(none)");
    // Has to stand before the next call, which does ask the identifier.
    EXPECT_TRUE(fake.asked.empty());
    // One letter more than the refused "abc": four letters are enough for the identifier to be
    // asked.
    EXPECT_EQ(show(which_language("abcd", "en", "fr", fake)), "en");
    EXPECT_EQ(fake.asked.size(), 1u);
}

// The result is the candidate as the caller spelled it, region or script suffix included, and not
// the detector's code.
TEST(WhichLanguage, AnswersTheCodeTextAsPassed) {
    FakeIdentifier fake;
    fake.answer = Identification{"cmn", 0.99};
    // Chinese's one script is among Japanese's: the identifier decides.
    EXPECT_EQ(show(which_language("汉字汉字かな", "zh-Hans", "ja", fake)), "zh-Hans");
    EXPECT_EQ(fake.asked.size(), 1u);
    // The fake still answers "cmn", which names neither candidate, so "en-GB" can only come from
    // the scripts.
    EXPECT_EQ(show(which_language("Hello there", "en-GB", "ko", fake)), "en-GB");
}

// The vectors are compared element by element, so the order of the classes counts too. Codes are
// matched by case: "ZH" is not read as Chinese and gets the Latin class. "eng" has no detector
// language, because the table is looked up by the short codes and not by its own results.
TEST(ScriptTables, ClassesAndDetectorLanguages) {
    EXPECT_EQ(script_classes("ja"), (std::vector<ScriptClass>{ScriptClass::han, ScriptClass::kana}));
    EXPECT_EQ(script_classes("ko"), (std::vector<ScriptClass>{ScriptClass::hangul, ScriptClass::han}));
    EXPECT_EQ(script_classes("zh-Hant"), (std::vector<ScriptClass>{ScriptClass::han}));
    EXPECT_EQ(script_classes("ZH"), (std::vector<ScriptClass>{ScriptClass::latin}));
    EXPECT_EQ(detector_language("zh-Hans"), "cmn");
    EXPECT_EQ(detector_language("uk"), "ukr");
    EXPECT_EQ(detector_language("xx"), std::nullopt);
    EXPECT_EQ(detector_language("eng"), std::nullopt);
    EXPECT_EQ(script_class_of(U'5'), std::nullopt);
    EXPECT_EQ(script_class_of(U'\u00F7'), ScriptClass::latin);
    // This character lies beyond 16 bits, so the lookup has to work on whole code points.
    EXPECT_EQ(script_class_of(U'\U00020001'), ScriptClass::han);
}

}  // namespace

// Asked for one more than the text holds, the answer turns: the count is exact.
TEST(Letters, CountAlphabeticCharactersAndStopWhereAsked) {
    struct Case {
        const char* text;
        std::size_t letters;
    };
    // Texts are given as UTF-8 bytes, but letters are counted as characters: "café 가中" is 4 + 1 +
    // 1 = 6, although it takes more bytes.
    const Case cases[] = {
        {"", 0},
        {"12 + 3 = 15!", 0},
        {"a1", 1},
        {"Zz@[`{", 2},           // the ASCII letters' neighbours are no letters
        {"caf\xC3\xA9 \xEA\xB0\x80\xE4\xB8\xAD", 6},  // é, 가 and 中 are letters
        {"\xC2\xAA\xC2\xB2", 1},  // ª is a letter, ² is not
        {"a\xC3", 1},              // a sequence cut short is no letter
    };
    for (const auto& c : cases) {
        // For "a1", with one letter, the bounds tried are 0, 1 and 2, and the answers must be
        // true, true and false. A bound of 0 holds even for the empty text.
        for (std::size_t least = 0; least <= c.letters + 1; ++least)
            EXPECT_EQ(has_letters(c.text, least), c.letters >= least) << c.text << " " << least;
    }
}
