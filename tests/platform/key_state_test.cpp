// run-under: with-display
// The key state is read from the X server: keys are pressed with xdotool, and the focus is
// given to windows that say they belong to this process or to another one.

#include "platform/key_state.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>
// Xlib's macros (None, Bool, ...) clash with GoogleTest's names, so it comes after it.
#include <GLFW/glfw3.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <unistd.h>

namespace {

class KeyState : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
    }
    void TearDown() override
    {
        qm::test::RunTool({ "xdotool", "keyup", "Escape", "F6" });
        if (m_display)
            XCloseDisplay(m_display);
    }

    // A mapped top-level window whose _NET_WM_PID names `pid`, with the input focus.
    Window FocusedWindowOf(long pid)
    {
        Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 100, 100, 0, 0, 0);
        unsigned long value = (unsigned long)pid;
        Atom pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
        XChangeProperty(m_display, window, pidAtom, XA_CARDINAL, 32, PropModeReplace, (unsigned char*)&value, 1);
        XSelectInput(m_display, window, StructureNotifyMask);
        XMapWindow(m_display, window);
        for (XEvent event;;) {
            XNextEvent(m_display, &event);
            if (event.type == MapNotify)
                break;
        }
        XSetInputFocus(m_display, window, RevertToParent, CurrentTime);
        XSync(m_display, False);
        return window;
    }

    Display* m_display = nullptr;
};

TEST_F(KeyState, HeldKeyCountsOnlyWhileOurWindowHasTheFocus)
{
    Window ours = FocusedWindowOf(getpid());
    EXPECT_FALSE(qm::platform::KeyDownHere(GLFW_KEY_ESCAPE));

    ASSERT_EQ(qm::test::RunTool({ "xdotool", "keydown", "Escape" }).exitCode, 0);
    EXPECT_TRUE(qm::platform::KeyDownHere(GLFW_KEY_ESCAPE));
    EXPECT_FALSE(qm::platform::KeyDownHere(GLFW_KEY_F6));

    // Another program's window in front: the same held key counts as not held.
    Window theirs = FocusedWindowOf(1);
    EXPECT_FALSE(qm::platform::KeyDownHere(GLFW_KEY_ESCAPE));

    XSetInputFocus(m_display, ours, RevertToParent, CurrentTime);
    XSync(m_display, False);
    EXPECT_TRUE(qm::platform::KeyDownHere(GLFW_KEY_ESCAPE));
    ASSERT_EQ(qm::test::RunTool({ "xdotool", "keyup", "Escape" }).exitCode, 0);
    EXPECT_FALSE(qm::platform::KeyDownHere(GLFW_KEY_ESCAPE));

    ASSERT_EQ(qm::test::RunTool({ "xdotool", "keydown", "F6" }).exitCode, 0);
    EXPECT_TRUE(qm::platform::KeyDownHere(GLFW_KEY_F6));
    EXPECT_FALSE(qm::platform::KeyDownHere(-1)) << "a key the program has no code for";

    XDestroyWindow(m_display, theirs);
    XDestroyWindow(m_display, ours);
}

}
