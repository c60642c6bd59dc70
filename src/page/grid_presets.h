#pragma once
// The ready-made grids that a grid item can start from: behaviour, effort and attainment
// tables with tick or choice cells. Pure logic: no ImGui, no qm::App.

#include <cstdint>
#include <string>
#include <vector>

namespace qm::layout {

/// One ready-made grid.
struct GridPreset {
    std::string name;
    std::string cells;      // the grid cells text: rows separated by CR LF, cells by a tab
    std::int32_t style = 1; // as GridSpec::style
    std::int32_t columns = 1;
    std::int32_t rows = 1;  // may be more than the rows of `cells`; the rest start empty
};

/// The 27 ready-made grids, in the order the grid designer offers them. Built on first use
/// and kept for the run.
[[nodiscard]] const std::vector<GridPreset>& GridPresets();

}
