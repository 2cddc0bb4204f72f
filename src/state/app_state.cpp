#include "state/app_state.h"

namespace kavo {

Settings settings_snapshot(AppState& state) { return *state.settings.lock(); }

}  // namespace kavo
