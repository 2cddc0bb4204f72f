#pragma once
// record_usage for the translate command, and the `usage` command.
#include "commands/dispatcher.h"
#include "state/ledger.h"

namespace kavo::state {
struct AppState;
}

namespace kavo::usage {

// Adds to today's counts and saves "usage.json", all under the ledger's lock.
// Never fails to its caller; requests of 0 change nothing.
void record_usage(state::AppState& state, const state::Counts& counts);

// `usage`: {"today": counts, "month": counts}.
ordered_json usage_answer(state::AppState& state);

void register_usage_commands(commands::CommandTable& table);

}  // namespace kavo::usage
