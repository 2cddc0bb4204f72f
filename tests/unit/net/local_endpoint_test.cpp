/*
 * Checks which URLs count as pointing at this computer. The table pairs spellings that must be
 * accepted with lookalikes, other hosts and malformed URLs that must be refused.
 */
#include <gtest/gtest.h>

#include "net/local_endpoint.h"

namespace kavo::net {
namespace {

struct Case {
    const char* url;
    bool local;
};

TEST(IsLocalEndpoint, ComparesTheNormalisedHost) {
    // The host is compared after URL parsing, so 127.1, 0x7f.0.0.1 and 2130706433 (127 × 16777216
    // + 1) all become 127.0.0.1. Upper case is folded for http but not for the kavo scheme, hence
    // the two different results for LOCALHOST. A port above 65535 makes the whole URL invalid.
    const Case cases[] = {
        {"http://localhost:8787", true},
        {"https://localhost", true},
        {"http://LOCALHOST:1/x", true},
        {"HTTP://LocalHost./", false},
        {"http://127.0.0.1", true},
        {"https://127.0.0.1:443/api", true},
        {"http://[::1]:8787", true},
        {"http://[0:0:0:0:0:0:0:1]/", true},
        {"http://user:pw@localhost:9/", true},
        {"  http://localhost\t/ ", true},
        {"http:localhost", true},
        {"http://127.1", true},
        {"http://0x7f.0.0.1", true},
        {"http://2130706433", true},
        {"http://%6c%6f%63%61%6c%68%6f%73%74", true},
        {"http://ｌｏｃａｌｈｏｓｔ", true},
        {"ws://localhost", true},
        {"kavo://localhost/index.html", true},
        {"kavo://LOCALHOST", false},
        {"http://127.0.0.2", false},
        {"http://[::2]", false},
        {"http://[::ffff:127.0.0.1]", false},
        {"http://localhost.example.test", false},
        {"http://example.test/localhost", false},
        {"http://localhost:99999", false},
        {"http://localhost:port", false},
        {"http://256.0.0.1", false},
        {"http://[::1", false},
        {"file:///localhost", false},
        {"mailto:localhost", false},
        {"localhost:8787", false},
        {"//localhost", false},
        {"not a url", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_local_endpoint(c.url), c.local) << c.url;
}

}  // namespace
}  // namespace kavo::net
