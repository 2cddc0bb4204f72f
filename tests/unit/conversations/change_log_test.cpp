/*
 * Builds change logs as text and applies them to a conversation held in memory. A log opens with a
 * line naming the file it belongs to, and each save after it is two lines, the changes and then
 * the head. Reading goes save by save and stops at the first one that is damaged or breaks a rule,
 * leaving the conversation as the last whole save made it. The tests compare the number of saves,
 * the bytes they cover and the messages that result, and check that what was applied can be
 * written to a file and read back.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversations/change_log.h"

namespace kavo {
namespace {

using namespace conversations;

// A message with only the fields it needs; its original is derived from the id, so two replies
// differ in their text as well.
Message reply(const std::string& id) {
    Message m;
    m.id = id;
    m.role = sessions::Role::ai;
    m.original = "text of " + id;
    m.date = "2026-12-16T10:00:00.000Z";
    return m;
}

// One save that brings a single message and the head's new time, as its two lines of text. Nothing
// else about the conversation changes.
std::string save_of(const std::string& id, const std::string& updated) {
    return change_lines(Changes{Head{"c", "Shop", updated, std::nullopt}, {reply(id)}, {}, std::nullopt});
}

// The conversation as its file alone would give it: no messages yet, an older time than the saves
// carry, and t1 as the id that a log has to name to belong to it.
ConversationText base() {
    ConversationText c;
    c.head = Head{"c", "Shop", "2026-12-16T09:00:00.000Z", std::nullopt};
    c.change_log_id = "t1";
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
    // Up to and including the first line end, which is the line of changes alone. Without the head
    // after it the save is not complete, so its message b must not appear.
    const std::string changes_of_two = two.substr(0, two.find('\n') + 1);
    struct Case {
        const char* name;
        std::string tail;  // after the start line and save one
    };
    // The tails break the second save at different places: inside a line, between its two lines,
    // and in a line that is whole but holds wrong values. In the last one the head is good and
    // only the order is bad, with a negative index and a number far too large for one.
    const std::vector<Case> cases = {
        {"nothing after", ""},
        {"a write cut short", two.substr(0, two.size() / 2)},
        {"the changes without their head", changes_of_two},
        {"the changes with a cut head", changes_of_two + "{\"id\":\"c\",\"ti"},
        {"garbage", "\x01\x02 not json\n"},
        {"a head that does not read", changes_of_two + "{\"id\":\"c\",\"title\":7,\"updated\":\"x\"}\n"},
        {"an order that does not read", "{\"messages\":[],\"order\":[-1,0,1e308]}\n" + two.substr(two.find('\n') + 1)},
    };
    // The line end put before the closing save makes it start on a line of its own, so it would
    // read well if the reading went on. Where the tail is changes without a head, this gives an
    // empty line in the head's place.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A whole save after the damage is never applied either.
        const std::string log = start + one + c.tail + (c.tail.empty() ? "" : "\n" + two);
        ConversationText conversation = base();
        const LogReading reading = apply_change_log(log, "t1", conversation);
        EXPECT_TRUE(reading.continues);
        EXPECT_EQ(reading.saves, 1u);
        // The count ends right behind the last whole save and takes in no byte of the damage, not
        // even where the changes line after it was good.
        EXPECT_EQ(reading.whole_bytes, start.size() + one.size());
        EXPECT_EQ(ids(conversation), std::vector<std::string>{"a"});
        // The time comes from save one: neither the base's 09:00 nor the 11:00 of the save that
        // was not applied.
        EXPECT_EQ(conversation.head.updated, "2026-12-16T10:00:00.000Z");
        // A reason is given just when the reading broke off; a log that ends with a whole save
        // gives none.
        EXPECT_EQ(reading.stopped.empty(), c.tail.empty());
    }
}

// A save's lines are held to the rules of the file: what the file's reader
// refuses in a file ends the reading in the log, as a line that does not read.
TEST(ChangeLog, ASaveThatBreaksTheRulesOfTheFileIsNotApplied) {
    const std::string start = change_log_start("t1");
    const std::string one = save_of("a", "2026-12-16T10:00:00.000Z");
    // A good head with a later time than save one, so in the cases that use it the fault lies in
    // the changes line alone.
    const std::string head = R"({"id":"c","title":"Shop","updated":"2026-12-16T12:00:00.000Z"})";
    auto changes = [](const std::string& message) { return R"({"messages":[)" + message + "]}\n"; };
    struct Case {
        const char* name;
        std::string save;
    };
    // In the cases with a bad head the message leaves out its translation, which the reader
    // accepts, so there the head alone is at fault. A bad head must also hold back the good
    // message in front of it.
    const std::vector<Case> cases = {
        {"a message without original", changes(R"({"id":"b","role":"ai","translation":"","date":"d"})") + head + "\n"},
        {"a role that is a number", changes(R"({"id":"b","role":5,"original":"o","translation":"","date":"d"})") + head + "\n"},
        {"a role not listed", changes(R"({"id":"b","role":"robot","original":"o","translation":"","date":"d"})") + head + "\n"},
        {"an object original", changes(R"({"id":"b","role":"ai","original":{"x":1},"translation":"","date":"d"})") + head + "\n"},
        {"a key twice", changes(R"({"id":"b","id":"c","role":"ai","original":"o","translation":"","date":"d"})") + head + "\n"},
        {"a message without an id", changes(R"({"role":"ai","original":"o","translation":"","date":"d"})") + head + "\n"},
        {"a head naming another id", changes(R"({"id":"b","role":"ai","original":"o","date":"d"})") +
                                         R"({"id":"convB","title":"Shop","updated":"u"})" + "\n"},
        {"a head without a title", changes(R"({"id":"b","role":"ai","original":"o","date":"d"})") +
                                       R"({"id":"c","updated":"u"})" + "\n"},
        {"a head with an agent not listed",
         changes(R"({"id":"b","role":"ai","original":"o","date":"d"})") +
             R"({"id":"c","title":"T","updated":"u","session":{"agent":"gpt","id":"s","title":""}})" + "\n"},
        {"removed ids that are numbers", R"({"messages":[],"removed":[1]})" "\n" + head + "\n"},
        {"messages missing", R"({"removed":["a"]})" "\n" + head + "\n"},
        {"a key twice in the changes", R"({"messages":[],"messages":[]})" "\n" + head + "\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversationText conversation = base();
        // The good save z at the end shows that the reading stops at the broken one and does not
        // skip over it.
        const LogReading reading = apply_change_log(start + one + c.save + save_of("z", "later"), "t1", conversation);
        EXPECT_EQ(reading.saves, 1u);
        EXPECT_EQ(reading.whole_bytes, start.size() + one.size());
        EXPECT_FALSE(reading.stopped.empty());
        EXPECT_EQ(ids(conversation), std::vector<std::string>{"a"});
        // The case with convB would change this id if a head were taken over before it was
        // checked.
        EXPECT_EQ(conversation.head.id, "c");
    }
}

// What the file's reader takes in a file is taken in the log, and kept in the
// written form, so that a file written from it reads back.
TEST(ChangeLog, MessagesAreAppliedInTheWrittenForm) {
    const std::string head = R"({"id":"c","title":"Shop","updated":"u"})";
    struct Case {
        const char* name;
        std::string message;
        std::string written;
    };
    // The written form has a fixed order of keys, leaves out nulls and unknown keys, adds an empty
    // translation where none was given, and sorts the keys of an extra at every depth: z before a
    // with d before c inside becomes a before z with c before d.
    const std::vector<Case> cases = {
        {"keys in another order", R"({"date":"d","original":"o","role":"ai","id":"b"})",
         R"({"id":"b","role":"ai","original":"o","translation":"","date":"d"})"},
        {"nulls and an unknown key", R"({"id":"b","role":"me","original":"o","translation":"t","date":"d","source":null,"pictures":[]})",
         R"({"id":"b","role":"me","original":"o","translation":"t","date":"d"})"},
        {"an unsorted extra", R"({"id":"b","role":"me","original":"o","translation":"t","date":"d","extra":{"z":1,"a":{"d":1,"c":2}}})",
         R"({"id":"b","role":"me","original":"o","translation":"t","date":"d","extra":{"a":{"c":2,"d":1},"z":1}})"},
        {"a language", R"({"id":"b","role":"ai","original":"o","translation":"t","language":"ko","date":"d"})",
         R"({"id":"b","role":"ai","original":"o","translation":"t","language":"ko","date":"d"})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ConversationText conversation = base();
        const std::string log = change_log_start("t1") + R"({"messages":[)" + c.message + "]}\n" + head + "\n";
        const LogReading reading = apply_change_log(log, "t1", conversation);
        EXPECT_EQ(reading.saves, 1u);
        // Putting a message into the written form does not alter the count, which is of the bytes
        // in the log as they stood there.
        EXPECT_EQ(reading.whole_bytes, log.size());
        EXPECT_EQ(reading.stopped, "");
        ASSERT_EQ(conversation.messages.size(), 1u);
        EXPECT_EQ(conversation.messages[0].text(), c.written);
        // The file written from it reads back the same.
        auto back = read_conversation_text(write_conversation_text(conversation, true));
        ASSERT_TRUE(back.has_value()) << back.error();
        ASSERT_EQ(back->messages.size(), 1u);
        EXPECT_EQ(back->messages[0].text(), c.written);
    }
}

// The listing's head from the log's end: never one naming another conversation.
TEST(ChangeLog, TheLastHeadIsTheConversations) {
    const std::string log = change_log_start("t1") + save_of("a", "2026-12-16T10:00:00.000Z");
    // Asserted first, since the next line reads through the result.
    ASSERT_TRUE(last_head(log, "c").has_value());
    EXPECT_EQ(last_head(log, "c")->updated, "2026-12-16T10:00:00.000Z");
    // The log's head has the id c, so asking for another conversation finds nothing, although the
    // head itself reads well.
    EXPECT_FALSE(last_head(log, "convB").has_value());
}

TEST(ChangeLog, ALogOfAnotherFileAppliesNothing) {
    ConversationText conversation = base();
    // The log starts with t0 while the file expects t1. Its save is whole and would apply if the
    // ids were not compared first.
    const LogReading reading = apply_change_log(change_log_start("t0") + save_of("a", "x"), "t1", conversation);
    EXPECT_FALSE(reading.continues);
    // Not even the start line counts as read, so no part of this log is taken as belonging to the
    // file.
    EXPECT_EQ(reading.whole_bytes, 0u);
    EXPECT_TRUE(conversation.messages.empty());
}

}  // namespace
}  // namespace kavo
