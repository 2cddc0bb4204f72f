#include "gtk_shell/window_focus.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace kavo::gtk_shell {

namespace {

bool supports(GdkScreen* screen, const char* hint) {
    return gdk_x11_screen_supports_net_wm_hint(screen, gdk_atom_intern_static_string(hint));
}

// Whether `window` is `ancestor` or lies within it.
bool lies_within(Display* display, Window window, Window ancestor) {
    while (window != None) {
        if (window == ancestor) return true;
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (window == root) return false;
        window = parent;
    }
    return false;
}

// The window the window manager names active (the root window's
// _NET_ACTIVE_WINDOW), None when it names none.
Window active_window(GdkScreen* screen) {
    GdkDisplay* display = gdk_screen_get_display(screen);
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    const Atom property = gdk_x11_get_xatom_by_name_for_display(display, "_NET_ACTIVE_WINDOW");
    gdk_x11_display_error_trap_push(display);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    Window active = None;
    if (XGetWindowProperty(xdisplay, GDK_WINDOW_XID(gdk_screen_get_root_window(screen)), property, 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &remaining, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data)
        active = *reinterpret_cast<const Window*>(data);
    if (data) XFree(data);
    gdk_x11_display_error_trap_pop_ignored(display);
    return active;
}

// With no window manager to ask, the X server's input focus: the window that
// holds it, or with the focus following the pointer, the one under it.
bool holds_input_focus(GdkWindow* own) {
    GdkDisplay* display = gdk_window_get_display(own);
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    const Window ours = GDK_WINDOW_XID(own);
    // A window may go away while it is asked about.
    gdk_x11_display_error_trap_push(display);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(xdisplay, &focus, &revert);
    bool held = false;
    if (focus == PointerRoot) {
        Window root = None, child = None;
        int root_x = 0, root_y = 0, x = 0, y = 0;
        unsigned mask = 0;
        if (XQueryPointer(xdisplay, GDK_WINDOW_XID(gdk_get_default_root_window()), &root, &child, &root_x, &root_y, &x,
                          &y, &mask))
            held = child != None && lies_within(xdisplay, ours, child);
    } else if (focus != None) {
        held = lies_within(xdisplay, focus, ours);
    }
    gdk_x11_display_error_trap_pop_ignored(display);
    return held;
}

}  // namespace

bool window_has_focus(GtkWidget* window) {
    GdkWindow* own = gtk_widget_get_window(window);
    if (!own) return false;
    GdkScreen* screen = gdk_window_get_screen(own);
    if (!GDK_IS_X11_SCREEN(screen))
        return gtk_window_is_active(GTK_WINDOW(window)) || (gdk_window_get_state(own) & GDK_WINDOW_STATE_FOCUSED);
    if (supports(screen, "_NET_ACTIVE_WINDOW")) return active_window(screen) == GDK_WINDOW_XID(own);
    if (supports(screen, "_NET_WM_STATE_FOCUSED")) return gdk_window_get_state(own) & GDK_WINDOW_STATE_FOCUSED;
    return holds_input_focus(own);
}

}  // namespace kavo::gtk_shell
