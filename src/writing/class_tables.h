#pragma once
// What the class-wide tables (the Manager and Assessments windows) share: a section's title cut
// to fit a narrow column, a pupil's name as a row shows it, and the short hover delay of their
// cells' tooltips.

#include "school/class_data.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// A column heading: a title of at most 10 bytes whole; a longer one cut to at most its first
/// 9 bytes, never inside a UTF-8 character, and followed by "…".
[[nodiscard]] std::string ShortColumnTitle(std::string_view title);

/// The pupil as a row of a class table names it: "Surname, Known-as" with `surnameFirst`, else
/// "Known-as Surname"; the forename stands for an empty known-as name.
[[nodiscard]] std::string PupilRowName(const Pupil& pupil, bool surnameFirst);

/// Sets up a class table's first columns, inside its BeginTable: the frozen "Pupil" column and
/// one fixed column for each of the sections, headed by its short title. `scale` is the DPI
/// scale.
void SetupSectionColumns(const std::vector<SectionSpec>& sections, float scale);

/// Seconds the mouse must rest on a cell before its tooltip shows: shorter than the usual
/// tooltip delay, since the cells are read one after another.
inline constexpr float kShortTooltipDelay = 0.15f;

/// The last item has been hovered for kShortTooltipDelay. UI thread, inside a frame.
[[nodiscard]] bool IsItemHoveredForShortTooltip();

}
