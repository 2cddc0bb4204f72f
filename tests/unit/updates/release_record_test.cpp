/*
 * Feeds JSON text to the release-record reader and checks what comes out: either a record filled
 * for one platform or an error of kind failed. The reader is given the text and a platform key,
 * and success is asserted before the record or the error is looked at. The mandatory flag is also
 * tested alone, on JSON that is already parsed.
 */
#include <gtest/gtest.h>

#include "updates/release_record.h"

using kavo::ordered_json;
using kavo::updates::read_release_record;
using kavo::updates::release_is_mandatory;
using kavo::updates::UpdateError;

// The flag goes by JSON type, not by truthiness: 1 and the string "true" both count as false. A
// missing key and a record wrapped in an array also give false instead of an error.
TEST(ReleaseRecord, MandatoryOnlyForTheBooleanTrue) {
    struct Case {
        const char* raw;
        bool mandatory;
    } cases[] = {
        {R"({"mandatory": true})", true},   {R"({"mandatory": false})", false}, {R"({"mandatory": "true"})", false},
        {R"({"mandatory": 1})", false},     {R"({"mandatory": null})", false},  {R"({})", false},
        {R"([{"mandatory": true}])", false},
    };
    for (const auto& c : cases) EXPECT_EQ(release_is_mandatory(ordered_json::parse(c.raw)), c.mandatory) << c.raw;
}

TEST(ReleaseRecord, TakesThisPlatformsDownload) {
    // Both platforms are listed with different values, so getting "l" and not "m" proves the entry
    // was picked by its key. The unknown key "extra" does no harm.
    auto record = read_release_record(R"({"version":"0.2.0","notes":"faster","pub_date":"2026-01-01T00:00:00Z",
        "platforms":{"darwin-aarch64":{"url":"https://x/mac","signature":"m"},
                     "linux-x86_64":{"url":"https://x/linux","signature":"l"}},"mandatory":true,"extra":1})",
                                      "linux-x86_64");
    ASSERT_TRUE(record) << record.error().text;
    EXPECT_EQ(record->version, "0.2.0");
    EXPECT_EQ(record->notes, "faster");
    EXPECT_EQ(record->url, "https://x/linux");
    EXPECT_EQ(record->signature, "l");
    EXPECT_TRUE(record->mandatory);

    // With no "platforms" object, url and signature are read from the top level.
    auto flat = read_release_record(R"({"version":"0.2.0","url":"https://x/f","signature":"s"})", "linux-x86_64");
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->notes, "");
    EXPECT_EQ(flat->url, "https://x/f");
    EXPECT_FALSE(flat->mandatory);
}

TEST(ReleaseRecord, UnusableRecordsAreFailures) {
    for (const char* text : {
             "not json", "[]", R"({"url":"https://x","signature":"s"})", R"({"version":2,"url":"u","signature":"s"})",
             R"({"version":"0.2.0","signature":"s"})", R"({"version":"0.2.0","url":"u"})",
             R"({"version":"0.2.0","platforms":{"darwin-aarch64":{"url":"u","signature":"s"}}})",
             R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"u"}}})",
             R"({"version":"0.2.0","notes":5,"url":"u","signature":"s"})",
             // Strict: a key it reads may not repeat, and the text must be UTF-8.
             R"({"version":"0.2.0","version":"9.0.0","url":"u","signature":"s"})",
             R"({"version":"0.2.0","url":"u","signature":"s","url":"v"})",
             R"({"version":"0.2.0","platforms":{"linux-x86_64":{"url":"u","signature":"s"},"linux-x86_64":{}}})",
             "{\"version\":\"0.2.0\",\"notes\":\"\xff\",\"url\":\"u\",\"signature\":\"s\"}",
         }) {
        auto record = read_release_record(text, "linux-x86_64");
        ASSERT_FALSE(record) << text;
        EXPECT_EQ(record.error().kind, UpdateError::Kind::failed) << text;
    }
}
