/*
 * Checks base64 encoding, the test for valid text, and decoding, all with the standard alphabet
 * and mandatory padding. Decoding refuses foreign characters unless the caller names them as ones
 * to skip.
 */
#include <gtest/gtest.h>

#include "base/base64.h"

namespace kavo {
namespace {

TEST(Base64, StandardAlphabetPadded) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="},
    };
    // One byte left over takes two padding signs, two bytes take one. The bytes ff fe give //4=,
    // where the URL alphabet would have __ in place of the slashes.
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64_encode(bytes), text);
        EXPECT_TRUE(is_base64(text)) << text;
        EXPECT_EQ(base64_decode(text).value_or("(none)"), bytes) << text;
    }
    for (const char* text : {"Zg=", "Zg===", "Z=g=", "Zm9v\n", "Zm-_"}) EXPECT_FALSE(is_base64(text)) << text;
}

TEST(Base64, DecodesSkippingOnlyTheCharactersAsked) {
    EXPECT_EQ(base64_decode("Zm9v\r\nYg==\n", " \t\r\n").value_or("(none)"), "foob");
    EXPECT_EQ(base64_decode(" Zm9v\tYg== ", " \t\r\n").value_or("(none)"), "foob");
    // Without a list of characters to skip, even a line end or a blank is refused.
    for (const char* text : {"Zm9v\n", "Zm9v Yg=="}) EXPECT_FALSE(base64_decode(text)) << text;
    for (const char* text : {"Zg=", "Zg===", "Zm-_", "Zm9v!", "Zm9vYg==x"})
        EXPECT_FALSE(base64_decode(text, " \t\r\n")) << text;
}

}  // namespace
}  // namespace kavo
