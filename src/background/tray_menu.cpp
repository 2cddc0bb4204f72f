/*
 * Builds the tray's entries and acts on the chosen one; the id strings are the only link between
 * the two functions and must match.
 */
#include "background/tray_menu.h"

#include "shell/desktop.h"
#include "state/app_state.h"
#include "state/languages.h"
#include "state/window_inbox.h"

namespace kavo::background {

std::vector<TrayMenuEntry> build_tray_menu(std::string_view interface_language) {
    const state::NativeTexts& texts = state::native_texts(interface_language);
    return {
        {"open", std::string(texts.open)}, {"", ""}, {"settings", std::string(texts.settings)},
        {"", ""}, {"quit", std::string(texts.quit)},
    };
}

// An id that matches no branch, a separator's empty one included, does nothing.
void on_tray_menu(shell::Desktop& desktop, state::AppState& state, std::string_view id) {
    if (id == "open") {
        desktop.show_main_window();
    } else if (id == "settings") {
        // The request is delivered before the window is shown.
        state::deliver_open_settings(state, desktop);
        desktop.show_main_window();
    } else if (id == "quit") {
        desktop.exit(0);
    }
}

}  // namespace kavo::background
