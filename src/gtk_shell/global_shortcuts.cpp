/*
 * Turns an accelerator text into a keycode and modifier mask, grabs it on the root window, and
 * runs its handler from a GDK event filter. add() records in grabs_ only what the X server
 * accepted; filter() arms an entry on its press and fires it on the release. Without X11, display_
 * stays null and add() and remove_all() do nothing. grabs_ has no lock, so calls belong on the
 * thread that runs the GTK main loop.
 */
#include "gtk_shell/global_shortcuts.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <gdk/gdkx.h>

namespace kavo::gtk_shell {

namespace {

// Lock keys must not stop a shortcut from working.
constexpr unsigned IGNORED_MASKS[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

unsigned x_modifiers(std::uint8_t modifiers) {
    unsigned out = 0;
    if (modifiers & background::Accelerator::control) out |= ControlMask;
    if (modifiers & background::Accelerator::alt) out |= Mod1Mask;
    if (modifiers & background::Accelerator::shift) out |= ShiftMask;
    if (modifiers & background::Accelerator::super) out |= Mod4Mask;
    return out;
}

Display* xdisplay(GdkDisplay* display) { return GDK_DISPLAY_XDISPLAY(display); }

}  // namespace

GlobalShortcuts::GlobalShortcuts() {
    GdkDisplay* display = gdk_display_get_default();
    if (!display || !GDK_IS_X11_DISPLAY(display)) return;
    display_ = display;
    Bool supported = False;
    // Holding a key then sends one press and one release, not a stream of both.
    XkbSetDetectableAutoRepeat(xdisplay(display_), True, &supported);
    // The filter holds a bare pointer to this object, so the destructor must remove it with the
    // same function and pointer.
    gdk_window_add_filter(gdk_get_default_root_window(), &GlobalShortcuts::filter, this);
}

GlobalShortcuts::~GlobalShortcuts() {
    if (!display_) return;
    remove_all();
    gdk_window_remove_filter(gdk_get_default_root_window(), &GlobalShortcuts::filter, this);
}

bool GlobalShortcuts::add(const std::string& text, std::function<void()> on_release) {
    if (!display_) return false;
    auto accelerator = background::parse_accelerator(text);
    if (!accelerator) return false;
    KeySym keysym = XStringToKeysym(accelerator->keysym.c_str());
    if (keysym == NoSymbol) return false;
    unsigned keycode = XKeysymToKeycode(xdisplay(display_), keysym);
    if (keycode == 0) return false;
    unsigned modifiers = x_modifiers(accelerator->modifiers);
    // X lets one client grab the same key again without an error, so a duplicate has to be caught
    // here.
    for (const auto& g : grabs_)
        if (g.keycode == keycode && g.modifiers == modifiers) return false;

    Window root = GDK_WINDOW_XID(gdk_get_default_root_window());
    gdk_x11_display_error_trap_push(display_);
    for (unsigned ignored : IGNORED_MASKS)
        XGrabKey(xdisplay(display_), static_cast<int>(keycode), modifiers | ignored, root, False, GrabModeAsync,
                 GrabModeAsync);
    // Grab errors arrive asynchronously: the round trip brings them in while the trap is still in
    // place.
    XSync(xdisplay(display_), False);
    if (gdk_x11_display_error_trap_pop(display_) != 0) {
        // Some of the four lock variants may have been granted before one was refused, so all are
        // released.
        Grab refused{keycode, modifiers, nullptr};
        ungrab(refused);
        return false;
    }
    grabs_.push_back(Grab{keycode, modifiers, std::move(on_release)});
    return true;
}

void GlobalShortcuts::ungrab(const Grab& grab) {
    Window root = GDK_WINDOW_XID(gdk_get_default_root_window());
    gdk_x11_display_error_trap_push(display_);
    for (unsigned ignored : IGNORED_MASKS)
        XUngrabKey(xdisplay(display_), static_cast<int>(grab.keycode), grab.modifiers | ignored, root);
    XSync(xdisplay(display_), False);
    gdk_x11_display_error_trap_pop_ignored(display_);
}

void GlobalShortcuts::remove_all() {
    if (!display_) return;
    for (const auto& g : grabs_) ungrab(g);
    grabs_.clear();
}

GdkFilterReturn GlobalShortcuts::filter(GdkXEvent* xevent_ptr, GdkEvent*, gpointer self_ptr) {
    auto* self = static_cast<GlobalShortcuts*>(self_ptr);
    auto* xevent = static_cast<XEvent*>(xevent_ptr);
    if (xevent->type != KeyPress && xevent->type != KeyRelease) return GDK_FILTER_CONTINUE;
    const unsigned keycode = xevent->xkey.keycode;
    // With NumLock on, Ctrl+K arrives as 0x14 (Control 0x04, Mod2 0x10) and becomes 0x04, the mask
    // stored in the grab.
    const unsigned state = xevent->xkey.state & ~(LockMask | Mod2Mask);
    for (auto& grab : self->grabs_) {
        if (grab.keycode != keycode) continue;
        if (xevent->type == KeyPress) {
            // The match is exact: a grab for Ctrl+K does not take Ctrl+Shift+K.
            if ((state & (ControlMask | Mod1Mask | ShiftMask | Mod4Mask)) != grab.modifiers) continue;
            grab.pressed = true;
            return GDK_FILTER_REMOVE;
        }
        // The key's own release runs the shortcut, whatever modifiers are still held.
        if (!grab.pressed) continue;
        grab.pressed = false;
        // Stored before the handler runs, so that a window it shows can already be presented with
        // this time.
        self->last_release_time_ = static_cast<guint32>(xevent->xkey.time);
        auto handler = grab.on_release;  // the handler may re-register and clear grabs_
        if (handler) handler();
        // Leaves the loop at once: after the handler, grab and the loop's iterators may dangle.
        return GDK_FILTER_REMOVE;
    }
    return GDK_FILTER_CONTINUE;
}

}  // namespace kavo::gtk_shell
