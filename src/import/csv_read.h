#pragma once
// Reading the CSV and tab-separated files that schools export from their pupil-management
// systems: the text's encoding, its rows and fields, headings in a comparable form, the
// header row found by a keyword, the attendance file keyed by UPN with four figures, and the
// assessment file keyed by UPN with a result and a judgement per subject. Matching UPNs to
// pupils and writing anything is the callers' work.
// Pure logic: no ImGui, no qm::App.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::import {

/// The headings (normalised) of a UPN column, the first that a file has winning.
inline constexpr std::string_view kUpnAliases = "ref|upn|upnnationaluniquepupilnumber|uniquepupilnumber|upnnumber|"
                                                "reference|pupilupn";

/// The bytes of a file as UTF-8: UTF-16 with either byte-order mark, UTF-8 with or without
/// one, and anything else that isn't well-formed UTF-8 read as Windows-1252.
[[nodiscard]] std::string DecodeText(std::string_view bytes);

/// The rows of a text and their fields. The separator is a TAB when the first line holds one,
/// else a comma. Double quotes quote a part of a field (two in a row inside make one); a quoted
/// part may hold separators and line ends. CR, CR LF and LF end rows; a no-break space outside
/// quotes becomes a space.
[[nodiscard]] std::vector<std::vector<std::string>> SplitRows(std::string_view text);

/// Whether every cell of a row is empty after trimming.
[[nodiscard]] bool IsBlankRow(const std::vector<std::string>& row);

/// A heading made comparable: ASCII letters lower-cased; spaces, apostrophes, plus signs,
/// colons, brackets, hyphens, question marks and double quotes removed; trimmed.
[[nodiscard]] std::string NormaliseHeading(std::string_view heading);

/// A table whose header row was found by a keyword.
struct HeadedTable {
    std::vector<std::string> headings;           // normalised; empty when no header row was found
    std::vector<std::vector<std::string>> rows;  // the non-blank rows after it, cells as read
};

/// Finds the header row: the first non-blank row with a cell that, lower-cased, contains one
/// of `keywords`. Rows before it are dropped; every later non-blank row is a data row.
[[nodiscard]] HeadedTable ReadHeadedTable(std::string_view bytes, const std::vector<std::string>& keywords);

/// The trimmed cell of `row` in the column of the first alias ("|"-separated, in order) that a
/// heading equals; empty when none does or the row is shorter.
[[nodiscard]] std::string CellByAliases(const HeadedTable& table, const std::vector<std::string>& row, std::string_view aliases);

/// One row of an attendance file: sessions (or days) attended, late, unauthorised absences
/// and sessions possible. A figure is there only when its column was found and its cell
/// starts with a number; a cell such as "N/A" gives none, so the pupil's figure stays.
struct AttendanceRow {
    std::string upn; // upper-cased, never empty
    std::optional<int> present;
    std::optional<int> late;
    std::optional<int> unauthorised;
    std::optional<int> total;
};

/// The rows of an attendance file that have a UPN, in file order. An empty list comes with
/// "There's no header row with a UPN column." or "No rows with a UPN were found." in `error`
/// when one is given.
[[nodiscard]] std::vector<AttendanceRow> ReadAttendanceCsv(std::string_view bytes, std::string* error = nullptr);

/// What an assessment file says of one subject for one pupil.
struct AssessmentEntry {
    std::optional<std::string> result; // as written; present but empty for "null"
    std::optional<int> judgement;      // 0 "null", 1 below, 2 at, 3 above
};

/// One row of an assessment file.
struct AssessmentRow {
    std::string upn;                                 // upper-cased, never empty
    std::map<std::string, AssessmentEntry> subjects; // by subject key; only keys with something
};

/// The rows of an assessment file that have a UPN, in file order. An empty list comes with
/// "There's no header row with a UPN column." or "No rows with a UPN were found." in `error`
/// when one is given.
[[nodiscard]] std::vector<AssessmentRow> ReadAssessmentCsv(std::string_view bytes, std::string* error = nullptr);

/// The eighteen subject keys, in the order an assessment file's columns are read.
[[nodiscard]] const std::vector<std::string>& SubjectKeys();

/// The subject key of a subject's name or a heading ("English > Reading" gives "reading",
/// "Maths (KS2)" gives "maths"); empty for a name it doesn't know.
[[nodiscard]] std::string SubjectKey(std::string_view name);

}
