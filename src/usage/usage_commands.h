#pragma once
// record_usage for the translate command, and the `usage` command.
#include "commands/dispatcher.h"
#include "state/ledger.h"

namespace kavo {

struct AppState;

// Adds to today's counts and saves "usage.json", all under the ledger's lock.
// Never fails to its caller; requests of 0 change nothing.
void record_usage(AppState& state, const Counts& counts);

// `usage`: {"today": counts, "month": counts}.
ordered_json usage_answer(AppState& state);

void register_usage_commands(CommandTable& table);

}  // namespace kavo
