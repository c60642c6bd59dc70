// The AI presenter's tools and prompts: the ten tools' specs, UI tool calls as tutorial events
// (and the reasons the AI gets when they don't do), the system and step prompts byte for byte,
// the window's layout text, and the UI map's listing for the AI (made up, and on the
// demonstration school's main screen).

#include "app/app.h"
#include "app/frame.h"
#include "foundation/json.h"
#include "support/demo_app.h"
#include "support/temp_home.h"
#include "tutorial/presenter_tools.h"
#include "tutorial/tutorial_plan.h"
#include "tutorial/tutorial_run.h"
#include "tutorial/uimap.h"

#include "../app/test_host.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace qm;

namespace {

using Texts = std::vector<std::string>;

// Builds a tool call from JSON text. The id is the same for each call, and arguments that don't
// parse are reported by EXPECT, which fails the test but still returns the call, so look for that
// message first when a new row fails oddly.
ai::ToolCall Call(const std::string& name, const std::string& arguments)
{
    ai::ToolCall call;
    call.id = "call_1";
    call.name = name;
    EXPECT_TRUE(json::Parse(arguments, call.arguments)) << arguments;
    return call;
}

// Gives the lines without their newlines. A newline at the very end opens no further line, so
// "a\nb\n" gives two lines and "" gives none, while "a\n\nb" gives three, the middle one empty.
Texts SplitLines(const std::string& text)
{
    Texts lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find('\n', start);
        // With no newline left, end is npos and the length comes out huge; substr cuts it to what
        // remains, so a last line without a newline is still kept.
        lines.push_back(text.substr(start, end - start));
        // The loop must stop here: npos + 1 wraps round to 0, and the splitting would start over
        // from the beginning without end.
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return lines;
}

// [SECTION] Tools

TEST(PresenterTools, TheTenToolsInOrderWithTheirSchemas)
{
    // The property shared by ui_point, ui_click and ui_type. In the raw string the backslashes
    // stay in the text, as JSON escapes, which is how the dumped schema writes the quotes inside
    // the description.
    const std::string control = R"("control":{"type":"string","description":"The control's name from the UI map, such as \"Pupils/next\"."})";
    const struct {
        const char* name;
        const char* description;
        // A std::string, where the two fields above are plain pointers, because three of the
        // schemas are joined with control at run time and the row has to own the result.
        std::string schema;
    } expected[] = {
        { "say", "Show a caption (and speak it, if a voice is on) before an action: what you're about to do and why, at most 20 words.",
            R"({"type":"object","properties":{"text":{"type":"string"}},"required":["text"]})" },
        { "ui_point", "Move the cursor to a control and hover over it (its tooltip shows).",
            R"({"type":"object","properties":{)" + control + R"(},"required":["control"]})" },
        { "ui_click", "Move the cursor to a control and click it (scrolling the page to it if need be).",
            R"({"type":"object","properties":{)" + control
                + R"(,"button":{"type":"string","enum":["left","right"]},"double":{"type":"boolean"}},"required":["control"]})" },
        { "ui_type",
            "Click a text field or page section, then type into it a character at a time. If it's the control clicked "
            "last, the typing goes where the caret is.",
            R"({"type":"object","properties":{)" + control + R"(,"text":{"type":"string"}},"required":["control","text"]})" },
        { "ui_key", "Press a shortcut or key, shown as a keycap: \"Ctrl+Z\", \"Enter\", \"Ctrl+End\", \"Escape\".",
            R"({"type":"object","properties":{"keys":{"type":"string"}},"required":["keys"]})" },
        { "ui_drag", "Drag from one control to another with the button held.",
            R"({"type":"object","properties":{"from":{"type":"string"},"to":{"type":"string"}},"required":["from","to"]})" },
        { "highlight",
            "Dim everything but these controls and label them, to point something out; an empty list clears it. "
            "\"window:Pupils\" is a whole panel.",
            R"({"type":"object","properties":{"controls":{"type":"array","items":{"type":"string"}},"text":{"type":"string"}},"required":["controls"]})" },
        { "camera",
            "Choose the shot: wide (the whole window), panel:<name>, control:<name>, follow (the cursor), auto (the "
            "default).",
            R"({"type":"object","properties":{"shot":{"type":"string"}},"required":["shot"]})" },
        { "ui_controls",
            "The names of the controls on screen now (the UI map), after the program has changed (a menu opened, "
            "another pupil).",
            R"({"type":"object","properties":{}})" },
        { "step_done", "Say this step is finished: the program checks it and tells you what's next.",
            R"({"type":"object","properties":{}})" },
    };
    const std::vector<ai::ToolSpec> tools = PresenterTools();
    // An ASSERT, since the loop below indexes expected by the position in tools and would run past
    // its end if a tool were added without a row here.
    ASSERT_EQ(tools.size(), std::size(expected));
    for (size_t i = 0; i < tools.size(); ++i) {
        EXPECT_EQ(tools[i].name, expected[i].name);
        EXPECT_EQ(tools[i].description, expected[i].description) << tools[i].name;
        // Schemas are compared as dumped text, so the order of the properties and the lack of
        // spaces count as well as the content. Reordering the keys of a schema fails here even
        // though its meaning is unchanged.
        EXPECT_EQ(json::Value::Dump(tools[i].parameters), expected[i].schema) << tools[i].name;
        // The eight that act are the UI tools; the two the presenter answers itself aren't.
        EXPECT_EQ(IsUiTool(tools[i].name), i < 8) << tools[i].name;
    }
    // The match is on the whole name with its case. The ui_ prefix decides nothing: "say" has none
    // and is a UI tool, while "ui_controls" and the bare "ui_" aren't.
    for (const char* name : { "Say", "UI_CLICK", "ui_controls", "step_done", "info_pupil", "", "ui_" })
        EXPECT_FALSE(IsUiTool(name)) << name;
}

// A value counts by the text it gives: true and 0 are accepted because their text isn't empty,
// while "", null and a missing key are refused alike. Arguments that aren't an object, such as a
// list, are refused with the same reason.
TEST(PresenterTools, RequireArgumentWantsANonEmptyTextFoundWithCaseIgnored)
{
    const struct {
        const char* arguments;
        bool ok;
    } cases[] = {
        { R"({"control":"Pupils/next"})", true },
        { R"({"CONTROL":"Pupils/next"})", true },
        { R"({"control":true})", true },   // taken by its text
        { R"({"control":0})", true },
        { R"({"control":""})", false },
        { R"({"control":null})", false },
        { R"({"other":"x"})", false },
        { R"({})", false },
        { R"([])", false },
    };
    for (const auto& c : cases) {
        json::Value arguments;
        ASSERT_TRUE(json::Parse(c.arguments, arguments));
        // A marker rather than an empty string, so the check below can tell that success leaves
        // error as it was, and that failure replaces the old text instead of adding to it.
        std::string error = "untouched";
        EXPECT_EQ(RequireArgument(arguments, "control", error), c.ok) << c.arguments;
        EXPECT_EQ(error, c.ok ? "untouched" : "\"control\" is needed") << c.arguments;
    }
}

// Each row gives the whole event expected, so the fields a tool doesn't use are held to their
// defaults too: empty texts, the left button and a single click. A ui_type call without text is
// accepted and gives an event with empty text; only its control is required.
TEST(PresenterTools, UiToolCallsBecomeOneEventEach)
{
    const struct {
        const char* tool;
        const char* arguments;
        TutorialEvent::Kind kind;
        const char* target;
        const char* to;
        const char* text;
        // Read with case ignored, and anything but right counts as left: "Right" and "RIGHT" give
        // "right", while "middle" gives "left" and no error.
        const char* button;
        // Set by a JSON true or by the exact text "true". Unlike the button this does depend on
        // case, so "True" stays a single click, as does "yes".
        bool doubleClick;
        // Holds the keys for ui_key alone, spelled as the AI wrote them. They are checked against
        // the known keys but not tidied, so whatever reads the event has to cope with "ctrl+z" as
        // well as "Ctrl+Z".
        const char* chord;
    } cases[] = {
        { "say", R"({"text":"Next, the pupils."})", TutorialEvent::kCaption, "", "", "Next, the pupils.", "left", false, "" },
        { "ui_point", R"({"control":"Pupils/next"})", TutorialEvent::kPoint, "Pupils/next", "", "", "left", false, "" },
        { "ui_click", R"({"control":"Pupils/next"})", TutorialEvent::kClick, "Pupils/next", "", "", "left", false, "" },
        { "ui_click", R"({"control":"Pupils/next","button":"Right"})", TutorialEvent::kClick, "Pupils/next", "", "", "right", false, "" },
        { "ui_click", R"({"control":"Pupils/next","button":"middle"})", TutorialEvent::kClick, "Pupils/next", "", "", "left", false, "" },
        { "ui_click", R"({"control":"Pupils/next","double":true})", TutorialEvent::kClick, "Pupils/next", "", "", "left", true, "" },
        { "ui_click", R"({"control":"Pupils/next","double":"true"})", TutorialEvent::kClick, "Pupils/next", "", "", "left", true, "" },
        { "ui_click", R"({"control":"Pupils/next","double":"yes"})", TutorialEvent::kClick, "Pupils/next", "", "", "left", false, "" },
        { "ui_click", R"({"control":"Pupils/next","double":"True"})", TutorialEvent::kClick, "Pupils/next", "", "", "left", false, "" },
        { "ui_click", R"({"CONTROL":"Report/undo","Button":"RIGHT"})", TutorialEvent::kClick, "Report/undo", "", "", "right", false, "" },
        { "ui_type", R"({"control":"Report/section:English","text":"[He/She] reads."})", TutorialEvent::kType,
            "Report/section:English", "", "[He/She] reads.", "left", false, "" },
        { "ui_type", R"({"control":"Report/section:English"})", TutorialEvent::kType, "Report/section:English", "", "", "left", false, "" },
        { "ui_key", R"({"keys":"Ctrl+End"})", TutorialEvent::kKey, "", "", "", "left", false, "Ctrl+End" },
        { "ui_key", R"({"keys":"Escape"})", TutorialEvent::kKey, "", "", "", "left", false, "Escape" },
        { "ui_key", R"({"keys":"ctrl+z"})", TutorialEvent::kKey, "", "", "", "left", false, "ctrl+z" }, // kept as written
        { "ui_drag", R"({"from":"Statements/first","to":"Report/section:English"})", TutorialEvent::kDrag,
            "Statements/first", "Report/section:English", "", "left", false, "" },
        { "camera", R"({"shot":"wide"})", TutorialEvent::kCamera, "", "", "wide", "left", false, "" },
        { "camera", R"({"shot":"follow"})", TutorialEvent::kCamera, "", "", "follow", "left", false, "" },
        { "camera", R"({"shot":"auto"})", TutorialEvent::kCamera, "", "", "auto", "left", false, "" },
        { "camera", R"({"shot":"off"})", TutorialEvent::kCamera, "", "", "off", "left", false, "" },
        { "camera", R"({"shot":"panel:Pupils"})", TutorialEvent::kCamera, "", "", "panel:Pupils", "left", false, "" },
        { "camera", R"({"shot":"control:Pupils/next"})", TutorialEvent::kCamera, "", "", "control:Pupils/next", "left", false, "" },
    };
    for (const auto& c : cases) {
        // Starting with three events shows that the call replaces the list: had it appended, the
        // size checked below would be 4 rather than 1.
        std::vector<TutorialEvent> events(3); // emptied first
        std::string error;
        ASSERT_TRUE(UiToolEvents(Call(c.tool, c.arguments), events, error)) << c.tool << " " << c.arguments << ": " << error;
        // An ASSERT, because events[0] is read next and wouldn't exist if the list were empty.
        ASSERT_EQ(events.size(), 1u) << c.tool << " " << c.arguments;
        const TutorialEvent& event = events[0];
        const std::string what = std::string(c.tool) + " " + c.arguments;
        EXPECT_EQ(event.kind, c.kind) << what;
        EXPECT_EQ(event.target, c.target) << what;
        EXPECT_EQ(event.to, c.to) << what;
        EXPECT_EQ(event.text, c.text) << what;
        EXPECT_EQ(event.button, c.button) << what;
        EXPECT_EQ(event.doubleClick, c.doubleClick) << what;
        EXPECT_EQ(event.chord, c.chord) << what;
    }
}

// Highlight differs from the other tools in that no argument is needed to get an event: {} gives
// one with no targets, just as an empty list does. Since that clears the highlight, a call that
// forgets its controls clears it as well.
TEST(PresenterTools, HighlightTakesAListOrOneNameAndAnEmptyListClears)
{
    const struct {
        const char* arguments;
        // Items of a list are taken by their text and keep their places, so ["a",null,3] gives
        // "a", "" and "3", the null staying as an empty name. A single name given outside a list
        // is dropped when empty, so "" gives no targets at all.
        Texts targets;
        const char* text;
    } cases[] = {
        { R"({"controls":["Pupils/next","window:Report"],"text":"Here"})", { "Pupils/next", "window:Report" }, "Here" },
        { R"({"controls":"window:Pupils"})", { "window:Pupils" }, "" },
        { R"({"controls":[],"text":""})", {}, "" },
        { R"({"controls":[]})", {}, "" },
        { R"({})", {}, "" },
        { R"({"controls":["a",null,3]})", { "a", "", "3" }, "" },
        { R"({"controls":""})", {}, "" },
        { R"({"Controls":["Pupils/prev"],"TEXT":"Back"})", { "Pupils/prev" }, "Back" },
    };
    for (const auto& c : cases) {
        std::vector<TutorialEvent> events;
        std::string error;
        ASSERT_TRUE(UiToolEvents(Call("highlight", c.arguments), events, error)) << c.arguments << ": " << error;
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, TutorialEvent::kHighlight) << c.arguments;
        EXPECT_EQ(events[0].targets, c.targets) << c.arguments;
        EXPECT_EQ(events[0].text, c.text) << c.arguments;
    }
}

// The reasons are compared in full, so rewording one means changing its row here. Shots are
// matched with their case, unlike argument names and buttons: "Wide" and "Panel:Pupils" are
// refused where "wide" and "panel:Pupils" pass. A key must be known as a whole, so a good modifier
// doesn't save "Ctrl+Banana", nor "Ctrl+" with nothing after it.
TEST(PresenterTools, BadArgumentsGiveTheReasonAndNoEvent)
{
    const struct {
        const char* tool;
        const char* arguments;
        const char* reason;
    } cases[] = {
        { "say", R"({})", "\"text\" is needed" },
        { "say", R"({"text":""})", "\"text\" is needed" },
        { "ui_point", R"({"text":"x"})", "\"control\" is needed" },
        { "ui_click", R"({"button":"right"})", "\"control\" is needed" },
        { "ui_type", R"({"text":"Hello"})", "\"control\" is needed" },
        { "ui_key", R"({})", "\"keys\" is needed" },
        { "ui_key", R"({"keys":"Ctrl+Banana"})", "\"Ctrl+Banana\" isn't a key this program knows" },
        { "ui_key", R"({"keys":"Ctrl+"})", "\"Ctrl+\" isn't a key this program knows" },
        { "ui_drag", R"({})", "\"from\" is needed" },           // from before to
        { "ui_drag", R"({"to":"Report/undo"})", "\"from\" is needed" },
        { "ui_drag", R"({"from":"Report/undo"})", "\"to\" is needed" },
        { "camera", R"({})", "\"shot\" is needed" },
        { "camera", R"({"shot":"Wide"})", "the shot is wide, panel:<name>, control:<name>, follow or auto" },
        { "camera", R"({"shot":"Panel:Pupils"})", "the shot is wide, panel:<name>, control:<name>, follow or auto" },
        { "camera", R"({"shot":"close"})", "the shot is wide, panel:<name>, control:<name>, follow or auto" },
        { "ui_controls", R"({})", "that isn't a UI tool" },
        { "step_done", R"({})", "that isn't a UI tool" },
        { "info_pupil", R"({})", "that isn't a UI tool" },
        { "Say", R"({"text":"Hi"})", "that isn't a UI tool" },
    };
    for (const auto& c : cases) {
        // Two events are put in beforehand to show that a refused call empties the list too, so a
        // caller can't be left with events from an earlier call.
        std::vector<TutorialEvent> events(2);
        std::string error;
        EXPECT_FALSE(UiToolEvents(Call(c.tool, c.arguments), events, error)) << c.tool << " " << c.arguments;
        EXPECT_EQ(error, c.reason) << c.tool << " " << c.arguments;
        EXPECT_TRUE(events.empty()) << c.tool << " " << c.arguments;
    }
}

// [SECTION] Prompts

TutorialPlan ReadPlan(const std::string& text)
{
    // Plans come from JSON through ReadTutorialPlan instead of being filled in by hand, so the
    // prompt tests also depend on its reading of optional parts such as goal, level, aim and
    // check. A plan it refuses is reported with its reason, and the test goes on with whatever was
    // read.
    TutorialPlan plan;
    std::string error;
    EXPECT_TRUE(ReadTutorialPlan(text, plan, error)) << error;
    return plan;
}

TEST(PresenterPrompts, TheLayoutTextIsSixLinesOf1112Bytes)
{
    // The count is in bytes and includes the final newline. Any edit to the layout text, even one
    // character, has to change this number as well.
    EXPECT_EQ(kPresenterWindowLayout.size(), 1112u);
    const Texts lines = SplitLines(std::string(kPresenterWindowLayout));
    // An ASSERT, since the checks below index lines up to 5.
    ASSERT_EQ(lines.size(), 6u);
    // SplitLines gives the same six lines with or without a newline at the end, so that newline
    // needs a check of its own.
    EXPECT_EQ(kPresenterWindowLayout.back(), '\n');
    EXPECT_EQ(lines[0],
        "How the window is laid out (control names are \"Window/label\"; \"window:Name\" is a whole panel, for highlight "
        "and camera):");
    for (size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].rfind("- ", 0), 0u) << lines[i];
    EXPECT_EQ(lines[1].rfind("- The toolbar along the top: toolbar/Manager", 0), 0u);
    EXPECT_TRUE(lines[1].ends_with("toolbar/Help, toolbar/Quit."));
    // The example row names a demonstration pupil as the Pupils panel does: surname, forename.
    EXPECT_NE(lines[2].find("(\"Pupils/Ashworth, Ben\")"), std::string::npos) << lines[2];
    EXPECT_TRUE(lines[5].ends_with("so it suits any pupil."));
}

TEST(PresenterPrompts, TheSystemPromptByteForByte)
{
    // The first step has an aim and the second none, which covers both forms in the numbered list:
    // "1. Pick a pupil: The second pupil is chosen." and plain "2. Write", without a colon.
    const TutorialPlan plan = ReadPlan(R"({"title":"Writing a report","level":"beginner","goal":"Write one section.",
        "steps":[{"title":"Pick a pupil","aim":"The second pupil is chosen."},{"title":"Write"}]})");
    // The newline at each end belongs to the expected text: the first leaves a blank line after
    // the steps, the last leaves one before the layout.
    const std::string rules = "\nRules:\n"
                              "- Teach with the ui_ tools, so the viewer sees each control used, even where a command "
                              "would be quicker. Use info_ questions only to check what's on screen.\n"
                              "- Before each visible action, say() what you're about to do and why, in plain words (at "
                              "most 20 words), for a teacher who is new to the program. No jargon without a short "
                              "explanation.\n"
                              "- One action a call; a few calls a turn is fine. Use only control names from the UI map; "
                              "if a control isn't there, call ui_controls to see what is now.\n"
                              "- When a step's aim is met, call step_done. The program checks it and tells you what's "
                              "next.\n"
                              "- This is the demonstration school: nothing is saved, so it's safe to type and click.\n"
                              "\n";
    const std::string opening = "You are presenting a tutorial inside Slatewise, a program teachers use to write school "
                                "reports. You work the program as a person would, visibly, step by step, while someone "
                                "watches: a drawn cursor follows your ui_ tools, and your say() captions are shown (and "
                                "spoken).\n\nThe tutorial: ";
    // The layout passed in closes the prompt exactly as given. A short text is enough to show that
    // here; the plan without a goal below uses the real one.
    EXPECT_EQ(PresenterSystemPrompt(plan, "Slatewise", "LAYOUT\n"),
        opening + "Writing a report (beginner).\nIts goal: Write one section.\nIts steps:\n"
                  "1. Pick a pupil: The second pupil is chosen.\n2. Write\n"
            + rules + "LAYOUT\n");

    // Without goal or level: the title and its full stop, and no goal line.
    const TutorialPlan bare = ReadPlan(R"({"title":"Bare","steps":[{"title":"Only"}]})");
    // The level takes its brackets with it when absent, giving "Bare." and not "Bare ().", and the
    // goal's line goes altogether instead of standing empty.
    EXPECT_EQ(PresenterSystemPrompt(bare, "Slatewise", kPresenterWindowLayout),
        opening + "Bare.\nIts steps:\n1. Only\n" + rules + std::string(kPresenterWindowLayout));
}

TEST(PresenterPrompts, EachStepsPromptByteForByteAndTheClosingPrompt)
{
    // The three steps cover what a prompt can hold: the first has an aim, things to show and a
    // check with an expected answer; the second has a check with neither arguments nor expected
    // text; the third has a title only.
    const TutorialPlan plan = ReadPlan(R"({"title":"T","steps":[
        {"title":"The pupils","aim":"Move to the next pupil.","teach":["Pupils/next","Ctrl+Down"],
         "check":{"command":"info.pupil","args":{"pupil":"2"},"contains":"Ben"}},
        {"title":"Undo","check":{"command":"info.report"}},
        {"title":"Look around"}]})");
    const std::string listing = "Pupils/next\nPupils/prev\n";
    // The leading newline makes the blank line before the map. It belongs to the map's part of the
    // prompt, so an empty listing drops the heading and the blank line together.
    const std::string map = "\nThe UI map (controls on screen now):\n" + listing;
    const struct {
        // Counted from 0, while the prompt counts from 1: step 0 reads "Step 1 of 3". A step at or
        // past the end of the plan, 3 or 99 here, gives the closing prompt, which ignores the
        // listing and the now text.
        size_t step;
        std::string listing;
        std::string now;
        std::string prompt;
    } cases[] = {
        { 0, listing, "Pupil 1 of 24: Amara Adeyemi",
            "Step 1 of 3: The pupils.\nAim: Move to the next pupil.\nShow: Pupils/next, Ctrl+Down\n"
            "It's checked with info.pupil, whose answer should contain \"Ben\".\n"
            "\nNow: Pupil 1 of 24: Amara Adeyemi\n"
                + map },
        { 0, "", "", "Step 1 of 3: The pupils.\nAim: Move to the next pupil.\nShow: Pupils/next, Ctrl+Down\n"
                     "It's checked with info.pupil, whose answer should contain \"Ben\".\n" },
        { 1, listing, "", "Step 2 of 3: Undo.\nIt's checked with info.report.\n" + map },
        // No aim, teach or check: the step's own line alone, then the now text and the map.
        { 2, listing, "Pupil 2", "Step 3 of 3: Look around.\n\nNow: Pupil 2\n" + map },
        { 2, "", "", "Step 3 of 3: Look around.\n" },
        { 3, listing, "Pupil 2",
            "That was the last step. Close with one short say() thanking the viewer, then stop calling tools." },
        { 99, "", "", "That was the last step. Close with one short say() thanking the viewer, then stop calling tools." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(PresenterStepPrompt(plan, c.step, c.listing, c.now), c.prompt) << "step " << c.step;
    // The check's settings aren't shown to the AI.
    EXPECT_EQ(PresenterStepPrompt(plan, 0, "", "").find("pupil=2"), std::string::npos);
}

// [SECTION] The UI map for the AI

class ListForAiTest : public ::testing::Test {
protected:
    // The recording switch is shared by the whole program, not held by the fixture. Turning it off
    // here keeps it from staying on for later tests, even when an ASSERT ends a test early.
    void TearDown() override { uimap::SetRecording(false); }
    // Publishes exactly these names as areas of one frame.
    void Publish(const Texts& names)
    {
        // The order matters: recording goes on before the areas are added, and Commit then closes
        // the frame so that ListForAi can read them.
        uimap::SetRecording(true);
        // Each area is 10 by 10 and starts one unit further right, so no two names share a
        // rectangle: item 2 runs from x 2 to 12.
        for (size_t i = 0; i < names.size(); ++i)
            uimap::AddArea(names[i], ImVec2(float(i), 0), ImVec2(float(i) + 10, 10));
        uimap::Commit();
    }
};

TEST_F(ListForAiTest, LeavesOutWhatAnAiCantUse)
{
    Publish({
        "Pupils/next",
        "Debug/window",                 // the debug windows
        "Debug##Default/window",
        "x/tutorialbar/Stop",           // the tutorial bar's own controls
        "tutorialbar/Pause",
        "Report/undo#2",                // repeats
        "WindowOverViewport_11111111/x", // the viewport's own window
        "Pupils/",                      // bare entries
        "Pupils/window",                // a window's own entry
        "Report/window",
        "/window",                      // too short to be one
        "Report/section:3",             // numbered duplicates
        "Report/status:12",
        "Report/section:English",       // named ones stay
        "Report/status:English",
        "Report/section:",              // nothing after the colon: stays
        "Report/section:3a",            // not digits only: stays
        "Report/assessment:2",          // only sections and statuses have numbered duplicates
        "menu/Open the data folder",
    });
    // Comparing the whole text checks three things at once: what is left out, what stays, and that
    // the names keep the order in which they were added. The "/window" entry stays because no
    // window name comes before its slash.
    EXPECT_EQ(uimap::ListForAi(), "Pupils/next\n/window\nReport/section:English\nReport/status:English\n"
                                  "Report/section:\nReport/section:3a\nReport/assessment:2\nmenu/Open the data folder\n");
}

TEST_F(ListForAiTest, AtMostThreeHundredNamesThenAndMore)
{
    // The counts sit on both sides of the limit. Exactly 300 must give no closing line, and 0 must
    // give an empty text, which SplitLines turns into no lines.
    for (const size_t count : { size_t(0), size_t(1), size_t(299), size_t(300), size_t(301), size_t(400) }) {
        Texts names;
        for (size_t i = 0; i < count; ++i)
            names.push_back("Panel/item " + std::to_string(i));
        Publish(names);
        const Texts lines = SplitLines(uimap::ListForAi());
        const size_t listed = std::min(count, size_t(300));
        // The closing line comes on top of the 300 names: 301 names give 300 + 1 = 301 lines, and
        // so do 400. An ASSERT, because the lines are indexed below.
        ASSERT_EQ(lines.size(), listed + (count > 300 ? 1 : 0)) << count;
        for (size_t i = 0; i < listed; ++i)
            EXPECT_EQ(lines[i], names[i]) << count;
        if (count > 300) {
            EXPECT_EQ(lines.back(), "(and more)") << count;
        }
        // Turned off between rounds so that each count begins recording afresh in Publish.
        uimap::SetRecording(false);
    }
    // Names left out don't count against the 300.
    Texts names(50, "Debug/x");
    // These follow 50 debug names, so 350 are published. If the limit were applied before the
    // filter, only 250 of these would be listed.
    for (size_t i = 0; i < 300; ++i)
        names.push_back("Panel/item " + std::to_string(i));
    Publish(names);
    // Exactly 300 also shows that "(and more)" is missing, as it would make 301 lines; names left
    // out by the filter mustn't bring it on.
    EXPECT_EQ(SplitLines(uimap::ListForAi()).size(), 300u);
}

TEST(PresenterListing, TheMainScreenListsNamedSectionsWithoutTheirNumberedTwins)
{
    // The declaration order matters: locals are destroyed in reverse, so app goes first, while the
    // host, the ImGui context and the temporary home it worked with still exist.
    test::TempHome home;
    test::ImGuiContextScope context;
    test::TestHost host;
    App app;
    test::OpenDemoSchool(app, host);
    // On before the first frame is drawn, since controls are noted as they are drawn.
    uimap::SetRecording(true);
    DrawFrame(app);
    app.ShowReportTarget("Report/section:English"); // the page scrolled to it, as the player does
    // The scroll is asked for between frames, so the page is drawn again a few times before the
    // map is read.
    for (int i = 0; i < 3; ++i)
        DrawFrame(app);
    // The unfiltered names of the same map, to set against the AI's listing. Both are read before
    // recording is turned off.
    Texts all;
    for (const uimap::Control& control : uimap::Controls())
        all.push_back(control.name);
    const Texts listed = SplitLines(uimap::ListForAi());
    uimap::SetRecording(false);

    // Compares whole names, so looking for "Report/section:2" isn't satisfied by a longer name
    // that starts the same way.
    const auto has = [](const Texts& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    // Without this the next check could pass for the wrong reason: a number the page had never
    // recorded would be missing from the listing too, whether or not the filter worked.
    ASSERT_TRUE(has(all, "Report/section:2")) << "the page names its sections by number too";
    EXPECT_FALSE(has(listed, "Report/section:2"));
    EXPECT_TRUE(has(listed, "Report/section:English"));
    for (const char* name : { "Pupils/next", "Pupils/prev", "toolbar/Save" })
        EXPECT_TRUE(has(listed, name)) << name;
    // These hold for each name listed, whatever the screen shows: no window entries, no repeats
    // marked with '#', and no tab, so a line is a bare name that the AI can pass back as a
    // control.
    for (const std::string& name : listed) {
        EXPECT_FALSE(name.ends_with("/window")) << name;
        EXPECT_EQ(name.find('#'), std::string::npos) << name;
        EXPECT_EQ(name.find('\t'), std::string::npos) << "no rectangles: " << name;
    }
}

}
