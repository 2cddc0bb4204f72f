/*
 * Pins how locale tags become two choices: the native language, drawn from the language table, and
 * the interface language, one of four codes. The environment yields a list of preferred tags, and
 * both choices walk that list, each with its own filter and fallback. The table itself and the
 * native texts of each interface language are checked last.
 */
#include <gtest/gtest.h>

#include "state/languages.h"
#include "support/locale_env.h"

namespace kavo::state {
namespace {

using test::LocaleEnv;

struct ListCase {
    std::vector<std::string> preferred;
    const char* native;
};

TEST(DefaultNativeLanguage, WalksThePreferredLanguages) {
    // English is passed over, and so is a language outside the table: yue-HK then fr gives fr.
    // When the list runs out, as with en-GB alone, the answer is zh-Hans. Matching ignores case
    // and takes an underscore for a hyphen, so KO_kr gives ko.
    const ListCase cases[] = {
        {{"en-US", "ja-JP"}, "ja"},
        {{"zh-Hant-TW"}, "zh-Hant"},
        {{"zh-HK"}, "zh-Hant"},
        {{"zh_MO"}, "zh-Hant"},
        {{"zh_TW"}, "zh-Hant"},
        {{"zh-Hans-CN"}, "zh-Hans"},
        {{"zh"}, "zh-Hans"},
        {{"pt-BR", "zh-TW"}, "pt"},
        {{"yue-HK", "fr"}, "fr"},
        {{"en-GB"}, "zh-Hans"},
        {{"", "-x", "KO_kr"}, "ko"},
        {{}, "zh-Hans"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(default_native_language(c.preferred), c.native) << ::testing::PrintToString(c.preferred);
    }
}

struct InterfaceCase {
    const char* value;
    std::vector<std::string> preferred;
    const char* answer;
};

TEST(InterfaceLanguage, ResolvesOnlyFourLanguages) {
    // A stored value counts only when it matches a code exactly; JA and zh-Hant fall through to
    // the preferred list, as auto does. Here English ends the walk, so de-DE, en-US, ja gives en.
    const InterfaceCase cases[] = {
        {"ja", {"ko-KR"}, "ja"},
        {"zh-Hans", {}, "zh-Hans"},
        {"auto", {"de-DE", "ko-KR"}, "ko"},
        {"auto", {"zh-Hant-TW"}, "zh-Hans"},
        {"auto", {"de-DE"}, "en"},
        {"auto", {"de-DE", "en-US", "ja"}, "en"},
        {"auto", {}, "en"},
        {"zh-Hant", {"ja-JP"}, "ja"},
        {"JA", {}, "en"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(interface_language(c.value, c.preferred), c.answer) << c.value;
    }
}

struct EnvCase {
    std::map<std::string, std::string> env;
    std::vector<std::string> preferred;
    const char* native;
    const char* interface;
};

TEST(SystemPreferredLanguages, ComeFromTheLocaleEnvironment) {
    // LANGUAGE entries come first, then the locale from the first of LC_ALL, LC_MESSAGES and LANG
    // that is set. C and POSIX add no language but still hide what ranks below them: LC_ALL=POSIX
    // leaves the list empty despite LANG=ja_JP.UTF-8.
    const EnvCase cases[] = {
        {{{"LANG", "zh_TW.UTF-8"}}, {"zh_TW"}, "zh-Hant", "zh-Hans"},
        {{}, {}, "zh-Hans", "en"},
        {{{"LANG", "C.UTF-8"}}, {}, "zh-Hans", "en"},
        {{{"LC_ALL", "POSIX"}, {"LANG", "ja_JP.UTF-8"}}, {}, "zh-Hans", "en"},
        {{{"LANGUAGE", "en_US:ja"}, {"LANG", "en_US.UTF-8"}}, {"en_US", "ja", "en_US"}, "ja", "en"},
        {{{"LANGUAGE", "C:ko_KR::fr"}}, {"ko_KR", "fr"}, "ko", "ko"},
        {{{"LC_ALL", "de_DE.UTF-8@euro"}, {"LC_MESSAGES", "ja_JP"}, {"LANG", "ko_KR"}}, {"de_DE"}, "de", "en"},
        {{{"LC_MESSAGES", "sr_RS@latin"}, {"LANG", "ja_JP"}}, {"sr_RS"}, "zh-Hans", "en"},
        {{{"LANGUAGE", ""}, {"LANG", "pt_BR.utf8"}}, {"pt_BR"}, "pt", "en"},
    };
    for (const auto& c : cases) {
        // Must stay alive through the three checks, since the calls without a list read the
        // environment.
        LocaleEnv env(c.env);
        auto label = ::testing::PrintToString(c.env);
        EXPECT_EQ(system_preferred_languages(), c.preferred) << label;
        EXPECT_EQ(default_native_language(), c.native) << label;
        EXPECT_EQ(interface_language("auto"), c.interface) << label;
    }
}

TEST(Languages, TableHoldsTwentyRowsInOrder) {
    std::string codes;
    for (const auto& l : LANGUAGES) codes += std::string(l.code) + " ";
    EXPECT_EQ(codes, "en zh-Hans zh-Hant ja ko es fr de pt it ru uk pl nl tr ar hi id vi th ");
    EXPECT_EQ(to_json_text(language_json(*find_language("zh-Hant"))),
              R"js({"code":"zh-Hant","englishName":"Chinese (Traditional)","nativeName":"繁體中文"})js");
    EXPECT_EQ(find_language("EN"), nullptr);
    EXPECT_EQ(find_language("zh-hans"), nullptr);
}

TEST(NativeTexts, PickTheRowOfTheInterfaceLanguage) {
    EXPECT_EQ(native_texts("en").open, "Open Kavo");
    EXPECT_EQ(native_texts("ko").quit, "Kavo 종료");
    EXPECT_EQ(native_texts("ja").nothing_selected, "先にテキストを選択してください。");
    EXPECT_EQ(native_texts("zh-Hans").settings, "设置…");
    for (const char* other : {"auto", "zh-Hant", "de", ""}) {
        EXPECT_EQ(native_texts(other).support_replied,
                  "Customer service has replied. Open Help & support to read it.")
            << other;
    }
    for (const char* code : {"en", "ko", "ja", "zh-Hans"}) {
        auto settings = native_texts(code).settings;
        // The ellipsis takes three bytes in UTF-8, so three bytes make up the last character.
        EXPECT_EQ(settings.substr(settings.size() - 3), "…") << code;
    }
}

}  // namespace
}  // namespace kavo::state
