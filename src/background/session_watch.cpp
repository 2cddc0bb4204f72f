#include "background/session_watch.h"

#include <thread>

#include "sessions/follower.h"
#include "base/allocator.h"
#include "sessions/update_delivery.h"
#include "shell/desktop.h"
#include "state/app_state.h"

namespace kavo::background {

void session_watch_pass(shell::Desktop& desktop, state::AppState& state) {
    if (!desktop.main_window_exists() || !state::settings_snapshot(state).follows_sessions) {
        state::stop_following(*state.follower);
        return;
    }
    bool give_back = false;
    {
        sessions::FollowerLock follower(*state.follower);
        // The thread never builds a Follower: the session commands do.
        if (!follower || follower->roots.empty()) return;
        sessions::deliver_updates(desktop, state, follower, sessions::look_over_unwatched(follower));
        give_back = sessions::give_back_due(follower);
    }
    // Out of the lock: a session command need not wait for the trim.
    if (give_back) give_back_freed_memory();
}

void session_poll(shell::Desktop& desktop, std::shared_ptr<state::AppState> state) {
    for (;;) {
        // sleep_for resumes after a signal for the time that remains.
        std::this_thread::sleep_for(SESSION_POLL_INTERVAL);
        session_watch_pass(desktop, *state);
    }
}

void start_session_watch(shell::Desktop& desktop, std::shared_ptr<state::AppState> state) {
    std::thread([&desktop, state = std::move(state)]() mutable { session_poll(desktop, std::move(state)); }).detach();
}

}  // namespace kavo::background
