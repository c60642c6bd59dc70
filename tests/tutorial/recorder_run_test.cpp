// run-under: with-display
// End-to-end: a tutorial recorded in the real program, in the demonstration school, driven
// with xdotool as a teacher works it (the recorder's bar moved out of the way, a pupil and a
// section clicked, typing with a Backspace, Tab and Ctrl+Z, a caption and a chapter from the
// bar, "Stop and save"); then the saved run played in a fresh copy of the program on a fresh
// data folder, which ends with the school as the recording left it.

#include "app/slatewise_run.h"

#include "commands/command_line.h"
#include "foundation/files.h"
#include "tutorial/tutorial_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

using qm::test::RunTool;
using qm::test::WaitFor;

namespace {

constexpr const char* kDemoTitle = qm::test::kDemoSignedInTitle;

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int CentreX() const { return x + w / 2; }
    int CentreY() const { return y + h / 2; }
};

// The control `name` in a list of controls ("name\tx,y wxh" a line).
bool FindControl(const std::string& list, const std::string& name, Box& box)
{
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.rfind('\t');
        if (tab == std::string::npos || tab != name.size() || line.compare(0, tab, name) != 0)
            continue;
        return std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &box.x, &box.y, &box.w, &box.h) == 4;
    }
    return false;
}

std::vector<std::string> Describe(const qm::TutorialRun& run)
{
    std::vector<std::string> out;
    for (const qm::TutorialEvent& e : run.events) {
        switch (e.kind) {
        case qm::TutorialEvent::kClick:
            out.push_back("click " + e.target);
            break;
        case qm::TutorialEvent::kType:
            out.push_back("type " + e.target + ": " + e.text);
            break;
        case qm::TutorialEvent::kKey:
            out.push_back("key " + e.chord);
            break;
        case qm::TutorialEvent::kCaption:
            out.push_back("caption " + e.text);
            break;
        case qm::TutorialEvent::kChapter:
            out.push_back("chapter " + e.text);
            break;
        default:
            out.push_back("other " + std::to_string(int(e.kind)));
            break;
        }
    }
    return out;
}

// What the school holds for the pupil on screen: who it is and the texts of their sections.
std::string SchoolNow(qm::test::SlatewiseRun& run)
{
    const qm::json::Value state = run.State();
    std::string out = "pupil " + state.Get("pupil").Text() + "\n";
    for (const qm::json::Value& text : state.Get("texts").items)
        out += text.Text() + "\n";
    return out;
}

using RecorderRun = qm::test::SlatewiseProgramTest;

TEST_F(RecorderRun, WhatATeacherDoesPlaysBackOnAFreshDataFolder)
{
    WriteSettings("animations=false\n");
    auto run = Start({ "-demo" }, { { "QM_CONTROLS_EVERY", "0.5" } }, {}, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow(kDemoTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    const std::filesystem::path controls = home.DataHome() / "Slatewise" / "controls.txt";
    const auto state = [&](const char* name) { return run->State().Get(name).Text(); };
    const auto find = [&](const std::string& name, Box& box) {
        return WaitFor([&] { return FindControl(qm::test::ReadText(controls), name, box); });
    };
    const auto click = [&](const std::string& name) {
        Box box;
        ASSERT_TRUE(find(name, box)) << name;
        qm::test::Click(*run, window, box.CentreX(), box.CentreY());
    };

    // 1. Started through the command channel, the bar sits at the window's bottom right.
    ASSERT_EQ(run->Send("tutorial.record").rfind("ok", 0), 0u);
    EXPECT_EQ(state("tutorialRecording"), "true");
    Box bar;
    ASSERT_TRUE(find("tutorialrec/window", bar));
    const auto size = x.GeometryOf(window);
    EXPECT_EQ(bar.x + bar.w, int(size.width) - 12);
    EXPECT_EQ(bar.y + bar.h, int(size.height) - 40);
    EXPECT_EQ(bar.w, 520);
    qm::test::Screenshot(window, "recorder-bar-first-place");

    // 2. Moved by its title bar up over the report page: the drag isn't recorded.
    qm::test::MoveTo(*run, window, bar.x + 150, bar.y + 10);
    qm::test::MouseButton(*run, 1, true);
    qm::test::MoveTo(*run, window, bar.x + 100, bar.y - 200);
    qm::test::MoveTo(*run, window, bar.x + 50, bar.y - 440);
    qm::test::MouseButton(*run, 1, false);
    Box moved;
    ASSERT_TRUE(WaitFor([&] {
        return FindControl(qm::test::ReadText(controls), "tutorialrec/window", moved) && moved.y < bar.y - 400;
    }));
    EXPECT_EQ(moved.x, bar.x - 100);
    EXPECT_EQ(moved.y, bar.y - 450);
    qm::test::Screenshot(window, "recorder-bar-moved");
    EXPECT_EQ(state("tutorialRecordedEvents"), "0");

    // 3. The next pupil, a section's text, typing with a Backspace, Tab and Ctrl+Z.
    click("Pupils/Ashworth, Ben");
    ASSERT_TRUE(WaitFor([&] { return state("pupil") == "1" || run->Exited(); }));
    ASSERT_FALSE(run->Exited()) << run->StandardError();
    click("Section/markup");
    qm::test::Type(*run, "Ann reads welx");
    qm::test::Key(*run, "BackSpace");
    qm::test::Type(*run, "l.");
    qm::test::Key(*run, "Tab");
    qm::test::Key(*run, "ctrl+z");

    // 4. A caption and a chapter from the bar, then Stop and save.
    click("tutorialrec/reccaption");
    qm::test::Type(*run, "Ann's report");
    click("tutorialrec/Add caption");
    click("tutorialrec/reccaption");
    qm::test::Type(*run, "Writing");
    click("tutorialrec/Add chapter");
    ASSERT_TRUE(WaitFor([&] { return state("tutorialRecordedEvents") == "7"; })) << state("tutorialRecordedEvents");
    const std::string after = SchoolNow(*run);
    EXPECT_NE(after.find("Ann reads well"), std::string::npos) << after;
    const std::string sectionAfter = run->Send("info.report");
    click("tutorialrec/Stop and save");
    ASSERT_TRUE(WaitFor([&] { return state("tutorialRecording") == "false"; }));
    EXPECT_EQ(state("status"), "Saved \"My tutorial.run\": it's in Help > Tutorials.");
    EXPECT_EQ(Close(*run), 0);

    // 5. The run holds what was done, and nothing of the bar's own clicks and typing.
    const std::filesystem::path saved = home.ConfigHome() / "Slatewise" / "tutorials" / "My tutorial.run";
    std::string text;
    ASSERT_TRUE(qm::ReadFile(saved, text)) << saved;
    qm::TutorialRun recorded;
    std::string error;
    ASSERT_TRUE(qm::ParseTutorialRun(text, recorded, error)) << error << "\n" << text;
    EXPECT_EQ(recorded.title, "My tutorial");
    const std::vector<std::string> expected = { "click Pupils/Ashworth, Ben", "click Section/markup",
        "type Section/markup: Ann reads well.", "key Tab", "key Ctrl+Z", "caption Ann's report", "chapter Writing" };
    EXPECT_EQ(Describe(recorded), expected) << text;
    for (const qm::TutorialEvent& event : recorded.events) {
        EXPECT_GE(event.pause, 0) << text;
        EXPECT_LE(event.pause, 4) << text;
    }

    // 6. Played in a fresh copy on a fresh data folder, it leaves the school as it was left.
    qm::test::TempDir fresh;
    std::filesystem::create_directories(fresh / "Settings" / "tutorials");
    const std::filesystem::path copied = fresh / "Settings" / "tutorials" / "My tutorial.run";
    std::filesystem::copy_file(saved, copied);
    ASSERT_TRUE(qm::WriteFileAtomic(fresh / "Settings" / "settings.ini", "animations=false\ntutorial_voice=off\n"));
    auto second = Start({ "-demo", "--data-dir", fresh.Path().string() }, {}, {}, qm::test::CommandChannel::On);
    Window again = x.WaitForWindow(kDemoTitle);
    ASSERT_NE(again, 0u) << second->StandardError();
    ASSERT_TRUE(second->WaitForFrames(5)) << second->StandardError();
    ASSERT_NE(SchoolNow(*second), after);
    // On a fixed step: what is checked is where the run leaves the school, not its pace.
    const std::string played
        = second->Send(qm::cmd::FormatLine("tutorial.play", { { "fixed", "10" }, { "file", copied.string() } }));
    ASSERT_EQ(played.rfind("ok", 0), 0u) << played;
    ASSERT_TRUE(WaitFor([&] { return second->State().Get("tutorialPlaying").Text() == "false"; }));
    EXPECT_EQ(second->State().Get("tutorialMessage").Text(), "Tutorial finished.");
    EXPECT_EQ(SchoolNow(*second), after);
    EXPECT_EQ(second->Send("info.report"), sectionAfter);
    EXPECT_EQ(Close(*second), 0);
}

}
