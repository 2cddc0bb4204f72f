/*
 * Carries one capture from the selection, or failing that the clipboard, to the window.
 * show_selection starts the first read, its callback either finishes or starts the clipboard read
 * through take_clipboard, and both routes end in finish. The text travels as an optional, and an
 * empty one reaching finish means there is nothing to show.
 */
#include "background/selection.h"

#include <optional>
#include <string>

#include "log/log.h"
#include "shell/desktop.h"
#include "state/app_state.h"
#include "state/languages.h"
#include "text/white_space.h"
#include "state/window_inbox.h"
#include "text/utf8.h"

namespace kavo::background {

namespace {

constexpr const char* LOG_TARGET = "kavo_lib::background::selection";

bool has_content(const std::optional<std::string>& text) {
    return text && !text::trim_white_space(*text).empty();
}

// Ends a capture. An empty `chosen` leads to a notification in the interface language, and the
// window is then neither fed nor shown.
void finish(shell::Desktop& desktop, state::AppState& state, std::optional<std::string> chosen, const char* source) {
    if (chosen) {
        log::info(LOG_TARGET, "show selection: {} chars, {}", text::char_count(*chosen), source);
        // The text is handed over before the showing of the window is queued, so it is already on
        // its way when the window comes up.
        state::deliver_incoming_text(state, desktop, *chosen);
        desktop.run_on_main([&desktop] { desktop.show_main_window(); });
        return;
    }
    log::info(LOG_TARGET, "show selection: nothing selected and nothing on the clipboard");
    const std::string language = state::interface_language(state::settings_snapshot(state).interface_language);
    desktop.notify("Kavo", std::string(state::native_texts(language).nothing_selected));
}

void take_clipboard(shell::Desktop& desktop, state::AppState& state) {
    desktop.read_clipboard_text(SELECTION_OWNER_WAIT, [&desktop, &state](std::optional<std::string> clipboard) {
        // Folds a missing, an empty and a blank clipboard into the one empty case that finish
        // tests for.
        if (!has_content(clipboard)) clipboard.reset();
        finish(desktop, state, std::move(clipboard), "from the clipboard");
    });
}

}  // namespace

void show_selection(shell::Desktop& desktop, state::AppState& state) {
    if (!desktop.can_read_primary_selection()) {
        take_clipboard(desktop, state);
        return;
    }
    // The callback holds plain references and may run after this function has returned, which is
    // why both objects must outlive the read.
    desktop.read_selected_text(SELECTION_OWNER_WAIT, [&desktop, &state](std::optional<std::string> selected) {
        // Only a missing or zero-length selection moves on to the clipboard; a selection of two
        // spaces goes on to finish as nothing.
        if (!selected || selected->empty()) {
            take_clipboard(desktop, state);
            return;
        }
        // A selection of only white space does not fall back to the clipboard.
        if (!has_content(selected)) selected.reset();
        finish(desktop, state, std::move(selected), "copied from the selection");
    });
}

}  // namespace kavo::background
