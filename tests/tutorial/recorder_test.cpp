// The tutorial recorder, headless: its rules as tables, then recordings made from synthetic
// mouse and keyboard input over frames of a small test window (buttons, list rows, a text
// field and a password field) with the recorder's bar beside it, and a few through the
// program's own frames in the demonstration school.

#include "app/app.h"
#include "app/frame.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "school/demo_school.h"
#include "support/demo_app.h"
#include "support/run_tool.h"
#include "support/shape.h"
#include "support/temp_home.h"
#include "tutorial/tutorial_recorder.h"
#include "tutorial/tutorial_run.h"
#include "tutorial/uimap.h"
#include "writing/window_helpers.h"

#include "../app/test_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstring>
#include <filesystem>

using namespace qm;
using ui::Key;

namespace {

// [SECTION] Rules

TEST(RecorderRules, PausesAreTheGapLessSixTenthsRoundedAndAtMostFour)
{
    const struct {
        double gap;
        double pause;
    } cases[] = {
        { 0, 0 }, { 1.0, 0 }, { 1.2, 0 }, { 1.25, 0.7 }, { 1.3, 0.7 }, { 2, 1.4 }, { 3, 2.4 }, { 3.06, 2.5 },
        { 4.59, 4.0 }, { 4.6, 4.0 }, { 10, 4.0 },
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RecordedPause(c.gap), c.pause) << c.gap;
}

TEST(RecorderRules, BaseNamesReplaceWhatFileNamesCantHold)
{
    std::tm local {};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 15;
    local.tm_hour = 9;
    local.tm_min = 30;
    const struct {
        std::string title;
        std::string base;
    } cases[] = {
        { "My tutorial", "My tutorial" },
        { "A/B: test?", "A-B- test-" },
        { "\\/:*?\"<>|", "---------" },
        { "", "Recording 2026-12-15 0930" },
        { "Écrire ..", "Écrire .." },
        // Too long for a file name: cut at a character's start, never inside one.
        { std::string(199, 'a') + "\xC3\xA9" + "bc", std::string(199, 'a') },
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingBaseName(c.title, local), c.base) << c.title;
}

TEST(RecorderRules, AFreeNameCountsUpPastFilesAndFolders)
{
    test::TempDir folder;
    EXPECT_EQ(FreeRecordingPath(folder.Path(), "Mine"), folder / "Mine.run");
    ASSERT_TRUE(WriteFileAtomic(folder / "Mine.run", "x"));
    std::filesystem::create_directory(folder / "Mine (2).run");
    EXPECT_EQ(FreeRecordingPath(folder.Path(), "Mine"), folder / "Mine (3).run");
    // A link that leads nowhere still holds its name.
    std::filesystem::create_symlink(folder / "nowhere", folder / "Other.run");
    EXPECT_EQ(FreeRecordingPath(folder.Path(), "Other"), folder / "Other (2).run");
}

TEST(RecorderRules, BackspaceTakesWholeCharactersAndKeysCarryTheirModifiers)
{
    const struct {
        std::string before;
        std::string after;
    } cases[] = {
        { "", "" }, { "ab", "a" }, { "a\xC3\xA9", "a" }, { "\xE2\x82\xAC", "" }, { "x\n", "x" },
    };
    for (const auto& c : cases) {
        std::string text = c.before;
        EraseLastCharacter(text);
        EXPECT_EQ(text, c.after) << c.before;
    }
    EXPECT_EQ(RecordedKeyPrefix(false, false, false), "");
    EXPECT_EQ(RecordedKeyPrefix(true, true, false), "Ctrl+Shift+");
    EXPECT_EQ(RecordedKeyPrefix(true, true, true), "Ctrl+Shift+Alt+");
    EXPECT_EQ(RecordedKeyPrefix(false, true, true), "Shift+Alt+");
}

// [SECTION] Recording over frames of a test window

// The events of a run in short: "click Panel/One", "type Panel/notes: ab", "key Tab", ...
std::vector<std::string> Describe(const TutorialRun& run)
{
    std::vector<std::string> out;
    for (const TutorialEvent& e : run.events) {
        switch (e.kind) {
        case TutorialEvent::kClick:
            out.push_back("click " + e.target + (e.button != "left" ? " " + e.button : "") + (e.doubleClick ? " double" : ""));
            break;
        case TutorialEvent::kDrag:
            out.push_back("drag " + e.target + " > " + e.to);
            break;
        case TutorialEvent::kType:
            out.push_back("type " + e.target + ": " + e.text);
            break;
        case TutorialEvent::kKey:
            out.push_back("key " + e.chord);
            break;
        case TutorialEvent::kCaption:
            out.push_back("caption " + e.text);
            break;
        case TutorialEvent::kChapter:
            out.push_back("chapter " + e.text);
            break;
        case TutorialEvent::kHighlight:
            out.push_back("highlight " + (e.targets.empty() ? std::string() : e.targets[0]) + ": " + e.text);
            break;
        default:
            out.push_back("other");
            break;
        }
    }
    return out;
}

class Recorder : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.host = &host;
        app.RegisterCommands();
        Frame();
        std::string error;
        ASSERT_TRUE(app.StartRecording(error)) << error;
        // The map publishes the first list after a frame drawn while on.
        Frame();
        Frame();
    }
    void TearDown() override { uimap::SetRecording(false); }

    // A recording started afresh, its controls mapped again.
    ::testing::AssertionResult Restart()
    {
        std::string error;
        if (!app.StartRecording(error))
            return ::testing::AssertionFailure() << error;
        Frame();
        Frame();
        return ::testing::AssertionSuccess();
    }

    // One frame of `delta` seconds with the input set before it: the recorder, the test
    // window, the recorder's bar; then the map takes the frame's controls.
    void Frame(double delta = 1.0 / 60)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = (float)delta;
        io.MousePos = mouse;
        ImGui::NewFrame();
        app.RecordTutorialInput();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(250, 600));
        ImGui::Begin("Panel", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoTitleBar);
        ImGui::Button("One");
        ImGui::SameLine();
        ImGui::Button("Two");
        for (const char* row : { "Row 1", "Row 2", "Row 3" })
            ImGui::Selectable(row);
        InputString("##notes", notes);
        ui::InputText("##secret", secret, sizeof secret, ImGuiInputTextFlags_Password);
        ImGui::End();
        app.DrawRecordingBar();
        ImGui::Render();
        uimap::Commit();
    }

    ImVec2 Centre(const std::string& name)
    {
        const std::optional<uimap::Control> control = uimap::Find(name);
        EXPECT_TRUE(control) << name << "\n" << uimap::ListText();
        if (!control)
            return ImVec2(-100, -100);
        return ImVec2((control->min.x + control->max.x) / 2, (control->min.y + control->max.y) / 2);
    }

    void Button(int button, bool down, double delta = 1.0 / 60)
    {
        ImGui::GetIO().MouseDown[button] = down;
        Frame(delta);
    }

    // The mouse moves to `name`, then the button goes down and up, each in a frame of its own;
    // `delta` is the length of the frame in which it comes up.
    void Click(const std::string& name, int button = 0, double delta = 1.0 / 60)
    {
        mouse = Centre(name);
        Frame();
        Button(button, true);
        Button(button, false, delta);
    }

    // One character (UTF-8) a frame.
    void Type(const std::string& text)
    {
        for (const char* at = text.c_str(); *at;) {
            unsigned int c = 0;
            at += ImTextCharFromUtf8(&c, at, nullptr);
            ImGui::GetIO().AddInputCharacter(c);
            Frame();
        }
    }

    // A key held down for a frame, with the modifiers held around it.
    void Tap(Key key, const std::vector<Key>& modifiers = {})
    {
        for (Key modifier : modifiers)
            ui::AddKeyEvent(modifier, true);
        ui::AddKeyEvent(key, true);
        Frame();
        ui::AddKeyEvent(key, false);
        for (Key modifier : modifiers)
            ui::AddKeyEvent(modifier, false);
        Frame();
    }

    std::vector<std::string> Events() const { return Describe(app.recorder.run); }

    test::TempHome home;
    test::ImGuiContextScope context;
    test::TestHost host;
    App app;
    ImVec2 mouse { -100, -100 };
    std::string notes;
    char secret[64] = {};
};

TEST_F(Recorder, StartingTurnsTheAdvancedItemsOffAndStartsAfresh)
{
    EXPECT_TRUE(app.recorder.recording);
    EXPECT_EQ(app.recorder.run.title, "My tutorial");
    EXPECT_EQ(app.recorder.run.camera, "auto");
    EXPECT_TRUE(uimap::IsRecording());
    EXPECT_EQ(app.status,
        "Recording a tutorial: work the program as you'd show someone. Add captions from the recorder's bar.");
    Click("Panel/One");
    ASSERT_EQ(Events().size(), 1u);

    app.showAdvancedItems = true;
    std::string error;
    ASSERT_TRUE(app.StartRecording(error));
    EXPECT_FALSE(app.showAdvancedItems);
    EXPECT_TRUE(app.recorder.run.events.empty());
    EXPECT_TRUE(app.recorder.lastTarget.empty());
}

TEST_F(Recorder, RefusesInARealSchoolAndWhileATutorialPlays)
{
    app.StopRecording(false);
    std::string error;
    app.signedInToSchool = true;
    EXPECT_FALSE(app.StartRecording(error));
    EXPECT_EQ(error, "Tutorials are recorded in the demonstration school, so no real pupil's name goes into one. Sign out "
                     "(Help > Sign out), choose Demonstration mode, then record.");
    const cmd::Result refused = app.registry.Run("tutorial.record", {});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, error);
    app.signedInToSchool = false;
    app.tutorial.playing = true;
    EXPECT_FALSE(app.StartRecording(error));
    EXPECT_EQ(error, "A tutorial is playing: stop it first.");
    app.tutorial.playing = false;
    EXPECT_FALSE(app.recorder.recording);
}

TEST_F(Recorder, SigningInToARealSchoolMeanwhileThrowsTheRecordingAway)
{
    Click("Panel/One");
    Type("jsmith");
    app.signedInToSchool = true;
    Frame();
    EXPECT_FALSE(app.recorder.recording);
    EXPECT_FALSE(uimap::IsRecording());
    EXPECT_EQ(app.status, "The recording was thrown away: tutorials are recorded in the demonstration school, so no "
                          "real pupil's name goes into one.");
    EXPECT_FALSE(std::filesystem::exists(platform::SettingsFolder() / "tutorials"));
}

TEST_F(Recorder, ClickTypeAndTabBecomeClickTypeAndKeyEvents)
{
    Click("Panel/One");
    Type("Ann");
    EXPECT_EQ(app.recorder.typed, "Ann");
    Tap(Key::Tab);
    const std::vector<std::string> expected = { "click Panel/One", "type Panel/One: Ann", "key Tab" };
    EXPECT_EQ(Events(), expected);
}

TEST_F(Recorder, KeyboardTable)
{
    // Each case starts on a click of One; what the keys make after it.
    struct Step {
        const char* text; // typed characters, or null
        Key key = Key::None;
        std::vector<Key> modifiers {};
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> events;
    } cases[] = {
        { "backspace edits the typing", { { "ab" }, { nullptr, Key::Backspace }, { "c" } }, { "type Panel/One: ac" } },
        { "backspace over a two-byte character", { { "a\xC3\xA9" }, { nullptr, Key::Backspace } },
            { "type Panel/One: a" } },
        { "backspace with nothing typed is a key", { { nullptr, Key::Backspace }, { nullptr, Key::Backspace } },
            { "key Backspace", "key Backspace" } },
        { "enter inside typing is a line feed", { { "ab" }, { nullptr, Key::Enter }, { "c" } },
            { "type Panel/One: ab\nc" } },
        { "enter with nothing typed is a key", { { nullptr, Key::Enter } }, { "key Enter" } },
        { "ctrl+enter is a key", { { "ab" }, { nullptr, Key::Enter, { Key::LeftCtrl } } },
            { "type Panel/One: ab", "key Ctrl+Enter" } },
        { "ctrl+shift+z", { { nullptr, Key::Z, { Key::LeftCtrl, Key::LeftShift } } }, { "key Ctrl+Shift+Z" } },
        { "alt+letter", { { nullptr, Key::F, { Key::LeftAlt } } }, { "key Alt+F" } },
        { "a letter alone is only typed", { { nullptr, Key::Z } }, {} },
        { "named keys carry their modifiers",
            { { nullptr, Key::End, { Key::LeftCtrl } }, { nullptr, Key::Tab, { Key::LeftShift } },
                { nullptr, Key::F5 }, { nullptr, Key::LeftArrow }, { nullptr, Key::PageDown }, { nullptr, Key::Escape },
                { nullptr, Key::Delete } },
            { "key Ctrl+End", "key Shift+Tab", "key F5", "key Left", "key PageDown", "key Escape", "key Delete" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(Restart());
        Click("Panel/One");
        for (const Step& step : c.steps) {
            if (step.text)
                Type(step.text);
            else
                Tap(step.key, step.modifiers);
        }
        app.FlushRecordedTyping();
        std::vector<std::string> expected = { "click Panel/One" };
        expected.insert(expected.end(), c.events.begin(), c.events.end());
        EXPECT_EQ(Events(), expected);
    }
}

TEST_F(Recorder, CharactersHeldWithCtrlAreNoTyping)
{
    Click("Panel/One");
    ui::AddKeyEvent(Key::LeftCtrl, true);
    ImGui::GetIO().AddInputCharacter('v');
    ui::AddKeyEvent(Key::V, true);
    Frame();
    ui::AddKeyEvent(Key::V, false);
    ui::AddKeyEvent(Key::LeftCtrl, false);
    Frame();
    const std::vector<std::string> expected = { "click Panel/One", "key Ctrl+V" };
    EXPECT_EQ(Events(), expected);
    EXPECT_TRUE(app.recorder.typed.empty());
}

TEST_F(Recorder, MouseTable)
{
    // A double click is one click marked double; a right click says its button.
    mouse = Centre("Panel/Two");
    Frame();
    Button(0, true);
    Button(0, false);
    Button(0, true);
    Button(0, false);
    Click("Panel/One", 1);
    // A 20-pixel drag from one row onto the next is a drag; onto the same control, or onto no
    // control, it is a click.
    const ImVec2 row1 = Centre("Panel/Row 1");
    const ImVec2 row2 = Centre("Panel/Row 2");
    ASSERT_NEAR(row2.y - row1.y, 20, 4);
    const auto drag = [&](ImVec2 from, ImVec2 to) {
        mouse = from;
        Frame();
        Button(0, true);
        mouse = to;
        Frame();
        Button(0, false);
    };
    drag(row1, ImVec2(row1.x, row1.y + 20));
    drag(ImVec2(row1.x - 30, row1.y), ImVec2(row1.x + 30, row1.y));
    drag(row1, ImVec2(600, 20)); // nothing there
    // A press on no control records nothing.
    mouse = ImVec2(600, 20);
    Frame();
    Button(0, true);
    Button(0, false);
    const std::vector<std::string> expected = { "click Panel/Two double", "click Panel/One right",
        "drag Panel/Row 1 > Panel/Row 2", "click Panel/Row 1", "click Panel/Row 1" };
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(app.recorder.lastTarget, "Panel/Row 1");
}

TEST_F(Recorder, PausesComeFromTheGapsBetweenEvents)
{
    Click("Panel/One");
    // 3 s from one release to the next, 10 s to the third; a quick fourth.
    Click("Panel/Two", 0, 3.0 - 2.0 / 60);
    Click("Panel/One", 0, 10.0 - 2.0 / 60);
    Click("Panel/Two");
    const std::vector<TutorialEvent>& events = app.recorder.run.events;
    ASSERT_EQ(events.size(), 4u);
    EXPECT_DOUBLE_EQ(events[0].pause, 2.4);
    EXPECT_DOUBLE_EQ(events[1].pause, 4.0);
    EXPECT_DOUBLE_EQ(events[2].pause, 0);
    EXPECT_DOUBLE_EQ(events[3].pause, 0);
}

TEST_F(Recorder, TheBarsOwnTypingAndClicksAreNotRecorded)
{
    Click("Panel/One");
    Type("x");
    // The caption field: Enter adds the caption and keeps the keyboard there.
    Click("tutorialrec/reccaption");
    Type("Look here");
    Tap(Key::Enter);
    EXPECT_TRUE(app.recorder.captionDraft.empty());
    Type("The second");
    Click("tutorialrec/Add chapter");
    Click("tutorialrec/Add caption"); // nothing to add
    Click("tutorialrec/reccaption");
    Type("This one");
    Click("tutorialrec/Highlight the last control");
    Click("tutorialrec/rectitle");
    Tap(Key::A, { Key::LeftCtrl });
    Tap(Key::Backspace);
    Type("Buttons");
    const std::vector<std::string> expected = { "click Panel/One", "type Panel/One: x", "caption Look here",
        "chapter The second", "highlight Panel/One: This one" };
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(app.recorder.run.title, "Buttons");
    EXPECT_TRUE(app.recorder.recording);
}

TEST_F(Recorder, HighlightLeavesTypingForTheNextEvent)
{
    Click("Panel/One");
    Type("ab");
    app.recorder.captionDraft = "Here";
    app.AddRecordedHighlight();
    Tap(Key::Tab);
    const std::vector<std::string> expected = { "click Panel/One", "highlight Panel/One: Here", "type Panel/One: ab",
        "key Tab" };
    EXPECT_EQ(Events(), expected);
}

TEST_F(Recorder, PasswordTypingIsAPlaceholder)
{
    // Clicked into, typed over many frames with a Backspace: one placeholder.
    Click("Panel/secret");
    Type("hunt");
    Tap(Key::Backspace);
    Type("ter2");
    Tap(Key::Enter);
    EXPECT_STREQ(secret, "hunter2");
    // From the text field into the password field with Tab, typing in the very next frame.
    Click("Panel/notes");
    Type("ab");
    Tap(Key::Tab);
    Type("pw");
    Click("Panel/One");
    // A field without the flag keeps what was typed.
    EXPECT_EQ(notes, "ab");
    const std::vector<std::string> expected = { "click Panel/secret", "type Panel/secret: ********\n",
        "click Panel/notes", "type Panel/notes: ab", "key Tab", "type Panel/notes: ********", "click Panel/One" };
    EXPECT_EQ(Events(), expected);
    const std::string text = WriteTutorialRun(app.recorder.run);
    EXPECT_EQ(text.find("hunt"), std::string::npos);
    EXPECT_EQ(text.find("pw"), std::string::npos);
}

TEST_F(Recorder, PasswordCharactersInTheFrameTheFieldTakesTheKeyboardAreMasked)
{
    Click("Panel/notes");
    Type("ab");
    // Tab in one frame; two characters of the password in the next, the frame in which the
    // field takes the keyboard; the rest after it.
    ui::AddKeyEvent(Key::Tab, true);
    Frame();
    ui::AddKeyEvent(Key::Tab, false);
    ImGui::GetIO().AddInputCharacter('s');
    ImGui::GetIO().AddInputCharacter('e');
    Frame();
    Type("cret");
    app.FlushRecordedTyping();
    // (The UI library itself drops the characters of the frame in which the field takes the
    // keyboard: the field holds the rest.)
    EXPECT_STREQ(secret, "cret");
    const std::vector<std::string> expected = { "click Panel/notes", "type Panel/notes: ab", "key Tab",
        "type Panel/notes: ********" };
    EXPECT_EQ(Events(), expected);
    EXPECT_EQ(WriteTutorialRun(app.recorder.run).find("\"text\":\"se"), std::string::npos);
}

// [SECTION] Stopping and saving

TEST_F(Recorder, SavesUnderTheTitleCountingUpAndReadsBack)
{
    const std::filesystem::path folder = platform::SettingsFolder() / "tutorials";
    std::string error;
    const auto record = [&](const std::string& title) {
        EXPECT_TRUE(Restart());
        Click("Panel/One", 0, 2.0);
        Type("Ann");
        Tap(Key::Tab);
        app.recorder.run.title = title;
        return app.StopRecording(true);
    };
    EXPECT_EQ(record("My tutorial"), (folder / "My tutorial.run").string());
    EXPECT_EQ(app.status, "Saved \"My tutorial.run\": it's in Help > Tutorials.");
    EXPECT_FALSE(uimap::IsRecording());
    EXPECT_EQ(record("My tutorial"), (folder / "My tutorial (2).run").string());
    EXPECT_EQ(record("A/B: test?"), (folder / "A-B- test-.run").string());
    const std::string dated = record("");
    EXPECT_THAT(std::filesystem::u8path(dated).filename().string(),
        qm::test::MatchesShape("Recording [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{4}\\.run"))
        << dated;

    std::string text;
    ASSERT_TRUE(ReadFile(folder / "A-B- test-.run", text));
    TutorialRun run;
    ASSERT_TRUE(ParseTutorialRun(text, run, error)) << error;
    EXPECT_EQ(run.title, "A/B: test?");
    const std::vector<std::string> expected = { "click Panel/One", "type Panel/One: Ann", "key Tab" };
    EXPECT_EQ(Describe(run), expected);
    // Every line is JSON to Python's own reader.
    const test::ToolResult python = test::RunTool({ "python3", "-c",
        "import json,sys\nfor line in sys.stdin: json.loads(line)\nprint('read')" }, text);
    EXPECT_EQ(python.exitCode, 0) << python.output;
    EXPECT_EQ(python.output, "read\n");
    // A run whose title was emptied keeps no header but still plays.
    ASSERT_TRUE(ReadFile(std::filesystem::u8path(dated), text));
    ASSERT_TRUE(ParseTutorialRun(text, run, error)) << error;
    EXPECT_EQ(Describe(run), expected);
}

TEST_F(Recorder, StopWithoutEventsOrWithoutSavingThrowsItAway)
{
    EXPECT_EQ(app.StopRecording(true), "");
    EXPECT_EQ(app.status, "Recording thrown away.");
    EXPECT_FALSE(app.recorder.recording);
    EXPECT_FALSE(std::filesystem::exists(platform::SettingsFolder() / "tutorials" / "My tutorial.run"));
    // Stopped, another stop does nothing and says nothing.
    app.status.clear();
    EXPECT_EQ(app.StopRecording(true), "");
    EXPECT_EQ(app.status, "");

    ASSERT_TRUE(Restart());
    Click("Panel/One");
    Click("tutorialrec/Throw away");
    EXPECT_FALSE(app.recorder.recording);
    EXPECT_EQ(app.status, "Recording thrown away.");
    EXPECT_FALSE(std::filesystem::exists(platform::SettingsFolder() / "tutorials" / "My tutorial.run"));
}

TEST_F(Recorder, StopAndSaveOnTheBarSavesWithTheTypingWrittenOut)
{
    Click("Panel/One");
    Type("Ann");
    Click("tutorialrec/Stop and save");
    EXPECT_FALSE(app.recorder.recording);
    std::string text;
    ASSERT_TRUE(ReadFile(platform::SettingsFolder() / "tutorials" / "My tutorial.run", text));
    EXPECT_EQ(text, "{\"title\":\"My tutorial\"}\n{\"click\":\"Panel/One\"}\n{\"type\":\"Panel/One\",\"text\":\"Ann\"}\n");
}

TEST_F(Recorder, StopCommandAnswersWhatBecameOfTheRecording)
{
    Click("Panel/One");
    cmd::Result result = app.registry.Run("tutorial.record_stop", { { "save", "no" } });
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "Thrown away.");
    result = app.registry.Run("tutorial.record_stop", {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Nothing is being recorded.");

    ASSERT_TRUE(app.registry.Run("tutorial.record", {}).ok);
    Frame();
    Frame();
    Click("Panel/One");
    result = app.registry.Run("tutorial.record_stop", {});
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "Saved as " + (platform::SettingsFolder() / "tutorials" / "My tutorial.run").string() + ".");

    // A save that fails is a failure, not a recording thrown away; the recording has ended.
    ASSERT_TRUE(app.registry.Run("tutorial.record", {}).ok);
    Frame();
    Frame();
    Click("Panel/One");
    std::filesystem::remove_all(platform::SettingsFolder() / "tutorials");
    ASSERT_TRUE(WriteFileAtomic(platform::SettingsFolder() / "tutorials", "in the way"));
    result = app.registry.Run("tutorial.record_stop", {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "The recording couldn't be saved.");
    EXPECT_EQ(app.status, "The recording couldn't be saved.");
    EXPECT_FALSE(app.recorder.recording);
}

TEST_F(Recorder, TheBarFirstSitsAtTheBottomRightAndCanBeMoved)
{
    ImGuiWindow* bar = ImGui::FindWindowByName(kRecorderWindowName);
    ASSERT_NE(bar, nullptr);
    EXPECT_FLOAT_EQ(bar->Size.x, 520);
    EXPECT_FLOAT_EQ(bar->Pos.x + bar->Size.x, 800 - 12);
    EXPECT_FLOAT_EQ(bar->Pos.y + bar->Size.y, 600 - 40);
    // Dragged by its title bar, it stays where it was put; the drag records nothing.
    mouse = ImVec2(bar->Pos.x + 60, bar->Pos.y + 5);
    Frame();
    Button(0, true);
    for (int i = 1; i <= 10; ++i) {
        mouse = ImVec2(bar->Pos.x + 60 - 10, bar->Pos.y + 5 - 10);
        Frame();
    }
    Button(0, false);
    const ImVec2 moved = bar->Pos;
    EXPECT_LT(moved.y + bar->Size.y, 600 - 40);
    Frame();
    Frame();
    EXPECT_FLOAT_EQ(bar->Pos.y, moved.y);
    EXPECT_TRUE(app.recorder.run.events.empty());
}

// [SECTION] Through the program's frames

class RecorderInTheProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        qm::test::OpenDemoSchool(app, host);
        DrawFrame(app);
        DrawFrame(app);
    }
    void TearDown() override { uimap::SetRecording(false); }

    test::TempHome home;
    test::ImGuiContextScope context;
    test::TestHost host;
    App app;
};

TEST_F(RecorderInTheProgram, AClickOnTheToolbarIsRecordedByItsName)
{
    app.showAdvancedItems = true;
    ASSERT_TRUE(app.registry.Run("tutorial.record", {}).ok);
    EXPECT_FALSE(app.showAdvancedItems);
    DrawFrame(app);
    DrawFrame(app);
    const std::optional<uimap::Control> manager = uimap::Find("toolbar/Manager");
    ASSERT_TRUE(manager) << uimap::ListText();
    const ImVec2 at((manager->min.x + manager->max.x) / 2, (manager->min.y + manager->max.y) / 2);
    ui::AddMousePosEvent(at.x, at.y);
    DrawFrame(app);
    ui::AddMouseButtonEvent(0, true);
    DrawFrame(app);
    ui::AddMouseButtonEvent(0, false);
    DrawFrame(app);
    EXPECT_TRUE(app.managerOpen);
    ASSERT_EQ(Describe(app.recorder.run), std::vector<std::string> { "click toolbar/Manager" });
    // The bar is drawn, and a run's end leaves the map on while recording.
    EXPECT_NE(ImGui::FindWindowByName(kRecorderWindowName), nullptr);
    app.tutorial.playing = true;
    app.EndTutorial("");
    EXPECT_TRUE(uimap::IsRecording());
    EXPECT_EQ(app.registry.Run("tutorial.record_stop", { { "save", "false" } }).message, "Thrown away.");
    EXPECT_FALSE(uimap::IsRecording());
}

}
