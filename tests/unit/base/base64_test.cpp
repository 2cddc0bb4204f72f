#include <gtest/gtest.h>

#include "base/base64.h"

namespace kavo {
namespace {

TEST(Base64, StandardAlphabetPadded) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\xfe", "//4="},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(base64_encode(bytes), text);
        EXPECT_TRUE(is_base64(text)) << text;
    }
    for (const char* text : {"Zg=", "Zg===", "Z=g=", "Zm9v\n", "Zm-_"}) EXPECT_FALSE(is_base64(text)) << text;
}

}  // namespace
}  // namespace kavo
