// A window manager that only keeps the active window, as Openbox does: it
// names _NET_ACTIVE_WINDOW among what it supports (and not
// _NET_WM_STATE_FOCUSED), and activates the window a client asks for (GDK's
// window focus, `xdotool windowactivate`): the root's _NET_ACTIVE_WINDOW then
// names it, and it gets the input focus. Prints "ready" once it is in place.
#include <stdio.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

// A window that went away, or is not viewable yet, is not focused; that is all.
static int ignore_errors(Display* display, XErrorEvent* error) {
    (void)display;
    (void)error;
    return 0;
}

int main(void) {
    XSetErrorHandler(ignore_errors);
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
    Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    Atom name = XInternAtom(display, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(display, "UTF8_STRING", False);

    Window own = XCreateSimpleWindow(display, root, 0, 0, 1, 1, 0, 0, 0);
    XChangeProperty(display, own, check, XA_WINDOW, 32, PropModeReplace, (unsigned char*)&own, 1);
    XChangeProperty(display, own, name, utf8, 8, PropModeReplace, (unsigned char*)"active-window-wm", 16);
    XChangeProperty(display, root, check, XA_WINDOW, 32, PropModeReplace, (unsigned char*)&own, 1);
    Atom hints[] = {supported, check, active};
    XChangeProperty(display, root, supported, XA_ATOM, 32, PropModeReplace, (unsigned char*)hints, 3);
    Window none = None;
    XChangeProperty(display, root, active, XA_WINDOW, 32, PropModeReplace, (unsigned char*)&none, 1);
    // Clients send their requests to the root with the substructure masks.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);
    printf("ready\n");
    fflush(stdout);

    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ClientMessage || event.xclient.message_type != active) continue;
        Window target = event.xclient.window;
        XChangeProperty(display, root, active, XA_WINDOW, 32, PropModeReplace, (unsigned char*)&target, 1);
        XRaiseWindow(display, target);
        XSetInputFocus(display, target, RevertToPointerRoot, CurrentTime);
        XSync(display, False);
    }
}
