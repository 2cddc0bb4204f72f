#pragma once
// The outcome of a step whose call was refused, failed or cut short, or whose
// command exited with a code of its own, travels from the line that tells it
// to the step's entry, which an earlier line made: the replay of events names
// the settled calls by their entry keys. A step whose call has no result yet
// is under way until a later line gives one.
#include <string>
#include <string_view>
#include <vector>

#include "sessions/folding.h"
#include "sessions/model.h"

namespace kavo::sessions {

struct SettledStep {
    std::string key;  // the entry key of the call
    StepOutcome outcome = StepOutcome::failed;
    long long exit_code = 0;  // with the outcome `exited`
    bool operator==(const SettledStep&) const = default;
};

// What `event` settles of the calls pending in `state`, the state before the
// event is applied.
std::vector<SettledStep> settled_steps(const SessionState& state, const SessionEvent& event);

// Applies the events in order and answers the steps they settled.
std::vector<SettledStep> apply_events(SessionState& state, const std::vector<SessionEvent>& events);

// Whether the entry keyed `entry_key` is one of the entries of the call keyed
// `call_key`: the call's own entry, and for Codex every entry of its line (a
// patch gives one per file).
bool belongs_to_call(Agent agent, std::string_view entry_key, std::string_view call_key);

// Gives every step entry of a settled call its outcome.
void mark_settled(Agent agent, std::vector<Entry>& entries, const std::vector<SettledStep>& settled);

// Marks as under way every step entry of a call still pending in `state`.
void mark_running(Agent agent, std::vector<Entry>& entries, const SessionState& state);

// The step entries, among `kept` and `entries`, of the calls still pending in
// `state`: the follower keeps them to send again once a later line settles
// them.
std::vector<Entry> open_steps(Agent agent, std::vector<Entry> kept, const std::vector<Entry>& entries,
                              const SessionState& state);

// The steps of `open`, sent as under way, whose calls are no longer pending
// in `state`: with the outcome `settled` gives them, else as run. What the
// follower sends again.
std::vector<Entry> finished_steps(Agent agent, const std::vector<Entry>& open, const std::vector<SettledStep>& settled,
                                  const SessionState& state);

}  // namespace kavo::sessions
