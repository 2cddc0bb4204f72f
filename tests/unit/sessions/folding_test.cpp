// Folding parsed lines into a batch and replaying events onto the state.
#include <gtest/gtest.h>

#include "sessions/folding.h"

namespace kavo::sessions {
namespace {

// The tests tell calls apart by `call`, so one id is enough; the key is derived from it ("a" gives
// "k-a") and the remaining values are the same for each call.
PendingCall call(std::string id) { return {id, "k-" + id, CallKind::shell_command, false, "x"}; }

// The time defaults to "T"; pass std::nullopt to get an event that carries no time at all.
SessionEvent event(std::optional<bool> turn_over, std::vector<PendingCall> calls = {},
                   std::vector<std::string> answered = {}, std::optional<std::string> timestamp = "T") {
    SessionEvent e;
    e.turn_over = turn_over;
    e.calls = std::move(calls);
    e.answered = std::move(answered);
    e.timestamp = std::move(timestamp);
    return e;
}

TEST(ApplyEvent, TurnsCallsAndAnswers) {
    SessionState state;
    // Call and answer arrive in one event: calls are added before answers are taken off, so "a"
    // does not stay pending. The other order would leave it there for good.
    apply_event(state, event(std::nullopt, {call("a")}, {"a"}, "T1"));
    EXPECT_TRUE(state.pending.empty());
    EXPECT_TRUE(state.working);  // a call begins a turn
    EXPECT_EQ(state.since, "T1");

    // The turn already runs, so `since` keeps the time it began, T1, and does not move to T2.
    apply_event(state, event(false, {}, {}, "T2"));
    EXPECT_EQ(state.since, "T1");

    apply_event(state, event(std::nullopt, {call("b"), call("c")}, {}, "T3"));
    // "b" is taken off and "zz", which matches no pending call, is passed over without effect.
    apply_event(state, event(std::nullopt, {}, {"b", "zz"}, "T4"));
    ASSERT_EQ(state.pending.size(), 1u);
    EXPECT_EQ(state.pending[0].call, "c");

    // The end of the old turn is applied before the new call: "c" is dropped, then "d" begins a
    // fresh turn, which is why `since` is T5 and not T1.
    apply_event(state, event(true, {call("d")}, {}, "T5"));
    EXPECT_TRUE(state.working);
    EXPECT_EQ(state.since, "T5");
    ASSERT_EQ(state.pending.size(), 1u);
    EXPECT_EQ(state.pending[0].call, "d");

    apply_event(state, event(true, {}, {}, "T6"));
    EXPECT_FALSE(state.working);
    EXPECT_FALSE(state.since);
    EXPECT_TRUE(state.pending.empty());

    // A turn can begin without a known time: `working` is set while `since` stays empty.
    apply_event(state, event(false, {}, {}, std::nullopt));
    EXPECT_TRUE(state.working);
    EXPECT_FALSE(state.since);
}

TEST(ApplyEvent, ModeRulesAndApp) {
    SessionState state;
    SessionEvent e;
    e.mode = "plan";
    e.granted_rules = {"Bash(ls)"};
    e.app = AppKind::terminal;
    apply_event(state, e);
    SessionEvent f;
    f.granted_rules = {"Edit"};
    // The second event has no mode and no app, which leaves the earlier ones standing, while its
    // rules are added behind those already granted.
    apply_event(state, f);
    EXPECT_EQ(state.mode, "plan");
    EXPECT_EQ(state.session_rules, (std::vector<std::string>{"Bash(ls)", "Edit"}));
    EXPECT_EQ(state.app, AppKind::terminal);
    EXPECT_FALSE(state.working);
}

TEST(FoldLine, LastValueWinsAndEmptyEventsDrop) {
    ReadBatch batch;
    ParsedLine a;
    a.entries.push_back(Entry{"e1", Role::me, "hi", false, {}, std::nullopt});
    a.session_id = "S1";
    a.cwd = "/a";
    a.automated = true;
    a.event.timestamp = "T";  // a time stamp alone is no event
    fold_line(batch, std::move(a));
    ParsedLine b;
    b.session_id = "S2";
    b.custom_title = "Title";
    b.event.turn_over = true;
    fold_line(batch, std::move(b));
    EXPECT_EQ(batch.entries.size(), 1u);
    EXPECT_EQ(batch.session_id, "S2");
    // The second line has no cwd, and an absent value does not erase the one folded before it.
    EXPECT_EQ(batch.cwd, "/a");
    EXPECT_EQ(batch.custom_title, "Title");
    EXPECT_TRUE(batch.automated);
    ASSERT_EQ(batch.lines.size(), 1u);
    EXPECT_EQ(batch.lines[0].turn_over, true);
}

}  // namespace
}  // namespace kavo::sessions
