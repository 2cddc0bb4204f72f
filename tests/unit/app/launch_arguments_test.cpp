/*
 * Pins down how the start-up argument list is read: which lists start the app hidden, and which
 * are answered with a text instead of a start. Both questions are put to plain functions that take
 * the list, so no process is launched. The first two tests run tables of lists through one loop,
 * and a new spelling needs only a new row. The last one looks inside the help text itself.
 */
#include <gtest/gtest.h>

#include "app/launch_arguments.h"
#include "app/setup.h"

namespace kavo::app {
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
    // The failure message prints the whole list, because every row fails on this same line.
    for (const auto& c : cases) EXPECT_EQ(launched_hidden(c.arguments), c.hidden) << testing::PrintToString(c.arguments);
}

TEST(LaunchArguments, HelpAndVersionAreAnsweredWhereverTheyStand) {
    struct Case {
        std::vector<std::string> arguments;
        const char* starts;  // nullptr: the app starts as usual
    };
    const Case cases[] = {
        {{"/usr/bin/kavo"}, nullptr},
        {{"/usr/bin/kavo", "--hidden"}, nullptr},
        {{"/usr/bin/kavo", "--help"}, "Usage: kavo"},
        {{"/usr/bin/kavo", "-h"}, "Usage: kavo"},
        {{"/usr/bin/kavo", "--hidden", "--help"}, "Usage: kavo"},
        {{"/usr/bin/kavo", "--version"}, "kavo 1.2.3\n"},
        {{"/usr/bin/kavo", "--version", "-h"}, "Usage: kavo"},
        {{"/usr/bin/kavo", "--Help"}, nullptr},
        {{"/usr/bin/kavo", "--version=1"}, nullptr},
        {{"--help"}, nullptr},  // the program's own path is no argument
        {{}, nullptr},
    };
    for (const auto& c : cases) {
        auto answer = information_answer(c.arguments, "1.2.3", "http://127.0.0.1:8787");
        // A null prefix demands an empty answer, and the continue keeps such rows away from the
        // dereference below.
        if (!c.starts) {
            EXPECT_FALSE(answer) << testing::PrintToString(c.arguments);
            continue;
        }
        ASSERT_TRUE(answer) << testing::PrintToString(c.arguments);
        // rfind with position 0 can match at index 0 only, so this is a "starts with" check. For
        // "--version" followed by "-h" the text must open with the usage line: help wins although
        // it stands second.
        EXPECT_EQ(answer->rfind(c.starts, 0), 0u) << *answer;
    }
}

TEST(LaunchArguments, HelpNamesTheOptionsTheVersionAndTheService) {
    auto help = information_answer({"kavo", "--help"}, "1.2.3", "http://127.0.0.1:8787");
    ASSERT_TRUE(help);
    for (const char* part : {"--hidden", "--help", "--version", "1.2.3", "http://127.0.0.1:8787"})
        EXPECT_NE(help->find(part), std::string::npos) << part << " in\n" << *help;
}

}  // namespace
}  // namespace kavo::app
