#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/all_commands.h"
#include "commands/call_lanes.h"

namespace kavo::commands {
namespace {

// The taker's thread and the worker of large calls as two queues the test
// runs by hand, so that it sees every step in between.
struct Threads {
    std::deque<std::function<void()>> taker;
    std::deque<std::function<void()>> large;
    CallLanes lanes{[this](std::function<void()> t) { taker.push_back(std::move(t)); },
                    [this](std::function<void()> t) { large.push_back(std::move(t)); }};
    std::vector<std::string> ran;

    void take(const std::string& order, bool is_large, const std::string& name) {
        lanes.take(order, is_large, [this, name] { ran.push_back(name); });
    }
    static void step(std::deque<std::function<void()>>& queue) {
        auto task = std::move(queue.front());
        queue.pop_front();
        task();
    }
};

TEST(CallLanes, ASmallCallRunsAtOnceWhileALargeOneOfAnotherOrderIsRead) {
    Threads t;
    t.take("save_conversation", true, "large save");
    t.take("test_echo", false, "echo");
    t.take("list_sessions", false, "list");
    EXPECT_EQ(t.ran, (std::vector<std::string>{"echo", "list"}));
    EXPECT_TRUE(t.lanes.waiting("save_conversation"));
    EXPECT_FALSE(t.lanes.waiting("test_echo"));
    Threads::step(t.large);
    EXPECT_EQ(t.ran.back(), "large save");
    Threads::step(t.taker);
    EXPECT_FALSE(t.lanes.waiting("save_conversation"));
}

TEST(CallLanes, CallsOfALargeOnesOrderWaitForItAndKeepTheirOrder) {
    Threads t;
    t.take("conversations", true, "large save");
    t.take("conversations", false, "remove");
    t.take("conversations", true, "second large save");
    t.take("conversations", false, "list");
    t.take("other", false, "other");
    EXPECT_EQ(t.ran, (std::vector<std::string>{"other"}));
    Threads::step(t.large);
    Threads::step(t.taker);  // the first large call's end: the remove runs, the second large one goes
    EXPECT_EQ(t.ran, (std::vector<std::string>{"other", "large save", "remove"}));
    EXPECT_TRUE(t.lanes.waiting("conversations"));
    // A call taken now still comes after those before it.
    t.take("conversations", false, "load");
    Threads::step(t.large);
    Threads::step(t.taker);
    EXPECT_EQ(t.ran, (std::vector<std::string>{"other", "large save", "remove", "second large save", "list", "load"}));
    EXPECT_FALSE(t.lanes.waiting("conversations"));
    EXPECT_TRUE(t.large.empty());
    EXPECT_TRUE(t.taker.empty());
}

TEST(CallLanes, ACallThatThrowsStopsNoCallBehindIt) {
    Threads t;
    t.lanes.take("a", true, [] { throw std::runtime_error("boom"); });
    t.take("a", false, "after");
    Threads::step(t.large);
    Threads::step(t.taker);
    EXPECT_EQ(t.ran, (std::vector<std::string>{"after"}));
    t.lanes.take("b", false, [] { throw std::runtime_error("boom"); });
    t.take("b", false, "next");
    EXPECT_EQ(t.ran.back(), "next");
}

// A cancel follows its translation, the saved conversations the page's
// order; everything else keeps only its own.
TEST(CallLanes, TheTableNamesTheOrdersCallsShare) {
    CommandTable table;
    app::register_all_commands(table);
    EXPECT_EQ(table.order_of("cancel_translation"), table.order_of("translate"));
    for (const char* name : {"load_conversation", "remove_conversation", "list_conversations", "bootstrap"})
        EXPECT_EQ(table.order_of(name), table.order_of("save_conversation")) << name;
    EXPECT_NE(table.order_of("test_echo"), table.order_of("save_conversation"));
    EXPECT_NE(table.order_of("copy_text"), table.order_of("translate"));
    EXPECT_EQ(table.order_of("is_fullscreen"), "is_fullscreen");
    EXPECT_EQ(table.order_of("no such command"), "no such command");
}

}  // namespace
}  // namespace kavo::commands
