// The section's Edit and Pronoun menus and their popups, headless: the menus are opened as the
// editor asks for them and their items chosen by their ids, as a click on them would, over the
// small test class; and the grade setter behind them.

#include "app/app.h"

#include "../app/section_fixture.h"
#include "app/imgui_compat.h"
#include "app/test_host.h"
#include "page/grades.h"
#include "support/temp_home.h"
#include "text/markup.h"
#include "writing/section_menus.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace qm;

// These index the sections of the fixture's layout, in the same numbering that app.currentSection
// and SectionOf use.
constexpr int kEnglish = 0;
constexpr int kBehaviour = 2;
constexpr int kScience = 3;

// Each test drives the app one ImGui frame at a time. A helper sets the request flag that the
// editor would set, Frame draws the menus, and Locate and Choose find items by hashing their
// labels and hovering them. The checks then read the section's text, its grades and the undo list
// rather than anything drawn.
class SectionMenusTest : public test::SignedInTest {
protected:
    void SetUp() override
    {
        // The base setup comes first, because the choice of pupil and section below belongs to the
        // class it prepares.
        test::SignedInTest::SetUp();
        app.currentPupil = 0;
        app.currentSection = kEnglish;
    }

    void Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1200, 900);
        // The step is fixed at 1/60 second because ImGui asserts on a frame time that isn't above
        // zero, and so that no result depends on the speed of the machine.
        io.DeltaTime = 1.0f / 60.0f;
        // The position is written straight into the IO state for every frame, while button presses
        // go through the event queue. Moving the mouse therefore means setting the member and then
        // calling Frame.
        io.MousePos = mouse;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(io.DisplaySize);
        // The menus need a current window to be drawn from, so a bare one covers the whole
        // display. NoSavedSettings keeps its position out of ImGui's ini data.
        ImGui::Begin("Page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        app.DrawSectionMenus();
        ImGui::End();
        ImGui::Render();
    }

    // The section open for editing with `text`, the bytes [from, to) selected.
    void Edit(int section, const std::string& text, size_t from, size_t to)
    {
        // The text goes in before editing begins, and the anchor and caret are set after it, so
        // that they hold whatever BeginSectionEdit chose. With from equal to to there is only a
        // caret and no selection.
        SectionOf(0, section).text = text;
        app.BeginSectionEdit(section, to);
        app.edit.anchor = from;
        app.edit.caret = to;
    }

    // Every popup and every open submenu takes one entry: 0 means all closed, 1 the menu itself, 2
    // the menu with one submenu. Level n in the helpers below is entry n of this stack.
    size_t OpenMenus() const { return size_t(GImGui->OpenPopupStack.Size); }

    // Off the display, so that nothing is hovered until a helper moves the mouse.
    ImVec2 mouse { -100, -100 };

    // Where the item `label` of the open menu at `level` is, found by moving the mouse down
    // the menu until the item is under it; whether it is offered (not greyed).
    struct Found {
        bool found = false;
        bool enabled = false;
        ImVec2 at;
    };
    // The label must be the item's whole ImGui label, with any "##" suffix, because the id is
    // hashed from all of it. The id is taken from the menu window's own id stack, so an item drawn
    // inside a further PushID would not be found.
    Found Locate(size_t level, const std::string& label)
    {
        Found result;
        // A popup on the stack has no window until it has first been drawn, so a missing window
        // counts as not found.
        if (OpenMenus() <= level || !GImGui->OpenPopupStack[int(level)].Window)
            return result;
        ImGuiWindow* menu = GImGui->OpenPopupStack[int(level)].Window;
        const ImGuiID id = menu->GetID(label.c_str());
        // Steps of 3 pixels are finer than a row of text, so no item is jumped over. Every step
        // draws a real frame, so passing over other items can open or close their submenus on the
        // way.
        for (float y = 2; y < menu->Size.y; y += 3) {
            mouse = ImVec2(menu->Pos.x + 12, menu->Pos.y + y);
            Frame();
            // ImGui records a greyed item as hovered too and marks it as disabled, which lets one
            // search answer both whether the item exists and whether it is offered.
            if (GImGui->HoveredId == id) {
                result.found = true;
                result.enabled = !GImGui->HoveredIdDisabled;
                result.at = mouse;
                return result;
            }
            // Hovering may have closed this menu; its window is then no longer drawn and the rest
            // of the search would find nothing.
            if (OpenMenus() <= level)
                return result;
        }
        return result;
    }

    // Chooses an item with the mouse: each label but the last opens a submenu of the menu
    // before it, the last is clicked. False when an item wasn't found.
    bool Choose(const std::vector<std::string>& path)
    {
        // The position in the path is also the menu's level: in { "Grades", "Effort##g0",
        // "Fair##o1" } the items are sought at levels 0, 1 and 2, and each click must have opened
        // the next menu before the loop goes on.
        for (size_t level = 0; level < path.size(); ++level) {
            const Found item = Locate(level, path[level]);
            if (!item.found) {
                ImGuiWindow* w = OpenMenus() > level ? GImGui->OpenPopupStack[int(level)].Window : nullptr;
                ADD_FAILURE() << "no item \"" << path[level] << "\"" << " menus " << OpenMenus() << " "
                              << (w ? w->Name : "-") << " " << (w ? w->Pos.x : 0) << "," << (w ? w->Pos.y : 0) << " "
                              << (w ? w->Size.x : 0) << "x" << (w ? w->Size.y : 0);
                return false;
            }
            mouse = item.at;
            // Press and release each get a frame of their own, so that ImGui sees the button go
            // down on the item and then come up on it.
            ui::AddMouseButtonEvent(0, true);
            Frame();
            ui::AddMouseButtonEvent(0, false);
            Frame();
        }
        // A last frame with the mouse off the page leaves no item hovered and lets the click's
        // outcome be drawn before the caller looks.
        mouse = ImVec2(-100, -100);
        Frame();
        return true;
    }

    // Whether the last item of `path` is offered: the submenus before it are opened.
    bool Offered(const std::vector<std::string>& path)
    {
        // The path must not be empty. With a single label nothing needs opening, and the item is
        // sought in the menu at level 0.
        std::vector<std::string> menus(path.begin(), path.end() - 1);
        if (!menus.empty() && !Choose(menus))
            return false;
        const Found item = Locate(menus.size(), path.back());
        EXPECT_TRUE(item.found) << path.back();
        return item.enabled;
    }

    // Opens the Edit menu as a right click in the section does.
    void OpenEditMenu()
    {
        // The mouse stands inside the display while the menu opens. One frame is enough to turn
        // the request into an open popup.
        mouse = ImVec2(20, 20);
        app.openSectionMenu = true;
        Frame();
        // A fatal failure returns from this helper only; the test that called it goes on to its
        // next statement.
        ASSERT_EQ(OpenMenus(), 1u);
    }

    // Opens the Pronoun menu for `subject`, which stands at [start, end) of the text.
    void OpenPronounMenu(const std::string& subject, size_t start, size_t end)
    {
        // The subject is either the tag itself, such as "[He/She]", or "convert:" followed by the
        // tag that a plain word should become. The range must match the current text, as it is
        // what gets replaced.
        app.menuSubject = subject;
        app.menuSubjectStart = start;
        app.menuSubjectEnd = end;
        mouse = ImVec2(20, 20);
        app.openPronounMenu = true;
        Frame();
        ASSERT_EQ(OpenMenus(), 1u);
    }

    std::string& Text(int section) { return SectionOf(0, section).text; }
    // The section as if just saved.
    void Saved(int section)
    {
        Section& s = SectionOf(0, section);
        // Each value is copied to its saved twin; the check at the end fails if IsChanged compares
        // something that is not copied here.
        s.savedText = s.text;
        s.savedState = s.state;
        s.savedAssessment = s.assessment;
        s.savedScaler = s.scaler;
        s.savedAssessText = s.assessText;
        s.savedGrade = s.grade;
        ASSERT_FALSE(s.IsChanged());
    }
    // Reads one field of the comma-separated grade text, counted from 0: in ",85," grade 1 is
    // "85".
    std::string Grade(int section, int grade) { return CommaField(SectionOf(0, section).grade, grade); }

    // Members are built in this order before SetUp runs and destroyed in reverse, so the ImGui
    // context is there for the whole of each test.
    test::TempHome home;
    test::ImGuiContextScope imgui;
};

// [SECTION] Setting grades

TEST_F(SectionMenusTest, AGradeIsWrittenAsFortyNineFieldsEachEndedByAComma)
{
    ASSERT_TRUE(app.SetGrade(0, kEnglish, 2, "B"));
    // Two commas end the empty fields 0 and 1, one ends the "B", and 46 end the rest: 49 in all.
    EXPECT_EQ(SectionOf(0, kEnglish).grade, ",,B," + std::string(46, ','));
    ASSERT_TRUE(app.SetGrade(0, kEnglish, 0, "3"));
    EXPECT_EQ(SectionOf(0, kEnglish).grade, "3,,B," + std::string(46, ','));
    // Valid grades run from 0 to 48, so 49 is the first one past the end.
    EXPECT_FALSE(app.SetGrade(0, kEnglish, 49, "1"));
    EXPECT_FALSE(app.SetGrade(0, kEnglish, -1, "1"));
}

TEST_F(SectionMenusTest, CommasAndLineEndsNeverReachTheGradeText)
{
    // A value holding a separator would move every later grade to another field.
    struct Case {
        const char* value;
        const char* stored;
    } cases[] = {
        { "B,C", "BC" },
        { "A\r\nB", "AB" },
        { ",\n,", "" },
        { "12%", "12%" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The starting text is short, with four commas, so the count of 49 below also shows that
        // setting a grade fills up the missing fields. Were the comma of "B,C" kept, "later" would
        // move from field 3 to field 4.
        SectionOf(0, kEnglish).grade = "0,old,,later,";
        ASSERT_TRUE(app.SetGrade(0, kEnglish, 1, c.value));
        EXPECT_EQ(Grade(kEnglish, 1), c.stored);
        EXPECT_EQ(Grade(kEnglish, 3), "later");
        EXPECT_EQ(std::count(SectionOf(0, kEnglish).grade.begin(), SectionOf(0, kEnglish).grade.end(), ','), 49);
    }
}

TEST_F(SectionMenusTest, AGradeOfASubjectIsOneStepForAllItsSectionsAndStaysAChange)
{
    app.openClass.layout.sections[kScience].subject = 10; // Science filed under English's subject
    // With the present state taken as saved, IsChanged below can only answer for the grade.
    Saved(kEnglish);
    ASSERT_TRUE(app.SetGrade(0, kEnglish, 0, "1"));
    EXPECT_EQ(Grade(kEnglish, 0), "1");
    EXPECT_EQ(Grade(kScience, 0), "1");
    EXPECT_EQ(SectionOf(0, 1).grade, "");
    EXPECT_TRUE(SectionOf(0, kEnglish).IsChanged());

    // Two sections took the grade, yet there is one step, so a single undo clears both.
    ASSERT_EQ(app.undo.done.size(), 1u);
    EXPECT_EQ(app.undo.done[0].name, "Grade");
    EXPECT_TRUE(app.undo.done[0].keys.empty()); // no section's own undo holds it

    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(SectionOf(0, kEnglish).grade, "");
    EXPECT_EQ(SectionOf(0, kScience).grade, "");
    EXPECT_FALSE(SectionOf(0, kEnglish).IsChanged());
    ASSERT_TRUE(app.undo.Redo());
    EXPECT_EQ(Grade(kScience, 0), "1");
    EXPECT_TRUE(SectionOf(0, kEnglish).IsChanged());

    // Setting the value a section already holds changes nothing.
    ASSERT_TRUE(app.SetGrade(0, kEnglish, 0, "1"));
    // The call still returns true, as the grade is what was asked for, but no second step is
    // added.
    EXPECT_EQ(app.undo.done.size(), 1u);

    // A past report set is read-only: refused, and said why.
    app.openClass.past = true;
    EXPECT_FALSE(app.SetGrade(0, kEnglish, 0, "2"));
    EXPECT_EQ(Grade(kEnglish, 0), "1");
    EXPECT_EQ(app.status, "Past report sets are read-only.");
}

// [SECTION] The Edit menu

TEST_F(SectionMenusTest, ChoiceGradesAreSubmenusAndPatternGradesOpenTheGradePopup)
{
    app.openClass.grades[0].values = "Poor,Fair,Good";
    Edit(kEnglish, "Anna reads.", 0, 0);
    OpenEditMenu();
    // The stored value is the choice's position counted from 0, not its word: of Poor, Fair and
    // Good, "Fair" is stored as "1".
    ASSERT_TRUE(Choose({ "Grades", "Effort##g0", "Fair##o1" }));
    EXPECT_EQ(Grade(kEnglish, 0), "1");
    EXPECT_EQ(OpenMenus(), 0u);

    OpenEditMenu();
    // This choice empties the field, which differs from "0", the first value.
    ASSERT_TRUE(Choose({ "Grades", "Effort##g0", "- - -" }));
    EXPECT_EQ(Grade(kEnglish, 0), "");

    // "$%" is typed: one item that asks for the Grade popup with the current value.
    SectionOf(0, kEnglish).grade = ",85,";
    OpenEditMenu();
    // The current value is part of the label, and so of its id: with no value the same item is
    // "Score...##g1", as the next test looks for it.
    ASSERT_TRUE(Choose({ "Grades", "Score: 85...##g1" }));
    EXPECT_EQ(app.gradePopup.label, "Score");
    EXPECT_EQ(app.gradePopup.value, "85");
    EXPECT_EQ(app.gradePopup.grade, 1);
    EXPECT_EQ(app.gradePopup.section, kEnglish);
    ASSERT_TRUE(ImGui::IsPopupOpen("Grade", ImGuiPopupFlags_AnyPopupId));
}

TEST_F(SectionMenusTest, GradesSwitchedOffOrWithoutValuesAreNotListed)
{
    struct Case {
        bool on;
        const char* values;
        bool listed;
    } cases[] = {
        { true, "A,B", true },
        { false, "A,B", false },
        { true, "  ", false },
        { true, "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values);
        app.openClass.grades[0].on = c.on;
        app.openClass.grades[0].values = c.values;
        OpenEditMenu();
        // A path of one label opens the submenu and leaves it open, so its items can be looked for
        // at level 1.
        ASSERT_TRUE(Choose({ "Grades" }));
        ASSERT_EQ(OpenMenus(), 2u);
        EXPECT_EQ(Locate(1, "Effort##g0").found, c.listed);
        // The second grade is untouched by the cases, which shows that the list itself was drawn
        // when "Effort" is missing.
        EXPECT_TRUE(Locate(1, "Score...##g1").found);
        // All menus are closed before the next case, since OpenEditMenu expects exactly one
        // afterwards. False leaves the focus where it is.
        ImGui::ClosePopupToLevel(0, false);
        Frame();
    }
}

TEST_F(SectionMenusTest, TheGradePopupKeepsLongValuesWholeAndDropsCommas)
{
    // Longer than any fixed field: the popup must neither cut it nor write it back cut.
    const std::string longValue(100, '7');
    SectionOf(0, kEnglish).grade = "," + longValue + ",";
    // Filling in the request by hand replaces the choice of the menu item: open, pupil 0, the
    // section, grade 1, the label and the value to edit.
    app.gradePopup = { true, 0, kEnglish, 1, "Score", longValue };
    Frame();
    Frame();
    ASSERT_TRUE(ImGui::IsPopupOpen("Grade", ImGuiPopupFlags_AnyPopupId));
    // End moves the caret behind the last digit and drops any selection, so the characters typed
    // next are added instead of replacing the value.
    ui::AddKeyEvent(ui::Key::End, true);
    Frame();
    ui::AddKeyEvent(ui::Key::End, false);
    ImGui::GetIO().AddInputCharactersUTF8("8,9");
    Frame();
    // The popup keeps the comma as typed; it goes when the grade is set, so 100 sevens and "8,9"
    // are stored as 100 sevens and "89".
    EXPECT_EQ(app.gradePopup.value, longValue + "8,9");
    ui::AddKeyEvent(ui::Key::Enter, true);
    Frame();
    ui::AddKeyEvent(ui::Key::Enter, false);
    Frame();
    EXPECT_FALSE(ImGui::IsPopupOpen("Grade", ImGuiPopupFlags_AnyPopupId));
    EXPECT_EQ(Grade(kEnglish, 1), longValue + "89");

    // OK as it stands keeps the whole value.
    app.gradePopup = { true, 0, kEnglish, 1, "Score", longValue + "89" };
    Frame();
    // A popup is entry 0 of the same stack, so Choose can click its buttons like menu items.
    ASSERT_TRUE(Choose({ "OK" }));
    EXPECT_EQ(Grade(kEnglish, 1), longValue + "89");
    // Confirming an unchanged value adds no step; the one counted is from the Enter above.
    EXPECT_EQ(app.undo.done.size(), 1u);

    // Asked for one pupil and confirmed after a move to another: nothing is set.
    app.gradePopup = { true, 0, kEnglish, 1, "Score", "12" };
    Frame();
    // The popup still holds pupil 0, so neither the old pupil nor the new one may receive the 12.
    app.currentPupil = 1;
    ASSERT_TRUE(Choose({ "OK" }));
    EXPECT_FALSE(ImGui::IsPopupOpen("Grade", ImGuiPopupFlags_AnyPopupId));
    EXPECT_EQ(Grade(kEnglish, 1), longValue + "89");
    EXPECT_EQ(SectionOf(1, kEnglish).grade, "");
}

TEST_F(SectionMenusTest, ClearFormattingLeavesTheWordsSelected)
{
    const std::string text = "Good: [b]one[/b] and [red]two[/red] here.";
    // "Good: " and " here." are six bytes each, so the selection runs from the "[b]" to the end of
    // "[/red]".
    Edit(kEnglish, text, 6, text.size() - 6);
    OpenEditMenu();
    ASSERT_TRUE(Choose({ "Formatting", "Clear formatting" }));
    EXPECT_EQ(Text(kEnglish), "Good: one and two here.");
    EXPECT_EQ(SelectedSectionText(app), "one and two");

    // The selection isn't set again: each command works on what the one before left selected. That
    // is why the strike-through lands outside the pink tags.
    OpenEditMenu();
    ASSERT_TRUE(Choose({ "Formatting", "Colour", "Pink" }));
    EXPECT_EQ(Text(kEnglish), "Good: [pink]one and two[/pink] here.");
    OpenEditMenu();
    ASSERT_TRUE(Choose({ "Formatting", "Strike through" }));
    EXPECT_EQ(Text(kEnglish), "Good: [s][pink]one and two[/pink][/s] here.");
}

TEST_F(SectionMenusTest, InsertPutsCharactersMarksAndRawTextAtTheCaret)
{
    struct Case {
        std::vector<std::string> path;
        const char* clipboard;
        const char* inserted;
    } cases[] = {
        { { "Insert", "Currency", "\xE2\x82\xAC" }, "", "\xE2\x82\xAC" },
        { { "Insert", "Symbols and marks", "\xE2\x80\x94" }, "", "\xE2\x80\x94" },
        { { "Insert", "Bullet", "Red, small" }, "", "[bullet,8]" },
        { { "Insert", "Smile - upset" }, "", "[smile,5]" },
        { { "Insert", "Tick - green" }, "", "[tick,2]" },
        { { "Insert", "Cross - red" }, "", "[cross,4]" },
        { { "Paste special", "Raw, centred" }, "a\r\n  b", "[raw,c]a\n  b[/raw]" },
        { { "Paste special", "Paste from Word (as it is)" }, "she\r\nsaid", "she\nsaid" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inserted);
        Edit(kEnglish, "Hi ", 3, 3);
        // Set for every case, even to nothing, so that no paste sees the text of an earlier one.
        ImGui::SetClipboardText(c.clipboard);
        OpenEditMenu();
        ASSERT_TRUE(Choose(c.path));
        app.FlushTyping();
        EXPECT_EQ(Text(kEnglish), std::string("Hi ") + c.inserted);
    }
}

TEST_F(SectionMenusTest, TheCharacterGroupsHoldTheirCharactersInOrder)
{
    const std::vector<CharacterGroup>& groups = CharacterGroups();
    ASSERT_EQ(groups.size(), 9u);
    // The sizes are in the order of the groups, so adding a character to a group means changing
    // its number here.
    const size_t sizes[] = { 10, 12, 10, 6, 11, 19, 5, 9, 7 };
    for (size_t i = 0; i < groups.size(); ++i)
        EXPECT_EQ(groups[i].codePoints.size(), sizes[i]) << groups[i].name;
    EXPECT_EQ(&CharacterGroups(), &groups); // made once
    EXPECT_EQ(groups[5].codePoints.back(), 0xBBu);
    // 0xE9 needs two bytes: its top bits 00011 give 0xC3 and its low six bits 101001 give 0xA9.
    // 0x2022 needs three, and 'a' stays one.
    EXPECT_EQ(EncodeUtf8(0xE9), "\xC3\xA9");
    EXPECT_EQ(EncodeUtf8(0x2022), "\xE2\x80\xA2");
    EXPECT_EQ(EncodeUtf8('a'), "a");
    // The leading semicolon is not part of the label shown. A grade without a label is numbered
    // from 1, so index 4 becomes "Grade 5".
    EXPECT_EQ(GradeLabel(";Effort", 0), "Effort");
    EXPECT_EQ(GradeLabel("", 4), "Grade 5");
}

TEST_F(SectionMenusTest, EachLineOfTheSelectionBecomesAFavourite)
{
    // The middle line holds only spaces and must yield no favourite; the spaces around "Works
    // hard." are there to be trimmed.
    const std::string text = "  Works hard.  \n   \nListens well.";
    Edit(kEnglish, text, 0, text.size());
    OpenEditMenu();
    ASSERT_TRUE(Choose({ "Add to favourites", "Targets" }));
    EXPECT_NE(app.favourites.find("Works hard."), std::string::npos) << app.favourites;
    EXPECT_NE(app.favourites.find("Listens well."), std::string::npos);
    // One subject line, one level line and two statements.
    EXPECT_EQ(std::count(app.favourites.begin(), app.favourites.end(), '\r'), 4) << app.favourites;
    // The submenu item chosen, "Targets", also becomes the current level.
    EXPECT_EQ(app.favouritesLevel, 5);
}

TEST_F(SectionMenusTest, ReadOnlySectionsOfferNoChanges)
{
    // "one" is selected, as Cut, Copy and Formatting are greyed without a selection, whatever the
    // report set.
    Edit(kEnglish, "one two", 0, 3);
    struct Case {
        std::vector<std::string> path;
        bool writable;
        bool readOnly;
    } cases[] = {
        { { "Cut" }, true, false },
        { { "Copy" }, true, true },
        { { "Paste" }, true, false },
        { { "Undo" }, true, true },
        { { "Formatting" }, true, false },
        { { "Insert" }, true, false },
        { { "Add to favourites" }, true, true },
        { { "Grades" }, true, false },
        { { "Restore", "Reset to the layout's text" }, true, false },
        { { "Spellchecker..." }, true, true },
    };
    for (const bool past : { false, true }) {
        app.openClass.past = past;
        // The menu is opened afresh for each case, because Offered leaves the submenus of its path
        // open.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.path.back() + (past ? " (read-only)" : ""));
            OpenEditMenu();
            EXPECT_EQ(Offered(c.path), past ? c.readOnly : c.writable);
            ImGui::ClosePopupToLevel(0, false);
            Frame();
        }
    }
    // Without a selection nothing can be formatted, cut or kept as favourites.
    app.openClass.past = false;
    // Moving the anchor to the caret empties the selection while the section stays open for
    // editing.
    app.edit.anchor = app.edit.caret;
    for (const char* item : { "Cut", "Copy", "Formatting" }) {
        SCOPED_TRACE(item);
        OpenEditMenu();
        EXPECT_FALSE(Offered({ item }));
        ImGui::ClosePopupToLevel(0, false);
        Frame();
    }
    OpenEditMenu();
    // Here the submenu itself still opens; it is the item inside it that is greyed.
    EXPECT_FALSE(Offered({ "Add to favourites", "General" }));
}

TEST_F(SectionMenusTest, ResetPutsTheLayoutsTextBackAsOneStep)
{
    struct Case {
        int section;
        const char* item;
        std::string layoutText;
    } cases[] = {
        { kEnglish, "Reset to the layout's text", "" },
        { kBehaviour, "Reset the grid", test::kBehaviourGrid },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        app.currentSection = c.section;
        // Written directly, so it makes no undo step. With the list cleared too, the one step
        // counted below is the reset.
        Text(c.section) = "Changed.";
        app.undo.done.clear();
        OpenEditMenu();
        ASSERT_TRUE(Choose({ "Restore", c.item }));
        Frame();
        ASSERT_TRUE(ImGui::IsPopupOpen("Reset the section?", ImGuiPopupFlags_AnyPopupId));
        // The menu only asks; the text changes when the button of the confirmation is pressed.
        ASSERT_TRUE(Choose({ "Reset" }));
        EXPECT_EQ(Text(c.section), c.layoutText);
        ASSERT_EQ(app.undo.done.size(), 1u);
        EXPECT_EQ(app.undo.done[0].name, "Reset to the layout's text");
        ASSERT_TRUE(app.undo.Undo());
        EXPECT_EQ(Text(c.section), "Changed.");
    }
}

// [SECTION] The Pronoun menu

TEST_F(SectionMenusTest, PronounItemsRewriteTheTagAsAStepOfItsOwn)
{
    // Anna is "she" (a capital tag gives "She"); each item rewrites the tag.
    struct Case {
        const char* tag;
        const char* item;
        const char* result;
        const char* step;
    } cases[] = {
        { "[*He/She]", "Automatic (Anna first, then She)##k0", "[He/She]", "Pronoun: automatic" },
        { "[He/She]", "Force 'She'##k1", "[=He/She]", "Pronoun: force pronoun" },
        { "[=He/She]", "Force 'Anna'##k2", "[*He/She]", "Pronoun: force name" },
        { "[his/her]", "His/Hers (on its own: \"it is hers\")", "[his/hers]", "Switch his/her" },
        { "[his/hers]", "His/Her (before a noun: \"her book\")", "[his/her]", "Switch his/her" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        const std::string text = std::string("Yes. ") + c.tag + " reads.";
        Edit(kEnglish, "Yes. ", 5, 5);
        // Typing before the change stays a step of its own.
        app.ReplaceEditRange(5, 5, c.tag);
        // " reads." is seven bytes, so this offset is the end of the tag: for "[*He/She]" the text
        // has 21 bytes and the insertion is at 14.
        app.ReplaceEditRange(text.size() - 7, text.size() - 7, " reads.");
        ASSERT_EQ(Text(kEnglish), text);
        // The typing above has not become a step yet, so it survives the clearing and is recorded
        // just before the pronoun change, giving two steps.
        app.undo.done.clear();
        OpenPronounMenu(c.tag, 5, 5 + std::string(c.tag).size());
        ASSERT_TRUE(Choose({ c.item }));
        EXPECT_EQ(Text(kEnglish), std::string("Yes. ") + c.result + " reads.");
        // The caret ends right behind the new tag: for "[He/She]", 5 + 8 = 13.
        EXPECT_EQ(app.edit.caret, 5 + std::string(c.result).size());
        ASSERT_EQ(app.undo.done.size(), 2u);
        EXPECT_EQ(app.undo.done[0].name, "Typing");
        EXPECT_EQ(app.undo.done[1].name, c.step);
        EXPECT_EQ(OpenMenus(), 0u);
        // One undo takes back the pronoun change alone and leaves the typed text.
        ASSERT_TRUE(app.undo.Undo());
        EXPECT_EQ(Text(kEnglish), text);
    }
}

TEST_F(SectionMenusTest, AWordTypedIsConvertedToItsTag)
{
    Edit(kEnglish, "Yes, Anna reads.", 9, 9);
    // "Anna" stands at [5, 9) of the text.
    OpenPronounMenu("convert:[Name]", 5, 9);
    ASSERT_TRUE(Choose({ "Convert to [Name]" }));
    EXPECT_EQ(Text(kEnglish), "Yes, [Name] reads.");
    // "[Name]" is six bytes, so the caret moves from 9 to 5 + 6 = 11, with nothing selected.
    EXPECT_EQ(app.edit.caret, 11u);
    EXPECT_EQ(app.edit.anchor, 11u);
    EXPECT_EQ(app.undo.done.back().name, "Convert to markup");

    // The Edit menu follows: its Undo takes the conversion back.
    OpenPronounMenu("convert:[Name]", 5, 11);
    ASSERT_TRUE(Choose({ "Undo" }));
    EXPECT_EQ(Text(kEnglish), "Yes, Anna reads.");
}

TEST_F(SectionMenusTest, ThePronounMenuClosesWhenNoSectionIsEdited)
{
    // The request is made by hand, since OpenPronounMenu expects a menu to be open after one frame
    // and here none may remain. No section was opened for editing, and the request must be used up
    // as well, or the menu would appear once editing starts.
    app.menuSubject = "[He/She]";
    app.openPronounMenu = true;
    Frame();
    Frame();
    EXPECT_EQ(OpenMenus(), 0u);
    EXPECT_FALSE(app.openPronounMenu);
}

}
