// run-under: with-display
// End-to-end: a teacher signed in to the stand-in school server chooses Help > Tutorials >
// Follow along > the tour: a second copy of the program opens in the demonstration school and
// follows the tour there, while the first copy's settings, layout and work stay as they were.

#include "app/slatewise_run.h"
#include "tutorial/controls_list.h"
#include "app/teacher_run.h"

#include "foundation/files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <vector>

using qm::test::RunTool;
using qm::test::WaitFor;

namespace {

constexpr const char* kDemoTitle = qm::test::kDemoSignedInTitle;

using Box = qm::test::ControlBox;
using qm::test::FileText;
using qm::test::FindControls;

using FollowWindowRun = qm::test::TeacherRunTest;

TEST_F(FollowWindowRun, TheSubmenuFollowsThePlanInTheTutorialWindow)
{
    // Both copies list their controls every half second in the one Local folder.
    auto run = StartSignedIn({ { "QM_CONTROLS_EVERY", "0.5" } });
    Window window = x.WaitForWindow(qm::test::kTeacherSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    const std::filesystem::path controls = home.DataHome() / "Slatewise" / "controls.txt";
    // `beside`: only one outside that column (a submenu's, to the left or right of its item).
    const auto waitFor = [&](const std::string& name, Box& box, const Box* beside = nullptr) {
        return WaitFor([&] {
            for (const Box& found : FindControls(FileText(controls), name))
                if (!beside || found.x + found.w <= beside->x || found.x >= beside->x + beside->w) {
                    box = found;
                    return true;
                }
            return false;
        });
    };

    ASSERT_TRUE(WaitFor([&] { return !FileText(LayoutFile()).empty(); }));
    const qm::json::Value before = run->State();
    Box help;
    ASSERT_TRUE(waitFor("toolbar/Help", help));
    qm::test::Click(*run, window, help.CentreX(), help.CentreY());
    Box tutorials;
    ASSERT_TRUE(waitFor("menu/Tutorials", tutorials));
    qm::test::MoveTo(*run, window, tutorials.CentreX(), tutorials.CentreY());
    Box follow;
    ASSERT_TRUE(waitFor("menu/Follow along", follow));
    qm::test::MoveTo(*run, window, follow.CentreX(), follow.CentreY());
    // The submenu opens beside its item, apart from the Tutorials menu's own tour.
    Box tour;
    ASSERT_TRUE(waitFor("menu/A tour of the window", tour, &follow));
    qm::test::Screenshot(window, "follow-window-menu");
    qm::test::MoveTo(*run, window, tour.CentreX(), follow.CentreY());
    qm::test::Click(*run, window, tour.CentreX(), tour.CentreY());

    // The second copy, in the demonstration school, follows the tour: its bar is on screen.
    Window guest = x.WaitForWindow(kDemoTitle);
    ASSERT_NE(guest, 0u);
    const std::string settingsBefore = FileText(SettingsFile());
    const std::string layoutBefore = FileText(LayoutFile());
    EXPECT_FALSE(settingsBefore.empty());
    Box stop;
    ASSERT_TRUE(waitFor("followbar/Stop", stop));
    qm::test::Screenshot(guest, "follow-window-guest");
    RunTool({ "xdotool", "mousemove", "--window", std::to_string(guest), std::to_string(stop.CentreX()),
        std::to_string(stop.CentreY()), "click", "1" });
    // Once stopped, the second copy's list (the one with the demonstration school's pupils)
    // has no bar.
    std::string list;
    EXPECT_TRUE(WaitFor([&] {
        list = FileText(controls);
        return !FindControls(list, "Pupils/Adeyemi, Amara").empty() && list.find("followbar/") == std::string::npos;
    })) << "Stop was clicked at " << stop.CentreX() << "," << stop.CentreY() << "; the last list:\n" << list;
    x.SendCloseRequest(guest);
    EXPECT_TRUE(WaitFor([&] { return x.FindWindow(kDemoTitle) == 0; }));

    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3));
    EXPECT_EQ(FileText(SettingsFile()), settingsBefore);
    EXPECT_EQ(FileText(LayoutFile()), layoutBefore);
    const qm::json::Value after = run->State();
    EXPECT_EQ(after.Get("signedIn").Text(), "true");
    EXPECT_EQ(after.Get("followActive").Text(), "false");
    EXPECT_EQ(after.Get("unsaved").Text(), "false");
    EXPECT_EQ(qm::json::Value::Dump(after.Get("texts")), qm::json::Value::Dump(before.Get("texts")));
    EXPECT_EQ(Close(*run), 0);
}

}
