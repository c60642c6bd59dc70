// The small readers of pupil values: dates as people write them, names tidied, pronouns read
// and guessed (the built-in forenames and the school's own pupils), year groups and classes.

#include "import/forenames.h"
#include "import/pupil_values.h"

#include <gtest/gtest.h>

#include <climits>

using namespace qm;
using namespace qm::import;

namespace {

// Each row gives one text and the ISO date it must become, with an empty string for anything
// refused. Day comes before month and is never swapped to rescue a bad month. Two-digit years turn
// over between 60 and 61: "3/4/60" is 2060, "3/4/61" is 1961. The accepted years run from 1900 to
// 2100, and the rows sit on both edges and one step outside each.
TEST(ParseDate, ReadsDatesAsPeopleWriteThem)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        { "21/03/2018", "2018-03-21" },
        { "21.3.18", "2018-03-21" },
        { "21-Mar-2018", "2018-03-21" },
        { "21 March 2018", "2018-03-21" },
        { "2018-03-21", "2018-03-21" },
        { "  2018-03-21 00:00:00", "2018-03-21" },
        { "21 sep 2018", "2018-09-21" },
        { "1 Sept 2018", "2018-09-01" },
        { "01/09/17", "2017-09-01" },            // as a spreadsheet rewrites 01/09/2017
        { "3/4/61", "1961-04-03" },
        { "3/4/60", "2060-04-03" },
        { "21/03/2018 09:00", "2018-03-21" },    // the year from the third piece's first four
        { "29/02/2020", "2020-02-29" },
        { "29/02/2000", "2000-02-29" },
        { "31/12/2100", "2100-12-31" },
        { "1/1/1900", "1900-01-01" },
        // The day is checked against its month's length.
        { "31/02/2019", "" },
        { "29/02/2019", "" },
        { "29/02/1900", "" },
        { "31/04/2018", "" },
        { "2019-02-30", "" },
        { "2018-3-21", "" },                     // not ISO by its length: day 2018
        { "03/21/2018", "" },                    // month 21
        { "0/1/2018", "" },
        { "soon", "" },
        { "", "" },
        { "   ", "" },
        { "1/1/1899", "" },
        { "1/1/2101", "" },
        { "1/1", "" },
        { "99999999999999/1/2000", "" },
        { "1/99999999999999999/2000", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseDate(c.text), c.expected) << c.text;
}

// A space, a hyphen and an apostrophe each start a new word, and a run of separators shrinks to
// its first: "anne- marie" keeps the hyphen and loses the space.
TEST(TidyName, CapitalisesEachWordAndDropsDoubledSeparators)
{
    struct Case {
        const char* text;
        // Controls only the capital after a leading "Mc"; the two MCDONALD rows differ in nothing
        // else.
        bool mcRule;
        const char* expected;
    } cases[] = {
        { "SMITH-JONES", true, "Smith-Jones" },
        { "van  der  berg", true, "Van Der Berg" },
        { "MCDONALD", true, "McDonald" },
        { "MCDONALD", false, "Mcdonald" },
        { "mcdonald", true, "McDonald" },
        { "Mc", true, "Mc" },                   // too short for the rule
        { "O'BRIEN", true, "O'Brien" },
        { "  de la  cruz ", true, "De La Cruz" },
        { "anne- marie", true, "Anne-Marie" },  // a space after a hyphen vanishes
        { "anne--marie", true, "Anne-Marie" },
        { "ZOË", true, "ZoË" },                 // only ASCII letters change case
        { "", true, "" },
        { "   ", true, "" },
    };
    // The flag is printed too, since the text alone can't tell the two MCDONALD rows apart.
    for (const Case& c : cases)
        EXPECT_EQ(TidyName(c.text, c.mcRule), c.expected) << c.text << " " << c.mcRule;
}

// The numbers are 0 for he, 1 for she, 2 for they and -1 for text that says nothing usable.
// Leading spaces are skipped before the letter is read, so " Boy" is still 0.
TEST(PronounsFromText, TheFirstLetterDecides)
{
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        { "M", 0 }, { "male", 0 }, { " Boy", 0 }, { "he/him", 0 }, { "F", 1 }, { "Female", 1 }, { "girl", 1 },
        { "She", 1 }, { "they", 2 }, { "T", 2 }, { "", -1 }, { "  ", -1 }, { "X", -1 }, { "unknown", -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(PronounsFromText(c.text), c.expected) << c.text;
}

TEST(BuiltInForenames, SortedRowsOfAFlagAndAName)
{
    const std::span<const std::string_view> table = BuiltInForenames();
    // This has to stop the test when it fails: the first five rows are copied further down, which
    // would run past the end of a shorter table.
    ASSERT_GT(table.size(), 3000u);
    for (size_t i = 0; i < table.size(); ++i) {
        const std::string_view entry = table[i];
        // One flag and at least one letter, checked before the flag is read and the name cut off
        // after it.
        ASSERT_GE(entry.size(), 2u) << i;
        ASSERT_LE(entry.size(), 12u) << entry;
        ASSERT_TRUE(entry[0] == '1' || entry[0] == '2') << entry;
        for (char c : entry.substr(1)) {
            ASSERT_TRUE(c >= 'a' && c <= 'z') << entry;
        }
        if (i > 0) {
            // The flag is cut off because the order is by name alone: "2aaliyah" comes before
            // "1aaron", which whole rows would get wrong. Being strictly less also refuses one
            // name listed under both flags.
            ASSERT_LT(table[i - 1].substr(1), entry.substr(1)) << "sorted, no name twice";
        }
    }
    const std::vector<std::string_view> first(table.begin(), table.begin() + 5);
    EXPECT_EQ(first, (std::vector<std::string_view> { "1aaden", "2aaliyah", "1aaron", "2abagail", "2abbey" }));
    // Compares the whole row, so a name filed under the wrong flag fails as well as a missing one.
    auto has = [&](std::string_view row) { return std::find(table.begin(), table.end(), row) != table.end(); };
    for (std::string_view row : { "1oliver", "2olivia", "1noah", "2amelia", "1sam", "2grace" })
        EXPECT_TRUE(has(row)) << row;
    // The table's flags can only say 1 or 2, so a forename that settles nothing has to come back
    // as -1.
    for (std::string_view name : { "alex", "charlie", "james" })
        EXPECT_EQ(GuessPronouns(name), -1) << name;
}

// Flag 1 in the table comes back as 0 and flag 2 as 1. "aad" and "aadenx" lie either side of the
// row "1aaden", so a lookup that accepted a prefix or a near neighbour would fail here.
TEST(GuessPronouns, LooksUpTheForenameKey)
{
    struct Case {
        const char* forename;
        int expected;
    } cases[] = {
        { "Olivia-Rose", 1 }, { "Sam", 0 }, { "Alex", -1 }, { "  OLIVER ", 0 }, { "Mary Ann", 1 },
        { "grace", 1 }, { "Aaden", 0 }, { "Aaliyah", 1 }, { "", -1 }, { "-", -1 }, { "Zzzzzz", -1 },
        { "aad", -1 }, { "aadenx", -1 }, { "Zoë", -1 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(GuessPronouns(c.forename), c.expected) << c.forename;
    // The key is the first part of the forename in lower case, ending at a space or hyphen once
    // leading spaces are skipped.
    EXPECT_EQ(ForenameKey(" Mary-Jane"), "mary");
    EXPECT_EQ(ForenameKey("MARY ANN"), "mary");
}

legacy::Student Pupil(const char* forename, const char* knownAs, int gender)
{
    legacy::Student pupil;
    pupil.forename = forename;
    pupil.knownAs = knownAs;
    pupil.gender = gender;
    return pupil;
}

TEST(SchoolForenames, TheSchoolsOwnPupilsDecideFirst)
{
    // Sam and sam share a key but disagree, so the entry becomes -2, as does River's 2. Jo is
    // keyed by the known-as name because the forename is empty, while Sammy adds nothing beside a
    // forename. A pupil with neither name leaves no entry.
    const SchoolForenameMap map = SchoolForenames({ Pupil("Sam", "", 0), Pupil("sam", "Sammy", 1),
        Pupil("Olivia", "", 0), Pupil("", "Jo", 1), Pupil("River", "", 2), Pupil("", "", 0), Pupil("Ann-Marie", "", 1) });
    EXPECT_EQ(map, (SchoolForenameMap { { "sam", -2 }, { "olivia", 0 }, { "jo", 1 }, { "river", -2 }, { "ann", 1 } }));

    PupilRows rows;
    auto add = [&](const char* forename, int pronouns, bool guessed) {
        PupilRow row;
        row.forename = forename;
        row.pronouns = pronouns;
        row.pronounsGuessed = guessed;
        rows.rows.push_back(row);
    };
    add("Sam", 0, true);      // the built-in list says He; the school has both
    add("Olivia", 1, true);   // the school's Olivia is He
    add("Olivia", 1, false);  // the file said She: left alone
    add("Jo", -1, false);
    add("Grace", 1, true);    // the school doesn't know her: the built-in guess stays
    add("River", -1, false);
    ApplySchoolForenames(rows, map);
    // Pairs of pronouns and guessed flag, in the order added. An entry of -2 clears Sam's guess to
    // -1, whereas Grace, who has no entry, keeps hers. Jo had nothing and gains a guess.
    const int expected[][2] = { { -1, 0 }, { 0, 1 }, { 1, 0 }, { 1, 1 }, { 1, 1 }, { -1, 0 } };
    for (size_t i = 0; i < rows.rows.size(); ++i) {
        EXPECT_EQ(rows.rows[i].pronouns, expected[i][0]) << i;
        EXPECT_EQ(rows.rows[i].pronounsGuessed, expected[i][1] == 1) << i;
    }
    // Olivia, Jo and Grace. Grace's row wasn't changed, so this counts the guesses standing
    // afterwards, not the changes made.
    EXPECT_EQ(rows.pronounsGuessed, 3);
}

// Reception is 0 and the nursery years lie below it, N2 at -1 and N1 at -2. Negative results are
// therefore real years, and failure needs its own value, kNoYearGroup; the text "-1" is refused.
TEST(ParseYearGroup, YearsReceptionAndNursery)
{
    struct Case {
        const char* text;
        int expected;
    } cases[] = {
        { "Year 6", 6 }, { "Y6", 6 }, { "yr 6", 6 }, { "6", 6 }, { "06", 6 }, { " YEAR 11 ", 11 },
        { "Reception", 0 }, { "Year R", 0 }, { "FS2", 0 }, { "F", 0 }, { "Nursery", -1 }, { "N", -1 },
        { "N2", -1 }, { "N1", -2 }, { "", kNoYearGroup }, { "Year", kNoYearGroup }, { "6B", kNoYearGroup },
        { "x", kNoYearGroup }, { "-1", kNoYearGroup },
        // A long run of digits saturates instead of overflowing.
        { "99999999999999999999", INT_MAX }, { "2147483647", INT_MAX }, { "214748364", 214748364 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseYearGroup(c.text), c.expected) << c.text;
}

// The other names go in one string separated by commas, as Willow's "W2, Class Two" shows.
legacy::Form Class(int id, const char* name, int year, const char* matched = "", bool hidden = false)
{
    legacy::Form form;
    form.id = id;
    form.name = name;
    form.year = year;
    form.matched = matched;
    form.hidden = hidden;
    return form;
}

TEST(MatchClass, ByNameOtherNamesAndYear)
{
    // Classes 1 and 3 both fit "6B" with "Year 6", and the answer must be 1. An id of 0 means no
    // match, so the ids here start at 1.
    const std::vector<legacy::Form> classes = { Class(1, "Year 6B", 6), Class(2, "Oak Class", 3), Class(3, "6B (6)", 6),
        Class(4, "Willow", 2, "W2, Class Two"), Class(5, "Old 5", 5, "", true), Class(6, "Form 4", 4),
        Class(7, "R (R)", 0), Class(8, "Robins", 0) };
    struct Case {
        const char* classText;
        const char* yearText;
        int expected;
    } cases[] = {
        { "6B", "Year 6", 1 },        // "year" + the file's text
        { "year6b", "", 1 },
        { "Oak", "", 2 },              // the file's text + "class"
        { "oak class", "", 2 },
        { "Class Oak", "", 0 },
        { "W2", "", 4 },               // one of its other names
        { "class two", "", 4 },
        { "Two", "", 4 },              // "class" + the file's text is an other name
        { "Old 5", "", 0 },            // hidden
        { "4", "", 6 },
        { "R", "Reception", 7 },       // the year text reduced to "R"
        { "R", "", 0 },
        { "", "Year 6", 0 },
        { "Robins", "", 8 },
        { "Hawks", "", 0 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchClass(c.classText, c.yearText, classes), c.expected) << c.classText << " / " << c.yearText;
    // The same name with and without the year: "6B (6)" is matched only when the year is there to
    // fill the brackets.
    EXPECT_TRUE(ClassNameMatches("6B (6)", "6b", "6"));
    EXPECT_FALSE(ClassNameMatches("6B (6)", "6b", ""));
    // A blank class name must not count as equal to an empty class text.
    EXPECT_FALSE(ClassNameMatches("  ", "", ""));
}

// A match by name comes first; the year is tried only when that fails, as with "Hawks" and "Y5".
// The year may come from either text, and it places the pupil only if exactly one visible class
// has it.
TEST(PlaceInClass, TheOnlyClassOfTheYearGroup)
{
    const std::vector<legacy::Form> classes = { Class(1, "6B", 6), Class(2, "6R", 6), Class(3, "Oak", 5),
        Class(4, "Old", 4, "", true), Class(5, "Elm", 4), Class(6, "Robins", 0) };
    struct Case {
        const char* classText;
        const char* yearText;
        int classId;
        bool fromYear;
    } cases[] = {
        { "6B", "", 1, false },
        { "6", "", 0, false },          // two classes of year 6
        { "", "Year 5", 3, true },      // (RowsFromTable moves a lone year into the class text)
        { "Year 5", "", 3, true },
        { "Hawks", "Y5", 3, true },
        { "Y4", "", 5, true },          // the hidden class of year 4 doesn't count
        { "Reception", "", 6, true },
        { "Year 3", "", 0, false },
        { "Hawks", "", 0, false },
    };
    for (const Case& c : cases) {
        // A new row for each case, so that no placement carries over from the one before.
        PupilRow row;
        row.classText = c.classText;
        row.yearText = c.yearText;
        PlaceInClass(row, classes);
        EXPECT_EQ(row.classId, c.classId) << c.classText << " / " << c.yearText;
        // Tells a placement by year from one by name, which the class id alone can't; it stays
        // false when no class was found.
        EXPECT_EQ(row.classFromYear, c.fromYear) << c.classText << " / " << c.yearText;
    }
}

}
