/*
 * Holds captured text and a request to open the settings until the page can receive events. Each
 * delivery checks `page_ready` under the inbox lock, then either stores its item or emits it.
 */
#include "state/window_inbox.h"

#include <utility>

#include "shell/desktop.h"
#include "state/app_state.h"

namespace kavo::state {

InboxContents take_inbox_for_page(AppState& state) {
    auto inbox = state.inbox.lock();
    // Exchanged, not just moved: a moved-from optional still counts as holding a value.
    InboxContents taken{std::exchange(inbox->incoming_text, std::nullopt), std::exchange(inbox->open_settings, false)};
    inbox->page_ready = true;
    return taken;
}

void page_gone(AppState& state) { state.inbox.lock()->page_ready = false; }

void deliver_incoming_text(AppState& state, shell::Desktop& desktop, const std::string& text) {
    {
        auto inbox = state.inbox.lock();
        if (!inbox->page_ready) {
            inbox->incoming_text = text;
            return;
        }
    }
    // The lock ended with the block above, so it is not held while the desktop is called.
    ordered_json payload = ordered_json::object();
    payload["text"] = text;
    desktop.emit("incoming-text", payload);
}

void deliver_open_settings(AppState& state, shell::Desktop& desktop) {
    {
        auto inbox = state.inbox.lock();
        if (!inbox->page_ready) {
            inbox->open_settings = true;
            return;
        }
    }
    desktop.emit("open-settings", ordered_json(nullptr));
}

}  // namespace kavo::state
