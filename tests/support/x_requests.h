// Requests a test makes of a player's window the way a window manager or the server would, for
// the tests that link Xlib.
#pragma once
#include <X11/Xlib.h>

#include <cstring>

// What a window manager sends when the user closes the window.
inline void SendCloseRequest(Display *x, Window w)
{
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = long(XInternAtom(x, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, w, False, NoEventMask, &e);
    XSync(x, False);
}

// An error handler for reads of windows that may be gone by the time the server answers.
inline int IgnoreXErrors(Display *, XErrorEvent *) { return 0; }

// The demo's window ("Vantrel") as it is on the screen now, or 0. SDL may replace its first
// window by another when the renderer starts (a GL renderer needs a window made for it), so a
// test looks the window up again before anything is sent to it.
inline Window FindDemoWindow(Display *x)
{
    Window root, parent, *children = nullptr, found = 0;
    unsigned count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count))
        return 0;
    for (unsigned i = 0; i < count && !found; i++) {
        char *name = nullptr;
        XWindowAttributes a;
        if (XFetchName(x, children[i], &name) && name && strcmp(name, "Vantrel") == 0 &&
            XGetWindowAttributes(x, children[i], &a) && a.map_state == IsViewable)
            found = children[i];
        if (name)
            XFree(name);
    }
    if (children)
        XFree(children);
    return found;
}
