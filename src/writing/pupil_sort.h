#pragma once
// The fourteen orders of the pupils list, by the setting pupil_sort: its low bit puts the
// surname (odd) or the forename (even) first, the rest chooses what comes before the names.
// Pure logic: no ImGui, no qm::App.

#include <string>

namespace qm {

/// The lowest and highest sort values.
inline constexpr int kFirstPupilSort = 0;
inline constexpr int kLastPupilSort = 13;

/// A stored sort value brought into 0..13: below counts as 0, above as 13.
[[nodiscard]] int ClampPupilSort(int sort);

/// The name of a sort value as the Sort button tells it: "Surname, Forename",
/// "Reading, then surname, forename", "Year, then forename, surname" and so on.
[[nodiscard]] std::string PupilSortName(int sort);

}
