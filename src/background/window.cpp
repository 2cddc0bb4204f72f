#include "background/window.h"

#include "shell/desktop.h"
#include "state/app_state.h"
#include "state/settings_update.h"

namespace kavo {

namespace {
// Below this the interface has no room for its sidebar beside the conversation.
constexpr int kNarrowWidth = 768;
}  // namespace

void toggle_window(Desktop& desktop) {
    if (desktop.main_window_exists() && desktop.main_window_focused()) desktop.close_main_window();
    else desktop.show_main_window();
}

bool settle_first_open(Desktop& desktop, AppState& state, std::optional<int> logical_width) {
    Settings record = settings_snapshot(state);
    if (record.shows_sidebar.has_value()) return false;
    const bool resize = logical_width && *logical_width < kNarrowWidth;
    record.shows_sidebar = true;
    // Not saved: nothing changed, and the next first opening tries again.
    (void)update_settings(desktop, state, record);
    return resize;
}

}  // namespace kavo
