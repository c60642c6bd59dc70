// The report toolbar, headless: the buttons' order and sizes, when each may be used and what
// the undo and redo tooltips say (tables of cases), and whole frames in which each button is
// clicked: its command runs or its setting changes, and a faded button does nothing.

#include "writing/report_toolbar.h"

#include "../app/section_fixture.h"
#include "app/imgui_compat.h"
#include "app/test_host.h"
#include "school/demo_school.h"
#include "support/temp_home.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"
#include "writing/section_edit.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace qm;
using ui::Key;

// The class's sections for Anna: 0 English, 1 Maths, 2 Behaviour (a grid), 3 Science.
constexpr int kEnglish = 0;
constexpr int kMaths = 1;
constexpr int kBehaviour = 2;

// Each test drives the toolbar as a user would. Frame draws it and records where its controls
// stand, Middle looks a button up by its id, and ClickAt moves the mouse there and presses. The
// mouse position lives in `mouse` and carries over from frame to frame until a helper changes it.
class ReportToolbarTest : public test::SignedInTest {
protected:
    void SetUp() override
    {
        test::SignedInTest::SetUp();
        app.currentPupil = 0;
        app.currentSection = kEnglish;
        // Recording must be on before the first frame, because Middle and the layout tests read
        // button positions from what uimap recorded.
        uimap::SetRecording(true);
    }
    // The switch belongs to uimap and not to this fixture, so it would stay on for later tests if
    // it weren't turned off here.
    void TearDown() override { uimap::SetRecording(false); }

    // One frame of the report window holding the toolbar; `inside` runs in the window first.
    void Frame(const std::function<void()>& inside = {})
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1000, 400);
        // A fixed step makes times countable in frames: 30 frames are half a second for the hover
        // delay.
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        // The window covers the whole display, so a click anywhere on it lands in this window or
        // in a popup over it.
        ImGui::SetNextWindowSize(ImVec2(1000, 400));
        ImGui::Begin("Report", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        // Runs between Begin and the toolbar, so it sees this window's id scope and the popups as
        // earlier frames left them.
        if (inside)
            inside();
        app.DrawReportToolbar();
        ImGui::End();
        ImGui::Render();
        uimap::Commit();
    }
    // The centre of a button as last recorded. A missing button is reported with EXPECT, since
    // ASSERT can't be used in a function that returns a value, and the point given back then lies
    // off the display, so a click there hits nothing.
    ImVec2 Middle(const std::string& id)
    {
        auto control = uimap::Find("Report/" + id);
        EXPECT_TRUE(control.has_value()) << id;
        if (!control)
            return ImVec2(-100, -100);
        return ImVec2((control->min.x + control->max.x) / 2, (control->min.y + control->max.y) / 2);
    }
    // A whole click takes four frames: the mouse arrives, the button goes down, it comes up, and
    // the mouse leaves. `mods` is a set of ui::Mod bits, and the keys stay held through both the
    // press and the release.
    void ClickAt(ImVec2 at, int mods = 0)
    {
        if (mods & ui::Mod::Ctrl)
            ui::AddKeyEvent(Key::LeftCtrl, true);
        if (mods & ui::Mod::Shift)
            ui::AddKeyEvent(Key::LeftShift, true);
        // ImGui settles what is under the mouse from frame to frame, so the pointer has to rest on
        // the button for a frame before the press.
        mouse = at;
        Frame();
        ui::AddMouseButtonEvent(0, true);
        Frame();
        ui::AddMouseButtonEvent(0, false);
        Frame();
        // Both keys are released whichever were held, and the frame after that takes in the
        // release with the mouse off the window, so the next step starts without a hover or a
        // modifier.
        ui::AddKeyEvent(Key::LeftCtrl, false);
        ui::AddKeyEvent(Key::LeftShift, false);
        mouse = ImVec2(-100, -100);
        Frame();
    }
    void Click(const std::string& id, int mods = 0)
    {
        // Drawn first so that the position is that of the present state, for instance when a
        // change of the chosen pupils has just made a button appear.
        Frame();
        ClickAt(Middle(id), mods);
    }
    // ImGui works out a popup's id from the current window, so the question has to be asked inside
    // the Report window. Asking costs one more frame.
    bool PopupOpen(const char* name)
    {
        bool open = false;
        Frame([&] { open = ImGui::IsPopupOpen(name); });
        return open;
    }
    // Opens English for editing with bytes `from` to `to` selected.
    void Select(size_t from, size_t to)
    {
        // Beginning the edit places the caret with nothing selected, so the anchor is moved
        // afterwards. Select(11, 16) leaves the caret at 16 and the anchor at 11, which selects
        // five bytes.
        app.BeginSectionEdit(kEnglish, to);
        app.edit.anchor = from;
    }
    // A reference to the stored text itself: assigning through it leaves no undo step, so tests
    // can set a starting text and still expect an empty undo list.
    std::string& Text(int section) { return SectionOf(app.currentPupil, section).text; }
    // A program object of its own, signed in as the fixture's, on Anna's English.
    static std::unique_ptr<App> Fresh()
    {
        auto fresh = std::make_unique<App>();
        fresh->demoSchool = demo::MakeSchool();
        fresh->school = fresh->demoSchool;
        fresh->openClass = test::MakeTestClass();
        fresh->screen = 4;
        fresh->settings.pupil_sort = 1;
        // Some cases take a step back with RunCommand("edit.undo"), which needs the commands
        // registered.
        fresh->RegisterCommands();
        return fresh;
    }
    // The ids of the buttons that may be used, in the table's order.
    static std::string Enabled(App& on)
    {
        // Joined by single spaces with none at either end, so a case can state its expectation as
        // one string such as "full smaller larger".
        std::string ids;
        for (const ReportToolbarButton& button : ReportToolbarButtons()) {
            // The table holds separators too, under the id "|", and these are no buttons.
            if (std::string(button.id) != "|" && ReportToolbarEnabled(on, button.id))
                ids += std::string(ids.empty() ? "" : " ") + button.id;
        }
        return ids;
    }

    // Members are destroyed in reverse order, so the ImGui context goes before the temporary home
    // does.
    test::TempHome home;
    test::ImGuiContextScope imgui;
    // Off the display, so nothing is hovered until a test moves the mouse.
    ImVec2 mouse { -100, -100 };
};

TEST_F(ReportToolbarTest, TheButtonsStandInARowInTheirOrder)
{
    Frame();
    std::vector<uimap::Control> buttons;
    for (const uimap::Control& control : test::ItemControls()) {
        // Looking backwards from position 0 can match only at the start, which makes this a test
        // for the prefix.
        if (control.name.rfind("Report/", 0) == 0)
            buttons.push_back(control);
    }
    const char* order[] = { "full", "cut", "copy", "pasteai", "paste", "b", "i", "u", "s", "col", "smaller",
        "larger", "undo", "redo", "ai", "fav" };
    // Has to hold before the loop, which uses one index for both lists.
    ASSERT_EQ(buttons.size(), std::size(order));
    // 2 pixels between buttons, 6 where a separator stands: after fit width, the clipboard,
    // the text's looks and size, and undo and redo.
    const std::vector<int> separatorBefore = { 1, 5, 12, 14 };
    // The indices in separatorBefore are those of the buttons right after a separator: 1 is cut, 5
    // is b, 12 is undo and 14 is ai. So b must start 6 pixels after paste ends, while i starts 2
    // pixels after b.
    for (size_t i = 0; i < buttons.size(); ++i) {
        SCOPED_TRACE(order[i]);
        EXPECT_EQ(buttons[i].name, std::string("Report/") + order[i]);
        EXPECT_FLOAT_EQ(buttons[i].max.x - buttons[i].min.x, 24.0f);
        EXPECT_FLOAT_EQ(buttons[i].max.y - buttons[i].min.y, 24.0f);
        EXPECT_FLOAT_EQ(buttons[i].min.y, buttons[0].min.y);
        if (i == 0)
            continue;
        const bool separator = std::find(separatorBefore.begin(), separatorBefore.end(), int(i)) != separatorBefore.end();
        EXPECT_FLOAT_EQ(buttons[i].min.x - buttons[i - 1].max.x, separator ? 6.0f : 2.0f);
    }
    EXPECT_FALSE(uimap::Find("Report/multiview").has_value()) << "one pupil chosen";

    // The several-pupils switch comes after a separator once two pupils are chosen.
    app.selectedPupils = { 0, 2 };
    Frame();
    auto fav = uimap::Find("Report/fav");
    auto multiview = uimap::Find("Report/multiview");
    ASSERT_TRUE(fav && multiview);
    EXPECT_FLOAT_EQ(multiview->min.x - fav->max.x, 6.0f);
    EXPECT_FLOAT_EQ(multiview->max.x - multiview->min.x, 24.0f);
}

TEST_F(ReportToolbarTest, SizesGrowWithTheDisplaysScale)
{
    // At a scale of 2 the 24 pixel buttons become 48, the gaps of 2 become 4 and the separators' 6
    // become 12.
    struct ScaledHost : test::TestHost {
        float DpiScale() override { return 2.0f; }
    } host;
    app.host = &host;
    // Two pupils are chosen so that the switch at the end, and the separator before it, are
    // measured as well.
    app.selectedPupils = { 0, 2 };
    Frame();
    auto full = uimap::Find("Report/full");
    auto cut = uimap::Find("Report/cut");
    auto copy = uimap::Find("Report/copy");
    auto fav = uimap::Find("Report/fav");
    auto multiview = uimap::Find("Report/multiview");
    ASSERT_TRUE(full && cut && copy && fav && multiview);
    EXPECT_FLOAT_EQ(full->max.x - full->min.x, 48.0f);
    EXPECT_FLOAT_EQ(full->max.y - full->min.y, 48.0f);
    EXPECT_FLOAT_EQ(cut->min.x - full->max.x, 12.0f);
    EXPECT_FLOAT_EQ(copy->min.x - cut->max.x, 4.0f);
    EXPECT_FLOAT_EQ(multiview->min.x - fav->max.x, 12.0f);
    EXPECT_FLOAT_EQ(multiview->max.x - multiview->min.x, 48.0f);
    // The host is a local of this test while the app belongs to the fixture and outlives it, so
    // the pointer must not stay behind.
    app.host = nullptr;
}

TEST_F(ReportToolbarTest, TheKeysNeverPressAButton)
{
    ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    app.settings.fit_width = true;
    Click("full"); // the report window takes the focus
    // Without the focus in this window the keys would go nowhere, and the checks below would hold
    // for the wrong reason.
    ASSERT_EQ(GImGui->NavWindow, ImGui::FindWindowByName("Report"));
    ASSERT_FALSE(app.settings.fit_width);
    // Space and Enter are tried first where the click left the focus, then again after arrows and
    // Tab, which would have moved to another button if navigation reached the toolbar. Each key is
    // down for one frame and up for the next.
    for (Key key : { Key::Space, Key::Enter, Key::RightArrow, Key::Space, Key::DownArrow, Key::Tab, Key::Enter }) {
        ui::AddKeyEvent(key, true);
        Frame();
        ui::AddKeyEvent(key, false);
        Frame();
    }
    EXPECT_FALSE(app.settings.fit_width);
    // The size, the AI menu and the undo list would show a press of a neighbouring button that
    // fit_width can't reveal.
    EXPECT_EQ(SectionOf(0, kEnglish).scaler, "0");
    EXPECT_FALSE(PopupOpen("aimenu"));
    EXPECT_TRUE(app.undo.done.empty());
}

TEST_F(ReportToolbarTest, WhenEachButtonMayBeUsed)
{
    // Each case prepares a program object and lists the ids that must then be usable, in the
    // table's order. An id left out must be faded.
    struct Case {
        const char* name;
        std::function<void(App&)> setUp;
        const char* enabled;
    } cases[] = {
        { "a text section current, nothing written yet", [](App&) {}, "full smaller larger ai fav" },
        { "editing with the caret only", [](App& a) { a.BeginSectionEdit(kEnglish, 3); },
            "full pasteai paste smaller larger ai fav" },
        { "editing with text selected",
            [](App& a) {
                // Caret at 3 and anchor at 0 select the first three bytes, which is what brings in
                // cut, copy and the formatting buttons.
                a.BeginSectionEdit(kEnglish, 3);
                a.edit.anchor = 0;
            },
            "full cut copy pasteai paste b i u s col smaller larger ai fav" },
        { "a grid section current", [](App& a) { a.currentSection = kBehaviour; }, "full smaller larger" },
        { "no section current", [](App& a) { a.currentSection = 9; }, "full" },
        { "a past report set", [](App& a) { a.openClass.past = true; }, "full ai fav" },
        { "a teacher without AI",
            [](App& a) { a.schoolRecord.details.variables["aidefault"] = "0"; }, "full smaller larger fav" },
        { "a step of another section to undo",
            [](App& a) { a.SetSectionText(0, kMaths, "Adds up.", "Set text"); },
            "full smaller larger undo ai fav" },
        { "...while English is being edited",
            [](App& a) {
                // The newest step belongs to Maths. While English is being edited, undo keeps to
                // English's own steps, so the button fades although there is a step to take back.
                a.SetSectionText(0, kMaths, "Adds up.", "Set text");
                a.BeginSectionEdit(kEnglish, 0);
            },
            "full pasteai paste smaller larger ai fav" },
        { "typing pending",
            [](App& a) {
                a.BeginSectionEdit(kEnglish, 0);
                // An empty range from 0 to 0 inserts without replacing. The typing isn't a step in
                // the list yet, but undo is already offered for it.
                a.ReplaceEditRange(0, 0, "Yes. ");
            },
            "full pasteai paste smaller larger undo ai fav" },
        { "an AI step over two sections, then a change of a third",
            [](App& a) {
                // English's last change is part of a group, and Science has changed since. The
                // group can't be taken back out of turn, so undo isn't offered in English.
                a.undo.BeginGroup("AI: shorter", false, "");
                a.SetSectionText(0, kEnglish, "Reads.", "Set text");
                a.SetSectionText(0, kMaths, "Counts.", "Set text");
                a.undo.EndGroup();
                a.SetSectionText(0, 3, "Grows beans.", "Set text");
                a.BeginSectionEdit(kEnglish, 0);
            },
            "full pasteai paste smaller larger ai fav" },
        { "an AI step over two sections, the newest step",
            [](App& a) {
                // The same group with nothing after it: undo is offered in English even though the
                // step also covers Maths.
                a.undo.BeginGroup("AI: shorter", false, "");
                a.SetSectionText(0, kEnglish, "Reads.", "Set text");
                a.SetSectionText(0, kMaths, "Counts.", "Set text");
                a.undo.EndGroup();
                a.BeginSectionEdit(kEnglish, 0);
            },
            "full pasteai paste smaller larger undo ai fav" },
        { "a step of another section undone",
            [](App& a) {
                a.SetSectionText(0, kMaths, "Adds up.", "Set text");
                a.RunCommand("edit.undo", {});
            },
            "full smaller larger redo ai fav" },
        { "...while English is being edited",
            [](App& a) {
                // Redo keeps to the edited section as undo does: the undone step is Maths's, so it
                // is not offered in English, but it is in the next case, where Maths is edited.
                a.SetSectionText(0, kMaths, "Adds up.", "Set text");
                a.RunCommand("edit.undo", {});
                a.BeginSectionEdit(kEnglish, 0);
            },
            "full pasteai paste smaller larger ai fav" },
        { "...while Maths is being edited",
            [](App& a) {
                a.SetSectionText(0, kMaths, "Adds up.", "Set text");
                a.RunCommand("edit.undo", {});
                a.BeginSectionEdit(kMaths, 0);
            },
            "full pasteai paste smaller larger redo ai fav" },
        { "a group open, with a step done and one undone",
            [](App& a) {
                // Leaves Science's step done and Maths's undone, so both buttons would have
                // something to act on. The group is then left open, and that alone fades them
                // both.
                a.SetSectionText(0, 3, "Grows beans.", "Set text");
                a.SetSectionText(0, kMaths, "Adds up.", "Set text");
                a.RunCommand("edit.undo", {});
                a.undo.BeginGroup("Script", false, "");
            },
            "full smaller larger ai fav" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new object for each case, so no undo steps, edit or settings carry over from the one
        // before.
        std::unique_ptr<App> fresh = Fresh();
        c.setUp(*fresh);
        EXPECT_EQ(Enabled(*fresh), c.enabled);
    }
}

TEST_F(ReportToolbarTest, UndoAndRedoNameTheirStep)
{
    // The expected wording of both tooltips after each set-up. Outside an edit they name the step
    // alone; during one they also name the section.
    struct Case {
        const char* name;
        std::function<void(App&)> setUp;
        const char* undo;
        const char* redo;
    } cases[] = {
        { "nothing done", [](App&) {}, "Undo (Ctrl+Z)", "Redo (Ctrl+Y)" },
        { "a step done, another undone",
            [](App& a) {
                // Two steps are done and the newer, the text size, is undone: "Set text" is left
                // to undo and "Text size" waits for redo.
                a.SetSectionText(0, kMaths, "Adds up.", "Set text");
                a.SetTextSize(0, 3, 20);
                a.RunCommand("edit.undo", {});
            },
            "Undo Set text (Ctrl+Z)", "Redo Text size (Ctrl+Y)" },
        { "typing pending in English",
            [](App& a) {
                a.BeginSectionEdit(kEnglish, 0);
                a.ReplaceEditRange(0, 0, "Yes. ");
            },
            "Undo Typing in English (Ctrl+Z)", "Redo (Ctrl+Y)" },
        { "English's own step, and one undone",
            [](App& a) {
                // Both steps are English's, so with English being edited each tooltip ends in the
                // section's name.
                a.SetSectionText(0, kEnglish, "Reads.", "Set text");
                a.SetSectionText(0, kEnglish, "Reads well.", "Add statement");
                a.RunCommand("edit.undo", {});
                a.BeginSectionEdit(kEnglish, 0);
            },
            "Undo Set text in English (Ctrl+Z)", "Redo Add statement in English (Ctrl+Y)" },
        { "nothing of English's own",
            [](App& a) {
                // A step exists, but not one of English's, so the undo tooltip says so where the
                // first case shows the plain "Undo (Ctrl+Z)".
                a.SetSectionText(0, kMaths, "Adds up.", "Set text");
                a.BeginSectionEdit(kEnglish, 0);
            },
            "Nothing more to undo in English", "Redo (Ctrl+Y)" },
        { "English's last step in an AI step that isn't the newest",
            [](App& a) {
                a.undo.BeginGroup("AI: shorter", false, "");
                a.SetSectionText(0, kEnglish, "Reads.", "Set text");
                a.SetSectionText(0, kMaths, "Counts.", "Set text");
                a.undo.EndGroup();
                a.SetSectionText(0, 3, "Grows beans.", "Set text");
                a.BeginSectionEdit(kEnglish, 0);
            },
            "Nothing more to undo in English", "Redo (Ctrl+Y)" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<App> fresh = Fresh();
        c.setUp(*fresh);
        EXPECT_EQ(ReportToolbarTooltip(*fresh, "undo"), c.undo);
        EXPECT_EQ(ReportToolbarTooltip(*fresh, "redo"), c.redo);
    }
    EXPECT_EQ(ReportToolbarTooltip(app, "larger"),
        "Larger text in this section (Shift: more, Ctrl: less, Ctrl+Shift: normal)");
    // A separator has no tooltip.
    EXPECT_EQ(ReportToolbarTooltip(app, "|"), "");
}

TEST_F(ReportToolbarTest, AFadedButtonDoesNothingButShowsItsTooltip)
{
    Text(kEnglish) = "Reads well.";
    // A caret without a selection is what fades the buttons tried below.
    app.BeginSectionEdit(kEnglish, 5);
    // A known text on the clipboard shows afterwards whether cut or copy wrote to it.
    ImGui::SetClipboardText("before");
    for (const char* id : { "cut", "copy", "b", "i", "u", "s", "col" }) {
        SCOPED_TRACE(id);
        Click(id);
        EXPECT_EQ(Text(kEnglish), "Reads well.");
        EXPECT_FALSE(PopupOpen("colours"));
    }
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), "before");
    EXPECT_TRUE(app.undo.done.empty());

    // The tooltip comes after the hover delay, over a faded button too.
    mouse = Middle("cut");
    // "##Tooltip_00" is ImGui's own name for its first tooltip window. The window goes on existing
    // once made, so Active has to tell whether it is being drawn now.
    auto tooltipShown = [] {
        ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
        return tooltip && tooltip->Active;
    };
    // Two frames are a thirtieth of a second, too short for the delay; the thirty that follow add
    // half a second.
    Frame();
    Frame();
    EXPECT_FALSE(tooltipShown());
    for (int frame = 0; frame < 30; ++frame)
        Frame();
    EXPECT_TRUE(tooltipShown());
}

TEST_F(ReportToolbarTest, TheClipboardAndFormattingButtonsWorkOnTheSelection)
{
    Text(kEnglish) = "[forename] reads well.";
    Select(11, 16); // "reads"
    Click("b");
    EXPECT_EQ(Text(kEnglish), "[forename] [b]reads[/b] well.");
    // The selection grows to take in the new tags, so the next button wraps around them: [s] ends
    // up outside [b].
    EXPECT_EQ(SelectedSectionText(app), "[b]reads[/b]");
    Click("s");
    EXPECT_EQ(Text(kEnglish), "[forename] [s][b]reads[/b][/s] well.");

    Text(kEnglish) = "[forename] reads well.";
    Select(0, 16);
    Click("copy");
    // The tag counts as ten bytes of the selection, but other programs are given the words as they
    // read for this pupil.
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), "Anna reads");
    Click("cut");
    EXPECT_EQ(Text(kEnglish), " well.");
    // PasteAI brings the program's own copy back with its markup.
    app.edit.caret = app.edit.anchor = 0;
    // The system clipboard holds "Anna reads", yet the tag returns, so the markup can't have come
    // from there.
    Click("pasteai");
    EXPECT_EQ(Text(kEnglish), "[forename] reads well.");

    // Paste from Word makes the pupil's name a tag; PasteAI pastes the words as they are.
    ImGui::SetClipboardText("Anna sings");
    Text(kMaths) = "";
    app.BeginSectionEdit(kMaths, 0);
    Click("pasteai");
    EXPECT_EQ(Text(kMaths), "Anna sings");
    Text(kMaths) = "";
    // The text was emptied directly, without the editor, so the caret and anchor are put back to a
    // place that exists in it.
    app.edit.caret = app.edit.anchor = 0;
    Click("paste");
    // Checks that the name is gone and the other word kept, without fixing which tag took its
    // place.
    EXPECT_EQ(Text(kMaths).find("Anna"), std::string::npos) << Text(kMaths);
    EXPECT_NE(Text(kMaths).find("sings"), std::string::npos) << Text(kMaths);
}

TEST_F(ReportToolbarTest, TheColourPopupWrapsTheSelectionInItsTag)
{
    Text(kEnglish) = "Reads well.";
    Select(0, 5);
    Click("col");
    ASSERT_TRUE(PopupOpen("colours"));
    // Its items, one a line, from the popup's top: red first, pink fifth.
    ImGuiWindow* popup = GImGui->OpenPopupStack.back().Window;
    ASSERT_NE(popup, nullptr);
    // The distance from one item to the next: a line of text and the spacing below it.
    const float line = ImGui::GetTextLineHeight() + ImGui::GetStyle().ItemSpacing.y;
    const float x = popup->Pos.x + popup->Size.x / 2;
    // The middle of the first item, so adding 4 lines reaches the middle of the fifth.
    const float top = popup->Pos.y + ImGui::GetStyle().WindowPadding.y + ImGui::GetTextLineHeight() / 2;
    ClickAt(ImVec2(x, top + 4 * line));
    EXPECT_EQ(Text(kEnglish), "[pink]Reads[/pink] well.");
    EXPECT_FALSE(PopupOpen("colours"));

    Click("col");
    // The popup opens under the same button, so the point worked out before still fits. The
    // selection now holds the pink tags, and red goes around them.
    ClickAt(ImVec2(x, top));
    EXPECT_EQ(Text(kEnglish), "[red][pink]Reads[/pink][/red] well.");
}

TEST_F(ReportToolbarTest, SmallerAndLargerChangeTheTextSizeByTheKeysHeld)
{
    // A plain click changes the size by 10, Shift makes it 50 and Ctrl makes it 1; both together
    // return it to 0 from either side. The last case meets the upper limit: 80 and 50 would be
    // 130, and the result is 100.
    struct Case {
        const char* button;
        int mods;
        const char* before;
        const char* after;
    } cases[] = {
        { "larger", 0, "0", "10" },
        { "smaller", 0, "0", "-10" },
        { "larger", ui::Mod::Shift, "20", "70" },
        { "smaller", ui::Mod::Shift, "20", "-30" },
        { "larger", ui::Mod::Ctrl, "20", "21" },
        { "smaller", ui::Mod::Ctrl, "20", "19" },
        { "larger", ui::Mod::Ctrl | ui::Mod::Shift, "40", "0" },
        { "smaller", ui::Mod::Ctrl | ui::Mod::Shift, "-40", "0" },
        { "larger", ui::Mod::Shift, "80", "100" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + std::to_string(c.mods) + " from " + c.before);
        SectionOf(0, kMaths).scaler = c.before;
        app.currentSection = kMaths;
        Click(c.button, c.mods);
        EXPECT_EQ(SectionOf(0, kMaths).scaler, c.after);
        // Only the current section's size may change.
        EXPECT_EQ(SectionOf(0, kEnglish).scaler, "0");
    }
    // A section that may not be changed keeps its size.
    app.openClass.past = true;
    Click("larger");
    EXPECT_EQ(SectionOf(0, kMaths).scaler, "100");
}

TEST_F(ReportToolbarTest, FitWidthUndoAndRedoRunTheirCommands)
{
    app.settings.fit_width = true;
    Click("full");
    EXPECT_FALSE(app.settings.fit_width);
    Click("full");
    EXPECT_TRUE(app.settings.fit_width);

    // Typing pending is committed as its own step, which the undo button takes back.
    Text(kEnglish) = "Reads.";
    // Byte 6 is the end of "Reads.", so the typing is added after it.
    app.BeginSectionEdit(kEnglish, 6);
    app.ReplaceEditRange(6, 6, " Writes.");
    Click("undo");
    EXPECT_EQ(Text(kEnglish), "Reads.");
    // The pending typing has become a step, otherwise redo below would have nothing to bring back.
    EXPECT_FALSE(app.edit.typingPending);
    Click("redo");
    EXPECT_EQ(Text(kEnglish), "Reads. Writes.");

    // Outside a section, the newest step of all.
    app.EndSectionEdit();
    app.SetSectionText(0, kMaths, "Adds up.", "Set text");
    Click("undo");
    // Maths had no text before its step, so taking the step back leaves it empty. English's
    // earlier step stays done, as one click takes back one step.
    EXPECT_EQ(Text(kMaths), "");
    EXPECT_EQ(Text(kEnglish), "Reads. Writes.");
    Click("redo");
    EXPECT_EQ(Text(kMaths), "Adds up.");
}

TEST_F(ReportToolbarTest, AddingToFavouritesKeepsTheSelectionOrTheWholeSection)
{
    Text(kEnglish) = "[He/She] reads well. [He/She] enjoys poems.";
    // Bytes 0 to 20 are exactly the first sentence, "[He/She] reads well.", tag included.
    Select(0, 20);
    Click("fav");
    // Removing succeeds only for a favourite that is there, so the result shows that the text was
    // stored with its tag and under which level.
    EXPECT_TRUE(app.RunCommand("favourite.remove", { { "text", "[He/She] reads well." }, { "level", "General" } }).ok)
        << app.favourites;

    app.EndSectionEdit();
    Click("fav");
    // With nothing being edited the whole section is kept, and under "Paragraphs" instead of
    // "General". The failed removal comes first, while the favourite is still stored.
    EXPECT_FALSE(app.RunCommand("favourite.remove", { { "text", Text(kEnglish) }, { "level", "General" } }).ok);
    EXPECT_TRUE(app.RunCommand("favourite.remove", { { "text", Text(kEnglish) }, { "level", "Paragraphs" } }).ok)
        << app.favourites;
}

TEST_F(ReportToolbarTest, TheAiButtonAndASectionsRequestOpenTheAiMenu)
{
    Click("ai");
    EXPECT_TRUE(PopupOpen("aimenu"));
    ClickAt(ImVec2(900, 300)); // outside: it closes
    EXPECT_FALSE(PopupOpen("aimenu"));

    // The flag is a request from elsewhere in the program: the next frame of the toolbar opens the
    // menu and clears the flag, so the menu opens once.
    app.openAiMenu = true;
    Frame();
    EXPECT_TRUE(PopupOpen("aimenu"));
    EXPECT_FALSE(app.openAiMenu);

    // Not on a grid section.
    ClickAt(ImVec2(900, 300));
    app.currentSection = kBehaviour;
    // The AI button is faded for a grid, so the click must leave the menu closed.
    Click("ai");
    EXPECT_FALSE(PopupOpen("aimenu"));
}

TEST_F(ReportToolbarTest, TheSeveralPupilsSwitchTurnsItsFlagOver)
{
    // The switch is drawn only while several pupils are chosen; with one, Click would find no
    // button.
    app.selectedPupils = { 0, 3 };
    EXPECT_FALSE(app.multiPupilView);
    Click("multiview");
    EXPECT_TRUE(app.multiPupilView);
    Click("multiview");
    EXPECT_FALSE(app.multiPupilView);

    // The argument is the view's present state, so true gives the text that offers the way back to
    // the whole report.
    EXPECT_EQ(std::string(MultiPupilSwitchTooltip(true)),
        "Showing one part of the report for every selected pupil: click for the whole report again.\n"
        "Drag the pupils' tabs to change their order.");
    EXPECT_EQ(std::string(MultiPupilSwitchTooltip(false)),
        "One part for all: the section you're on, for every selected pupil, one under another,\n"
        "to read and write them side by side. Drag the pupils' tabs to change their order.");
}

}
