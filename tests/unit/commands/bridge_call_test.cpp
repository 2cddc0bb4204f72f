/*
 * Checks how a bridge message, a JSON object with an id, a command name and the arguments as JSON
 * text in a string, becomes a command call and its answer. Bridge runs a message against a table
 * with one command and keeps the replies by id. With a readable id there is exactly one answer, a
 * value or a text saying what was wrong; without one the message is dropped, as there is no call
 * to answer. The last tests cover what is read before the full parse: the refusal by size and the
 * name from the head.
 */
#include <map>
#include <string>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "commands/bridge_call.h"
#include "support/recording_reply.h"

namespace kavo::commands {
namespace {

// The depth counts the arrays, so nested(2) is [[]].
std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The arguments' JSON text as the bridge script writes it into the message.
std::string message(std::int64_t id, std::string_view cmd, std::string_view args_text) {
    // The arguments are JSON text put into a JSON string, so {"a":1} goes in as "{\"a\":1}" and
    // takes a second parse on the other side. The doubled braces are how fmt writes a single one.
    return fmt::format(R"({{"id":{},"cmd":{},"args":{}}})", id, kavo::to_json_text(ordered_json(cmd)),
                       kavo::to_json_text(ordered_json(args_text)));
}

// The message with white space after it, to `size` bytes in all.
std::string padded(std::string text, std::size_t size) {
    // White space after the value is valid JSON, so nothing but the size changes. The text must
    // not be longer than size, or resize would cut it.
    text.resize(size, ' ');
    return text;
}

struct Bridge {
    CommandTable table;
    StateRegistry states;
    std::map<std::int64_t, std::shared_ptr<test::RecordingReply>> replies;

    Bridge() {
        // Gives its argument back, so the resolved text shows that the arguments came through both
        // parses.
        table.add("echo", CommandTable::Mode::sync,
                  [](CommandCall& call) -> CommandAnswer { return call.value("value"); });
    }

    bool post(std::string_view text) {
        return run_bridge_message(
            text, table, nullptr, states,
            [this](std::int64_t id) {
                // Runs when an id has been read from the message, so an empty map afterwards shows
                // that no reply was asked for.
                auto slot = std::make_shared<test::RecordingReply>();
                replies[id] = slot;
                return slot;
            },
            [](std::int64_t) -> std::shared_ptr<Channel> { return nullptr; });
    }
};

struct Case {
    const char* name;
    std::string text;
    // What the call with id 7 is answered: a resolved value, or a rejection text.
    std::optional<std::string> resolved;
    // Each case sets exactly one of the two; when resolved is empty, the test looks here.
    std::optional<std::string> rejected;
};

TEST(BridgeCall, EveryMessageWithAnIdIsAnsweredOnce) {
    // The object around value is a level too, so this is 129 deep, one more than is accepted. The
    // failure is reported at the last character before the level too many: 9 for {"value": and 127
    // brackets make column 136.
    const std::string deep_args = fmt::format(R"({{"value":{}}})", nested(128));
    // The id stands first in each message, so it can be read even where the text breaks off or
    // goes wrong later. The limit of 64 MiB is inclusive and counts the whole message, white space
    // included.
    const std::vector<Case> cases = {
        {"a readable call", message(7, "echo", R"({"value":[1]})"), "[1]", {}},
        {"arguments 128 deep", message(7, "echo", fmt::format(R"({{"value":{}}})", nested(127))),
         kavo::to_json_text(ordered_json::parse(nested(127))), {}},
        {"arguments 129 deep", message(7, "echo", deep_args), {},
         "invalid args `args` for command `echo`: recursion limit exceeded at line 1 column 136"},
        {"arguments 60,000 deep", message(7, "echo", nested(60000)), {},
         "invalid args `args` for command `echo`: recursion limit exceeded at line 1 column 128"},
        {"a message 60,000 deep", R"({"id":7,"cmd":"echo","args":"{}","more":)" + nested(60000) + "}", {},
         "invalid args `args` for command `echo`: recursion limit exceeded"},
        {"a lone surrogate in the name", R"({"id":7,"cmd":"\ud800","args":"{}"})", {},
         "invalid bridge call: not JSON"},
        {"a lone surrogate in the arguments", message(7, "echo", R"({"value":"\udc00"})"), {},
         "invalid args `args` for command `echo`: lone leading surrogate in hex escape at line 1 column 16"},
        {"arguments that are not JSON", message(7, "echo", "{"), {},
         "invalid args `args` for command `echo`: EOF while parsing an object at line 1 column 1"},
        {"no arguments", R"({"id":7,"cmd":"echo"})", {}, "invalid bridge call: no command name or arguments"},
        {"arguments that are no text", R"({"id":7,"cmd":"echo","args":{}})", {},
         "invalid bridge call: no command name or arguments"},
        {"a name not in the table", message(7, "Echo", "{}"), {}, "Command Echo not found"},
        {"text cut short", R"({"id":7,"cmd":"echo","ar)", {}, "invalid bridge call: not JSON"},
        {"nested fields are not the call's", R"({"id":7,"x":{"cmd":"echo","args":"{}"}})", {},
         "invalid bridge call: no command name or arguments"},
        {"a call of exactly 64 MiB", padded(message(7, "echo", R"({"value":1})"), MAX_CALL_BYTES), "1", {}},
        {"a call one byte larger", padded(message(7, "echo", R"({"value":1})"), MAX_CALL_BYTES + 1), {},
         "invalid args `args` for command `echo`: larger than 67108864 bytes"},
        {"a larger call without a name", padded(R"({"id":7})", MAX_CALL_BYTES + 1), {},
         "invalid bridge call: larger than 67108864 bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bridge bridge;
        // True means that there was an id to answer, not that the command succeeded.
        EXPECT_TRUE(bridge.post(c.text));
        ASSERT_EQ(bridge.replies.count(7), 1u);
        auto& reply = *bridge.replies[7];
        ASSERT_TRUE(reply.wait());
        EXPECT_EQ(reply.answers, 1);
        if (c.resolved) {
            EXPECT_EQ(reply.resolved, c.resolved);
        } else {
            ASSERT_TRUE(reply.rejected);
            EXPECT_EQ(*reply.rejected, ordered_json(*c.rejected));
        }
    }
}

TEST(BridgeCall, AMessageWithoutAReadableIdIsDropped) {
    // In the first text the unreadable name comes before the id, so reading stops too early to
    // find it; with the id in front, the same name gets a rejection. The id must be a number in
    // the outermost object, so "7" as text and an id inside x do not count.
    for (std::string text : {std::string(R"({"cmd":"\ud800","id":7,"args":"{}"})"), std::string("[7]"),
                             std::string(R"({"id":"7","cmd":"echo","args":"{}"})"),
                             std::string(R"({"x":{"id":7},"cmd":"echo","args":"{}"})"), nested(60000),
                             std::string("\xff\xfe")}) {
        Bridge bridge;
        EXPECT_FALSE(bridge.post(text)) << text.substr(0, 60);
        EXPECT_TRUE(bridge.replies.empty());
    }
}

// A message known to be over the limit is refused on its head alone, which
// is all a caller need hand over.
TEST(BridgeCall, AMessageOverTheLimitIsRefusedOnItsHead) {
    // The size is told apart from the text: this head has only some 4000 bytes, yet the size
    // passed with it leads to the refusal, and id and name are still read for the answer.
    const std::string head = message(7, "save_conversation", std::string(4000, 'x')).substr(0, 4096);
    BridgeCall call = read_bridge_call(head, MAX_CALL_BYTES + 1);
    EXPECT_EQ(call.id, 7);
    EXPECT_EQ(call.refusal, call_too_large_text("save_conversation", "args"));
    // Without a size from the caller, a short message is not refused.
    EXPECT_FALSE(read_bridge_call(message(7, "echo", "{}"), std::nullopt).refusal);
}

// What a large call is taken by before it is read: the name in its head.
TEST(BridgeCall, TheNameIsReadFromTheHeadAlone) {
    // Arguments of this size come after the name and must not keep it from being found.
    const std::string big(LARGE_CALL_BYTES, 'x');
    const std::string long_name(5000, 'n');
    const struct {
        std::string text;
        std::optional<std::string> name;
    } cases[] = {
        {message(1, "save_conversation", big), "save_conversation"},
        // Cut short where it is read: what came before is still the name.
        {message(1, "echo", big).substr(0, 100), "echo"},
        {R"({"id":1,"args":"{}","cmd":"late"})", "late"},
        {message(1, long_name, "{}"), std::nullopt},
        {R"({"id":1,"cmd":"\ud800","args":"{}"})", std::nullopt},
        {R"({"x":{"cmd":"inner"},"id":1})", std::nullopt},
        {"", std::nullopt},
    };
    // A name too long for the head gives none at all, not a shortened one. The order of the fields
    // is free as long as the head reaches cmd, but a cmd inside another object is not the call's.
    for (const auto& c : cases) EXPECT_EQ(bridge_call_name(c.text), c.name) << c.text.substr(0, 60);
}

}  // namespace
}  // namespace kavo::commands
