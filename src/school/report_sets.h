#pragma once
// Report sets and classes: the update-stamp test that decides whether a kept copy of a table
// or report set is still current, and the name a class is shown by. Pure logic: no ImGui, no
// qm::App (loading report sets and opening classes are App members, school/report_sets.cpp).

#include "school/school_records.h"

#include <string>
#include <string_view>

namespace qm::legacy {

/// True when the new stamp isn't empty and the first 19 characters of both ("YYYY-MM-DD
/// HH:MM:SS"), lower-cased, are equal; a shorter stamp is compared whole.
[[nodiscard]] bool SameStamp(std::string_view newStamp, std::string_view keptStamp);

}

namespace qm {

/// The class's name without a leading "!".
[[nodiscard]] std::string ClassDisplayName(const legacy::Form& form);

}
