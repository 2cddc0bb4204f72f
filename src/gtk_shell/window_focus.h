#pragma once
// Whether a window of the app has the keyboard focus, as the window manager
// sees it where it can say. GTK's own view does not do: it counts the window
// as unfocused while a key grab (the shortcut's own) is active, and as
// focused whenever the window manager keeps no _NET_WM_STATE_FOCUSED
// (Openbox, or no window manager at all).
#include <gtk/gtk.h>

namespace kavo::gtk_shell {

// Main thread only.
bool window_has_focus(GtkWidget* window);

}  // namespace kavo::gtk_shell
