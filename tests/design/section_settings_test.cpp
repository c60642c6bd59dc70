// The layout editor's item settings panel, drawn headless in a window of its own and driven
// with the mouse and keys through the UI library's input: templates into an empty and a full
// text field, typed lines stored with CR LF, the Columns start's count and widths, the Grades
// item's ticks, the front page's page break, the subject picker's list, and items of kinds the
// panel doesn't know, or left alone, kept exactly as they were.

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/test_host.h"
#include "design/edit_fields.h"
#include "design/grid_design.h"
#include "foundation/base64.h"
#include "page/layout_entries.h"
#include "support/layout_parts.h"
#include "support/mapped_click.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qm;
using test::MakeSubject;

std::string Encoded(const std::string& text)
{
    return Base64EncodeWith(text, base64UrlAlphabet, Base64Padding::No);
}

layout::Entry Item(std::vector<std::string> fields)
{
    layout::Entry item;
    item.fields = std::move(fields);
    return item;
}

page::Grade MakeGrade(bool on, const std::string& name, const std::string& values)
{
    page::Grade grade;
    grade.on = on;
    grade.name = name;
    grade.values = values;
    return grade;
}

const std::string kPreText = "Pre text (printed before the report; leave blank for none):";

class SectionSettingsTest : public ::testing::Test {
protected:
    test::ImGuiContextScope imgui;
    App app;
    layout::Entry item;
    layout::Entry* target = nullptr; // drawn instead of `item` when set (a draft's item)
    bool advanced = false;
    float width = 900;               // of the window the panel is drawn in
    ImVec2 mouse { -100, -100 };

    SectionSettingsTest() { uimap::SetRecording(true); }
    ~SectionSettingsTest() override { uimap::SetRecording(false); }

    // One frame of the panel in a window "Settings" that fills the display.
    void Frame()
    {
        test::DrawHeadlessFrame(ImVec2(900, 800), mouse, [this] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(width, 800));
            ImGui::Begin("Settings", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            app.DrawSectionSettings(target ? *target : item, advanced);
            ImGui::End();
        });
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    // Clicks the control entered in the map as `name`, in the panel's window ("Settings/...")
    // or, for a drop-down's entries, in whichever window it is ("Template/Attendance").
    bool Click(const std::string& name)
    {
        Frame();
        const std::optional<std::string> full = Named(name);
        if (!full)
            return false;
        return test::ClickMapped(*full, mouse, [this] { Frame(); });
    }
    // The full name of the mapped control `name`: "Settings/" + name, or a drop-down's entry
    // whose name ends in "/" + name.
    std::optional<std::string> Named(const std::string& name) const
    {
        if (uimap::Find("Settings/" + name))
            return "Settings/" + name;
        for (const uimap::Control& control : uimap::Controls()) {
            const std::string& full = control.name;
            if (full.size() > name.size() + 1 && full.compare(full.size() - name.size(), name.size(), name) == 0
                && full[full.size() - name.size() - 1] == '/')
                return full;
        }
        return std::nullopt;
    }
    bool Shown(const std::string& name)
    {
        Frame();
        return Named(name).has_value();
    }
    // Clicks the left end of a mapped control: the text part of a number field with buttons.
    bool ClickLeftOf(const std::string& name)
    {
        Frame();
        const auto control = uimap::Find("Settings/" + name);
        if (!control)
            return false;
        test::ClickAt(ImVec2(control->min.x + 4, (control->min.y + control->max.y) / 2), mouse, [this] { Frame(); });
        return true;
    }
    // Clicks an empty place of the window, so that the field typed in is left, and draws a
    // frame after.
    void LeaveField()
    {
        test::ClickAt(ImVec2(890, 790), mouse, [this] { Frame(); }, false);
        Frame();
    }
    // Types `text` into the control with the keyboard's attention, one character a frame; a
    // line feed is the Enter key.
    void Type(const std::string& text)
    {
        for (char c : text) {
            if (c == '\n') {
                ui::AddKeyEvent(ui::Key::Enter, true);
                Frame();
                ui::AddKeyEvent(ui::Key::Enter, false);
            } else {
                ui::AddInputCharacter((unsigned char)c);
            }
            Frame();
        }
    }
    // The names of the drop-down entries shown now whose names begin with `prefix`.
    std::vector<std::string> Entries(const std::string& prefix)
    {
        Frame();
        std::vector<std::string> names;
        for (const uimap::Control& control : uimap::Controls()) {
            const size_t at = control.name.find("/" + prefix);
            if (at != std::string::npos && control.name.compare(0, 9, "Settings/") != 0)
                names.push_back(control.name.substr(at + 1 + prefix.size()));
        }
        return names;
    }
};

}

// [SECTION] Text fields and templates

TEST_F(SectionSettingsTest, TemplateGoesIntoAnEmptyFieldAtOnce)
{
    item = layout::NewSubjectEntry(4);
    ASSERT_TRUE(Click("Templates for " + kPreText));
    ASSERT_TRUE(Click("Template/Signed - Headteacher"));
    EXPECT_FALSE(app.pendingTemplate.ask);
    EXPECT_FALSE(app.pendingTemplate.action);
    EXPECT_EQ(item.fields[2], Encoded("\r\n\r\nHeadteacher: [signature,head]_______________________\r\n"));
    // Nothing else of the item changed.
    layout::Entry expected = layout::NewSubjectEntry(4);
    expected.fields[2] = item.fields[2];
    EXPECT_EQ(item, expected);
}

TEST_F(SectionSettingsTest, TemplateOverTextAsksAndCancelKeepsTheText)
{
    item = layout::NewSubjectEntry(4);
    item.SetEncoded(2, "Dear parent");
    const layout::Entry before = item;
    ASSERT_TRUE(Click("Templates for " + kPreText));
    ASSERT_TRUE(Click("Template/Attendance"));
    EXPECT_TRUE(app.pendingTemplate.ask);
    ASSERT_TRUE(app.pendingTemplate.action);
    Frames(2);
    EXPECT_EQ(item, before);
    // "Cancel" drops the action unrun.
    app.pendingTemplate = {};
    Frames(2);
    EXPECT_EQ(item, before);
}

TEST_F(SectionSettingsTest, TemplateOverTextLoadsWhenTheQuestionIsAnswered)
{
    item = Item({ "<", "4", Encoded("Old") });
    ASSERT_TRUE(Click("Templates for Text:"));
    ASSERT_TRUE(Click("Template/Grades - on one line"));
    ASSERT_TRUE(app.pendingTemplate.ask);
    EXPECT_EQ(item.Text(2), "Old");
    // "Load it" runs the action, then drops it.
    std::function<void()> action = std::move(app.pendingTemplate.action);
    app.pendingTemplate = {};
    action();
    EXPECT_EQ(item.Text(2), "[grades,0,0,0,0,0,0,0,0,0,0]");
    EXPECT_EQ(item.fields.size(), 3u);
}

TEST_F(SectionSettingsTest, TemplateForTheDraftsItemIsDroppedWhenTheListChangesFirst)
{
    LayoutDraft& draft = app.layoutDraft;
    draft.open = true;
    draft.simpleItems = { layout::NewSubjectEntry(4) };
    draft.simpleItems[0].SetEncoded(2, "Dear parent");
    draft.currentItem = 0;
    target = &draft.simpleItems[0];
    ASSERT_TRUE(Click("Templates for " + kPreText));
    ASSERT_TRUE(Click("Template/Personal qualities - Key"));
    ASSERT_TRUE(app.pendingTemplate.ask && app.pendingTemplate.action);
    // Answered while the item is still there: the template goes in.
    app.pendingTemplate.action();
    EXPECT_EQ(draft.simpleItems[0].Text(2).substr(0, 9), "[smile,1]");

    // Asked again, then an item is added in front (the list's storage moves) before the answer.
    draft.simpleItems[0].SetEncoded(2, "Dear parent");
    app.pendingTemplate = {};
    ASSERT_TRUE(Click("Templates for " + kPreText));
    ASSERT_TRUE(Click("Template/Attendance"));
    ASSERT_TRUE(app.pendingTemplate.ask && app.pendingTemplate.action);
    target = nullptr;
    draft.simpleItems.insert(draft.simpleItems.begin(), layout::NewFrontEntry());
    app.pendingTemplate.action();
    EXPECT_EQ(draft.simpleItems[0], layout::NewFrontEntry());
    EXPECT_EQ(draft.simpleItems[1].Text(2), "Dear parent");

    // Another layout opened in between: dropped as well.
    draft.simpleItems = { layout::NewSubjectEntry(4) };
    draft.currentItem = 0;
    target = &draft.simpleItems[0];
    draft.simpleItems[0].SetEncoded(2, "Dear parent");
    app.pendingTemplate = {};
    ASSERT_TRUE(Click("Templates for " + kPreText));
    ASSERT_TRUE(Click("Template/Attendance"));
    ASSERT_TRUE(app.pendingTemplate.action);
    target = nullptr;
    draft = LayoutDraft {};
    app.pendingTemplate.action();
    EXPECT_TRUE(draft.simpleItems.empty());
}

TEST_F(SectionSettingsTest, GridTemplateGoesInAtOnceOverEmptyCellsAndIsDroppedWhenTheListChangesFirst)
{
    LayoutDraft& draft = app.layoutDraft;
    draft.open = true;
    draft.simpleItems = { layout::NewGridEntry() };
    draft.currentItem = 0;
    target = &draft.simpleItems[0];
    const std::vector<layout::GridPreset>& presets = layout::GridPresets();

    // Over a grid without text: at once, into the grid drawn.
    ASSERT_TRUE(Click("Grid templates"));
    ASSERT_TRUE(Click("Grid template/" + presets[1].name));
    EXPECT_FALSE(app.pendingTemplate.ask);
    EXPECT_EQ(draft.simpleItems[0].Text(4).substr(0, 6), "3,3,5,");
    EXPECT_EQ(draft.simpleItems[0].Text(2), presets[1].cells);

    // Over cells with text: kept for the question, and written when it is answered.
    ASSERT_TRUE(Click("Grid templates"));
    ASSERT_TRUE(Click("Grid template/" + presets[0].name));
    ASSERT_TRUE(app.pendingTemplate.ask && app.pendingTemplate.action);
    EXPECT_EQ(draft.simpleItems[0].Text(2), presets[1].cells);
    std::function<void()> action = std::move(app.pendingTemplate.action);
    app.pendingTemplate = {};
    action();
    EXPECT_EQ(draft.simpleItems[0].Text(4).substr(0, 6), "1,2,2,");
    EXPECT_EQ(draft.simpleItems[0].Text(2), presets[0].cells);

    // Asked again, then an item is added in front (the list's storage moves) before the answer.
    ASSERT_TRUE(Click("Grid templates"));
    ASSERT_TRUE(Click("Grid template/" + presets[1].name));
    ASSERT_TRUE(app.pendingTemplate.ask && app.pendingTemplate.action);
    target = nullptr;
    const layout::Entry grid = draft.simpleItems[0];
    draft.simpleItems.insert(draft.simpleItems.begin(), layout::NewFrontEntry());
    app.pendingTemplate.action();
    EXPECT_EQ(draft.simpleItems[0], layout::NewFrontEntry());
    EXPECT_EQ(draft.simpleItems[1], grid);
}

TEST_F(SectionSettingsTest, GridColumnsTypedOutOfRangeAreHeldToOneToThirty)
{
    struct Case {
        const char* typed;
        int columns;
    };
    for (const Case& c : { Case { "0", 1 }, Case { "45", 30 } }) {
        SCOPED_TRACE(c.typed);
        item = layout::NewGridEntry();
        item.SetEncoded(2, "a\tb\r\nc\td");
        ASSERT_TRUE(ClickLeftOf("Grid columns"));
        Type(c.typed);
        LeaveField();
        const layout::GridSpec spec = layout::ParseGrid(item.Text(4));
        EXPECT_EQ(spec.columns, c.columns);
        EXPECT_EQ(layout::ParseTable(item.Text(2), spec.rows, spec.columns)[0][0], "a");
        // The stored table is exactly as wide as the grid.
        const std::string firstRow = item.Text(2).substr(0, item.Text(2).find("\r\n"));
        EXPECT_EQ(std::count(firstRow.begin(), firstRow.end(), '\t'), c.columns - 1);
    }
}

TEST_F(SectionSettingsTest, TemplatesListSitsBesideTheLabelWhenBothFit)
{
    item = layout::NewSubjectEntry(4);
    const std::string list = "Settings/Templates for " + kPreText;
    const std::string box = "Settings/" + kPreText;
    for (float wide : { 900.0f, 450.0f }) {
        SCOPED_TRACE(wide);
        width = wide;
        Frames(2);
        const auto subject = uimap::Find("Settings/Subject");
        const auto templates = uimap::Find(list);
        const auto text = uimap::Find(box);
        ASSERT_TRUE(subject && templates && text);
        // At the right edge of the line, as wide as 190/13 of the font size.
        EXPECT_FLOAT_EQ(templates->max.x, text->max.x);
        EXPECT_NEAR(templates->max.x - templates->min.x, ImGui::GetFontSize() * 190 / 13, 0.5f);
        // The gap under the subject picker: the item spacing alone, or the label's line too.
        const float below = templates->min.y - subject->max.y;
        if (wide == 900.0f)
            EXPECT_LT(below, ImGui::GetTextLineHeight()) << "on the label's line";
        else
            EXPECT_GE(below, ImGui::GetTextLineHeightWithSpacing()) << "on a line of its own";
    }
}

TEST_F(SectionSettingsTest, TheReportTextHasNoTemplates)
{
    item = layout::NewSubjectEntry(4);
    EXPECT_TRUE(Shown("Templates for " + kPreText));
    EXPECT_TRUE(Shown("Templates for Post text (printed after the report):"));
    EXPECT_TRUE(Shown("Report text (what a new report starts with; ';' first: the subject is left out):"));
    EXPECT_FALSE(Shown("Templates for Report text (what a new report starts with; ';' first: the subject is left out):"));
}

TEST_F(SectionSettingsTest, TwoTypedLinesAreStoredWithCrLf)
{
    item = Item({ ">", "0", "" });
    ASSERT_TRUE(Click("Text:"));
    Type("a\nb");
    EXPECT_EQ(item.fields[2], "YQ0KYg"); // base64url of "a\r\nb"
    EXPECT_EQ(item.Text(2), "a\r\nb");
    // Shown again without CRs: a third line adds one CR LF more, not two.
    Type("\nc");
    EXPECT_EQ(item.Text(2), "a\r\nb\r\nc");
}

TEST_F(SectionSettingsTest, AdvancedReportTextIsTypedIntoFieldFive)
{
    advanced = true;
    item = layout::NewSubjectEntries(6, 1, 4);
    const layout::Entry before = item;
    ASSERT_TRUE(Click("Report text (what a new report starts with):"));
    Type(";x");
    EXPECT_EQ(item.Text(5), ";x");
    layout::Entry expected = before;
    expected.Set(5, Encoded(";x"));
    EXPECT_EQ(item, expected);
}

// [SECTION] Columns start

TEST_F(SectionSettingsTest, ColumnsStartWithNoWidthsShowsTwoShares)
{
    advanced = true;
    item = Item({ "14", "50", "" });
    EXPECT_TRUE(Shown("Column 1/share"));
    EXPECT_TRUE(Shown("Column 2/share"));
    EXPECT_FALSE(Shown("Column 3/share"));
    // Drawing changes nothing until a control is used.
    EXPECT_EQ(item, Item({ "14", "50", "" }));
}

TEST_F(SectionSettingsTest, ColumnsCountIsHeldToOneToEight)
{
    struct Case {
        const char* typed;
        std::string widths;
    };
    const Case cases[] = {
        { "3", "-1,-1,-1" },
        { "9", "-1,-1,-1,-1,-1,-1,-1,-1" },
        { "0", "-1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        item = Item({ "14", "50", "" });
        advanced = true;
        ASSERT_TRUE(ClickLeftOf("Columns"));
        Type(c.typed);
        EXPECT_EQ(item.fields[2], Encoded(c.widths));
        EXPECT_EQ(item.Int(1), 50);
        LeaveField(); // before the next case
    }
}

TEST_F(SectionSettingsTest, ColumnsPlusButtonAddsAShareOfOnePart)
{
    advanced = true;
    item = Item({ "14", "0", "" });
    Frame();
    const auto columns = uimap::Find("Settings/Columns");
    ASSERT_TRUE(columns);
    // The "+" button is the last square of the field's 98 pixels, before its label.
    const float frame = ImGui::GetFrameHeight();
    const float plusX = columns->min.x + 98 - frame / 2;
    mouse = ImVec2(plusX, (columns->min.y + columns->max.y) / 2);
    Frame();
    ui::AddMouseButtonEvent(0, true);
    Frame();
    ui::AddMouseButtonEvent(0, false);
    Frames(2);
    EXPECT_EQ(item.fields[2], "LTEsLTEsLTE"); // base64url of "-1,-1,-1"
    EXPECT_TRUE(Shown("Column 3/share"));
}

TEST_F(SectionSettingsTest, ShareToFixedGivesSixHundredAndBack)
{
    advanced = true;
    item = Item({ "14", "0", "" });
    ASSERT_TRUE(Click("Column 2/fixed"));
    EXPECT_EQ(item.Text(2), "-1,600");
    ASSERT_TRUE(Click("Column 2/share"));
    EXPECT_EQ(item.Text(2), "-1,-1");
    // Choosing the kind a column already has changes nothing.
    item = Item({ "14", "0", Encoded("-3,250") });
    ASSERT_TRUE(Click("Column 1/share"));
    ASSERT_TRUE(Click("Column 2/fixed"));
    EXPECT_EQ(item.Text(2), "-3,250");
}

TEST_F(SectionSettingsTest, ShareWidthsBelowOneBecomeOnePart)
{
    struct Case {
        const char* start;
        const char* typed;
        const char* widths;
    };
    const Case cases[] = {
        { "-3,-1", "1", "-1,-1" },
        { "-3,-1", "-5", "-1,-1" },
        { "-3,-1", "4", "-4,-1" },
        { "0,-1", "12", "-12,-1" },  // a width of 0 is a share of one part
        { "250,-1", "0", "1,-1" },   // a fixed width is at least 1
        { "250,-1", "75", "75,-1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " <- " + c.typed);
        advanced = true;
        item = Item({ "14", "0", Encoded(c.start) });
        ASSERT_TRUE(Click("Column 1/width"));
        Type(c.typed);
        EXPECT_EQ(item.Text(2), c.widths);
        LeaveField(); // before the next case
    }
}

// [SECTION] Grades

TEST_F(SectionSettingsTest, GradesTickedAllNoneAndEach)
{
    advanced = true;
    app.openClass.grades = { MakeGrade(true, "Effort", "Poor,Good"), MakeGrade(false, "Old", "A,B"),
        MakeGrade(false, "Unused", "   "), MakeGrade(true, "", "1,2,3") };
    item = Item({ "17", "0", "4", "", "0" });
    EXPECT_TRUE(Shown("All the school's grades"));
    EXPECT_FALSE(Shown("Grade/Effort"));

    // Unticking "All" keeps the grades it stood for: those on with choices.
    ASSERT_TRUE(Click("All the school's grades"));
    EXPECT_EQ(item.fields[3], "MCwz"); // base64url of "0,3"
    EXPECT_TRUE(Shown("Grade/Effort"));
    EXPECT_TRUE(Shown("Grade/Old  (switched off in School details)"));
    EXPECT_TRUE(Shown("Grade/Grade 4"));
    EXPECT_FALSE(Shown("Grade/Unused"));
    EXPECT_FALSE(Shown("Grade/Unused  (switched off in School details)"));

    // Every box unticked: none, as -1.
    ASSERT_TRUE(Click("Grade/Effort"));
    EXPECT_EQ(item.Text(3), "3");
    ASSERT_TRUE(Click("Grade/Grade 4"));
    EXPECT_EQ(item.fields[3], "LTE"); // base64url of "-1"
    EXPECT_TRUE(Shown("Grade/Effort"));

    // A switched-off grade can be ticked; positions are kept in the school's order.
    ASSERT_TRUE(Click("Grade/Grade 4"));
    ASSERT_TRUE(Click("Grade/Old  (switched off in School details)"));
    EXPECT_EQ(item.Text(3), "1,3");

    // Ticking "All" empties the field again; the other fields never moved.
    ASSERT_TRUE(Click("All the school's grades"));
    EXPECT_EQ(item, Item({ "17", "0", "4", "", "0" }));
}

TEST_F(SectionSettingsTest, GradesUntickingAllWithNoGradesInUseTicksNone)
{
    advanced = true;
    app.openClass.grades = { MakeGrade(false, "Old", "A,B"), MakeGrade(true, "Blank", "") };
    item = Item({ "17", "0", "4", "", "0" });
    ASSERT_TRUE(Click("All the school's grades"));
    // Not "0", which would tick the switched-off grade listed first.
    EXPECT_EQ(item.Text(3), "-1");
    EXPECT_TRUE(Shown("Grade/Old  (switched off in School details)"));
    EXPECT_TRUE(layout::ChoiceIndices(app.openClass.grades, item.Text(3)).empty());
}

TEST_F(SectionSettingsTest, GradesLaidOutAcrossOrARowEach)
{
    advanced = true;
    item = Item({ "17", "0", "4" });
    ASSERT_TRUE(Click("across"));
    EXPECT_EQ(item.fields.size(), 5u);
    EXPECT_EQ(item.fields[4], "1");
    ASSERT_TRUE(Click("a row each"));
    EXPECT_EQ(item.fields[4], "0");
}

// [SECTION] Simple items

TEST_F(SectionSettingsTest, FrontPageBreakAndHeight)
{
    item = layout::NewFrontEntry();
    ASSERT_EQ(item.Int(3), 1);
    ASSERT_TRUE(Click("Page break after it"));
    EXPECT_EQ(item.fields[3], "0");
    ASSERT_TRUE(Click("Page break after it"));
    EXPECT_EQ(item.fields[3], "1");
    ASSERT_TRUE(Click("Height"));
    Type("2100");
    EXPECT_EQ(item.fields[2], "2100");
}

TEST_F(SectionSettingsTest, SubjectHeightsAndWords)
{
    item = layout::NewSubjectEntry(4);
    ASSERT_TRUE(Click("##maxh"));
    Type("-3");
    ASSERT_TRUE(Click("##minw"));
    Type("40");
    EXPECT_EQ(item.Int(6), -3);
    EXPECT_EQ(item.Int(7), 40);
    EXPECT_EQ(item.Int(5), 0);
    EXPECT_EQ(item.Int(8), 0);
}

TEST_F(SectionSettingsTest, AdvancedBoxPicker)
{
    advanced = true;
    item = Item({ "3", "7" }); // a box style out of range reads as round
    ASSERT_TRUE(Click("Box/Round"));
    EXPECT_EQ(item.fields[1], "7"); // already chosen: nothing written
    ASSERT_TRUE(Click("Box/None"));
    EXPECT_EQ(item.fields[1], "0");
    ASSERT_TRUE(Click("Box/Square"));
    EXPECT_EQ(item.fields[1], "1");
}

TEST_F(SectionSettingsTest, AnAdvancedKindIsAWholeNumberAndNothingElse)
{
    struct Case {
        std::string kind;
        bool known; // shown as a Report, with its box picker
    };
    const std::vector<Case> cases = {
        { "6", true }, { " 6 ", true }, { "006", true }, { "6x", false }, { "+6", false }, { "-", false }, { "", false },
        { "99999999999", false },
    };
    advanced = true;
    for (const Case& c : cases) {
        SCOPED_TRACE("kind '" + c.kind + "'");
        item = Item({ c.kind, "1", "4" });
        EXPECT_EQ(Shown("Box/Square"), c.known);
        EXPECT_EQ(item, Item({ c.kind, "1", "4" }));
    }
}

// [SECTION] Subjects

TEST_F(SectionSettingsTest, SubjectListLeavesOutHiddenAndShowsBanks)
{
    app.schoolRecord.subjects = { MakeSubject(4, "English", "English KS2"), MakeSubject(5, "!Old science", "Science"),
        MakeSubject(6, "Maths", "maths"), MakeSubject(7, "Art", "") };
    item = Item({ "G", "99", "", "400", "" });
    ASSERT_TRUE(Click("Subject"));
    const std::vector<std::string> listed = Entries("Subject/");
    EXPECT_EQ(listed, (std::vector<std::string> { "English  (English KS2)", "Maths", "Art" }));
    ASSERT_TRUE(Click("Subject/Maths"));
    EXPECT_EQ(item.fields[1], "6");
    EXPECT_EQ(item.fields.size(), 5u);
}

TEST_F(SectionSettingsTest, SubjectLabels)
{
    app.schoolRecord.subjects = { MakeSubject(4, "English", "English KS2"), MakeSubject(5, "!Old science", "") };
    EXPECT_EQ(app.SubjectLabel(0), "(no subject)");
    EXPECT_EQ(app.SubjectLabel(4), "English");
    EXPECT_EQ(app.SubjectLabel(5), "!Old science");
    EXPECT_EQ(app.SubjectLabel(12), "(missing subject 12)");
    EXPECT_EQ(app.SubjectLabel(-3), "(missing subject -3)");
}

// [SECTION] Kinds left alone

TEST_F(SectionSettingsTest, EveryKindIsKeptAsItIsWhenNoControlIsUsed)
{
    app.schoolRecord.subjects = { MakeSubject(4, "English", "") };
    app.openClass.grades = { MakeGrade(true, "Effort", "A,B") };
    struct Case {
        bool advanced;
        layout::Entry item;
    };
    const std::vector<Case> cases = {
        { false, layout::NewFrontEntry() },
        { false, layout::NewSubjectEntry(4) },
        { false, layout::NewSubjectMarkEntry(layout::SubjectMark::Pre) },
        { false, layout::NewGridEntry() },
        { false, Item({ "B" }) },
        { false, Item({ "Q", "x,y", "z" }) },           // a kind this version doesn't know
        { false, Item({ "S" }) },                      // fields missing
        { true, Item({ "1", Encoded("Margin=50\r\nfont=Arial") }) },
        { true, Item({ "2" }) },
        { true, Item({ "6", "1", "4" }) },
        { true, Item({ "11", "0", "900", "" }) },
        { true, Item({ "12", "1", "4", "400", "", "" }) },
        { true, Item({ "14", "30", Encoded("-2,400,x") }) },
        { true, Item({ "17", "2", "4", Encoded("0,7"), "3" }) },
        { true, Item({ "13", "a" }) },
        { true, Item({ "abc" }) },
        { true, Item({}) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(layout::JoinFields({ c.item }));
        advanced = c.advanced;
        item = c.item;
        Frames(3);
        EXPECT_EQ(item, c.item);
    }
}

TEST_F(SectionSettingsTest, HeaderWithOwnSettingsOffersPageSettings)
{
    advanced = true;
    item = Item({ "1", "" });
    EXPECT_FALSE(Shown("Page settings..."));
    // The draft's own style item: the button opens the page settings window for the layout.
    app.layoutDraft.open = true;
    app.layoutDraft.advanced = true;
    app.layoutDraft.advancedItems = { Item({ "1", Encoded("margin=50\r\nfont=Arial") }), Item({ "3", "1" }) };
    app.layoutDraft.currentItem = 0;
    target = &app.layoutDraft.advancedItems[0];
    ASSERT_TRUE(Click("Page settings..."));
    EXPECT_TRUE(app.styleWindow.open);
    EXPECT_TRUE(app.styleWindow.layout);
    // Opening it changed nothing of the item.
    EXPECT_EQ(app.layoutDraft.advancedItems[0], Item({ "1", Encoded("margin=50\r\nfont=Arial") }));
}
