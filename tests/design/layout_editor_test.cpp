// The layout editor, headless, over the demonstration school with a small class open: a new
// layout's title, first row and boxes; Cancel and the close box asking "Discard changes?" only
// when something would be lost; rows and a new item dragged in the list; the item bar's arrows
// and Delete; the subject menu; "Put the selected sections in columns"; "Make advanced"; Paste
// refused across modes; the template question.

#include "design/layout_editor.h"

#include "../app/section_fixture.h"
#include "app/imgui_compat.h"
#include "app/test_host.h"
#include "design/layout_list.h"
#include "design/layout_preview.h"
#include "support/mapped_click.h"
#include "support/window_frames.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace {

using namespace qm;

// SetUp stores one profile under each id. Tests pass 0 instead to open a new layout.
constexpr std::int32_t kSimpleLayout = 5;
constexpr std::int32_t kAdvancedLayout = 6;

// Drives the editor the way a user would. Frame draws the window, the drawing records where its
// named controls are, and Click, Drag and Shown look those names up. A lookup therefore needs a
// frame drawn after the change it is to see. Names have the form "window/control", so the same
// button is "Add layout/Cancel" for a new layout and "Edit layout/Cancel" for a stored one.
class LayoutEditorTest : public test::SignedInTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because the lines below replace parts of the app it
        // provides.
        test::SignedInTest::SetUp();
        app.host = &host;
        // English is used by the simple layout, while Maths and Science are free to be offered.
        // "!Latin" and "Grid 1" are there for the subject menu to leave out.
        app.schoolRecord.subjects = { { 1, "English", "English", "" }, { 2, "Maths", "Maths", "" },
            { 3, "!Latin", "", "" }, { 4, "Grid 1", "", "" }, { 5, "Science", "Science", "" } };
        legacy::Profile simple;
        simple.id = kSimpleLayout;
        simple.name = "Juniors";
        simple.advanced = 0;
        // Row 0 is the front page and row 1 is English; tests on this layout count rows from here.
        simple.sectionList = layout::ItemText(1, { layout::NewFrontEntry(), layout::NewSubjectEntry(1) });
        legacy::Profile advanced;
        advanced.id = kAdvancedLayout;
        advanced.name = "Seniors";
        advanced.advanced = 1;
        // Seven rows: header, subject start, title, report, subject start, title, footer. The
        // second subject start, at row 4, is where the columns test expects the split.
        advanced.sectionList = layout::JoinFields({ Kind(1), Kind(3), Kind(0), Kind(6), Kind(3), Kind(0), Kind(2) });
        app.schoolRecord.profiles = { simple, advanced };
        app.currentPupil = 0;
        // Recording is switched on before a frame is drawn, as lookups depend on it. It is a
        // global setting, so TearDown has to switch it off for the tests that follow.
        uimap::SetRecording(true);
    }
    void TearDown() override { uimap::SetRecording(false); }

    // Square box (1) and subject 1, with just the kind varying.
    static layout::Entry Kind(int kind) { return layout::NewSubjectEntries(kind, 1, 1); }

    void Frame()
    {
        // Posted work runs after the drawing is over, so what it changes is seen in the next
        // frame. That is why many tests draw one more frame between a click and the check of a
        // window it opens.
        test::DrawHeadlessFrame(ImVec2(1400, 900), mouse, [this] { app.DrawLayoutEditor(); });
        app.RunPosted();
    }
    void Frames(int count)
    {
        for (int i = 0; i < count; ++i)
            Frame();
    }
    // The helper gets both the fixture's mouse and a way to draw, because Frame passes that same
    // position to the drawing.
    bool Click(const std::string& name) { return test::ClickMapped(name, mouse, [this] { Frame(); }); }
    bool ClickWith(const std::string& name, ui::Key modifier)
    {
        return test::ClickMappedWith(name, modifier, mouse, [this] { Frame(); });
    }
    bool Shown(const std::string& name) { return uimap::Find(name).has_value(); }

    static ImVec2 Middle(const uimap::Control& control)
    {
        return ImVec2((control.min.x + control.max.x) / 2, (control.min.y + control.max.y) / 2);
    }

    // Presses on `from`, drags past the library's threshold, then lets go over `to` (a control
    // that may only be there while something is dragged).
    bool Drag(const std::string& from, const std::string& to)
    {
        // Brings the recorded rectangles up to date before the source is looked up.
        Frame();
        auto source = uimap::Find(from);
        if (!source)
            return false;
        mouse = Middle(*source);
        // The pointer rests on the source for a frame before the button goes down, so the press
        // lands on a control that is already hovered.
        Frame();
        ui::AddMouseButtonEvent(0, true);
        Frame();
        // Dear ImGui's default drag threshold is 6 pixels, so 12 is enough to turn the press into
        // a drag.
        mouse.y += 12;
        Frames(2);
        // The target is looked up after the drag has begun. "(at the end)" would not be found any
        // earlier.
        auto target = uimap::Find(to);
        if (!target) {
            // Lets go before giving up, or the button would stay down for whatever the test does
            // next.
            ui::AddMouseButtonEvent(0, false);
            Frame();
            return false;
        }
        mouse = Middle(*target);
        // The target must see the dragged item over it before the release, since a drop is
        // accepted by the control under the pointer.
        Frames(2);
        ui::AddMouseButtonEvent(0, false);
        Frames(2);
        // Parked outside the window area, so no row stays hovered in later frames.
        mouse = ImVec2(-100, -100);
        Frame();
        return true;
    }

    // The close box of the editor's title bar.
    void ClickCloseBox()
    {
        // Found through the "###layouteditor" part of its name. Dear ImGui takes a window's
        // identity from what follows ###, so this works under both titles, "Add layout" and "Edit
        // layout".
        ImGuiWindow* window = nullptr;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (std::string(w->Name).ends_with("###layouteditor"))
                window = w;
        }
        // A fatal assertion needs a function that returns void, and it leaves just this helper,
        // not the calling test.
        ASSERT_NE(window, nullptr);
        const ImGuiStyle& style = ImGui::GetStyle();
        // Dear ImGui puts the close box at the right end of the title bar, one font size wide and
        // inset by the frame padding. With a window at x 100, 1000 wide, padding 4 and font size
        // 13, the middle is 100 + 1000 - 4 - 6.5 = 1089.5.
        const ImVec2 closeBox(window->Pos.x + window->Size.x - style.FramePadding.x - ImGui::GetFontSize() / 2,
            window->Pos.y + window->TitleBarHeight() / 2);
        test::ClickAt(closeBox, mouse, [this] { Frame(); });
    }

    std::vector<int> AdvancedKinds() const
    {
        // Field 0 of an advanced item is its kind as a number, so a list of these shows order and
        // content at once.
        std::vector<int> kinds;
        for (const layout::Entry& item : app.layoutDraft.advancedItems)
            kinds.push_back(item.Int(0));
        return kinds;
    }

    test::ImGuiContextScope imgui;
    test::TestHost host;
    // Off the display until a test points somewhere, so nothing is hovered in the first frames.
    ImVec2 mouse { -100, -100 };
};

}

// Covers what a new layout starts with, and both answers to the question that Cancel raises.
TEST_F(LayoutEditorTest, ANewLayoutOpensWithAFrontPageAndCancelAsksFirst)
{
    app.OpenLayoutEditor(0, false);
    Frames(2);
    // Titled "Add layout", one row, square boxes.
    ASSERT_TRUE(Shown("Add layout/row/0"));
    EXPECT_FALSE(Shown("Add layout/row/1"));
    // A reference, so the later checks see the live draft after each click, including open turning
    // false.
    const LayoutDraft& draft = app.layoutDraft;
    // Fatal, because item 0 is read by the checks that follow.
    ASSERT_EQ(draft.simpleItems.size(), 1u);
    EXPECT_EQ(LayoutItemLabel(draft.simpleItems[0], false, [&](std::int32_t id) { return app.SubjectLabel(id); }), "Front page");
    EXPECT_EQ(LayoutItemHeight(draft.simpleItems[0], false), "2500");
    EXPECT_EQ(draft.boxStyle, 1);
    EXPECT_TRUE(Shown("Add layout/Boxes:"));
    EXPECT_TRUE(Shown("Add layout/Make advanced"));
    EXPECT_FALSE(Shown("Add layout/Page settings..."));
    // The current item was made selected.
    EXPECT_TRUE(draft.simpleItems[0].selected);

    // A new layout counts as unsaved: Cancel asks, and "Keep editing" keeps it.
    ASSERT_TRUE(Click("Add layout/Cancel"));
    // The question is drawn one frame after the click that asks for it.
    Frame();
    ASSERT_TRUE(Shown("Discard changes?/Keep editing"));
    ASSERT_TRUE(Click("Discard changes?/Keep editing"));
    // "Keep editing" closes the question and leaves the draft alone, so Cancel can be pressed
    // again and ask again.
    EXPECT_TRUE(draft.open);
    EXPECT_FALSE(Shown("Discard changes?/Discard"));
    ASSERT_TRUE(Click("Add layout/Cancel"));
    Frame();
    ASSERT_TRUE(Click("Discard changes?/Discard"));
    EXPECT_FALSE(draft.open);
    EXPECT_FALSE(Shown("Add layout/row/0"));
}

// The layout is opened twice. Unchanged, the close box shuts it at once; with one item switched
// off, the same click has to raise the question and leave the editor open.
TEST_F(LayoutEditorTest, TheCloseBoxClosesAnUnchangedLayoutAndAsksAfterAnItemIsSwitchedOff)
{
    app.OpenLayoutEditor(kSimpleLayout, false);
    Frames(2);
    ASSERT_TRUE(Shown("Edit layout/row/1"));
    ClickCloseBox();
    EXPECT_FALSE(app.layoutDraft.open);

    app.OpenLayoutEditor(kSimpleLayout, false);
    Frames(2);
    // The control is named after its row, so this is the switch of English at row 1.
    ASSERT_TRUE(Click("Edit layout/on/1"));
    EXPECT_FALSE(app.layoutDraft.simpleItems[1].on);
    ClickCloseBox();
    Frame();
    EXPECT_TRUE(app.layoutDraft.open);
    ASSERT_TRUE(Shown("Discard changes?/Discard"));
    // Escape is "Keep editing".
    ui::AddKeyEvent(ui::Key::Escape, true);
    Frame();
    // Key down and key up have a frame between them, which lets the question see the press before
    // it is released.
    ui::AddKeyEvent(ui::Key::Escape, false);
    Frames(2);
    EXPECT_FALSE(Shown("Discard changes?/Discard"));
    EXPECT_TRUE(app.layoutDraft.open);
}

// Two kinds of drag share the helper: a row moved within the list, and a new item brought in from
// the bar.
TEST_F(LayoutEditorTest, RowsAndNewItemsAreDraggedIntoPlace)
{
    app.OpenLayoutEditor(kSimpleLayout, false);
    LayoutDraft& draft = app.layoutDraft;
    // Four rows: front page, English, then a pre text and a post text.
    draft.simpleItems.push_back(NewSimpleEntry(1));
    draft.simpleItems.push_back(NewSimpleEntry(2));
    Frames(2);
    ASSERT_TRUE(Click("Edit layout/row/1"));
    EXPECT_EQ(draft.currentItem, 1);
    // English leaves row 1 and the two texts move up by one. A row dragged down lands after the
    // row it is dropped on, which puts it at index 3, the end.
    ASSERT_TRUE(Drag("Edit layout/row/1", "Edit layout/row/3"));
    std::vector<int> kinds;
    for (const layout::Entry& item : draft.simpleItems)
        kinds.push_back(item.Kind());
    EXPECT_EQ(kinds, std::vector<int>({ layout::kFrontEntry, layout::kPreTextEntry, layout::kPostTextEntry, layout::kSubjectEntry }));
    EXPECT_EQ(draft.currentItem, 3);
    EXPECT_TRUE(draft.simpleItems[3].selected);

    // "Grid" from the item bar onto "(at the end)", shown only while dragging.
    EXPECT_FALSE(Shown("Edit layout/(at the end)"));
    ASSERT_TRUE(Drag("Edit layout/Grid", "Edit layout/(at the end)"));
    ASSERT_EQ(draft.simpleItems.size(), 5u);
    EXPECT_EQ(draft.simpleItems[4].Kind(), layout::kGridEntry);
    EXPECT_EQ(draft.currentItem, 4);
    // LayoutList is a view over the draft's items and indexes, so a temporary one is enough to ask
    // for the count.
    EXPECT_EQ(LayoutList(draft.simpleItems, draft.currentItem, draft.designerItem).CountSelected(), 1);
    EXPECT_TRUE(draft.simpleItems[4].selected);
    // An insertion can shift rows, so an index kept for the designer could come to mean another
    // item. It is expected to be -1 afterwards.
    EXPECT_EQ(draft.designerItem, -1);
}

// One selection is followed through the bar: blocked at the top, moved down, moved back up and
// then deleted. The order and the current index are checked together, since the index must follow
// the item and not the row.
TEST_F(LayoutEditorTest, TheBarsArrowsMoveTheSelectionAndDeleteRemovesIt)
{
    app.OpenLayoutEditor(kSimpleLayout, false);
    LayoutDraft& draft = app.layoutDraft;
    // Four rows: front page, English, then a pre text and a post text.
    draft.simpleItems.push_back(NewSimpleEntry(1));
    draft.simpleItems.push_back(NewSimpleEntry(2));
    Frames(2);
    // Reads the draft again at each call, so it gives the order after the latest click.
    const auto kinds = [&] {
        std::vector<int> list;
        for (const layout::Entry& item : draft.simpleItems)
            list.push_back(item.Kind());
        return list;
    };
    const std::vector<int> start = { layout::kFrontEntry, layout::kSubjectEntry, layout::kPreTextEntry, layout::kPostTextEntry };

    // The first row can't go up: the arrow is greyed and does nothing.
    ASSERT_TRUE(Click("Edit layout/row/0"));
    // The greyed arrow is still drawn and recorded, so the click itself succeeds and the unchanged
    // order is what shows that it had no effect.
    ASSERT_TRUE(Click("Edit layout/up"));
    EXPECT_EQ(kinds(), start);

    ASSERT_TRUE(Click("Edit layout/row/1"));
    ASSERT_TRUE(Click("Edit layout/down"));
    EXPECT_EQ(kinds(), std::vector<int>({ layout::kFrontEntry, layout::kPreTextEntry, layout::kSubjectEntry, layout::kPostTextEntry }));
    EXPECT_EQ(draft.currentItem, 2);
    EXPECT_TRUE(draft.simpleItems[2].selected);
    ASSERT_TRUE(Click("Edit layout/up"));
    EXPECT_EQ(kinds(), start);
    EXPECT_EQ(draft.currentItem, 1);

    // Delete takes the selected row away; the row now in its place is the only one chosen.
    ASSERT_TRUE(Click("Edit layout/Delete"));
    EXPECT_EQ(kinds(), std::vector<int>({ layout::kFrontEntry, layout::kPreTextEntry, layout::kPostTextEntry }));
    EXPECT_EQ(draft.currentItem, 1);
    EXPECT_EQ(LayoutList(draft.simpleItems, draft.currentItem, draft.designerItem).CountSelected(), 1);
    EXPECT_TRUE(draft.simpleItems[1].selected);
    EXPECT_EQ(draft.designerItem, -1);
}

// The list goes from front page, English to front page, Maths, English. The new item is placed
// after the selection and takes over both the selection and the current index.
TEST_F(LayoutEditorTest, TheSubjectMenuOffersOnlySubjectsNotYetInTheLayout)
{
    app.OpenLayoutEditor(kSimpleLayout, false);
    Frames(2);
    ASSERT_TRUE(Click("Edit layout/Subject"));
    // The menu is a popup of its own, "##addsubject", and has to be drawn once before its entries
    // can be found.
    Frame();
    // English is there already; a hidden subject and a grid slot are never offered.
    EXPECT_FALSE(Shown("##addsubject/subject/English"));
    EXPECT_FALSE(Shown("##addsubject/subject/!Latin"));
    EXPECT_FALSE(Shown("##addsubject/subject/Grid 1"));
    ASSERT_TRUE(Shown("##addsubject/subject/Science"));
    ASSERT_TRUE(Click("##addsubject/subject/Maths"));
    // After the selection: the front page, current since the editor opened.
    const LayoutDraft& draft = app.layoutDraft;
    ASSERT_EQ(draft.simpleItems.size(), 3u);
    // Compares fields alone, because the inserted item is selected and a fresh one need not be.
    EXPECT_EQ(draft.simpleItems[1].fields, layout::NewSubjectEntry(2).fields);
    EXPECT_EQ(draft.currentItem, 1);
    EXPECT_TRUE(draft.simpleItems[1].selected);
    EXPECT_FALSE(draft.simpleItems[0].selected);
    // Field 1 of a subject item is the subject's id. English (1) has been pushed from row 1 to row
    // 2.
    EXPECT_EQ(draft.simpleItems[2].Int(1), 1);
}

TEST_F(LayoutEditorTest, SelectedSectionsArePutInColumns)
{
    app.OpenLayoutEditor(kAdvancedLayout, false);
    Frames(2);
    ASSERT_TRUE(Shown("Edit layout/Advanced layout"));
    // Rows 2 to 5, row 4 being a subject start.
    ASSERT_TRUE(Click("Edit layout/row/2"));
    // Shift takes the run from the current row 2 to row 5, hence the four rows counted next.
    ASSERT_TRUE(ClickWith("Edit layout/row/5", ui::Key::LeftShift));
    EXPECT_EQ(LayoutList(app.layoutDraft.advancedItems, app.layoutDraft.currentItem, app.layoutDraft.designerItem).CountSelected(), 4);
    ASSERT_TRUE(Click("Edit layout/Add"));
    Frame();
    ASSERT_TRUE(Click("##addadv/Put in columns"));
    // The start marker 14 goes in before old row 2, the next column marker 15 before the subject
    // start at old row 4, and the end marker 16 after old row 5. Each insertion pushes later rows
    // down, so they end up at 2, 5 and 8.
    EXPECT_EQ(AdvancedKinds(), std::vector<int>({ 1, 3, 14, 0, 6, 15, 3, 0, 16, 2 }));
    EXPECT_EQ(app.layoutDraft.currentItem, 2);
    // The selection moves from the four sections to the start marker, the item that holds the
    // column widths.
    EXPECT_TRUE(app.layoutDraft.advancedItems[2].selected);
    EXPECT_FALSE(app.layoutDraft.advancedItems[3].selected);
}

// The draft is converted in place after a question. The result is compared with AdvancedItemsOf
// run on the simple items, which the draft still holds, and then with the spelled out kinds, so a
// fault shared by both sides of the first comparison would still show.
TEST_F(LayoutEditorTest, MakeAdvancedTurnsTheSimpleItemsIntoAdvancedOnes)
{
    app.OpenLayoutEditor(kSimpleLayout, false);
    Frames(2);
    ASSERT_TRUE(Click("Edit layout/Make advanced"));
    Frame();
    ASSERT_TRUE(Click("Make advanced?/Make advanced"));
    Frame();
    const LayoutDraft& draft = app.layoutDraft;
    EXPECT_TRUE(draft.advanced);
    EXPECT_EQ(layout::JoinFields(draft.advancedItems), layout::JoinFields(AdvancedItemsOf(1, draft.simpleItems, app.schoolRecord.subjects)));
    // The front page gives header, custom surface, footer and page gap. The subject follows with
    // its own header, then subject start, title, report and subject end.
    EXPECT_EQ(AdvancedKinds(), std::vector<int>({ 1, 11, 2, 8, 1, 3, 0, 6, 7 }));
    EXPECT_EQ(draft.currentItem, 0);
    EXPECT_TRUE(Shown("Edit layout/Advanced layout"));
    // The controls follow the mode: the box choice and "Make advanced" belong to simple layouts,
    // "Page settings..." to advanced ones.
    EXPECT_FALSE(Shown("Edit layout/Boxes:"));
    EXPECT_TRUE(Shown("Edit layout/Page settings..."));
    EXPECT_FALSE(Shown("Edit layout/Make advanced"));
    // The rows carry the advanced labels.
    EXPECT_TRUE(Shown("Edit layout/row/8"));
}

// The clipboard remembers which mode its items came from. Simple and advanced items give their
// fields different meanings, so pasting across modes would put unreadable entries in the list.
TEST_F(LayoutEditorTest, ItemsCopiedInASimpleLayoutArentPastedIntoAnAdvancedOne)
{
    app.OpenLayoutEditor(kSimpleLayout, false);
    Frames(2);
    ASSERT_TRUE(Click("Edit layout/row/1"));
    ASSERT_TRUE(Click("Edit layout/Copy"));
    ASSERT_EQ(app.layoutClipboard.items.size(), 1u);
    EXPECT_FALSE(app.layoutClipboard.advanced);
    ASSERT_TRUE(Click("Edit layout/Paste"));
    // In its own mode the paste works: the copy goes in after row 1 and becomes the current item
    // at 2.
    EXPECT_EQ(app.layoutDraft.simpleItems.size(), 3u);
    EXPECT_EQ(app.layoutDraft.currentItem, 2);

    // The paste changed the layout, so closing it goes through the question.
    ASSERT_TRUE(Click("Edit layout/Cancel"));
    Frame();
    ASSERT_TRUE(Click("Discard changes?/Discard"));
    app.OpenLayoutEditor(kAdvancedLayout, false);
    Frames(2);
    // The clipboard outlives the first layout. The count is taken before the click because Paste
    // can still be clicked here and must simply add nothing.
    const size_t before = app.layoutDraft.advancedItems.size();
    ASSERT_TRUE(Click("Edit layout/Paste"));
    EXPECT_EQ(app.layoutDraft.advancedItems.size(), before);
}

TEST_F(LayoutEditorTest, ChoosingSeveralShowsTheirCountAndSwitchesThemTogether)
{
    app.OpenLayoutEditor(kAdvancedLayout, false);
    Frames(2);
    ASSERT_TRUE(Click("Edit layout/row/1"));
    // Ctrl adds row 3 without taking in row 2, which leaves two separate blocks to act on.
    ASSERT_TRUE(ClickWith("Edit layout/row/3", ui::Key::LeftCtrl));
    ASSERT_TRUE(Click("Edit layout/Switch them off"));
    const std::vector<layout::Entry>& items = app.layoutDraft.advancedItems;
    EXPECT_FALSE(items[1].on);
    EXPECT_TRUE(items[2].on);
    EXPECT_FALSE(items[3].on);
    // Moving them down as one.
    ASSERT_TRUE(Click("Edit layout/down"));
    // Each block swaps with the row below it: the 3 goes from row 1 to 2 and the 6 from row 3 to
    // 4. The current index was on the 6, so it becomes 4.
    EXPECT_EQ(AdvancedKinds(), std::vector<int>({ 1, 0, 3, 3, 6, 0, 2 }));
    EXPECT_EQ(app.layoutDraft.currentItem, 4);
    // Delete selects the row now at the first removed place.
    ASSERT_TRUE(Click("Edit layout/Delete"));
    // Rows 2 and 4 go. The first gap was at 2, and the row that has slid into it is chosen.
    EXPECT_EQ(AdvancedKinds(), std::vector<int>({ 1, 0, 3, 0, 2 }));
    EXPECT_EQ(app.layoutDraft.currentItem, 2);
}

// The template's work waits in action while the question is up. Both answers must leave action
// empty, or a template turned down could still run later.
TEST_F(LayoutEditorTest, APendingTemplateIsLoadedOrDroppedByTheQuestion)
{
    app.OpenLayoutEditor(kSimpleLayout, false);
    Frames(2);
    int runs = 0;
    app.pendingTemplate.action = [&] { ++runs; };
    app.pendingTemplate.ask = true;
    Frame();
    // The flag asks for the question once. Drawing clears it, so the question is not opened again
    // in each frame.
    EXPECT_FALSE(app.pendingTemplate.ask);
    ASSERT_TRUE(Click("Load the template?/Cancel"));
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(app.pendingTemplate.action);

    app.pendingTemplate.action = [&] { ++runs; };
    app.pendingTemplate.ask = true;
    Frame();
    ASSERT_TRUE(Click("Load the template?/Load it"));
    // Exactly one run, even though Click draws several frames around the answer.
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(app.pendingTemplate.action);
}

TEST_F(LayoutEditorTest, TheAdvancedMenuAddsItemsWithTheCurrentItemsBoxAndSubject)
{
    app.OpenLayoutEditor(kAdvancedLayout, false);
    LayoutDraft& draft = app.layoutDraft;
    // Written straight into the draft, so the added items have a box and subject to take over that
    // differ from the rest of the list.
    draft.advancedItems[3] = layout::NewSubjectEntries(page::kReportPart, 2, 5); // round, Science
    Frames(2);
    ASSERT_TRUE(Click("Edit layout/row/3"));
    ASSERT_TRUE(Click("Edit layout/Add"));
    Frame();
    ASSERT_TRUE(Click("##addadv/Grid"));
    ASSERT_EQ(draft.advancedItems.size(), 8u);
    // The new grid has the round box (2) and subject 5 of the report it follows.
    EXPECT_EQ(draft.advancedItems[4].fields, layout::NewSubjectEntries(page::kGridPart, 2, 5).fields);
    EXPECT_EQ(draft.currentItem, 4);

    // A whole subject comes after the selection, all of it selected, its title current.
    ASSERT_TRUE(Click("Edit layout/Add"));
    Frame();
    ASSERT_TRUE(Click("##addadv/A whole subject"));
    ASSERT_EQ(draft.advancedItems.size(), 12u);
    // Four items, 3, 0, 6 and 7, go in after the grid at row 4 and take rows 5 to 8. The former
    // rows 5 to 7 move to 9 to 11.
    EXPECT_EQ(AdvancedKinds(), std::vector<int>({ 1, 3, 0, 6, 12, 3, 0, 6, 7, 3, 0, 2 }));
    // The box style is carried over but the subject is not: these start with subject 0.
    EXPECT_EQ(draft.advancedItems[5].fields, layout::NewSubjectEntries(page::kSubjectStartPart, 2, 0).fields);
    EXPECT_EQ(draft.advancedItems[6].fields, layout::NewSubjectEntries(page::kTitlePart, 2, 0).fields);
    // The title at row 6 is current and not the block's first row, 5, although the whole block is
    // selected.
    EXPECT_EQ(draft.currentItem, 6);
    EXPECT_EQ(LayoutList(draft.advancedItems, draft.currentItem, draft.designerItem).CountSelected(), 4);
}

TEST_F(LayoutEditorTest, PageSettingsOpenForTheLayoutOverTheSchoolsStyle)
{
    app.OpenLayoutEditor(kAdvancedLayout, false);
    // The layout's own style names two settings and leaves the others to the school's style.
    layout::SetStyleText(app.layoutDraft.advancedItems, "paper=A5\ntop=300");
    // An old message is planted to prove that opening the window clears it.
    app.styleWindow.error = "left over";
    Frames(2);
    ASSERT_TRUE(Click("Edit layout/Page settings..."));
    const StyleWindowState& window = app.styleWindow;
    EXPECT_TRUE(window.open);
    EXPECT_TRUE(window.layout);
    EXPECT_TRUE(window.error.empty());
    // base holds the school's style and edited the same with the layout's settings laid over it. A
    // setting the layout doesn't name, such as bottom, must match base.
    EXPECT_EQ(window.base.paper, app.SchoolStyle().paper);
    EXPECT_EQ(window.edited.paper, "A5");
    EXPECT_EQ(window.edited.top, 300);
    EXPECT_EQ(window.edited.bottom, window.base.bottom);
}

// Works on a hand-made document, so no editor or font is involved. The last argument picks a
// custom surface by number, and -1 means going by subject.
TEST(PreviewTargetPage, TheFirstPageOfTheSubjectOrTheCustomSurfacesPage)
{
    // Parts: 0 header, 1 title of 7, 2 report of 7, 3 surface, 4 report of 8, 5 surface.
    std::vector<page::Part> parts(6);
    const int kinds[] = { 1, 0, 6, 11, 6, 11 };
    const int subjects[] = { 0, 7, 7, 0, 8, 0 };
    for (size_t i = 0; i < parts.size(); ++i) {
        parts[i].kind = kinds[i];
        parts[i].subject = subjects[i];
    }
    // Page 0: header, title and report of 7; page 1: continuation, surface 1; page 2: report
    // of 8, surface 2.
    page::Document document;
    document.pages.resize(3);
    // Adds the box to the document first and then its index to the page, so size() - 1 is the box
    // just added.
    auto place = [&](int page, int part) {
        page::Box box;
        box.part = part;
        box.page = page;
        document.boxes.push_back(box);
        document.pages[size_t(page)].boxes.push_back(std::int32_t(document.boxes.size() - 1));
    };
    place(0, 0);
    place(0, 1);
    place(0, 2);
    // A box that belongs to no part has part -1. The search must not use that as an index into
    // parts.
    place(1, -1);
    place(1, 3);
    place(2, 4);
    place(2, 5);
    EXPECT_EQ(PreviewTargetPage(document, parts, 7, -1), 0);
    EXPECT_EQ(PreviewTargetPage(document, parts, 8, -1), 2);
    EXPECT_EQ(PreviewTargetPage(document, parts, 9, -1), -1);
    // Subject 0 stands for no subject. The header and the surfaces carry it too, but they must not
    // count as a match.
    EXPECT_EQ(PreviewTargetPage(document, parts, 0, -1), -1);
    // A custom surface by its place among the surfaces, whatever the subject.
    EXPECT_EQ(PreviewTargetPage(document, parts, 7, 0), 1);
    EXPECT_EQ(PreviewTargetPage(document, parts, 0, 1), 2);
    // There are two surfaces, numbered 0 and 1, so 2 finds no page.
    EXPECT_EQ(PreviewTargetPage(document, parts, 0, 2), -1);
}

TEST_F(LayoutEditorTest, ChoosingAnItemScrollsThePreviewToItsPage)
{
    // Twelve subjects of 60 mm each: several pages.
    app.OpenLayoutEditor(0, false);
    // A new layout already has its front page at row 0, so the subjects added below take rows 1 to
    // 12.
    LayoutDraft& draft = app.layoutDraft;
    std::vector<legacy::Subject> subjects;
    for (int k = 1; k <= 12; ++k) {
        subjects.push_back({ 100 + k, "Subject " + std::to_string(k), "", "" });
        layout::Entry subject = layout::NewSubjectEntry(100 + k);
        // Fields 5 and 6 are the two heights shown in the list, in tenths of a millimetre: 600 is
        // 60 mm.
        subject.Set(5, "600");
        subject.Set(6, "600");
        draft.simpleItems.push_back(subject);
    }
    // The school's subjects are replaced as well, so the ids 101 to 112 used by the items exist.
    app.schoolRecord.subjects = subjects;
    Frames(3);
    // Looks for the text anywhere in the name, because Dear ImGui builds a child window's name
    // from its parent's name, its own and an id.
    auto preview = [] {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (std::string(w->Name).find("##layoutpreview") != std::string::npos)
                return w;
        }
        // The cast gives both returns of the lambda the same type, which deduction needs.
        return static_cast<ImGuiWindow*>(nullptr);
    };
    ASSERT_NE(preview(), nullptr);
    // With fewer pages the panel might have nothing to scroll and the checks below would mean
    // little.
    ASSERT_GE(app.previewCache[kLayoutPreviewName].document.pages.size(), 3u);
    EXPECT_EQ(preview()->Scroll.y, 0.0f);

    // The last subject: its page's top comes 12 px below the panel's top.
    ASSERT_TRUE(Click("Add layout/row/12"));
    Frames(2);
    // Choosing a row sets this request and the preview clears it once it has scrolled. If it
    // stayed set, the user could not scroll the preview by hand.
    EXPECT_FALSE(draft.scrollPreview);
    const float scrolled = preview()->Scroll.y;
    EXPECT_GT(scrolled, 0.0f);
    // Back to the first subject, on the first page.
    ASSERT_TRUE(Click("Add layout/row/1"));
    Frames(2);
    // Checked as less than before and not as 0, since the first subject's page need not be the
    // very top of the preview.
    EXPECT_LT(preview()->Scroll.y, scrolled);
}
