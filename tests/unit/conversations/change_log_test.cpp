#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversations/change_log.h"

namespace kavo {
namespace {

using namespace conversations;

Message reply(const std::string& id) {
    Message m;
    m.id = id;
    m.role = sessions::Role::ai;
    m.original = "text of " + id;
    m.date = "2026-12-16T10:00:00.000Z";
    return m;
}

std::string save_of(const std::string& id, const std::string& updated) {
    return change_lines(Changes{Head{"c", "Shop", updated, std::nullopt}, {reply(id)}, {}, std::nullopt});
}

ConversationText base() {
    ConversationText c;
    c.head = Head{"c", "Shop", "2026-12-16T09:00:00.000Z", std::nullopt};
    c.journal = "t1";
    return c;
}

std::vector<std::string> ids(const ConversationText& c) {
    std::vector<std::string> out;
    for (const auto& m : c.messages) out.push_back(m.id);
    return out;
}

TEST(ChangeLog, EverySaveBeforeTheDamageIsAppliedWholeAndNothingAfter) {
    const std::string start = change_log_start("t1");
    const std::string one = save_of("a", "2026-12-16T10:00:00.000Z");
    const std::string two = save_of("b", "2026-12-16T11:00:00.000Z");
    const std::string changes_of_two = two.substr(0, two.find('\n') + 1);
    struct Case {
        const char* name;
        std::string tail;  // after the start line and save one
    };
    const std::vector<Case> cases = {
        {"nothing after", ""},
        {"a write cut short", two.substr(0, two.size() / 2)},
        {"the changes without their head", changes_of_two},
        {"the changes with a cut head", changes_of_two + "{\"id\":\"c\",\"ti"},
        {"garbage", "\x01\x02 not json\n"},
        {"a head that does not read", changes_of_two + "{\"id\":\"c\",\"title\":7,\"updated\":\"x\"}\n"},
        {"an order that does not read", "{\"messages\":[],\"order\":[-1,0,1e308]}\n" + two.substr(two.find('\n') + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A whole save after the damage is never applied either.
        const std::string log = start + one + c.tail + (c.tail.empty() ? "" : "\n" + two);
        ConversationText conversation = base();
        const LogReading reading = apply_change_log(log, "t1", conversation);
        EXPECT_TRUE(reading.continues);
        EXPECT_EQ(reading.saves, 1u);
        EXPECT_EQ(reading.whole_bytes, start.size() + one.size());
        EXPECT_EQ(ids(conversation), std::vector<std::string>{"a"});
        EXPECT_EQ(conversation.head.updated, "2026-12-16T10:00:00.000Z");
    }
}

TEST(ChangeLog, ALogOfAnotherFileAppliesNothing) {
    ConversationText conversation = base();
    const LogReading reading = apply_change_log(change_log_start("t0") + save_of("a", "x"), "t1", conversation);
    EXPECT_FALSE(reading.continues);
    EXPECT_EQ(reading.whole_bytes, 0u);
    EXPECT_TRUE(conversation.messages.empty());
}

}  // namespace
}  // namespace kavo
