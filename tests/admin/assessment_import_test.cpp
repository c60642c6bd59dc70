// Reading exported CSV files (encodings, quoting, line ends, the header row, the assessment
// columns, subject keys) and the assessment import into the open class: matching by UPN, the
// last row winning, read-only sections left alone, one undo step, and its status messages.
// Files are written by Python's csv module, the independent writer of the format.

#include "admin/csv_read.h"

#include "app/app.h"
#include "app/section_fixture.h"
#include "support/run_tool.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace qm;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The file Python's csv module writes for `rows` (a Python expression) with `encoding`.
std::string PythonCsv(const std::string& rows, const std::string& encoding)
{
    const test::ToolResult result = test::RunPython(
        "import csv, io, sys\n"
        "out = io.StringIO(newline='')\n"
        "csv.writer(out).writerows(" + rows + ")\n"
        "sys.stdout.buffer.write(out.getvalue().encode('" + encoding + "'))\n");
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

TEST(CsvRead, EveryEncodingGivesTheSameRows)
{
    const std::string rows = "[['UPN', 'Name'], ['A1', 'Ren\\u00e9e'], ['A2', 'Zo\\u00eb \\U0001F600']]";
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
    EXPECT_EQ(import::SplitRows(import::DecodeText(ansi)), (Rows { { "UPN", "Name" }, { "A1", "Ren\xC3\xA9" "e \xE2\x82\xAC" } }));
}

TEST(CsvRead, OddBytesAndLoneSurrogatesOfUtf16)
{
    struct Case {
        const char* name;
        std::string bytes;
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

TEST(CsvRead, QuotesSeparatorsAndLineEnds)
{
    struct Case {
        const char* name;
        std::string text;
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
    EXPECT_EQ(import::NormaliseHeading("  Date of Birth "), "dateofbirth");
    EXPECT_EQ(import::NormaliseHeading("Reg. Group"), "reg.group");
    EXPECT_EQ(import::NormaliseHeading("Result English"), "resultenglish");
    EXPECT_EQ(import::NormaliseHeading("\"Pupil's (UPN)?\" + Ref:"), "pupilsupnref");
    EXPECT_EQ(import::NormaliseHeading("English_Judgement"), "english_judgement");
    EXPECT_EQ(import::NormaliseHeading("\tÉcole"), "École");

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
    ASSERT_NE(bytes.find("\r\n"), std::string::npos);
    std::string error = "untouched";
    const std::vector<import::AssessmentRow> rows = import::ReadAssessmentCsv(bytes, &error);
    EXPECT_EQ(error, "untouched");
    ASSERT_EQ(rows.size(), 3u); // Jones has no UPN
    EXPECT_EQ(rows[0].upn, "A123");
    ASSERT_EQ(rows[0].subjects.size(), 2u);
    EXPECT_EQ(rows[0].subjects.at("english").result, std::optional<std::string>("\"EXS\", 104"));
    EXPECT_EQ(rows[0].subjects.at("english").judgement, std::optional<int>(2));
    EXPECT_EQ(rows[0].subjects.at("maths").result, std::optional<std::string>(""));
    EXPECT_EQ(rows[0].subjects.at("maths").judgement, std::optional<int>(1));
    EXPECT_EQ(rows[1].upn, "B9");
    ASSERT_EQ(rows[1].subjects.size(), 1u); // "fine" and "x" are no judgement
    EXPECT_FALSE(rows[1].subjects.at("maths").result.has_value());
    EXPECT_EQ(rows[1].subjects.at("maths").judgement, std::optional<int>(0));
    EXPECT_EQ(rows[2].upn, "C7");
    EXPECT_TRUE(rows[2].subjects.empty());
}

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

// The import into the test class: Anna, Bobby, Cara and Eve use the class's layout (English,
// Maths, Behaviour, Science); Dan's own is Maths, English.
class AssessmentImport : public test::SignedInTest {
protected:
    void SetUp() override
    {
        test::SignedInTest::SetUp();
        const char* upns[] = { "a100", "A200", "", "A400", "A500" };
        for (size_t i = 0; i < app.openClass.pupils.size(); ++i)
            app.openClass.pupils[i].upn = upns[i];
        app.openClass.className = "6B";
        app.schoolRecord.subjects = { legacy::Subject { 10, "English", "", "" }, legacy::Subject { 11, "Mathematics>", "", "" },
            legacy::Subject { 12, "Behaviour", "", "" } };
    }

    // Imports the file Python writes for `rows`, the dialog answered with its path.
    void Import(const std::string& rows)
    {
        const std::filesystem::path file = dir / "assessments.csv";
        std::ofstream(file, std::ios::binary) << PythonCsv(rows, "utf-8-sig");
        ImportPath(file.string());
    }
    void ImportPath(const std::string& path)
    {
        // The seam counts the lines taken from each file, so every dialog gets a file of its own.
        const std::filesystem::path answers = dir / ("answers" + std::to_string(++dialogs) + ".txt");
        std::ofstream(answers, std::ios::binary) << path << "\n";
        test::ScopedEnv seam("QM_TEST_ANSWERS", answers.string().c_str());
        app.RunAssessmentImport();
    }

    test::TempDir dir;
    int dialogs = 0;
};

TEST_F(AssessmentImport, ResultsAndJudgementsGoToTheMatchingSectionsAsOneUndoStep)
{
    const size_t stepsBefore = app.undo.done.size();
    Import("[['UPN', 'ResultEnglish', 'English_Judgement', 'ResultMaths', 'Maths_Judgement'],"
           " ['A100', 'EXS', 'above', '98', 'null'],"
           " ['A400', 'WTS', 'below', '', 'at'],"
           " ['A100', 'GDS', 'at', '', ''],"
           " ['a500', 'null', 'below', '', ''],"
           " ['A900', 'x', 'at', '', '']]");
    // Anna: the later row; Dan (own layout, Maths then English) and Eve (UPN in another case).
    EXPECT_EQ(SectionOf(0, 0).assessText, "GDS");
    EXPECT_EQ(SectionOf(0, 0).assessment, kAt);
    EXPECT_EQ(SectionOf(0, 1).assessText, "");
    EXPECT_EQ(SectionOf(0, 1).assessment, kNoAssessment);
    EXPECT_EQ(SectionOf(3, 1).assessText, "WTS");
    EXPECT_EQ(SectionOf(3, 1).assessment, kBelow);
    EXPECT_EQ(SectionOf(3, 0).assessment, kAt);
    EXPECT_EQ(SectionOf(4, 0).assessText, "");
    EXPECT_EQ(SectionOf(4, 0).assessment, kBelow);
    // Bobby's row isn't there, Cara has no UPN, Science has no subject of the school.
    EXPECT_EQ(SectionOf(1, 0).assessment, kAt);
    EXPECT_EQ(SectionOf(2, 0).assessment, kAt);
    EXPECT_EQ(app.status, "Imported 4 assessments for 3 pupils in 6B. They're saved like any change.");

    ASSERT_EQ(app.undo.done.size(), stepsBefore + 1);
    EXPECT_EQ(app.undo.done.back().name, "Import assessments");
    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(SectionOf(0, 0).assessText, "");
    EXPECT_EQ(SectionOf(0, 0).assessment, kAt);
    EXPECT_EQ(SectionOf(3, 1).assessment, kNoAssessment);
    EXPECT_EQ(SectionOf(4, 0).assessment, kAt);
}

TEST_F(AssessmentImport, ANullJudgementClearsTheAssessmentAndStillCounts)
{
    Import("[['UPN', 'English_Judgement'], ['A100', 'null']]");
    EXPECT_EQ(SectionOf(0, 0).assessment, kNoAssessment);
    EXPECT_EQ(app.status, "Imported 1 assessment for 1 pupil in 6B. They're saved like any change.");
}

TEST_F(AssessmentImport, APastReportSetLeavesEverySectionAlone)
{
    app.openClass.past = true;
    const size_t stepsBefore = app.undo.done.size();
    Import("[['UPN', 'ResultEnglish', 'Maths_Judgement'], ['A100', '1', 'at'], ['A200', '2', 'at'],"
           " ['A400', '3', 'at']]");
    EXPECT_EQ(app.status, "Imported 0 assessments for 3 pupils in 6B (6 in read-only sections left alone). They're "
                          "saved like any change.");
    EXPECT_EQ(SectionOf(0, 0).assessText, "");
    EXPECT_EQ(app.undo.done.size(), stepsBefore);
}

TEST_F(AssessmentImport, FailuresChangeNothing)
{
    struct Case {
        const char* name;
        std::string rows;
        const char* status;
    } cases[] = {
        { "no pupil matches", "[['UPN', 'English_Judgement'], ['Z1', 'at']]",
            "No pupil in 6B has a UPN in that file." },
        { "no header row", "[['Name', 'English_Judgement'], ['Ann', 'at']]",
            "Nothing imported: There's no header row with a UPN column." },
        { "no UPNs", "[['UPN', 'English_Judgement'], ['', 'at']]", "Nothing imported: No rows with a UPN were found." },
    };
    for (const Case& c : cases) {
        app.status = "before";
        const size_t stepsBefore = app.undo.done.size();
        Import(c.rows);
        EXPECT_EQ(app.status, c.status) << c.name;
        EXPECT_EQ(app.undo.done.size(), stepsBefore) << c.name;
        EXPECT_EQ(SectionOf(0, 0).assessment, kAt) << c.name;
    }
}

TEST_F(AssessmentImport, ACancelledDialogDoesNothing)
{
    // A cancel, and a folder (which the dialog refuses, then finds no further answer).
    for (const std::string& path : { std::string(), dir.Path().string() }) {
        app.status = "before";
        ImportPath(path);
        EXPECT_EQ(app.status, "before") << path;
    }
}

}
