/*
 * Sends invocations through a command table and inspects the answer that a recording reply took
 * down. A sync command has answered by the time dispatch returns, while async and network ones
 * answer from a task, so their tests wait on the slot before reading it. Several tests share one
 * sample table, whose bodies count their runs through a pointer to a counter owned by the test.
 * The remaining tests hold the reply to a single answer, pass written JSON through as it stands,
 * and check that stalled network calls leave local commands free to run.
 */
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "commands/dispatcher.h"
#include "support/recording_reply.h"

namespace kavo::commands {
namespace {

using test::make_invocation;
using test::RecordingReply;

// A piece of managed state, looked up by its type. The default 7 lets a test tell this object from
// a later Marker{9}.
struct Marker {
    int value = 7;
};

// The counting bodies raise the count after their argument reads, so a count of 0 shows that a
// failed read ended the body before its work. They hold a bare pointer: the counter has to live
// until the last of their tasks is done.
CommandTable sample_table(std::atomic<int>* body_runs) {
    CommandTable table;
    table.add("write_log", CommandTable::Mode::sync, [body_runs](CommandCall& call) -> CommandAnswer {
        auto level = call.text("level");
        auto message = call.text("message");
        ++*body_runs;
        return ordered_json(nullptr);
    });
    table.add("copy_text", CommandTable::Mode::sync, [body_runs](CommandCall& call) -> CommandAnswer {
        call.text("text");
        ++*body_runs;
        return ordered_json(nullptr);
    });
    // Reads two arguments of different types in turn, so a bad includeLog is found only after body
    // has been read.
    table.add("support_send", CommandTable::Mode::async, [body_runs](CommandCall& call) -> CommandAnswer {
        call.text("body");
        call.boolean("includeLog");
        ++*body_runs;
        return ordered_json("sent");
    });
    // With no Marker registered the lookup itself fails the call; the body has no branch of its
    // own for that.
    table.add("needs_state", CommandTable::Mode::sync, [](CommandCall& call) -> CommandAnswer {
        return ordered_json(call.state<Marker>().value);
    });
    // A returned error, which reaches the reply with its own code and detail, in contrast to the
    // exception thrown below.
    table.add("fails", CommandTable::Mode::sync, [](CommandCall&) -> CommandAnswer {
        return unexpected(command_error("credential_store", "a release build keeps no keys"));
    });
    // The exception leaves the body inside a task and has to become an answer with the code
    // internal, or the caller would learn nothing of it.
    table.add("throws", CommandTable::Mode::async, [](CommandCall&) -> CommandAnswer {
        throw std::runtime_error("boom");
    });
    return table;
}

struct FailureCase {
    const char* name;
    ordered_json args;
    // Null where the exact wording is not held to; the test then only asks that the text names
    // needs_state.
    const char* expected;
};

TEST(Dispatcher, ArgumentFailuresAnswerTheShellTexts) {
    // A wrong number or string is quoted in the text, as in integer `5`, while null and a sequence
    // are told by kind alone. Keys are matched exactly: include_log does not count as includeLog,
    // which is then reported as missing.
    const FailureCase cases[] = {
        {"write_log", {{"message", "m"}},
         "invalid args `level` for command `write_log`: command write_log missing required key level"},
        {"copy_text", {{"text", 5}},
         "invalid args `text` for command `copy_text`: invalid type: integer `5`, expected a string"},
        {"copy_text", {{"text", nullptr}},
         "invalid args `text` for command `copy_text`: invalid type: null, expected a string"},
        {"copy_text", {{"text", ordered_json::array()}},
         "invalid args `text` for command `copy_text`: invalid type: sequence, expected a string"},
        {"support_send", {{"body", "b"}, {"include_log", true}},
         "invalid args `includeLog` for command `support_send`: command support_send missing required key includeLog"},
        {"support_send", {{"body", "b"}, {"includeLog", "yes"}},
         "invalid args `includeLog` for command `support_send`: invalid type: string \"yes\", expected a boolean"},
        {"needs_state", ordered_json::object(), nullptr},
    };
    for (const auto& c : cases) {
        std::atomic<int> runs{0};
        auto table = sample_table(&runs);
        StateRegistry states;
        auto slot = std::make_shared<RecordingReply>();
        auto inv = make_invocation(c.name, c.args, slot);
        EXPECT_TRUE(table.dispatch(inv, nullptr, states)) << c.name;
        inv = Invocation{};  // drops the caller's copy of the reply
        // support_send answers from a task, so the slot is read only after this wait. With the
        // caller's copy gone, a command that lost its reply would show up as the dropped reply's
        // own rejection and fail the text check, not hang.
        ASSERT_TRUE(slot->wait()) << c.name;
        ASSERT_TRUE(slot->rejected) << c.name;
        EXPECT_EQ(slot->answers, 1);
        EXPECT_TRUE(slot->rejected->is_string()) << "argument failures are plain text, not a CommandError";
        if (c.expected) EXPECT_EQ(slot->rejected->get<std::string>(), c.expected);
        else EXPECT_NE(slot->rejected->get<std::string>().find("needs_state"), std::string::npos);
        EXPECT_EQ(runs.load(), 0) << c.name;
    }
}

TEST(Dispatcher, RawBytesWhereJsonIsExpected) {
    std::atomic<int> runs{0};
    auto table = sample_table(&runs);
    StateRegistry states;
    auto slot = std::make_shared<RecordingReply>();
    Invocation inv;
    inv.name = "copy_text";
    // A bytes payload has no keys, so the lookup of text fails on the kind of the payload before
    // the type of a value matters.
    inv.payload = RawBody{"abc", {{"x-content-type", "image/png"}}};
    inv.reply = std::make_shared<Reply>(inv.name, slot);
    EXPECT_TRUE(table.dispatch(inv, nullptr, states));
    // copy_text is sync, so the rejection is already in the slot and no wait is needed.
    EXPECT_EQ(slot->rejected->get<std::string>(),
              "invalid args `text` for command `copy_text`: command copy_text expected a value for key text but "
              "the IPC call used a bytes payload");
}

TEST(Dispatcher, UnknownNamesAreLeftToTheShell) {
    std::atomic<int> runs{0};
    auto table = sample_table(&runs);
    StateRegistry states;
    // Another case, a trailing space, nothing at all and a mere prefix of copy_text: a name has to
    // match whole.
    for (const char* name : {"Copy_text", "copy_text ", "", "copy"}) {
        auto slot = std::make_shared<RecordingReply>();
        auto inv = make_invocation(name, {{"text", "x"}}, slot);
        // False leaves the reply open and hands the duty to answer back to the caller. The reject
        // below gets through only because dispatch has not used the reply up.
        EXPECT_FALSE(table.dispatch(inv, nullptr, states)) << name;
        EXPECT_EQ(slot->answers, 0);
        inv.reply->reject(command_not_found_text(name));
        EXPECT_EQ(slot->rejected->get<std::string>(), std::string("Command ") + name + " not found");
    }
}

TEST(Dispatcher, AnswersAndErrorsTravelAsJson) {
    std::atomic<int> runs{0};
    auto table = sample_table(&runs);
    StateRegistry states;
    states.manage(std::make_shared<Marker>());
    EXPECT_FALSE(states.manage(std::make_shared<Marker>(Marker{9}))) << "a second registration keeps the first";

    auto slot = std::make_shared<RecordingReply>();
    auto inv = make_invocation("needs_state", ordered_json::object(), slot);
    table.dispatch(inv, nullptr, states);
    // The slot holds the answer as JSON text. The 7 also shows that the refused Marker{9} did not
    // replace the first one.
    EXPECT_EQ(slot->resolved, "7");

    auto failed = std::make_shared<RecordingReply>();
    auto inv2 = make_invocation("fails", ordered_json::object(), failed);
    table.dispatch(inv2, nullptr, states);
    // A returned error is an object, unlike the plain text of an argument failure, and its keys
    // keep the order code, detail.
    EXPECT_EQ(failed->rejected->dump(), R"({"code":"credential_store","detail":"a release build keeps no keys"})");
}

// Text a command wrote itself reaches the reply byte for byte: never read
// back, so its spacing and key order stay as written; values are printed.
TEST(Dispatcher, WrittenJsonTextPassesThroughUntouched) {
    // Reading this and printing it again would give {"b":1,"a":[true,"é"]}: the spaces gone and
    // the escape decoded. Any such round trip therefore fails the comparison.
    const std::string written = R"({"b": 1,  "a":[true ,"\u00e9"]})";
    // Only a part of the shared text goes: what stands around it never does.
    const auto around_part = [] {
        auto shared = std::make_shared<const std::string>(R"(],"x":[true ,"\u00e9"]}{)");
        const std::string_view part = std::string_view(*shared).substr(6, 16);
        // The part is only a view into the shared text, so the text is handed over with it: the
        // characters have to outlive this lambda.
        return RawJson{R"({"b": 1,  "a":)", shared, "}", part};
    };
    struct Case {
        const char* name;
        CommandTable::Mode mode;
        CommandValue value;
        std::string expected;
    };
    const Case cases[] = {
        {"raw_sync", CommandTable::Mode::sync, RawJson{written}, written},
        {"raw_async", CommandTable::Mode::async, RawJson{written}, written},
        {"raw_around_shared", CommandTable::Mode::async,
         RawJson{R"({"b": 1,  "a":)", std::make_shared<const std::string>(R"([true ,"\u00e9"])"), "}"}, written},
        {"raw_around_part_of_shared", CommandTable::Mode::async, around_part(), written},
        {"value", CommandTable::Mode::sync, ordered_json{{"b", 1}, {"a", "é"}}, R"({"b":1,"a":"é"})"},
    };
    for (const auto& c : cases) {
        CommandTable table;
        table.add(c.name, c.mode, [value = c.value](CommandCall&) -> CommandAnswer { return value; });
        StateRegistry states;
        auto slot = std::make_shared<RecordingReply>();
        auto inv = make_invocation(c.name, ordered_json::object(), slot);
        table.dispatch(inv, nullptr, states);
        inv = Invocation{};
        ASSERT_TRUE(slot->wait()) << c.name;
        EXPECT_EQ(slot->answers, 1) << c.name;
        EXPECT_EQ(slot->resolved, c.expected) << c.name;
    }
}

TEST(Dispatcher, AsyncBodiesAnswerFromTheirTaskExactlyOnce) {
    std::atomic<int> runs{0};
    auto table = sample_table(&runs);
    StateRegistry states;
    auto slot = std::make_shared<RecordingReply>();
    // The command does not ask for extra, and the surplus key does not fail the call.
    auto inv = make_invocation("support_send", {{"body", "b"}, {"includeLog", false}, {"extra", 1}}, slot);
    EXPECT_TRUE(table.dispatch(inv, nullptr, states));
    ASSERT_TRUE(slot->wait());
    EXPECT_EQ(slot->resolved, "\"sent\"");

    auto thrown = std::make_shared<RecordingReply>();
    auto inv2 = make_invocation("throws", ordered_json::object(), thrown);
    EXPECT_TRUE(table.dispatch(inv2, nullptr, states));
    ASSERT_TRUE(thrown->wait());
    EXPECT_EQ((*thrown->rejected)["code"], "internal");
    // wait has returned at the first answer, so a second one would go unseen. The pause gives it
    // time to arrive before the count is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(thrown->answers, 1);
}

TEST(CommandErrorJson, DetailIsNullWhenAbsent) {
    // The key detail is written even when there is none, so the object has the same two keys
    // either way.
    EXPECT_EQ(serialize_command_error(command_error("clipboard")).dump(), R"({"code":"clipboard","detail":null})");
    EXPECT_EQ(serialize_command_error(command_error("storage", "bad")).dump(), R"({"code":"storage","detail":"bad"})");
}

TEST(ReplyOnce, DroppedReplyRejectsAndSecondAnswerIsIgnored) {
    auto slot = std::make_shared<RecordingReply>();
    {
        // Destroyed unanswered at the end of the block, the reply rejects by itself, so a
        // forgotten call still gets an answer.
        Reply reply("x", slot);
    }
    EXPECT_EQ(slot->answers, 1);
    ASSERT_TRUE(slot->rejected);

    auto slot2 = std::make_shared<RecordingReply>();
    Reply reply("y", slot2);
    // The return value tells whether this answer was the one that counted: true for the first,
    // false for the late reject.
    EXPECT_TRUE(reply.resolve("1"));
    EXPECT_FALSE(reply.reject("late"));
    EXPECT_EQ(slot2->answers, 1);
}

// Stalled service calls hold every thread of their pool and queue beyond
// it; the session commands' pool is never among them.
TEST(Dispatcher, WaitsOnTheNetworkNeverDelayLocalCommands) {
    // The bodies use these locals by reference from other threads, so the test must not return
    // while one of them is still stalled.
    std::mutex mutex;
    std::condition_variable released_cv;
    bool released = false;
    std::atomic<int> stalled{0};
    CommandTable table;
    table.add("stalled_call", CommandTable::Mode::network, [&](CommandCall&) -> CommandAnswer {
        ++stalled;
        std::unique_lock lock(mutex);
        released_cv.wait(lock, [&] { return released; });
        return ordered_json(nullptr);
    });
    table.add("list_sessions", CommandTable::Mode::async,
              [&](CommandCall&) -> CommandAnswer { return ordered_json(stalled.load()); });
    StateRegistry states;
    std::vector<std::shared_ptr<RecordingReply>> stalls;
    for (int i = 0; i < 64; ++i) {
        stalls.push_back(std::make_shared<RecordingReply>());
        auto inv = make_invocation("stalled_call", ordered_json::object(), stalls.back());
        table.dispatch(inv, nullptr, states);
    }
    auto local = std::make_shared<RecordingReply>();
    auto inv = make_invocation("list_sessions", ordered_json::object(), local);
    table.dispatch(inv, nullptr, states);
    // Kept in a variable and asserted only after the release: a failing ASSERT returns at once and
    // would leave the stalled bodies waiting on locals that are gone.
    const bool answered = local->wait(std::chrono::seconds(20));
    {
        // Set under the mutex, so the change cannot fall between a body's check of the flag and
        // its going to sleep, where the notify would be missed.
        std::lock_guard lock(mutex);
        released = true;
    }
    released_cv.notify_all();
    ASSERT_TRUE(answered) << "a local command waited behind the stalled calls";
    EXPECT_EQ(local->answers, 1);
    // Every stalled body has to answer before the mutex, the condition variable and the table go
    // out of scope.
    for (auto& stall : stalls) ASSERT_TRUE(stall->wait(std::chrono::seconds(20)));
}

}  // namespace
}  // namespace kavo::commands
