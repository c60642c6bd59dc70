#pragma once
// The grid designer's reading and writing of a grid item: its definition (field 4) and its
// cells' starting texts (the table field: 5 in an advanced grid item, 2 in a simple one), both
// base64url-encoded. Pure logic: the window is App::DrawGridDesigner (design/grid_designer.cpp).

#include "page/grid_presets.h"
#include "page/grid_spec.h"
#include "page/layout_entries.h"

namespace qm::layout {

/// The names of the grid styles, by number.
inline constexpr const char* kGridStyleNames[5] = {
    "Plain", "Heading row", "Heading column", "Heading row and column", "No lines",
};

/// A grid item as the designer shows it: its definition and the table at its counts.
struct GridDesign {
    GridSpec spec;
    Table table;
};

/// Reads the definition of field 4 and the table of `tableField` at the definition's counts.
[[nodiscard]] GridDesign ReadGridDesign(const Entry& entry, int tableField);

/// Brings a changed definition and its table together: the columns and rows limited to 1-30,
/// and the table cut or filled to them (cells outside dropped, new ones empty).
void FitGridDesign(GridDesign& design);

/// Whether any cell of `table` holds text.
[[nodiscard]] bool TableHasText(const Table& table);

/// Writes a changed design back. With `specChanged` the design is fitted (FitGridDesign) and
/// field 4 is written; with either flag the table field is written.
void WriteGridDesign(Entry& entry, int tableField, GridDesign design, bool specChanged, bool cellsChanged);

/// Starts the grid from `preset`: its style, columns and rows over the item's definition
/// (gaps, line, colours and fitting kept), and its cells text as it stands.
void ApplyGridPreset(Entry& entry, int tableField, const GridPreset& preset);

}
