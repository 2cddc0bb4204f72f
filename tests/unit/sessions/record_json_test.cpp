/*
 * Table-driven checks run the token and whole-text validators over accepted and refused JSON, and
 * a last test converts parsed values into `json`. The validators take bare text and answer yes or
 * no, while conversion goes through the thread's spare `LineParser`: `begin_value` must succeed
 * first, then `to_json` walks the value it handed out. The tests share no data of their own beyond
 * that parser.
 */
#include <gtest/gtest.h>

#include "sessions/record_json.h"

namespace kavo::sessions::record_json {
namespace {

TEST(RecordJson, NumberTokens) {
    // Blanks after a token are accepted, as in "-1.25E-3 ", and length is no reason to refuse: 23
    // digits pass here although no 64-bit integer holds them.
    const std::pair<const char*, bool> cases[] = {
        {"0", true},  {"-0", true},  {"12", true},   {"1.5", true},  {"1e5", true}, {"-1.25E-3 ", true},
        {"01", false}, {"1.", false}, {"-", false},  {".5", false},  {"1e", false}, {"+1", false},
        {"1x", false}, {"", false},   {"99999999999999999999999", true},
    };
    for (const auto& [token, valid] : cases) EXPECT_EQ(valid_number_token(token), valid) << token;
}

TEST(RecordJson, StringTokens) {
    const std::pair<const char*, bool> cases[] = {
        {R"("plain")", true},          {R"("a\"b\\c\/d\b\f\n\r\t")", true}, {R"("\u00e9")", true},
        {R"("\ud83d\ude00")", true},   {R"("x" )", true},                    {R"("\q")", false},
        {R"("\u12")", false},          {R"("\")", false},                    {R"(")", false},
        {R"("a"b")", false},           {R"("\u00g0")", false},
        // JSON allows lone surrogate escapes; a program cutting a string mid-pair writes them.
        {R"("\ud800")", true},         {R"("\udc00")", true},                {R"("\ud800\u0041")", true},
    };
    for (const auto& [token, valid] : cases) EXPECT_EQ(valid_string_token(token), valid) << token;
}

TEST(RecordJson, ValueTexts) {
    // A reader that called itself once per bracket would need 100000 nested calls here. The
    // variants with one bracket too many or too few show that depth is still counted exactly.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::pair<std::string, bool> cases[] = {
        {R"({"a":[1,-2.5e3,true,false,null,"x\"y",{}],"b":{"c":[]}})", true},
        {" [ 1 , { \"k\" : \"v\" } ] \n", true},
        {R"("\udc00")", true},
        {R"({"\ud800":"\udbff\u0041"})", true},
        {deep, true},
        {deep + "]", false},
        {std::string(100000, '[') + std::string(99999, ']'), false},
        {"[1,}", false},
        {"[1,]", false},
        {R"({"a":1,})", false},
        {R"({"a" 1})", false},
        {R"({1:2})", false},
        {"[1}", false},
        {"{]", false},
        {"[1 2]", false},
        {"tru", false},
        {"truex", false},
        {"01", false},
        {R"(["\q"])", false},
        {R"(["open)", false},
        {"1 2", false},
        {"", false},
    };
    for (const auto& [text, valid] : cases) EXPECT_EQ(valid_json_text(text), valid) << text.substr(0, 80);
}

TEST(RecordJson, ConversionKeepsNumberKinds) {
    auto& parser = LineParser::spare_for_this_thread();
    od::value value;
    ASSERT_TRUE(parser.begin_value(R"([1,-2,2.0,1e2,18446744073709551615,1e999999999999999999999,{"a":1,"a":2}])", value));
    json out;
    // One huge exponent is not a finite number: the whole value is refused.
    EXPECT_FALSE(to_json(value, out, 1));
    // The same parser and `out` serve again after the refusal, so a failed conversion must not
    // spoil the next one.
    ASSERT_TRUE(parser.begin_value(R"([1,-2,2.0,1e2,18446744073709551615,123456789012345678901234,{"a":1,"a":2}])", value));
    ASSERT_TRUE(to_json(value, out, 1));
    EXPECT_TRUE(out[0].is_number_unsigned());
    // `is_number_integer` is also true for unsigned numbers, so the second half is what tells -2
    // from 1.
    EXPECT_TRUE(out[1].is_number_integer() && !out[1].is_number_unsigned());
    EXPECT_TRUE(out[2].is_number_float());
    EXPECT_TRUE(out[3].is_number_float());
    // 18446744073709551615 is 2^64-1, the largest unsigned 64-bit value. The next element is
    // beyond it and becomes a float instead of failing.
    EXPECT_EQ(out[4].get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_TRUE(out[5].is_number_float());
    // Of two members with the same name, the later one wins.
    EXPECT_EQ(out[6]["a"], 2);
}

}  // namespace
}  // namespace kavo::sessions::record_json
