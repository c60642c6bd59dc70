// The frame function and the UI thread's work list, headless.

#include "app/app.h"
#include "app/frame.h"
#include "app/imgui_compat.h"
#include "app/message_loop.h"
#include "app/theme.h"
#include "support/temp_home.h"
#include "test_host.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>

using qm::App;
using qm::DrawFrame;
using qm::test::ImGuiContextScope;
using qm::test::TestHost;

namespace {

// Runs DrawFrame against a test host. The order of the members matters: they are destroyed in
// reverse, so the app goes first, then the host it points to, and the ImGui context last.
class Frame : public ::testing::Test {
protected:
    void SetUp() override { app.host = &host; }
    ImGuiContextScope context;
    TestHost host;
    App app;
};

TEST_F(Frame, PostedWorkRunsAtTheStartOfTheNextFrameInOrder)
{
    std::vector<std::string> ran;
    app.Post([&] {
        ran.push_back("first");
        // Posted by posted work: waits for the frame after.
        app.Post([&] { ran.push_back("later"); });
    });
    app.Post([&] { ran.push_back("second"); });
    // Post only puts the work in the list; nothing runs until a frame is drawn.
    EXPECT_TRUE(ran.empty());

    DrawFrame(app);
    EXPECT_EQ(ran, (std::vector<std::string> { "first", "second" }));
    // Only the work present when the frame began was run. If the frame went on until the list was
    // empty, work that posts itself again would keep it from ever ending.
    EXPECT_EQ(app.posted.size(), 1u);

    DrawFrame(app);
    EXPECT_EQ(ran, (std::vector<std::string> { "first", "second", "later" }));
    EXPECT_TRUE(app.posted.empty());
}

TEST_F(Frame, FrameAskedForInsideAFrameReturnsAtOnce)
{
    // Starts at -1, which the nested call can't leave behind, so the check for 0 also fails if the
    // posted work never ran.
    int nestedFrames = -1;
    app.Post([&] {
        int before = app.frameCount;
        DrawFrame(app);
        nestedFrames = app.frameCount - before;
    });
    DrawFrame(app);
    EXPECT_EQ(nestedFrames, 0);
    EXPECT_EQ(app.frameCount, 1);
    EXPECT_FALSE(app.inFrame);
    // Counts the presents as well: an inner frame that drew without raising frameCount would show
    // up here.
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "RenderPresent"), 1);
}

TEST_F(Frame, StepsRunInTheirOrder)
{
    DrawFrame(app);
    // Read after a single frame, since each further frame adds its own calls to the list.
    EXPECT_EQ(host.calls, (std::vector<std::string> { "NewFrame", "RenderPresent" }));
    // The title is given after the present, and only when it changes.
    DrawFrame(app);
    DrawFrame(app);
    EXPECT_EQ(host.titles, (std::vector<std::string> { "Slatewise (release 0.1.0)" }));
}

TEST_F(Frame, ThemeIsAppliedOnTheFirstFrameAndSetsTheClearColour)
{
    EXPECT_TRUE(app.themeChanged);
    DrawFrame(app);
    EXPECT_FALSE(app.themeChanged);
    // The latest clear colour, as a fraction: 243 / 255 is about 0.953 for the light theme,
    // against 32 / 255, about 0.125, for the dark one below.
    EXPECT_FLOAT_EQ(host.clearColours.back()[0], 243.0f / 255.0f);
    EXPECT_FLOAT_EQ(host.clearColours.back()[3], 1.0f);

    app.settings.theme = 2;
    // The setting and the flag go together: the flag asks the next frame to apply the theme, and
    // that frame clears it again.
    app.themeChanged = true;
    DrawFrame(app);
    EXPECT_TRUE(qm::ui::darkTheme);
    EXPECT_FLOAT_EQ(host.clearColours.back()[1], 32.0f / 255.0f);
    // Goes back to the light theme, which checks the change in the other direction. darkTheme
    // isn't part of the app, so a dark value left there would outlast this test.
    app.settings.theme = 1;
    app.themeChanged = true;
    DrawFrame(app);
    EXPECT_FALSE(qm::ui::darkTheme);
}

TEST_F(Frame, FrameTimesWrapAfter120Frames)
{
    // Fills every place once. The 121st frame then lands on (121 - 1) % 120 = 0, the place of the
    // first.
    for (int i = 0; i < 120; ++i)
        DrawFrame(app);
    float first = app.frameTimes[0];
    // A mark no frame time can equal, so the check below fails if frame 121 writes anywhere else.
    app.frameTimes[0] = -1.0f;
    DrawFrame(app);
    EXPECT_EQ(app.frameCount, 121);
    // Frame 121 wrote over frame 1's place.
    EXPECT_EQ(app.frameTimes[0], (float)app.uiTime);
    EXPECT_GE(first, 0.0f);
}

TEST_F(Frame, DroppedFilesNoWindowTakesBecomeAHintOnTheThirdFrame)
{
    // The list is filled directly, without the host's drop call, and no window in this test asks
    // for the files.
    app.droppedFiles = { "/a.png", "/b.png", "/c.png" };
    DrawFrame(app);
    DrawFrame(app);
    // Two frames leave the list alone, which gives a window under the mouse time to take a file
    // before the hint appears.
    EXPECT_EQ(app.droppedFiles.size(), 3u);
    EXPECT_TRUE(app.status.empty());
    DrawFrame(app);
    EXPECT_TRUE(app.droppedFiles.empty());
    EXPECT_EQ(app.status, "Drop a picture onto a pupil's details, a teacher or class in Admin, or School details, to use it there.");
    EXPECT_GT(app.statusTime, 0.0);

    // Files that a window takes within two frames leave no hint.
    app.status.clear();
    // The host's drop sets this count to 0. Here the list is filled by hand, so the count has to
    // be set by hand too, or the new files could be taken for an older drop.
    app.framesSinceDrop = 0;
    app.droppedFiles = { "/d.png" };
    DrawFrame(app);
    // Emptying the list is all that a window's taking the file amounts to here. The two frames
    // after it go past the third, where the hint would have come.
    app.droppedFiles.clear(); // taken by a window in the second frame
    DrawFrame(app);
    DrawFrame(app);
    EXPECT_TRUE(app.status.empty());
}

TEST_F(Frame, PerformanceOverlayIsDrawnOnlyWhenSwitchedOn)
{
    auto overlayActive = [] {
        // With "###" only the part from there on makes up the window's ID, so it is found whatever
        // title is shown. The result is null until the window has been made once.
        ImGuiWindow* window = ImGui::FindWindowByName("###PerformanceOverlay");
        return window && window->WasActive;
    };
    DrawFrame(app);
    EXPECT_FALSE(overlayActive());
    app.settings.show_performance = true;
    DrawFrame(app);
    // The library copies Active into WasActive at the start of the next frame, so a window first
    // drawn in one frame shows as active here only after a second.
    DrawFrame(app);
    ASSERT_TRUE(overlayActive());
    // Top-right corner, 12 pixels in, inside the 800 x 600 display.
    ImGuiWindow* window = ImGui::FindWindowByName("###PerformanceOverlay");
    // Position plus width is the right edge, 800 - 12 = 788, whatever width the text gives the
    // overlay.
    EXPECT_FLOAT_EQ(window->Pos.x + window->Size.x, 800 - 12);
    EXPECT_FLOAT_EQ(window->Pos.y, 12);

    EXPECT_STREQ(qm::PerformanceRedrawText(false), "Redraws only on change");
    EXPECT_STREQ(qm::PerformanceRedrawText(true), "Redrawing continuously");
}

TEST_F(Frame, RedrawRequestLastsOneFrame)
{
    // The request comes from posted work, which runs ahead of the clearing, so this frame already
    // answers it and none is left over.
    app.Post([&] { app.redrawRequested = true; });
    DrawFrame(app);
    // Cleared at the start of the frame's windows; posted work ran before that.
    EXPECT_FALSE(app.redrawRequested);
}

TEST_F(Frame, LayoutResetDeletesTheLayoutFile)
{
    qm::test::TempDir folder;
    app.layoutPath = (folder / "layout.ini").string();
    // The stream is a temporary, closed at the end of this statement, so the file is written and
    // no longer open when the frame deletes it.
    std::ofstream(app.layoutPath) << "[Window][A]\nPos=1,1\n";
    app.resetLayoutRequested = true;
    DrawFrame(app);
    EXPECT_FALSE(app.resetLayoutRequested);
    EXPECT_TRUE(app.layoutNeedsBuilding);
    EXPECT_FALSE(std::filesystem::exists(app.layoutPath));
}

TEST_F(Frame, TabRowsSettingReachesTheDockOption)
{
    // Both values are tried, since the option might already have had one of them before the frame.
    app.settings.tab_rows = false;
    DrawFrame(app);
    EXPECT_FALSE(qm::ui::TabRows());
    app.settings.tab_rows = true;
    DrawFrame(app);
    EXPECT_TRUE(qm::ui::TabRows());
}

TEST(IdleWait, SleepsOnlyWhenNothingAnimates)
{
    // Each case changes a new App, gives the other three arguments of IdleWaitSeconds and names
    // the wait expected in seconds. A wait of -1 stands for any negative result, meaning the loop
    // doesn't sleep.
    struct Case {
        const char* name;
        std::function<void(App&)> set;
        bool wantTextInput;
        bool animating;
        bool controlsEvery;
        double wait;
    } cases[] = {
        { "idle", [](App&) { }, false, false, false, 0.5 },
        { "text input", [](App&) { }, true, false, false, 0.25 },
        { "continuous redraw", [](App& a) { a.settings.continuous_redraw = true; }, false, false, false, -1 },
        { "redraw requested", [](App& a) { a.redrawRequested = true; }, true, false, false, -1 },
        { "window animating", [](App&) { }, false, true, false, -1 },
        { "QM_CONTROLS_EVERY set", [](App&) { }, false, false, true, -1 },
        { "a tutorial playing", [](App& a) { a.tutorial.playing = true; }, false, false, false, -1 },
        { "a tutorial paused", [](App& a) { a.tutorial.playing = a.tutorial.paused = true; }, false, false, false, -1 },
        // The frames a command given at the start waits for are counted on the main screen only.
        { "a start command counting down", [](App& a) { a.tutorialHooks.countdown = 40; a.screen = 4; }, false, false, false, -1 },
        { "a start command on the sign-in screen", [](App& a) { a.tutorialHooks.countdown = 40; a.screen = 3; }, false, false, false, 0.5 },
        { "a start command that has run", [](App& a) { a.tutorialHooks.countdown = 0; a.screen = 4; }, false, false, false, 0.5 },
        // An animation that steps now and then wakes the loop at its next step.
        { "frame wanted soon", [](App& a) { a.WantFrameIn(0.2); }, false, false, false, 0.2 },
        { "frame wanted later than the wait", [](App& a) { a.WantFrameIn(0.4); }, true, false, false, 0.25 },
        { "the sooner of two", [](App& a) { a.WantFrameIn(0.3); a.WantFrameIn(0.1); a.WantFrameIn(0.2); }, false, false, false, 0.1 },
    };
    // The shortest wait wins. With text input the limit is 0.25, so a frame wanted in 0.4 still
    // gives 0.25; frames wanted in 0.3, 0.1 and 0.2 give 0.1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App fresh;
        c.set(fresh);
        double wait = qm::IdleWaitSeconds(fresh, c.wantTextInput, c.animating, c.controlsEvery);
        if (c.wait < 0)
            EXPECT_LT(wait, 0);
        else
            EXPECT_DOUBLE_EQ(wait, c.wait);
    }
}

TEST(IdleWait, WallClockAnimationsArePacedAndFixedStepsAreNot)
{
    // QM_CONTROLS_EVERY alone asks for pacing, yet the two frame-clock cases set it too and expect
    // none: a fixed step or a video being made overrules it.
    struct Case {
        const char* name;
        std::function<void(App&)> set;
        bool controlsEvery;
        bool paced;
    } cases[] = {
        { "idle", [](App&) { }, false, false },
        { "a tutorial playing", [](App& a) { a.tutorial.playing = true; }, false, true },
        { "a tutorial paused", [](App& a) { a.tutorial.playing = a.tutorial.paused = true; }, false, true },
        { "a tutorial recorded", [](App& a) { a.recorder.recording = true; }, false, true },
        { "a tutorial followed", [](App& a) { a.followAlong = true; }, false, true },
        { "an AI presenting", [](App& a) { a.aiPresentation.presenting = true; }, false, true },
        { "QM_CONTROLS_EVERY set", [](App&) { }, true, true },
        { "a start command counting down", [](App& a) { a.tutorialHooks.countdown = 40; a.screen = 4; }, false, true },
        // These clocks go by frames: each frame drawn as soon as it can be.
        { "a tutorial on a fixed step", [](App& a) { a.tutorial.playing = true; a.tutorial.fixedStep = 0.1; }, true, false },
        { "a video being made", [](App& a) { a.tutorial.playing = a.video.making = true; }, true, false },
        // Continuous redrawing is the user's own measure of the frame rate.
        { "continuous redraw", [](App& a) { a.settings.continuous_redraw = true; }, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        App fresh;
        c.set(fresh);
        EXPECT_EQ(qm::PacedToDisplayRate(fresh, c.controlsEvery), c.paced);
    }
}

TEST(IdleWait, AListOfTheControlsIsWrittenOnTimeAndItsFramesFollowAtOnce)
{
    ImGuiContextScope context; // the list's delay is on the UI clock, 0 before the first frame
    App app;
    // Two frames are still to come, but not before 0.3 on a clock that stands at 0. The usual 0.5
    // is therefore cut to 0.3, and nothing needs pacing while the loop sleeps.
    app.tutorialHooks.framesLeft = 2;
    app.tutorialHooks.timeDue = 0.3;
    EXPECT_DOUBLE_EQ(qm::IdleWaitSeconds(app, false, false, false), 0.3);
    EXPECT_FALSE(qm::PacedToDisplayRate(app, false));
    // Now due: the remaining frames follow without sleep, but at the display's rate.
    app.tutorialHooks.timeDue = 0;
    EXPECT_LT(qm::IdleWaitSeconds(app, false, false, false), 0);
    EXPECT_TRUE(qm::PacedToDisplayRate(app, false));
    // With no frames left the wait is back at the idle 0.5.
    app.tutorialHooks.framesLeft = 0;
    EXPECT_DOUBLE_EQ(qm::IdleWaitSeconds(app, false, false, false), 0.5);
}

TEST(ImGuiCompat, NamedKeysAndChords)
{
    ImGuiContextScope context;
    ImGuiIO& io = ImGui::GetIO();
    // There is no host here, so the test itself supplies the display size and time step that
    // NewFrame needs.
    io.DisplaySize = ImVec2(100, 100);
    io.DeltaTime = 1.0f / 60.0f;
    // An empty frame first, with no key down, so that the next one sees S going down as a change.
    ImGui::NewFrame();
    ImGui::EndFrame();

    // Keys are given between frames, because NewFrame is where the library works out which ones
    // went down.
    qm::ui::AddKeyEvent(qm::ui::Key::LeftCtrl, true);
    qm::ui::AddKeyEvent(qm::ui::Key::S, true);
    ImGui::NewFrame();
    EXPECT_TRUE(qm::ui::IsKeyDown(qm::ui::Key::S));
    EXPECT_TRUE(qm::ui::IsKeyPressed(qm::ui::Key::S, false));
    EXPECT_TRUE(qm::ui::Shortcut(qm::ui::Chord(qm::ui::Mod::Ctrl, qm::ui::Key::S)));
    // Exactly its modifiers: Ctrl+Shift+S is another chord, S alone too.
    EXPECT_FALSE(qm::ui::Shortcut(qm::ui::Chord(qm::ui::Mod::Ctrl | qm::ui::Mod::Shift, qm::ui::Key::S)));
    // A bare key is a chord without modifiers, so the Ctrl held down rules it out.
    EXPECT_FALSE(qm::ui::Shortcut((int)qm::ui::Key::S));
    EXPECT_FALSE(qm::ui::IsKeyPressed(qm::ui::Key::F1));
    ImGui::EndFrame();

    // Held on: pressed only in the frame it went down.
    ImGui::NewFrame();
    // No key-up was given, so S still counts as down. The false in the next check turns key repeat
    // off, which could otherwise report a held key as pressed again.
    EXPECT_TRUE(qm::ui::IsKeyDown(qm::ui::Key::S));
    EXPECT_FALSE(qm::ui::IsKeyPressed(qm::ui::Key::S, false));
    ImGui::EndFrame();
}

}
