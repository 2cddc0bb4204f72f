#include "sessions/update_delivery.h"

#include <utility>

#include "sessions/translatable.h"

namespace kavo::sessions {
namespace {

void emit_now(Desktop& desktop, AppState& state, std::vector<SessionUpdate>& updates) {
    for (SessionUpdate& update : updates) emit_session_update(desktop, state, std::move(update));
    updates.clear();
}

}  // namespace

void deliver_updates(Desktop& desktop, AppState& state, FollowerLock& follower, std::vector<SessionUpdate> updates) {
    if (follower->answers_on_the_way > 0) {
        for (SessionUpdate& update : updates) follower->held.push_back(std::move(update));
        return;
    }
    emit_now(desktop, state, updates);
}

AnswerHold hold_updates(FollowerLock& follower) {
    ++follower->answers_on_the_way;
    return AnswerHold{follower->generation};
}

void release_updates(Desktop& desktop, AppState& state, FollowerSlot& slot, AnswerHold hold) {
    FollowerLock follower(slot);
    // A Follower built since holds nothing of this answer's.
    if (!follower || follower->generation != hold.generation) return;
    if (follower->answers_on_the_way > 0) --follower->answers_on_the_way;
    if (follower->answers_on_the_way == 0) emit_now(desktop, state, follower->held);
}

}  // namespace kavo::sessions
