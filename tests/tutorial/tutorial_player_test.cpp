// The tutorial player, headless: its pointer and key arithmetic as tables, and whole runs
// played through the program's frames in the demonstration school on a fixed step of 1/30 s,
// so that every time below is a count of frames.

#include "app/app.h"
#include "app/frame.h"
#include "app/imgui_compat.h"
#include "foundation/files.h"
#include "page/open_class_layout.h"
#include "platform/folders.h"
#include "school/demo_school.h"
#include "support/demo_app.h"
#include "support/mapped_click.h"
#include "support/scoped_env.h"
#include "support/window_frames.h"
#include "support/temp_home.h"
#include "tutorial/tutorial_player.h"
#include "tutorial/uimap.h"
#include "writing/page_clicks.h"

#include "../app/test_host.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cmath>
#include <filesystem>

using namespace qm;
using ui::Key;

namespace {

// [SECTION] Arithmetic

TEST(TutorialPointer, EasedProgressStartsFastAndSettles)
{
    // The values fit 1 - (1 - v)^3 * (1 + 1.5v), held to 0..1 outside that range. At v = 0.5 this
    // is 1 - 0.125 * 1.75 = 0.78125, so more than three quarters of the way is done in half the
    // time.
    const struct {
        double v;
        double e;
    } cases[] = {
        { -1, 0 }, { 0, 0 }, { 0.25, 1 - 0.421875 * 1.375 }, { 0.5, 1 - 0.125 * 1.75 }, { 1, 1 }, { 2, 1 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(TutorialEase(c.v), c.e, 1e-12) << c.v;
    // It never goes back.
    double last = 0;
    for (int i = 0; i <= 100; ++i) {
        const double e = TutorialEase(i / 100.0);
        EXPECT_GE(e, last) << i;
        last = e;
    }
}

// The curve has one control point, set off from the middle of the line by 12% of its length in
// these cases: 200 px gives 24. Halfway, the curve is half that far out, so y = 0.25 * 100 + 0.5 *
// 124 + 0.25 * 100 = 112.
TEST(TutorialPointer, CurveBendsToTheSideOfTheLine)
{
    const ImVec2 a(100, 100);
    const ImVec2 b(300, 100);
    const ImVec2 start = TutorialCurvePoint(a, b, 0);
    const ImVec2 end = TutorialCurvePoint(a, b, 1);
    EXPECT_FLOAT_EQ(start.x, 100);
    EXPECT_FLOAT_EQ(start.y, 100);
    EXPECT_FLOAT_EQ(end.x, 300);
    EXPECT_FLOAT_EQ(end.y, 100);
    // Control point (200, 124): halfway the curve is at a quarter of the way out.
    const ImVec2 middle = TutorialCurvePoint(a, b, 0.5);
    EXPECT_FLOAT_EQ(middle.x, 200);
    EXPECT_FLOAT_EQ(middle.y, 112);
    // Upwards, it bends the other way.
    const ImVec2 up = TutorialCurvePoint(ImVec2(0, 200), ImVec2(0, 0), 0.5);
    EXPECT_FLOAT_EQ(up.x, 12);
    EXPECT_FLOAT_EQ(up.y, 100);
}

TEST(TutorialPointer, PointingTimeGrowsWithDistanceOverSize)
{
    // The time is 0.25 + 0.16 * log2(1 + distance / size), where size is the smaller side but at
    // least 8. For 60 px to a target of 100 by 20 that is log2(1 + 3) = 2, so 0.57 s. The row of a
    // million pixels would come to about 2.9 s and is cut to 1.6.
    const struct {
        double distance, width, height, seconds;
    } cases[] = {
        { 0, 40, 20, 0.25 },                         // already there
        { 20, 40, 20, 0.25 + 0.16 },                 // one size away: log2(2)
        { 60, 100, 20, 0.25 + 0.16 * 2 },            // the smaller side counts
        { 24, 2, 2, 0.25 + 0.16 * 2 },               // at least 8 px
        { 1e6, 10, 10, 1.6 },                        // capped
        { -5, 10, 10, 0.25 },                        // negative counts as 0
    };
    for (const auto& c : cases)
        EXPECT_NEAR(TutorialPointingTime(c.distance, c.width, c.height), c.seconds, 1e-12) << c.distance;
}

// The generator's state is the caller's and moves on with each call, so one seed gives the same
// rhythm each time. The states are fixed along with the delays, because another generator could
// give the same few rounded delays and then drift away.
TEST(TutorialPointer, TypingRhythmFollowsItsSeed)
{
    uint32_t random = 12345;
    const double delays[] = { 0.086, 0.056, 0.085, 0.098, 0.095 };
    const uint32_t states[] = { 3554416254u, 2802067423u, 3596950572u, 229283573u, 3256818826u };
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(NextTypingDelay(random), delays[i], 1e-12) << i;
        EXPECT_EQ(random, states[i]) << i;
    }
}

TEST(TutorialPointer, CharacterLengthsAndReadingTime)
{
    // The length is told from the first byte alone. A byte that can't start a character counts as
    // 1, so a loop stepping through broken text still moves on.
    EXPECT_EQ(Utf8CharacterLength('a'), 1);
    EXPECT_EQ(Utf8CharacterLength(0xC3), 2);
    EXPECT_EQ(Utf8CharacterLength(0xE2), 3);
    EXPECT_EQ(Utf8CharacterLength(0xF0), 4);
    EXPECT_EQ(Utf8CharacterLength(0x80), 1); // a stray continuation byte
    EXPECT_EQ(Utf8CharacterLength(0xFF), 1);

    // The time is 0.32 s a word and never below 1.4 s: two words would be 0.64 and get 1.4, five
    // get 1.6 and ten get 3.2. Tabs and line feeds part words as blanks do, and blanks at the ends
    // add none.
    EXPECT_DOUBLE_EQ(CaptionReadingTime(""), 1.4);
    EXPECT_DOUBLE_EQ(CaptionReadingTime("Two words"), 1.4);
    EXPECT_DOUBLE_EQ(CaptionReadingTime(" one\ttwo\nthree four five "), 1.6);
    EXPECT_DOUBLE_EQ(CaptionReadingTime("a b c d e f g h i j"), 3.2);
}

// The modifiers come out as Ctrl, Shift, Alt whatever their order in the text, and the key itself
// last. In "Ctrl++" the second plus is the key; "Ctrl+" has no key, and that gives an empty list
// just as an unknown name does.
TEST(TutorialKeys, ChordsHoldModifiersFirst)
{
    const auto codes = [](std::initializer_list<Key> keys) {
        std::vector<int32_t> out;
        for (Key key : keys)
            out.push_back((int32_t)key);
        return out;
    };
    const struct {
        const char* chord;
        std::vector<int32_t> keys;
    } cases[] = {
        { "Ctrl+Z", codes({ Key::LeftCtrl, Key::Z }) },
        { "Alt+Shift+Ctrl+S", codes({ Key::LeftCtrl, Key::LeftShift, Key::LeftAlt, Key::S }) },
        { "Shift+;", codes({ Key::LeftShift, Key::Semicolon }) },
        { "Ctrl+End", codes({ Key::LeftCtrl, Key::End }) },
        { "Escape", codes({ Key::Escape }) },
        { "F12", codes({ Key::F12 }) },
        { "PageDown", codes({ Key::PageDown }) },
        { "Left", codes({ Key::LeftArrow }) },
        { "Down", codes({ Key::DownArrow }) },
        { "7", codes({ Key::Num7 }) },
        { "`", codes({ Key::GraveAccent }) },
        { "Ctrl++", codes({ Key::LeftCtrl, Key::KeypadAdd }) },
        { "Ctrl+", {} },
        { "Banana", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TutorialChordKeys(c.chord), c.keys) << c.chord;
}

// [SECTION] Runs played through the program's frames

class TutorialPlayer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These runs are about the player: their captions show for their reading time, unspoken.
        qm::test::OpenDemoSchool(app, host);
        Frame();
        Frame();
    }
    // A run turns recording on, and some tests here return while one is still playing. The switch
    // isn't part of `app`, so it has to be turned off by hand for the next test.
    void TearDown() override { uimap::SetRecording(false); }

    void Frame() { DrawFrame(app); }

    // Plays `lines` (after a header) on the fixed step; false with the reason when it won't start.
    ::testing::AssertionResult Play(const std::string& lines, bool fromFile = false)
    {
        std::string error;
        if (!app.StartTutorial("{\"title\":\"Test\"}\n" + lines, error, fromFile))
            return ::testing::AssertionFailure() << error;
        app.tutorial.fixedStep = 1.0 / 30;
        return ::testing::AssertionSuccess();
    }

    // Frames until the run ends; how many were drawn (at most `limit`).
    int PlayToEnd(int limit = 3000)
    {
        // The limit keeps a run that never ends from hanging the test; 3000 frames are 100 s of
        // the run's clock. Reaching it isn't a failure here, so callers look at the closing
        // message or at the count.
        int frames = 0;
        while (app.tutorial.playing && frames < limit) {
            Frame();
            ++frames;
        }
        return frames;
    }

    // `app` is last so that it is destroyed first, while the host, the ImGui context and the
    // temporary home are still there.
    test::TempHome home;
    test::ImGuiContextScope context;
    test::TestHost host;
    App app;
};

TEST_F(TutorialPlayer, PlayWithNoSettingsPlaysTheTourAndANewRunReplacesIt)
{
    // No name and no file means the tour. The four checks after it are what a start changes
    // outside the run itself: the status text, the ban on changes of the mouse cursor, and
    // recording. Stopping has to undo the last two.
    const cmd::Result played = app.registry.Run("tutorial.play", {});
    ASSERT_TRUE(played.ok) << played.message;
    EXPECT_TRUE(app.tutorial.playing);
    EXPECT_EQ(app.tutorial.run.title, "A tour of the window");
    EXPECT_EQ(app.status, "Playing \"A tour of the window\": Esc stops, Space pauses, moving the mouse takes over.");
    EXPECT_TRUE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange);
    EXPECT_TRUE(uimap::IsRecording());

    // A title names the same run; starting it ends the first silently.
    ASSERT_TRUE(app.registry.Run("tutorial.play", { { "name", "Names and pronouns" } }).ok);
    EXPECT_EQ(app.tutorial.run.title, "Names and pronouns");
    EXPECT_EQ(app.status, "Playing \"Names and pronouns\": Esc stops, Space pauses, moving the mouse takes over.");

    ASSERT_TRUE(app.registry.Run("tutorial.stop", {}).ok);
    EXPECT_FALSE(app.tutorial.playing);
    EXPECT_EQ(app.tutorial.closingMessage, "Tutorial stopped.");
    EXPECT_FALSE(ImGui::GetIO().ConfigFlags & ImGuiConfigFlags_NoMouseCursorChange);
    EXPECT_FALSE(uimap::IsRecording());
    // Stopping again is no failure.
    EXPECT_TRUE(app.registry.Run("tutorial.stop", {}).ok);
}

TEST_F(TutorialPlayer, PlayRefusesWhatItCantPlay)
{
    // The second row gives a name that would play and a file that is missing, and it fails on the
    // file: a file goes before a name, with no falling back to the built-in run.
    const struct {
        cmd::SettingMap settings;
        std::string message;
    } cases[] = {
        { { { "name", "nope" } },
            "There's no built-in tutorial called \"nope\": " + BuiltinTutorialNames() + "." },
        { { { "name", "tour" }, { "file", (home.Root() / "missing.run").string() } }, "That file couldn't be read." },
    };
    for (const auto& c : cases) {
        const cmd::Result result = app.registry.Run("tutorial.play", c.settings);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, c.message);
    }
    const std::filesystem::path bad = home.Root() / "bad.run";
    ASSERT_TRUE(WriteFileAtomic(bad, "{\"click\":\"\"}\n"));
    const cmd::Result unreadable = app.registry.Run("tutorial.play", { { "file", bad.string() } });
    EXPECT_FALSE(unreadable.ok);
    EXPECT_EQ(unreadable.message.rfind("line 1: ", 0), 0u) << unreadable.message;

    // The default run would play, so being signed in is the only reason for this refusal. It has
    // to come before anything starts, as the last check shows.
    app.signedInToSchool = true;
    const cmd::Result school = app.registry.Run("tutorial.play", {});
    EXPECT_FALSE(school.ok);
    EXPECT_EQ(school.message,
        "Tutorials play in the demonstration school, so they never change reports on the school's server. Sign out "
        "(Help > Sign out), choose Demonstration mode, then play it.");
    EXPECT_FALSE(app.tutorial.playing);
}

TEST_F(TutorialPlayer, FixedStepAdvancesTheClockExactly)
{
    // The setting is in frames a second, so 30 gives a step of 1/30 s, and ten frames make a third
    // of a second.
    ASSERT_TRUE(app.registry.Run("tutorial.play", { { "name", "tour" }, { "fixed", "30" } }).ok);
    EXPECT_DOUBLE_EQ(app.tutorial.fixedStep, 1.0 / 30);
    AdvanceClock(50); // the real clock doesn't count
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_NEAR(app.tutorial.clock, 1.0 / 3, 1e-12);

    // 0, or a text that isn't a number, plays live.
    for (const char* fixed : { "0", "fast" }) {
        // The run before had a step of 1/30 s and is still playing. The new one comes out at 0, so
        // the step isn't carried over from the run it replaces.
        ASSERT_TRUE(app.registry.Run("tutorial.play", { { "fixed", fixed } }).ok);
        EXPECT_EQ(app.tutorial.fixedStep, 0) << fixed;
    }
}

TEST_F(TutorialPlayer, PausingStopsTheClockAndTimedEventsWait)
{
    ASSERT_TRUE(Play("{\"t\":1,\"caption\":\"Late\"}\n{\"wait\":5}\n"));
    for (int i = 0; i < 15; ++i)
        Frame();
    // The arguments are the kind of input (0 a move, 1 a click, 2 a key), the place of the mouse,
    // and the key's code, here 32 for Space. The result tells whether the player took the input.
    EXPECT_TRUE(app.HandleTutorialInput(2, 0, 0, 32));
    EXPECT_TRUE(app.tutorial.paused);
    EXPECT_FALSE(app.TutorialTakesInput());
    // Paused: no input is taken, and 60 frames don't move the clock.
    EXPECT_FALSE(app.HandleTutorialInput(2, 0, 0, 27));
    for (int i = 0; i < 60; ++i)
        Frame();
    // Fifteen frames before the pause make 0.5 s, and the sixty during it add nothing. The Esc in
    // between wasn't taken and so didn't end the run.
    EXPECT_NEAR(app.tutorial.clock, 0.5, 1e-9);
    EXPECT_EQ(app.tutorial.caption, "");
    // Fourteen more frames bring the count to 29, or 0.967 s, which is still short of the
    // caption's time of 1 s.
    app.ResumeTutorial();
    for (int i = 0; i < 14; ++i)
        Frame();
    EXPECT_EQ(app.tutorial.caption, "");
    Frame(); // the 30th frame played: the clock reaches 1 s
    // One more frame, so that the test doesn't hang on whether thirty additions of 1/30 come to
    // exactly 1.
    Frame();
    EXPECT_EQ(app.tutorial.caption, "Late");
}

TEST_F(TutorialPlayer, EscStopsAndCTogglesTheCamera)
{
    ASSERT_TRUE(Play("{\"wait\":5}\n"));
    EXPECT_TRUE(app.tutorial.cameraOn);
    // 67 is the code of C. The key is used up by the player, and the run goes on.
    EXPECT_TRUE(app.HandleTutorialInput(2, 0, 0, 67));
    EXPECT_FALSE(app.tutorial.cameraOn);
    EXPECT_TRUE(app.HandleTutorialInput(2, 0, 0, 'X')); // taken, ignored
    EXPECT_TRUE(app.HandleTutorialInput(1, 5, 5, 0));   // a click: taken, ignored
    EXPECT_TRUE(app.tutorial.playing);
    EXPECT_TRUE(app.HandleTutorialInput(2, 0, 0, 27));
    EXPECT_FALSE(app.tutorial.playing);
    EXPECT_EQ(app.tutorial.closingMessage, "Tutorial stopped.");
    EXPECT_EQ(app.status, "Tutorial stopped.");
    // With the run over, the same key is no longer taken, so false comes back.
    EXPECT_FALSE(app.HandleTutorialInput(2, 0, 0, 27));
}

TEST_F(TutorialPlayer, AQuickSweepOfTheMouseTakesOver)
{
    // Within the first 2 s nothing counts; a slow drift never does; 200 px in half a second does.
    ASSERT_TRUE(Play("{\"wait\":60}\n"));
    // These moves cover 300 px with no time between them, far more than would end the run later.
    // `watchingMouse` staying false shows that they don't even start a measurement.
    app.HandleTutorialInput(0, 0, 0, 0);
    app.HandleTutorialInput(0, 100, 0, 0);
    app.HandleTutorialInput(0, 300, 0, 0);
    EXPECT_TRUE(app.tutorial.playing);
    EXPECT_FALSE(app.tutorial.watchingMouse);
    AdvanceClock(2.1);
    // Each step is 100 px but 0.6 s after the last, longer than the half second a measurement
    // lasts. The 900 px in all are therefore never added up.
    for (int step = 0; step < 10; ++step) {
        app.HandleTutorialInput(0, 100.0f * step, 0, 0);
        AdvanceClock(0.6); // each move starts a new measurement
    }
    EXPECT_TRUE(app.tutorial.playing);
    // A new measurement starts here at 0. After 0.2 s the mouse is at 140, which isn't enough, and
    // after 0.4 s at 200, which is enough and still within the half second.
    app.HandleTutorialInput(0, 0, 0, 0);
    AdvanceClock(0.2);
    app.HandleTutorialInput(0, 140, 0, 0);
    EXPECT_TRUE(app.tutorial.playing);
    AdvanceClock(0.2);
    app.HandleTutorialInput(0, 200, 0, 0);
    EXPECT_FALSE(app.tutorial.playing);
    EXPECT_EQ(app.tutorial.closingMessage, "You've taken over: carry on from here.");
}

TEST_F(TutorialPlayer, ClickPressesAndReleasesInSeparateFramesAndDoesWhatTheButtonDoes)
{
    ASSERT_FALSE(app.managerOpen);
    ASSERT_TRUE(Play("{\"click\":\"toolbar/Manager\",\"dur\":0.2}\n"));
    // Collects the numbers of the frames in which the button was down, read after each frame is
    // drawn.
    std::vector<int> downFrames;
    int frame = 0;
    while (app.tutorial.playing && frame < 300) {
        Frame();
        if (ImGui::GetIO().MouseDown[0])
            downFrames.push_back(frame);
        ++frame;
    }
    EXPECT_EQ(app.tutorial.closingMessage, "Tutorial finished.");
    // Held for 0.07 s: three frames of 1/30 s, all in a row.
    ASSERT_EQ(downFrames.size(), 3u);
    // With three entries, a difference of 2 between the last and the first means there's no gap.
    // The assert on the size comes first because front() and back() may not be used on an empty
    // vector.
    EXPECT_EQ(downFrames.back() - downFrames.front(), 2);
    EXPECT_TRUE(app.managerOpen);
    EXPECT_EQ(app.tutorial.lastPressed, "toolbar/Manager");
    EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);
}

TEST_F(TutorialPlayer, KeyChordIsHeldFor008AndCompletesAfter035)
{
    ASSERT_TRUE(Play("{\"key\":\"Ctrl+Z\"}\n"));
    std::vector<bool> held;
    int frames = 0;
    // `position` is the index of the event being played. It leaves 0 when the chord is complete,
    // so `held` gets one entry for each frame the event took.
    while (app.tutorial.position == 0 && frames < 100) {
        Frame();
        held.push_back(ImGui::GetIO().KeysDown[(int)Key::Z] && ImGui::GetIO().KeyCtrl);
        ++frames;
    }
    // Pressed in the first frame, let go in the third (0.1 s > 0.08 s), done in the eleventh
    // (0.367 s > 0.35 s).
    const std::vector<bool> expected = { true, true, false, false, false, false, false, false, false, false, false };
    EXPECT_EQ(held, expected);
    // The hint outlasts the event: it is still there with its age after the keys have been let go.
    EXPECT_EQ(app.tutorial.keyHint, "Ctrl+Z");
    EXPECT_GE(app.tutorial.keyHintAge, 0);
}

TEST_F(TutorialPlayer, AControlThatNeverShowsStopsTheRunAfterTwoAndAHalfSeconds)
{
    ASSERT_TRUE(Play("{\"caption\":\"Look\",\"pause\":0.01}\n{\"click\":\"Nowhere/none\"}\n"));
    const int frames = PlayToEnd();
    EXPECT_EQ(app.tutorial.closingMessage,
        "The tutorial stopped at line 3: the control \"Nowhere/none\" isn't on screen (the program may have changed).");
    // 2.5 s at 30 frames a second, give or take the first frames.
    EXPECT_GE(frames, 75);
    EXPECT_LE(frames, 80);
}

TEST_F(TutorialPlayer, ChecksStopWithTheirTextOrAreRecordedWhileKeptOpen)
{
    ASSERT_TRUE(Play("{\"check\":\"info.pupil\",\"args\":{\"pupil\":\"1\"},\"contains\":\"Nobody Atall\"}\n"));
    PlayToEnd();
    EXPECT_EQ(app.tutorial.closingMessage,
        "The tutorial stopped at line 2: the check info.pupil expected \"Nobody Atall\".");

    // A command that changes things is no check.
    ASSERT_TRUE(Play("{\"check\":\"pupil.next\"}\n"));
    // Starting the run plays no event yet; that happens in the frames. The pupil read here is
    // therefore the one from before the check was tried.
    const int before = app.currentPupil;
    PlayToEnd();
    EXPECT_EQ(app.tutorial.closingMessage,
        "The tutorial stopped at line 2: the check pupil.next isn't a question command, so it can't check anything.");
    EXPECT_EQ(app.currentPupil, before);

    // Kept open, the failing events are noted and skipped.
    ASSERT_TRUE(Play("{\"check\":\"info.pupil\",\"contains\":\"Nobody Atall\"}\n{\"run\":\"no.such\"}\n{\"caption\":\"On\"}\n"));
    // Can be set after the start, since the first event is played in the first frame. The caption
    // at the end shows for at least 1.4 s, or 42 frames, so the run is still playing after these
    // five.
    app.tutorial.keptOpen = true;
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_TRUE(app.tutorial.playing);
    EXPECT_EQ(app.tutorial.caption, "On");
    // One entry for each event that failed, without the words about the line at which the run
    // stopped. The wording of the second isn't fixed here, only that there is some.
    ASSERT_EQ(app.tutorial.notDone.size(), 2u);
    EXPECT_EQ(app.tutorial.notDone[0], "the check info.pupil expected \"Nobody Atall\".");
    EXPECT_FALSE(app.tutorial.notDone[1].empty());
}

TEST_F(TutorialPlayer, ARunFromAFileRunsNoCommandThatReachesOutside)
{
    const std::string script = home.Root().string() + "/x.luau";
    const std::string lines = "{\"run\":\"script.run\",\"args\":{\"path\":\"" + script + "\"}}\n";
    // The script is never written to disk. The refusal goes by the command's name and comes before
    // its settings are looked at, or the message would be about a missing file.
    ASSERT_TRUE(Play(lines, true));
    PlayToEnd();
    EXPECT_EQ(app.tutorial.closingMessage,
        "The tutorial stopped at line 2: a tutorial from a file can't run script.run (it needs Files access, scripts, "
        "macros or AI access set-up).");

    const char* refused[] = { "file.save", "macro.record", "window.ai_access", "tutorial.play" };
    // Each of these runs ends at its only event, so the next Play starts with nothing playing. The
    // message has to name the refused command.
    for (const char* name : refused) {
        ASSERT_TRUE(Play(std::string("{\"run\":\"") + name + "\"}\n", true));
        PlayToEnd();
        EXPECT_NE(app.tutorial.closingMessage.find("can't run " + std::string(name)), std::string::npos)
            << app.tutorial.closingMessage;
    }

    // The same file's other commands run.
    const int before = app.currentPupil;
    // Also played as from a file. pupil.next changes what is on screen but reaches nothing outside
    // the program, so the limit for files lets it through.
    ASSERT_TRUE(Play("{\"run\":\"pupil.next\"}\n", true));
    PlayToEnd();
    EXPECT_EQ(app.tutorial.closingMessage, "Tutorial finished.");
    EXPECT_NE(app.currentPupil, before);
}

TEST_F(TutorialPlayer, MoreThan32InstantEventsTakeMoreThanOneFrame)
{
    // Events that take no time are played one after another within a frame, up to 32. The other 8
    // come in the second frame, and the run also ends in it, without a frame of its own for the
    // end.
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += "{\"camera\":\"wide\"}\n";
    ASSERT_TRUE(Play(lines));
    Frame();
    EXPECT_EQ(app.tutorial.position, 32u);
    Frame();
    EXPECT_EQ(app.tutorial.position, 40u);
    EXPECT_FALSE(app.tutorial.playing);
    EXPECT_TRUE(app.tutorial.reachedTheEnd);
}

TEST_F(TutorialPlayer, CaptionsWithoutAVoiceShowForTheirReadingTime)
{
    // Ten words: 3.2 s; then the next event.
    ASSERT_TRUE(Play("{\"caption\":\"a b c d e f g h i j\"}\n{\"chapter\":\"Next\"}\n"));
    // The caption shows in this first frame, so the count below starts at 1. The chapter's title
    // is filled in only when the next event is played, which makes it the sign that the caption's
    // time is over.
    Frame();
    EXPECT_EQ(app.tutorial.caption, "a b c d e f g h i j");
    int frames = 1;
    while (app.tutorial.chapterTitle.empty() && frames < 200) {
        Frame();
        ++frames;
    }
    // 3.2 s of 1/30 s frames (the last may fall a rounding short).
    EXPECT_GE(frames, 96);
    EXPECT_LE(frames, 97);
    EXPECT_EQ(app.tutorial.chapters, 1);
}

TEST_F(TutorialPlayer, TypingSendsCharactersAndPressesEnterForALineFeed)
{
    // The text is a character of two bytes in UTF-8, a line feed and a character of three bytes.
    // The line feed is written `\\n` so that it reaches the JSON as an escape; the other two are
    // put in by the C++ compiler.
    ASSERT_TRUE(Play("{\"type\":\"\",\"text\":\"\u00e9\\n\u20ac\"}\n"));
    std::vector<ImWchar> characters;
    std::vector<bool> enter;
    for (int i = 0; i < 40 && app.tutorial.playing; ++i) {
        // What the frame gave the UI library, read before the next frame empties it.
        app.StepTutorial();
        const ImGuiIO& io = ImGui::GetIO();
        for (ImWchar c : io.InputQueueCharacters)
            characters.push_back(c);
        // No frame is drawn in this loop, so nothing else empties the queue. Without this, each
        // character would be counted again on each later pass, and the clock has to be moved by
        // hand for the same reason.
        ImGui::GetIO().InputQueueCharacters.resize(0);
        enter.push_back(io.KeysDown[(int)Key::Enter]);
        AdvanceClock(1.0 / 30);
    }
    EXPECT_EQ(characters, (std::vector<ImWchar> { 0xE9, 0x20AC }));
    // Enter is held for exactly one frame.
    EXPECT_EQ(std::count(enter.begin(), enter.end(), true), 1);
}

TEST_F(TutorialPlayer, HighlightOfAReportSectionScrollsThePageToIt)
{
    const OpenLayout& layout = PupilLayout(app.openClass, app.currentPupil);
    ASSERT_GE(layout.sections.size(), 3u);
    // -1 means that no scrolling is asked for. It is put back before each try so that a result
    // can't be left from the one before.
    app.reportView.scrollToSection = -1;
    // A section can be named by its title or, for its status, by its number. Titles give the index
    // straight away, while the numbers count from 1: "Report/status:2" is index 1.
    app.ShowReportTarget("Report/section:" + layout.sections[2].title);
    EXPECT_EQ(app.reportView.scrollToSection, 2);
    app.reportView.scrollToSection = -1;
    app.ShowReportTarget("Report/status:2");
    EXPECT_EQ(app.reportView.scrollToSection, 1);
    app.reportView.scrollToSection = -1;
    // Neither a subject that isn't there nor a control outside the report changes anything, so
    // callers may hand over any control's name without testing it first.
    app.ShowReportTarget("Report/section:No such subject");
    app.ShowReportTarget("Pupils/next");
    EXPECT_EQ(app.reportView.scrollToSection, -1);
}

TEST_F(TutorialPlayer, WhileARunPlaysPageClicksAreSilentAndTheMenusRunsAreOff)
{
    app.settings.click_sounds = true;
    EXPECT_TRUE(ClickSoundWanted(app));
    // Turned on so that the check after the start shows the run turning it off.
    app.showAdvancedItems = true;
    ASSERT_TRUE(Play("{\"wait\":5}\n"));
    EXPECT_FALSE(ClickSoundWanted(app));
    EXPECT_FALSE(app.showAdvancedItems);

    // The menu's runs are greyed while it plays: choosing one starts nothing.
    uimap::SetRecording(true);
    ImVec2 mouse(-100, -100);
    // Draws the menu alone in a window of its own, which makes its entries "Menu test/..." in the
    // map. The program's own frame isn't drawn, so the run doesn't advance while the menu is being
    // clicked.
    const auto frame = [&] {
        test::DrawHeadlessFrame(ImVec2(800, 600), mouse, [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 600));
            ImGui::Begin("Menu test");
            app.DrawTutorialsMenu();
            ImGui::End();
        });
    };
    frame();
    (void)test::ClickMapped("Menu test/Names and pronouns", mouse, frame);
    // Looking at the title as well as at `playing` matters: if the click had worked, a run would
    // still be playing, only another one.
    EXPECT_TRUE(app.tutorial.playing);
    EXPECT_NE(app.tutorial.run.title, "Names and pronouns");
    app.EndTutorial("");
    // Silence belongs to the run and not to the setting, so sounds are wanted again as soon as it
    // ends.
    EXPECT_TRUE(ClickSoundWanted(app));
}

TEST_F(TutorialPlayer, InTheDemonstrationSchoolTheMenuPlaysBuiltInAndSavedRuns)
{
    const std::filesystem::path folder = platform::EnsureFolder(platform::SettingsFolder() / "tutorials");
    // A saved run appears under its file name without the ending. Broken.run is listed too, since
    // its text is read only when it is chosen, and notes.txt isn't.
    ASSERT_TRUE(WriteFileAtomic(folder / "Mine.run", "{\"title\":\"Mine\"}\n{\"wait\":30}\n"));
    ASSERT_TRUE(WriteFileAtomic(folder / "Broken.run", "{\"click\":\"\"}\n"));
    ASSERT_TRUE(WriteFileAtomic(folder / "notes.txt", "not a run"));
    uimap::SetRecording(true);
    ImVec2 mouse(-100, -100);
    const auto frame = [&] {
        test::DrawHeadlessFrame(ImVec2(800, 600), mouse, [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 600));
            ImGui::Begin("Menu test");
            app.DrawTutorialsMenu();
            ImGui::End();
        });
    };
    frame();
    EXPECT_FALSE(uimap::Find("Menu test/notes"));

    // ClickMapped finds the entry through the map of controls, so recording has to be on before
    // the menu is drawn. That is why it is turned on again after each EndTutorial.
    ASSERT_TRUE(test::ClickMapped("Menu test/Names and pronouns", mouse, frame));
    EXPECT_TRUE(app.tutorial.playing);
    EXPECT_EQ(app.tutorial.run.title, "Names and pronouns");
    EXPECT_FALSE(app.tutorial.fromFile);
    app.EndTutorial("");
    uimap::SetRecording(true); // the end of a run stopped it

    ASSERT_TRUE(test::ClickMapped("Menu test/Mine", mouse, frame));
    EXPECT_TRUE(app.tutorial.playing);
    EXPECT_EQ(app.tutorial.run.title, "Mine");
    // Runs chosen from the folder are marked as coming from a file, and the mark is what brings in
    // the limits on their commands.
    EXPECT_TRUE(app.tutorial.fromFile);
    app.EndTutorial("");
    uimap::SetRecording(true);

    // A saved run that doesn't read says why on the status bar.
    ASSERT_TRUE(test::ClickMapped("Menu test/Broken", mouse, frame));
    EXPECT_FALSE(app.tutorial.playing);
    EXPECT_EQ(app.status.rfind("line 1: ", 0), 0u) << app.status;
}

TEST_F(TutorialPlayer, InTheTutorialWindowTheEndAsksForThePopupUnlessAnotherRunTookOver)
{
    app.startOptions.guest = true;
    ASSERT_TRUE(Play("{\"wait\":5}\n"));
    // The second start ends the first run. That must not ask for the popup, since another run is
    // already playing.
    ASSERT_TRUE(Play("{\"wait\":5}\n"));
    EXPECT_FALSE(app.tutorialFinishedAsked);
    app.EndTutorial("Tutorial stopped.");
    EXPECT_TRUE(app.tutorialFinishedAsked);
    // The request is only a flag; the next frame opens the popup and clears the flag, so it opens
    // once for each end of a run.
    Frame();
    EXPECT_FALSE(app.tutorialFinishedAsked);
    // With this flag ImGui ignores the name and tells whether any popup is open at this level, so
    // the test needn't know the popup's own name.
    EXPECT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId));
}

// [SECTION] Unattended runs

TEST_F(TutorialPlayer, ControlsListedEveryPeriodOfTheUiClock)
{
    app.tutorialHooks.controlsPeriod = 0.5;
    const std::filesystem::path file = platform::LocalFolder() / "controls.txt";
    int frames = 0;
    // The first list comes within a few frames and doesn't wait for a whole period. Removing the
    // file then makes its return the thing that is timed.
    while (!std::filesystem::exists(file) && frames < 10) {
        Frame();
        ++frames;
    }
    ASSERT_TRUE(std::filesystem::exists(file));
    std::filesystem::remove(file);
    // Half a second of 1/60 s frames later, it is there again.
    frames = 0;
    while (!std::filesystem::exists(file) && frames < 100) {
        Frame();
        ++frames;
    }
    // 0.5 s at 1/60 s a frame is 30 frames, with one either way for rounding. No run is playing
    // here, so it is the UI's clock that counts and not the player's fixed step.
    EXPECT_GE(frames, 29);
    EXPECT_LE(frames, 31);
    // Recording stays on between lists, unlike after the single list of tutorial.controls in the
    // last test.
    EXPECT_TRUE(uimap::IsRecording());
}

TEST_F(TutorialPlayer, RunCommandWaitsFortyFramesOnTheMainScreenAndWritesTheResult)
{
    // Set before `fresh` is made, and kept until the end of the test. The fixture's `app` was
    // started without the variable, so it can't be used here.
    test::ScopedEnv run("QM_RUN_COMMAND", "no.such");
    App fresh;
    fresh.host = &host;
    fresh.RegisterCommands();
    fresh.screen = 3; // frames on the sign-in screen don't count
    for (int i = 0; i < 50; ++i)
        fresh.StepTutorialHooks();
    fresh.screen = 4;
    const std::filesystem::path result = platform::LocalFolder() / "tutorial-result.txt";
    // The fifty calls on the other screen count for nothing, so after 39 here there's still no
    // result. The fortieth runs the command, and its failure is written to the file.
    for (int i = 0; i < 39; ++i)
        fresh.StepTutorialHooks();
    EXPECT_FALSE(std::filesystem::exists(result));
    fresh.StepTutorialHooks();
    std::string text;
    ASSERT_TRUE(ReadFile(result, text));
    EXPECT_EQ(text.rfind("Failed: ", 0), 0u) << text;
    EXPECT_EQ(text.back(), '\n');
    // "Failed: " has 8 characters. What follows them is the text of the status bar and a line
    // feed.
    EXPECT_EQ(fresh.status + "\n", text.substr(8));
}

TEST_F(TutorialPlayer, ResultFileHoldsTheClosingMessageOnlyWithTheVariable)
{
    const std::filesystem::path result = platform::LocalFolder() / "tutorial-result.txt";
    // The fixture's `app` runs without the variable, so its closing message isn't written. This
    // has to come first, while there's no file from the second part.
    ASSERT_TRUE(Play("{\"camera\":\"wide\"}\n"));
    PlayToEnd();
    EXPECT_FALSE(std::filesystem::exists(result));

    test::ScopedEnv run("QM_RUN_COMMAND", "tutorial.play");
    App fresh;
    fresh.host = &host;
    fresh.RegisterCommands();
    // One call is far fewer than the forty frames the command in the variable waits for, so it
    // doesn't start a run itself. The one ended below is started by hand.
    fresh.StepTutorialHooks();
    std::string error;
    ASSERT_TRUE(fresh.StartTutorial("{\"title\":\"T\"}\n{\"camera\":\"wide\"}\n", error)) << error;
    fresh.EndTutorial("Tutorial stopped.");
    std::string text;
    ASSERT_TRUE(ReadFile(result, text));
    EXPECT_EQ(text, "Tutorial stopped.\n");
}

TEST_F(TutorialPlayer, DropHookFiresOnceWhenDropNowAppears)
{
    // The first two commas part x, y and the path; everything after them is the path, so a comma
    // in the file name stays: "/tmp/a,b.png".
    test::ScopedEnv drop("QM_TEST_DROP", "12.5,40,/tmp/a,b.png");
    App fresh;
    fresh.host = &host;
    fresh.screen = 4;
    const std::filesystem::path now = platform::EnsureFolder(platform::LocalFolder()) / "drop-now";
    // Without the drop-now file nothing is dropped, though the variable is set and the main screen
    // is showing.
    fresh.StepTutorialHooks();
    EXPECT_TRUE(fresh.droppedFiles.empty());
    ASSERT_TRUE(WriteFileAtomic(now, ""));
    fresh.StepTutorialHooks();
    EXPECT_EQ(fresh.droppedFiles, (std::vector<std::string> { "/tmp/a,b.png" }));
    EXPECT_FLOAT_EQ(fresh.dropPoint[0], 12.5f);
    EXPECT_FLOAT_EQ(fresh.dropPoint[1], 40.0f);
    EXPECT_FALSE(std::filesystem::exists(now));
    // The list is emptied so that a second drop would show. The hook is used up after the first,
    // so it adds nothing and leaves the new drop-now file where it is, while the first one was
    // removed.
    fresh.droppedFiles.clear();
    ASSERT_TRUE(WriteFileAtomic(now, ""));
    fresh.StepTutorialHooks();
    EXPECT_TRUE(fresh.droppedFiles.empty());
    EXPECT_TRUE(std::filesystem::exists(now));
}

TEST_F(TutorialPlayer, ControlsListedOnTheSecondFrameAfterTheDelay)
{
    const cmd::Result listed = app.registry.Run("tutorial.controls", { { "delay", "0.5" } });
    ASSERT_TRUE(listed.ok);
    const std::filesystem::path file = platform::LocalFolder() / "controls.txt";
    EXPECT_EQ(listed.message, "The controls on screen will be in " + file.string() + ".");
    // The command only promises the file. It is written by later frames, so the test draws until
    // it appears.
    int frames = 0;
    while (!std::filesystem::exists(file) && frames < 200) {
        Frame();
        ++frames;
    }
    // 0.5 s of 1/60 s frames, then the second frame.
    EXPECT_GE(frames, 30);
    EXPECT_LE(frames, 34);
    std::string text;
    ASSERT_TRUE(ReadFile(file, text));
    // Each control's name is followed by a tab, so looking for the tab as well keeps a longer name
    // that begins the same from passing.
    EXPECT_NE(text.find("toolbar/Manager\t"), std::string::npos) << text;
    // Recording was turned on only for this list and is off again once it is written.
    EXPECT_FALSE(uimap::IsRecording());
}

}
