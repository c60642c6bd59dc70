#pragma once
// Common Transfer Files: the XML files in which schools move pupil records between systems,
// one Pupil element each, read into the same pupil rows as the other pupil readers. The XML
// is read by the foundation's reader (qm::xml); element names are compared without their
// namespace prefix and without regard to case.
// Pure logic: no ImGui, no qm::App.

#include "foundation/xml.h"
#include "import/pupil_rows.h"
#include "school/school_records.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm::import {

/// The trimmed text of the pupil element's first child named `name`; when there is none or
/// it is empty, that of the basic-details element's (when there is one).
[[nodiscard]] std::string CtfValue(const xml::Node& pupil, const xml::Node* basicDetails, std::string_view name);

/// The pupils of a Common Transfer File, placed in the school's classes. An error ("The CTF
/// file couldn't be read: ...", "This isn't a CTF file (it has no CTfile section).", "The CTF
/// file has no pupils in it.") comes with no rows.
[[nodiscard]] PupilRows ReadCtf(std::string_view bytes, const std::vector<legacy::Form>& classes);

}
