// The AI presenter's tools, their calls as tutorial events, and its prompts.

#include "tutorial/presenter_tools.h"

#include "school/web_reply.h" // JoinTexts

#include <cassert>
#include <iterator>

namespace qm {

namespace {

// The description every "control" argument carries, as JSON text.
#define QM_CONTROL_ARGUMENT R"("control":{"type":"string","description":"The control's name from the UI map, such as \"Pupils/next\"."})"

// Holds pointers to string literals only, so the table needs no building or freeing. The schema
// stays unparsed text here; PresenterTools parses it when it makes the ai::ToolSpec.
struct ToolRow {
    const char* name;
    const char* description;
    const char* schema; // compact JSON
};

// The row order is the order PresenterTools returns. The names of the tools that make events are
// spelled out again in IsUiTool and UiToolEvents, so adding or renaming one means changing all
// three; ui_controls and step_done stand only here. QM_CONTROL_ARGUMENT works because neighbouring
// string literals are joined when compiled: raw text, macro and raw text become one JSON object.
const ToolRow kTools[] = {
    { "say", "Show a caption (and speak it, if a voice is on) before an action: what you're about to do and why, at most 20 words.",
        R"({"type":"object","properties":{"text":{"type":"string"}},"required":["text"]})" },
    { "ui_point", "Move the cursor to a control and hover over it (its tooltip shows).",
        R"({"type":"object","properties":{)" QM_CONTROL_ARGUMENT R"(},"required":["control"]})" },
    { "ui_click", "Move the cursor to a control and click it (scrolling the page to it if need be).",
        R"({"type":"object","properties":{)" QM_CONTROL_ARGUMENT
        R"(,"button":{"type":"string","enum":["left","right"]},"double":{"type":"boolean"}},"required":["control"]})" },
    { "ui_type",
        "Click a text field or page section, then type into it a character at a time. If it's the control clicked last, "
        "the typing goes where the caret is.",
        R"({"type":"object","properties":{)" QM_CONTROL_ARGUMENT R"(,"text":{"type":"string"}},"required":["control","text"]})" },
    { "ui_key", "Press a shortcut or key, shown as a keycap: \"Ctrl+Z\", \"Enter\", \"Ctrl+End\", \"Escape\".",
        R"({"type":"object","properties":{"keys":{"type":"string"}},"required":["keys"]})" },
    { "ui_drag", "Drag from one control to another with the button held.",
        R"({"type":"object","properties":{"from":{"type":"string"},"to":{"type":"string"}},"required":["from","to"]})" },
    { "highlight",
        "Dim everything but these controls and label them, to point something out; an empty list clears it. "
        "\"window:Pupils\" is a whole panel.",
        R"({"type":"object","properties":{"controls":{"type":"array","items":{"type":"string"}},"text":{"type":"string"}},"required":["controls"]})" },
    { "camera",
        "Choose the shot: wide (the whole window), panel:<name>, control:<name>, follow (the cursor), auto (the default).",
        R"({"type":"object","properties":{"shot":{"type":"string"}},"required":["shot"]})" },
    { "ui_controls",
        "The names of the controls on screen now (the UI map), after the program has changed (a menu opened, another "
        "pupil).",
        R"({"type":"object","properties":{}})" },
    { "step_done", "Say this step is finished: the program checks it and tells you what's next.",
        R"({"type":"object","properties":{}})" },
};

#undef QM_CONTROL_ARGUMENT

// Changes A to Z only and leaves other bytes alone, so the result doesn't depend on the locale and
// UTF-8 text comes through whole.
std::string Lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// A missing argument and one with empty text both come back as an empty string. RequireArgument
// relies on this to refuse both with a single test.
std::string Argument(const json::Value& arguments, std::string_view name)
{
    const json::Value* value = arguments.Find(name);
    return value ? value->Text() : std::string();
}

// The match is exact and case-sensitive: "wide" passes, "Wide" doesn't. For panel: and control:
// only the prefix is tested, so whatever follows the colon goes on unchecked.
bool CameraShotKnown(std::string_view shot)
{
    return shot == "wide" || shot == "follow" || shot == "auto" || shot == "off" || shot.starts_with("panel:")
        || shot.starts_with("control:");
}

}

// The header's extern declaration is what lets other files link to this: a const at namespace
// scope would otherwise be local to this file.
const std::string_view kPresenterWindowLayout
    = "How the window is laid out (control names are \"Window/label\"; \"window:Name\" is a whole panel, for highlight "
      "and camera):\n"
      "- The toolbar along the top: toolbar/Manager (every pupil's progress), toolbar/BatchScribe (one section for "
      "several pupils), toolbar/Save, toolbar/Print, toolbar/Spellchecker, toolbar/Backups, toolbar/Admin, toolbar/View "
      "(appearance, zoom and panels), toolbar/Help, toolbar/Quit.\n"
      "- The Pupils panel (window:Pupils): Pupils/prev and Pupils/next move through the class; each pupil's row is "
      "named by the pupil (\"Pupils/Ashworth, Ben\"); the dot shows how far the report has got.\n"
      "- The report page (window:Report): one section per subject, Report/section:<subject> (click it to write, then "
      "type; Ctrl+End goes to the end of its text); Report/status:<subject> marks it finished; "
      "Report/assessment:<subject> sets the assessment. Report/undo and Report/redo are on its strip.\n"
      "- The Statements panel (window:Statements): ready-made sentences from statement banks; clicking one adds it to "
      "the section being written.\n"
      "- Text the teacher writes uses markup for names and pronouns, so it suits any pupil.\n";

// Builds the list afresh on each call and keeps nothing, so the caller may change its copy freely.
std::vector<ai::ToolSpec> PresenterTools()
{
    std::vector<ai::ToolSpec> tools;
    tools.reserve(std::size(kTools));
    for (const ToolRow& row : kTools) {
        ai::ToolSpec spec;
        spec.name = row.name;
        spec.description = row.description;
        // The parse stands outside the assert because a build with NDEBUG drops the assert
        // together with its argument; parsed inside it, the parameters would never be filled
        // there.
        const bool parsed = json::Parse(row.schema, spec.parameters);
        (void)parsed;
        assert(parsed && "a presenter tool's schema is JSON");
        tools.push_back(std::move(spec));
    }
    return tools;
}

// This list must match the branches of UiToolEvents: a name added here alone would be reported as
// a UI tool and then refused there.
bool IsUiTool(std::string_view name)
{
    static constexpr std::string_view kUiTools[]
        = { "say", "ui_point", "ui_click", "ui_type", "ui_key", "ui_drag", "highlight", "camera" };
    for (std::string_view tool : kUiTools)
        if (tool == name)
            return true;
    return false;
}

// Only emptiness is tested, so a text of spaces passes. On success `error` is left as it was, so
// callers should go by the result and not by whether `error` is empty.
bool RequireArgument(const json::Value& arguments, std::string_view name, std::string& error)
{
    if (!Argument(arguments, name).empty())
        return true;
    error = "\"" + std::string(name) + "\" is needed";
    return false;
}

// One local event is filled in by the branch for the tool's name and added only at the very end.
// Each early return therefore leaves the list empty, and success means exactly one event.
bool UiToolEvents(const ai::ToolCall& call, std::vector<TutorialEvent>& events, std::string& error)
{
    // Emptied before any check, so a caller reusing its list can't play the previous call's event
    // after a refusal.
    events.clear();
    const json::Value& args = call.arguments;
    TutorialEvent event;
    const std::string& name = call.name;
    if (name == "say") {
        if (!RequireArgument(args, "text", error))
            return false;
        event.kind = TutorialEvent::kCaption;
        event.text = Argument(args, "text");
    } else if (name == "ui_point" || name == "ui_click" || name == "ui_type") {
        if (!RequireArgument(args, "control", error))
            return false;
        event.target = Argument(args, "control");
        if (name == "ui_point") {
            event.kind = TutorialEvent::kPoint;
        } else if (name == "ui_click") {
            event.kind = TutorialEvent::kClick;
            // ASCII case is ignored, so "Right" and "RIGHT" count too. Any other value, or none,
            // leaves the event's default button in place.
            if (Lower(Argument(args, "button")) == "right")
                event.button = "right";
            // Compared as exact text: a missing argument, or "True" with a capital, gives a single
            // click.
            event.doubleClick = Argument(args, "double") == "true";
        } else {
            event.kind = TutorialEvent::kType;
            event.text = Argument(args, "text");
        }
    } else if (name == "ui_key") {
        if (!RequireArgument(args, "keys", error))
            return false;
        const std::string keys = Argument(args, "keys");
        // The chord is parsed only to test that the keys are known; the event carries the text
        // itself. Checking now lets the AI hear which key was wrong instead of getting an event
        // made from it.
        KeyChord chord;
        if (!ParseKeyChord(keys, chord)) {
            error = "\"" + keys + "\" isn't a key this program knows";
            return false;
        }
        event.kind = TutorialEvent::kKey;
        event.chord = keys;
    } else if (name == "ui_drag") {
        // The test stops at the first failure, so when both ends are missing the reason names only
        // "from".
        if (!RequireArgument(args, "from", error) || !RequireArgument(args, "to", error))
            return false;
        event.kind = TutorialEvent::kDrag;
        event.target = Argument(args, "from");
        event.to = Argument(args, "to");
    } else if (name == "highlight") {
        event.kind = TutorialEvent::kHighlight;
        // No RequireArgument here, since an empty list is a valid call that clears the highlight.
        // A missing `controls` ends the same way, as an event without targets.
        const json::Value* controls = args.Find("controls");
        if (controls && controls->kind == json::KindArray) {
            for (const json::Value& item : controls->items)
                event.targets.push_back(item.Text());
        } else if (controls && !controls->Text().empty()) {
            event.targets.push_back(controls->Text()); // one name given as a plain string
        }
        event.text = Argument(args, "text");
    } else if (name == "camera") {
        if (!RequireArgument(args, "shot", error))
            return false;
        // Kept as given, without Lower, so the camera event gets the very text that was checked.
        const std::string shot = Argument(args, "shot");
        if (!CameraShotKnown(shot)) {
            error = "the shot is wide, panel:<name>, control:<name>, follow or auto";
            return false;
        }
        event.kind = TutorialEvent::kCamera;
        event.text = shot;
    } else {
        // Reached by ui_controls and step_done as well as by unknown names, so a caller has to
        // handle those two before coming here.
        error = "that isn't a UI tool";
        return false;
    }
    events.push_back(std::move(event));
    return true;
}

// Optional parts are left out together with their labels when empty, so the AI never sees a bare
// "Its goal:".
std::string PresenterSystemPrompt(const TutorialPlan& plan, std::string_view program, std::string_view layout)
{
    std::string text = "You are presenting a tutorial inside ";
    // Added with += because std::string has no + for a string_view before C++26.
    text += program;
    text += ", a program teachers use to write school reports. You work the program as a person would, visibly, step "
            "by step, while someone watches: a drawn cursor follows your ui_ tools, and your say() captions are shown "
            "(and spoken).\n\nThe tutorial: ";
    text += plan.title;
    if (!plan.level.empty())
        text += " (" + plan.level + ")";
    text += ".\n";
    if (!plan.goal.empty())
        text += "Its goal: " + plan.goal + "\n";
    text += "Its steps:\n";
    // Numbered from 1, as in PresenterStepPrompt, so "Step 2 of 3" there is item 2 here. A title
    // "Save" with the aim "Keep the text" gives "1. Save: Keep the text"; without an aim the line
    // is just "1. Save".
    for (std::size_t i = 0; i < plan.steps.size(); ++i) {
        const TutorialStep& step = plan.steps[i];
        text += std::to_string(i + 1) + ". " + step.title;
        if (!step.aim.empty())
            text += ": " + step.aim;
        text += "\n";
    }
    // The 20-word limit and the tool names repeat what kTools says, so a change to either belongs
    // in both places.
    text += "\nRules:\n"
            "- Teach with the ui_ tools, so the viewer sees each control used, even where a command would be quicker. "
            "Use info_ questions only to check what's on screen.\n"
            "- Before each visible action, say() what you're about to do and why, in plain words (at most 20 words), "
            "for a teacher who is new to the program. No jargon without a short explanation.\n"
            "- One action a call; a few calls a turn is fine. Use only control names from the UI map; if a control "
            "isn't there, call ui_controls to see what is now.\n"
            "- When a step's aim is met, call step_done. The program checks it and tells you what's next.\n"
            "- This is the demonstration school: nothing is saved, so it's safe to type and click.\n"
            "\n";
    // The rules end with an empty line, which sets the layout apart; nothing is added after it.
    text += layout;
    return text;
}

std::string PresenterStepPrompt(const TutorialPlan& plan, std::size_t step, std::string_view listing, std::string_view now)
{
    const std::size_t count = plan.steps.size();
    // This also guards the indexing below and covers a plan without steps. With three steps, index
    // 2 gives "Step 3 of 3" and index 3 gives the closing prompt.
    if (step >= count)
        return "That was the last step. Close with one short say() thanking the viewer, then stop calling tools.";
    const TutorialStep& s = plan.steps[step];
    std::string text = "Step " + std::to_string(step + 1) + " of " + std::to_string(count) + ": " + s.title + ".\n";
    if (!s.aim.empty())
        text += "Aim: " + s.aim + "\n";
    if (!s.teach.empty())
        text += "Show: " + JoinTexts(s.teach) + "\n";
    // The expected text is mentioned only along with a command, since it describes that command's
    // answer. Telling the AI the check lets it see what step_done will be judged by.
    if (!s.check.command.empty()) {
        text += "It's checked with " + s.check.command;
        if (!s.check.contains.empty())
            text += ", whose answer should contain \"" + s.check.contains + "\"";
        text += ".\n";
    }
    // Each of the last two parts begins with a newline of its own, so leaving either out leaves no
    // stray gap.
    if (!now.empty()) {
        text += "\nNow: ";
        text += now;
        text += "\n";
    }
    if (!listing.empty()) {
        text += "\nThe UI map (controls on screen now):\n";
        // Goes in last and unchanged, so the prompt ends just as the listing does.
        text += listing;
    }
    return text;
}

}
