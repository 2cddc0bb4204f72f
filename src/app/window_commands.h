#pragma once
// What the page asks of the desktop around it: opening an address in the
// user's own apps (open_url) and the window's full-screen state
// (is_fullscreen).
#include "commands/dispatcher.h"

namespace kavo::app {

void register_window_commands(commands::CommandTable& table);

}  // namespace kavo::app
