#pragma once
// Saved CSV formats: the column matches a teacher chose for one school system's files, kept
// by name for a school on this computer, so that a later file with the same headings opens
// with them. The ten pupil fields' labels, keys and descriptions; how a format is made from a
// table, fits a table and is applied to one; its file's name and JSON; and the wizard's texts
// for a column.
// Pure logic: no ImGui, no qm::App.

#include "import/pupil_table.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm::import {

/// One pupil field as the wizard shows it, in ColumnMap order.
struct PupilFieldInfo {
    const char* label;
    const char* key;
    const char* description;
};
[[nodiscard]] const PupilFieldInfo& FieldInfo(int field);

/// A saved format.
struct CsvFormat {
    std::string name;
    bool noHeadings = false;
    std::vector<std::string> headings;          // normalised, in column order
    std::map<std::string, std::string> columns; // field key -> normalised heading

    /// 2 when the table's headings are the format's in any order, 1 when it has every heading
    /// the format matched (and others), 0 when it lacks one; a format without headings fits
    /// (1) any table with as many columns, never with 2.
    [[nodiscard]] int Fits(const CsvTable& table) const;
};

/// The format of the current matches: every heading of the table and each field matched to one.
[[nodiscard]] CsvFormat MakeCsvFormat(std::string name, const CsvTable& table, const ColumnMap& map, bool noHeadings);

/// The column map a format gives a table: each field the format matched gets the first column
/// with the same normalised heading; nothing is matched by content.
[[nodiscard]] ColumnMap ApplyCsvFormat(const CsvFormat& format, const CsvTable& table);

/// The formats file's text: an indented JSON array, members in the order name, noHeadings,
/// headings, columns, and a final line break.
[[nodiscard]] std::string WriteCsvFormats(const std::vector<CsvFormat>& formats);

/// The formats of a file's text; none when it isn't a JSON array. Elements without a name are
/// dropped.
[[nodiscard]] std::vector<CsvFormat> ReadCsvFormats(std::string_view text);

/// The formats file's name for a school code: "csv-formats-" + its ASCII letters and digits
/// lower-cased ("school" when none) + ".json".
[[nodiscard]] std::string CsvFormatsFileName(std::string_view schoolCode);

/// The first non-empty cell of a column among the data rows, cut to its first 26 bytes and
/// "..." when longer than 28 (never inside a character).
[[nodiscard]] std::string CsvColumnExample(const CsvTable& table, int column);

/// "(none)" outside the headings, else the heading followed by "   e.g. " and the example.
[[nodiscard]] std::string CsvColumnLabel(const CsvTable& table, int column);

/// At most `bytes` bytes of UTF-8 text, cut before a character that would not fit whole.
[[nodiscard]] std::string CutUtf8(std::string_view text, size_t bytes);

/// A format's name as typed: trailing, then leading spaces removed.
[[nodiscard]] std::string FormatName(std::string_view typed);

}
