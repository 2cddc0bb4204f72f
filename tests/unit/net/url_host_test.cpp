/*
 * Checks three readers of URL text: one for the host, one for the leading scheme, and one that
 * returns the parts together or an error. The first two report unusable text by an empty result,
 * the third by a message.
 */
#include <gtest/gtest.h>

#include "net/url_host.h"

namespace kavo::net {
namespace {

TEST(UrlHost, ReadsTheHostOrNone) {
    struct Case {
        const char* url;
        // When set, text without a scheme is still read as a host: "example.org/path" gives
        // "example.org" with it and nothing without it.
        bool scheme_optional;
        const char* host;  // nullptr: none
    };
    const Case cases[] = {
        {"https://Docs.Example.org:8080/a?b#c", false, "Docs.Example.org"},
        {"http://user:pw@example.org/", false, "example.org"},
        {"http://0x7f.1/", false, "127.0.0.1"},
        {"http://[0:0::1]:9/", false, "[::1]"},
        {"http://%6c%6f%63%61%6c%68%6f%73%74", false, "localhost"},
        {"kavo://pages/index.html", false, "pages"},
        {"example.org/path", true, "example.org"},
        {"docs.example.org?q=1", true, "docs.example.org"},
        {"example.org/path", false, nullptr},
        {"file:///etc/hosts", false, nullptr},
        {"mailto:someone@example.org", false, nullptr},
        {"http://example.org:99999/", false, nullptr},
        {"", true, nullptr},
    };
    for (const auto& c : cases) {
        auto host = url_host(c.url, c.scheme_optional);
        // The message after an expectation is only built when it fails, so *host is read only if
        // there is a host.
        if (c.host)
            EXPECT_EQ(host.value_or("(none)"), c.host) << c.url;
        else
            EXPECT_FALSE(host) << c.url << " -> " << *host;
    }
}

TEST(UrlScheme, ReadsTheLeadingSchemeInLowerCase) {
    struct Case {
        const char* text;
        const char* scheme;  // nullptr: none
    };
    // A scheme begins with an ASCII letter, goes on with letters, digits, "+", "-" or ".", and
    // ends at the colon. A space or an accented letter before the colon means there is none.
    const Case cases[] = {
        {"HTTPS://example.org", "https"},
        {"MailTo:someone@example.org", "mailto"},
        {"svn+SSH://host/repo", "svn+ssh"},
        {"a1.-+:rest", "a1.-+"},
        {"x:", "x"},
        {":no-scheme", nullptr},
        {"1http://example.org", nullptr},
        {"-http:", nullptr},
        {"ht tp://example.org", nullptr},
        {"h\xc3\xa9:x", nullptr},
        {"example.org/path", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        auto scheme = url_scheme(c.text);
        if (c.scheme)
            EXPECT_EQ(scheme.value_or("(none)"), c.scheme) << c.text;
        else
            EXPECT_FALSE(scheme) << c.text << " -> " << *scheme;
    }
}

TEST(UrlParts, ReadsSchemeHostPortAndPathOrSaysWhyNot) {
    auto parts = url_parts("HTTPS://user:pw@Example.org:8443/a/b?q=1#f");
    // Stops the test on an error, since the lines below reach into the result.
    ASSERT_TRUE(parts) << parts.error();
    EXPECT_EQ(parts->scheme, "https");
    EXPECT_EQ(parts->host, "Example.org");
    EXPECT_EQ(parts->port.value_or("(none)"), "8443");
    EXPECT_EQ(parts->path, "/a/b");

    auto bare = url_parts("http://example.org");
    ASSERT_TRUE(bare) << bare.error();
    // A port that is not written stays empty and is not filled in with the scheme's default; a
    // missing path, by contrast, reads as "/".
    EXPECT_FALSE(bare->port);
    EXPECT_EQ(bare->path, "/");

    for (const char* text : {"", "example.org/path", "http://exa mple.org/", "http://example.org:99999/"}) {
        auto refused = url_parts(text);
        ASSERT_FALSE(refused) << text;
        // A refusal has to give a reason, so an empty message fails too.
        EXPECT_FALSE(refused.error().empty()) << text;
    }
}

}  // namespace
}  // namespace kavo::net
