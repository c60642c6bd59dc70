#pragma once
// The definition of a grid item (its look: style, size, gaps, lines, colours) and its text
// form, one comma list. Pure logic: no ImGui, no qm::App.

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::layout {

/// The definition of a grid section. Colours are 0xRRGGBB.
struct GridSpec {
    std::int32_t style = 1;       // 0 plain, 1 heading row, 2 heading column, 3 both, 4 no lines
    std::int32_t columns = 3;     // 1-30
    std::int32_t rows = 2;        // 1-30
    std::int32_t outerGap = 0;    // tenths of a millimetre
    std::int32_t innerGap = 0;    // tenths of a millimetre
    std::int32_t lineWidth = 3;
    std::uint32_t lineColour = 0;
    std::uint32_t headingColour = 0xEEEEEE; // background of heading cells
    std::uint32_t cellColour = 0xFFFFFF;    // background of the other cells
    bool fitPictures = false;     // pictures are fitted to their cells
    bool operator==(const GridSpec&) const = default;
};

/// The text of a grid definition: the six numbers in decimal, the three colours in upper-case
/// hexadecimal without leading zeros, then "1" or "0" for fitting pictures, comma-separated.
/// A colour is written with its red and blue exchanged (blue in the high byte), as the layouts
/// on the school server hold it: pure red reads "FF".
[[nodiscard]] std::string GridText(const GridSpec& spec);

/// Whose defaults a grid definition is read with. The designers read a blank definition as
/// the defaults above and keep the style within 0-4; page layout reads a blank one as ten
/// empty fields (style 0, one column and one row) and keeps any style as written, a style
/// outside 0-4 making every cell a heading.
enum class GridDefaults {
    Designer,
    Page,
};

/// Reads a grid definition: the one reader of it, for the designers and for page layout
/// alike, which differ only in `defaults`. With the designer's defaults a blank text gives the
/// defaults above. Otherwise each comma field is trimmed and read in turn: style limited to
/// 0-4 (with the page's defaults, as written), columns and rows to 1-30, the gaps as written,
/// the line width 3 when empty; a colour is its leading hexadecimal digits (no sign, no "0x";
/// above FFFFFF reads FFFFFF), exchanged back, and the default when empty; fitting is on for a
/// non-zero number. A missing field reads as an empty one, so a short definition's missing
/// numbers read 0 before limiting.
[[nodiscard]] GridSpec ParseGrid(std::string_view text, GridDefaults defaults = GridDefaults::Designer);

}

namespace qm::page {

/// Colour field `field` (from 1) of a grid definition as 0xRRGGBB, read as ParseGrid reads
/// its colours: `fallback` when the field is empty or missing.
[[nodiscard]] std::uint32_t GridSpecColour(std::string_view definition, int field, std::uint32_t fallback);

}
