// Requests a test makes of a player's window the way a window manager or the server would, for
// the tests that link Xlib.
#pragma once
#include <X11/Xlib.h>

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
