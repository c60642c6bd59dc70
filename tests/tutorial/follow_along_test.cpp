// Follow along, headless: its comparisons and texts as tables, then plans followed through the
// program's frames in the demonstration school. Each frame is 1/60 s of the UI library's clock;
// longer waits move that clock on directly, so every time below is exact.

#include "app/app.h"
#include "app/frame.h"
#include "app/imgui_compat.h"
#include "commands/param_builders.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "school/demo_school.h"
#include "support/demo_app.h"
#include "support/mapped_click.h"
#include "support/temp_home.h"
#include "support/window_frames.h"
#include "tutorial/follow_along.h"
#include "tutorial/tutorial_plan.h"
#include "tutorial/uimap.h"

#include "../app/test_host.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <filesystem>
#include <memory>

using namespace qm;
using ui::Key;

namespace {

// [SECTION] Comparisons and texts

TEST(FollowCheck, PassesOnTheAnswerWithCaseIgnored)
{
    // The rules apply in this order: no command passes whatever the other values are, a failed run
    // fails, an empty `contains` passes, and then the message is searched for `contains`.
    const struct {
        const char* command;
        const char* contains;
        bool ranOk;
        const char* message;
        bool passes;
    } cases[] = {
        { "", "anything", false, "", true },           // no command: nothing to check
        { "info.pupil", "", true, "whatever", true },  // ran ok, nothing asked of the answer
        { "info.pupil", "", false, "", false },        // didn't run
        { "info.pupil", "ann", true, "Pupil: Ann Lee", true },
        { "info.pupil", "ANN", true, "pupil: ann lee", true },
        { "info.pupil", "Ann", false, "Ann", false },  // the answer of a failure counts for nothing
        { "info.pupil", "Bob", true, "Ann Lee", false },
        { "info.report", "reads every evening", true, "She Reads Every Evening.", true },
    };
    for (const auto& c : cases) {
        TutorialCheck check;
        check.command = c.command;
        check.contains = c.contains;
        EXPECT_EQ(StepCheckPasses(check, c.ranOk, c.message), c.passes) << c.command << " / " << c.contains << " / " << c.message;
    }
}

TEST(FollowCheck, ExpectationsMetInAnyOrderWithCaseIgnored)
{
    using List = std::vector<std::string>;
    // Each expected name has to be among those seen; order, repeats and extra names make no
    // difference. The empty list has to be false, or a step that expects nothing would end as soon
    // as it began.
    const struct {
        List expect;
        List seen;
        bool met;
    } cases[] = {
        { {}, {}, false },
        { {}, { "Pupils/next" }, false }, // nothing expected is never met by itself
        { { "Pupils/next" }, {}, false },
        { { "Pupils/next" }, { "pupils/NEXT" }, true },
        { { "Pupils/next", "key:Ctrl+End" }, { "key:ctrl+end", "Pupils/next" }, true },
        { { "Pupils/next", "key:Ctrl+End" }, { "Pupils/next", "Pupils/next" }, false },
        { { "Pupils/next", "Pupils/next" }, { "Pupils/next" }, true }, // repeats don't matter
        { { "Pupils/next" }, { "Pupils/prev", "Report/undo", "Pupils/next" }, true },
        { { "Pupils/next" }, { "Pupils/next2" }, false }, // whole names only
    };
    for (const auto& c : cases)
        EXPECT_EQ(StepExpectationsMet(c.expect, c.seen), c.met) << ::testing::PrintToString(c.expect) << " in "
                                                                << ::testing::PrintToString(c.seen);
}

TEST(FollowHint, OwnHintElseMadeFromKeysAndOutlines)
{
    using List = std::vector<std::string>;
    // The step's own hint wins outright. Otherwise `teach` is sorted into keys and outlined
    // things, and "typing" is neither: a list with only "typing" gets the general text, just like
    // an empty one.
    const struct {
        const char* hint;
        List teach;
        const char* text;
    } cases[] = {
        { "Look left.", { "Ctrl+Z" }, "Look left." },
        { "", {}, "Read the step again, then try it. \"Show me\" does it for you." },
        { "", { "typing" }, "Read the step again, then try it. \"Show me\" does it for you." },
        { "", { "Ctrl+Z", "Ctrl+Y" }, "Try Ctrl+Z, Ctrl+Y." },
        { "", { "Report/undo" }, "Look for what's outlined in yellow." },
        { "", { "window:Pupils", "typing" }, "Look for what's outlined in yellow." },
        { "", { "Report/undo", "Ctrl+Z", "typing" }, "Look for what's outlined in yellow, and try Ctrl+Z." },
        // A "+" inside a control's name is no key.
        { "", { "toolbar/Zoom+" }, "Look for what's outlined in yellow." },
    };
    for (const auto& c : cases) {
        TutorialStep step;
        step.hint = c.hint;
        step.teach = c.teach;
        EXPECT_EQ(FollowHintText(step), c.text) << ::testing::PrintToString(c.teach);
    }
}

TEST(FollowChapters, SplitAtEachChapterEvent)
{
    TutorialRun run;
    std::string error;
    // The title line is no event. The other five lines split into the set-up before any chapter,
    // then "One" with its two waits, then "Two" alone: 1, 3 and 1 events.
    ASSERT_TRUE(ParseTutorialRun("{\"title\":\"T\"}\n"
                                 "{\"run\":\"pupil.select\",\"args\":{\"pupil\":\"1\"}}\n"
                                 "{\"chapter\":\"One\"}\n{\"wait\":1}\n{\"wait\":2}\n"
                                 "{\"chapter\":\"Two\"}\n",
        run, error))
        << error;
    const auto chapters = SplitRunChapters(run.events);
    // The first entry is kept for what comes before the first chapter, so the chapter of step n is
    // at n + 1.
    ASSERT_EQ(chapters.size(), 3u);
    EXPECT_EQ(chapters[0].size(), 1u);
    EXPECT_EQ(chapters[0][0].kind, TutorialEvent::kRun);
    ASSERT_EQ(chapters[1].size(), 3u);
    EXPECT_EQ(chapters[1][0].text, "One");
    ASSERT_EQ(chapters[2].size(), 1u);
    EXPECT_EQ(chapters[2][0].text, "Two");
    // No events: one empty entry, so no step has a chapter.
    EXPECT_EQ(SplitRunChapters({}).size(), 1u);
}

TEST(FollowKeys, NamedKeysWithTheModifiersHeld)
{
    test::ImGuiContextScope context;
    const auto pressed = [](std::initializer_list<Key> held, std::initializer_list<Key> pressedNow) {
        ImGuiIO& io = ImGui::GetIO();
        // ImGui's NewFrame asserts on a negative display size or, after the first frame, a time
        // step of zero.
        io.DisplaySize = ImVec2(400, 300);
        io.DeltaTime = 1.0f / 60;
        // The modifiers go down a frame before the other keys, so they are already held, not newly
        // pressed, when the names are read.
        for (Key key : held)
            ui::AddKeyEvent(key, true);
        ImGui::NewFrame();
        ImGui::EndFrame();
        for (Key key : pressedNow)
            ui::AddKeyEvent(key, true);
        ImGui::NewFrame();
        // Key events only queue up until NewFrame takes them in, so the names are read after it,
        // in the one frame where the keys count as just pressed.
        std::vector<std::string> names = PressedKeyNames();
        ImGui::EndFrame();
        // Everything is released and one more frame drawn, so that no key is still down when the
        // next case begins.
        for (Key key : pressedNow)
            ui::AddKeyEvent(key, false);
        for (Key key : held)
            ui::AddKeyEvent(key, false);
        ImGui::NewFrame();
        ImGui::EndFrame();
        return names;
    };
    using List = std::vector<std::string>;
    EXPECT_EQ(pressed({ Key::LeftCtrl, Key::LeftShift }, { Key::Z }), List { "key:Ctrl+Shift+Z" });
    EXPECT_EQ(pressed({ Key::LeftCtrl }, { Key::End }), List { "key:Ctrl+End" });
    EXPECT_EQ(pressed({}, { Key::Enter, Key::F5 }), (List { "key:Enter", "key:F5" }));
    EXPECT_EQ(pressed({}, { Key::LeftArrow, Key::PageDown }), (List { "key:PageDown", "key:Left" })); // table order
    EXPECT_EQ(pressed({ Key::RightAlt }, { Key::F12 }), List { "key:Alt+F12" });
    // The order in a name is fixed as Ctrl, Shift, Alt, and the left and right keys share one
    // name.
    EXPECT_EQ(pressed({ Key::RightShift, Key::LeftAlt }, { Key::Q }), List { "key:Shift+Alt+Q" });
    // Letters alone, digits and the space bar are never named.
    EXPECT_EQ(pressed({}, { Key::Z, Key::Space }), List {});
    // Shift with a letter is still plain typing, so it gets no name. A digit gets none even with
    // Ctrl, as the next case shows.
    EXPECT_EQ(pressed({ Key::LeftShift }, { Key::A }), List {});
    EXPECT_EQ(pressed({ Key::LeftCtrl }, { Key::Num1 }), List {});
}

TEST(FollowPlans, BuiltInPlansThenTheFolderstutorialFiles)
{
    test::TempHome home;
    // A missing folder is no error: the built-in plans are listed by themselves.
    EXPECT_EQ(ListFollowPlans().size(), BuiltinTutorialPlans().size()); // no folder yet
    const std::filesystem::path folder = platform::EnsureFolder(platform::SettingsFolder() / "tutorials");
    // Of the four things put in the folder only Mine.tutorial is listed. The one with its ending
    // in capitals, the .txt file and the folder named like a plan are all left out.
    ASSERT_TRUE(WriteFileAtomic(folder / "Mine.tutorial", "{\"title\":\"Mine\"}"));
    ASSERT_TRUE(WriteFileAtomic(folder / "Shouting.TUTORIAL", "{}"));
    ASSERT_TRUE(WriteFileAtomic(folder / "notes.txt", "{}"));
    std::filesystem::create_directory(folder / "Folder.tutorial");
    const std::vector<FollowPlanEntry> plans = ListFollowPlans();
    ASSERT_EQ(plans.size(), 2u);
    EXPECT_EQ(plans[0].label, "A tour of the window");
    EXPECT_EQ(plans[0].builtinId, "tour");
    EXPECT_EQ(plans[0].text, BuiltinTutorialPlans()[0].text);
    // A built-in plan carries an id and no place on disk; a plan from a file is the other way
    // round, with its folder and path but no id.
    EXPECT_TRUE(plans[0].folder.empty());
    EXPECT_TRUE(plans[0].path.empty());
    EXPECT_EQ(plans[1].label, "Mine");
    EXPECT_EQ(plans[1].text, "{\"title\":\"Mine\"}");
    EXPECT_EQ(plans[1].folder, folder);
    EXPECT_EQ(plans[1].path, (folder / "Mine.tutorial").string());
    EXPECT_TRUE(plans[1].builtinId.empty());
}

// [SECTION] Plans followed through the program's frames

class FollowAlong : public ::testing::Test {
protected:
    // The test commands are made by copying one another and changing what matters, so each differs
    // from `ask` in a known way. The counters tell afterwards which of them ran: `asked` for the
    // permitted question, `setUps` for the permitted set-up, and `changed` for anything that must
    // not run in these tests.
    void SetUp() override
    {
        qm::test::OpenDemoSchool(app, host);
        // A question command that counts its runs and answers what `answer` holds.
        cmd::Command ask;
        ask.name = "test.ask";
        ask.title = "Ask";
        ask.help = "Answers the test's text.";
        // Being read-only and available is what lets a check run this command; the two after it
        // each lack one of these.
        ask.readOnly = true;
        ask.available = cmd::AlwaysAvailable;
        ask.handler = [this](const cmd::Args&) -> cmd::Result {
            ++asked;
            return { true, answer };
        };
        app.registry.Add(ask);
        // A command that changes things and one that isn't available: no check may run them.
        cmd::Command change = ask;
        change.name = "test.change";
        change.readOnly = false;
        change.handler = [this](const cmd::Args&) -> cmd::Result {
            ++changed;
            return { true, answer };
        };
        app.registry.Add(change);
        cmd::Command closed = ask;
        closed.name = "test.closed";
        // This one stays read-only like `ask`, so only the reason given here keeps it from running
        // as a check.
        closed.available = [] { return std::string("no class is open"); };
        closed.handler = [this](const cmd::Args&) -> cmd::Result {
            ++changed;
            return { true, answer };
        };
        app.registry.Add(closed);
        // Set-up commands of a recorded run: one of them reaches outside the program.
        cmd::Command setUp = change;
        setUp.name = "test.set_up";
        setUp.handler = [this](const cmd::Args&) -> cmd::Result {
            ++setUps;
            return { true, "" };
        };
        app.registry.Add(setUp);
        setUp.name = "test.files";
        // Apart from its counter, this flag is the only difference from test.set_up, so it alone
        // decides that a run read from a file skips the command.
        setUp.usesFiles = true;
        setUp.handler = [this](const cmd::Args&) -> cmd::Result {
            ++changed;
            return { true, "" };
        };
        app.registry.Add(setUp);
        Frame();
        Frame();
    }
    void TearDown() override
    {
        app.StopFollowAlong("");
        // Recording is switched by a free function, not held in `app`, so it is turned off here
        // lest it carry over into the next test.
        uimap::SetRecording(false);
    }

    void Frame()
    {
        // The pointer is set again before each frame from `mouse`, so a test moves the pointer by
        // changing that field.
        ImGui::GetIO().MousePos = mouse;
        DrawFrame(app);
    }
    // Moves the UI library's clock on by `seconds`, then draws a frame (1/60 s more).
    void After(double seconds)
    {
        // The clock jumps in one go, so a single frame sees the whole wait. Something that
        // repeats, like the check of a step, gets one chance in it, which is why tests that count
        // checks draw real frames instead.
        GImGui->Time += seconds;
        Frame();
    }
    void ClickAt(ImVec2 at)
    {
        const auto frame = [&] { Frame(); };
        test::ClickAt(at, mouse, frame);
    }
    bool Click(const std::string& name)
    {
        const auto frame = [&] { Frame(); };
        return test::ClickMapped(name, mouse, frame);
    }
    void PressChord(std::initializer_list<Key> keys)
    {
        // All keys go down within one frame and come up in the next, so the chord is seen pressed
        // once and leaves nothing held.
        for (Key key : keys)
            ui::AddKeyEvent(key, true);
        Frame();
        for (Key key : keys)
            ui::AddKeyEvent(key, false);
        Frame();
    }
    ::testing::AssertionResult Start(const std::string& plan)
    {
        std::string error;
        if (!app.StartFollowAlong(plan, {}, error))
            return ::testing::AssertionFailure() << error;
        // The bar's button window takes its size, and so its place, over its first frames.
        for (int i = 0; i < 3; ++i)
            Frame();
        return ::testing::AssertionSuccess();
    }

    // Members are built in this order and destroyed in reverse, so the temporary home and the
    // ImGui context are there before `app` is built and outlive it.
    test::TempHome home;
    test::ImGuiContextScope context;
    test::TestHost host;
    App app;
    // Off the screen, so that nothing is hovered until a test moves the pointer.
    ImVec2 mouse { -100, -100 };
    int asked = 0;
    int changed = 0;
    int setUps = 0;
    std::string answer = "Pupil: Ann Lee";
};

// One step with a check and what it expects; a second with neither.
std::string TwoStepPlan(const std::string& check, const std::string& expect)
{
    // `check` and `expect` are whole JSON members, such as "expect":["key:Ctrl+End"], put in after
    // a comma. An empty one is left out together with its comma, so the text stays valid JSON.
    std::string first = R"("title":"First","instruction":"Do the first thing.")";
    for (const std::string& part : { check, expect })
        if (!part.empty())
            first += "," + part;
    return R"({"title":"Practice","steps":[{)" + first + R"(},{"title":"Second","aim":"Just look."}]})";
}

TEST_F(FollowAlong, StartRefusesOutsideTheDemonstrationSchoolAndWhileAnotherTutorialRuns)
{
    // This plan is a good one, so each refusal below comes from the state of the program and not
    // from the plan.
    const std::string plan = TwoStepPlan("", R"("expect":["Pupils/next"])");
    const struct {
        const char* what;
        std::function<void()> arrange;
        std::string error;
    } cases[] = {
        { "signed in", [&] { app.signedInToSchool = true; },
            "Follow along works in the demonstration school, so practising never changes reports on the school's "
            "server. Sign out (Help > Sign out), choose Demonstration mode, then start it." },
        { "playing", [&] { ASSERT_TRUE(app.registry.Run("tutorial.play", {}).ok); }, "Another tutorial is running: stop it first." },
        { "video", [&] { app.video.making = true; }, "Another tutorial is running: stop it first." },
    };
    for (const auto& c : cases) {
        c.arrange();
        // Taken after arranging, so a status set by starting the other tutorial isn't mistaken for
        // a change made by the refusal.
        const std::string status = app.status;
        std::string error;
        EXPECT_FALSE(app.StartFollowAlong(plan, {}, error)) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_FALSE(app.followAlong) << c.what;
        EXPECT_EQ(app.status, status) << c.what; // nothing changed
        // All three states are undone after each case, whichever one set them, so the next case is
        // refused for its own reason.
        app.signedInToSchool = false;
        app.EndTutorial("");
        app.video.making = false;
    }
    std::string error;
    EXPECT_FALSE(app.StartFollowAlong(R"({"title":"No steps","steps":[]})", {}, error));
    // Only the fixed start and the closing full stop are compared; the words between them are the
    // reader's own reason.
    EXPECT_EQ(error.rfind("The tutorial plan couldn't be read: ", 0), 0u) << error;
    EXPECT_EQ(error.back(), '.');
    EXPECT_FALSE(app.followAlong);
}

TEST_F(FollowAlong, TheCommandsStartTheTourByIdOrTitleAndStopIt)
{
    // Without settings the tour starts. A name has to match the id or the title exactly, so "Tour"
    // finds nothing. A file goes before a name: with both given, the good name doesn't save the
    // missing file. An empty file setting still counts as given and fails rather than falling back
    // to the tour.
    const struct {
        cmd::SettingMap settings;
        bool ok;
        std::string message;
    } cases[] = {
        { {}, true, "" },
        { { { "name", "tour" } }, true, "" },
        { { { "name", "A tour of the window" } }, true, "" },
        { { { "name", "Tour" } }, false, "There's no built-in tutorial plan called \"Tour\"." },
        { { { "name", "tour" }, { "file", (home.Root() / "none.tutorial").string() } }, false, "That file couldn't be read." },
        { { { "file", "" } }, false, "That file couldn't be read." },
    };
    for (const auto& c : cases) {
        // Stopped first, so that `followAlong` afterwards tells what this case did and not the one
        // before.
        app.StopFollowAlong("");
        const cmd::Result result = app.registry.Run("tutorial.follow", c.settings);
        EXPECT_EQ(result.ok, c.ok) << ::testing::PrintToString(c.settings);
        EXPECT_EQ(result.message, c.message) << ::testing::PrintToString(c.settings);
        EXPECT_EQ(app.followAlong, c.ok);
        if (c.ok) {
            EXPECT_EQ(app.follow.plan.title, "A tour of the window");
            EXPECT_EQ(app.status, "Follow along: \"A tour of the window\". Do each step yourself; Show me does it for you.");
        }
    }
    ASSERT_TRUE(app.registry.Run("tutorial.follow", {}).ok);
    // The tour's recorded run: each step has a chapter.
    EXPECT_EQ(app.follow.chapters.size(), app.follow.plan.steps.size() + 1);
    EXPECT_EQ(app.follow.step, 0u);
    // The map of controls records for as long as a plan is followed, and stopping turns it off
    // again.
    EXPECT_TRUE(uimap::IsRecording());

    const cmd::Result stopped = app.registry.Run("tutorial.follow_stop", {});
    EXPECT_TRUE(stopped.ok);
    // The command's own answer is empty on success, as the status line carries the text; only the
    // refusal below puts words in the result.
    EXPECT_EQ(stopped.message, "");
    EXPECT_EQ(app.status, "Follow along stopped.");
    EXPECT_FALSE(app.followAlong);
    EXPECT_FALSE(uimap::IsRecording());
    const cmd::Result again = app.registry.Run("tutorial.follow_stop", {});
    EXPECT_FALSE(again.ok);
    EXPECT_EQ(again.message, "Nothing is being followed.");
}

TEST_F(FollowAlong, APlanFileFindsItsRecordedRunBesideIt)
{
    const std::filesystem::path folder = platform::EnsureFolder(home.Root() / "plans");
    ASSERT_TRUE(WriteFileAtomic(folder / "mine.tutorial",
        R"({"title":"Mine","fallbackRun":"mine.run","steps":[{"title":"A","aim":"a"},{"title":"B","aim":"b"}]})"));
    // Only the first step has a chapter.
    // Its set-up runs before the first chapter, but not what a run from a file may not run.
    ASSERT_TRUE(WriteFileAtomic(folder / "mine.run",
        "{\"title\":\"Mine\"}\n{\"run\":\"test.files\"}\n{\"run\":\"test.set_up\"}\n{\"chapter\":\"A\"}\n"
        "{\"run\":\"test.set_up\"}\n{\"wait\":0.1}\n"));
    ASSERT_TRUE(app.registry.Run("tutorial.follow", { { "file", (folder / "mine.tutorial").string() } }).ok);
    // Just the set-up before the chapter ran. The second test.set_up belongs to chapter A and
    // would run only when that chapter is shown.
    EXPECT_EQ(setUps, 1);
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(app.follow.runFromFile);
    EXPECT_TRUE(app.FollowCanShow());
    // The run splits into two entries, the set-up and chapter A. Step 0 needs entry 1, which is
    // there; step 1 would need entry 2.
    app.follow.step = 1;
    EXPECT_FALSE(app.FollowCanShow()); // fewer chapters than steps: no "Show me" for the second
}

TEST_F(FollowAlong, TheCheckRunsAtMostEveryFourTenthsAndNeverOnceDone)
{
    answer = "nothing yet";
    ASSERT_TRUE(Start(TwoStepPlan(R"("check":{"command":"test.ask","contains":"ann"})", "")));
    EXPECT_EQ(asked, 1); // in the first frame
    // 60 more frames of 1/60 s: checks each time more than 0.4 s has passed.
    for (int i = 0; i < 60; ++i)
        Frame();
    // Start drew 3 frames, so 63 have gone by. With checks about 25 frames apart they fall near
    // frames 1, 26 and 51, and the next is due near 76, within the 30 frames allowed below.
    EXPECT_EQ(asked, 3);
    EXPECT_LT(app.follow.doneAt, 0);
    answer = "Pupil: ANN Lee"; // passes in another case
    for (int i = 0; i < 30 && app.follow.doneAt < 0; ++i)
        Frame();
    EXPECT_EQ(asked, 4);
    EXPECT_GE(app.follow.doneAt, 0);
    EXPECT_EQ(app.follow.message, "Well done.");
    for (int i = 0; i < 60; ++i)
        Frame();
    EXPECT_EQ(asked, 4); // not once more while the step is done
    // A second has passed since the check succeeded, less than the 1.6 s pause, so the step is
    // done but still the current one.
    EXPECT_EQ(app.follow.step, 0u);
}

TEST_F(FollowAlong, OnlyAvailableQuestionCommandsRunAsChecks)
{
    // The first command isn't read-only, the second isn't available and the third doesn't exist.
    for (const char* command : { "test.change", "test.closed", "no.such" }) {
        // Starting while a plan is being followed replaces it, so the loop needs no stop between
        // its rounds.
        ASSERT_TRUE(Start(TwoStepPlan(std::string(R"("check":{"command":")") + command + R"("})", "")));
        for (int i = 0; i < 60; ++i)
            Frame();
        EXPECT_EQ(changed, 0) << command;
        EXPECT_LT(app.follow.doneAt, 0) << command;
        // Refused checks are counted too. This shows that the step kept trying, so `changed` is
        // zero because the commands were held back and not because no check was due.
        EXPECT_GE(app.follow.checksRun, 3u) << command;
    }
}

TEST_F(FollowAlong, AClickAndCtrlEndInEitherOrderCompleteTheStepButTheBarsButtonsCountForNothing)
{
    for (bool clickFirst : { true, false }) {
        ASSERT_TRUE(Start(TwoStepPlan("", R"("expect":["Pupils/Adeyemi, Amara","key:Ctrl+End"])")));
        Frame();
        // The bar's own buttons: Hint shows the hint, and nothing joins what was done.
        ASSERT_TRUE(Click("followbar/Hint"));
        EXPECT_TRUE(app.follow.hintShown);
        // With a start position of 0, rfind only looks at the beginning of the name, so npos means
        // that it doesn't start with the prefix.
        for (const std::string& seen : app.followDone)
            EXPECT_EQ(seen.rfind("followbar/", 0), std::string::npos) << seen;
        if (clickFirst)
            ASSERT_TRUE(Click("Pupils/Adeyemi, Amara"));
        else
            PressChord({ Key::LeftCtrl, Key::End });
        // One of the two expectations is met, whichever came first, and that must not end the
        // step.
        EXPECT_LT(app.follow.doneAt, 0) << clickFirst;
        if (clickFirst)
            PressChord({ Key::LeftCtrl, Key::End });
        else
            ASSERT_TRUE(Click("Pupils/Adeyemi, Amara"));
        EXPECT_GE(app.follow.doneAt, 0) << clickFirst << ": " << ::testing::PrintToString(app.followDone);
        EXPECT_EQ(app.follow.message, "Well done.");
    }
}

TEST_F(FollowAlong, NextStepAfterOnePointSixFinishAfterFourMore)
{
    ASSERT_TRUE(Start(TwoStepPlan("", R"("expect":["key:Ctrl+End"])")));
    Frame();
    EXPECT_FALSE(uimap::Find("followbar/Done")); // a step with expectations has no Done
    PressChord({ Key::LeftCtrl, Key::End });
    ASSERT_GE(app.follow.doneAt, 0);
    // The pause is measured from the program's own time of completion, so the frames drawn by the
    // click below don't upset the sums.
    const double done = app.follow.doneAt;
    // During the pause the buttons but Stop are disabled: Skip does nothing.
    ASSERT_TRUE(Click("followbar/Skip"));
    // A Skip that worked would have changed this to "Skipped."
    EXPECT_EQ(app.follow.message, "Well done.");
    // The time already spent is taken off, leaving 0.05 s to go; the frame After draws adds about
    // 0.017 s, so this lands near 1.567 s. The next call adds about 0.117 s and lands near 1.683
    // s, past the 1.6 s limit.
    After(1.6 - (ImGui::GetTime() - done) - 0.05);
    EXPECT_EQ(app.follow.step, 0u);
    After(0.1);
    EXPECT_EQ(app.follow.step, 1u);
    EXPECT_EQ(app.follow.message, "");
    // What was done in one step must not count towards the next, so the list is emptied when the
    // step changes.
    EXPECT_TRUE(app.followDone.empty());

    // The second step has neither check nor expectations: only Done ends it.
    Frame();
    ASSERT_TRUE(Click("followbar/Done"));
    EXPECT_EQ(app.follow.message, "Well done.");
    After(1.7);
    // With two steps, 2 is one past the last: the plan is over, though `followAlong` stays true
    // while the closing message shows.
    EXPECT_EQ(app.follow.step, 2u);
    EXPECT_EQ(app.follow.message, "You've finished \"Practice\". Well done!");
    const double finish = app.follow.finishAt;
    Frame();
    EXPECT_FALSE(uimap::Find("followbar/Stop")); // after the last step only the box shows
    // The same way of testing a limit from both sides: about 0.033 s before the finish, then about
    // 0.083 s after it.
    After(finish - ImGui::GetTime() - 0.05);
    EXPECT_TRUE(app.followAlong);
    After(0.1);
    EXPECT_FALSE(app.followAlong);
    EXPECT_EQ(app.status, "Follow along finished.");
}

TEST_F(FollowAlong, AStepThatNeverEndsByItselfShowsItsHintAfterTwentyFiveSeconds)
{
    ASSERT_TRUE(Start(TwoStepPlan("", "")));
    Frame();
    const double started = app.follow.stepStartedAt;
    // This lands near 24.967 s into the step and the next call near 25.083 s, either side of the
    // limit.
    After(25 - (ImGui::GetTime() - started) - 0.05);
    EXPECT_FALSE(app.follow.hintShown);
    After(0.1);
    EXPECT_TRUE(app.follow.hintShown);
    // The hint only helps; the step stays open until somebody ends it.
    EXPECT_LT(app.follow.doneAt, 0);
    // Skip ends it.
    ASSERT_TRUE(Click("followbar/Skip"));
    EXPECT_EQ(app.follow.message, "Skipped.");
    // The next step starts without the hint.
    After(1.7);
    EXPECT_EQ(app.follow.step, 1u);
    EXPECT_FALSE(app.follow.hintShown);
}

TEST_F(FollowAlong, TheVoiceWaitsForTheClipAtMostFiveSeconds)
{
    ASSERT_TRUE(Start(TwoStepPlan("", "")));
    // Without a voice nothing is ever voiced.
    After(6);
    EXPECT_FALSE(app.follow.voiced);

    // A voice whose clip is late: voiced when it comes, or given up after 5 s.
    for (bool arrives : { true, false }) {
        ASSERT_TRUE(Start(TwoStepPlan("", "")));
        app.captionVoice.on = true;
        // The voice is on but its work holds no clips, which is how a clip that is still being
        // made looks to the step.
        app.captionVoice.work = std::make_shared<VoiceWork>();
        // With the frames drawn by Start this is about 4.57 s into the step, still inside the 5 s.
        After(4.5);
        EXPECT_FALSE(app.follow.voiced) << arrives;
        if (arrives) {
            // The clips are guarded by this lock. It is let go at the end of the block, before the
            // next frame is drawn, so that drawing can take it.
            std::lock_guard<std::mutex> hold(app.captionVoice.work->lock);
            // Clips are found by the instruction's text, so the key has to match the plan word for
            // word. An empty wave will do: it is enough that the clip is there.
            app.captionVoice.work->clips["Do the first thing."] = audio::Wave {};
        }
        Frame();
        EXPECT_EQ(app.follow.voiced, arrives);
        After(0.6);
        // About 5.2 s in, `voiced` is true in both rounds, so it means that the wait is over and
        // not that something was heard.
        EXPECT_TRUE(app.follow.voiced);
        // Turned off before the next round, so that its first frames run without a voice as they
        // did in this one.
        app.captionVoice.on = false;
        app.captionVoice.work.reset();
    }
}

TEST_F(FollowAlong, ShowMePlaysTheStepsChapterThenTheStepIsDoneOrHandedBack)
{
    ASSERT_TRUE(app.registry.Run("tutorial.follow", { { "name", "tour" } }).ok);
    // The plan was started by the command and not by Start, so the frames the bar needs to settle
    // are drawn here.
    for (int i = 0; i < 3; ++i)
        Frame();
    ASSERT_TRUE(app.FollowCanShow());
    // Step 1 ("Writing on the page") plays the run's second chapter.
    ASSERT_TRUE(Click("followbar/Skip"));
    After(1.7);
    ASSERT_EQ(app.follow.step, 1u);
    Frame();
    ASSERT_TRUE(Click("followbar/Show me"));
    ASSERT_TRUE(app.follow.showing);
    ASSERT_TRUE(app.tutorial.playing);
    ASSERT_FALSE(app.tutorial.run.events.empty());
    // The run handed to the player is cut down to one chapter: its chapter event comes first and
    // no other follows, so playing can't run on into the next step.
    EXPECT_EQ(app.tutorial.run.events[0].kind, TutorialEvent::kChapter);
    EXPECT_EQ(app.tutorial.run.events[0].text, "Writing on the page");
    for (size_t i = 1; i < app.tutorial.run.events.size(); ++i)
        EXPECT_NE(app.tutorial.run.events[i].kind, TutorialEvent::kChapter);
    EXPECT_EQ(app.tutorial.stepCount, 4);
    app.tutorial.fixedStep = 1.0 / 30;
    // While it plays the bar isn't drawn, and no check runs.
    const std::uint64_t checks = app.follow.checksRun;
    Frame();
    EXPECT_FALSE(uimap::Find("followbar/Stop"));
    // The limit only keeps a run that doesn't end from hanging the test; the assertion after the
    // loop tells the two apart.
    for (int i = 0; i < 3000 && app.tutorial.playing; ++i)
        Frame();
    ASSERT_FALSE(app.tutorial.playing);
    EXPECT_EQ(app.tutorial.chapters, 2); // the bar counted it as step 2 of 4
    Frame();
    EXPECT_FALSE(app.follow.showing);
    EXPECT_EQ(app.follow.checksRun, checks + 1); // the one check once the run ended
    EXPECT_EQ(app.follow.message, "That's how it's done.");
    // The end of the played chapter must not turn recording off, because the plan is still being
    // followed and needs the map for the next step.
    EXPECT_TRUE(uimap::IsRecording());
    EXPECT_TRUE(app.tutorial.closingMessage.empty());

    // Stopped early: "Now you try." and the step stays open.
    After(1.7);
    ASSERT_EQ(app.follow.step, 2u);
    Frame();
    ASSERT_TRUE(Click("followbar/Show me"));
    ASSERT_TRUE(app.follow.showing);
    // Ending the playing early stands for somebody stopping it. The step wasn't carried out, so it
    // is handed back open instead of being marked done.
    app.EndTutorial("");
    Frame();
    EXPECT_FALSE(app.follow.showing);
    EXPECT_EQ(app.follow.message, "Now you try.");
    EXPECT_LT(app.follow.doneAt, 0);
    Frame();
    EXPECT_TRUE(uimap::Find("followbar/Stop"));
}

TEST_F(FollowAlong, TheMenuStartsAPlanAndIsOffWhileOneIsFollowed)
{
    // No plan is followed yet, so recording has to be turned on by hand or there would be no
    // mapped controls to click.
    uimap::SetRecording(true);
    // The menu is drawn alone in a window of its own instead of through DrawFrame, which is why
    // the names below begin with "Menu test/".
    const auto frame = [&] {
        test::DrawHeadlessFrame(ImVec2(800, 600), mouse, [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 600));
            ImGui::Begin("Menu test");
            app.DrawFollowAlongMenu();
            ImGui::End();
        });
    };
    ASSERT_TRUE(test::ClickMapped("Menu test/Follow along", mouse, frame, false));
    // One more frame, so that the submenu opened by the click is drawn and its items are in the
    // map.
    frame();
    ASSERT_TRUE(test::ClickMapped("menu/A tour of the window", mouse, frame));
    EXPECT_TRUE(app.followAlong);
    EXPECT_EQ(app.follow.plan.title, "A tour of the window");
    // Now busy: the submenu is disabled and doesn't open.
    ASSERT_TRUE(test::ClickMapped("Menu test/Follow along", mouse, frame, false));
    frame();
    EXPECT_FALSE(uimap::Find("menu/A tour of the window"));
}

}

namespace {

TEST_F(FollowAlong, TheBoxMovesAwayFromAControlItWouldHide)
{
    // A wide box (its instruction wraps), and a control it covers where it stands at the bottom.
    const auto plan = [](const std::string& teach) {
        // `teach` is the inside of a JSON list: empty for no outlines, or a name with its quotes.
        return R"({"title":"Practice","steps":[{"title":"First","teach":[)" + teach
            + R"(],"instruction":"Read this long instruction to the end: it is long enough to fill the box from one side to the other, and then some more."}]})";
    };
    ASSERT_TRUE(Start(plan("")));
    Frame();
    // The box is kept as left, top, right, bottom. With nothing to teach it stays in its usual
    // place, which the second start is compared with.
    const ImRect bottom(ImVec2(app.follow.box[0], app.follow.box[1]), ImVec2(app.follow.box[2], app.follow.box[3]));
    std::string hidden;
    // Looks for a control that the box overlaps and that is smaller than the box both ways,
    // leaving out the bar's own buttons. Larger controls are passed over, since the box may have
    // no room to get clear of them.
    for (const uimap::Control& control : test::ItemControls())
        if (control.name.rfind("followbar/", 0) != 0 && bottom.Overlaps(ImRect(control.min, control.max))
            && control.max.x - control.min.x < bottom.GetWidth() && control.max.y - control.min.y < bottom.GetHeight()) {
            hidden = control.name;
            break;
        }
    ASSERT_FALSE(hidden.empty()) << "nothing under the box at the bottom";
    // The same instruction again, so the box is the same size and only the outlined control can
    // make it move.
    ASSERT_TRUE(Start(plan("\"" + hidden + "\"")));
    Frame();
    // Looked up afresh, so that its place is the one drawn together with the new box.
    const auto control = uimap::Find(hidden);
    ASSERT_TRUE(control);
    const ImRect box(ImVec2(app.follow.box[0], app.follow.box[1]), ImVec2(app.follow.box[2], app.follow.box[3]));
    EXPECT_FALSE(box.Overlaps(ImRect(control->min, control->max))) << hidden;
    // Y grows downwards, so a smaller value means that the box moved up; the equal width shows
    // that it moved and wasn't squeezed.
    EXPECT_LT(box.Min.y, bottom.Min.y);
    EXPECT_FLOAT_EQ(box.GetWidth(), bottom.GetWidth());
}

}
