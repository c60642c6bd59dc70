/*
 * Turns a table or pasted text into pupil rows. ReadCsvTable splits the bytes into headings and
 * data rows, MatchColumns decides which column feeds which field, first by heading and then by
 * contents, and RowsFromTable reads the cells through that map. ReadPupilText runs all three when
 * the first line looks like headings, and otherwise reads one name a line. No state is shared: the
 * table and map are handed on, and a map's column numbers fit only the table it was made from.
 */
#include "import/pupil_table.h"

#include "foundation/text.h"
#include "import/csv_read.h"
#include "import/pupil_values.h"

#include <algorithm>

namespace qm::import {

namespace {

// In each of these lists the order is the preference: an earlier alias wins even if its column
// stands further right. Aliases are compared whole with headings that went through
// NormaliseHeading, so a new one must be written in the form that function gives.
constexpr std::string_view kEmailAliases = "email|parentemail|parentsemail|pupilemail|studentemail|emailcontact|"
                                           "contactprimaryemail|primaryemail|highestpriorityprimaryguardianemailaddress";
constexpr std::string_view kLegalForenameAliases = "legalforename|propername|studentlegalfirstname|legalfirst|"
                                                   "legalfirstname|christianname";
constexpr std::string_view kKnownasAliases = "knownas|alias|nickname|chosenname|nameknownname|preferredforename|"
                                             "preferredname|preferred|known";
constexpr std::string_view kForenameAliases = "forename|firstname|forenames|forname|namefirstname|christianname|"
                                              "pupilforename|studentfirstname|given|givenname|givennames|first";
constexpr std::string_view kSurnameAliases = "surname|lastname|legalsurname|namelegalsurname|legallastname|"
                                             "pupilsurname|studentlastname|namesurname|legallast|familyname|family|last";
constexpr std::string_view kPronounsAliases = "gender|sex|mf|fm|sexmmaleffemale|pronoun|pronouns";
constexpr std::string_view kDobAliases = "dateofbirth|dob|studentdateofbirth|birthdate|born|birthday";
// Not "id": a column of that name holds a pupil's or admission number, never the class.
constexpr std::string_view kClassAliases = "reg|class|form|reggroup|studenttutorgroup|registration|registrationform|"
                                           "registrationgroup|registrationformsthisterm|"
                                           "registrationformsthisacademicyear|registrationformstoday|tutorgroup";
constexpr std::string_view kYearAliases = "year|yg|yeartaughtin|yeargroup|ncyear|pupilyeargroup|ncyeargroup|"
                                          "yeargroupsthisacademicyear|yeargroupstoday|ncyearactual";
constexpr std::string_view kNameAliases = "name|fullname|pupilname|studentname";

// The sample of data rows that the contents stage looks at.
constexpr size_t kSampleRows = 30;

// Numbers columns from 1 for the reader: index 0 is "Column 1".
std::string ColumnName(size_t index)
{
    return "Column " + std::to_string(index + 1);
}

// The first heading equal to one of the aliases (in the aliases' order, then left to right)
// that no earlier field took; it is taken. -1 for none.
int TakeByAliases(std::string_view aliases, const std::vector<std::string>& headings, std::vector<bool>& taken)
{
    // With "sex|mf", start 0 and bar 3 give "sex", then start 4 and bar 6 give "mf"; start becomes
    // 7, past the length of 6, and the loop ends.
    size_t start = 0;
    while (start <= aliases.size()) {
        size_t bar = aliases.find('|', start);
        if (bar == std::string_view::npos)
            bar = aliases.size();
        const std::string_view alias = aliases.substr(start, bar - start);
        for (size_t column = 0; column < headings.size(); ++column) {
            if (!taken[column] && headings[column] == alias) {
                taken[column] = true;
                return int(column);
            }
        }
        start = bar + 1;
    }
    return -1;
}

// Tests the shape only: a letter, eleven digits, then a letter or digit, as in "A12345678901B".
// The length must be checked first, because cell[12] is read straight after.
bool LooksLikeUpn(std::string_view cell)
{
    if (cell.size() != 13)
        return false;
    const auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    if (!isLetter(cell[0]) || !(isLetter(cell[12]) || isDigit(cell[12])))
        return false;
    return std::all_of(cell.begin() + 1, cell.begin() + 12, isDigit);
}

// Also true for an empty text; the contents stage skips empty cells before it asks.
bool AllDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The row's cell in `column`, trimmed; empty without a column or when the row is shorter.
std::string_view Cell(const std::vector<std::string>& row, int column)
{
    // Only the headings are filled out to the widest row, so a data row can be shorter than the
    // column asked for.
    if (column < 0 || size_t(column) >= row.size())
        return {};
    return TrimmedView(row[size_t(column)]);
}

}

bool IsPronounWord(std::string_view cell)
{
    static constexpr std::string_view kWords[] = { "m", "f", "male", "female", "boy", "girl", "b", "g", "he", "she",
        "they", "he/him", "she/her", "they/them" };
    const std::string word = ToLower(std::string(TrimmedView(cell)));
    // The whole cell must be one of the words: "Male" passes and "Malcolm" doesn't, which keeps a
    // column of forenames from passing as pronouns.
    return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

CsvTable ReadCsvTable(std::string_view bytes, bool noHeadings)
{
    CsvTable table;
    std::vector<std::vector<std::string>> rows = SplitRows(DecodeText(bytes));
    // Blank rows go before anything else, so a file of blank lines counts as empty and can't
    // supply the header row.
    std::erase_if(rows, [](const std::vector<std::string>& row) { return IsBlankRow(row); });
    if (rows.empty()) {
        table.error = "The file is empty.";
        return table;
    }
    // The widest row sets the number of headings, so cells beyond a short header row still have a
    // column that can be matched by contents.
    size_t width = 0;
    for (const auto& row : rows)
        width = std::max(width, row.size());

    if (noHeadings) {
        for (size_t i = 0; i < width; ++i)
            table.headings.push_back(ColumnName(i));
        table.rows = std::move(rows);
        return table;
    }

    // The header is the first row with a cell that contains one of four words, so title lines
    // above it are passed over. If no row has one, header stays 0 and hasHeaderRow stays false:
    // the first row still supplies the headings and is left out of the data, so a caller that
    // needs real headings must check the flag.
    size_t header = 0;
    for (size_t i = 0; i < rows.size() && !table.hasHeaderRow; ++i) {
        for (const std::string& cell : rows[i]) {
            const std::string lower = ToLower(cell);
            // Part of a cell is enough, so "name" also finds "Forename" and "Surname".
            if (lower.find("name") != std::string::npos || lower.find("gender") != std::string::npos
                || lower.find("pronoun") != std::string::npos || lower.find("upn") != std::string::npos) {
                header = i;
                table.hasHeaderRow = true;
                break;
            }
        }
    }
    for (size_t i = 0; i < rows[header].size(); ++i) {
        const std::string& cell = rows[header][i];
        table.headings.push_back(TrimmedView(cell).empty() ? ColumnName(i) : cell);
    }
    // A header of 5 cells over rows of up to 7 gains "Column 6" and "Column 7".
    for (size_t i = table.headings.size(); i < width; ++i)
        table.headings.push_back(ColumnName(i));
    // Data starts after the header: with header 2, rows 0 to 2 are dropped and row 3 comes first.
    // The cells are moved, not copied, so `rows` mustn't be read after this.
    table.rows.assign(std::make_move_iterator(rows.begin() + std::ptrdiff_t(header) + 1), std::make_move_iterator(rows.end()));
    return table;
}

ColumnMap MatchColumns(const CsvTable& table, const std::vector<legacy::Form>& classes)
{
    ColumnMap map;
    std::vector<std::string> headings;
    headings.reserve(table.headings.size());
    for (const std::string& heading : table.headings)
        headings.push_back(NormaliseHeading(heading));
    // Runs parallel to the headings and serves both stages, so a column feeds at most one field.
    std::vector<bool> taken(headings.size(), false);
    auto& column = map.column;

    column[kUpnField] = TakeByAliases(kUpnAliases, headings, taken);
    column[kEmailField] = TakeByAliases(kEmailAliases, headings, taken);
    // The order of these calls matters, since each removes a column from the later ones.
    // "christianname" is in both forename lists, and asking for the legal forename first makes
    // such a column the legal one.
    column[kForenameField] = TakeByAliases(kLegalForenameAliases, headings, taken);
    if (column[kForenameField] >= 0) {
        // Beside a legal forename, a plain forename column is the name used in reports.
        column[kKnownasField] = TakeByAliases(kKnownasAliases, headings, taken);
        if (column[kKnownasField] < 0)
            column[kKnownasField] = TakeByAliases(kForenameAliases, headings, taken);
    } else {
        column[kForenameField] = TakeByAliases(kForenameAliases, headings, taken);
        column[kKnownasField] = TakeByAliases(kKnownasAliases, headings, taken);
    }
    column[kSurnameField] = TakeByAliases(kSurnameAliases, headings, taken);
    column[kPronounsField] = TakeByAliases(kPronounsAliases, headings, taken);
    column[kDobField] = TakeByAliases(kDobAliases, headings, taken);
    column[kClassField] = TakeByAliases(kClassAliases, headings, taken);
    column[kYearField] = TakeByAliases(kYearAliases, headings, taken);
    // A full-name column is sought only when neither part of the name has a column of its own. It
    // isn't among the contents tests, so only its heading can find it.
    if (column[kForenameField] < 0 && column[kSurnameField] < 0)
        column[kNameField] = TakeByAliases(kNameAliases, headings, taken);

    // By contents: the first free column, left to right, whose sampled cells pass the field's
    // test often enough.
    using Forms = SchoolClasses;
    struct ContentTest {
        PupilField field;
        int percent; // of the counted cells that must pass
        bool (*passes)(std::string_view cell, const Forms& classes);
    };
    // The order decides who gets a column that would pass two tests: one that reads both as
    // classes and as year groups goes to the class if that field is still open. Cells of digits
    // alone don't count as dates of birth, so a column of bare numbers can't be taken for them,
    // whatever ParseDate makes of it.
    static constexpr ContentTest kTests[] = {
        { kUpnField, 60, [](std::string_view cell, const Forms&) { return LooksLikeUpn(cell); } },
        { kEmailField, 60,
            [](std::string_view cell, const Forms&) {
                return cell.find('@') != std::string_view::npos && cell.find('.') != std::string_view::npos;
            } },
        { kDobField, 60, [](std::string_view cell, const Forms&) { return !AllDigits(cell) && !ParseDate(cell).empty(); } },
        { kPronounsField, 80, [](std::string_view cell, const Forms&) { return IsPronounWord(cell); } },
        { kClassField, 60, [](std::string_view cell, const Forms& forms) { return MatchClass(cell, "", forms) != 0; } },
        { kYearField, 80,
            [](std::string_view cell, const Forms&) { return cell.size() <= 8 && ParseYearGroup(cell) != kNoYearGroup; } },
    };
    const SchoolClasses schoolClasses(classes);
    const size_t sample = std::min(table.rows.size(), kSampleRows);
    for (const ContentTest& test : kTests) {
        // A field already matched by its heading is left alone, whatever its cells hold.
        if (column[test.field] >= 0)
            continue;
        for (size_t candidate = 0; candidate < headings.size(); ++candidate) {
            if (taken[candidate])
                continue;
            // Empty cells aren't counted, so a column filled in for only a few pupils can still be
            // recognised.
            size_t counted = 0;
            size_t passing = 0;
            for (size_t i = 0; i < sample; ++i) {
                const std::string_view cell = Cell(table.rows[i], int(candidate));
                if (cell.empty())
                    continue;
                ++counted;
                passing += test.passes(cell, schoolClasses) ? 1 : 0;
            }
            // Multiplying avoids rounding: at 60 percent with 20 filled cells, 12 passing give
            // 1200 against 1200 and the column is taken, while 11 give 1100 and it isn't. Without
            // counted > 0 an empty column would pass as 0 against 0.
            if (counted > 0 && passing * 100 >= size_t(test.percent) * counted) {
                column[test.field] = int(candidate);
                map.foundByContents[test.field] = true;
                taken[candidate] = true;
                break;
            }
        }
    }
    return map;
}

PupilRows RowsFromTable(const CsvTable& table, const ColumnMap& map, const std::vector<legacy::Form>& classes)
{
    PupilRows result;
    result.rows.reserve(table.rows.size());
    const SchoolClasses schoolClasses(classes);
    for (const std::vector<std::string>& cells : table.rows) {
        const auto cell = [&](PupilField field) { return Cell(cells, map.column[field]); };
        PupilRow row;
        row.email = cell(kEmailField);
        row.upn = ToUpper(std::string(cell(kUpnField)));
        row.forename = TidyName(cell(kForenameField), true);
        row.knownas = TidyName(cell(kKnownasField), true);
        row.surname = TidyName(cell(kSurnameField), true);
        row.pronouns = PronounsFromText(cell(kPronounsField));
        row.dob = ParseDate(cell(kDobField));
        // The full name is split only for a row that has neither part. "Smith, Anna" splits at the
        // comma, surname first; "Anna Lee Smith" splits at its first space into "Anna" and "Lee
        // Smith". A name with neither mark sets nothing.
        if (row.forename.empty() && row.surname.empty()) {
            const std::string_view name = cell(kNameField);
            if (const size_t comma = name.find(','); comma != std::string_view::npos) {
                row.surname = TidyName(name.substr(0, comma), true);
                row.forename = TidyName(name.substr(comma + 1), false);
            } else if (const size_t space = name.find(' '); space != std::string_view::npos) {
                row.forename = TidyName(name.substr(0, space), false);
                row.surname = TidyName(name.substr(space + 1), true);
            }
        }
        // Each name fills in for the other, so after these two steps both are set or both are
        // empty, and the check below drops only rows with neither.
        if (row.forename.empty())
            row.forename = row.knownas;
        if (row.knownas.empty())
            row.knownas = row.forename;
        row.classText = cell(kClassField);
        row.yearText = cell(kYearField);
        // Without a class text the year text takes its place and yearText is left empty. This has
        // to happen before PlaceInClass, which works from the row.
        if (row.classText.empty())
            std::swap(row.classText, row.yearText);
        if (row.forename.empty())
            continue;
        PlaceInClass(row, schoolClasses);
        GuessMissingPronouns(row);
        result.rows.push_back(std::move(row));
    }
    CountRows(result);
    return result;
}

PupilRows ReadPupilText(std::string_view bytes, const std::vector<legacy::Form>& classes, int pastedClassId)
{
    std::string text = DecodeText(bytes);
    // Only the first line decides between a table and a list of names. With no line break
    // find_first_of gives npos, and the whole text is that line.
    const std::string firstLine = NormaliseHeading(std::string_view(text).substr(0, text.find_first_of("\r\n")));
    static constexpr std::string_view kTableWords[] = { "upn", "forename", "firstname", "surname", "lastname", "legal",
        "gender", "pronoun", "dob", "dateofbirth" };
    for (std::string_view word : kTableWords) {
        if (firstLine.find(word) == std::string::npos)
            continue;
        // ReadCsvTable decodes for itself, so it gets the raw bytes and not `text`. On this path
        // the class comes from the table's columns, and pastedClassId isn't used.
        const CsvTable table = ReadCsvTable(bytes, false);
        // A first line with just "dob" or "legal" can lead here, as ReadCsvTable looks for other
        // words in a header.
        if (!table.hasHeaderRow) {
            PupilRows none;
            none.error = "There's no header row naming the columns (UPN, Forename, Surname...).";
            return none;
        }
        return RowsFromTable(table, MatchColumns(table, classes), classes);
    }

    PupilRows result;
    std::string line;
    // Works on `line` by reference, and `each` is a view into it, so the row must hold its own
    // copies before the caller clears the line.
    auto addLine = [&] {
        const std::string_view each = TrimmedView(line);
        if (each.empty())
            return;
        PupilRow row;
        // "Smith, Anna, 7B" gives the surname "Smith" and the forename "Anna"; what follows a
        // second comma is dropped.
        if (const size_t comma = each.find(','); comma != std::string_view::npos) {
            row.surname = TrimSpace(each.substr(0, comma));
            const std::string_view rest = each.substr(comma + 1);
            row.forename = TrimSpace(rest.substr(0, rest.find(',')));
        } else if (const size_t space = each.find(' '); space != std::string_view::npos) {
            row.forename = TrimSpace(each.substr(0, space));
            row.surname = TrimSpace(each.substr(space + 1));
        } else {
            row.forename = std::string(each);
        }
        row.knownas = row.forename;
        row.classId = pastedClassId;
        // A pasted line has no pronouns of its own, so any value other than -1 is a guess and is
        // flagged as one.
        row.pronouns = GuessPronouns(row.forename);
        row.pronounsGuessed = row.pronouns != -1;
        result.rows.push_back(std::move(row));
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A "\r\n" pair ends the line twice; the second time the line is empty and addLine skips
        // it.
        if (c == '\r' || c == '\n') {
            addLine();
            line.clear();
        } else if (c == '\xC2' && i + 1 < text.size() && text[i + 1] == '\xA0') {
            // These two bytes are the UTF-8 no-break space. It becomes a plain space so that the
            // name can split there, and the extra step skips its second byte.
            line += ' ';
            ++i;
        } else {
            line += c;
        }
    }
    // The last line may have no line break after it, so it is added here; if it's empty nothing
    // happens.
    addLine();
    CountRows(result);
    return result;
}

}
