// run-under: with-display
// End-to-end: the tutorial player in the real program. Each built-in run plays to its end in
// the demonstration school, started by QM_RUN_COMMAND, with tutorial-result.txt read after;
// the user's keys and mouse reach the player while the tour plays (Esc stops it, Space pauses
// and plays on, a quick sweep of the mouse takes over); and a teacher signed in to the
// stand-in school server gets a tutorial of the Tutorials menu in a second window that keeps
// nothing.

#include "app/slatewise_run.h"
#include "app/teacher_run.h"

#include "foundation/files.h"
#include "tutorial/tutorial_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

using qm::test::RunTool;
using qm::test::SlatewiseRun;
using qm::test::WaitFor;

namespace {

constexpr const char* kDemoTitle = qm::test::kDemoSignedInTitle;
const char* kGuestEnding = " - tutorial window (nothing here is kept)";

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
};

// The control `name` in a list of controls ("name\tx,y wxh" a line).
bool FindControl(const std::string& list, const std::string& name, Box& box)
{
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.rfind('\t');
        if (tab == std::string::npos || line.compare(0, tab, name) != 0 || tab != name.size())
            continue;
        return std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &box.x, &box.y, &box.w, &box.h) == 4;
    }
    return false;
}

std::string FileText(const std::filesystem::path& path)
{
    std::string text;
    (void)qm::ReadFile(path, text);
    return text;
}

// [SECTION] The built-in runs

struct BuiltinCase {
    const char* id;
    const char* question; // a command line asked once the run has ended ("" none)
    const char* answer;   // text its answer holds
};

class BuiltinRun : public qm::test::SlatewiseProgramTest, public ::testing::WithParamInterface<BuiltinCase> { };

TEST_P(BuiltinRun, PlaysToTheEnd)
{
    const BuiltinCase& c = GetParam();
    // Each run plays on a fixed step with no voice: what is checked is that every event finds its
    // control and the run ends where it should, which doesn't need the wall clock's pace (the
    // caption voice and the live clock have runs of their own).
    WriteSettings("animations=false\ntutorial_voice=off\n");
    auto run = Start({ "-demo" }, { { "QM_RUN_COMMAND", std::string("tutorial.play fixed=10 name=") + c.id } }, {},
        qm::test::CommandChannel::On);
    const std::filesystem::path result = home.DataHome() / "Slatewise" / "tutorial-result.txt";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(result) || run->Exited(); })) << run->StandardError();
    EXPECT_EQ(FileText(result), "Tutorial finished.\n") << run->StandardError();

    const qm::json::Value state = run->State();
    EXPECT_EQ(state.Get("screen").Text(), "4");
    EXPECT_EQ(state.Get("tutorialPlaying").Text(), "false");
    EXPECT_EQ(state.Get("status").Text(), "Tutorial finished.");
    if (*c.question) {
        const std::string answer = run->Send(c.question);
        EXPECT_EQ(answer.rfind("ok ", 0), 0u) << answer;
        EXPECT_NE(answer.find(c.answer), std::string::npos) << answer;
    }
    EXPECT_EQ(Close(*run), 0);
}

INSTANTIATE_TEST_SUITE_P(Tutorials, BuiltinRun,
    ::testing::Values(BuiltinCase { "tour", "info.pupil", "Amara" },
        BuiltinCase { "start", "info.class", "" },
        BuiltinCase { "banks", "", "" },
        BuiltinCase { "markup", "info.report section=2", "enjoys drama" },
        BuiltinCase { "batchscribe", "", "" },
        BuiltinCase { "progress", "", "" },
        BuiltinCase { "printing", "", "" },
        BuiltinCase { "layouts", "", "" },
        BuiltinCase { "admin", "", "" }),
    [](const ::testing::TestParamInfo<BuiltinCase>& info) { return std::string(info.param.id); });

// [SECTION] The user's input while the tour plays

using PlayerInputRun = qm::test::SlatewiseProgramTest;

TEST_F(PlayerInputRun, EscStopsSpacePausesAndASweepTakesOver)
{
    WriteSettings("animations=false\n");
    auto run = Start({ "-demo" }, {}, {}, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow(kDemoTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    const auto state = [&](const char* name) { return run->State().Get(name).Text(); };

    // Esc.
    ASSERT_EQ(run->Send("tutorial.play name=tour").rfind("ok", 0), 0u);
    EXPECT_EQ(state("tutorialPlaying"), "true");
    // A chapter change, for a person to look at.
    ASSERT_TRUE(WaitFor([&] { return state("tutorialChapter") == "Writing on the page"; }));
    qm::test::Screenshot(window, "tutorial-tour-writing");
    qm::test::Key(*run, "Escape");
    ASSERT_TRUE(WaitFor([&] { return state("tutorialPlaying") == "false"; }));
    EXPECT_EQ(state("tutorialMessage"), "Tutorial stopped.");
    EXPECT_EQ(state("status"), "Tutorial stopped.");

    // Space pauses: the event stands still while the clock moves on; Space again plays on.
    ASSERT_EQ(run->Send("tutorial.play name=tour").rfind("ok", 0), 0u);
    qm::test::Key(*run, "space");
    ASSERT_TRUE(WaitFor([&] { return state("tutorialPaused") == "true"; }));
    const std::string at = state("tutorialEvent");
    ASSERT_EQ(run->Send("@clock 30"), "ok");
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 5));
    EXPECT_EQ(state("tutorialEvent"), at);
    EXPECT_EQ(state("tutorialPlaying"), "true");
    qm::test::Key(*run, "space");
    ASSERT_TRUE(WaitFor([&] { return state("tutorialPaused") == "false"; }));
    EXPECT_EQ(state("tutorialPlaying"), "true");

    // After the 2 s of grace, 400 px in one quick sweep takes over.
    ASSERT_EQ(run->Send("@clock 3"), "ok");
    RunTool({ "xdotool", "mousemove", "--window", std::to_string(window), "100", "300", "mousemove", "--window",
        std::to_string(window), "500", "300" });
    ASSERT_TRUE(WaitFor([&] { return state("tutorialPlaying") == "false"; }));
    EXPECT_EQ(state("tutorialMessage"), "You've taken over: carry on from here.");
    EXPECT_EQ(Close(*run), 0);
}

TEST_F(PlayerInputRun, FailingRunsEndWithTheirReasonInTheResultFile)
{
    const std::filesystem::path runFile = home.Root() / "missing.run";
    std::ofstream(runFile) << "{\"title\":\"Missing\"}\n{\"click\":\"Nowhere/none\"}\n";
    WriteSettings("animations=false\n");
    auto run = Start({ "-demo" }, { { "QM_RUN_COMMAND", "tutorial.play file=" + runFile.string() } }, {},
        qm::test::CommandChannel::On);
    const std::filesystem::path result = home.DataHome() / "Slatewise" / "tutorial-result.txt";
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(result) || run->Exited(); })) << run->StandardError();
    EXPECT_EQ(FileText(result),
        "The tutorial stopped at line 2: the control \"Nowhere/none\" isn't on screen (the program may have changed).\n");

    // A command that doesn't exist fails before anything plays.
    std::filesystem::remove(result);
    ASSERT_EQ(Close(*run), 0);
    auto second = Start({ "-demo" }, { { "QM_RUN_COMMAND", "no.such" } }, {}, qm::test::CommandChannel::On);
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(result) || second->Exited(); })) << second->StandardError();
    EXPECT_EQ(FileText(result).rfind("Failed: ", 0), 0u) << FileText(result);
    EXPECT_EQ(Close(*second), 0);
}

// [SECTION] The tutorial window

using TutorialWindowRun = qm::test::TeacherRunTest;

TEST_F(TutorialWindowRun, ASignedInTeacherGetsATutorialInASecondWindowThatKeepsNothing)
{
    // A short run of the teacher's own, which the menu lists after the built-in ones: what is
    // checked is the second window, not what the run shows, so it needn't be the whole tour.
    const std::filesystem::path own = home.ConfigHome() / "Slatewise" / "tutorials" / "Three captions.run";
    std::filesystem::create_directories(own.parent_path());
    std::ofstream(own) << "{\"title\":\"Three captions\"}\n"
                          "{\"caption\":\"On the left are the pupils of your class.\"}\n"
                          "{\"point\":\"toolbar/Help\"}\n"
                          "{\"caption\":\"Along the top are the Manager, Save and Print.\"}\n"
                          "{\"caption\":\"That is all for now.\"}\n";
    // Both copies list their controls every half second in the one Local folder; only the
    // tutorial window has the popup's buttons.
    auto run = StartSignedIn({ { "QM_CONTROLS_EVERY", "0.5" } });
    Window window = x.WaitForWindow(qm::test::kTeacherSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    const std::filesystem::path controls = home.DataHome() / "Slatewise" / "controls.txt";
    const auto waitFor = [&](const std::string& name, Box& box) {
        return WaitFor([&] { return FindControl(FileText(controls), name, box); });
    };

    // The first copy has written its layout once (the UI library saves it a few seconds after
    // the windows first appear), so that the file holds still from here on.
    ASSERT_TRUE(WaitFor([&] { return !FileText(LayoutFile()).empty(); }));
    Box help;
    ASSERT_TRUE(waitFor("toolbar/Help", help));
    qm::test::Click(*run, window, help.x + help.w / 2, help.y + help.h / 2);
    Box tutorials;
    ASSERT_TRUE(waitFor("menu/Tutorials", tutorials));
    qm::test::MoveTo(*run, window, tutorials.x + tutorials.w / 2, tutorials.y + tutorials.h / 2);
    Box tutorial;
    ASSERT_TRUE(waitFor("menu/Three captions", tutorial));
    qm::test::Screenshot(window, "tutorial-window-menu");
    qm::test::Click(*run, window, tutorial.x + tutorial.w / 2, tutorial.y + tutorial.h / 2);

    // The second copy, in the demonstration school.
    Window guest = x.WaitForWindow(kDemoTitle);
    ASSERT_NE(guest, 0u);
    std::string title;
    {
        char* name = nullptr;
        if (XFetchName(x.Get(), guest, &name) && name) {
            title = name;
            XFree(name);
        }
    }
    EXPECT_GE(title.size(), std::string(kGuestEnding).size());
    EXPECT_EQ(title.substr(title.size() - std::string(kGuestEnding).size()), kGuestEnding) << title;
    // The first copy saved its settings before starting it; from here on nothing changes them.
    const std::string settingsBefore = FileText(SettingsFile());
    const std::string layoutBefore = FileText(LayoutFile());
    EXPECT_FALSE(settingsBefore.empty());

    Box close;
    ASSERT_TRUE(waitFor("Tutorial finished/Close this window", close));
    qm::test::Screenshot(guest, "tutorial-window-finished");
    RunTool({ "xdotool", "mousemove", "--window", std::to_string(guest), std::to_string(close.x + close.w / 2),
        std::to_string(close.y + close.h / 2), "click", "1" });
    EXPECT_TRUE(WaitFor([&] { return x.FindWindow(kDemoTitle) == 0; }));

    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3));
    qm::test::Screenshot(window, "tutorial-window-first-copy");
    EXPECT_EQ(FileText(SettingsFile()), settingsBefore);
    EXPECT_EQ(FileText(LayoutFile()), layoutBefore);
    // The first copy is still signed in to the school, its work as it was.
    const qm::json::Value state = run->State();
    EXPECT_EQ(state.Get("signedIn").Text(), "true");
    EXPECT_EQ(state.Get("tutorialPlaying").Text(), "false");
    EXPECT_EQ(state.Get("unsaved").Text(), "false");
    EXPECT_EQ(Close(*run), 0);
}

}
