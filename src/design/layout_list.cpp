/*
 * Edits a layout's item list and works out the texts shown for its rows. The list methods change
 * the caller's vector and current row in place through references; selection is a flag inside each
 * entry, so it travels with an entry when rows are moved. The editing methods find their rows from
 * those flags, rearrange the vector, then set the flags and the current row again to suit the new
 * order. The free functions below them only read entries. Simple and advanced entries keep the
 * same facts in different fields, so a caller has to pass the `advanced` flag that matches the
 * list.
 */
#include "design/layout_list.h"

#include "page/page_part.h"
#include "page/section_list.h"

#include <algorithm>
#include <utility>

namespace qm {

// [SECTION] Selection

void LayoutList::ClearSelection()
{
    for (layout::Entry& item : items)
        item.selected = false;
}

void LayoutList::SelectOnly(int index)
{
    // The flags are cleared before the range check, so an index outside the list leaves nothing
    // selected as well as no current row.
    ClearSelection();
    if (index >= 0 && index < Size()) {
        items[size_t(index)].selected = true;
        current = index;
        return;
    }
    current = -1;
}

int LayoutList::CountSelected() const
{
    return int(std::count_if(items.begin(), items.end(), [](const layout::Entry& item) { return item.selected; }));
}

int LayoutList::FirstSelected() const
{
    for (int i = 0; i < Size(); ++i) {
        if (items[size_t(i)].selected)
            return i;
    }
    return -1;
}

int LayoutList::LastSelected() const
{
    for (int i = Size() - 1; i >= 0; --i) {
        if (items[size_t(i)].selected)
            return i;
    }
    return -1;
}

void LayoutList::InsertAfterSelection(std::vector<layout::Entry> newItems)
{
    // The place has to be worked out before the selection is cleared, since it depends on the old
    // flags. With rows 1 and 3 of five selected, the new items start at row 4.
    const int last = LastSelected();
    const int position = last >= 0 ? last + 1 : Size();
    ClearSelection();
    for (layout::Entry& item : newItems)
        item.selected = true;
    items.insert(items.begin() + position, std::make_move_iterator(newItems.begin()), std::make_move_iterator(newItems.end()));
    current = position;
    designer = -1;
}

void LayoutList::Click(int row, bool shift, bool ctrl)
{
    if (row < 0 || row >= Size())
        return;
    // Shift without a current row has no start for a range, so such a click is handled below as a
    // Ctrl click or a plain one.
    if (shift && HasCurrent()) {
        if (!ctrl)
            ClearSelection();
        const int from = std::min(current, row);
        const int to = std::max(current, row);
        for (int i = from; i <= to; ++i)
            items[size_t(i)].selected = true;
        // The clicked row becomes the start of the next range. With row 2 current, a Shift click
        // on 5 selects 2 to 5, and a further one on 3 selects 3 to 5.
        current = row;
        return;
    }
    if (ctrl) {
        layout::Entry& item = items[size_t(row)];
        item.selected = !item.selected;
        // A row taken out of the selection hands the settings to the last one still in it.
        current = item.selected ? row : LastSelected();
        return;
    }
    SelectOnly(row);
}

void LayoutList::KeepCurrentSelected()
{
    // Does nothing without a valid current row, so an empty selection can remain after this call.
    if (HasCurrent() && CountSelected() == 0)
        items[size_t(current)].selected = true;
}

// [SECTION] Dropping

bool LayoutList::DropRow(int source, int position)
{
    if (source < 0 || source >= Size() || position < 0 || position > Size() || source == position)
        return false;
    // Dragging an unselected row replaces the selection with that row. From here on at least
    // `source` is selected, so the block can't be empty.
    if (!items[size_t(source)].selected)
        SelectOnly(source);

    // The selected items come out in their order; those that stood before the drop place
    // shift it up by one each.
    std::vector<layout::Entry> block;
    // Together `block` and `rest` take over every entry by move, which leaves `items` holding
    // moved-from entries until `rest` is moved back into it.
    std::vector<layout::Entry> rest;
    int before = 0;
    for (int i = 0; i < Size(); ++i) {
        layout::Entry& item = items[size_t(i)];
        if (item.selected) {
            if (i < position)
                ++before;
            block.push_back(std::move(item));
        } else {
            rest.push_back(std::move(item));
        }
    }
    // `at` is an index into `rest`, not into the old list. A drag downwards adds one, so the block
    // lands after the row it was dropped on: in A B C D, A dropped on position 2 gives 2 - 1 + 1 =
    // 2, and the result is B C A D.
    int at = position - before + (position > source ? 1 : 0);
    // Dropping past the end can overshoot: A dropped on position 4 of A B C D gives 4 - 1 + 1 = 4,
    // while `rest` holds three entries, so the block goes to its end.
    at = std::clamp(at, 0, int(rest.size()));
    rest.insert(rest.begin() + at, std::make_move_iterator(block.begin()), std::make_move_iterator(block.end()));
    items = std::move(rest);
    current = at;
    return true;
}

void LayoutList::DropNew(int kind, int position)
{
    if (position < 0)
        return;
    ClearSelection();
    const int at = std::min(position, Size());
    layout::Entry item = NewSimpleEntry(kind);
    item.selected = true;
    items.insert(items.begin() + at, std::move(item));
    current = at;
}

// [SECTION] Moving, columns, copying and deleting

bool LayoutList::CanMoveUp() const
{
    // The count comes first because `front()` must not be called on an empty list; a list with a
    // selected item has at least one row.
    return CountSelected() > 0 && !items.front().selected;
}

bool LayoutList::CanMoveDown() const
{
    return CountSelected() > 0 && !items.back().selected;
}

void LayoutList::MoveUp()
{
    if (!CanMoveUp())
        return;
    // Going from the top down moves a whole block by one row. With B and C selected in A B C, the
    // first swap gives B A C and the second B C A, so A passes the block. The other direction
    // would leave C behind, because B would still be selected above it when C is looked at.
    for (int i = 1; i < Size(); ++i) {
        if (items[size_t(i)].selected && !items[size_t(i - 1)].selected) {
            std::swap(items[size_t(i)], items[size_t(i - 1)]);
            if (current == i)
                current = i - 1;
            else if (current == i - 1)
                current = i;
        }
    }
}

void LayoutList::MoveDown()
{
    if (!CanMoveDown())
        return;
    // Goes from the bottom up for the same reason as MoveUp goes down: with A and B selected in A
    // B C, the swaps give A C B and then C A B.
    for (int i = Size() - 1; i >= 1; --i) {
        if (!items[size_t(i)].selected && items[size_t(i - 1)].selected) {
            std::swap(items[size_t(i)], items[size_t(i - 1)]);
            if (current == i - 1)
                current = i;
            else if (current == i)
                current = i - 1;
        }
    }
}

void LayoutList::PutInColumns()
{
    const int first = FirstSelected();
    const int last = LastSelected();
    if (first < 0)
        return;
    // The second column starts at the middle, or earlier at a subject's start so that a
    // subject isn't cut in two.
    const int middle = first + (last - first + 1) / 2;
    // For rows 2 to 7 the middle is 2 + 6 / 2 = 5, and rows 5, 4 and 3 are searched for a subject
    // start. The search stops before `first`, so the first column keeps at least one row; without
    // a subject start the split stays at the middle.
    int split = middle;
    for (int row = middle; row >= first + 1; --row) {
        if (items[size_t(row)].Int(0) == page::kSubjectStartPart) {
            split = row;
            break;
        }
    }
    auto make = [](int kind) { return layout::NewSubjectEntries(kind, 0, 0); };
    // The three markers go in from the back to the front, so that each insertion leaves the
    // indexes still to be used unchanged.
    items.insert(items.begin() + last + 1, make(page::kEndColumnsPart));
    // With a single row the middle is that row itself, and a split there would leave the first
    // column empty. The next column then goes after the row, pushing the end marker just inserted
    // one place down.
    items.insert(items.begin() + (last > first ? split : last + 1), make(page::kNextColumnPart));
    items.insert(items.begin() + first, make(page::kColumnsPart));
    SelectOnly(first);
}

std::vector<layout::Entry> LayoutList::CopySelected() const
{
    std::vector<layout::Entry> copies;
    for (const layout::Entry& item : items) {
        if (item.selected)
            copies.push_back(item);
    }
    return copies;
}

void LayoutList::DeleteSelected()
{
    const int first = FirstSelected();
    if (first < 0)
        return;
    std::erase_if(items, [](const layout::Entry& item) { return item.selected; });
    // After rows 1 and 3 of five are removed, the old row 2 stands at row 1 and is selected. When
    // nothing is left the index is -1, which leaves the list without a current row.
    SelectOnly(std::min(first, Size() - 1));
    designer = -1;
}

void LayoutList::SetSelectedOn(bool on)
{
    for (layout::Entry& item : items) {
        if (item.selected)
            item.on = on;
    }
}

// [SECTION] Column depths

std::vector<int> ColumnDepths(const std::vector<layout::Entry>& items)
{
    std::vector<int> depths;
    depths.reserve(items.size());
    // Each entry adds exactly one depth, so the result can be indexed by row. Columns start,
    // report, next column, report, end of columns gives -1, 0, -1, 1, -1.
    int running = -1;
    for (const layout::Entry& item : items) {
        switch (item.Int(0)) {
        case page::kColumnsPart:
            running = 0;
            depths.push_back(-1);
            break;
        case page::kPageHeaderPart:
        case page::kPageFooterPart:
        case page::kPageGapPart:
        case page::kEndColumnsPart:
            running = -1;
            depths.push_back(-1);
            break;
        case page::kNextColumnPart:
            // A next column outside any columns leaves the running depth at -1, so the rows after
            // it aren't shown as being in a column.
            if (running >= 0)
                ++running;
            depths.push_back(-1);
            break;
        default:
            depths.push_back(running);
            break;
        }
    }
    return depths;
}

std::string ColumnPrefix(int depth)
{
    if (depth < 0)
        return {};
    // Depths count from 0 and the shown columns from 1, so depth 0 reads "1".
    return "    " + std::to_string(depth + 1) + "| ";
}

// [SECTION] The list's texts

namespace {

const char* AdvancedKindName(int kind)
{
    // Indexed by the advanced part kind, so the order of the names matters. Column markers and
    // grades don't come here, as LayoutItemLabel returns their texts first.
    static const char* const names[] = { "Title", "Header", "Footer", "Subject start", "Blank line", "Sub title",
        "Report", "Subject end", "Page gap", "Pre text", "Post text", "Custom surface", "Grid" };
    if (kind < 0 || kind >= int(std::size(names)))
        return "?";
    return names[kind];
}

std::string BoxSuffix(std::int32_t box)
{
    if (box == 1)
        return "  [square]";
    if (box == 2)
        return "  [round]";
    return {};
}

std::string MinMax(const layout::Entry& item, int low, int high)
{
    const std::int32_t least = item.Int(low);
    const std::int32_t most = item.Int(high);
    // Dashes need both limits to be zero; a least of 0 with a most of 12 still reads "0/12".
    if (least == 0 && most == 0)
        return "- - -";
    return std::to_string(least) + "/" + std::to_string(most);
}

std::string Field0(const layout::Entry& item)
{
    return item.fields.empty() ? std::string() : item.fields[0];
}

}

std::string LayoutItemLabel(const layout::Entry& item, bool advanced, const SubjectLabeller& subjectLabel)
{
    if (!advanced) {
        switch (item.Kind()) {
        case layout::kFrontEntry:
            return "Front page";
        case layout::kSubjectEntry:
            return subjectLabel(item.Int(1));
        case layout::kPreTextEntry:
            return "Pre text: " + subjectLabel(item.Int(1));
        case layout::kPostTextEntry:
            return "Post text: " + subjectLabel(item.Int(1));
        case layout::kGridEntry:
            return "Grid: " + subjectLabel(item.Int(1));
        case layout::kPageBreakEntry:
            return "Page break";
        default:
            return "? " + Field0(item);
        }
    }

    const std::int32_t kind = item.Int(0);
    switch (kind) {
    case page::kColumnsPart: {
        std::string widths = item.Text(2);
        // The commas are counted before they are replaced by blanks: widths of "30,70" hold one
        // comma and give "Columns (2): 30 70". Empty widths count as one column.
        const auto columns = std::count(widths.begin(), widths.end(), ',') + 1;
        std::replace(widths.begin(), widths.end(), ',', ' ');
        return "Columns (" + std::to_string(columns) + "): " + widths;
    }
    case page::kNextColumnPart:
        return "  Next column";
    case page::kEndColumnsPart:
        return "End of columns";
    case page::kGradesPart:
        return "Grades: " + subjectLabel(item.Int(2)) + BoxSuffix(item.Int(1));
    default:
        break;
    }
    std::string label = AdvancedKindName(kind);
    switch (kind) {
    case page::kTitlePart:
    case page::kSubTitlePart:
    case page::kReportPart:
    case page::kGridPart:
        label += ": " + subjectLabel(item.Int(2));
        break;
    case page::kPreTextPart:
    case page::kPostTextPart:
        label += ": " + subjectLabel(item.Int(3));
        break;
    default:
        break;
    }
    // Headers, footers and page gaps get no box suffix, whatever their field 1 holds.
    if (kind != page::kPageHeaderPart && kind != page::kPageFooterPart && kind != page::kPageGapPart)
        label += BoxSuffix(item.Int(1));
    return label;
}

std::string LayoutItemHeight(const layout::Entry& item, bool advanced)
{
    if (!advanced) {
        switch (item.Kind()) {
        case layout::kFrontEntry:
            return std::to_string(item.Int(2));
        case layout::kSubjectEntry:
            return MinMax(item, 5, 6);
        case layout::kGridEntry:
            return std::to_string(item.Int(3));
        default:
            return {};
        }
    }
    // The advanced report has its height limits in fields 3 and 4, where the simple subject has
    // them in 5 and 6; the word limits below differ in the same way.
    switch (item.Int(0)) {
    case page::kReportPart:
        return MinMax(item, 3, 4);
    case page::kCustomSurfacePart:
        return std::to_string(item.Int(2));
    case page::kGridPart:
        return std::to_string(item.Int(3));
    default:
        return {};
    }
}

std::string LayoutItemWords(const layout::Entry& item, bool advanced)
{
    if (!advanced)
        return item.Kind() == layout::kSubjectEntry ? MinMax(item, 7, 8) : std::string();
    return item.Int(0) == page::kReportPart ? MinMax(item, 6, 7) : std::string();
}

// [SECTION] New items and subjects

layout::Entry NewSimpleEntry(int kind)
{
    switch (kind) {
    case 0:
        return layout::NewFrontEntry();
    case 1:
        return layout::NewSubjectMarkEntry(layout::SubjectMark::Pre);
    case 2:
        return layout::NewSubjectMarkEntry(layout::SubjectMark::Post);
    case 3:
        return layout::NewGridEntry();
    default: {
        layout::Entry pageBreak;
        pageBreak.fields = { "B" };
        return pageBreak;
    }
    }
}

bool IsCustomSurfaceItem(const layout::Entry& item, bool advanced)
{
    if (advanced)
        return item.Int(0) == page::kCustomSurfacePart;
    return item.Kind() == layout::kFrontEntry;
}

std::int32_t PreviewItemSubject(const layout::Entry& item, bool advanced)
{
    if (!advanced) {
        const int kind = item.Kind();
        return kind == layout::kFrontEntry || kind == layout::kPageBreakEntry ? 0 : item.Int(1);
    }
    switch (item.Int(0)) {
    case page::kTitlePart:
    case page::kSubTitlePart:
    case page::kReportPart:
    case page::kGridPart:
        return item.Int(2);
    case page::kPreTextPart:
    case page::kPostTextPart:
        return item.Int(3);
    default:
        return 0;
    }
}

std::int32_t NewItemSubject(const layout::Entry& item)
{
    // Grades are dealt with here because PreviewItemSubject gives 0 for them.
    if (item.Int(0) == page::kGradesPart)
        return item.Int(2);
    return PreviewItemSubject(item, true);
}

int CustomSurfaceNumber(const std::vector<layout::Entry>& items, int current, bool advanced)
{
    if (current < 0 || current >= int(items.size()))
        return -1;
    const layout::Entry& item = items[size_t(current)];
    if (!item.on || !IsCustomSurfaceItem(item, advanced))
        return -1;
    // Counts from 0 and passes over surfaces that are off. With front pages on, off and on in rows
    // 0 to 2 of a simple list, row 2 is number 1 and row 1 gives -1.
    int before = 0;
    for (int i = 0; i < current; ++i) {
        if (items[size_t(i)].on && IsCustomSurfaceItem(items[size_t(i)], advanced))
            ++before;
    }
    return before;
}

std::vector<layout::Entry> AdvancedItemsOf(std::int32_t boxStyle, const std::vector<layout::Entry>& simpleItems,
    const std::vector<legacy::Subject>& subjects)
{
    // The simple items are first written as text, because the expansion works on a section list's
    // text and not on entries; its result is then parsed into new entries.
    return layout::ParseEntries(legacy::ExpandSectionList(layout::ItemText(boxStyle, simpleItems), subjects));
}

std::string PreviewPupilName(const ClassData& openClass, int pupil)
{
    if (pupil < 0 || pupil >= openClass.PupilCount())
        return "-";
    const Pupil& chosen = openClass.pupils[size_t(pupil)];
    return (chosen.knownAs.empty() ? chosen.forename : chosen.knownAs) + " " + chosen.surname;
}

}
