#pragma once
// Which items of a layout belong to a subject whose sections are hidden from the signed-in
// teacher. Pure logic: no ImGui, no qm::App.

#include "page/page_part.h"

#include <cstdint>
#include <vector>

namespace qm::layout {

/// One flag per item of `items`: a Title item sets a running state to whether its subject is
/// one of `hiddenSubjects`; report boxes, pre and post texts, grids and grades take that state;
/// every other item, and every item before the first Title, is false.
[[nodiscard]] std::vector<bool> HiddenItems(const std::vector<page::Part>& items,
    const std::vector<std::int32_t>& hiddenSubjects);

}
