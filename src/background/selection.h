#pragma once
// The selection shortcut: the text selected in any app (the PRIMARY
// selection), else the clipboard's text, goes to the window "main".
namespace kavo {

class Desktop;
struct AppState;

// One capture, run as a task. A capture that starts while another runs is
// dropped. The clipboard is only read, never written.
void show_selection(Desktop& desktop, AppState& state);

}  // namespace kavo
