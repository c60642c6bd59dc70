#pragma once
// The open class's layout accessors: which layout a pupil uses, the matching section of another
// layout, which sections the signed-in teacher may not see, and what a section box shows.
// Every position is 0-based; a position out of range never fails. Pure logic: no ImGui, no
// qm::App.

#include "school/class_data.h"
#include "writing/report_pictures.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

/// True for the part kinds that are sections of a report: report boxes (6) and grids (12).
bool IsTextBoxKind(std::int32_t kind);

/// The layout the pupil uses: its own when its index is valid, else the class's layout (also
/// for a position that is not a pupil).
const OpenLayout& PupilLayout(const ClassData& data, int pupil);

/// The position in the pupil's layout of the class-layout section `classSection`: the same
/// position when the pupil uses the class's layout, else the first section with the same
/// subject (not 0) and the same grid flag; -1 when there is none.
int MatchSectionIndex(const ClassData& data, int pupil, int classSection);

/// The visibility rule that applies to this pupil for the signed-in user: 0 when the user is
/// the pupil's own teacher or the pupil is of the teacher's own class, else the class's rule.
int SectionAccessMode(const ClassData& data, int pupil);

/// True when the section's subject is one the rule restricts for the signed-in user: the
/// subject of the section's own part, or, for a part of no subject, that of the title before it.
bool IsSectionHidden(const ClassData& data, int pupil, int section);

/// True when that section of the pupil's layout is a grid.
bool SectionIsGrid(const ClassData& data, int pupil, int section);

/// The text the section shows: its stored text unless blank, else the layout's starting text.
std::string SectionBoxText(const ClassData& data, int pupil, int section);

}

namespace qm::render {

/// The picture id a picture reference of a report means, for `pupil` (null for none): "logo",
/// "portrait", "signature:head", "signature:deputy", "signature:teacher" (the first),
/// "signature:teacher:" and a position from 0, "classphoto" and "image:" and a picture's name
/// as the class keys it. The pupil's own class photo and teachers count when it has them.
/// 0 for anything else or a picture that isn't there.
[[nodiscard]] std::int32_t PictureIndex(const ReportPictures& pictures, std::string_view reference, const Pupil* pupil);

}
