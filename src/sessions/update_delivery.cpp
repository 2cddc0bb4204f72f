/*
 * Marks follower updates and sends them to the window, or queues them while an answer is on its
 * way. Holding raises a counter and releasing lowers it, and the queue is flushed in arrival order
 * when the counter reaches zero. The counter, the queue and the remembered marks belong to the
 * Follower and are reached through its lock.
 */
#include "sessions/update_delivery.h"

#include <utility>

#include "sessions/translatable.h"
#include "state/app_state.h"
#include "language/language_identifier.h"

namespace kavo::sessions {
namespace {

void emit_now(shell::Desktop& desktop, state::AppState& state, FollowerLock& follower, std::vector<SessionUpdate>& updates) {
    for (SessionUpdate& update : updates) {
        mark_for_window(follower, state, update);
        emit_marked_update(desktop, update);
    }
    updates.clear();
}

}  // namespace

void mark_for_window(FollowerLock& follower, state::AppState& state, SessionUpdate& update) {
    const state::Settings settings = state::settings_snapshot(state);
    follower->marks.mark(update, settings.ai_language, settings.native_language, language::default_identifier());
}

void deliver_updates(shell::Desktop& desktop, state::AppState& state, FollowerLock& follower, std::vector<SessionUpdate> updates) {
    if (follower->answers_on_the_way > 0) {
        // Held updates are not marked yet; that happens when they are emitted, with the settings
        // of that moment.
        for (SessionUpdate& update : updates) follower->held.push_back(std::move(update));
        return;
    }
    emit_now(desktop, state, follower, updates);
}

AnswerHold hold_updates(FollowerLock& follower) {
    ++follower->answers_on_the_way;
    return AnswerHold{follower->generation};
}

void release_updates(shell::Desktop& desktop, state::AppState& state, state::FollowerSlot& slot, AnswerHold hold) {
    FollowerLock follower(slot);
    // A Follower built since holds nothing of this answer's.
    if (!follower || follower->generation != hold.generation) return;
    if (follower->answers_on_the_way > 0) --follower->answers_on_the_way;
    // With two answers on the way, the first release leaves the counter at 1 and sends nothing;
    // the second flushes the queue.
    if (follower->answers_on_the_way == 0) emit_now(desktop, state, follower, follower->held);
}

}  // namespace kavo::sessions
