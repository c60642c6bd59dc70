#pragma once
// Pupil files as tables: a CSV or tab-separated file read into headings and rows, its columns
// matched to the ten pupil fields (by heading aliases, then by what the cells hold), and the
// pupil rows built from it; and pasted text or a text file of one pupil a line.
// Pure logic: no ImGui, no qm::App.
//
//   ReadPupilText(bytes)            a table when its first line names pupil columns:
//   |-- ReadCsvTable(bytes)         DecodeText -> SplitRows -> the header row
//   |-- MatchColumns(table)         aliases by NormaliseHeading, then a sample of 30 rows
//   |-- RowsFromTable(table, map)   TidyName, ParseDate, PlaceInClass, GuessPronouns

#include "import/pupil_rows.h"
#include "school/school_records.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qm::import {

/// A pupil file read as a table.
struct CsvTable {
    std::vector<std::string> headings;           // one a column, as written ("Column N" for blank ones)
    std::vector<std::vector<std::string>> rows;  // the data rows in file order, cells as read
    bool hasHeaderRow = false;
    std::string error;                           // empty on success
};

/// The ten pupil fields a column can hold, in the order of ColumnMap.
enum PupilField : int {
    kUpnField,
    kForenameField,
    kKnownasField,
    kSurnameField,
    kNameField,     // a whole name in one column
    kPronounsField,
    kDobField,
    kClassField,
    kYearField,
    kEmailField,
    kPupilFieldCount,
};

/// Which column holds which pupil field.
struct ColumnMap {
    std::array<int, kPupilFieldCount> column;           // -1: no column
    std::array<bool, kPupilFieldCount> foundByContents; // chosen by sampling the cells

    ColumnMap()
    {
        column.fill(-1);
        foundByContents.fill(false);
    }
};

/// Reads a file into a table. With `noHeadings` every row is a pupil and the headings are
/// "Column 1" onwards; otherwise the header row is the first with a cell naming "name",
/// "gender", "pronoun" or "upn" (the first row when none does). "The file is empty." when
/// no row holds anything.
[[nodiscard]] CsvTable ReadCsvTable(std::string_view bytes, bool noHeadings);

/// Matches the table's columns to the pupil fields, first by their headings, then (for the
/// UPN, e-mail, date of birth, pronouns, class and year group) by the first 30 rows' cells.
[[nodiscard]] ColumnMap MatchColumns(const CsvTable& table, const std::vector<legacy::Form>& classes);

/// The pupils of a table's rows by the column map; rows without a forename are left out.
[[nodiscard]] PupilRows RowsFromTable(const CsvTable& table, const ColumnMap& map, const std::vector<legacy::Form>& classes);

/// Pasted text or a text file: a table when its first line names pupil columns, otherwise one
/// pupil a line ("Surname, Forename" or "Forename Surname"), all in `pastedClassId`.
[[nodiscard]] PupilRows ReadPupilText(std::string_view bytes, const std::vector<legacy::Form>& classes, int pastedClassId);

/// Whether a cell is one of the words for a sex or pronouns ("m", "female", "she/her", ...).
[[nodiscard]] bool IsPronounWord(std::string_view cell);

}
