// run-under: with-display
// Escape held in the program's window stops a script that would otherwise run on: the key is
// pressed with xdotool while a window of this process has the focus.

#include "app/section_fixture.h"
#include "support/run_tool.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>
// Xlib's macros clash with GoogleTest's names, so they come after it.
#include "support/focused_window.h"
#include <unistd.h>

namespace {

class StopKeyTest : public qm::test::SignedInTest {
protected:
    Display* display = nullptr;

    void SetUp() override
    {
        SignedInTest::SetUp();
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        app.InitScripting();
    }
    void TearDown() override
    {
        qm::test::RunTool({ "xdotool", "keyup", "Escape" });
        if (display)
            XCloseDisplay(display);
    }
};

TEST_F(StopKeyTest, EscapeHeldStopsARun)
{
    Window ours = qm::test::FocusedWindowOf(display, getpid());
    // Without the key the limit ends the loop.
    qm::script::RunResult result = app.scriptEngine->Run("while true do end", "tidy", 0.25);
    EXPECT_EQ(result.message, "The script took longer than 0.25 seconds, so it was stopped.");

    ASSERT_EQ(qm::test::RunTool({ "xdotool", "keydown", "Escape" }).exitCode, 0);
    // The test's own bound, far past the stop.
    result = app.scriptEngine->Run("local n = 0\nwhile true do n += 1 end", "tidy", qm::test::kWaitLimitSeconds);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.message, "The script was stopped.");
    EXPECT_EQ(result.line, 2);
    XDestroyWindow(display, ours);
}

}
