// Scripts in the program object: command calls over the real command table, one undo step per
// run, the events raised from the program's state each frame, keys a handler takes (never
// Escape or F6), the status bar's item, script.stop and the idle wait.

#include "app/message_loop.h"
#include "app/section_fixture.h"
#include "app/test_host.h"
#include "support/mapped_click.h"
#include "support/window_frames.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

namespace {

using qm::ui::Key;

class ScriptingTest : public qm::test::SignedInTest {
protected:
    qm::test::ImGuiContextScope ui;

    void SetUp() override
    {
        SignedInTest::SetUp();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60;
        app.InitScripting();
    }

    qm::script::RunResult RunScript(const std::string& source, const std::string& name = "tidy")
    {
        return app.scriptEngine->Run(source, name, 30);
    }

    // One frame's events, with `down` held since this frame.
    void Frame(std::vector<Key> down = {})
    {
        ImGuiIO& io = ImGui::GetIO();
        for (bool& key : io.KeysDown)
            key = false;
        for (Key key : down)
            io.KeysDown[int(key)] = true;
        ImGui::NewFrame();
        app.RaiseScriptEvents();
        pressedAfter.clear();
        for (Key key : down)
            if (qm::ui::IsKeyPressed(key, false))
                pressedAfter.push_back(key);
        ImGui::EndFrame();
    }

    // The status bar item's width, measured inside a frame as the status bar does.
    float RunningWidth()
    {
        ImGui::NewFrame();
        const float width = app.DrawRunningScripts(true);
        ImGui::EndFrame();
        return width;
    }

    std::vector<Key> pressedAfter; // the keys the rest of the frame still saw go down
};

TEST_F(ScriptingTest, CommandsRunFromAScriptAreOneUndoStep)
{
    qm::script::RunResult result = RunScript("report.pupil.select{pupil = 2}\n"
                                             "report.section.set_text{section = 1, text = 'One.'}\n"
                                             "report.section.set_text{section = 2, text = 'Two.'}");
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(app.openClass.pupils[size_t(app.currentPupil)].forename, "Bob");
    ASSERT_FALSE(app.undo.done.empty());
    EXPECT_EQ(app.undo.done.back().name, "Script: tidy");
    EXPECT_EQ(app.undo.done.back().changes.size(), 2u);
    // A failing command stops the script with its reason; what it did before stays one step.
    const size_t steps = app.undo.done.size();
    result = RunScript("report.section.set_text{section = 1, text = 'Again.'}\nreport.pupil.select{pupil = 99}");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.line, 2);
    EXPECT_NE(result.message.find("pupil"), std::string::npos) << result.message;
    EXPECT_EQ(app.undo.done.size(), steps + 1);
}

TEST_F(ScriptingTest, EventsComeFromTheProgramsStateOncePerChange)
{
    ASSERT_TRUE(RunScript("report.on('pupil', function(n) print('pupil', n) if n == 3 then report.pupil.next() end end)\n"
                          "report.on('section', function(n) print('section', n) end)\n"
                          "report.on('change', function() print('change') end)")
                    .ok);
    Frame(); // the first frame only remembers
    EXPECT_TRUE(app.scriptOutput.empty());
    ASSERT_TRUE(app.RunCommand("pupil.select", { { "pupil", "3" } }).ok);
    Frame();
    // The handler's own move to the next pupil raises nothing more.
    EXPECT_EQ(app.scriptOutput, (std::vector<std::string> { "pupil\t3" }));
    Frame();
    EXPECT_EQ(app.scriptOutput.size(), 1u);
    ASSERT_TRUE(app.RunCommand("section.set_text", { { "text", "New." } }).ok);
    Frame();
    EXPECT_EQ(app.scriptOutput.back(), "change");
}

TEST_F(ScriptingTest, AKeyHandlerTakesKeysButNeverEscapeOrF6)
{
    ASSERT_TRUE(RunScript("report.on('key', function(k, ctrl) print(k, ctrl) return true end)").ok);
    Frame();
    Frame({ Key::F2 });
    EXPECT_EQ(app.scriptOutput.back(), "F2\tfalse");
    EXPECT_TRUE(pressedAfter.empty()); // taken from the program's shortcuts
    for (Key key : { Key::Escape, Key::F6 }) {
        Frame({ key });
        EXPECT_EQ(pressedAfter, std::vector<Key> { key }); // seen by the handler, kept by the program
    }
    EXPECT_EQ(app.scriptOutput.back(), "F6\tfalse");
    // While a text field takes the keyboard, letters reach no handler, function keys do.
    app.scriptOutput.clear();
    app.edit.editing = true;
    Frame({ Key::A });
    EXPECT_TRUE(app.scriptOutput.empty());
    Frame({ Key::F3 });
    EXPECT_EQ(app.scriptOutput, std::vector<std::string> { "F3\tfalse" });
    app.edit.editing = false;
}

TEST_F(ScriptingTest, StopEndsWhatScriptsLeftRunningAndTheIdleWaitFollows)
{
    const double idle = qm::IdleWaitSeconds(app, false, false, false);
    EXPECT_EQ(RunningWidth(), 0.0f);
    ASSERT_TRUE(RunScript("report.spawn(function() while true do report.wait(1) end end)\n"
                          "report.on('stop', function() print('tidy stops') end)")
                    .ok);
    ASSERT_TRUE(RunScript("report.on('change', function() end)", "other").ok);
    EXPECT_EQ(qm::IdleWaitSeconds(app, false, false, false), 0.03);
    EXPECT_GT(RunningWidth(), 0.0f);
    ASSERT_TRUE(RunScript("report.on('frame', function() end)", "framer").ok);
    EXPECT_EQ(qm::IdleWaitSeconds(app, false, false, false), -1);

    ASSERT_TRUE(app.RunCommand("script.stop", {}).ok);
    EXPECT_EQ(app.scriptOutput, std::vector<std::string> { "tidy stops" });
    EXPECT_TRUE(app.scriptEngine->LiveOwners().empty());
    EXPECT_EQ(RunningWidth(), 0.0f);
    EXPECT_EQ(qm::IdleWaitSeconds(app, false, false, false), idle);
}


TEST_F(ScriptingTest, TheStatusBarShowsRunningScriptsAndItsStopButtonStopsThem)
{
    qm::uimap::SetRecording(true);
    ImVec2 mouse(-100, -100);
    auto frame = [&] { qm::test::DrawHeadlessFrame(ImVec2(1200, 700), mouse, [&] { app.DrawStatusBar(); }); };
    auto stopButton = [&]() -> std::string {
        for (const qm::uimap::Control& control : qm::uimap::Controls())
            if (control.name.size() >= 5 && control.name.compare(control.name.size() - 5, 5, "/Stop") == 0)
                return control.name;
        return "";
    };
    frame();
    EXPECT_EQ(stopButton(), ""); // nothing running
    // A plug-in's handlers are never shown.
    app.scriptEngine->AddHandler("change", 0);
    const_cast<std::string&>(app.scriptEngine->Handlers().back().owner) = "plugin:p";
    frame();
    EXPECT_EQ(stopButton(), "");
    ASSERT_TRUE(RunScript("report.on('stop', function() print('stopped') end) report.spawn(function() report.wait(60) end)").ok);
    frame();
    const std::string name = stopButton();
    ASSERT_NE(name, "");
    EXPECT_TRUE(qm::test::ClickMapped(name, mouse, frame));
    EXPECT_EQ(app.scriptOutput, std::vector<std::string> { "stopped" });
    EXPECT_EQ(app.scriptEngine->LiveOwners(), std::vector<std::string> { "plugin:p" });
    EXPECT_STREQ(qm::lastCommandText, "script.stop");
    frame();
    EXPECT_EQ(stopButton(), "");
    qm::uimap::SetRecording(false);
}
}
