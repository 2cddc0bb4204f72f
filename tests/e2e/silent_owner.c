// Takes X selections and never answers a request for them, as a hung program
// holding the selection, or a clipboard manager that does not answer, would.
//   silent_owner SELECTION...   (PRIMARY, CLIPBOARD, CLIPBOARD_MANAGER, ...)
// Prints "owned" once it holds them all, then sleeps until it is ended; it
// never reads its events, so every request waits unanswered.
#include <stdio.h>
#include <unistd.h>
#include <X11/Xlib.h>

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: silent_owner SELECTION...\n");
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    for (int i = 1; i < argc; ++i) {
        Atom selection = XInternAtom(display, argv[i], False);
        XSetSelectionOwner(display, selection, window, CurrentTime);
        if (XGetSelectionOwner(display, selection) != window) {
            fprintf(stderr, "could not own %s\n", argv[i]);
            return 1;
        }
    }
    XSync(display, False);
    printf("owned\n");
    fflush(stdout);
    for (;;) pause();
}
