// The school's structure as the Report sets, Classes and Subjects windows show and write it.

#include "admin/school_structure.h"

#include "foundation/text.h"
#include "page/page_part.h"
#include "page/section_list.h"

#include <algorithm>

namespace qm {

// Turns the school's tables into the text the administrator's windows show, and an edited built-in
// subject back into stored text. The functions keep no state between calls: each works from its
// arguments, so a result is only as fresh as the tables passed in. Subject ids carry meaning by
// sign, above 0 for the school's own and below 0 for built-in ones, and a leading "!" in a name is
// the only record that a subject is hidden. A saved built-in subject goes through
// VirtualSubjectsAfterSave, while one of the school's own is found again with LastOwnSubjectNamed
// once the table is reloaded.
std::string ClassYearName(int year)
{
    switch (year) {
    case -2: return "Nursery 1";
    case -1: return "Nursery 2";
    case 0: return "Reception";
    default: return "Year " + std::to_string(year);
    }
}

std::vector<legacy::Subject> BuiltInSubjects()
{
    return legacy::ReadVirtualSubjects("", {});
}

namespace {

// A name or bank as a `vsubjects` field: without the TAB that ends a field or the CR and LF
// that end a line, which would otherwise make lines of their own on the way back.
std::string FieldOf(std::string_view text)
{
    std::string field(text);
    std::erase_if(field, [](char c) { return c == '\t' || c == '\r' || c == '\n'; });
    return field;
}

}

std::string WriteVirtualSubjects(const std::vector<VirtualSubject>& entries)
{
    std::string text;
    for (const VirtualSubject& entry : entries) {
        text += std::to_string(entry.id);
        text += '\t';
        text += FieldOf(entry.name);
        // A line without a bank and a line with an empty one stay distinct: the first ends after
        // the name, the second has a trailing TAB.
        if (entry.hasBank) {
            text += '\t';
            text += FieldOf(entry.bank);
        }
        text += '\r';
    }
    return text;
}

std::string VirtualSubjectsAfterSave(std::string_view vsubjects, std::int32_t id, std::string_view name,
    std::string_view bank)
{
    const std::int64_t line = -std::int64_t(id);
    std::vector<VirtualSubject> entries = ParseVirtualSubjects(vsubjects);
    // Taking out every line of this id first means repeated saves leave one line at most.
    std::erase_if(entries, [&](const VirtualSubject& entry) { return entry.id == line; });
    // Compared as they will be stored, so a default typed back with a stray line break still
    // counts as the default.
    const std::string storedName = FieldOf(name);
    const std::string storedBank = FieldOf(bank);
    bool isDefault = false;
    for (const legacy::Subject& builtIn : BuiltInSubjects()) {
        if (builtIn.id == id)
            isDefault = builtIn.name == storedName && builtIn.bank == storedBank;
    }
    // With no line pushed, the subject falls back to its built-in name and bank. An id that
    // matches no built-in subject never counts as default, so its line is written.
    if (!isDefault)
        entries.push_back({ line, storedName, storedBank, true });
    return WriteVirtualSubjects(entries);
}

std::string SubjectLayouts(const legacy::SchoolRecord& school, std::int32_t subject)
{
    std::string names;
    for (const legacy::Profile& profile : school.profiles) {
        const std::vector<page::Part> parts = legacy::ProfileEntries(profile, school.subjects);
        // Only report boxes and grids count as use; a part of another kind is passed over even if
        // its subject number matches. DeleteSubject refuses to delete while this list has text.
        const bool uses = std::any_of(parts.begin(), parts.end(), [&](const page::Part& part) {
            return (part.kind == page::kReportPart || part.kind == page::kGridPart) && part.subject == subject;
        });
        if (!uses)
            continue;
        if (!names.empty())
            names += ", ";
        names += profile.name;
    }
    return names;
}

std::string ClassTeacherLine(const std::vector<legacy::User>& users, std::int32_t classId)
{
    std::string list;
    for (const legacy::User& user : users) {
        if (user.form != classId)
            continue;
        if (!list.empty())
            list += ", ";
        list += user.fullName.empty() ? user.login : user.fullName;
    }
    if (list.empty())
        return "Teacher: none (set in Teachers)";
    // NOTE: the plural follows a comma in the list, so one teacher whose name holds a comma
    // reads "Teachers", as the line has always read.
    return std::string(list.find(',') != std::string::npos ? "Teachers: " : "Teacher: ") + list;
}

int PupilsInClass(const std::vector<legacy::Student>& pupils, std::int32_t classId)
{
    return int(std::count_if(pupils.begin(), pupils.end(), [&](const legacy::Student& pupil) { return pupil.form == classId; }));
}

std::string DeleteClassNote(int pupils)
{
    if (pupils > 0)
        return std::to_string(pupils) + (pupils == 1 ? " pupil is" : " pupils are")
            + " in this class: move them to another class first, or hide it.";
    return "Deleting a class may affect past reports. Would you rather hide it?";
}

std::int32_t LastOwnSubjectNamed(const std::vector<legacy::Subject>& subjects, std::string_view name)
{
    std::int32_t found = 0;
    for (const legacy::Subject& subject : subjects) {
        // No break here, so of two own subjects with one name the later in the table wins.
        if (subject.id > 0 && subject.name == name)
            found = subject.id;
    }
    return found;
}

std::string ReportSetRow(const legacy::Report& set, std::int32_t currentSet)
{
    std::string row = set.name;
    if (set.id == currentSet)
        row += "   (current)";
    if (set.hidden)
        row += "   (hidden)";
    // ImGui hides what follows "##" but counts it in the widget's identity, so two sets of the
    // same name remain separate rows.
    return row + "##" + std::to_string(set.id);
}

std::string ClassRow(const legacy::Form& form)
{
    return form.name + (form.hidden ? "  (hidden)" : "") + "##" + std::to_string(form.id);
}

bool SubjectHidden(const legacy::Subject& subject)
{
    return !subject.name.empty() && subject.name[0] == '!';
}

std::string SubjectRow(const legacy::Subject& subject)
{
    const bool hidden = SubjectHidden(subject);
    // For example, "!French" with id 12 becomes "French  (hidden)##12".
    return subject.name.substr(hidden ? 1 : 0) + (hidden ? "  (hidden)" : "") + "##" + std::to_string(subject.id);
}

bool SubjectListed(const legacy::Subject& subject, bool showHidden, std::string_view filter)
{
    if (SubjectHidden(subject) && !showHidden)
        return false;
    // The stored name is searched, mark included, so with hidden subjects shown the filter "!"
    // finds them.
    return filter.empty() || ToLower(subject.name).find(ToLower(std::string(filter))) != std::string::npos;
}

std::string SubjectNameTyped(std::string_view before, std::string_view typed)
{
    // The mark comes from the old name because the box never showed it: "!Art" retyped as "Music"
    // gives "!Music". Clearing the box leaves "!" alone, which the window's Save button treats as
    // no name.
    const bool hidden = !before.empty() && before[0] == '!';
    return (hidden ? "!" : "") + std::string(typed);
}

}
