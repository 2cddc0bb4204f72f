#pragma once
// The selection shortcut: the text selected in any app (the PRIMARY
// selection), else the clipboard's text, goes to the window "main".
#include <chrono>

namespace kavo::shell {
class Desktop;
}
namespace kavo::state {
struct AppState;
}

namespace kavo::background {

// How long a capture waits for each owner (the selection's, then the
// clipboard's) before it counts as holding no text: a hung program may hold
// either and never answer.
inline constexpr std::chrono::milliseconds SELECTION_OWNER_WAIT{1000};

// One capture. It waits for nothing itself: each step goes on when the
// desktop answers its read, within SELECTION_OWNER_WAIT. Captures started one
// after another run side by side, each to its own end. The clipboard is
// only read, never written. `desktop` and `state` outlive it (the app's own).
void show_selection(shell::Desktop& desktop, state::AppState& state);

}  // namespace kavo::background
