#pragma once
// The layout text (one line: items cut at ":", fields at ",", the first field the kind) and
// its reader into page parts, and the column ranges of a columns item. Pure logic: no ImGui,
// no qm::App.

#include "page/page_part.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::layout {

/// The page parts of a layout text, in order. Items that are empty, switched off (a leading
/// "*") or of an unknown kind (below 0, 13, above 17) are skipped. The page structure is
/// repaired on the way: every run of content is opened by a page header and closed by a page
/// footer, with a page gap between runs; a page gap written in the text stays where it is.
/// A blank text gives no parts. Never fails. Heights and the gap of columns are kept within
/// the limits below.
[[nodiscard]] std::vector<page::Part> ParseParts(std::string_view layoutText);

// Limits of the reader, since a layout may come from anywhere: a report box asked to be a
// billion lines or kilometres high would be carried over page after page for ever. Heights
// (reports, grids, custom surfaces) lie between kLeastPartHeight (for a report, that many
// lines) and kMostPartHeight (4.2 m, ten sheets of A3); the gap of columns within
// kMostPartHeight either way.
inline constexpr std::int32_t kMostPartHeight = 42000;
inline constexpr std::int32_t kLeastPartHeight = -1000;

/// The text of a base64 field of a layout item: trimmed, then decoded from either alphabet.
/// The word "null" (which old layouts hold for "no text") and a field that doesn't decode
/// give an empty text.
[[nodiscard]] std::string DecodeField(std::string_view field);

}

namespace qm::page {

/// The (left, right) x of each column of a columns item, from its widths text (a comma list: a
/// positive number a fixed width, -n a share of n parts of the room left over, 0 one part;
/// none gives "-1,-1", more than 8 are cut to 8), the room's left and right x and the gap
/// between columns, all in tenths of a millimetre. Fixed widths are scaled down when they
/// don't fit; every column is at least 100 wide, so the last ones may run past `right`.
[[nodiscard]] std::vector<std::pair<float, float>> ColumnRanges(std::string_view widths, float left, float right, float gap);

}
