/*
 * Asks the X server directly whether a key is held: the GLFW code becomes a keysym, then a
 * keycode, whose bit is looked up in a snapshot of the keyboard. Only if that bit is set is the
 * focused window traced to its process and compared with this one. The display connection is
 * opened once, shared by later calls under a lock, and stays open.
 */
#include "platform/key_state.h"

#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <mutex>
#include <unistd.h>

namespace qm::platform {

namespace {

KeySym KeySymFor(int key)
{
    // Both sets of codes run consecutively here, so an offset is enough: GLFW_KEY_C is 2 past
    // GLFW_KEY_A and gives XK_a + 2, which is XK_c.
    if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z)
        return XK_a + (key - GLFW_KEY_A);
    if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9)
        return XK_0 + (key - GLFW_KEY_0);
    if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F24)
        return XK_F1 + (key - GLFW_KEY_F1);
    switch (key) {
    case GLFW_KEY_ESCAPE: return XK_Escape;
    case GLFW_KEY_ENTER: return XK_Return;
    case GLFW_KEY_TAB: return XK_Tab;
    case GLFW_KEY_BACKSPACE: return XK_BackSpace;
    case GLFW_KEY_SPACE: return XK_space;
    case GLFW_KEY_DELETE: return XK_Delete;
    case GLFW_KEY_LEFT: return XK_Left;
    case GLFW_KEY_RIGHT: return XK_Right;
    case GLFW_KEY_UP: return XK_Up;
    case GLFW_KEY_DOWN: return XK_Down;
    case GLFW_KEY_LEFT_SHIFT: return XK_Shift_L;
    case GLFW_KEY_RIGHT_SHIFT: return XK_Shift_R;
    case GLFW_KEY_LEFT_CONTROL: return XK_Control_L;
    case GLFW_KEY_RIGHT_CONTROL: return XK_Control_R;
    case GLFW_KEY_LEFT_ALT: return XK_Alt_L;
    case GLFW_KEY_RIGHT_ALT: return XK_Alt_R;
    // Keys not listed, such as punctuation, end up reported as not held.
    default: return NoSymbol;
    }
}

// The process that owns a window, from the _NET_WM_PID property that the window host (GLFW)
// and other toolkits put on their top-level windows; the focus may rest on a child window,
// so the search goes up to the first window that has one.
long OwnerOfFocus(Display* display)
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    // These two are special values rather than windows, so they can't be queried for a property.
    if (focus == None || focus == PointerRoot)
        return -1;
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == None)
        return -1;
    Window root = DefaultRootWindow(display);
    for (Window window = focus; window != None && window != root;) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success && data) {
            // Xlib hands back format 32 items as longs, even where a long has 64 bits, hence the
            // cast.
            long pid = (type == XA_CARDINAL && format == 32 && count == 1) ? (long)*(unsigned long*)data : -1;
            XFree(data);
            return pid;
        }
        Window rootReturn = None, parent = None;
        Window* children = nullptr;
        unsigned int childCount = 0;
        if (!XQueryTree(display, window, &rootReturn, &parent, &children, &childCount))
            return -1;
        if (children)
            XFree(children);
        window = parent;
    }
    return -1;
}

}

bool KeyDownHere(int key)
{
    KeySym sym = KeySymFor(key);
    if (sym == NoSymbol)
        return false;
    // A connection of our own, apart from the window host's, used under this lock only.
    static std::mutex lock;
    static Display* display = nullptr;
    static bool opened = false;
    std::lock_guard guard(lock);
    if (!opened) {
        // Set before the attempt, so a failed open isn't tried again on later calls.
        opened = true;
        display = XOpenDisplay(nullptr);
    }
    if (!display)
        return false;
    KeyCode code = XKeysymToKeycode(display, sym);
    if (code == 0)
        return false;
    char keys[32] = {};
    XQueryKeymap(display, keys);
    // One bit per keycode, eight to a byte: keycode 38 is bit 6 of byte 4.
    if (!(keys[code / 8] & (1 << (code % 8))))
        return false;
    return OwnerOfFocus(display) == (long)getpid();
}

}
