#include <gtest/gtest.h>

#include "net/url_host.h"

namespace kavo::net {
namespace {

TEST(UrlHost, ReadsTheHostOrNone) {
    struct Case {
        const char* url;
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
        if (c.host)
            EXPECT_EQ(host.value_or("(none)"), c.host) << c.url;
        else
            EXPECT_FALSE(host) << c.url << " -> " << *host;
    }
}

}  // namespace
}  // namespace kavo::net
