/*
 * Checks the path from settings text to a usable record and back. Parsing refuses malformed text
 * and repeated known keys, decoding refuses wrong types, sanitising corrects values that have the
 * right type, and writing lays out the keys in a fixed order. Reading a folder runs the whole path
 * and answers with the defaults when a step refuses. The default native language follows the
 * locale, so the tests that depend on it set LANGUAGE to ja_JP.
 */
#include <functional>

#include <gtest/gtest.h>

#include "state/settings_reader.h"
#include "support/locale_env.h"
#include "support/temp_dir.h"

namespace kavo::state {
namespace {

using test::LocaleEnv;
using test::TempDir;

// The system's languages resolve the default nativeLanguage to "ja".
LocaleEnv japanese_system() { return LocaleEnv(std::map<std::string, std::string>{{"LANGUAGE", "ja_JP"}}); }

// Sets the language by hand, so the expected record does not lean on the lookup under test. It
// matches what read_settings gives only while LANGUAGE is ja_JP.
Settings defaults() {
    Settings s;
    s.native_language = "ja";
    return s;
}

// Starts from defaults(), so a case names just the fields it expects to differ, and the rest are
// checked to be defaults.
Settings with(const std::function<void(Settings&)>& change) {
    Settings s = defaults();
    change(s);
    return s;
}

struct ReadCase {
    const char* name;
    const char* file;  // nullptr: no file at all
    Settings expected;
};

class ReadSettings : public ::testing::Test {
protected:
    // A member, so that the variable stays set for the whole test body.
    LocaleEnv env{std::map<std::string, std::string>{{"LANGUAGE", "ja_JP"}}};
    TempDir dir;
};

TEST_F(ReadSettings, FollowsTheFileRules) {
    // Two kinds of bad value are told apart, and staysOnTop shows which one applied. A width that
    // fits u32 but lies outside 208 to 480 loses just itself: 481 leaves staysOnTop true. A wrong
    // type refuses the whole record: 300.5, -1 or 4294967296 puts staysOnTop back to its default.
    // Null is fine for sidebarWidth and showsSidebar, but refuses the record in nativeLanguage, a
    // flag or shortcuts.
    const ReadCase cases[] = {
        {"no file", nullptr, defaults()},
        {"empty file", "", defaults()},
        {"white space only", " \n", defaults()},
        {"not json", "nope", defaults()},
        {"a string", "\"ja\"", defaults()},
        {"null", "null", defaults()},
        {"empty object", "{}", defaults()},
        {"empty array", "[]", defaults()},
        {"leading white space", " \n\t{\"staysOnTop\":true}", with([](Settings& s) { s.stays_on_top = true; })},
        {"trailing white space", "{\"staysOnTop\":true}\n  ", with([](Settings& s) { s.stays_on_top = true; })},
        {"trailing text", "{\"staysOnTop\":true} x", defaults()},
        {"two values", "{\"staysOnTop\":true}{}", defaults()},
        {"array of one", "[\"ko\"]", with([](Settings& s) { s.native_language = "ko"; })},
        {"array of sixteen",
         R"(["fr","en","ko","hosted","u","m","","false","true","true",false,300,true,true,["A","B"],true])", defaults()},
        {"full array",
         R"(["fr","en","ko","hosted","u","m","",false,true,true,false,300,true,true,["A","B"],true])",
         with([](Settings& s) {
             // The array form goes by position, in the order in which the keys are written: item 5
             // is serviceUrl, item 8 copiesTranslation, item 12 sidebarWidth. The case before this
             // one has strings at items 8 to 10, where flags belong, and so falls back to the
             // defaults.
             s.native_language = "fr";
             s.interface_language = "ko";
             s.service_url = "u";
             s.service_model = "m";
             s.copies_translation = false;
             s.shows_originals = true;
             s.stays_on_top = true;
             s.shows_sidebar = false;
             s.sidebar_width = 300;
             s.follows_sessions = true;
             s.opens_at_login = true;
             s.shortcuts = {"A", "B"};
             s.has_completed_setup = true;
         })},
        {"array of seventeen", R"(["ko","en","auto","hosted","","","",true,false,false,null,null,false,false,[],false,1])",
         defaults()},
        {"repeated known key", R"({"staysOnTop":true,"staysOnTop":true})", defaults()},
        {"repeated known key, other values", R"({"showsOriginals":true,"nativeLanguage":"ko","nativeLanguage":"ko"})",
         defaults()},
        {"repeated unknown key", R"({"extra":1,"extra":2,"showsOriginals":true})",
         with([](Settings& s) { s.shows_originals = true; })},
        {"unknown key with an object", R"({"extra":{"a":1,"a":[2]},"showsOriginals":true})",
         with([](Settings& s) { s.shows_originals = true; })},
        {"keys compared exactly", R"({"StaysOnTop":true,"stays_on_top":true})", defaults()},
        {"aiLanguage forced", R"({"aiLanguage":"fr"})", defaults()},
        {"provider custom", R"({"provider":"custom"})", defaults()},
        {"provider claude", R"({"provider":"claude"})", defaults()},
        {"model emptied", R"({"model":"gpt"})", defaults()},
        {"interfaceLanguage zh-Hant", R"({"interfaceLanguage":"zh-Hant"})", defaults()},
        {"interfaceLanguage kept", R"({"interfaceLanguage":"zh-Hans"})",
         with([](Settings& s) { s.interface_language = "zh-Hans"; })},
        {"nativeLanguage wrong case", R"({"nativeLanguage":"EN"})", defaults()},
        {"nativeLanguage en", R"({"nativeLanguage":"en"})", with([](Settings& s) { s.native_language = "en"; })},
        {"sidebarWidth 207", R"({"sidebarWidth":207,"staysOnTop":true})",
         with([](Settings& s) { s.stays_on_top = true; })},
        {"sidebarWidth 481", R"({"sidebarWidth":481,"staysOnTop":true})",
         with([](Settings& s) { s.stays_on_top = true; })},
        {"sidebarWidth 4294967295", R"({"sidebarWidth":4294967295,"staysOnTop":true})",
         with([](Settings& s) { s.stays_on_top = true; })},
        {"sidebarWidth 208", R"({"sidebarWidth":208})", with([](Settings& s) { s.sidebar_width = 208; })},
        {"sidebarWidth 480", R"({"sidebarWidth":480})", with([](Settings& s) { s.sidebar_width = 480; })},
        {"sidebarWidth null", R"({"sidebarWidth":null,"staysOnTop":true})",
         with([](Settings& s) { s.stays_on_top = true; })},
        {"sidebarWidth 300.5", R"({"sidebarWidth":300.5,"staysOnTop":true})", defaults()},
        {"sidebarWidth 300.0", R"({"sidebarWidth":300.0,"staysOnTop":true})", defaults()},
        {"sidebarWidth -1", R"({"sidebarWidth":-1,"staysOnTop":true})", defaults()},
        {"sidebarWidth \"300\"", R"({"sidebarWidth":"300","staysOnTop":true})", defaults()},
        {"sidebarWidth 4294967296", R"({"sidebarWidth":4294967296,"staysOnTop":true})", defaults()},
        {"showsSidebar null", R"({"showsSidebar":null,"staysOnTop":true})",
         with([](Settings& s) { s.stays_on_top = true; })},
        {"showsSidebar false", R"({"showsSidebar":false})", with([](Settings& s) { s.shows_sidebar = false; })},
        {"nativeLanguage null", R"({"nativeLanguage":null,"staysOnTop":true})", defaults()},
        {"flag null", R"({"staysOnTop":null,"showsOriginals":true})", defaults()},
        {"flag as number", R"({"staysOnTop":1,"showsOriginals":true})", defaults()},
        {"serviceUrl trimmed", "{\"serviceUrl\":\"  http://x.test/ \\n\",\"serviceModel\":\"\\u3000m\\u00a0\\u2029\"}",
         with([](Settings& s) {
             // Unicode white space is trimmed too: the ideographic space before m, and the
             // no-break space and paragraph separator after it.
             s.service_url = "http://x.test/";
             s.service_model = "m";
         })},
        {"serviceUrl inner space kept", R"({"serviceUrl":"a b"})", with([](Settings& s) { s.service_url = "a b"; })},
        {"shortcuts with an empty toggleWindow", R"({"shortcuts":{"toggleWindow":""}})",
         with([](Settings& s) { s.shortcuts = {"", "Control+Alt+N"}; })},
        {"shortcuts unknown key skipped", R"({"shortcuts":{"x":1,"showSelection":"Alt+KeyS"}})",
         with([](Settings& s) { s.shortcuts = {"Control+Alt+C", "Alt+KeyS"}; })},
        {"shortcuts array of one", R"({"shortcuts":["Super+KeyK"]})",
         with([](Settings& s) { s.shortcuts = {"Super+KeyK", "Control+Alt+N"}; })},
        {"shortcuts array of three", R"({"shortcuts":["a","b","c"],"staysOnTop":true})", defaults()},
        {"shortcuts repeated key", R"({"shortcuts":{"toggleWindow":"a","toggleWindow":"a"},"staysOnTop":true})",
         defaults()},
        {"shortcuts null", R"({"shortcuts":null,"staysOnTop":true})", defaults()},
        {"shortcuts a string", R"({"shortcuts":"Control+Alt+C","staysOnTop":true})", defaults()},
        {"shortcuts in the array form repeated key", R"(["ko","en","auto","hosted","","","",true,false,false,null,null,false,false,{"showSelection":"a","showSelection":"b"}])",
         defaults()},
    };
    for (const auto& c : cases) {
        // Clears the file of the previous case, so that a case without one finds none.
        std::filesystem::remove(dir / "settings.json");
        if (c.file) test::write_file(dir / "settings.json", c.file);
        // Compares the records as file text, so a mismatch prints as readable JSON.
        EXPECT_EQ(settings_file_text(read_settings(dir.path())), settings_file_text(c.expected)) << c.name;
    }
}

TEST_F(ReadSettings, LeavesABadFileUntouched) {
    // The object breaks off after the colon, so parsing fails; reading must leave these bytes as
    // they are.
    test::write_file(dir / "settings.json", "{\"staysOnTop\":");
    EXPECT_EQ(read_settings(dir.path()), defaults());
    EXPECT_EQ(test::read_file(dir / "settings.json"), "{\"staysOnTop\":");

    // The file has to go first, as a folder cannot be made under the name of a regular file. With
    // a folder standing in the file's place, reading also gives the defaults.
    std::filesystem::remove(dir / "settings.json");
    std::filesystem::create_directories(dir / "settings.json" / "inner");
    EXPECT_EQ(read_settings(dir.path()), defaults());
}

TEST_F(ReadSettings, ReadsWhatItWrites) {
    // Each value already satisfies the sanitiser, which is what lets the record come back equal:
    // uk is in the table, 321 lies within 208 to 480, and the URL has no outer white space. The
    // quotes in the URL exercise escaping, and the empty shortcut must not turn into its default.
    Settings s = with([](Settings& s) {
        s.native_language = "uk";
        s.service_url = "https://example.test/\"quoted\"";
        s.sidebar_width = 321;
        s.shows_sidebar = true;
        s.shortcuts = {"Control+Shift+KeyT", ""};
    });
    test::write_file(dir / "settings.json", settings_file_text(s));
    EXPECT_EQ(read_settings(dir.path()), s);
}

TEST(SettingsFile, WritesAllKeysInOrderWithTwoSpaces) {
    auto env = japanese_system();
    Settings s = defaults();
    s.sidebar_width = 300;
    // An unset showsSidebar is written as null and not left out, so all 16 keys appear. The order
    // is also that of the array form, and the text ends at the brace with no newline.
    EXPECT_EQ(settings_file_text(s),
              "{\n"
              "  \"nativeLanguage\": \"ja\",\n"
              "  \"aiLanguage\": \"en\",\n"
              "  \"interfaceLanguage\": \"auto\",\n"
              "  \"provider\": \"hosted\",\n"
              "  \"serviceUrl\": \"\",\n"
              "  \"serviceModel\": \"\",\n"
              "  \"model\": \"\",\n"
              "  \"copiesTranslation\": true,\n"
              "  \"showsOriginals\": false,\n"
              "  \"staysOnTop\": false,\n"
              "  \"showsSidebar\": null,\n"
              "  \"sidebarWidth\": 300,\n"
              "  \"followsSessions\": false,\n"
              "  \"opensAtLogin\": false,\n"
              "  \"shortcuts\": {\n"
              "    \"toggleWindow\": \"Control+Alt+C\",\n"
              "    \"showSelection\": \"Control+Alt+N\"\n"
              "  },\n"
              "  \"hasCompletedSetup\": false\n"
              "}");
}

TEST(SanitizeSettings, IsIdempotent) {
    auto env = japanese_system();
    // Every field set here needs correcting. The code xx is not in the table, so it becomes the
    // system's ja; fr is a table language but not an interface language, so it becomes auto; 100
    // is below 208, so the width is cleared. Just the service URL keeps something of its own,
    // trimmed to u.
    Settings s = with([](Settings& s) {
        s.native_language = "xx";
        s.ai_language = "de";
        s.interface_language = "fr";
        s.provider = "claude";
        s.service_url = "\t u \u2003";
        s.model = "m";
        s.sidebar_width = 100;
    });
    Settings once = sanitize_settings(s);
    EXPECT_EQ(once, with([](Settings& d) { d.service_url = "u"; }));
    // A second pass must find nothing left to correct, as a record is sanitised when read and
    // again when saved.
    EXPECT_EQ(sanitize_settings(once), once);
}

struct DecodeErrorCase {
    ordered_json value;
    const char* error;
};

TEST(DecodeSettings, NamesWhatIsWrong) {
    auto env = japanese_system();
    // The wording depends on how a value fails. A fraction such as 300.5 is the wrong type for
    // u32, while -1 is an integer and so is reported as an invalid value. Strings are quoted in
    // the message and numbers stand in backticks.
    const DecodeErrorCase cases[] = {
        {{{"sidebarWidth", "300"}}, "invalid type: string \"300\", expected u32"},
        {{{"sidebarWidth", 300.5}}, "invalid type: floating point `300.5`, expected u32"},
        {{{"sidebarWidth", -1}}, "invalid value: integer `-1`, expected u32"},
        {{{"nativeLanguage", nullptr}}, "invalid type: null, expected a string"},
        {{{"staysOnTop", "yes"}}, "invalid type: string \"yes\", expected a boolean"},
        {{{"shortcuts", {{"toggleWindow", 5}}}}, "invalid type: integer `5`, expected a string"},
        {ordered_json("x"), "invalid type: string \"x\", expected struct Settings"},
        {ordered_json::array({"ko", "en", "auto", "hosted", "", "", "", true, false, false, nullptr, nullptr, false,
                              false, ordered_json::array(), false, 1}),
         "invalid length 17, expected struct Settings with 16 elements"},
    };
    for (const auto& c : cases) {
        auto decoded = decode_settings(c.value);
        // Stops here on success, since error() has a meaning only for a refused value.
        ASSERT_FALSE(decoded) << c.value.dump();
        EXPECT_EQ(decoded.error(), c.error);
    }
}

TEST(ParseSettingsText, RepeatsCountOnlyWhereTheReaderLooks) {
    // A repeated known key is refused whatever its values are: shortcuts as {} and then [] fails,
    // though each form is accepted alone. The byte 0xFF cannot occur in UTF-8, so it is refused
    // both on its own and inside a string.
    const std::pair<const char*, const char*> refused[] = {
        {R"({"nativeLanguage":"en","nativeLanguage":"ko"})", "duplicate field `nativeLanguage`"},
        {R"({"shortcuts":{"toggleWindow":"a","toggleWindow":"b"}})", "duplicate field `toggleWindow`"},
        {R"({"shortcuts":{},"shortcuts":[]})", "duplicate field `shortcuts`"},
        {"[1] 2", "not a single JSON value"},
        {"\xff", "not a single JSON value"},
        {"{\"model\":\"a\xff\"}", "not a single JSON value"},
    };
    for (const auto& [text, error] : refused) {
        auto settings = parse_settings_text(text);
        ASSERT_FALSE(settings) << text;
        EXPECT_EQ(settings.error(), error) << text;
    }
    // Keys it does not read may repeat.
    EXPECT_TRUE(parse_settings_text(R"({"other":1,"other":{"x":1},"model":"m"})"));
}

}  // namespace
}  // namespace kavo::state
