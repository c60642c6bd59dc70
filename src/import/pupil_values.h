#pragma once
// The small readers that turn the loose texts of pupil files and forms into the values a pupil
// record holds: a tidy name, a date of birth, a pronoun code (read, or guessed from the
// forename: first from the school's own pupils, then from the built-in forenames), a year
// group and one of the school's classes.
// Pure logic: no ImGui, no qm::App.

#include "import/pupil_rows.h"
#include "school/school_records.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qm::import {

/// Year-group number of a text that isn't a year group.
inline constexpr int kNoYearGroup = -99;

/// A name with surrounding space trimmed, each word (after a space, apostrophe or hyphen)
/// capitalised and the rest of it lower-cased (ASCII letters only), doubled separators
/// dropped: "SMITH-JONES" gives "Smith-Jones", "van  der  berg" "Van Der Berg". With `mcRule`,
/// a leading "Mc" stays with the next letter capitalised ("MCDONALD" gives "McDonald").
[[nodiscard]] std::string TidyName(std::string_view text, bool mcRule);

/// Reads a date as people write it ("21/03/2018", "21.3.18", "21-Mar-2018", "21 March 2018",
/// "2018-03-21", the last with anything such as a time after it) into "YYYY-MM-DD"; the order
/// is always day, month, year, and a two-digit year up to 60 is in the 2000s. Empty when it
/// isn't a date of the calendar in 1900-2100 ("31/02/2019" isn't one).
[[nodiscard]] std::string ParseDate(std::string_view text);

/// The pronoun code a sex or pronoun text gives by its first letter (b, h, m: 0 He; f, g, s:
/// 1 She; t: 2 They); -1 for anything else.
[[nodiscard]] int PronounsFromText(std::string_view text);

/// A forename's lookup key: trimmed, lower-cased, cut at the first space or hyphen.
[[nodiscard]] std::string ForenameKey(std::string_view forename);

/// The pronouns the built-in forenames give a forename: 0 He, 1 She, -1 unknown. Allocates
/// nothing.
[[nodiscard]] int GuessPronouns(std::string_view forename);

/// The school's own pupils' pronouns by forename key: 0 He, 1 She, or -2 where the school
/// has the name for pupils of different pronouns (or for They).
using SchoolForenameMap = std::unordered_map<std::string, int>;

[[nodiscard]] SchoolForenameMap SchoolForenames(const std::vector<legacy::Student>& pupils);

/// Gives the rows whose pronouns are missing or guessed the school's own answer for their
/// forename (none where the school's is ambiguous); rows the school doesn't know keep the
/// built-in guess. Counts the guessed rows again.
void ApplySchoolForenames(PupilRows& rows, const SchoolForenameMap& forenames);

/// `text` without its space characters.
[[nodiscard]] std::string RemoveSpaces(std::string_view text);

/// A year group: its number ("Year 6", "Y6", "yr 6", "6"), 0 for reception or foundation, -1
/// nursery ("N", "N2"), -2 the first nursery year ("N1"); kNoYearGroup for anything else.
[[nodiscard]] int ParseYearGroup(std::string_view text);

/// The school's classes made ready for matching the rows of a file: hidden ones left out,
/// each with its names (its name, then its other names) without spaces and lower-cased, and
/// its year. Made once for a file instead of once a row.
class SchoolClasses {
public:
    explicit SchoolClasses(const std::vector<legacy::Form>& classes);

    struct Class {
        int id = 0;
        int year = 0;
        std::vector<std::string> names;
    };
    [[nodiscard]] const std::vector<Class>& Classes() const { return m_classes; }

private:
    std::vector<Class> m_classes;
};

/// The id of the first of the school's classes (hidden ones left out) that a file's class
/// text names, by its name or one of its other names; 0 for none.
[[nodiscard]] int MatchClass(std::string_view classText, std::string_view yearText, const std::vector<legacy::Form>& classes);
[[nodiscard]] int MatchClass(std::string_view classText, std::string_view yearText, const SchoolClasses& classes);

/// Whether a class's name matches the file's class text `a` (spaces removed, lower-cased)
/// with the year text `b` as MatchClass reduces it.
[[nodiscard]] bool ClassNameMatches(std::string_view name, std::string_view a, std::string_view b);

/// Sets the row's class from its class text, else the only class of its year group (with
/// classFromYear set).
void PlaceInClass(PupilRow& row, const std::vector<legacy::Form>& classes);
void PlaceInClass(PupilRow& row, const SchoolClasses& classes);

/// Guesses the row's pronouns from its forename when it has none.
void GuessMissingPronouns(PupilRow& row);

}
