// run-under: with-display
// End-to-end: the report window of the real program with two pupils chosen by a Ctrl-click in
// the pupils list: a tab for each, a click on the other pupil's tab bringing that pupil
// forward, the several-pupils view switched on from the toolbar, and a click on the other
// pupil's section there opening it for writing; what is typed reaches that pupil's section, as
// the command channel tells. Screenshots are kept for a person to look at.

#include "slatewise_run.h"
#include "support/run_tool.h"

#include <cstdlib>
#include <string>

using qm::test::Click;
using qm::test::HoldForFrames;
using qm::test::MoveTo;
using qm::test::RunTool;
using qm::test::Shot;
using qm::test::SlatewiseRun;
using qm::test::TextOf;

namespace {

using ReportWindowRun = qm::test::SlatewiseProgramTest;


// The pupils list's rows in the default arrangement of a 1280 by 900 window, sorted by surname.
constexpr int kNameX = 60;
int RowY(int row) { return 259 + 20 * row; }

// The report's tabs, and the several-pupils switch on its toolbar.
constexpr int kTabsY = 77;
constexpr int kAmaraTabX = 370;
constexpr int kChloeTabX = 510;
constexpr int kSwitchX = 760;
constexpr int kToolbarY = 112;
// The middle of Chloe's section in the several-pupils view, under Amara's.
constexpr int kChloeSectionX = 790;
constexpr int kChloeSectionY = 330;

int CurrentPupil(SlatewiseRun& run)
{
    return std::atoi(run.State().Get("pupil").Text().c_str());
}

int Editing(SlatewiseRun& run)
{
    return std::atoi(run.State().Get("editing").Text().c_str());
}

}

TEST_F(ReportWindowRun, TwoPupilsTheirTabsAndTheSeveralPupilsView)
{
    WriteSettings("theme=1\nfit_width=false\nreport_zoom=0.5\nanimations=false\npupil_sort=1\n");
    auto run = Start({ "-demo" }, {}, {}, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });

    // Amara, then Chloe with Ctrl held: two tabs, Chloe's in front.
    Click(*run, window, kNameX, RowY(0));
    ASSERT_EQ(CurrentPupil(*run), 0);
    RunTool({ "xdotool", "keydown", "ctrl" });
    HoldForFrames(*run);
    Click(*run, window, kNameX, RowY(2));
    RunTool({ "xdotool", "keyup", "ctrl" });
    HoldForFrames(*run);
    EXPECT_EQ(CurrentPupil(*run), 2);
    MoveTo(*run, window, 1200, 860);
    Shot(window, "report-window-two-tabs");


    // Amara's tab brings her forward; her tab then holds the page view.
    Click(*run, window, kAmaraTabX, kTabsY);
    EXPECT_EQ(CurrentPupil(*run), 0);
    MoveTo(*run, window, 1200, 860);
    Shot(window, "report-window-other-tab");

    // The several-pupils view, from the toolbar's switch: the first section of both.
    Click(*run, window, kSwitchX, kToolbarY);
    MoveTo(*run, window, 1200, 860);
    Shot(window, "report-window-several-pupils");
    ASSERT_EQ(Editing(*run), -1);
    const std::string before = TextOf(*run, 0);

    // A click on Chloe's section: she comes forward with it open for writing at its end.
    MoveTo(*run, window, kChloeSectionX, kChloeSectionY);
    Shot(window, "report-window-several-pupils-hover");
    Click(*run, window, kChloeSectionX, kChloeSectionY);
    EXPECT_EQ(CurrentPupil(*run), 2);
    EXPECT_EQ(Editing(*run), 0);
    qm::test::Type(*run, " Well done.");
    const std::string after = TextOf(*run, 0);
    EXPECT_NE(after, before);
    EXPECT_EQ(after.size() >= 11 ? after.substr(after.size() - 11) : after, " Well done.") << after;
    MoveTo(*run, window, 1200, 860);
    Shot(window, "report-window-several-pupils-typed");
    // Amara's section is as it was.
    EXPECT_EQ(run->Send("pupil.select pupil=1"), "ok Amara");
    EXPECT_EQ(TextOf(*run, 0).find("Well done."), std::string::npos);

    // Chloe's tab dragged to the right of the report: the two side by side, Chloe in front in
    // hers as her tab came into view, Amara's pages beside it to look at.
    Click(*run, window, kSwitchX, kToolbarY);
    MoveTo(*run, window, kChloeTabX, kTabsY);
    qm::test::MouseButton(*run, 1, true);
    for (int step = 1; step <= 6; ++step)
        MoveTo(*run, window, kChloeTabX + (1240 - kChloeTabX) * step / 6, kTabsY + (400 - kTabsY) * step / 6);
    qm::test::MouseButton(*run, 1, false);
    HoldForFrames(*run);
    EXPECT_EQ(CurrentPupil(*run), 2);
    MoveTo(*run, window, 1200, 860);
    Shot(window, "report-window-side-by-side");

    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
