#pragma once
// The built-in subjects every school starts with (early-years areas, the Welsh foundation
// phase, primary subjects, comment and signature sections, attendance, a return slip and forty
// grid slots) and the school's subject list made of them and the school's own subjects.
// Pure logic: no ImGui, no qm::App.
//
// Built-in subjects have negative ids (minus their place number in the built-in table), so
// that layouts and section texts name them alike in every school; the school's own subjects
// have positive ids. A school may rename a built-in subject and give it another bank.

#include "school/school_records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::legacy {

/// The school's subject list: the built-in subjects in their fixed order, with the school's
/// changes from the details' `vsubjects` text applied, then copies of `schoolSubjects` in
/// their order. An empty text and no school subjects give the built-in subjects as they are.
///
/// `vsubjects` holds one change a line (lines end with CR, LF or both), fields split by TAB:
/// the built-in subject's place number, its new name and, optionally, its new bank. A line
/// for a number that isn't a built-in subject changes nothing.
[[nodiscard]] std::vector<Subject> ReadVirtualSubjects(std::string_view vsubjects, const std::vector<Subject>& schoolSubjects);

/// The text by which the subject with id `subject` is shown: its name, or only the part after
/// the first ">" of an "Area>Sub-area" name; empty when that begins with ";" (a subject without
/// a title); "- - -" when the list has no such subject.
[[nodiscard]] std::string SubjectName(const std::vector<Subject>& subjects, std::int32_t subject);

}

namespace qm {

/// One line of the details' `vsubjects` text: a built-in subject's place number (its id
/// negated), the school's name for it and its bank. A line of two fields has no bank and keeps
/// the built-in one (ReadVirtualSubjects); it is written back as it came.
struct VirtualSubject {
    std::int64_t id = 0;
    std::string name;
    std::string bank;
    bool hasBank = true; // the line had a third field
    bool operator==(const VirtualSubject&) const = default;
};

/// The lines of a `vsubjects` text in order: split at every CR, each piece at every LF, each
/// line at every TAB; a line of at least two fields whose first reads as a number that isn't 0
/// (leading blanks and a minus sign allowed) is an entry, its bank empty without a third field;
/// every other line is skipped.
[[nodiscard]] std::vector<VirtualSubject> ParseVirtualSubjects(std::string_view vsubjects);

}
