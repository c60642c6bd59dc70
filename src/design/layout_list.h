#pragma once
// The layout editor's item list as data: the selection and the current item, what clicks with
// Shift and Ctrl select, dropping a dragged row or a new item, moving the selection up and
// down, putting sections in columns, deleting, the column depth of each advanced row, the
// texts of the list's columns, new simple items and turning a simple layout into an advanced
// one. Pure logic: no ImGui, no qm::App.

#include "page/layout_entries.h"
#include "school/class_data.h"
#include "school/school_records.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qm {

/// A view over the draft's item list in use, its current item and its designer item, which
/// every change below keeps consistent.
class LayoutList {
public:
    LayoutList(std::vector<layout::Entry>& items, int& currentItem, int& designerItem)
        : items(items)
        , current(currentItem)
        , designer(designerItem)
    {
    }

    /// Clears every selection, selects `index` when it is a row and makes it current (-1 when
    /// it isn't).
    void SelectOnly(int index);
    /// The number of selected items.
    [[nodiscard]] int CountSelected() const;
    /// Inserts `newItems` after the last selected item (at the end when none is selected),
    /// selects exactly them and makes the first current; the designer item becomes -1.
    void InsertAfterSelection(std::vector<layout::Entry> newItems);

    /// The first and last selected rows; -1 when none is selected.
    [[nodiscard]] int FirstSelected() const;
    [[nodiscard]] int LastSelected() const;
    /// The current item is one of the rows.
    [[nodiscard]] bool HasCurrent() const { return current >= 0 && current < Size(); }
    [[nodiscard]] int Size() const { return int(items.size()); }

    /// A click on `row`: with Shift and a current item the rows from the current one to the
    /// clicked one (added to the selection with Ctrl too); with Ctrl alone the row's selection
    /// toggles; else the row alone.
    void Click(int row, bool shift, bool ctrl);
    /// While nothing is selected the current item is.
    void KeepCurrentSelected();

    /// Row `source` dropped on position `position` (0 to the size, the size being past the
    /// end): the selection (the row alone when it wasn't selected) moves there as one block,
    /// stays selected, and its first item becomes current. False when nothing moved.
    bool DropRow(int source, int position);
    /// A new simple item of kind `kind` (NewSimpleEntry) dropped on `position`: inserted
    /// there (at the end past it), the only one selected and current.
    void DropNew(int kind, int position);

    /// Up and down may be used: something is selected, and not the first (last) row.
    [[nodiscard]] bool CanMoveUp() const;
    [[nodiscard]] bool CanMoveDown() const;
    /// Every selected item whose predecessor isn't selected changes place with it; the current
    /// item goes with its row.
    void MoveUp();
    /// Every unselected item whose predecessor is selected changes place with it.
    void MoveDown();

    /// Puts the rows from the first to the last selected one in two columns of an advanced
    /// list: a columns start before them, a next column at the split (the first subject start
    /// in the second half, else the middle), an end of columns after them; the columns start
    /// is then the only one selected.
    void PutInColumns();

    /// Copies of the selected items, in list order.
    [[nodiscard]] std::vector<layout::Entry> CopySelected() const;
    /// Removes every selected item; the row now at the first removed place (or the last row)
    /// becomes the only one selected and current; the designer item becomes -1.
    void DeleteSelected();
    /// Switches every selected item on or off.
    void SetSelectedOn(bool on);

private:
    void ClearSelection();

    std::vector<layout::Entry>& items;
    int& current;
    int& designer;
};

/// The column of each row of an advanced list, from the top: a columns start sets the running
/// column to 0, a header, footer, page gap or end of columns to none, a next column adds one;
/// those items have none themselves, every other row has the running column. -1 is none.
[[nodiscard]] std::vector<int> ColumnDepths(const std::vector<layout::Entry>& items);
/// What stands before a row's label at column depth `depth` ("    1| "); empty for none.
[[nodiscard]] std::string ColumnPrefix(int depth);

/// A subject's name for labels (the program's SubjectLabel).
using SubjectLabeller = std::function<std::string(std::int32_t subject)>;

/// The row's text in the list's "Section" column.
[[nodiscard]] std::string LayoutItemLabel(const layout::Entry& item, bool advanced, const SubjectLabeller& subjectLabel);
/// The "Height" and "Words" columns: a number, "min/max", "- - -" for two zeros, or empty.
[[nodiscard]] std::string LayoutItemHeight(const layout::Entry& item, bool advanced);
[[nodiscard]] std::string LayoutItemWords(const layout::Entry& item, bool advanced);

/// A new simple item: 0 a front page, 1 a pre text, 2 a post text, 3 a grid, any other a page
/// break.
[[nodiscard]] layout::Entry NewSimpleEntry(int kind);
/// A custom surface: kind 11 of an advanced list, a front page ("F") of a simple one.
[[nodiscard]] bool IsCustomSurfaceItem(const layout::Entry& item, bool advanced);

/// The subject an item is about, for scrolling the preview to it: field 2 of titles, sub
/// titles, reports and grids, field 3 of pre and post texts, field 1 of simple items but
/// front pages and page breaks; 0 for none.
[[nodiscard]] std::int32_t PreviewItemSubject(const layout::Entry& item, bool advanced);
/// The subject that new advanced items take from the current one: as PreviewItemSubject,
/// grades (field 2) included.
[[nodiscard]] std::int32_t NewItemSubject(const layout::Entry& item);
/// The number of custom surfaces that are on before item `current` when it is itself a custom
/// surface that is on; else -1.
[[nodiscard]] int CustomSurfaceNumber(const std::vector<layout::Entry>& items, int current, bool advanced);

/// The advanced items of a simple layout: its box style and items written as a section list,
/// expanded with the school's subjects and read as entries.
[[nodiscard]] std::vector<layout::Entry> AdvancedItemsOf(std::int32_t boxStyle, const std::vector<layout::Entry>& simpleItems,
    const std::vector<legacy::Subject>& subjects);

/// The pupil the preview shows, pupil `pupil` of `openClass`: the known-as name or else the
/// forename, a blank and the surname; "-" when no pupil is chosen.
[[nodiscard]] std::string PreviewPupilName(const ClassData& openClass, int pupil);

}
