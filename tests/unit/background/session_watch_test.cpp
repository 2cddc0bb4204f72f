// One pass of the session-watch thread: it ends following when the window is
// gone or following is off, never builds a Follower, and sends what grew.
#include <mutex>

#include "background/session_watch.h"
#include "../sessions/record_folders.h"

namespace kavo::sessions::testing {
namespace {

class SessionWatch : public RecordFolders {};

TEST_F(SessionWatch, APassBuildsNoFollower) {
    session_watch_pass(desktop, *state);
    EXPECT_EQ(*state->follower->lock(), nullptr);
    EXPECT_TRUE(emitted().empty());
}

TEST_F(SessionWatch, APassEndsFollowingWhenTheWindowIsGoneOrFollowingIsOff) {
    struct Case {
        bool window, follows, kept;
    };
    for (Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        follower();
        desktop.window_exists = c.window;
        state->settings.lock()->follows_sessions = c.follows;
        session_watch_pass(desktop, *state);
        EXPECT_EQ(*state->follower->lock() != nullptr, c.kept) << c.window << c.follows;
        stop_following(*state->follower);
    }
}

TEST_F(SessionWatch, APassSendsTheGrowthOfTheFollowedSession) {
    fs::path file = claude_file("s1");
    append(file, claude_prompt("u1", "Please fix the cart"));
    quiet_follower();
    {
        FollowerLock f = locked();
        auto whole = read_whole_session(f->roots, Agent::claude_code, file);
        start_following(f, file, std::move(*whole), FollowReason::opened);
    }
    append(file, claude_reply("a1", "On it"));
    session_watch_pass(desktop, *state);
    auto events = emitted();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].event, "session-update");
    EXPECT_EQ(events[0].payload["entries"][0]["key"], "a1:0");
    session_watch_pass(desktop, *state);
    EXPECT_EQ(emitted().size(), 1u);
}

}  // namespace
}  // namespace kavo::sessions::testing
