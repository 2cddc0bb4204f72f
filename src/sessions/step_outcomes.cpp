#include "sessions/step_outcomes.h"

#include <algorithm>
#include <unordered_map>

namespace kavo::sessions {
namespace {

bool is_step(const Entry& entry) { return entry.extra && std::holds_alternative<StepExtra>(*entry.extra); }

// A Codex call's entries are keyed "at{offset}:{n}" and its pending call
// "at{offset}:0"; a Claude Code call's step has the call's own key.
std::string_view line_part(std::string_view key) {
    std::size_t colon = key.rfind(':');
    return colon == std::string_view::npos ? key : key.substr(0, colon);
}

}  // namespace

std::vector<SettledStep> settled_steps(const SessionState& state, const SessionEvent& event) {
    std::vector<SettledStep> settled;
    if (event.outcomes.empty() && !event.cut_short) return settled;
    for (const PendingCall& call : state.pending) {
        auto told = std::find_if(event.outcomes.begin(), event.outcomes.end(), [&](const CallOutcome& outcome) {
            return !call.call.empty() && outcome.call == call.call;
        });
        if (told != event.outcomes.end()) {
            settled.push_back({call.key, told->outcome});
            continue;
        }
        // A call answered in this line ran to its end.
        bool answered = !call.call.empty() &&
                        std::find(event.answered.begin(), event.answered.end(), call.call) != event.answered.end();
        if (event.cut_short && !answered) settled.push_back({call.key, StepOutcome::interrupted});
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
    // By the calls' keys, or for Codex by their lines' keys.
    std::unordered_map<std::string, StepOutcome> by_call;
    for (const SettledStep& step : settled)
        by_call[std::string(agent == Agent::codex ? line_part(step.key) : std::string_view(step.key))] = step.outcome;
    std::string looked_up;
    for (Entry& entry : entries) {
        if (!is_step(entry)) continue;
        std::string_view key = agent == Agent::codex ? line_part(entry.key) : std::string_view(entry.key);
        if (agent == Agent::codex && key.size() == entry.key.size()) continue;  // not a call's entry
        looked_up.assign(key);
        auto found = by_call.find(looked_up);
        if (found != by_call.end()) std::get<StepExtra>(*entry.extra).outcome = found->second;
    }
}

std::vector<Entry> open_steps(Agent agent, std::vector<Entry> kept, const std::vector<Entry>& entries,
                              const SessionState& state) {
    auto pending = [&](const Entry& entry) {
        return is_step(entry) && std::any_of(state.pending.begin(), state.pending.end(), [&](const PendingCall& call) {
                   return belongs_to_call(agent, entry.key, call.key);
               });
    };
    if (state.pending.empty()) return {};
    std::erase_if(kept, [&](const Entry& entry) { return !pending(entry); });
    for (const Entry& entry : entries)
        if (pending(entry)) kept.push_back(entry);
    return kept;
}

}  // namespace kavo::sessions
