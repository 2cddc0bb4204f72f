#pragma once
// An AppState over fresh configuration and data folders.
#include <memory>

#include "state/app_state.h"
#include "state/settings_reader.h"
#include "support/temp_dir.h"

namespace kavo::test {

inline std::shared_ptr<AppState> make_app_state(const TempDir& root) {
    ServiceClient service{"http://127.0.0.1:8787", "1.2.3-beta.1+7"};
    return std::make_shared<AppState>(root / "config", root / "data", read_settings(root / "config"), Ledger{},
                                      service);
}

}  // namespace kavo::test
