#pragma once
// What markup in a section is read against: the pupil, the section's subject, the class, the
// report set, the school and its staff, and the attendance figures; and the values of the
// field tags. Pure logic: no ImGui, no qm::App.
//
// Everything here only reads its inputs and constant tables, so the output worker expands its
// own copy of the class while the UI thread expands the open class.

#include "school/class_data.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// Everything a tag can stand for. Refers to the pupil record without owning it.
struct MarkupContext {
    const Pupil* pupil = nullptr;  // none: every pupil field is empty
    std::string subject;           // the section's title
    std::string language;
    std::string country;
    std::string form;              // the class name
    std::string year;
    std::string report;            // the report set's name
    std::string school;
    std::string head;
    std::string deputy;
    std::vector<std::string> teachers;
    bool surnameFirst = true;      // full names as "Surname, Forename"
    bool sessions = false;         // [sessions] says "sessions", else "days"
    std::string date;              // "YYYY-MM-DD"; empty or malformed: today
    std::int32_t attendance[4] = { 0, 0, 0, 0 }; // attended, late, unauthorised, total
    bool operator==(const MarkupContext&) const = default; // the pupil by its address
};

/// The context of one section of one pupil; either position may be out of range.
MarkupContext MakeMarkupContext(const ClassData& data, const SchoolInfo& school, int pupil, int section,
    bool surnameFirst);

namespace markup {

/// The pupil's full name: "Surname, Forename" or "Forename Surname"; the forename alone without
/// a surname.
std::string FullName(const MarkupContext& context);
/// The known-as name, or the forename.
std::string KnownAsName(const MarkupContext& context);
/// "A", "A and B", "A, B and C".
std::string JoinNames(const std::vector<std::string>& names);
/// A number with at most one decimal: 50 gives "50", 33.333 gives "33.3".
std::string FormatPercent(double number);
/// The text of an attendance tag, or empty when `name` is not one.
std::string AttendanceField(std::string_view name, const std::int32_t attendance[4]);
/// Reads "YYYY-MM-DD"; false when it isn't a date.
bool ParseIsoDate(std::string_view text, int& year, int& month, int& day);
/// The text of a `date`, `dob` or `age` tag with the format (lower case).
std::string DateField(std::string_view name, std::string_view format, const MarkupContext& context);

/// Replaces every occurrence of `search` in `text`, ASCII letters matched without regard to
/// case, going on after each inserted replacement. An empty `search` changes nothing.
void ReplaceAllNoCase(std::string& text, std::string_view search, std::string_view replacement);

/// The text with its field tags (names, staff, class, dates, ages, attendance) replaced by
/// their values, for page elements, headers and footers, output file names and fill-in texts
/// that have no runs. With `pronouns`, choice tags become the pupil's pronouns as well. Tags
/// it doesn't name (formatting, pictures, [subject]) stay as written.
[[nodiscard]] std::string ExpandField(std::string_view text, const MarkupContext& context, bool pronouns);

}

}
