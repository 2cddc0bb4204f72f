#include "sessions/step_outcomes.h"

#include <algorithm>
#include <unordered_map>

namespace kavo::sessions {
namespace {

bool is_step(const Entry& entry) { return entry.extra && std::holds_alternative<StepExtra>(*entry.extra); }

// A Codex call's entries are keyed "at{offset}:{n}" and its pending call
// "at{offset}:{n}" or "at{offset}"; a Claude Code call's step has the call's
// own key.
std::string_view line_part(std::string_view key) {
    std::size_t colon = key.rfind(':');
    return colon == std::string_view::npos ? key : key.substr(0, colon);
}

// The key under which an entry or a call is looked up: for Codex its line's.
std::string_view call_part(Agent agent, std::string_view key) {
    return agent == Agent::codex ? line_part(key) : key;
}

// Whether a step entry can belong to a call at all: a Codex call's entries
// carry a part number.
bool is_call_entry(Agent agent, std::string_view key) {
    return agent != Agent::codex || key.find(':') != std::string_view::npos;
}

bool pending_in(Agent agent, const SessionState& state, const Entry& entry) {
    return std::any_of(state.pending.begin(), state.pending.end(),
                       [&](const PendingCall& call) { return belongs_to_call(agent, entry.key, call.key); });
}

void set_outcome(Entry& entry, std::optional<StepOutcome> outcome, long long exit_code = 0) {
    StepExtra& step = std::get<StepExtra>(*entry.extra);
    step.outcome = outcome;
    step.exit_code = outcome == StepOutcome::exited ? std::optional<long long>(exit_code) : std::nullopt;
}

}  // namespace

std::vector<SettledStep> settled_steps(const SessionState& state, const SessionEvent& event) {
    std::vector<SettledStep> settled;
    // A turn that ends leaves no call to finish later: those still without a
    // result never ran through, whether the user cut the turn short or not.
    const bool ends = event.cut_short || event.turn_over == true;
    if (event.outcomes.empty() && !ends) return settled;
    for (const PendingCall& call : state.pending) {
        auto told = std::find_if(event.outcomes.begin(), event.outcomes.end(), [&](const CallOutcome& outcome) {
            return !call.call.empty() && outcome.call == call.call;
        });
        if (told != event.outcomes.end()) {
            settled.push_back({call.key, told->outcome, told->exit_code});
            continue;
        }
        // A call answered in this line ran to its end.
        bool answered = !call.call.empty() &&
                        std::find(event.answered.begin(), event.answered.end(), call.call) != event.answered.end();
        if (ends && !answered) settled.push_back({call.key, StepOutcome::interrupted});
    }
    return settled;
}

std::vector<SettledStep> apply_events(SessionState& state, const std::vector<SessionEvent>& events) {
    std::vector<SettledStep> settled;
    for (const SessionEvent& event : events) {
        std::vector<SettledStep> now = settled_steps(state, event);
        settled.insert(settled.end(), std::make_move_iterator(now.begin()), std::make_move_iterator(now.end()));
        apply_event(state, event);
    }
    return settled;
}

bool belongs_to_call(Agent agent, std::string_view entry_key, std::string_view call_key) {
    if (entry_key == call_key) return true;
    return agent == Agent::codex && entry_key.find(':') != std::string_view::npos &&
           line_part(entry_key) == line_part(call_key);
}

void mark_settled(Agent agent, std::vector<Entry>& entries, const std::vector<SettledStep>& settled) {
    if (settled.empty()) return;
    std::unordered_map<std::string, const SettledStep*> by_call;
    for (const SettledStep& step : settled) by_call[std::string(call_part(agent, step.key))] = &step;
    std::string looked_up;
    for (Entry& entry : entries) {
        if (!is_step(entry) || !is_call_entry(agent, entry.key)) continue;
        looked_up.assign(call_part(agent, entry.key));
        auto found = by_call.find(looked_up);
        if (found != by_call.end()) set_outcome(entry, found->second->outcome, found->second->exit_code);
    }
}

void mark_running(Agent agent, std::vector<Entry>& entries, const SessionState& state) {
    if (state.pending.empty()) return;
    for (Entry& entry : entries)
        if (is_step(entry) && !std::get<StepExtra>(*entry.extra).outcome && pending_in(agent, state, entry))
            set_outcome(entry, StepOutcome::running);
}

std::vector<Entry> open_steps(Agent agent, std::vector<Entry> kept, const std::vector<Entry>& entries,
                              const SessionState& state) {
    if (state.pending.empty()) return {};
    auto pending = [&](const Entry& entry) { return is_step(entry) && pending_in(agent, state, entry); };
    std::erase_if(kept, [&](const Entry& entry) { return !pending(entry); });
    for (const Entry& entry : entries)
        if (pending(entry)) kept.push_back(entry);
    return kept;
}

std::vector<Entry> finished_steps(Agent agent, const std::vector<Entry>& open, const std::vector<SettledStep>& settled,
                                  const SessionState& state) {
    std::vector<Entry> finished;
    for (const Entry& step : open) {
        if (pending_in(agent, state, step)) continue;
        finished.push_back(step);
        set_outcome(finished.back(), std::nullopt);
    }
    mark_settled(agent, finished, settled);
    return finished;
}

}  // namespace kavo::sessions
