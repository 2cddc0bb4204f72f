#pragma once
// The text caret of the window's page stops blinking, shown, once the user has
// left the window alone for GTK's "gtk-cursor-blink-timeout", as GTK's own
// fields do, and blinks again on the next key, click, scroll or focus. Each
// blink repaints the page and copies it to the window: at rest it is most of
// what the app costs.
#include <webkit2/webkit2.h>

namespace kavo::gtk_shell {

// Watches `view` (its input and its focus) for as long as it lives.
void rest_caret_when_idle(WebKitWebView* view);

}  // namespace kavo::gtk_shell
