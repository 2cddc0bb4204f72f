// One pass of the session-watch thread: it ends following when the window is
// gone or following is off, never builds a Follower, and sends what grew.
#include <chrono>
#include <mutex>
#include <thread>

#include "background/session_watch.h"
#include "../sessions/record_folders.h"

namespace kavo::sessions::testing {
namespace {

using namespace std::chrono_literals;

// Adds nothing to the shared fixture; it only gives these tests a suite name of their own.
class SessionWatch : public RecordFolders {};

TEST_F(SessionWatch, APassBuildsNoFollower) {
    background::session_watch_pass(desktop, *state);
    // lock() gives access to the pointer held inside, so this asks whether a follower exists, not
    // whether the lock does.
    EXPECT_EQ(*state->follower->lock(), nullptr);
    EXPECT_TRUE(emitted().empty());
}

TEST_F(SessionWatch, APassEndsFollowingWhenTheWindowIsGoneOrFollowingIsOff) {
    struct Case {
        bool window, follows, kept;
    };
    for (Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        // Builds the follower afresh for each row, since the row before has ended it. With both
        // flags true it must survive the pass; with either one false it must be gone.
        follower();
        desktop.window_exists = c.window;
        state->settings.lock()->follows_sessions = c.follows;
        background::session_watch_pass(desktop, *state);
        EXPECT_EQ(*state->follower->lock() != nullptr, c.kept) << c.window << c.follows;
        // The first row keeps its follower, so it is ended here before the next row starts.
        state::stop_following(*state->follower);
    }
}

TEST_F(SessionWatch, APassSendsTheGrowthOfTheFollowedSession) {
    fs::path file = claude_file("s1");
    append(file, claude_prompt("u1", "Please fix the cart"));
    quiet_follower();
    {
        // The lock is held for this block only. It has to be released before the pass, which needs
        // the follower itself.
        FollowerLock f = locked();
        // Reading the session whole first makes "u1" part of what is already known. Only the line
        // appended afterwards counts as growth, so the first entry sent is "a1:0".
        auto whole = read_whole_session(f->roots, Agent::claude_code, file);
        start_following(f, file, std::move(*whole), FollowReason::opened);
    }
    append(file, claude_reply("a1", "On it"));
    background::session_watch_pass(desktop, *state);
    auto events = emitted();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "session-update");
    EXPECT_EQ(events[0].payload["entries"][0]["key"], "a1:0");
    // Nothing was appended since the last pass, so the count stays at 1: a line is sent once, not
    // at every pass.
    background::session_watch_pass(desktop, *state);
    EXPECT_EQ(emitted().size(), 1u);
}

TEST_F(SessionWatch, APassLeavesTheRootsTheWatcherReportsInFullToIt) {
    fs::path file = claude_file("s1");
    append(file, claude_prompt("u1", "Please fix the cart"));
    follower();
    {
        FollowerLock f = locked();
        ASSERT_TRUE(f->watcher);
        // This is the precondition of the test: a root reported in full is one that the look over
        // the files may skip.
        for (const SessionRoot& root : f->roots) EXPECT_TRUE(f->watcher->reports_all(root.path));
        auto whole = read_whole_session(f->roots, Agent::claude_code, file);
        start_following(f, file, std::move(*whole), FollowReason::opened);
        // The watcher's callback waits for this lock: only a look over the
        // files could find the line now.
        append(file, claude_reply("a1", "On it"));
        // The file has already grown, yet the result is empty, which shows that the root was
        // skipped and not merely found unchanged.
        EXPECT_TRUE(look_over_unwatched(f).empty());
    }
    // The line now arrives through the watcher at a time of its own, so the test polls for up to
    // ten seconds instead of sleeping for a fixed time.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (emitted().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(emitted().size(), 1u);
    EXPECT_EQ(emitted()[0].payload["entries"][0]["key"], "a1:0");
}

TEST_F(SessionWatch, ARootMissingWhenTheFollowerWasBuiltIsFollowedOnceItAppears) {
    // Has to come before follower(), so that the second root is missing when the watcher is set up
    // and is not reported in full.
    fs::remove_all(codex_sessions());
    follower();
    fs::path root;
    {
        FollowerLock f = locked();
        ASSERT_EQ(f->roots.size(), 2u);
        EXPECT_TRUE(f->watcher->reports_all(f->roots[0].path));
        EXPECT_FALSE(f->watcher->reports_all(f->roots[1].path));
        // Copied under the lock, because the path is used after the lock is gone.
        root = f->roots[1].path;
    }
    const std::string id = "0199a0b1-1111-7222-8333-944445555666";
    append(root / "2025" / "09" / "01" / ("rollout-2025-09-01T10-00-00-" + id + ".jsonl"),
           codex_meta(id) + codex_prompt("Fix the build please"));
    // The pass finds it, or the watcher does once it has seen the folder appear.
    background::session_watch_pass(desktop, *state);
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (emitted().empty() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    // Either the pass or the watcher may get there first, but the session must be announced once,
    // not by both.
    ASSERT_EQ(emitted().size(), 1u);
    EXPECT_EQ(emitted()[0].payload["reason"], "prompt");
    EXPECT_EQ(emitted()[0].payload["session"]["id"], id);
}

TEST_F(SessionWatch, ARootRemovedWhileWatchedIsLookedOverByThePassFromThenOn) {
    follower();
    fs::path root;
    {
        FollowerLock f = locked();
        root = f->roots[0].path;
    }
    fs::remove_all(root);
    // Takes the lock anew for each question and drops it on return, so the watcher can get in
    // between two polls and note the loss.
    auto reported = [&] {
        FollowerLock f = locked();
        return f->watcher->reports_all(root);
    };
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (reported() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    // The pass looks only at roots that are not reported in full, so the steps below mean
    // something only after this holds.
    ASSERT_FALSE(reported());

    append(root / "-work-shop" / "s1.jsonl", claude_prompt("u1", "Please fix the cart"));
    background::session_watch_pass(desktop, *state);
    // Checked without waiting: the pass itself finds the new file and has sent the event by the
    // time it returns.
    ASSERT_EQ(emitted().size(), 1u);
    EXPECT_EQ(emitted()[0].payload["session"]["id"], "s1");
}

}  // namespace
}  // namespace kavo::sessions::testing
