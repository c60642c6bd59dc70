// Help > Tutorials after its runs, headless: the advanced items that Ctrl+D shows (recording,
// a run file, a video), when each is offered, and what each does in the demonstration school
// and for a teacher signed in to a school, where the tutorial window is started instead (through
// the program's seam, so no second copy runs here).

#include "app/app.h"
#include "app/frame.h"
#include "app/imgui_compat.h"
#include "commands/command_line.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "support/demo_app.h"
#include "support/mapped_click.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/window_frames.h"
#include "tutorial/tutorial_window.h"
#include "tutorial/uimap.h"

#include "../app/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace qm;
using ui::Key;

namespace {

constexpr const char* kRecord = "Menu test/Record a tutorial...";
constexpr const char* kPlayFile = "Menu test/Play a run file...";
constexpr const char* kVideo = "Menu test/Make a video...";

class TutorialMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        qm::test::OpenDemoSchool(app, host);
        SetTutorialWindowStarter([this](const std::vector<std::string>& arguments) {
            started.push_back(arguments);
            return true;
        });
        DrawFrame(app);
        DrawFrame(app);
        uimap::SetRecording(true);
    }
    void TearDown() override
    {
        uimap::SetRecording(false);
        SetTutorialWindowStarter({});
    }

    // The Tutorials menu's items in a window of their own, as the Help menu draws them.
    void MenuFrame()
    {
        test::DrawHeadlessFrame(ImVec2(800, 900), mouse, [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 900));
            ImGui::Begin("Menu test");
            app.DrawTutorialsMenu();
            ImGui::End();
        });
    }

    bool Shown(const char* name)
    {
        MenuFrame();
        return uimap::Find(name).has_value();
    }

    bool Click(const char* name)
    {
        return test::ClickMapped(name, mouse, [&] { MenuFrame(); });
    }

    // Ctrl+D through the program's own frames.
    void CtrlD()
    {
        ImGuiIO& io = ImGui::GetIO();
        ui::AddKeyEvent(Key::LeftCtrl, true);
        io.KeyCtrl = true;
        ui::AddKeyEvent(Key::D, true);
        DrawFrame(app);
        ui::AddKeyEvent(Key::D, false);
        ui::AddKeyEvent(Key::LeftCtrl, false);
        io.KeyCtrl = false;
        DrawFrame(app);
        uimap::SetRecording(true);
    }

    // The command line the last tutorial window was started with ("" none).
    std::string TutorialWindowCommand() const
    {
        if (started.empty())
            return "";
        const std::vector<std::string>& arguments = started.back();
        for (size_t i = 0; i + 1 < arguments.size(); ++i)
            if (arguments[i] == "-run")
                return arguments[i + 1];
        return "(no -run)";
    }

    test::TempHome home;
    test::ImGuiContextScope context;
    test::TestHost host;
    App app;
    ImVec2 mouse = ImVec2(-100, -100);
    std::vector<std::vector<std::string>> started;
};

TEST_F(TutorialMenu, AdvancedItemsShowAfterCtrlDAndGoWhenATutorialStarts)
{
    for (const char* item : { kRecord, kPlayFile, kVideo })
        EXPECT_FALSE(Shown(item)) << item;
    CtrlD();
    ASSERT_TRUE(app.showAdvancedItems);
    for (const char* item : { kRecord, kPlayFile, kVideo })
        EXPECT_TRUE(Shown(item)) << item;

    // Each kind of start hides them again: a run played, a recording begun.
    std::string error;
    ASSERT_TRUE(app.StartTutorial("{\"title\":\"Short\"}\n{\"wait\":5}\n", error)) << error;
    for (const char* item : { kRecord, kPlayFile, kVideo })
        EXPECT_FALSE(Shown(item)) << item;
    app.EndTutorial("");
    uimap::SetRecording(true);
    CtrlD();
    ASSERT_TRUE(Shown(kRecord));
    ASSERT_TRUE(app.registry.Run("tutorial.record", {}).ok);
    EXPECT_FALSE(Shown(kRecord));
    EXPECT_FALSE(Shown(kVideo));
}

TEST_F(TutorialMenu, InTheDemonstrationSchoolEachItemDoesItsWorkHere)
{
    const std::filesystem::path runFile = home.Root() / "chosen.run";
    ASSERT_TRUE(WriteFileAtomic(runFile, "{\"title\":\"Chosen\"}\n{\"wait\":30}\n"));
    const std::filesystem::path answers = home.Root() / "answers.txt";
    ASSERT_TRUE(WriteFileAtomic(answers, runFile.string() + "\n\n"));
    test::ScopedEnv seam("QM_TEST_ANSWERS", answers.string().c_str());

    // Make a video... opens its window.
    CtrlD();
    ASSERT_TRUE(Click(kVideo));
    EXPECT_TRUE(app.makeVideo.open);
    app.makeVideo.open = false;

    // Play a run file... asks for the file at the start of the next frame and plays it.
    ASSERT_TRUE(Click(kPlayFile));
    EXPECT_FALSE(app.tutorial.playing); // not inside the menu
    app.RunPosted();
    EXPECT_TRUE(app.tutorial.playing);
    EXPECT_EQ(app.tutorial.run.title, "Chosen");
    EXPECT_TRUE(app.tutorial.fromFile);
    app.EndTutorial("");
    uimap::SetRecording(true);
    // Cancelled (the empty answer): nothing plays and nothing is said.
    CtrlD();
    app.ShowStatus("as it was");
    ASSERT_TRUE(Click(kPlayFile));
    app.RunPosted();
    EXPECT_FALSE(app.tutorial.playing);
    EXPECT_EQ(app.status, "as it was");

    // Record a tutorial... records, ticked while it does; it can't be chosen again meanwhile.
    ASSERT_TRUE(Click(kRecord));
    EXPECT_TRUE(app.recorder.recording);
    CtrlD();
    ASSERT_TRUE(Click(kRecord));
    EXPECT_TRUE(app.recorder.recording);
    // While recording, no video is begun either.
    ASSERT_TRUE(Click(kVideo));
    EXPECT_FALSE(app.makeVideo.open);
    EXPECT_EQ(app.registry.Run("tutorial.record_stop", { { "save", "no" } }).message, "Thrown away.");
    uimap::SetRecording(true); // the recording's end stopped it

    // While a video is being made, another isn't begun.
    app.video.making = true;
    ASSERT_TRUE(Click(kVideo));
    EXPECT_FALSE(app.makeVideo.open);
    app.video.making = false;
    EXPECT_TRUE(started.empty());
}

TEST_F(TutorialMenu, SignedInToASchoolTheItemsOpenTheTutorialWindowOrAreGreyed)
{
    const std::filesystem::path answers = home.Root() / "answers.txt";
    ASSERT_TRUE(WriteFileAtomic(answers, (home.Root() / "any.run").string() + "\n"));
    test::ScopedEnv seam("QM_TEST_ANSWERS", answers.string().c_str());
    app.signedInToSchool = true;
    CtrlD();

    const struct {
        const char* item;
        const char* command; // the tutorial window's command line; nullptr: greyed, nothing happens
    } cases[] = {
        { kRecord, "tutorial.record" },
        { kPlayFile, nullptr },
        { kVideo, "window.make_video" },
    };
    for (const auto& c : cases) {
        started.clear();
        app.ShowStatus("");
        ASSERT_TRUE(Click(c.item)) << c.item;
        app.RunPosted();
        if (c.command) {
            ASSERT_EQ(started.size(), 1u) << c.item;
            EXPECT_EQ(TutorialWindowCommand(), c.command) << c.item;
            const std::vector<std::string>& arguments = started.back();
            EXPECT_NE(std::find(arguments.begin(), arguments.end(), "-demo"), arguments.end());
            EXPECT_NE(std::find(arguments.begin(), arguments.end(), "-guest"), arguments.end());
            EXPECT_EQ(app.status.rfind("Opening the tutorial in a window of its own", 0), 0u) << app.status;
        } else {
            EXPECT_TRUE(started.empty()) << c.item;
            EXPECT_EQ(app.status, "") << c.item;
        }
        // Nothing starts in this copy.
        EXPECT_FALSE(app.recorder.recording) << c.item;
        EXPECT_FALSE(app.tutorial.playing) << c.item;
        EXPECT_FALSE(app.makeVideo.open) << c.item;
    }

    // Their commands, run here directly, refuse.
    const struct {
        const char* command;
        const char* message;
    } refusals[] = {
        { "window.make_video", "Videos are made in the demonstration school." },
        { "tutorial.record",
            "Tutorials are recorded in the demonstration school, so no real pupil's name goes into one. Sign out (Help > "
            "Sign out), choose Demonstration mode, then record." },
    };
    for (const auto& r : refusals) {
        const cmd::Result result = app.registry.Run(r.command, {});
        EXPECT_FALSE(result.ok) << r.command;
        EXPECT_EQ(result.message, r.message);
    }
    EXPECT_FALSE(app.recorder.recording);
    EXPECT_FALSE(app.makeVideo.open);
}

}
