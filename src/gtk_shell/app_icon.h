#pragma once
// The app's icon, 32 px, as PNG bytes compiled into the program; every window
// shows it unless it sets its own.
#include <span>

namespace kavo::gtk_shell {

std::span<const unsigned char> app_icon_png();

// Makes it the default icon of the app's windows; logs when it cannot be read.
void set_default_window_icon();

}  // namespace kavo::gtk_shell
