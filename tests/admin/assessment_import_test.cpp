// The assessment import into the open class: matching by UPN, the last row winning,
// read-only sections left alone, one undo step, and its status messages. Files are written
// by Python's csv module and LibreOffice Calc, independent writers of the format.

#include "app/app.h"
#include "app/section_fixture.h"
#include "support/pupil_files.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace qm;

namespace {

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
        std::ofstream(file, std::ios::binary) << test::PythonCsv(rows, "utf-8-sig");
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

TEST_F(AssessmentImport, AFileSavedByCalcImportsAsPythonsDoes)
{
    // Calc reads Python's file and saves it again as a school's office would, in Windows-1252.
    const std::string python = test::PythonCsv("[['UPN', 'ResultEnglish', 'English_Judgement', 'ResultMaths', 'Maths_Judgement'],"
                                               " ['A100', 'EXS', 'above', '98', 'below'],"
                                               " ['a400', 'WTS', 'null', '', 'at']]",
        "utf-8");
    std::string failure;
    const std::string calc = test::CalcCsv(python, test::kCalcWindows1252, &failure);
    ASSERT_FALSE(calc.empty()) << failure;
    const std::filesystem::path file = dir / "calc.csv";
    std::ofstream(file, std::ios::binary) << calc;
    ImportPath(file.string());
    EXPECT_EQ(app.status, "Imported 4 assessments for 2 pupils in 6B. They're saved like any change.");
    EXPECT_EQ(SectionOf(0, 0).assessText, "EXS");
    EXPECT_EQ(SectionOf(0, 0).assessment, kAbove);
    EXPECT_EQ(SectionOf(0, 1).assessText, "98");
    EXPECT_EQ(SectionOf(0, 1).assessment, kBelow);
    EXPECT_EQ(SectionOf(3, 1).assessText, "WTS");
    EXPECT_EQ(SectionOf(3, 1).assessment, kNoAssessment);
    EXPECT_EQ(SectionOf(3, 0).assessment, kAt);
    EXPECT_EQ(app.undo.done.back().name, "Import assessments");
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
