// SPDX-License-Identifier: MIT
/* Asks the top-level window whose title holds TEXT to close, as a window manager's close
 * button does (a WM_DELETE_WINDOW message), waiting up to ten seconds for it to appear.
 * Usage: close_window TEXT   (on $DISPLAY) */
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// Searches depth-first from `window`, testing the window's own WM_NAME before its children, and
// stops at the first match. Because it recurses through every level, a matching child can be found
// as well as a top-level window. It returns 0 when no window's title contains the text.
static Window Find(Display* display, Window window, const char* text) {
    char* name = NULL;
    if (XFetchName(display, window, &name) && name) {
        int found = strstr(name, text) != NULL;
        // The name is freed before the match is acted on, so neither outcome leaks it.
        XFree(name);
        if (found)
            return window;
    }
    Window root, parent, *children = NULL;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count)) {
        // The `!found` test ends the loop at the first child whose subtree matches, so later
        // siblings are never queried.
        for (unsigned int i = 0; i < count && !found; ++i)
            found = Find(display, children[i], text);
        if (children)
            XFree(children);
    }
    return found;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s TEXT\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "close_window: no display\n");
        return 1;
    }
    // A 100 ms pause and 100 attempts make the ten-second wait: 100 × 0.1 s.
    const struct timespec pause = {0, 100 * 1000 * 1000};
    for (int attempt = 0; attempt < 100; ++attempt) {
        Window window = Find(display, DefaultRootWindow(display), argv[1]);
        if (window) {
            XEvent event;
            memset(&event, 0, sizeof event);
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            // The message follows the WM_PROTOCOLS convention: 32-bit data, the WM_DELETE_WINDOW
            // atom in the first long and a timestamp in the second.
            event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = (long)XInternAtom(display, "WM_DELETE_WINDOW", False);
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, window, False, NoEventMask, &event);
            // XCloseDisplay flushes Xlib's output buffer, so the queued event reaches the server
            // before the program exits.
            XCloseDisplay(display);
            return 0;
        }
        nanosleep(&pause, NULL);
    }
    fprintf(stderr, "close_window: no window titled \"%s\"\n", argv[1]);
    XCloseDisplay(display);
    return 1;
}
