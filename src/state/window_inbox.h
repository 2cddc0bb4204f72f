#pragma once
// What waits for the main window's page until it can receive events.
#include <optional>
#include <string>

#include "base/json.h"

namespace kavo::shell {
class Desktop;
}

namespace kavo::state {

struct AppState;

struct WindowInbox {
    std::optional<std::string> incoming_text;  // a newer capture replaces an older one
    bool open_settings = false;
    // The page of the current window "main" has called bootstrap, so events
    // reach it. Until then (no window, or a page still loading) what would be
    // emitted waits here instead: an event sent before the page listens is lost.
    bool page_ready = false;
};

// What bootstrap takes out of the inbox.
struct InboxContents {
    std::optional<std::string> incoming_text;
    bool open_settings = false;
};

// Bootstrap's step: takes both values, leaves none and false, and marks the
// page as ready in the same lock, so nothing can fall between the two.
InboxContents take_inbox_for_page(AppState& state);

// The window "main" was built, closed, or its page began loading again:
// events wait in the inbox until its next bootstrap.
void page_gone(AppState& state);

// Hands captured text to the page: emitted as "incoming-text" {"text"} when
// the page is ready, else kept in the inbox for its bootstrap. The caller
// shows the window either way.
void deliver_incoming_text(AppState& state, shell::Desktop& desktop, const std::string& text);

// The tray's settings item: "open-settings" when the page is ready, else the
// inbox flag. The caller shows the window either way.
void deliver_open_settings(AppState& state, shell::Desktop& desktop);

}  // namespace kavo::state
