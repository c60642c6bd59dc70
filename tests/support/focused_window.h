#pragma once
// A window of the X display that says it belongs to a process and has the input focus: what
// the keyboard's reading from the display (platform/key_state.h) looks for.

// Xlib's macros (None, Bool, ...) clash with GoogleTest's names: include this after it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qm::test {

/// A mapped top-level window whose _NET_WM_PID names `pid`, given the input focus.
inline Window FocusedWindowOf(Display* display, long pid)
{
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
    unsigned long value = (unsigned long)pid;
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    XChangeProperty(display, window, pidAtom, XA_CARDINAL, 32, PropModeReplace, (unsigned char*)&value, 1);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    for (XEvent event;;) {
        XNextEvent(display, &event);
        if (event.type == MapNotify)
            break;
    }
    XSetInputFocus(display, window, RevertToParent, CurrentTime);
    XSync(display, False);
    return window;
}

}
