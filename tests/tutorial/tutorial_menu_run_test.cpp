// run-under: with-display
// End-to-end: the later items of Help > Tutorials in the real program, in the demonstration
// school, chosen with the mouse through xdotool in one run: Follow along, Watch an AI present
// one..., then (after Ctrl+D) Make a video..., Record a tutorial... and Play a run file....
// Where each item is comes from the program's own list of the controls on screen, asked for
// with tutorial.controls while the menu is open, so every step also shows that command writing
// controls.txt.

#include "app/slatewise_run.h"
#include "tutorial/controls_list.h"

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

class TutorialMenuRun : public qm::test::SlatewiseProgramTest {
protected:
    // The list of the controls on screen, written afresh by tutorial.controls.
    std::string ListControls()
    {
        std::error_code error;
        std::filesystem::remove(ControlsFile(), error);
        const std::string answer = run->Send("tutorial.controls");
        EXPECT_EQ(answer, "ok The controls on screen will be in " + ControlsFile().string() + ".");
        if (answer.rfind("ok", 0) != 0)
            return "";
        (void)WaitFor([&] { return std::filesystem::exists(ControlsFile()) || run->Exited(); });
        return FileText(ControlsFile());
    }

    // Waits until the list shows `name` (one outside `beside`'s column, for a submenu's item).
    bool Locate(const std::string& name, Box& box, const Box* beside = nullptr)
    {
        return WaitFor([&] {
            list = ListControls();
            for (const Box& found : FindControls(list, name))
                if (!beside || found.x + found.w <= beside->x || found.x >= beside->x + beside->w) {
                    box = found;
                    return true;
                }
            return run->Exited();
        }) && !run->Exited();
    }

    std::string State(const char* name) { return run->State().Get(name).Text(); }

    // Opens Help > Tutorials; the Tutorials item's place.
    Box OpenTutorialsMenu()
    {
        Box help;
        Box tutorials;
        EXPECT_TRUE(Locate("toolbar/Help", help));
        qm::test::Click(*run, window, help.CentreX(), help.CentreY());
        EXPECT_TRUE(Locate("menu/Tutorials", tutorials));
        qm::test::MoveTo(*run, window, tutorials.CentreX(), tutorials.CentreY());
        return tutorials;
    }

    // Chooses the Tutorials menu's item `label` (the menu opened first), moving along its row
    // so that the submenu stays open; a picture of the open menu is kept as `shot`.
    void Choose(const std::string& label, const std::string& shot)
    {
        const Box tutorials = OpenTutorialsMenu();
        Box item;
        ASSERT_TRUE(Locate("menu/" + label, item, &tutorials)) << list;
        qm::test::MoveTo(*run, window, item.CentreX(), tutorials.CentreY());
        qm::test::MoveTo(*run, window, item.CentreX(), item.CentreY());
        qm::test::Screenshot(window, shot);
        qm::test::Click(*run, window, item.CentreX(), item.CentreY());
    }

    std::filesystem::path ControlsFile() const { return home.DataHome() / "Slatewise" / "controls.txt"; }

    std::unique_ptr<qm::test::SlatewiseRun> run;
    Window window = 0;
    std::string list; // the last list of controls read
};

TEST_F(TutorialMenuRun, EachLaterItemDoesWhatItSays)
{
    const std::filesystem::path runFile = home.Root() / "chosen.run";
    ASSERT_TRUE(qm::WriteFileAtomic(runFile, "{\"title\":\"Chosen\"}\n{\"caption\":\"Played from a file\"}\n{\"wait\":60}\n"));
    WriteSettings("animations=false\ntutorial_voice=off\n");
    run = Start({ "-demo" }, {}, {}, qm::test::CommandChannel::On);
    window = x.WaitForWindow(kDemoTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });

    // Follow along > the tour: the bar follows it here. The advanced items aren't shown yet.
    {
        const Box tutorials = OpenTutorialsMenu();
        Box follow;
        ASSERT_TRUE(Locate("menu/Follow along", follow, &tutorials)) << list;
        for (const char* advanced : { "menu/Record a tutorial...", "menu/Play a run file...", "menu/Make a video..." })
            EXPECT_EQ(list.find(advanced), std::string::npos) << advanced;
        qm::test::MoveTo(*run, window, follow.CentreX(), tutorials.CentreY());
        qm::test::MoveTo(*run, window, follow.CentreX(), follow.CentreY());
        qm::test::Screenshot(window, "tutorials-menu");
        Box tour;
        ASSERT_TRUE(Locate("menu/A tour of the window", tour, &follow)) << list;
        qm::test::MoveTo(*run, window, tour.CentreX(), follow.CentreY());
        qm::test::Screenshot(window, "tutorials-follow-along-menu");
        qm::test::Click(*run, window, tour.CentreX(), tour.CentreY());
        ASSERT_TRUE(WaitFor([&] { return State("followActive") == "true"; }));
        Box stop;
        ASSERT_TRUE(Locate("followbar/Stop", stop)) << list;
        qm::test::Screenshot(window, "tutorials-following");
        qm::test::Click(*run, window, stop.CentreX(), stop.CentreY());
        ASSERT_TRUE(WaitFor([&] { return State("followActive") == "false"; }));
    }

    // Watch an AI present one... opens its window (an AI account isn't needed to open it).
    {
        ASSERT_NO_FATAL_FAILURE(Choose("Watch an AI present one...", "tutorials-menu-watch"));
        ASSERT_TRUE(WaitFor([&] { return State("watchOpen") == "true"; }));
        Box cancel;
        ASSERT_TRUE(Locate("Watch an AI present a tutorial/Cancel", cancel)) << list;
        qm::test::Screenshot(window, "tutorials-watch-window");
        qm::test::Click(*run, window, cancel.CentreX(), cancel.CentreY());
        ASSERT_TRUE(WaitFor([&] { return State("watchOpen") == "false"; }));
    }

    // Ctrl+D shows the advanced items. Make a video... opens its window.
    qm::test::Key(*run, "ctrl+d");
    EXPECT_EQ(WaitForStatus(*run, "Advanced"), "Advanced menu items shown (Ctrl+D hides them).");
    ASSERT_NO_FATAL_FAILURE(Choose("Make a video...", "tutorials-menu-advanced"));
    ASSERT_TRUE(WaitFor([&] { return State("makeVideoOpen") == "true"; }));
    Box cancel;
    ASSERT_TRUE(Locate("Make a video/Cancel", cancel)) << list;
    qm::test::Screenshot(window, "tutorials-make-video");
    qm::test::Click(*run, window, cancel.CentreX(), cancel.CentreY());
    ASSERT_TRUE(WaitFor([&] { return State("makeVideoOpen") == "false"; }));

    // Record a tutorial... records (and hides the advanced items); shown again, it is ticked
    // and greyed while the recording runs.
    ASSERT_NO_FATAL_FAILURE(Choose("Record a tutorial...", "tutorials-menu-record"));
    ASSERT_TRUE(WaitFor([&] { return State("tutorialRecording") == "true"; }));
    Box bar;
    ASSERT_TRUE(Locate("tutorialrec/Stop and save", bar)) << list;
    qm::test::Screenshot(window, "tutorials-recording");
    qm::test::Key(*run, "ctrl+d");
    {
        const Box tutorials = OpenTutorialsMenu();
        Box record;
        ASSERT_TRUE(Locate("menu/Record a tutorial...", record, &tutorials)) << list;
        qm::test::MoveTo(*run, window, record.CentreX(), tutorials.CentreY());
        qm::test::MoveTo(*run, window, record.CentreX(), record.CentreY());
        // The recording draws every frame, so its tooltip comes in a few frames.
        ASSERT_TRUE(run->WaitForFrames(run->Frames() + 40));
        qm::test::Screenshot(window, "tutorials-menu-while-recording");
        qm::test::Click(*run, window, record.CentreX(), record.CentreY());
    }
    EXPECT_EQ(run->Send("tutorial.record_stop save=no"), "ok Thrown away.");
    EXPECT_EQ(State("tutorialRecording"), "false");

    // A click on the toolbar's empty end closes the menu.
    qm::test::Click(*run, window, 1000, 30);
    ASSERT_TRUE(WaitFor([&] { return ListControls().find("menu/Tutorials") == std::string::npos; }));

    // Play a run file... asks for the file and plays it.
    Answer({ runFile.string() });
    ASSERT_NO_FATAL_FAILURE(Choose("Play a run file...", "tutorials-menu-play-file"));
    ASSERT_TRUE(WaitFor([&] { return State("tutorialCaption") == "Played from a file"; }));
    qm::test::Screenshot(window, "tutorials-run-file");
    EXPECT_EQ(run->Send("tutorial.stop").rfind("ok", 0), 0u);
    EXPECT_TRUE(WaitFor([&] { return State("tutorialPlaying") == "false"; }));
    EXPECT_EQ(Close(*run), 0);
}

}
