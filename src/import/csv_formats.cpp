/*
 * Turns the column matches of one table into a named format and back again, with normalised
 * headings as the link between the two. MakeCsvFormat copies the matches out of a ColumnMap, Fits
 * judges how well a format suits another table, and ApplyCsvFormat rebuilds a ColumnMap for that
 * table. WriteCsvFormats and ReadCsvFormats carry a list of formats through JSON text, while
 * reading and writing the file itself is left to the caller. The field keys in kFields hold these
 * steps together, as they name the matches both in memory and in the text.
 */
#include "import/csv_formats.h"

#include "foundation/json.h"
#include "foundation/text.h"
#include "import/csv_read.h"

#include <algorithm>

namespace qm::import {

namespace {

// The position in this table is the field number: the same number indexes ColumnMap's columns, so
// the two orders must change together. The second text is the key written to saved formats; if one
// is renamed, ApplyCsvFormat no longer finds the matches stored under the old key.
constexpr PupilFieldInfo kFields[kPupilFieldCount] = {
    { "UPN", "upn", "The unique pupil number: pupils already in the school are matched by it." },
    { "Forename", "forename", "The legal first name." },
    { "Known as", "knownas", "The name used in reports (the forename when there's none)." },
    { "Surname", "surname", "The family name." },
    { "Whole name", "name", "\"Surname, Forename\" or \"Forename Surname\" in one column, when there are no separate ones." },
    { "Pronouns or sex", "pronouns", "He/she/they, M/F, boy/girl... Guessed from the forename when there's none." },
    { "Date of birth", "dob", "Any usual date form." },
    { "Class", "class", "The class or registration group, matched to the school's classes (and their other names)." },
    { "Year group", "year", "Used to place a pupil when the class doesn't match." },
    { "E-mail", "email", "A contact address." },
};

// Gives one entry per column, repeats and empty ones included, so a position in the result is also
// a column number of the table.
std::vector<std::string> NormalisedHeadings(const CsvTable& table)
{
    std::vector<std::string> headings;
    headings.reserve(table.headings.size());
    for (const std::string& heading : table.headings)
        headings.push_back(NormaliseHeading(heading));
    return headings;
}

json::Value TextArray(const std::vector<std::string>& texts)
{
    json::Value array = json::Value::MakeArray();
    for (const std::string& text : texts)
        array.Append(json::Value::MakeString(text));
    return array;
}

}

const PupilFieldInfo& FieldInfo(int field)
{
    // A number out of range gives the nearest end of the table: -1 gives the UPN entry.
    return kFields[std::clamp(field, 0, int(kPupilFieldCount) - 1)];
}

int CsvFormat::Fits(const CsvTable& table) const
{
    std::vector<std::string> theirs = NormalisedHeadings(table);
    if (noHeadings)
        return theirs.size() == headings.size() ? 1 : 0;
    // One missing heading rejects the table, because the field matched to it would have no column.
    // Headings that no field uses can only lower the answer from 2 to 1.
    for (const auto& [key, heading] : columns) {
        if (std::find(theirs.begin(), theirs.end(), heading) == theirs.end())
            return 0;
    }
    std::vector<std::string> ours = headings;
    std::sort(theirs.begin(), theirs.end());
    std::sort(ours.begin(), ours.end());
    // Both lists are sorted copies, so column order doesn't count but repeats do: upn, name, name
    // against upn, name gives 1.
    return theirs == ours ? 2 : 1;
}

CsvFormat MakeCsvFormat(std::string name, const CsvTable& table, const ColumnMap& map, bool noHeadings)
{
    CsvFormat format;
    format.name = std::move(name);
    format.noHeadings = noHeadings;
    format.headings = NormalisedHeadings(table);
    for (int field = 0; field < kPupilFieldCount; ++field) {
        const int column = map.column[size_t(field)];
        // A negative column means an unmatched field, so the sign is tested before the cast to
        // size_t. Such a field gets no entry at all, and ApplyCsvFormat skips it.
        if (column >= 0 && size_t(column) < format.headings.size())
            format.columns[kFields[field].key] = format.headings[size_t(column)];
    }
    return format;
}

ColumnMap ApplyCsvFormat(const CsvFormat& format, const CsvTable& table)
{
    ColumnMap map;
    const std::vector<std::string> headings = NormalisedHeadings(table);
    for (int field = 0; field < kPupilFieldCount; ++field) {
        const auto stored = format.columns.find(kFields[field].key);
        if (stored == format.columns.end())
            continue;
        // The heading decides, not the old position: a field saved with upn from column 0 gets
        // column 2 when the headings are surname, forename, upn.
        const auto found = std::find(headings.begin(), headings.end(), stored->second);
        if (found != headings.end())
            map.column[size_t(field)] = int(found - headings.begin());
    }
    return map;
}

std::string WriteCsvFormats(const std::vector<CsvFormat>& formats)
{
    json::Value array = json::Value::MakeArray();
    for (const CsvFormat& format : formats) {
        // std::map keeps the columns in ascending order of key.
        json::Value columns = json::Value::MakeObject();
        for (const auto& [key, heading] : format.columns)
            columns.Set(key, json::Value::MakeString(heading));
        array.Append(json::Value::MakeObject()
                         .Set("name", json::Value::MakeString(format.name))
                         .Set("noHeadings", json::Value(format.noHeadings))
                         .Set("headings", TextArray(format.headings))
                         .Set("columns", std::move(columns)));
    }
    std::string text;
    json::Value::WritePretty(text, array, 0);
    text += '\n';
    return text;
}

std::vector<CsvFormat> ReadCsvFormats(std::string_view text)
{
    std::vector<CsvFormat> formats;
    json::Value root;
    if (!json::Parse(text, root) || root.kind != json::KindArray)
        return formats;
    for (const json::Value& element : root.items) {
        CsvFormat format;
        format.name = element.Get("name").Text();
        if (format.name.empty())
            continue;
        format.noHeadings = element.Get("noHeadings").Text() == "true";
        for (const json::Value& heading : element.Get("headings").items)
            format.headings.push_back(heading.Text());
        const json::Value& columns = element.Get("columns");
        if (columns.kind == json::KindObject) {
            // Keys and values are parallel lists paired by index. A key that kFields doesn't have
            // is kept too: ApplyCsvFormat never looks it up, but Fits still asks for its heading.
            for (size_t i = 0; i < columns.keys.size(); ++i)
                format.columns[columns.keys[i]] = columns.values[i].Text();
        }
        formats.push_back(std::move(format));
    }
    return formats;
}

std::string CsvFormatsFileName(std::string_view schoolCode)
{
    std::string kept;
    for (char c : schoolCode) {
        // Other characters are dropped, so no dot or slash of the code reaches the file name:
        // "AB-1" gives "csv-formats-ab1.json".
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            kept += c;
        else if (c >= 'A' && c <= 'Z')
            kept += char(c - 'A' + 'a');
    }
    return "csv-formats-" + (kept.empty() ? std::string("school") : kept) + ".json";
}

std::string CutUtf8(std::string_view text, size_t bytes)
{
    size_t end = 0;
    while (end < text.size()) {
        const size_t next = end + Utf8Length(text, end);
        // The limit is tested before a character is accepted, so end stays on a boundary: with 26
        // bytes allowed and 25 used, a two-byte character is left out.
        if (next > bytes)
            break;
        end = next;
    }
    return std::string(text.substr(0, end));
}

std::string CsvColumnExample(const CsvTable& table, int column)
{
    if (column < 0)
        return {};
    for (const std::vector<std::string>& row : table.rows) {
        if (size_t(column) >= row.size() || row[size_t(column)].empty())
            continue;
        // A cell of 28 bytes is shown whole; one of 29 becomes at most 26 bytes and three dots, so
        // the result never exceeds 29 bytes.
        const std::string& cell = row[size_t(column)];
        // Cut on a character's boundary, so that a name in another alphabet stays readable.
        return cell.size() > 28 ? CutUtf8(cell, 26) + "..." : cell;
    }
    return {};
}

std::string CsvColumnLabel(const CsvTable& table, int column)
{
    if (column < 0 || size_t(column) >= table.headings.size())
        return "(none)";
    std::string label = table.headings[size_t(column)];
    const std::string example = CsvColumnExample(table, column);
    if (!example.empty())
        label += "   e.g. " + example;
    return label;
}

std::string FormatName(std::string_view typed)
{
    const size_t end = typed.find_last_not_of(' ');
    if (end == std::string_view::npos)
        return {};
    typed = typed.substr(0, end + 1);
    // A character other than a space is known to exist here, so the search for the first one can't
    // fail.
    return std::string(typed.substr(typed.find_first_not_of(' ')));
}

}
