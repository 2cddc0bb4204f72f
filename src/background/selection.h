#pragma once
// The selection shortcut: the text selected in any app (the PRIMARY
// selection), else the clipboard's text, goes to the window "main".
namespace kavo::shell {
class Desktop;
}
namespace kavo::state {
struct AppState;
}

namespace kavo::background {

// One capture, run as a task. A capture that starts while another runs is
// dropped. The clipboard is only read, never written.
void show_selection(shell::Desktop& desktop, state::AppState& state);

}  // namespace kavo::background
