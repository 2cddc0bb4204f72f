/*
 * Checks how a request path finds an embedded Brotli file and what is served with it: path,
 * content type, unpacked bytes and, for HTML, a security policy. Each test builds a small table,
 * mostly from plain strings compressed on the spot, and asks lookup_asset. A path that matches
 * nothing gets the entry page, except under assets, and data that cannot be unpacked gives
 * nothing.
 */
#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include "shell/assets.h"

namespace kavo::shell {
namespace {

std::string compress(const std::string& raw) {
    std::string out(BrotliEncoderMaxCompressedSize(raw.size()) + 16, '\0');
    // Goes in as the room in the buffer and comes back as the bytes written; without the resize
    // below, the unused zeros would stay at the end of the blob.
    std::size_t size = out.size();
    EXPECT_TRUE(BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                                      reinterpret_cast<const std::uint8_t*>(raw.data()), &size,
                                      reinterpret_cast<std::uint8_t*>(out.data())));
    out.resize(size);
    return out;
}

struct Fixture {
    std::vector<std::string> blobs;
    std::vector<EmbeddedAsset> table;
    Fixture(std::initializer_list<std::pair<std::string, std::string>> files) {
        // Two strings per file, so the vector never moves its strings while it fills, and the
        // table is made only after the last one is in. Paths stand at even places, each followed
        // by its compressed content.
        blobs.reserve(files.size() * 2);
        for (const auto& [path, content] : files) {
            blobs.push_back(path);
            blobs.push_back(compress(content));
        }
        for (std::size_t i = 0; i < blobs.size(); i += 2) table.push_back({blobs[i], blobs[i + 1]});
    }
};

TEST(AssetLookup, PathsAnswerByTheLookupRules) {
    Fixture app{{"index.html", "<entry>"},
                {"assets/index-abc.js", "js"},
                {"assets/index-abc.css", "css"},
                {"kavo-icon.svg", "<svg/>"},
                {"about.html", "<about>"},
                {"docs/index.html", "<docs>"}};
    struct Case {
        const char* request;
        const char* served;
        const char* type;
    };
    // An exact file wins; otherwise "/about" is tried as about.html and "/docs" as
    // docs/index.html, and the query is cut off before the search.
    const Case cases[] = {
        {"", "index.html", "text/html"},
        {"/", "index.html", "text/html"},
        {"/index.html", "index.html", "text/html"},
        {"/nowhere/at/all", "index.html", "text/html"},
        {"/kavo-icon.svg", "kavo-icon.svg", "image/svg+xml"},
        {"/assets/index-abc.js", "assets/index-abc.js", "text/javascript"},
        {"/assets/index-abc.css", "assets/index-abc.css", "text/css"},
        {"/about", "about.html", "text/html"},
        {"/docs", "docs/index.html", "text/html"},
        {"/index.html?x=1", "index.html", "text/html"},
    };
    for (const auto& c : cases) {
        auto served = lookup_asset(app.table, c.request);
        ASSERT_TRUE(served) << c.request;
        EXPECT_EQ(served->path, c.served) << c.request;
        EXPECT_EQ(served->content_type, c.type) << c.request;
        EXPECT_EQ(served->content_security_policy.has_value(), std::string(c.type) == "text/html") << c.request;
    }
    EXPECT_EQ(lookup_asset(app.table, "/kavo-icon.svg")->bytes, "<svg/>");
}

TEST(AssetLookup, MissingScriptUnderAssetsIsNotTheEntryPage) {
    // With the entry page as the answer, a browser would load HTML where it asked for a script.
    // The second check has no index.html, so there is nothing to fall back on.
    Fixture app{{"index.html", "<entry>"}};
    EXPECT_FALSE(lookup_asset(app.table, "/assets/index-old.js"));
    EXPECT_FALSE(lookup_asset(Fixture{{"other.js", "x"}}.table, "/"));
}

TEST(AssetLookup, PolicyAllowsOnlyTheAppAndDataAndBlobImagesAndNoFrames) {
    Fixture app{{"index.html", "<entry>"}};
    auto served = lookup_asset(app.table, "/");
    ASSERT_TRUE(served && served->content_security_policy);
    EXPECT_EQ(*served->content_security_policy,
              "default-src 'self'; connect-src 'self'; img-src 'self' data: blob:; font-src 'self' data:; "
              "style-src 'self' 'unsafe-inline'; frame-src 'none'; child-src 'none'");
    // Browsers ignore 'unsafe-inline' in a style-src that carries a nonce, so one added there
    // would block the inline styles the policy allows.
    EXPECT_EQ(served->content_security_policy->find("nonce"), std::string::npos);
}

TEST(AssetLookup, CorruptDataIsNotServed) {
    std::vector<EmbeddedAsset> table{{"index.html", "not brotli at all"}};
    EXPECT_FALSE(lookup_asset(table, "/"));
}

}  // namespace
}  // namespace kavo::shell
