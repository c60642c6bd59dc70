// The layout editor's item list as data: clicks with Shift and Ctrl, dropping rows and new
// items, up and down with blocks, putting sections in columns, deleting, the column depths and
// their prefixes, the texts of the list's columns for each kind, new simple items, the
// custom-surface number, the subject the preview scrolls to, and making a simple layout
// advanced.

#include "design/layout_list.h"

#include "foundation/base64.h"
#include "page/page_part.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qm::LayoutList;
using qm::layout::Entry;

// Items named by field 0 ("A", "B", ...), with the rows of `selected` selected.
std::vector<Entry> Named(const std::string& names, const std::vector<int>& selected = {})
{
    // One item per character, so an expected order can be written as a short string such as
    // "ACDB". The rows in selected must exist, as they are used as indexes without a check.
    std::vector<Entry> items;
    for (char c : names) {
        Entry item;
        item.fields = { std::string(1, c) };
        items.push_back(item);
    }
    for (int row : selected)
        items[size_t(row)].selected = true;
    return items;
}

std::string NamesOf(const std::vector<Entry>& items)
{
    std::string names;
    // Gives the whole of field 0, so an inserted marker shows up as its number: "A14B" is A, a
    // column start and B. An item without fields shows as "-".
    for (const Entry& item : items)
        names += item.fields.empty() ? "-" : item.fields[0];
    return names;
}

std::vector<int> SelectedRows(const std::vector<Entry>& items)
{
    // Rows come out in list order, so expected values must be written in ascending order.
    std::vector<int> rows;
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].selected)
            rows.push_back(int(i));
    }
    return rows;
}

Entry Advanced(std::vector<std::string> fields)
{
    // Takes the fields as they are, which also allows kinds and field counts that the normal
    // constructors don't produce.
    Entry item;
    item.fields = std::move(fields);
    return item;
}

Entry Kind(int kind)
{
    // Box style 1 and subject 7, seen in the label texts below as "[square]" and "S7".
    return qm::layout::NewSubjectEntries(kind, 1, 7);
}

std::string Url(std::string_view text)
{
    // URL alphabet without padding, the form in which a text field such as the column widths is
    // stored inside an item.
    return qm::Base64EncodeWith(text, qm::base64UrlAlphabet, qm::Base64Padding::No);
}

std::string Label(std::int32_t subject)
{
    // Replaces the app's subject lookup, so labels can be checked without a school record.
    return subject == 0 ? "(no subject)" : "S" + std::to_string(subject);
}

}

// [SECTION] Selection

TEST(LayoutList, SelectOnlyCountAndInsertAfterSelection)
{
    std::vector<Entry> items = Named("ABCD", { 0, 2 });
    int current = 2;
    int designer = 5;
    // The list keeps no copy: it works on these three variables. The test reads results from them
    // directly and may change them between calls.
    LayoutList list(items, current, designer);
    EXPECT_EQ(list.CountSelected(), 2);

    list.SelectOnly(1);
    EXPECT_EQ(SelectedRows(items), std::vector<int>({ 1 }));
    EXPECT_EQ(current, 1);
    // An index that isn't a row clears the selection and the current item.
    list.SelectOnly(4);
    EXPECT_EQ(list.CountSelected(), 0);
    EXPECT_EQ(current, -1);

    // Nothing selected: at the end.
    list.InsertAfterSelection(Named("XY"));
    EXPECT_EQ(NamesOf(items), "ABCDXY");
    EXPECT_EQ(SelectedRows(items), std::vector<int>({ 4, 5 }));
    // Of several inserted items the first becomes current, while all of them are selected.
    EXPECT_EQ(current, 4);
    EXPECT_EQ(designer, -1);

    // After the last selected item, selecting exactly the new ones.
    items[0].selected = true;
    items[2].selected = true;
    // Removes the selection left on X and Y. Otherwise row 5 would be the last selected one and Z
    // would go to the end.
    items[4].selected = items[5].selected = false;
    designer = 3;
    // Rows 0 and 2 are selected. The later one decides, so Z goes in at 3 and the unselected B
    // between them plays no part.
    list.InsertAfterSelection(Named("Z"));
    EXPECT_EQ(NamesOf(items), "ABCZDXY");
    EXPECT_EQ(SelectedRows(items), std::vector<int>({ 3 }));
    EXPECT_EQ(current, 3);
    // A designer index from before the insertion is dropped and not shifted along.
    EXPECT_EQ(designer, -1);
}

TEST(LayoutList, ClicksWithShiftAndCtrl)
{
    struct Case {
        const char* what;
        std::vector<int> selected;
        int current;
        int row;
        bool shift;
        bool ctrl;
        std::vector<int> after;
        int currentAfter;
    };
    // The current row is the fixed end of a Shift run. In the upward case, current 4 and a click
    // on 1 select 1 to 4 and let go of 5, while Ctrl held as well keeps what was selected outside
    // the run. The clicked row becomes current, except when Ctrl takes it out; then the last row
    // still selected does, or -1 if none is left.
    const Case cases[] = {
        { "a click chooses one", { 0, 2 }, 2, 4, false, false, { 4 }, 4 },
        { "Shift from the current row down", { 1 }, 1, 3, true, false, { 1, 2, 3 }, 3 },
        { "Shift upwards, in place of the selection", { 4, 5 }, 4, 1, true, false, { 1, 2, 3, 4 }, 1 },
        { "Shift and Ctrl add the run", { 0 }, 2, 4, true, true, { 0, 2, 3, 4 }, 4 },
        { "Shift without a current row is a plain click", { 0 }, -1, 3, true, false, { 3 }, 3 },
        { "Ctrl adds a row and makes it current", { 1 }, 1, 4, false, true, { 1, 4 }, 4 },
        { "Ctrl takes a row out: the last selected is current", { 1, 3, 4 }, 3, 3, false, true, { 1, 4 }, 4 },
        { "Ctrl takes the last one out: none is current", { 2 }, 2, 2, false, true, {}, -1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> items = Named("ABCDEF", c.selected);
        int current = c.current;
        int designer = -1;
        // A temporary list is enough, since the click writes through to items and current.
        LayoutList(items, current, designer).Click(c.row, c.shift, c.ctrl);
        EXPECT_EQ(SelectedRows(items), c.after);
        EXPECT_EQ(current, c.currentAfter);
    }
}

// Guards against a current item with no selection, which would leave the bar's buttons nothing to
// act on. As soon as another row is selected, the call must leave it alone, even though current is
// still 1.
TEST(LayoutList, TheCurrentItemIsSelectedWhileNothingElseIs)
{
    std::vector<Entry> items = Named("ABC");
    int current = 1;
    int designer = -1;
    LayoutList list(items, current, designer);
    list.KeepCurrentSelected();
    EXPECT_EQ(SelectedRows(items), std::vector<int>({ 1 }));
    items[1].selected = false;
    items[2].selected = true;
    list.KeepCurrentSelected();
    EXPECT_EQ(SelectedRows(items), std::vector<int>({ 2 }));
}

// [SECTION] Dropping

TEST(LayoutList, DroppingRows)
{
    struct Case {
        const char* what;
        std::string names;
        std::vector<int> selected;
        int source;
        int position;
        std::string after;
        std::vector<int> selectedAfter;
        int currentAfter;
    };
    // The position counts rows before anything is taken out. With n dragged rows above it, a move
    // down puts the block back in at position - n + 1, limited to the end of what is left. For "a
    // block down", A and C leave B, D and E, so 3 - 2 + 1 = 2 gives BD, AC, E. A move up has no
    // such shift: C and E dropped on row 1 go in at 1.
    const Case cases[] = {
        // One before the drop place (n = 1) and moving down: back in at 3 - 1 + 1.
        { "B onto row 3", "ABCD", { 1 }, 1, 3, "ACDB", { 3 }, 3 },
        { "D onto row 1", "ABCD", { 3 }, 3, 1, "ADBC", { 1 }, 1 },
        { "onto (at the end)", "ABCD", { 1 }, 1, 4, "ACDB", { 3 }, 3 },
        { "the first row to the end", "ABCD", { 0 }, 0, 4, "BCDA", { 3 }, 3 },
        // A dragged row that isn't selected goes alone.
        { "an unselected row", "ABCD", { 0, 1 }, 3, 0, "DABC", { 0 }, 0 },
        // The whole selection moves as one block, in its order.
        { "a block down", "ABCDE", { 0, 2 }, 0, 3, "BDACE", { 2, 3 }, 2 },
        { "a block up", "ABCDE", { 2, 4 }, 4, 1, "ACEBD", { 1, 2 }, 1 },
        // Onto a row of the block itself: moving down, it goes in after that row.
        { "a block onto its own second row", "ABCDE", { 1, 2 }, 1, 2, "ADBCE", { 2, 3 }, 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> items = Named(c.names, c.selected);
        // Starts on the first selected row. After the drop the current index must be the first row
        // of the block that moved, also when an unselected row was dragged.
        int current = c.selected.empty() ? -1 : c.selected.front();
        int designer = -1;
        EXPECT_TRUE(LayoutList(items, current, designer).DropRow(c.source, c.position));
        EXPECT_EQ(NamesOf(items), c.after);
        EXPECT_EQ(SelectedRows(items), c.selectedAfter);
        EXPECT_EQ(current, c.currentAfter);
    }

    // A drop on its own row, or from or to nowhere, changes nothing.
    for (auto [source, position] : { std::pair { 2, 2 }, { -1, 1 }, { 4, 1 }, { 1, 5 }, { 1, -1 } }) {
        std::vector<Entry> items = Named("ABCD", { 0 });
        int current = 0;
        int designer = -1;
        // With four rows a source may be 0 to 3 and a position 0 to 4, where 4 is the end. The
        // false result tells the caller that nothing moved.
        EXPECT_FALSE(LayoutList(items, current, designer).DropRow(source, position));
        EXPECT_EQ(NamesOf(items), "ABCD");
        EXPECT_EQ(current, 0);
    }
}

TEST(LayoutList, DroppingNewItems)
{
    // Real items in place of letters, because DropNew makes its own by kind number, the same
    // numbers NewSimpleEntry takes.
    std::vector<Entry> items = { qm::layout::NewFrontEntry(), qm::layout::NewSubjectEntry(3) };
    items[0].selected = true;
    int current = 0;
    int designer = -1;
    LayoutList list(items, current, designer);

    // A grid dropped on "(at the end)": appended, the only one selected and current.
    list.DropNew(3, 2);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].fields, qm::layout::NewGridEntry().fields);
    EXPECT_EQ(SelectedRows(items), std::vector<int>({ 2 }));
    EXPECT_EQ(current, 2);

    // A page break on row 1; a position past the end is the end.
    list.DropNew(4, 1);
    // There are four items by now, so 99 is brought back to 4 and the front page is appended.
    list.DropNew(0, 99);
    // The page break is still at row 1, which shows that the far position did not disturb the rows
    // before it.
    EXPECT_EQ(items[1].fields, std::vector<std::string>({ "B" }));
    EXPECT_EQ(items.back().Kind(), qm::layout::kFrontEntry);
    EXPECT_EQ(current, 4);
    EXPECT_EQ(SelectedRows(items), std::vector<int>({ 4 }));
}

// [SECTION] Moving, columns, copying and deleting

TEST(LayoutList, UpAndDownMoveBlocks)
{
    struct Case {
        const char* what;
        std::vector<int> selected;
        int current;
        bool up;
        std::string after;
        int currentAfter;
    };
    // Each run of neighbouring selected rows trades places with the one row beside it. In "two
    // blocks up", B passes A, and D and E together pass C, which gives BADECF. The current index
    // moves by one with its item, from 4 to 3.
    const Case cases[] = {
        { "one up", { 2 }, 2, true, "ACBDEF", 1 },
        { "a block of two up", { 2, 3 }, 3, true, "ACDBEF", 2 },
        { "two blocks up", { 1, 3, 4 }, 4, true, "BADECF", 3 },
        { "one down", { 2 }, 2, false, "ABDCEF", 3 },
        { "a block of two down", { 1, 2 }, 1, false, "ADBCEF", 2 },
        { "two blocks down", { 0, 2, 3 }, 0, false, "BAECDF", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Entry> items = Named("ABCDEF", c.selected);
        int current = c.current;
        int designer = -1;
        LayoutList list(items, current, designer);
        // Fatal, because moving a selection that can't move would make the order check below
        // pointless.
        ASSERT_TRUE(c.up ? list.CanMoveUp() : list.CanMoveDown());
        c.up ? list.MoveUp() : list.MoveDown();
        EXPECT_EQ(NamesOf(items), c.after);
        EXPECT_EQ(current, c.currentAfter);
        // The selected flag travels with its item, so the number of selected rows stays the same.
        EXPECT_EQ(list.CountSelected(), int(c.selected.size()));
    }

    // Nothing selected, or the first (last) row selected, can't move up (down).
    std::vector<Entry> items = Named("ABC");
    int current = -1;
    int designer = -1;
    LayoutList list(items, current, designer);
    EXPECT_FALSE(list.CanMoveUp());
    EXPECT_FALSE(list.CanMoveDown());
    items[0].selected = true;
    EXPECT_FALSE(list.CanMoveUp());
    EXPECT_TRUE(list.CanMoveDown());
    // Rows 0 and 2 are both selected now. One block at the edge is enough to stop the whole move,
    // although A could still go down.
    items[2].selected = true;
    EXPECT_FALSE(list.CanMoveDown());
    // Called in spite of CanMoveDown being false: the move checks for itself and leaves the order
    // as it was.
    list.MoveDown();
    EXPECT_EQ(NamesOf(items), "ABC");
}

TEST(LayoutList, PuttingSelectedSectionsInColumns)
{
    // Rows 2 to 5 selected with row 4 a subject start: the second column starts there.
    std::vector<Entry> items = { Kind(1), Kind(3), Kind(0), Kind(6), Kind(3), Kind(0), Kind(2) };
    for (int row : { 2, 3, 4, 5 })
        items[size_t(row)].selected = true;
    // The current row lies inside the selection and must end up on the new start marker.
    int current = 3;
    int designer = 4;
    LayoutList list(items, current, designer);
    list.PutInColumns();
    std::vector<int> kinds;
    for (const Entry& item : items)
        kinds.push_back(item.Int(0));
    // Markers 14, 15 and 16 are the start of the columns, the next column and the end. The second
    // column opens right before the subject start (3), so a subject is not torn apart.
    EXPECT_EQ(kinds, std::vector<int>({ 1, 3, 14, 0, 6, 15, 3, 0, 16, 2 }));
    EXPECT_EQ(SelectedRows(items), std::vector<int>({ 2 }));
    EXPECT_EQ(current, 2);
    // Two columns of the usual widths.
    EXPECT_EQ(items[2].fields, qm::layout::NewSubjectEntries(14, 0, 0).fields);
    // Text() gives the decoded widths, one per column.
    EXPECT_EQ(items[2].Text(2), "-1,-1");

    // Only row 2 selected: start, the row, next column, end.
    items = { Kind(1), Kind(3), Kind(0), Kind(6), Kind(2) };
    items[2].selected = true;
    // The list still refers to the same vector after the assignment, so it can be used again
    // without building a new one.
    list.PutInColumns();
    kinds.clear();
    for (const Entry& item : items)
        kinds.push_back(item.Int(0));
    // With one row there is nothing for the second column, so markers 15 and 16 stand next to each
    // other.
    EXPECT_EQ(kinds, std::vector<int>({ 1, 3, 14, 0, 15, 16, 6, 2 }));
    EXPECT_EQ(SelectedRows(items), std::vector<int>({ 2 }));

    // Unselected rows between the first and the last selected go in too; without a subject
    // start in the second half the split is the middle.
    items = Named("ABCDEF", { 1, 4 });
    list.PutInColumns();
    // The first and last selected rows, 1 and 4, bound the section, which takes in C and D as
    // well. Four rows split in the middle as B, C and D, E.
    EXPECT_EQ(NamesOf(items), "A14BC15DE16F");
    EXPECT_EQ(items[1].Int(0), 14);
    EXPECT_EQ(items[4].Int(0), 15);
    EXPECT_EQ(items[7].Int(0), 16);
}

TEST(LayoutList, CopyDeleteAndSwitching)
{
    std::vector<Entry> items = Named("ABCDE", { 1, 3 });
    int current = 3;
    int designer = 2;
    LayoutList list(items, current, designer);
    // Copying leaves the list and its selection as they are, so the same two rows can be switched
    // off and deleted next.
    EXPECT_EQ(NamesOf(list.CopySelected()), "BD");

    list.SetSelectedOn(false);
    EXPECT_FALSE(items[1].on);
    EXPECT_FALSE(items[3].on);
    // The row between the two selected ones is not touched. Switching goes by selection and not by
    // range.
    EXPECT_TRUE(items[2].on);

    list.DeleteSelected();
    // B and D are gone. The first gap was at row 1, where C has moved in, so C is chosen.
    EXPECT_EQ(NamesOf(items), "ACE");
    // The row now at the first removed place.
    EXPECT_EQ(SelectedRows(items), std::vector<int>({ 1 }));
    EXPECT_EQ(current, 1);
    EXPECT_EQ(designer, -1);

    // Removing the last rows selects the new last one; removing every row leaves none.
    items[1].selected = false;
    items[2].selected = true;
    list.DeleteSelected();
    EXPECT_EQ(NamesOf(items), "AC");
    // E was at row 2, a place that no longer exists, so the choice falls back to the new last row.
    EXPECT_EQ(current, 1);
    // C at row 1 is still selected from the deletion before, so both remaining rows go.
    items[0].selected = true;
    list.DeleteSelected();
    EXPECT_TRUE(items.empty());
    // No row is left to choose, and -1 is the value for no current item.
    EXPECT_EQ(current, -1);
}

// [SECTION] Column depths and the list's texts

TEST(ColumnDepths, RunningColumnAndPrefixes)
{
    const std::vector<Entry> items = { Kind(1), Kind(0), Kind(14), Kind(0), Kind(6), Kind(15), Kind(6), Kind(15),
        Kind(4), Kind(16), Kind(6), Kind(14), Kind(0), Kind(2), Kind(15), Kind(6) };
    // The markers themselves get -1 and the rows after them the number of their column: 0 after
    // the start (14), one more after each next column (15). The end marker (16) closes the
    // columns. So does the footer (2) at row 13, which leaves the stray 15 at row 14 and the
    // report after it outside.
    EXPECT_EQ(qm::ColumnDepths(items), std::vector<int>({ -1, -1, -1, 0, 0, -1, 1, -1, 2, -1, -1, -1, 0, -1, -1, -1 }));
    EXPECT_EQ(qm::ColumnPrefix(-1), "");
    // Depths count from 0 but the list shows columns from 1.
    EXPECT_EQ(qm::ColumnPrefix(0), "    1| ");
    EXPECT_EQ(qm::ColumnPrefix(1), "    2| ");
}

TEST(LayoutItemTexts, LabelHeightAndWordsOfEachKind)
{
    Entry subject = qm::layout::NewSubjectEntry(12);
    // In a simple subject item, fields 5 and 6 are the two heights and field 8 the second word
    // count. The first word count is left as it came, which shows as 0 in "0/150".
    subject.fields[5] = "300";
    subject.fields[6] = "900";
    subject.fields[8] = "150";
    Entry grid = qm::layout::NewGridEntry();
    // Field 1 is the subject in simple items, whereas advanced items have the box style there.
    grid.fields[1] = "4";
    Entry pre = qm::layout::NewSubjectMarkEntry(qm::layout::SubjectMark::Pre);
    pre.fields[1] = "4";
    Entry report = qm::layout::NewSubjectEntries(6, 1, 9);
    // An advanced report keeps its heights from field 3 and its words in 6 and 7, unlike the
    // simple subject above. The second height is left alone, so "200/0" is expected.
    report.fields[3] = "200";
    report.fields[6] = "20";
    report.fields[7] = "80";
    // Three widths separated by commas give "Columns (3)", so the column count comes from the text
    // and not from a field of its own.
    Entry columns = Advanced({ "14", "80", Url("-1,300,-1") });
    struct Case {
        const char* what;
        Entry item;
        bool advanced;
        std::string label;
        std::string height;
        std::string words;
    };
    // A pair shows as "- - -" on a new item, and once one of its values is set the other shows as
    // 0. Box style 1 adds "[square]", 2 adds "[round]" and 0 adds nothing; headers, footers, page
    // gaps, surfaces and column items leave it out even when the field is set. An unknown simple
    // kind shows its letter after the question mark, an unknown advanced one just the mark and its
    // box.
    const Case cases[] = {
        { "front page", qm::layout::NewFrontEntry(), false, "Front page", "2500", "" },
        { "subject", subject, false, "S12", "300/900", "0/150" },
        { "new subject", qm::layout::NewSubjectEntry(3), false, "S3", "- - -", "- - -" },
        { "pre text", pre, false, "Pre text: S4", "", "" },
        { "post text", qm::layout::NewSubjectMarkEntry(qm::layout::SubjectMark::Post), false, "Post text: (no subject)", "", "" },
        { "grid", grid, false, "Grid: S4", "400", "" },
        { "page break", qm::NewSimpleEntry(4), false, "Page break", "", "" },
        { "unknown simple", Advanced({ "Q", "1" }), false, "? Q", "", "" },
        { "title", Kind(0), true, "Title: S7  [square]", "", "" },
        { "round sub title", qm::layout::NewSubjectEntries(5, 2, 3), true, "Sub title: S3  [round]", "", "" },
        { "report", report, true, "Report: S9  [square]", "200/0", "20/80" },
        { "unboxed report", qm::layout::NewSubjectEntries(6, 0, 9), true, "Report: S9", "- - -", "- - -" },
        { "pre text", Kind(9), true, "Pre text: S7  [square]", "", "" },
        { "post text", Kind(10), true, "Post text: S7  [square]", "", "" },
        { "header", Advanced({ "1", "1" }), true, "Header", "", "" },
        { "footer", Kind(2), true, "Footer", "", "" },
        { "page gap", Kind(8), true, "Page gap", "", "" },
        { "subject start", Kind(3), true, "Subject start  [square]", "", "" },
        { "subject end", qm::layout::NewSubjectEntries(7, 2, 0), true, "Subject end  [round]", "", "" },
        { "blank line", Kind(4), true, "Blank line  [square]", "", "" },
        { "custom surface", Kind(11), true, "Custom surface", "2500", "" },
        { "grid", Kind(12), true, "Grid: S7  [square]", "400", "" },
        { "columns", Kind(14), true, "Columns (2): -1 -1", "", "" },
        { "three columns", columns, true, "Columns (3): -1 300 -1", "", "" },
        { "next column", Kind(15), true, "  Next column", "", "" },
        { "end of columns", Kind(16), true, "End of columns", "", "" },
        { "grades", Kind(17), true, "Grades: S7  [square]", "", "" },
        { "kind 13", Advanced({ "13", "2" }), true, "?  [round]", "", "" },
        { "kind 20", Advanced({ "20" }), true, "?", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same flag goes to the three functions, because it decides how the fields are read.
        EXPECT_EQ(qm::LayoutItemLabel(c.item, c.advanced, Label), c.label);
        EXPECT_EQ(qm::LayoutItemHeight(c.item, c.advanced), c.height);
        EXPECT_EQ(qm::LayoutItemWords(c.item, c.advanced), c.words);
    }
}

// [SECTION] New items, custom surfaces and subjects

TEST(NewSimpleEntry, EachKind)
{
    EXPECT_EQ(qm::NewSimpleEntry(0), qm::layout::NewFrontEntry());
    EXPECT_EQ(qm::NewSimpleEntry(1), qm::layout::NewSubjectMarkEntry(qm::layout::SubjectMark::Pre));
    EXPECT_EQ(qm::NewSimpleEntry(2), qm::layout::NewSubjectMarkEntry(qm::layout::SubjectMark::Post));
    EXPECT_EQ(qm::NewSimpleEntry(3), qm::layout::NewGridEntry());
    // Kind 4 is the page break, and numbers outside the known range give the same item.
    for (int kind : { 4, 5, -1 })
        EXPECT_EQ(qm::NewSimpleEntry(kind).fields, std::vector<std::string>({ "B" }));
}

TEST(CustomSurfaces, ItemsAndTheNumberOfTheCurrentOne)
{
    EXPECT_TRUE(qm::IsCustomSurfaceItem(Kind(11), true));
    EXPECT_FALSE(qm::IsCustomSurfaceItem(Kind(12), true));
    // In a simple layout the front page is the item that counts as a custom surface.
    EXPECT_TRUE(qm::IsCustomSurfaceItem(qm::layout::NewFrontEntry(), false));
    EXPECT_FALSE(qm::IsCustomSurfaceItem(qm::layout::NewGridEntry(), false));

    // Surfaces stand at rows 0, 2, 3 and 4 with row 2 switched off, so the numbers run 0, none, 1,
    // 2. They have to match the surfaces that reach the page, which is what PreviewTargetPage
    // counts.
    std::vector<Entry> items = { Kind(11), Kind(6), Kind(11), Kind(11), Kind(11) };
    items[2].on = false;
    EXPECT_EQ(qm::CustomSurfaceNumber(items, 0, true), 0);
    EXPECT_EQ(qm::CustomSurfaceNumber(items, 3, true), 1); // the one that is off isn't counted
    EXPECT_EQ(qm::CustomSurfaceNumber(items, 4, true), 2);
    EXPECT_EQ(qm::CustomSurfaceNumber(items, 2, true), -1); // itself off
    // Row 1 is a report and has no surface number. The two checks after it use indexes outside the
    // list, which also give -1, so a caller may pass a current item of -1.
    EXPECT_EQ(qm::CustomSurfaceNumber(items, 1, true), -1);
    EXPECT_EQ(qm::CustomSurfaceNumber(items, -1, true), -1);
    EXPECT_EQ(qm::CustomSurfaceNumber(items, 5, true), -1);
}

TEST(ItemSubjects, ForThePreviewAndForNewItems)
{
    struct Case {
        Entry item;
        bool advanced;
        std::int32_t preview;
    };
    // Kinds 17, 3 and 11 carry subject 7 in their fields as well, but the preview gets 0 for them
    // and has no subject page to look for. In simple items it is field 1 that counts for subjects,
    // texts and grids alike.
    const Case cases[] = {
        { Kind(0), true, 7 }, { Kind(5), true, 7 }, { Kind(6), true, 7 }, { Kind(12), true, 7 },
        { Kind(9), true, 7 }, { Kind(10), true, 7 }, { Kind(17), true, 0 }, { Kind(3), true, 0 },
        { Kind(11), true, 0 },
        { qm::layout::NewSubjectEntry(4), false, 4 }, { qm::layout::NewFrontEntry(), false, 0 },
        { qm::NewSimpleEntry(4), false, 0 }, { Advanced({ ">", "6" }), false, 6 }, { Advanced({ "G", "5" }), false, 5 },
    };
    for (const Case& c : cases) {
        // Names the failing case by its kind, as the cases have no description.
        SCOPED_TRACE(c.item.fields[0]);
        EXPECT_EQ(qm::PreviewItemSubject(c.item, c.advanced), c.preview);
    }
    // New advanced items also take the subject of a grades item.
    EXPECT_EQ(qm::NewItemSubject(Kind(17)), 7);
    EXPECT_EQ(qm::NewItemSubject(Kind(9)), 7);
    // A subject start is skipped here too, although its field holds subject 7.
    EXPECT_EQ(qm::NewItemSubject(Kind(3)), 0);
}

TEST(MakeAdvanced, AFrontPageAndOneSubject)
{
    const std::vector<qm::legacy::Subject> subjects = { { 1, "English", "English", "" }, { 2, "Maths", "Maths", "" } };
    std::vector<Entry> simple = { qm::layout::NewFrontEntry(), qm::layout::NewSubjectEntry(1) };
    // Selected on purpose: the new items must not take the flag over.
    simple[1].selected = true;
    const std::vector<Entry> advanced = qm::AdvancedItemsOf(1, simple, subjects);
    std::vector<std::string> labels;
    for (const Entry& item : advanced)
        labels.push_back(qm::LayoutItemLabel(item, true, [](std::int32_t id) { return "S" + std::to_string(id); }));
    // The front page becomes the first four items and closes with a page gap. The header after it
    // belongs to the page on which the subject starts.
    EXPECT_EQ(labels, std::vector<std::string>({ "Header", "Custom surface", "Footer", "Page gap", "Header",
        "Subject start  [square]", "Title: S1  [square]", "Report: S1  [square]", "Subject end  [square]" }));
    for (const Entry& item : advanced)
        EXPECT_FALSE(item.selected);
    // The front page keeps its height; no box style at all gives no subject box.
    EXPECT_EQ(qm::LayoutItemHeight(advanced[1], true), "2500");
    // The three items fit the nine above, less the four of the front page and less the subject
    // start and end.
    EXPECT_EQ(qm::AdvancedItemsOf(0, { qm::layout::NewSubjectEntry(2) }, subjects).size(), 3u);
}

TEST(PreviewPupilName, KnownAsBeforeTheForenameAndADashForNone)
{
    qm::ClassData data;
    // Two pupils give the valid indexes 0 and 1. The checks with -1 and 2 lie just outside at
    // either end.
    data.pupils.resize(2);
    data.pupils[0].forename = "Robert";
    // Takes the place of the forename, not of the whole name: the surname still follows. The
    // second pupil leaves it empty and falls back to the forename.
    data.pupils[0].knownAs = "Bobby";
    data.pupils[0].surname = "Smithers";
    data.pupils[1].forename = "Anna";
    data.pupils[1].surname = "Smith";
    EXPECT_EQ(qm::PreviewPupilName(data, 0), "Bobby Smithers");
    EXPECT_EQ(qm::PreviewPupilName(data, 1), "Anna Smith");
    EXPECT_EQ(qm::PreviewPupilName(data, -1), "-");
    EXPECT_EQ(qm::PreviewPupilName(data, 2), "-");
}
