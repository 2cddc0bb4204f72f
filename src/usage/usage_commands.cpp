#include "usage/usage_commands.h"

#include <ctime>

#include "state/app_state.h"
#include "usage/usage_ledger.h"

namespace kavo {

void record_usage(AppState& state, const Counts& counts) {
    if (counts.requests == 0) return;
    auto ledger = state.ledger.lock();
    record_usage_locked(*ledger, state.data_dir, counts, std::time(nullptr));
}

ordered_json usage_answer(AppState& state) {
    UsageView view;
    {
        auto ledger = state.ledger.lock();
        view = usage_totals(*ledger, local_date(std::time(nullptr)));
    }
    return write_usage_view(view);
}

void register_usage_commands(CommandTable& table) {
    table.add("usage", CommandTable::Mode::sync,
              [](CommandCall& call) -> CommandAnswer { return usage_answer(call.state<AppState>()); });
}

}  // namespace kavo
