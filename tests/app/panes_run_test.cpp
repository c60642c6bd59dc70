// run-under: with-display
// End-to-end: the panes round the page in the real program, with real clicks and keys: a
// search of the statement banks typed into the Statement banks pane, its result added to the
// section with a double click, and the section's raw markup edited in the Section text pane;
// the school data is read through the command channel after each step, and screenshots are
// kept for a person to look at.

#include "slatewise_run.h"

#include <stb_image.h>


using qm::test::Click;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::MoveTo;
using qm::test::RunTool;
using qm::test::Screenshot;
using qm::test::SlatewiseRun;
using qm::test::WaitFor;

using qm::test::Picture;
using qm::test::Shot;
using qm::test::TextOf;
using qm::test::Type;

namespace {

using PanesRun = qm::test::SlatewiseProgramTest;


// The rows (top, bottom) of the bands in which two pictures differ between x0 and x1, from y0
// down to y1; a band is a run of rows with at least `least` differing pixels.
std::vector<std::pair<int, int>> ChangedBands(const Picture& a, const Picture& b, int x0, int x1, int y0, int y1, int least)
{
    std::vector<std::pair<int, int>> bands;
    for (int y = y0; y < y1 && y < a.height; ++y) {
        int count = 0;
        for (int x = x0; x < x1 && x < a.width; ++x)
            count += a.Differs(b, x, y) ? 1 : 0;
        if (count < least)
            continue;
        if (!bands.empty() && bands.back().second >= y - 2)
            bands.back().second = y;
        else
            bands.emplace_back(y, y);
    }
    return bands;
}

}

// The places below are those of the default arrangement of the panes in the test display's
// window of 1280 x 900: the Statement banks pane at the bottom left, the Section text and the
// Statements panes sharing the bottom right.
TEST_F(PanesRun, AStatementFromTheSearchAndRawMarkupTyped)
{
    WriteSettings("theme=1\nfit_width=false\nreport_zoom=1\nruler_h=false\nruler_v=false\nanimations=false\ntwo_spaces=true\n");
    auto run = Start({ "-demo" }, {}, {}, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    MoveTo(*run, window, 5, 5);
    const Picture start = Shot(window, "panes-start");
    ASSERT_EQ(start.width, 1280);
    ASSERT_EQ(start.height, 900);
    const std::string original = TextOf(*run, 0);
    ASSERT_FALSE(original.empty());
    ASSERT_EQ(original.back(), '.');

    // The search: typed into the field, Enter searches every bank.
    Click(*run, window, 100, 705);
    Type(*run, "polite");
    Key(*run, "Return");
    MoveTo(*run, window, 5, 5);
    const Picture searched = Shot(window, "panes-searched");
    // The one statement found is listed at the top of the results.
    const std::vector<std::pair<int, int>> bands = ChangedBands(start, searched, 12, 285, 727, 760, 3);
    ASSERT_FALSE(bands.empty()) << "nothing was listed under the search";
    const int row = (bands.front().first + bands.front().second) / 2;
    EXPECT_EQ(TextOf(*run, 0), original);

    // A double click adds it at the end of the section, after two blanks. The two clicks
    // count as one double click only within the double-click time, which a loaded machine
    // may outlast between frames; two single clicks on the row add nothing, so the double
    // click is given again until it counts.
    MoveTo(*run, window, 120, row);
    auto frame = [&] { EXPECT_TRUE(run->WaitForFrames(run->Frames() + 1)) << run->StandardError(); };
    for (int attempt = 0; attempt < 5 && TextOf(*run, 0) == original; ++attempt) {
        for (int i = 0; i < 2; ++i) {
            RunTool({ "xdotool", "mousedown", "1" });
            frame();
            RunTool({ "xdotool", "mouseup", "1" });
            frame();
        }
        HoldForFrames(*run);
    }
    const std::string added = original + "  [He/She] is a polite and friendly member of the class.  ";
    EXPECT_EQ(TextOf(*run, 0), added);
    MoveTo(*run, window, 5, 5);
    Shot(window, "panes-statement-added");

    // The raw markup typed into the Section text box is in the school data at once.
    Click(*run, window, 700, 820);
    Key(*run, "ctrl+End");
    Type(*run, "[Forename] sings.");
    const std::string typed = added + "[Forename] sings.";
    EXPECT_EQ(TextOf(*run, 0), typed);
    Shot(window, "panes-markup-typed");

    // Leaving the box: the text stays, and the whole edit is one step that Ctrl+Z takes back
    // and Ctrl+Y puts back.
    Click(*run, window, 150, 100);
    EXPECT_EQ(TextOf(*run, 0), typed);
    Key(*run, "ctrl+z");
    EXPECT_EQ(TextOf(*run, 0), added);
    Key(*run, "ctrl+y");
    EXPECT_EQ(TextOf(*run, 0), typed);
    MoveTo(*run, window, 5, 5);
    Shot(window, "panes-markup-left");

    // The Statements pane: the section's bank, part by part.
    Click(*run, window, 455, 681);
    Click(*run, window, 153, 673);
    MoveTo(*run, window, 5, 5);
    Shot(window, "panes-statements");
    EXPECT_EQ(TextOf(*run, 0), typed);

    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
