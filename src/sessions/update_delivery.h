#pragma once
// How the follower's updates leave for the window: at once, or after the
// whole answer of a session command that is still on its way.
#include <cstdint>
#include <vector>

#include "sessions/follower.h"
#include "sessions/model.h"

namespace kavo::shell {
class Desktop;
}
namespace kavo::state {
struct AppState;
}

namespace kavo::sessions {

// Sets the entries' translate flags, judging only what the Follower has not
// judged before for the same session.
void mark_for_window(FollowerLock& follower, state::AppState& state, SessionUpdate& update);

// Marks and emits the updates to the window, or holds them while a whole answer is on
// its way.
void deliver_updates(shell::Desktop& desktop, state::AppState& state, FollowerLock& follower, std::vector<SessionUpdate> updates);

// A whole answer about to leave the lock: updates made until it is released
// wait, so that the page gets them after the answer.
struct AnswerHold {
    std::uint64_t generation = 0;
};
AnswerHold hold_updates(FollowerLock& follower);
// Takes the slot's lock; emits what was held once no answer is on its way.
void release_updates(shell::Desktop& desktop, state::AppState& state, state::FollowerSlot& slot, AnswerHold hold);

}  // namespace kavo::sessions
