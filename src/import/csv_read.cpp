// Reading exported CSV files: DecodeText turns the file's bytes into UTF-8, SplitRows walks
// the text once into rows of fields, ReadHeadedTable finds the header row by a keyword and
// ReadAttendanceCsv and ReadAssessmentCsv read the columns of each row by their aliases.
//
//   ReadAssessmentCsv(bytes)
//   |-- ReadHeadedTable(bytes, {"upn", "ref", "reference"})
//   |   |-- DecodeText()  -> SplitRows()  -> NormaliseHeading() on the header row
//   |-- for each row: CellByAliases(UPN aliases), then per subject key its result and
//       judgement columns ("result" + key, key + "_judgement")

#include "import/csv_read.h"

#include "foundation/text.h"

#include <array>
#include <climits>
#include <cstdint>

namespace qm::import {

namespace {


// Aliases are written as NormaliseHeading leaves a heading, so "Sessions Present" is found as
// "sessionspresent". Their order is a ranking: when a file has several of these columns,
// CellByAliases takes the alias listed first. A new alias with a capital or a space would never
// match.
constexpr std::string_view kPresentAliases = "presentaea|attended|present|currentattendancedetailssessionsattended|"
                                             "sessionsattendedtodate|sessionspresent|presentrcmarks|presentaeaorattended|"
                                             "presentsessions";
// The columns are alternatives and are not added up: with both "lateboth" and "latebeforereg" in a
// file, only "lateboth" is read.
constexpr std::string_view kLateAliases = "late|lates|lateboth|lateafterreg|latesessionstodate|latebeforereg|latesbeforereg";
// Not "absentsessions": absent sessions count the authorised absences too, so the pupil's
// unauthorised figure would come out too large.
constexpr std::string_view kUnauthorisedAliases = "unauthorised|unauthorisedabsences|unauthorisedabsence|"
                                                  "unauthorisedabsencestodate|ua|unauthabsentrcstudents|"
                                                  "unauthorisedabsencescount";
constexpr std::string_view kTotalAliases = "total|all|sessions|totalsessions|sessionsavailable|"
                                           "currentattendancedetailspossiblesessions|possible|possiblesessionstodate|"
                                           "possiblesessions|totalpossiblesessions";

// A figure: the whole number at the start of the cell (a long run of digits saturates), none
// when the cell doesn't start with a digit.
std::optional<int> Figure(std::string_view cell)
{
    // A sign or a leading space gives no figure either, so callers pass a trimmed cell. What
    // follows the digits is ignored: "95%" gives 95 and "12.5" gives 12.
    if (cell.empty() || cell[0] < '0' || cell[0] > '9')
        return std::nullopt;
    int value = 0;
    for (char c : cell) {
        if (c < '0' || c > '9')
            break;
        // The limit is tested before multiplying, because signed overflow is undefined. With a
        // 32-bit int it is 214748363, and 214748363 * 10 + 9 still fits. Once value is INT_MAX it
        // stays above the limit, so further digits leave it unchanged.
        value = value > (INT_MAX - 9) / 10 ? INT_MAX : value * 10 + (c - '0');
    }
    return value;
}

// Bytes 80 to 9F of Windows-1252; the five it leaves undefined keep their own value.
constexpr std::array<std::uint16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D,
    0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A,
    0x0153, 0x009D, 0x017E, 0x0178,
};

std::string DecodeUtf16(std::string_view bytes, bool bigEndian)
{
    std::string out;
    out.reserve(bytes.size());
    const size_t units = bytes.size() / 2; // an odd last byte is ignored
    auto unitAt = [&](size_t i) {
        // The cast to an unsigned byte comes first, as a plain char may be negative and would
        // spread its sign bits over the other half of the unit.
        const auto first = std::uint8_t(bytes[2 * i]);
        const auto second = std::uint8_t(bytes[2 * i + 1]);
        return bigEndian ? std::uint32_t(first << 8 | second) : std::uint32_t(second << 8 | first);
    };
    for (size_t i = 0; i < units; ++i) {
        const std::uint32_t unit = unitAt(i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const std::uint32_t low = unitAt(i + 1);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits. For D83D DE00 that is 3D * 400 + 200 + 10000 =
                // 1F600, all in hexadecimal.
                AppendUtf8(out, (unit - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000);
                // The low half is used up here; without this step it would be read again as a lone
                // surrogate.
                ++i;
                continue;
            }
        }
        // A surrogate without its partner can't be written as UTF-8: the replacement
        // character stands for it, and the unit after it is read as itself.
        if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, 0xFFFD);
            continue;
        }
        AppendUtf8(out, unit);
    }
    return out;
}

// Every sequence has a UTF-8 bit pattern and the last one is complete.
bool LooksLikeUtf8(std::string_view bytes)
{
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = std::uint8_t(bytes[i]);
        size_t following = 0;
        if (lead < 0x80)
            following = 0;
        else if ((lead & 0xE0) == 0xC0)
            following = 1;
        else if ((lead & 0xF0) == 0xE0)
            following = 2;
        else if ((lead & 0xF8) == 0xF0)
            following = 3;
        else
            return false;
        // The last sequence must be complete.
        if (i + following >= bytes.size())
            return false;
        // This test is what tells most accented Windows-1252 text apart: E9 followed by the letter
        // "e" announces two more bytes, but 65 isn't of the form 10xxxxxx, so the text is refused.
        for (size_t k = 1; k <= following; ++k) {
            if ((std::uint8_t(bytes[i + k]) & 0xC0) != 0x80)
                return false;
        }
        i += following + 1;
    }
    return true;
}

// The pieces are views into `aliases`, so that text must outlive them. Empty pieces are left out,
// and a text without a bar comes back as one alias, which lets ReadAssessmentCsv pass a single
// heading to CellByAliases.
std::vector<std::string_view> SplitAliases(std::string_view aliases)
{
    std::vector<std::string_view> out;
    size_t start = 0;
    while (start <= aliases.size()) {
        size_t bar = aliases.find('|', start);
        if (bar == std::string_view::npos)
            bar = aliases.size();
        if (bar > start)
            out.push_back(aliases.substr(start, bar - start));
        // After the last piece bar equals the size, so start goes one past it and ends the loop.
        start = bar + 1;
    }
    return out;
}

bool HasHeading(const HeadedTable& table, std::string_view heading)
{
    for (const std::string& each : table.headings) {
        if (each == heading)
            return true;
    }
    return false;
}

}

// A row without cells counts as blank too, and so does a line of nothing but separators.
bool IsBlankRow(const std::vector<std::string>& row)
{
    for (const std::string& cell : row) {
        if (!TrimmedView(cell).empty())
            return false;
    }
    return true;
}

// The byte-order marks are tested first and removed, since a mark left in place would become part
// of the first heading. The UTF-8 test comes before the Windows-1252 reading because the latter
// accepts any bytes and so has to be the last choice.
std::string DecodeText(std::string_view bytes)
{
    if (bytes.size() >= 2 && std::uint8_t(bytes[0]) == 0xFF && std::uint8_t(bytes[1]) == 0xFE)
        return DecodeUtf16(bytes.substr(2), false);
    if (bytes.size() >= 2 && std::uint8_t(bytes[0]) == 0xFE && std::uint8_t(bytes[1]) == 0xFF)
        return DecodeUtf16(bytes.substr(2), true);
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        return std::string(bytes.substr(3));
    if (bytes.empty())
        return {};
    if (LooksLikeUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        const auto byte = std::uint8_t(c);
        // Outside 80 to 9F a Windows-1252 byte equals its Unicode code point, so E9 becomes
        // U+00E9; within that range the table decides, and 80 becomes U+20AC.
        AppendUtf8(out, byte >= 0x80 && byte <= 0x9F ? kWindows1252High[byte - 0x80] : byte);
    }
    return out;
}

// Walks the text once with two states, inside and outside quotes. Line ends and separators count
// only outside, so a quote that is never closed takes the rest of the text into its field.
std::vector<std::vector<std::string>> SplitRows(std::string_view text)
{
    const size_t lineEnd = text.find_first_of("\r\n");
    const std::string_view firstLine = text.substr(0, lineEnd);
    // The choice is made once for the whole text, from the characters up to the first line end,
    // and quotes are not considered: a tab inside a quoted heading counts as well.
    const char separator = firstLine.find('\t') != std::string_view::npos ? '\t' : ',';

    std::vector<std::vector<std::string>> rows;
    std::vector<std::string> row;
    std::string field;
    bool quoted = false;
    // Tells whether the current row has anything yet, even an empty quoted field or a lone
    // separator, so that the last row is kept when no line end follows it.
    bool started = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    // Skips the second quote of the pair, which would otherwise close the quoted
                    // part.
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == '"') {
            // Quotes may open in the middle of a field, and the text around them is joined:
            // ab"c,d"e gives the one field abc,de.
            quoted = true;
            started = true;
        } else if (c == separator) {
            row.push_back(std::move(field));
            // A moved-from string has no promised content, so it is cleared before the next field
            // is collected.
            field.clear();
            started = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            // An empty line therefore gives a row with one empty field, which ReadHeadedTable
            // later drops as blank.
            row.push_back(std::move(field));
            field.clear();
            rows.push_back(std::move(row));
            row.clear();
            started = false;
        } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            // The two bytes C2 A0 are the no-break space in UTF-8, so the text has to be decoded
            // before it comes here.
            field += ' ';
            ++i;
            started = true;
        } else {
            field += c;
            started = true;
        }
    }
    // Text that ends with a line end has started false at this point and gets no extra empty row.
    if (started || !field.empty()) {
        row.push_back(std::move(field));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Works byte by byte on ASCII only, so the bytes of other letters pass unchanged. Underscores
// stay, which the "_judgement" headings need: "Late (Before Reg)" gives "latebeforereg", and
// "Maths_Judgement" gives "maths_judgement".
std::string NormaliseHeading(std::string_view heading)
{
    std::string out;
    out.reserve(heading.size());
    for (char c : heading) {
        if (c == ' ' || c == '\'' || c == '+' || c == ':' || c == '(' || c == ')' || c == '-' || c == '?' || c == '"')
            continue;
        out += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return TrimSpace(out);
}

HeadedTable ReadHeadedTable(std::string_view bytes, const std::vector<std::string>& keywords)
{
    HeadedTable table;
    bool found = false;
    // The decoded text lives only until the loop is set up, which is enough because SplitRows
    // returns strings of its own. Each row is taken by reference, so it can be moved into the
    // table.
    for (std::vector<std::string>& row : SplitRows(DecodeText(bytes))) {
        if (IsBlankRow(row))
            continue;
        if (found) {
            table.rows.push_back(std::move(row));
            continue;
        }
        for (const std::string& cell : row) {
            const std::string lower = ToLower(cell);
            for (const std::string& keyword : keywords) {
                // Only the cell is lower-cased, so keywords must be given in lower case. A part of
                // the cell is enough here, whereas CellByAliases later wants the whole normalised
                // heading to be equal.
                if (lower.find(keyword) != std::string::npos)
                    found = true;
            }
        }
        if (!found)
            continue;
        for (const std::string& cell : row)
            table.headings.push_back(NormaliseHeading(cell));
    }
    return table;
}

// The alias loop is the outer one, so alias order beats column order: with the columns upn, ref
// and the UPN aliases, the ref column is read because "ref" is listed first.
std::string CellByAliases(const HeadedTable& table, const std::vector<std::string>& row, std::string_view aliases)
{
    for (std::string_view alias : SplitAliases(aliases)) {
        for (size_t column = 0; column < table.headings.size(); ++column) {
            if (table.headings[column] != alias)
                continue;
            // The first column that matches settles it, even when its cell is empty; later aliases
            // are not tried for that row.
            return column < row.size() ? TrimSpace(row[column]) : std::string();
        }
    }
    return {};
}

std::vector<AttendanceRow> ReadAttendanceCsv(std::string_view bytes, std::string* error)
{
    const HeadedTable table = ReadHeadedTable(bytes, { "upn", "ref", "reference" });
    if (table.headings.empty()) {
        if (error)
            *error = "There's no header row with a UPN column.";
        return {};
    }
    std::vector<AttendanceRow> rows;
    for (const std::vector<std::string>& cells : table.rows) {
        AttendanceRow row;
        row.upn = ToUpper(CellByAliases(table, cells, kUpnAliases));
        // Rows without a UPN, such as a line of totals, are passed over and not reported as
        // errors.
        if (row.upn.empty())
            continue;
        // A missing column and an empty cell both arrive as empty text, and Figure gives no value
        // for either, so they are never taken for zero.
        row.present = Figure(CellByAliases(table, cells, kPresentAliases));
        row.late = Figure(CellByAliases(table, cells, kLateAliases));
        row.unauthorised = Figure(CellByAliases(table, cells, kUnauthorisedAliases));
        row.total = Figure(CellByAliases(table, cells, kTotalAliases));
        rows.push_back(std::move(row));
    }
    // The message is written only on failure; after a successful read `error` keeps what it held
    // before.
    if (rows.empty() && error)
        *error = "No rows with a UPN were found.";
    return rows;
}

std::vector<AssessmentRow> ReadAssessmentCsv(std::string_view bytes, std::string* error)
{
    const HeadedTable table = ReadHeadedTable(bytes, { "upn", "ref", "reference" });
    if (table.headings.empty()) {
        if (error)
            *error = "There's no header row with a UPN column.";
        return {};
    }

    // The subjects the headings name, with their two headings.
    struct Columns {
        // Points into the list that SubjectKeys keeps for the whole run, so it stays valid while
        // the rows are read.
        const std::string* key;
        std::string result;
        std::string judgement;
    };
    std::vector<Columns> columns;
    // The headings are searched once here, so the row loop visits only subjects the file has. One
    // of the two headings is enough; the missing one reads as empty text later.
    for (const std::string& key : SubjectKeys()) {
        Columns each { &key, "result" + key, key + "_judgement" };
        if (HasHeading(table, each.result) || HasHeading(table, each.judgement))
            columns.push_back(std::move(each));
    }

    std::vector<AssessmentRow> rows;
    for (const std::vector<std::string>& cells : table.rows) {
        AssessmentRow row;
        row.upn = ToUpper(CellByAliases(table, cells, kUpnAliases));
        if (row.upn.empty())
            continue;
        for (const Columns& each : columns) {
            AssessmentEntry entry;
            const std::string result = CellByAliases(table, cells, each.result);
            // An empty cell leaves the result unset, while "null" in any case sets it to an empty
            // text, so callers can tell "nothing said" from "no result".
            if (!result.empty())
                entry.result = ToLower(result) == "null" ? std::string() : result;
            // An empty cell or an unknown word matches none of the four and leaves the judgement
            // unset.
            const std::string judgement = ToLower(CellByAliases(table, cells, each.judgement));
            if (judgement == "null")
                entry.judgement = 0;
            else if (judgement == "below")
                entry.judgement = 1;
            else if (judgement == "at")
                entry.judgement = 2;
            else if (judgement == "above")
                entry.judgement = 3;
            // Asks whether a value is present, not what it is, so a judgement of 0 or an empty
            // result from "null" still counts.
            if (entry.result || entry.judgement)
                row.subjects.emplace(*each.key, std::move(entry));
        }
        // The row is kept even when no subject was filled in, so a pupil with empty cells still
        // appears in the list.
        rows.push_back(std::move(row));
    }
    if (rows.empty() && error)
        *error = "No rows with a UPN were found.";
    return rows;
}

const std::vector<std::string>& SubjectKeys()
{
    // Built at the first call and shared by later ones. These keys also form the headings that
    // ReadAssessmentCsv looks for, so a changed key changes which columns are found.
    static const std::vector<std::string> keys = { "english", "reading", "writing", "sl", "maths", "science", "ict",
        "spag", "re", "ad", "cit", "dt", "geog", "hist", "mfl", "mus", "pe", "pshe" };
    return keys;
}

// Reduces the name step by step to the form used in the table, then looks for an exact match. The
// order of the steps matters: "Science > Level" becomes "science>level", loses "level", then the
// ">" left at its end, and is found as "science".
std::string SubjectKey(std::string_view name)
{
    struct Entry {
        std::string_view name;
        std::string_view key;
    };
    // Names must be stored lower-case and without spaces, as the text compared with them has been
    // reduced that way; the keys are those of SubjectKeys.
    static constexpr Entry kTable[] = {
        { "literacy", "english" }, { "english", "english" }, { "literacy>reading", "reading" },
        { "english>reading", "reading" }, { "literacy>writing", "writing" }, { "english>writing", "writing" },
        { "literacy>speakingandlistening", "sl" }, { "literacy>speaking&listening", "sl" },
        { "english>speakingandlistening", "sl" }, { "english>speaking&listening", "sl" }, { "citizenship", "cit" },
        { "dt", "dt" }, { "physicaleducation", "pe" }, { "math", "maths" }, { "maths", "maths" },
        { "mathematics", "maths" }, { "science", "science" }, { "ict", "ict" }, { "computing", "ict" },
        { "spag", "spag" }, { "re", "re" }, { "religiouseducation", "re" }, { "art", "ad" }, { "artanddesign", "ad" },
        { "art&design", "ad" }, { "pshe", "pshe" }, { "designtechnology", "dt" }, { "designandtechnology", "dt" },
        { "design&technology", "dt" }, { "geography", "geog" }, { "history", "hist" }, { "mfl", "mfl" },
        { "modernforeignlanguages", "mfl" }, { "french", "mfl" }, { "german", "mfl" }, { "spanish", "mfl" },
        { "music", "mus" }, { "pe", "pe" }, { "phse", "pshe" },
    };

    std::string text;
    for (char c : ToLower(std::string(name))) {
        if (c != ' ')
            text += c;
    }
    // Everything from the bracket on goes, and it goes before the "level" test, so that "Maths
    // Level (KS2)" ends in "level" by then and gives "maths".
    if (const size_t bracket = text.find('['); bracket != std::string::npos)
        text.erase(bracket);
    if (const size_t bracket = text.find('('); bracket != std::string::npos)
        text.erase(bracket);
    if (text.size() > 5 && text.ends_with("level"))
        text.erase(text.size() - 5);
    if (!text.empty() && text.back() == '>')
        text.pop_back();
    if (!text.empty() && text.front() == '!')
        text.erase(0, 1);
    for (const Entry& entry : kTable) {
        if (entry.name == text)
            return std::string(entry.key);
    }
    return {};
}

}
