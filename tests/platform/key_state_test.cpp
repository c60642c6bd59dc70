// run-under: with-display
// The key state is read from the X server: keys are pressed with xdotool, and the focus is
// given to windows that say they belong to this process or to another one.

#include "platform/key_state.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>
// Xlib's macros (None, Bool, ...) clash with GoogleTest's names, so it comes after it.
#include <GLFW/glfw3.h>
#include "support/focused_window.h"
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

    Window FocusedWindowOf(long pid) { return qm::test::FocusedWindowOf(m_display, pid); }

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
