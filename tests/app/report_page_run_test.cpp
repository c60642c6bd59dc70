// run-under: with-display
// End-to-end: the report pane of the real program shows the demonstration pupil's report laid
// out as it prints, at 100% and at 200% (screenshots for a person to look at), and the program
// stops drawing once the report has faded in.

#include "slatewise_run.h"
#include "support/run_tool.h"

#include <thread>

using qm::test::Screenshot;

namespace {

using ReportPage = qm::test::SlatewiseProgramTest;

const char* kSignedInTitle = "Slatewise (release 0.1.0) - Demonstration school - Logged in as ";

// Waits until the frame count has stood still for half a second, for at most `seconds`.
bool WaitUntilIdle(qm::test::SlatewiseRun& run, double seconds)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int last = run.Frames();
    auto stillSince = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        int now = run.Frames();
        if (now != last) {
            last = now;
            stillSince = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - stillSince >= std::chrono::milliseconds(500)) {
            return true;
        }
    }
    return false;
}

}

TEST_F(ReportPage, ThePageShowsAtItsZoomAndTheIdleProgramSleeps)
{
    for (const char* zoom : { "1", "2" }) {
        SCOPED_TRACE(zoom);
        const std::string percent = zoom[0] == '1' ? "100" : "200";
        // Rulers at 100%, the bare page at 200%.
        WriteSettings(std::string("theme=1\nfit_width=false\nreport_zoom=") + zoom
            + (zoom[0] == '1' ? "\nruler_h=true\nruler_v=true\n" : "\n"));
        auto run = Start({ "-demo" });
        Window window = x.WaitForWindow(kSignedInTitle);
        ASSERT_NE(window, 0u) << run->StandardError();
        ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
        // The boxes fade in over a few tenths of a second and then nothing more is drawn.
        EXPECT_TRUE(WaitUntilIdle(*run, 30)) << run->StandardError();
        auto [width, height] = Screenshot(window, "report-page-" + percent);
        EXPECT_GT(width, 1000);
        EXPECT_GT(height, 600);

        // The wheel over the page scrolls down to the written sections.
        qm::test::RunTool({ "xdotool", "mousemove", "--window", std::to_string(window), "800", "400" });
        for (int step = 0; step < (zoom[0] == '1' ? 16 : 34); ++step) {
            qm::test::RunTool({ "xdotool", "click", "5" });
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        EXPECT_TRUE(WaitUntilIdle(*run, 30)) << run->StandardError();
        Screenshot(window, "report-page-" + percent + "-scrolled");
        EXPECT_EQ(Close(*run), 0) << run->StandardError();
    }
}
