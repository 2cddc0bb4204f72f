/*
 * Joins the usage ledger to the app state and the command table. Recording and reading both take
 * the ledger's lock, so a total is not read halfway through an update.
 */
#include "usage/usage_commands.h"

#include <ctime>

#include "state/app_state.h"
#include "usage/usage_ledger.h"

namespace kavo::usage {

void record_usage(state::AppState& state, const state::Counts& counts) {
    if (counts.requests == 0) return;
    auto ledger = state.ledger.lock();
    record_usage_locked(*ledger, state.data_dir, counts, std::time(nullptr));
}

ordered_json usage_answer(state::AppState& state) {
    UsageView view;
    {
        // Only the copying of totals needs the lock; the JSON is built after it is released.
        auto ledger = state.ledger.lock();
        view = usage_totals(*ledger, local_date(std::time(nullptr)));
    }
    return write_usage_view(view);
}

void register_usage_commands(commands::CommandTable& table) {
    table.add("usage", commands::CommandTable::Mode::sync,
              [](commands::CommandCall& call) -> commands::CommandAnswer { return usage_answer(call.state<state::AppState>()); });
}

}  // namespace kavo::usage
