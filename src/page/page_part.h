#pragma once
// One parsed item of a layout: a page header or footer, a title, a report box, a grid and the
// rest. Pure logic: no ImGui, no qm::App.

#include <cstdint>
#include <string>

namespace qm::page {

// Kinds of a layout item, as the layout text writes them (the names the designers show).
enum : std::int32_t {
    kTitlePart = 0,
    kPageHeaderPart = 1,
    kPageFooterPart = 2,
    kSubjectStartPart = 3,
    kBlankLinePart = 4,
    kSubTitlePart = 5,
    kReportPart = 6,
    kSubjectEndPart = 7,
    kPageGapPart = 8,
    kPreTextPart = 9,
    kPostTextPart = 10,
    kCustomSurfacePart = 11,
    kGridPart = 12,
    kContinuationPart = 13, // page layout's own continuation boxes; never read from a layout
    kColumnsPart = 14,
    kNextColumnPart = 15,
    kEndColumnsPart = 16,
    kGradesPart = 17,
};

/// One layout item, as the layout reader gives it. Fields a kind doesn't use are 0 or empty.
struct Part {
    std::int32_t kind = 0;      // 0-17 but 13
    std::int32_t frame = 0;     // 0 none, 1 square, 2 round
    std::int32_t subject = 0;   // the school's subject id; 0 for none
    std::string text;           // header: the layout's own page settings; report: its starting
                                // text; pre and post text: the text; custom surface: drawing
                                // commands; grid: the cells; columns: the widths; grades: the
                                // grade list; title and sub title: the subject's shown name
    std::int32_t minHeight = 0; // report: 0 as the text needs, > 0 tenths of a millimetre,
                                // < 0 lines; grid: the height
    std::int32_t maxHeight = 0; // as minHeight
    std::int32_t size = 0;      // custom surface and grid: the height; columns: the gap;
                                // grades: 0 a row each, 1 across
    std::string grid;           // grid: its definition
    std::int32_t minWords = 0;  // report: fewest words; 0 for no limit
    std::int32_t maxWords = 0;  // report: most words; 0 for no limit
    bool operator==(const Part&) const = default;
};

}
