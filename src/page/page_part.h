#pragma once
// One parsed item of a layout: a page header or footer, a title, a report box, a grid and the
// rest. Pure logic: no ImGui, no qm::App.

#include <cstdint>
#include <string>

namespace qm::page {

// Kinds of a layout item that the open class's accessors look at.
enum : std::int32_t {
    kTitlePart = 0,
    kPageHeaderPart = 1,
    kPageFooterPart = 2,
    kReportPart = 6,
    kPageGapPart = 8,
    kGridPart = 12,
};

/// One layout item, as the layout reader gives it.
struct Part {
    std::int32_t kind = 0;
    std::int32_t frame = 0;     // 0 none, 1 square, 2 round
    std::int32_t subject = 0;   // the school's subject id; 0 for none
    std::string text;           // report: starting text; grid: the cells; title: the subject's name
    std::int32_t minHeight = 0; // report: tenths of a millimetre (negative: lines); grid: the height
    std::int32_t maxHeight = 0;
    std::int32_t size = 0;      // grid: the height; columns: the gap
    std::string grid;           // grid: its definition
    std::int32_t minWords = 0;  // report: fewest words; 0 for no limit
    std::int32_t maxWords = 0;  // report: most words; 0 for no limit
};

}
