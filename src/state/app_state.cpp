/*
 * Copies the settings while the temporary guard holds their lock.
 */
#include "state/app_state.h"

namespace kavo::state {

Settings settings_snapshot(AppState& state) { return *state.settings.lock(); }

}  // namespace kavo::state
