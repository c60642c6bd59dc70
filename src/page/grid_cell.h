#pragma once
// Grid cell text: a grid section's text is rows separated by CR LF and cells by TAB; each cell
// is a heading or fixed text, a tick box, a list of choices or a text box. These functions read
// and change one cell and describe a grid in words. Pure logic: no ImGui, no qm::App.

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

using Rows = std::vector<std::vector<std::string>>;

/// One cell: its size tag ("#width,height#"), its alignment and its content.
struct Cell {
    std::string size; // the size tag as written, both "#" included, or empty
    char align = 0;   // '<', '>' or 0 for centred
    std::string text; // the content, kind marker included

    Cell() = default;
    explicit Cell(std::string_view cellText);
    int Kind() const;
    std::string ToText() const;
};

/// The text without leading and trailing spaces and tabs.
std::string Trim(std::string_view text);
/// The rows of a grid text: line feeds removed, split at CR, each row split at TAB.
Rows ParseRows(std::string_view gridText);
/// The written form of rows; trailing empty rows are dropped.
std::string JoinRows(const Rows& rows);
/// The cell at (row, column) from 0; an empty cell outside the grid.
Cell CellAt(std::string_view gridText, int row, int column);
/// The choices of a choice cell, and in `chosen` (when given) the chosen one's index or -1.
std::vector<std::string> CellChoices(const Cell& cell, int* chosen);
/// What a cell shows.
std::string CellText(const Cell& cell);
/// The grid text with one tick box toggled or one choice list moved on (`back`: the one
/// before); anything else, or a place outside the grid, leaves the text unchanged.
std::string SetCell(std::string_view gridText, int row, int column, bool back);
/// The grid text with a text box (or an empty cell) holding `words`; anything else unchanged.
std::string SetCellPicture(std::string_view gridText, int row, int column, std::string_view words);
/// The words for one shown value: tick codes ("!7") become "face 1".."cross 4".
std::string TickSymbolName(std::string_view value);
/// The grid in plain text, one line per row that has anything ticked, chosen or typed.
std::string DescribeTicked(std::string_view gridText);

}
