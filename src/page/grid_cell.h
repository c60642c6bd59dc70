#pragma once
// Grid cell text: a grid section's text is rows separated by CR (a line feed is dropped, so CR LF
// reads as CR) and cells by TAB; each cell is a heading or fixed text, a tick box, a list of
// choices or a text box. These functions read and change one cell and describe a grid in words.
// All are pure functions on values: none keeps state or fails. Row and column numbers count
// from 0. Pure logic: no ImGui, no qm::App.

#include "text/text_functions.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm::grid {

enum CellKind : int {
    kFixed = 0,  // a heading, a label or fixed text; also the empty cell
    kTick = 1,   // "=" ticked or "~" unticked, then what the box shows when ticked
    kChoice = 2, // choices separated by "/", the chosen one marked with "="
    kText = 3,   // "$" and the typed words in base64
};

/// Rows of cell texts: the outer index is the row, the inner one the column.
using Rows = std::vector<std::vector<std::string>>;

/// One cell: its size tag ("#width,height#"), its alignment and its content.
struct Cell {
    std::string size; // the size tag as written, both "#" included, or empty
    char align = 0;   // '<', '>' or 0 for centred
    std::string text; // the content, kind marker included

    Cell() = default;
    /// Splits a cell's text: a size tag only when the text starts with "#" and holds a second
    /// one, then "<" or ">", then the content.
    explicit Cell(std::string_view cellText);
    /// The kind by the content: "$" first a text box, any "/" a choice list, "=" or "~" first
    /// a tick box, anything else fixed text.
    [[nodiscard]] int Kind() const;
    /// The size tag, the alignment and the content again: the cell's text.
    [[nodiscard]] std::string ToText() const;
};

/// The pieces of the text between occurrences of `separator`: always one more than there are
/// separators, so the empty text gives one empty piece.
using text::Split;
/// The text without leading and trailing spaces and tabs.
[[nodiscard]] std::string Trim(std::string_view text);
/// The rows of a grid text: line feeds removed, split at CR, each row split at TAB. The empty
/// text is one row of one empty cell.
[[nodiscard]] Rows ParseRows(std::string_view gridText);
/// The written form of rows: rows joined by CR, cells by TAB, and every CR at the very end
/// dropped. No rows give the empty text.
[[nodiscard]] std::string JoinRows(const Rows& rows);
/// The cell at (row, column) from 0; an empty cell outside the grid.
[[nodiscard]] Cell CellAt(std::string_view gridText, int row, int column);
/// The choices of a choice cell, and in `chosen` (when given) the chosen one's index or -1.
[[nodiscard]] std::vector<std::string> CellChoices(const Cell& cell, int* chosen);
/// What a cell shows: a ticked box its label (an unticked one nothing), a choice list its
/// chosen choice, a text box its words, fixed text itself; never the size tag or alignment.
[[nodiscard]] std::string CellText(const Cell& cell);
/// The grid text with one tick box toggled or one choice list moved on (`back`: the one
/// before); anything else, or a place outside the grid, leaves the text unchanged.
[[nodiscard]] std::string SetCell(std::string_view gridText, int row, int column, bool back);
/// The grid text with a text box (or an empty cell) holding `words`; anything else unchanged.
[[nodiscard]] std::string SetCellPicture(std::string_view gridText, int row, int column, std::string_view words);
/// The words for one shown value: a symbol code "!1" to "!13" gives "face 1" to "cross 4";
/// anything else is the value with "|" as blanks, trimmed.
[[nodiscard]] std::string TickSymbolName(std::string_view value);
/// The grid in plain text, one line per row that has anything ticked, chosen or typed.
[[nodiscard]] std::string DescribeTicked(std::string_view gridText);

}
