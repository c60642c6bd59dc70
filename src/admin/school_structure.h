#pragma once
// What the Report sets, Classes and Subjects windows work out from the school's tables: the
// names of class years, the rows of their lists, the teacher line of a class, the layouts that
// use a subject, the record chosen again by name after a save, and the school's changes to
// built-in subjects written back as the details' `vsubjects` text. Pure logic: no ImGui, no
// qm::App.

#include "school/school_records.h"
#include "school/subjects.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The years a class may be given, as the year picker offers them.
inline constexpr int kFirstClassYear = -2;
inline constexpr int kLastClassYear = 13;

/// A class year's name: -2 "Nursery 1", -1 "Nursery 2", 0 "Reception", any other n "Year n"
/// (a stored year outside the picker's, -5 say, reads "Year -5").
[[nodiscard]] std::string ClassYearName(int year);

/// The built-in subjects alone, with their own names and banks (no school's changes, no own
/// subjects).
[[nodiscard]] std::vector<legacy::Subject> BuiltInSubjects();

/// The `vsubjects` text of `entries`: each line the id, TAB, the name, TAB, the bank (left out
/// with its TAB for a line that had none) and CR. TAB, CR and LF are taken out of names and
/// banks, where they would split the line. Empty for no entries.
[[nodiscard]] std::string WriteVirtualSubjects(const std::vector<VirtualSubject>& entries);

/// The `vsubjects` text after the built-in subject `id` (below 0) was saved as `name` and
/// `bank`: its old line taken out, and a line at the end unless name and bank are both the
/// subject's own; the other lines kept in their order.
[[nodiscard]] std::string VirtualSubjectsAfterSave(std::string_view vsubjects, std::int32_t id, std::string_view name,
    std::string_view bank);

/// The names of the school's layouts, in table order, that have a report box or a grid of
/// subject `subject`, joined by ", "; empty when none has.
[[nodiscard]] std::string SubjectLayouts(const legacy::SchoolRecord& school, std::int32_t subject);

/// The line under an existing class's form: "Teacher: " and the teacher whose class it is,
/// "Teachers: " and several joined by ", " (each the full name, else the login, in table
/// order), or "Teacher: none (set in Teachers)".
[[nodiscard]] std::string ClassTeacherLine(const std::vector<legacy::User>& users, std::int32_t classId);

/// How many pupils of `pupils` are in class `classId`.
[[nodiscard]] int PupilsInClass(const std::vector<legacy::Student>& pupils, std::int32_t classId);

/// The delete popup's words for a class of `pupils` pupils.
[[nodiscard]] std::string DeleteClassNote(int pupils);

/// The last record of `records` named exactly `name`; null when none is.
template <typename Record>
[[nodiscard]] const Record* LastNamedRecord(const std::vector<Record>& records, std::string_view name)
{
    const Record* found = nullptr;
    for (const Record& record : records) {
        if (record.name == name)
            found = &record;
    }
    return found;
}

/// The id of the last record of `records` named exactly `name`; 0 when none is.
template <typename Record>
[[nodiscard]] std::int32_t LastNamed(const std::vector<Record>& records, std::string_view name)
{
    const Record* found = LastNamedRecord(records, name);
    return found ? found->id : 0;
}

/// The same among the school's own subjects (ids above 0), whose names keep their "!".
[[nodiscard]] std::int32_t LastOwnSubjectNamed(const std::vector<legacy::Subject>& subjects, std::string_view name);

/// The rows of the lists: a report set's name, "   (current)" when it is the current one and
/// "   (hidden)"; a class's name and "  (hidden)"; a subject's name without the "!" of a hidden
/// one and "  (hidden)". Each identified by "##" and the id.
[[nodiscard]] std::string ReportSetRow(const legacy::Report& set, std::int32_t currentSet);
[[nodiscard]] std::string ClassRow(const legacy::Form& form);
[[nodiscard]] std::string SubjectRow(const legacy::Subject& subject);

/// Whether an own subject is hidden: its name begins with "!".
[[nodiscard]] bool SubjectHidden(const legacy::Subject& subject);

/// Whether the Subjects list shows `subject`: not when it is hidden and hidden ones aren't
/// shown, nor when `filter` isn't empty and the name, lower-cased, doesn't hold it lower-cased.
[[nodiscard]] bool SubjectListed(const legacy::Subject& subject, bool showHidden, std::string_view filter);

/// A subject's name after the name box (which shows it without a leading "!") was edited to
/// `typed`: the "!" kept when the name had it.
[[nodiscard]] std::string SubjectNameTyped(std::string_view before, std::string_view typed);

}
