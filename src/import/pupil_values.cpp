/*
 * Turns the loose texts of a pupil row into the values a record holds. Small ASCII helpers come
 * first, and the readers for names, dates, pronouns, year groups and classes build on them. Text
 * that can't be read is told by value: an empty date, -1 for pronouns, kNoYearGroup, class id 0.
 * Classes are matched between two prepared sides, the names in SchoolClasses and the row's own
 * text, both without spaces and lower-cased; PlaceInClass turns to the year group when no name
 * matches. GuessMissingPronouns fills blanks from the built-in forenames, and ApplySchoolForenames
 * can then overrule those guesses but not pronouns that were read.
 */
#include "import/pupil_values.h"

#include "foundation/text.h"
#include "import/forenames.h"

#include <algorithm>
#include <climits>

namespace qm::import {

namespace {

// Changes A to Z alone, whatever the locale; the bytes of accented UTF-8 letters pass through as
// they are.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

char Upper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

// The decimal number at the start of `text`, stopping at the first non-digit; 0 for none.
// Long digit runs stop growing well before they could overflow; every such number is far
// outside any range the callers accept.
int LeadingNumber(std::string_view text)
{
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        // The last value allowed to grow is 99999, so the result stays below 1000000: "12345678"
        // gives 123456.
        if (value < 100000)
            value = value * 10 + (c - '0');
    }
    return value;
}

// The first three letters decide, so "Mar" and "March" both give 3. Anything else is read as a
// number: "03" gives 3, and a word that is no month gives 0, which ParseDate turns down.
int MonthNumber(std::string_view piece)
{
    static constexpr std::string_view names[] = { "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep",
        "oct", "nov", "dec" };
    if (piece.size() >= 3) {
        const char start[3] = { Lower(piece[0]), Lower(piece[1]), Lower(piece[2]) };
        for (int month = 0; month < 12; ++month) {
            if (std::string_view(start, 3) == names[month])
                return month + 1;
        }
    }
    return LeadingNumber(piece);
}

// An empty text is not a number, so this is false for it.
bool AllDigits(std::string_view text)
{
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return !text.empty();
}

// `month` must be 1 to 12, as it indexes the table; ParseDate tests the month before it calls
// this. 2000 is a leap year, 1900 and 2100 aren't.
int DaysInMonth(int year, int month)
{
    static constexpr int days[] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// `start` must be given in lower case, as only `text` is folded.
bool StartsWithLower(std::string_view text, std::string_view start)
{
    if (text.size() < start.size())
        return false;
    for (size_t i = 0; i < start.size(); ++i) {
        if (Lower(text[i]) != start[i])
            return false;
    }
    return true;
}

// A forename's key as a view into it: trimmed, cut at the first space or hyphen (not yet
// lower-cased).
std::string_view ForenameKeyView(std::string_view forename)
{
    // Trimmed before the cut, as a leading space would otherwise be the first one found and leave
    // an empty key. "Mary-Jane" and "Mary Ann" both give "Mary".
    forename = TrimmedView(forename);
    const size_t cut = forename.find_first_of(" -");
    return cut == std::string_view::npos ? forename : forename.substr(0, cut);
}

// The built-in entry's forename (after its flag) compared by bytes with `key` lower-cased.
int CompareEntry(std::string_view entry, std::string_view key)
{
    // An entry is its flag character followed by the forename, so it must not be empty.
    entry.remove_prefix(1);
    const size_t common = std::min(entry.size(), key.size());
    for (size_t i = 0; i < common; ++i) {
        // Compared as unsigned bytes, so that bytes above 127 sort after ASCII whether or not char
        // is signed.
        const auto a = (unsigned char)entry[i];
        const auto b = (unsigned char)Lower(key[i]);
        if (a != b)
            return a < b ? -1 : 1;
    }
    // With the common part equal the shorter comes first: "ann" sorts before "anna".
    return entry.size() == key.size() ? 0 : entry.size() < key.size() ? -1 : 1;
}

}

std::string TidyName(std::string_view text, bool mcRule)
{
    text = TrimmedView(text);
    bool mc = false;
    // The "Mc" is cut off here and put back at the end, so the letter after it counts as the first
    // and is capitalised: "MCDONALD" becomes "DONALD", "Donald", then "McDonald". A bare "Mc" is
    // too short for the rule and is tidied like any other word.
    if (mcRule && text.size() >= 3 && Lower(text[0]) == 'm' && Lower(text[1]) == 'c') {
        text.remove_prefix(2);
        mc = true;
    }
    auto isSeparator = [](char c) { return c == ' ' || c == '\'' || c == '-'; };
    std::string out;
    out.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Looks at the input, not at `out`, so a separator that was dropped still makes the next
        // letter a capital.
        const bool afterSeparator = i > 0 && isSeparator(text[i - 1]);
        if (isSeparator(c)) {
            // In a run of separators a repeated one and a space after another are dropped, while a
            // different one that isn't a space is kept: "a--b" gives "A-B" and "a - b" gives "A
            // -B".
            if (i == 0 || !afterSeparator)
                out += c;
            else if (c != text[i - 1] && c != ' ')
                out += c;
            continue;
        }
        out += i == 0 || afterSeparator ? Upper(c) : Lower(c);
    }
    // A leading separator can't be a space (the text was trimmed); a trailing one can.
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    if (mc)
        out.insert(0, "Mc");
    return out;
}

std::string ParseDate(std::string_view text)
{
    text = TrimmedView(text);
    if (text.empty())
        return std::string();
    int year = 0;
    int month = 0;
    int day = 0;
    // The length is tested first, so the two hyphens can be looked up by position. Only the first
    // ten characters are read.
    if (text.size() >= 10 && text[4] == '-' && text[7] == '-') {
        year = LeadingNumber(text.substr(0, 4));
        month = LeadingNumber(text.substr(5, 2));
        day = LeadingNumber(text.substr(8, 2));
    } else {
        char separator = ' ';
        // The last candidate found wins, so a dot goes before a slash and a slash before a hyphen;
        // with none of them the text is split at spaces.
        for (char candidate : { '-', '/', '.' }) {
            if (text.find(candidate) != std::string_view::npos)
                separator = candidate;
        }
        std::string_view pieces[3];
        size_t count = 0;
        size_t start = 0;
        // Empty pieces aren't counted, so "21  March 2018" still gives three, and whatever follows
        // the third piece is ignored. When no separator is left, `start` ends one past the size,
        // which stops the loop.
        while (start <= text.size() && count < 3) {
            size_t end = text.find(separator, start);
            if (end == std::string_view::npos)
                end = text.size();
            const std::string_view piece = TrimmedView(text.substr(start, end - start));
            if (!piece.empty())
                pieces[count++] = piece;
            start = end + 1;
        }
        if (count < 3)
            return std::string();
        day = LeadingNumber(pieces[0]);
        month = MonthNumber(pieces[1]);
        const std::string_view third = pieces[2];
        // Four characters at most, so a time behind the year does no harm: "2018 09:00" gives
        // 2018.
        year = LeadingNumber(third.substr(0, 4));
        // "18" gives 2018, "60" gives 2060 and "61" gives 1961. A longer year is taken as written
        // and must pass the range check below.
        if (third.size() <= 2 && AllDigits(third))
            year += year <= 60 ? 2000 : 1900;
    }
    // The day is checked against the month's own length: "31/02/2019" is no date, and a
    // record that held "2019-02-31" would be a date no other program reads.
    if (year < 1900 || year > 2100 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month))
        return std::string();
    // The checks above leave a four-digit year and a month and day of at most two digits, so each
    // fits its place. The year is filled from its last digit backwards: 2018 writes 8, 1, 0, 2.
    std::string out = "0000-00-00";
    for (int i = 3, value = year; i >= 0; --i, value /= 10)
        out[size_t(i)] = char('0' + value % 10);
    out[5] = char('0' + month / 10);
    out[6] = char('0' + month % 10);
    out[8] = char('0' + day / 10);
    out[9] = char('0' + day % 10);
    return out;
}

int PronounsFromText(std::string_view text)
{
    text = TrimmedView(text);
    if (text.empty())
        return -1;
    switch (Lower(text[0])) {
    case 'b':
    case 'h':
    case 'm':
        return 0;
    case 'f':
    case 'g':
    case 's':
        return 1;
    case 't':
        return 2;
    default:
        return -1;
    }
}

std::string ForenameKey(std::string_view forename)
{
    return ToLower(std::string(ForenameKeyView(forename)));
}

int GuessPronouns(std::string_view forename)
{
    const std::string_view key = ForenameKeyView(forename);
    if (key.empty())
        return -1;
    const std::span<const std::string_view> table = BuiltInForenames();
    // The binary search needs the table sorted by forename in CompareEntry's byte order, with the
    // forenames in lower case, as only the key is folded.
    const auto found = std::lower_bound(table.begin(), table.end(), key,
        [](std::string_view entry, std::string_view wanted) { return CompareEntry(entry, wanted) < 0; });
    // lower_bound gives the first entry not below the key, which may be another name, so it is
    // compared once more.
    if (found == table.end() || CompareEntry(*found, key) != 0)
        return -1;
    return (*found)[0] == '1' ? 0 : 1;
}

SchoolForenameMap SchoolForenames(const std::vector<legacy::Student>& pupils)
{
    SchoolForenameMap map;
    for (const legacy::Student& pupil : pupils) {
        std::string key = ForenameKey(pupil.forename);
        if (key.empty())
            key = ForenameKey(pupil.knownAs);
        if (key.empty())
            continue;
        // Any gender other than 0 or 1 is stored as -2, so a single such pupil makes the forename
        // ambiguous.
        const int value = pupil.gender == 0 ? 0 : pupil.gender == 1 ? 1 : -2;
        // emplace leaves an entry that is already there alone. Once a forename is -2 it stays so:
        // pupils with 0, 1, 0 leave 0, then -2, then -2.
        const auto [entry, added] = map.emplace(std::move(key), value);
        if (!added && entry->second != value)
            entry->second = -2;
    }
    return map;
}

void ApplySchoolForenames(PupilRows& rows, const SchoolForenameMap& forenames)
{
    for (PupilRow& row : rows.rows) {
        // Pronouns that were read from the file are left alone; missing and guessed ones go on to
        // the lookup.
        if (row.pronouns != -1 && !row.pronounsGuessed)
            continue;
        const auto found = forenames.find(ForenameKey(row.forename));
        if (found == forenames.end())
            continue;
        const int value = found->second;
        // An ambiguous forename also takes away a built-in guess: the row goes back to -1 and no
        // longer counts as guessed.
        row.pronouns = value == -2 ? -1 : value;
        row.pronounsGuessed = value == 0 || value == 1;
    }
    // Counted afresh, as the loop above can both add guesses and remove them.
    rows.pronounsGuessed = 0;
    for (const PupilRow& row : rows.rows)
        rows.pronounsGuessed += row.pronounsGuessed ? 1 : 0;
}

std::string RemoveSpaces(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c != ' ')
            out += c;
    }
    return out;
}

int ParseYearGroup(std::string_view text)
{
    std::string value = ToLower(RemoveSpaces(TrimmedView(text)));
    std::string_view rest = value;
    // The longest prefix is tried first; taking "y" off "year6" would leave "ear6", which is no
    // year group.
    if (rest.starts_with("year"))
        rest.remove_prefix(4);
    else if (rest.starts_with("yr"))
        rest.remove_prefix(2);
    else if (rest.starts_with("y"))
        rest.remove_prefix(1);
    if (rest.empty())
        return kNoYearGroup;
    if (rest == "n1")
        return -2;
    if (rest == "n" || rest == "n2" || rest == "nursery")
        return -1;
    // The first letter is enough, so "r", "reception", "foundation" and "fs2" all give 0.
    if (rest[0] == 'r' || rest[0] == 'f')
        return 0;
    if (!AllDigits(rest))
        return kNoYearGroup;
    // A long run of digits saturates rather than overflowing; no class has such a year.
    int year = 0;
    for (char c : rest) {
        // Tested before multiplying, so the largest step is 214748363 * 10 + 9, which still fits
        // an int.
        if (year > (INT_MAX - 9) / 10)
            return INT_MAX;
        year = year * 10 + (c - '0');
    }
    return year;
}

namespace {

// True when `text` is exactly `start` followed by `word`; the length test keeps the two from
// overlapping.
bool EndsWithWord(std::string_view text, std::string_view start, std::string_view word)
{
    return text.size() == start.size() + word.size() && text.starts_with(start) && text.ends_with(word);
}

// ClassNameMatches for a name `c` already without spaces and lower-cased.
bool NormalisedNameMatches(std::string_view c, std::string_view a, std::string_view b)
{
    // SchoolClasses can hold empty names, and without this one would match a file text of just
    // "class".
    if (c.empty())
        return false;
    if (c == a)
        return true;
    for (std::string_view word : { "year", "class", "form" }) {
        // The word may lead on either side: "class6a" in the file finds the class "6a", and "6"
        // finds "year6".
        if (EndsWithWord(a, word, c) || EndsWithWord(c, word, a))
            return true;
    }
    // As an ending, the word is looked for on the class's own name: "oakclass" matches "oak" in
    // the file.
    if (EndsWithWord(c, a, "class") || EndsWithWord(c, a, "form"))
        return true;
    // a + "(" + b lower-cased + ")"
    if (b.empty() || c.size() != a.size() + b.size() + 2 || !c.starts_with(a) || c[a.size()] != '(' || c.back() != ')')
        return false;
    // The length test has already made room for both brackets: "oak(3)" has 6 characters, 3 for
    // "oak", 1 for "3" and 2 for the brackets. The year is folded here because ReducedYear gives
    // "N" and "R" as capitals.
    for (size_t i = 0; i < b.size(); ++i) {
        if (c[a.size() + 1 + i] != Lower(b[i]))
            return false;
    }
    return true;
}

// The year text as MatchClass compares it: without a leading "year" and "y", and "N" or "R"
// for nursery and reception.
std::string_view ReducedYear(std::string_view yearText)
{
    // "Year 3" and "Y3" both come out as "3". The result may point into `yearText`, which must
    // outlive it.
    std::string_view year = TrimmedView(yearText);
    if (StartsWithLower(year, "year"))
        year = TrimmedView(year.substr(4));
    if (!year.empty() && (year[0] == 'y' || year[0] == 'Y'))
        year = TrimmedView(year.substr(1));
    if (!year.empty()) {
        const char first = Lower(year[0]);
        if (first == 'n')
            return "N";
        if (first == 'f' || first == 'r')
            return "R";
    }
    return year;
}

}

SchoolClasses::SchoolClasses(const std::vector<legacy::Form>& classes)
{
    for (const legacy::Form& form : classes) {
        if (form.hidden)
            continue;
        Class each;
        each.id = form.id;
        each.year = form.year;
        each.names.push_back(ToLower(RemoveSpaces(form.name)));
        size_t start = 0;
        // Runs up to and including the size, so the piece after the last comma is read too:
        // "Oaks,6 Oak" adds "oaks" and "6oak". An empty list adds one empty name, which
        // NormalisedNameMatches passes over.
        while (start <= form.matched.size()) {
            size_t comma = form.matched.find(',', start);
            if (comma == std::string::npos)
                comma = form.matched.size();
            each.names.push_back(ToLower(RemoveSpaces(std::string_view(form.matched).substr(start, comma - start))));
            start = comma + 1;
        }
        m_classes.push_back(std::move(each));
    }
}

bool ClassNameMatches(std::string_view name, std::string_view a, std::string_view b)
{
    return NormalisedNameMatches(ToLower(RemoveSpaces(name)), a, b);
}

int MatchClass(std::string_view classText, std::string_view yearText, const SchoolClasses& classes)
{
    // The class text without spaces and lower-cased; a short one (as class names are) is
    // made on the stack.
    char buffer[64];
    size_t length = 0;
    std::string longer;
    for (char c : classText) {
        if (c == ' ')
            continue;
        // The first 64 characters go to the buffer and the rest to `longer`, which gets the buffer
        // put in front of it below: 70 characters are kept as 64 and 6, then joined.
        if (length < sizeof buffer)
            buffer[length] = Lower(c);
        else
            longer += Lower(c);
        ++length;
    }
    if (length == 0)
        return 0;
    if (length > sizeof buffer)
        longer.insert(0, buffer, sizeof buffer);
    const std::string_view a = length > sizeof buffer ? std::string_view(longer) : std::string_view(buffer, length);
    const std::string_view b = ReducedYear(yearText);
    // The order of the classes decides when several would match, as the first one found is
    // returned.
    for (const SchoolClasses::Class& each : classes.Classes()) {
        for (const std::string& name : each.names) {
            if (NormalisedNameMatches(name, a, b))
                return each.id;
        }
    }
    return 0;
}

int MatchClass(std::string_view classText, std::string_view yearText, const std::vector<legacy::Form>& classes)
{
    return MatchClass(classText, yearText, SchoolClasses(classes));
}

void PlaceInClass(PupilRow& row, const SchoolClasses& classes)
{
    row.classId = MatchClass(row.classText, row.yearText, classes);
    // Cleared first, so a row placed a second time doesn't keep the mark of an earlier placing.
    row.classFromYear = false;
    if (row.classId != 0)
        return;
    // With no year text the class text may itself be a year group, as when the class column says
    // "Year 6".
    const int year = ParseYearGroup(row.yearText.empty() ? row.classText : row.yearText);
    if (year == kNoYearGroup)
        return;
    int found = 0;
    int count = 0;
    for (const SchoolClasses::Class& each : classes.Classes()) {
        if (each.year == year) {
            found = each.id;
            ++count;
        }
    }
    // With two classes in the year there is no telling which is meant, so the row keeps class 0.
    if (count == 1) {
        row.classId = found;
        row.classFromYear = true;
    }
}

void PlaceInClass(PupilRow& row, const std::vector<legacy::Form>& classes)
{
    PlaceInClass(row, SchoolClasses(classes));
}

void GuessMissingPronouns(PupilRow& row)
{
    if (row.pronouns != -1)
        return;
    row.pronouns = GuessPronouns(row.forename);
    // Marked only when a guess was found, so ApplySchoolForenames can tell it from pronouns that
    // were read.
    row.pronounsGuessed = row.pronouns != -1;
}

}
