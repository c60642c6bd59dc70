#pragma once
// Which pages of a laid-out report are printed, in which order, with blank pages between:
// the page-range text of printing and PDF. Pure logic: no ImGui, no qm::App.

#include <cstdint>
#include <string_view>
#include <vector>

namespace qm::page {

/// The page indices to output, in order, that a page-range text chooses from a document whose
/// last page index is `lastPage` (the page count - 1): single pages ("3"), ranges ("1-3",
/// "3-1", "2-", "-2"), the filters "odd", "even" and "all" for the ranges after them, and
/// blank pages ("blank", "spare" or "-"), each given as -1. Blanks are ignored and any case
/// is read; an empty text or "all" is every page. What can't be read is left out; no index
/// below 0 or above `lastPage` is ever given.
[[nodiscard]] std::vector<std::int32_t> ParsePageRanges(std::string_view text, std::int32_t lastPage);

}
