#include "background/window.h"

#include "shell/desktop.h"
#include "state/app_state.h"
#include "state/settings_update.h"

namespace kavo::background {

namespace {
// Below this the interface has no room for its sidebar beside the conversation.
constexpr int NARROW_WIDTH = 768;
}  // namespace

void toggle_window(shell::Desktop& desktop) {
    if (desktop.main_window_exists() && desktop.main_window_focused()) desktop.close_main_window();
    else desktop.show_main_window();
}

bool settle_first_open(shell::Desktop& desktop, state::AppState& state, std::optional<int> logical_width) {
    state::Settings record = state::settings_snapshot(state);
    if (record.shows_sidebar.has_value()) return false;
    const bool resize = logical_width && *logical_width < NARROW_WIDTH;
    record.shows_sidebar = true;
    // Not saved: nothing changed, and the next first opening tries again.
    (void)state::update_settings(desktop, state, record);
    return resize;
}

}  // namespace kavo::background
