/*
 * Gathers what parsed lines say into a batch, then replays their events in line order onto the
 * state that tells whether a session is working and which calls still wait.
 */
#include "sessions/folding.h"

#include <algorithm>
#include <iterator>

namespace kavo::sessions {

void fold_line(ReadBatch& batch, ParsedLine&& line) {
    std::move(line.entries.begin(), line.entries.end(), std::back_inserter(batch.entries));
    // The latest line that gives a value wins; one without it leaves the earlier value standing.
    if (line.session_id) batch.session_id = std::move(line.session_id);
    if (line.custom_title) batch.custom_title = std::move(line.custom_title);
    if (line.cwd) batch.cwd = std::move(line.cwd);
    batch.automated = batch.automated || line.automated;
    if (!line.event.empty()) batch.lines.push_back(std::move(line.event));
}

void fold_batch_entries(ReadBatch& batch, ReadBatch&& next) {
    std::move(next.entries.begin(), next.entries.end(), std::back_inserter(batch.entries));
    if (next.session_id) batch.session_id = std::move(next.session_id);
    if (next.custom_title) batch.custom_title = std::move(next.custom_title);
    if (next.cwd) batch.cwd = std::move(next.cwd);
    batch.automated = batch.automated || next.automated;
}

void apply_event(SessionState& state, const SessionEvent& event) {
    if (event.turn_over == false) {
        // A start seen while already working keeps the first time: starts at 10:00 and 10:05 leave
        // 10:00.
        if (!state.working) state.since = event.timestamp;
        state.working = true;
    } else if (event.turn_over == true) {
        state.working = false;
        state.since.reset();
        state.pending.clear();
    }
    // Tested after the turn's end above, so an event that both ends a turn and makes calls leaves
    // the session working, from its own timestamp.
    if (!event.calls.empty() && !state.working) {
        state.working = true;
        state.since = event.timestamp;
    }
    // Added before the answers are taken out, so a call answered in its own event does not stay:
    // pending a, calls b, answered b leaves a.
    state.pending.insert(state.pending.end(), event.calls.begin(), event.calls.end());
    if (!event.answered.empty()) {
        std::erase_if(state.pending, [&](const PendingCall& call) {
            return std::find(event.answered.begin(), event.answered.end(), call.call) != event.answered.end();
        });
    }
    if (event.mode) state.mode = event.mode;
    // Rules pile up across turns, duplicates included; a turn's end clears only the pending calls
    // and the start time.
    state.session_rules.insert(state.session_rules.end(), event.granted_rules.begin(), event.granted_rules.end());
    if (event.app) state.app = event.app;
}

}  // namespace kavo::sessions
