#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "web_extension/ascii_json.h"

namespace kavo::web_extension {
namespace {

// The escaped text as the extension writes it: sized first, then written
// into exactly that room (one byte more, which must stay untouched).
std::optional<std::string> ascii_json(std::string_view json) {
    const std::optional<std::size_t> size = ascii_json_size(json);
    if (!size) return std::nullopt;
    std::string room(*size + 1, '#');
    write_ascii_json(json, room.data());
    EXPECT_EQ(room.back(), '#') << json;
    room.pop_back();
    return room;
}

bool is_ascii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

TEST(AsciiJson, EscapesEveryCharacterBeyondAscii) {
    struct Case {
        const char* name;
        std::string json;
        std::string expected;
    };
    const Case cases[] = {
        {"ASCII as it is", R"({"a":"x \"y\" \\ \u00e9"})", R"({"a":"x \"y\" \\ \u00e9"})"},
        {"two bytes", "[\"caf\xC3\xA9\"]", R"(["caf\u00e9"])"},
        {"three bytes, a line separator", "[\"\xEC\x95\x88\xE2\x80\xA8\"]", R"(["\uc548\u2028"])"},
        {"four bytes: a surrogate pair", "[\"\xF0\x9F\x99\x82!\"]", R"(["\ud83d\ude42!"])"},
        {"at both ends", "\"\xC3\xA9\xC3\xA9\"", R"("\u00e9\u00e9")"},
        {"the last point", "\"\xF4\x8F\xBF\xBF\"", R"("\udbff\udfff")"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ascii_json(c.json), c.expected) << c.name;
        EXPECT_TRUE(is_ascii(c.expected)) << c.name;
    }
}

TEST(AsciiJson, RefusesWhatIsNotUtf8) {
    const std::string cases[] = {
        "\"\x80\"",              // a continuation byte alone
        "\"\xC3\"",              // cut short at the end
        "\"\xE2\x80\"x",         // cut short before ASCII
        "\"\xC0\x80\"",          // an overlong NUL
        "\"\xE0\x80\xAF\"",      // an overlong slash
        "\"\xED\xA0\x80\"",      // a surrogate
        "\"\xF4\x90\x80\x80\"",  // past the last plane
        "\"\xFF\"",
    };
    for (const auto& text : cases) EXPECT_EQ(ascii_json(text), std::nullopt) << text;
}

// Long texts cross the word-at-a-time scan at every offset: whatever their
// mix, the escaped text reads as the same values.
TEST(AsciiJson, ReadsAsTheSameValues) {
    const char* pieces[] = {"a", "\\\"", " ", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x99\x82", "\\u00e9", "\\n"};
    std::mt19937 random(7);
    for (int round = 0; round < 200; ++round) {
        std::string text;
        const int length = static_cast<int>(random() % 64);
        for (int k = 0; k < length; ++k) text += pieces[random() % std::size(pieces)];
        nlohmann::json value = {{"text", nlohmann::json::parse("\"" + text + "\"")}, {"n", round}};
        const std::string json = value.dump();
        const auto escaped = ascii_json(json);
        ASSERT_TRUE(escaped.has_value()) << json;
        EXPECT_TRUE(is_ascii(*escaped));
        EXPECT_EQ(nlohmann::json::parse(*escaped), value) << json;
    }
}

}  // namespace
}  // namespace kavo::web_extension
