// Reads a rectangle of the display's pixels again and again, as shown on the
// screen: one line per reading, each pixel as six hex digits (RGB), row by
// row. Used by caret_rest.test.mjs to watch the text caret.
//   screen_pixels X Y WIDTH HEIGHT INTERVAL-MS
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

int main(int argc, char** argv) {
    if (argc != 6) {
        fprintf(stderr, "usage: screen_pixels X Y WIDTH HEIGHT INTERVAL-MS\n");
        return 2;
    }
    int x = atoi(argv[1]), y = atoi(argv[2]);
    unsigned width = (unsigned)atoi(argv[3]), height = (unsigned)atoi(argv[4]);
    long interval = atol(argv[5]);
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "no display\n");
        return 1;
    }
    Window root = DefaultRootWindow(display);
    struct timespec pause = {interval / 1000, (interval % 1000) * 1000000L};
    for (;;) {
        XImage* image = XGetImage(display, root, x, y, width, height, AllPlanes, ZPixmap);
        if (!image) {
            fprintf(stderr, "no image of %ux%u at %d,%d\n", width, height, x, y);
            return 1;
        }
        for (unsigned row = 0; row < height; ++row)
            for (unsigned column = 0; column < width; ++column) {
                unsigned long pixel = XGetPixel(image, (int)column, (int)row);
                printf("%02lx%02lx%02lx", (pixel & image->red_mask) >> 16, (pixel & image->green_mask) >> 8,
                       pixel & image->blue_mask);
            }
        XDestroyImage(image);
        // The reader gone, the program ends (a write to a closed pipe).
        if (printf("\n") < 0 || fflush(stdout) != 0) return 0;
        nanosleep(&pause, NULL);
    }
}
