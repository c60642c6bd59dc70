// Reading exported CSV files: encodings, quoting, line ends, headings, the header row, the
// attendance and assessment columns and subject keys. Files are written by Python's csv
// module, the independent writer of the format.

#include "import/csv_read.h"

#include "foundation/text.h"
#include "support/pupil_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace qm;
using test::PythonCsv;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Each encoding is checked through DecodeText and SplitRows together, so a wrong byte order, a
// byte-order mark left in the first field or a badly joined surrogate pair all show up as rows
// that differ from one shared expectation.
TEST(CsvRead, EveryEncodingGivesTheSameRows)
{
    const std::string rows = "[['UPN', 'Name'], ['A1', 'Ren\\u00e9e'], ['A2', 'Zo\\u00eb \\U0001F600']]";
    // The literal is split after \xA9 because a hex escape takes every hex digit that follows it:
    // written as one piece, the "e" would become part of the escape.
    const Rows expected = { { "UPN", "Name" }, { "A1", "Ren\xC3\xA9" "e" }, { "A2", "Zo\xC3\xAB \xF0\x9F\x98\x80" } };
    for (const char* encoding : { "utf-8", "utf-8-sig", "utf-16", "utf-16-le", "utf-16-be" }) {
        std::string bytes = PythonCsv(rows, encoding);
        // Python's bare "utf-16" writes a byte-order mark; the two others are given one here.
        if (std::string(encoding) == "utf-16-le")
            bytes = "\xFF\xFE" + bytes;
        if (std::string(encoding) == "utf-16-be")
            bytes = "\xFE\xFF" + bytes;
        EXPECT_EQ(import::SplitRows(import::DecodeText(bytes)), expected) << encoding;
    }
    // Windows-1252 has no emoji: the same text without it.
    const std::string ansi = PythonCsv("[['UPN', 'Name'], ['A1', 'Ren\\u00e9e \\u20ac']]", "cp1252");
    // In cp1252 the é is the single byte E9, and the "e" after it can't continue a UTF-8 sequence,
    // so the text isn't valid UTF-8 and is read as Windows-1252. The euro sign is byte 80 there
    // and comes out as the three bytes E2 82 AC.
    EXPECT_EQ(import::SplitRows(import::DecodeText(ansi)), (Rows { { "UPN", "Name" }, { "A1", "Ren\xC3\xA9" "e \xE2\x82\xAC" } }));
}

// A surrogate without its partner becomes U+FFFD (EF BF BD in UTF-8) and uses up only its own two
// bytes. In FF FE 3D D8 41 00 the unit D83D is a high surrogate, but 0041 is no low one, so the
// result is the replacement character followed by "A", not one character that swallows both.
TEST(CsvRead, OddBytesAndLoneSurrogatesOfUtf16)
{
    struct Case {
        const char* name;
        // The UTF-16 cases pass a length because their bytes hold zeros: built from the bare
        // literal, the string would end at the first zero byte.
        std::string bytes;
        // One bad sequence changes how the whole text is read: in "ab\xC3" the last byte starts a
        // UTF-8 character that never ends, so it is taken as Windows-1252's U+00C3 and written as
        // C3 83. The undefined bytes map to the code point of the same number, so 81 becomes
        // U+0081, or C2 81.
        std::string text;
    } cases[] = {
        { "an odd last byte is ignored", std::string("\xFF\xFE" "A\0B\0C", 6), "AB" },
        { "a high surrogate before a letter keeps the letter", std::string("\xFF\xFE\x3D\xD8" "A\0", 6),
            "\xEF\xBF\xBD" "A" },
        { "a low surrogate alone", std::string("\xFE\xFF\xDC\x00\x00Z", 6), "\xEF\xBF\xBDZ" },
        { "a high surrogate at the end", std::string("\xFF\xFE" "A\0\x3D\xD8", 6), "A\xEF\xBF\xBD" },
        { "no bytes", "", "" },
        { "UTF-8 cut inside its last character is Windows-1252", "ab\xC3", "ab\xC3\x83" },
        { "the five bytes Windows-1252 leaves undefined keep their value", "\x81\x8D\x8F\x90\x9D",
            "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(import::DecodeText(c.bytes), c.text) << c.name;
}

// At the end of the text a row is added only if something began after the last line end. So
// "a\r\n" gives one row, while two quotes with nothing between them still give a row with an empty
// field, and "a," gives a second, empty field.
TEST(CsvRead, QuotesSeparatorsAndLineEnds)
{
    struct Case {
        const char* name;
        std::string text;
        // Quotes switch quoting on and off anywhere in a field: ab"c,d"e,f reads ab, then c,d with
        // its comma kept, then e, which makes the single field abc,de before the f. Once the first
        // line holds a TAB, commas are ordinary text on the later lines too, so "c,d" stays whole.
        Rows rows;
    } cases[] = {
        { "CRLF, CR and LF all end rows", "a,b\r\nc\rd\ne", { { "a", "b" }, { "c" }, { "d" }, { "e" } } },
        { "a line end after the last line makes no row", "a\r\n", { { "a" } } },
        { "a blank line is a row with one empty field", "a\n\nb", { { "a" }, { "" }, { "b" } } },
        { "quoted commas, line ends and doubled quotes", "\"x, \"\"y\"\"\r\nz\",w",
            { { "x, \"y\"\r\nz", "w" } } },
        { "a quote in the middle of a field starts a quoted part", "ab\"c,d\"e,f", { { "abc,de", "f" } } },
        { "a TAB on the first line makes it tab-separated", "a\tb\nc,d\te", { { "a", "b" }, { "c,d", "e" } } },
        { "a no-break space outside quotes is a space", "a\xC2\xA0" "b,\"\xC2\xA0\"", { { "a b", "\xC2\xA0" } } },
        { "a trailing separator starts an empty field", "a,", { { "a", "" } } },
        { "an empty quoted field is a row", "\"\"", { { "" } } },
        { "an unclosed quote runs to the end", "\"a,b\nc", { { "a,b\nc" } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(import::SplitRows(c.text), c.rows) << c.name;
}

TEST(CsvRead, HeadingsAndSubjectKeys)
{
    // Headings are compared in this form, so spelling differences in case, spaces and the
    // punctuation shown here don't matter. The full stop and the underscore are kept.
    EXPECT_EQ(import::NormaliseHeading("  Date of Birth "), "dateofbirth");
    EXPECT_EQ(import::NormaliseHeading("Reg. Group"), "reg.group");
    EXPECT_EQ(import::NormaliseHeading("Result English"), "resultenglish");
    EXPECT_EQ(import::NormaliseHeading("\"Pupil's (UPN)?\" + Ref:"), "pupilsupnref");
    EXPECT_EQ(import::NormaliseHeading("English_Judgement"), "english_judgement");
    // The leading TAB goes, but the capital É stays as it is: lower-casing doesn't reach this
    // non-ASCII letter, so "École" and "école" would normalise differently.
    EXPECT_EQ(import::NormaliseHeading("\tÉcole"), "École");

    // A name is cut at its bracket and loses the word "level" before it is looked up, so
    // "Science[core] level" is left as "science". The match is on the whole remaining name: "Geog"
    // gives nothing although "geog" is a key, and "Science>Working scientifically" doesn't fall
    // back to its parent subject.
    struct Case {
        const char* name;
        const char* key;
    } cases[] = {
        { "English > Reading", "reading" }, { "Mathematics>", "maths" }, { "Maths Level", "maths" },
        { "Maths (KS2)", "maths" }, { "!French", "mfl" }, { "Geog", "" }, { "Science[core] level", "science" },
        { "Level", "" }, { "Art & Design", "ad" }, { "Literacy > Speaking & Listening", "sl" }, { "PHSE", "pshe" },
        { "Design Technology", "dt" }, { "Computing", "ict" }, { "", "" }, { "Science>Working scientifically", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(import::SubjectKey(c.name), c.key) << c.name;
}

TEST(CsvRead, EverySubjectNameOfTheTable)
{
    const std::pair<const char*, const char*> table[] = {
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
    // Fixes the number of names, so an entry can't drop out of this list unnoticed; adding one
    // means changing the count as well.
    ASSERT_EQ(std::size(table), 39u);
    for (const auto& [name, key] : table) {
        EXPECT_EQ(import::SubjectKey(name), key) << name;
        // As a school writes it: capitals, spaces, a level or a bracket after it.
        const std::string written = ToUpper(name) + " Level";
        EXPECT_EQ(import::SubjectKey(written), key) << written;
        EXPECT_EQ(import::SubjectKey(std::string("!") + name + " (KS2)"), key) << name;
        // Each key SubjectKey returns must also be in SubjectKeys, or code that goes through that
        // list would miss the subject. The check runs one way only: a listed key that no name
        // leads to isn't noticed here.
        const auto& keys = import::SubjectKeys();
        EXPECT_NE(std::find(keys.begin(), keys.end(), key), keys.end()) << key;
    }
}

TEST(CsvRead, AssessmentRowsFromAnExportedFile)
{
    // A title line above the header row, a BOM, CRLF, quoted results with commas and quotes.
    const std::string bytes = PythonCsv("[['Assessment export, Summer'], [],"
                                        " ['Surname', 'UPN', 'Result English', 'English_Judgement', 'ResultMaths',"
                                        "  'Maths_Judgement', 'Science_Judgement'],"
                                        " ['Smith', 'a123', '\"EXS\", 104', 'AT', 'null', 'Below', ''],"
                                        " ['Jones', '', 'GDS', 'above', '', '', 'at'],"
                                        " ['Brown', 'B9', '', 'fine', '', 'NULL', 'x'],"
                                        " ['Adams', 'C7']]",
        "utf-8-sig");
    // Makes sure the sample really has CRLF line ends; without them the test would pass while
    // leaving that case untried.
    ASSERT_NE(bytes.find("\r\n"), std::string::npos);
    // The starting text shows that a successful read leaves the caller's error string alone, so a
    // caller can't rely on it being cleared.
    std::string error = "untouched";
    const std::vector<import::AssessmentRow> rows = import::ReadAssessmentCsv(bytes, &error);
    EXPECT_EQ(error, "untouched");
    // The count is asserted because the lines below index the rows. A row without a UPN is
    // dropped, but Adams, whose row stops after the UPN, is kept: the cells it lacks count as
    // empty and it simply has no subjects.
    ASSERT_EQ(rows.size(), 3u); // Jones has no UPN
    EXPECT_EQ(rows[0].upn, "A123");
    ASSERT_EQ(rows[0].subjects.size(), 2u);
    EXPECT_EQ(rows[0].subjects.at("english").result, std::optional<std::string>("\"EXS\", 104"));
    EXPECT_EQ(rows[0].subjects.at("english").judgement, std::optional<int>(2));
    // The word "null" and an empty cell differ. "null" is a value: an empty result here, and
    // judgement 0 for Brown's "NULL" below. An empty cell gives no value at all, which is why
    // Brown's maths result is unset.
    EXPECT_EQ(rows[0].subjects.at("maths").result, std::optional<std::string>(""));
    EXPECT_EQ(rows[0].subjects.at("maths").judgement, std::optional<int>(1));
    EXPECT_EQ(rows[1].upn, "B9");
    // A subject gets an entry only when its result or its judgement gave a value. Brown's English
    // has an empty result and an unknown judgement word, so there is no English entry, not one
    // with both parts unset.
    ASSERT_EQ(rows[1].subjects.size(), 1u); // "fine" and "x" are no judgement
    EXPECT_FALSE(rows[1].subjects.at("maths").result.has_value());
    EXPECT_EQ(rows[1].subjects.at("maths").judgement, std::optional<int>(0));
    EXPECT_EQ(rows[2].upn, "C7");
    EXPECT_TRUE(rows[2].subjects.empty());
}

// The two messages belong to two stages: either no line was recognised as the header row, or one
// was but no row below it gave a UPN. A UPN of only spaces, as in " ,4", counts as empty.
TEST(CsvRead, AssessmentFilesThatGiveNothing)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        { "an empty file", "", "There's no header row with a UPN column." },
        { "no keyword anywhere", "Name,Result English\nAnn,4\n", "There's no header row with a UPN column." },
        { "a header row without a UPN column", "Preferred name,ResultEnglish\nAnn,4\n",
            "No rows with a UPN were found." },
        { "UPNs all empty", "UPN,ResultEnglish\n ,4\n,,\n", "No rows with a UPN were found." },
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_TRUE(import::ReadAssessmentCsv(c.bytes, &error).empty()) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_TRUE(import::ReadAssessmentCsv(c.bytes).empty()) << c.name; // no error text asked for
    }
}

// A figure is read from the digits at the start of its cell after any spaces, so "140 sessions"
// gives 140 and " 4 " gives 4.
TEST(CsvRead, AttendanceRowsAndFiguresNotGiven)
{
    const std::string bytes = PythonCsv("[['Attendance to date'], ['Forename', 'UPN', 'Attended', 'Late', 'Unauthorised',"
                                        " 'Possible sessions', 'Absent sessions'],"
                                        " ['Ann', 'a1', '150', '3', '2', '160', '10'],"
                                        " ['Ben', 'B2', '140 sessions', '', 'N/A', '160', '20'],"
                                        " ['Cat', '', '1', '1', '1', '1', '1'],"
                                        " ['Dan', 'D4', '99999999999999999999', '-1', ' 4 ', 'x', '']]",
        "utf-8-sig");
    std::string error = "untouched";
    const std::vector<import::AttendanceRow> rows = import::ReadAttendanceCsv(bytes, &error);
    EXPECT_EQ(error, "untouched");
    // This has to stop the test on a wrong count: the loop below runs over the rows and indexes
    // the three expected entries with the same number.
    ASSERT_EQ(rows.size(), 3u); // Cat has no UPN
    struct Expected {
        const char* upn;
        std::optional<int> present, late, unauthorised, total;
    } expected[] = {
        { "A1", 150, 3, 2, 160 },
        // An empty cell and "N/A" give no figure, so the pupil's own stays; "Absent sessions"
        // (authorised absences too) is never read as unauthorised.
        { "B2", 140, std::nullopt, std::nullopt, 160 },
        // A long run of digits saturates; "-1" and "x" don't start with a number.
        { "D4", 2147483647, std::nullopt, 4, std::nullopt },
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].upn, expected[i].upn);
        // These compare optionals, so a figure not given must be unset: a reader that returned 0
        // for an empty cell would fail, since an empty optional never equals 0.
        EXPECT_EQ(rows[i].present, expected[i].present) << i;
        EXPECT_EQ(rows[i].late, expected[i].late) << i;
        EXPECT_EQ(rows[i].unauthorised, expected[i].unauthorised) << i;
        EXPECT_EQ(rows[i].total, expected[i].total) << i;
    }

    // A file whose only absence column is "Absent sessions" gives no unauthorised figure.
    const auto absent = import::ReadAttendanceCsv("UPN,AbsentSessions,Total\nA1,12,100\n");
    ASSERT_EQ(absent.size(), 1u);
    EXPECT_FALSE(absent[0].unauthorised.has_value());
    EXPECT_EQ(absent[0].total, 100);
}

TEST(CsvRead, AttendanceFilesThatGiveNothing)
{
    struct Case {
        const char* name;
        std::string bytes;
        const char* error;
    } cases[] = {
        { "an empty file", "", "There's no header row with a UPN column." },
        { "no keyword anywhere", "Name,Late\nAnn,4\n", "There's no header row with a UPN column." },
        // "Preferred name" holds "ref": the header row, but without a UPN column.
        { "a header row without a UPN column", "Preferred name,Late\nAnn,4\n", "No rows with a UPN were found." },
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so a message left by the case before can't make this one
        // pass.
        std::string error;
        EXPECT_TRUE(import::ReadAttendanceCsv(c.bytes, &error).empty()) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
    }
}

}
