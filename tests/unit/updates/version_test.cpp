/*
 * Checks version parsing and ordering on fixed texts: pairs are parsed and compared both ways
 * round, and malformed texts must be refused by the parser.
 */
#include <gtest/gtest.h>

#include "updates/version.h"

using kavo::updates::compare;
using kavo::updates::parse_semver;

namespace {

// Turns the comparison into -1, 0 or 1 so that tables can hold plain numbers. Text that does not
// parse gives 99, which matches no expected value, and avoids reading an empty result.
int order(const char* a, const char* b) {
    auto x = parse_semver(a);
    auto y = parse_semver(b);
    EXPECT_TRUE(x && y) << a << " / " << b;
    if (!x || !y) return 99;
    auto c = compare(*x, *y);
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

}  // namespace

TEST(Version, OrdersAsSemanticVersioningSays) {
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"0.1.1", "0.1.1", 0},
        {"0.1.2", "0.1.1", 1},
        {"0.2.0", "0.1.9", 1},
        {"1.0.0", "0.99.99", 1},
        {"0.1.10", "0.1.9", 1},  // numbers, not text
        {"1.0.0-alpha", "1.0.0", -1},
        {"1.0.0-alpha", "1.0.0-alpha.1", -1},
        {"1.0.0-alpha.1", "1.0.0-alpha.beta", -1},
        {"1.0.0-alpha.beta", "1.0.0-beta", -1},
        {"1.0.0-beta", "1.0.0-beta.2", -1},
        {"1.0.0-beta.2", "1.0.0-beta.11", -1},
        {"1.0.0-beta.11", "1.0.0-rc.1", -1},
        {"1.0.0-rc.1", "1.0.0", -1},
        {"1.0.0+build.5", "1.0.0+build.9", 0},  // build metadata has no order
        {"18446744073709551615.0.0", "1.0.0", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(order(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        // Swapping the sides must flip the sign, so an order that holds in one direction only is
        // caught.
        EXPECT_EQ(order(c.b, c.a), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(Version, RefusesTextThatIsNoSemanticVersion) {
    // The last text is above the 64-bit maximum 18446744073709551615, which the ordering test
    // accepts as a major number, so it is refused and not wrapped.
    for (const char* text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01",
                             "1.2.3-a..b", "1.2.3+", "1.2.3-a_b", " 1.2.3", "1.2.x", "99999999999999999999.0.0"}) {
        EXPECT_FALSE(parse_semver(text)) << text;
    }
    auto v = parse_semver("1.2.3-rc.1+linux.7");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 1u);
    EXPECT_EQ(v->patch, 3u);
    EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1"}));
    EXPECT_EQ(v->build, "linux.7");
}
