#pragma once
// System-wide shortcuts on X11: a key grab on the root window for each
// shortcut, with the NumLock and CapsLock variants, acting on the key's own
// release. Without an X11 display nothing registers.
#include <functional>
#include <string>
#include <vector>

#include <gdk/gdk.h>

#include "background/accelerator.h"

namespace kavo::gtk_shell {

class GlobalShortcuts {
public:
    GlobalShortcuts();
    ~GlobalShortcuts();

    // False when the text does not parse, the same key is already ours, or the
    // system refuses the grab (another app holds it).
    bool add(const std::string& accelerator, std::function<void()> on_release);
    void remove_all();

    // The X server's time of the last shortcut's release (0 before any): the
    // user's latest input, which GDK never sees, for a window brought
    // forward by the shortcut to be given the focus.
    guint32 last_release_time() const { return last_release_time_; }

private:
    struct Grab {
        unsigned keycode;
        unsigned modifiers;
        std::function<void()> on_release;
        bool pressed = false;
    };
    static GdkFilterReturn filter(GdkXEvent* xevent, GdkEvent* event, gpointer self);
    void ungrab(const Grab& grab);

    GdkDisplay* display_ = nullptr;  // null without X11
    std::vector<Grab> grabs_;
    guint32 last_release_time_ = 0;
};

}  // namespace kavo::gtk_shell
