#include <gtest/gtest.h>

#include "app/setup.h"

namespace kavo {
namespace {

TEST(LaunchArguments, OnlyTheExactHiddenArgumentHides) {
    struct Case {
        std::vector<std::string> arguments;
        bool hidden;
    };
    const Case cases[] = {
        {{"/usr/bin/kavo"}, false},
        {{"/usr/bin/kavo", "--hidden"}, true},
        {{"/usr/bin/kavo", "--verbose", "x", "--hidden"}, true},
        {{"/usr/bin/kavo", "--Hidden"}, false},
        {{"/usr/bin/kavo", "--hidden=true"}, false},
        {{"/usr/bin/kavo", "-hidden"}, false},
        {{"/usr/bin/kavo", " --hidden"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(launched_hidden(c.arguments), c.hidden) << testing::PrintToString(c.arguments);
}

}  // namespace
}  // namespace kavo
