// run-under: with-display
// End-to-end: the report pane of the real program shows the demonstration pupil's report laid
// out as it prints, at 100%, 200% and 400% (screenshots for a person to look at), and the
// program stops drawing once the report has faded in.

#include "slatewise_run.h"
#include "support/run_tool.h"

#include <cstdlib>
#include <thread>

using qm::test::Screenshot;

namespace {

using ReportPage = qm::test::SlatewiseProgramTest;

// Waits until a whole second passes with no more than the idle program's few frames (one each
// half second), for at most the tests' wait limit.
bool WaitUntilIdle(qm::test::SlatewiseRun& run)
{
    for (const auto end = qm::test::WaitDeadline(); std::chrono::steady_clock::now() < end;) {
        const int before = run.Frames();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        if (run.Frames() - before <= 3)
            return true;
    }
    return false;
}

}

TEST_F(ReportPage, ThePageShowsAtItsZoomAndTheIdleProgramSleeps)
{
    for (const char* zoom : { "1", "2", "4" }) {
        SCOPED_TRACE(zoom);
        const std::string percent = std::to_string(std::atoi(zoom) * 100);
        // Rulers at 100%, the bare page at 200%.
        WriteSettings(std::string("theme=1\nfit_width=false\nreport_zoom=") + zoom
            + (zoom[0] == '1' ? "\nruler_h=true\nruler_v=true\n" : "\n"));
        auto run = Start({ "-demo" });
        Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
        ASSERT_NE(window, 0u) << run->StandardError() << "\nframes drawn: " << run->Frames();
        ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
        // The boxes fade in over a few tenths of a second and then nothing more is drawn.
        EXPECT_TRUE(WaitUntilIdle(*run)) << run->StandardError();
        auto [width, height] = Screenshot(window, "report-page-" + percent);
        EXPECT_GT(width, 1000);
        EXPECT_GT(height, 600);

        if (zoom[0] == '4') {
            // The largest screen fonts are made and drawn too.
            EXPECT_EQ(Close(*run), 0) << run->StandardError();
            continue;
        }
        // The wheel over the page scrolls down to the written sections.
        qm::test::RunTool({ "xdotool", "mousemove", "--window", std::to_string(window), "800", "400" });
        // Each turn of the wheel is taken in a frame of its own before the next.
        for (int step = 0; step < (zoom[0] == '1' ? 16 : 34); ++step) {
            qm::test::RunTool({ "xdotool", "click", "5" });
            ASSERT_TRUE(run->WaitForFrames(run->Frames() + 2)) << run->StandardError();
        }
        EXPECT_TRUE(WaitUntilIdle(*run)) << run->StandardError();
        Screenshot(window, "report-page-" + percent + "-scrolled");
        EXPECT_EQ(Close(*run), 0) << run->StandardError();
    }
}
