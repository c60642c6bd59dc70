/*
 * Turns a grid item's two text fields into an editable definition and table and back, so the entry
 * holds everything between calls.
 */
#include "design/grid_design.h"

#include <algorithm>

namespace qm::layout {

GridDesign ReadGridDesign(const Entry& entry, int tableField)
{
    GridDesign design;
    design.spec = ParseGrid(entry.Text(4));
    design.table = ParseTable(entry.Text(tableField), design.spec.rows, design.spec.columns);
    return design;
}

void FitGridDesign(GridDesign& design)
{
    design.spec.columns = std::clamp(design.spec.columns, 1, 30);
    design.spec.rows = std::clamp(design.spec.rows, 1, 30);
    // Writing the table out and parsing it at the clamped counts resizes it, so the clamps come
    // first: 40 columns become 30, 0 rows become 1.
    design.table = ParseTable(TableText(design.table), design.spec.rows, design.spec.columns);
}

bool TableHasText(const Table& table)
{
    for (const std::vector<std::string>& row : table) {
        for (const std::string& cell : row) {
            if (!cell.empty())
                return true;
        }
    }
    return false;
}

void WriteGridDesign(Entry& entry, int tableField, GridDesign design, bool specChanged, bool cellsChanged)
{
    if (specChanged) {
        // Fitted before either field is written, so both carry the same counts.
        FitGridDesign(design);
        entry.SetEncoded(4, GridText(design.spec));
    }
    // New counts reshape the table, so it is rewritten even when no cell was edited.
    if (specChanged || cellsChanged)
        entry.SetEncoded(tableField, TableText(design.table));
}

void ApplyGridPreset(Entry& entry, int tableField, const GridPreset& preset)
{
    GridSpec spec = ParseGrid(entry.Text(4));
    spec.style = preset.style;
    spec.columns = preset.columns;
    spec.rows = preset.rows;
    entry.SetEncoded(4, GridText(spec));
    entry.SetEncoded(tableField, preset.cells);
}

}
