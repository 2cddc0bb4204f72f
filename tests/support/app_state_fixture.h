/*
 * Builds the state with an empty ledger and settings read from the root's config folder during the
 * call, so a test's own settings must be written there beforehand.
 */
#pragma once
// An AppState over fresh configuration and data folders.
#include <memory>

#include "state/app_state.h"
#include "state/settings_reader.h"
#include "support/temp_dir.h"

namespace kavo::test {

inline std::shared_ptr<state::AppState> make_app_state(const TempDir& root) {
    service::ServiceClient service{"http://127.0.0.1:8787", "1.2.3-beta.1+7"};
    return std::make_shared<state::AppState>(root / "config", root / "data", state::read_settings(root / "config"), state::Ledger{},
                                      service);
}

}  // namespace kavo::test
