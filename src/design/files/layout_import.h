#pragma once
// Adding a layout file to the school: which school subject each of the file's subjects
// becomes, and the checks a subject from a file passes before it may be sent to the school.
// The import itself is a chain of school-server requests run by the program object
// (App::BeginLayoutImport and its steps, design/files/layout_import.cpp).

#include "design/files/layout_file.h"
#include "school/school_records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The id of the school subject that file subject `subject` is: the first visible school
/// subject whose name and bank key equal the file's (blanks at both ends and letter case
/// ignored), else the first hidden one (its "!" taken off), else 0; in each, the school's own
/// subjects before the built-in ones. `wasHidden` (may be null) says whether it was found
/// among the hidden ones.
[[nodiscard]] std::int32_t MatchSchoolSubject(const LayoutFile::Subject& subject,
    const std::vector<legacy::Subject>& subjects, bool* wasHidden = nullptr);

/// The most bytes a subject's name or bank from a file keeps.
inline constexpr size_t kMostImportedSubjectBytes = 100;

/// A subject name or bank text from a file as it may reach the school: control bytes dropped,
/// blanks trimmed, a leading "!" (which would hide the subject) taken off, and cut to
/// kMostImportedSubjectBytes without splitting a character.
[[nodiscard]] std::string CleanImportedSubjectText(std::string_view text);

}
