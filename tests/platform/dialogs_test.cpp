// File and folder dialogs: their filters and names, and the checks of a chosen path, answered
// through the test seam.
#include "platform/file_dialogs.h"
#include "platform/test_answers.h"
#include "support/temp_home.h"

#include <fstream>
#include <gtest/gtest.h>
#include <stdlib.h>

namespace qm::platform {
namespace {

// Checks the naming helpers directly, then runs the save, open and folder choosers on scripted
// answers. The fixture writes the answers to a file and names it in QM_TEST_ANSWERS; the choosers
// take one line for each question, a path or a yes or no. A refused path makes the chooser take
// the next line, while a blank line or the end of the answers cancels and gives an empty text. The
// order of the lines is therefore part of what each test checks.
TEST(Dialogs, SuggestedNamesBecomeBareFileNames)
{
    EXPECT_EQ(SafeSuggestedName("Report: 7/2"), "Report- 7-2");
    // Each of the nine characters between the letters becomes one hyphen, so the length stays the
    // same.
    EXPECT_EQ(SafeSuggestedName("a\\b/c:d*e?f\"g<h>i|j"), "a-b-c-d-e-f-g-h-i-j");
    EXPECT_EQ(SafeSuggestedName("Zoë's report"), "Zoë's report");
    // The explicit length carries the zero byte into the call; a plain literal would stop at "a".
    EXPECT_EQ(SafeSuggestedName(std::string("a\0b", 3)), "a-b");
    // At most 1,039 UTF-16 units, and never half a character: "😀" takes two units.
    EXPECT_EQ(SafeSuggestedName(std::string(2000, 'x')), std::string(1039, 'x'));
    std::string emoji;
    for (int i = 0; i < 600; i++)
        emoji += "😀";
    std::string cut = SafeSuggestedName(emoji);
    // Each emoji is four bytes in UTF-8 and two units in UTF-16: 519 of them take 1,038 units and
    // 2,076 bytes, and the one unit left over stays unused.
    EXPECT_EQ(cut.size(), 519u * 4); // 519 pairs; the 520th would need unit 1,040
    // 1,038 units plus a pair makes 1,040, one too many, so the whole emoji goes and the result is
    // a unit short of the limit.
    EXPECT_EQ(SafeSuggestedName(std::string(1038, 'x') + "😀"), std::string(1038, 'x'));
}

TEST(Dialogs, FiltersListTheFileTypes)
{
    FileFilter save = SaveFilter("Layout", "pfl");
    EXPECT_EQ(save.display, "Layout (*.pfl)");
    EXPECT_EQ(save.pattern, "*.pfl");
    // Empty entries in the list are skipped, so both spellings give the same filters.
    for (const char* list : { "csv;txt", ";csv;;txt;" }) {
        std::vector<FileFilter> open = OpenFilters("CSV files", list);
        ASSERT_EQ(open.size(), 2u);
        EXPECT_EQ(open[0].display, "CSV files (*.csv;*.txt)");
        EXPECT_EQ(open[0].pattern, "*.csv;*.txt");
        EXPECT_EQ(open[1].display, "All files (*.*)");
        EXPECT_EQ(open[1].pattern, "*.*");
    }
}

TEST(Dialogs, TheExtensionIsAddedUnlessTheNameEndsInIt)
{
    struct Case {
        const char* path;
        const char* result;
    };
    // The ending is compared without regard to case, needs its dot, and counts only at the end of
    // the file name: the .pfl of a folder doesn't count, and another extension is kept with .pfl
    // added after it.
    const Case cases[] = {
        { "/d/notes", "/d/notes.pfl" },
        { "/d/notes.pfl", "/d/notes.pfl" },
        { "/d/notes.PFL", "/d/notes.PFL" },
        { "/d/notes.txt", "/d/notes.txt.pfl" },
        { "/d/notespfl", "/d/notespfl.pfl" },
        { "/d.pfl/notes", "/d.pfl/notes.pfl" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(WithExtension(c.path, "pfl"), c.result) << c.path;
    // With no extension to add, the path stays as it is, without a trailing dot.
    EXPECT_EQ(WithExtension("/d/notes", ""), "/d/notes");
}

// Each test answers through a file of its own.
class DialogSeam : public ::testing::Test {
protected:
    void Answer(const std::string& lines)
    {
        m_file = m_dir / ("answers-" + std::to_string(m_count++));
        // The temporary stream closes at the end of this statement, so the answers are on disk
        // before the variable names the file.
        std::ofstream(m_file) << lines;
        setenv("QM_TEST_ANSWERS", m_file.c_str(), 1);
    }
    // The variable belongs to the process and would otherwise carry over into later tests.
    void TearDown() override { unsetenv("QM_TEST_ANSWERS"); }
    void Touch(const std::string& name) { std::ofstream(m_dir / name) << "x"; }
    std::string In(const std::string& name) const { return (m_dir / name).string(); }

    qm::test::TempHome m_home;
    qm::test::TempDir m_temp;
    // Initialised from m_temp, so it must stay declared after it.
    std::filesystem::path m_dir = m_temp.Path();
    std::filesystem::path m_file;
    int m_count = 0;
};

TEST_F(DialogSeam, SaveAddsTheExtensionAndAsksBeforeReplacing)
{
    Answer(In("notes") + "\n");
    EXPECT_EQ(ChooseSaveFile("Export layout", "Plan.pfl", "Layout", "pfl"), In("notes.pfl"));

    // An existing file: "no" goes back to the dialog, where another name is chosen.
    Touch("notes.pfl");
    // "notes" becomes notes.pfl before the check for an existing file, so the second line answers
    // the question about replacing it and the third is the new name.
    Answer(In("notes") + "\nno\n" + In("other.pfl") + "\n");
    EXPECT_EQ(ChooseSaveFile("Export layout", "Plan.pfl", "Layout", "pfl"), In("other.pfl"));
    Answer(In("notes.pfl") + "\nyes\n");
    EXPECT_EQ(ChooseSaveFile("Export layout", "Plan.pfl", "Layout", "pfl"), In("notes.pfl"));
}

TEST_F(DialogSeam, SaveRefusesMissingFoldersAndFolders)
{
    std::filesystem::create_directory(m_dir / "sub");
    // The first three are refused in turn, a missing folder and then an existing one written with
    // and without its slash; each uses up one line, and the fourth is accepted.
    Answer(In("missing/notes") + "\n" + In("sub") + "\n" + In("sub/") + "\n" + In("sub/notes") + "\n");
    EXPECT_EQ(ChooseSaveFile("Export layout", "x", "Layout", "pfl"), In("sub/notes.pfl"));
    // After the refusal no answer is left, which ends the dialog like a cancel.
    Answer(In("missing/notes") + "\n");
    EXPECT_EQ(ChooseSaveFile("Export layout", "x", "Layout", "pfl"), "");
}

TEST_F(DialogSeam, OpenNeedsAnExistingFile)
{
    Touch("data.csv");
    std::filesystem::create_directory(m_dir / "sub");
    Answer(In("nothing.csv") + "\n" + In("sub") + "\n" + In("data.csv") + "\n");
    EXPECT_EQ(ChooseOpenFile("Import a CSV file", "CSV files", "csv;txt"), In("data.csv"));
    // The blank second line cancels, so data.csv is never reached although it would be accepted.
    Answer(In("nothing.csv") + "\n\n" + In("data.csv") + "\n");
    EXPECT_EQ(ChooseOpenFile("Import a CSV file", "CSV files", "csv;txt"), "");
}

TEST_F(DialogSeam, FolderNeedsAnExistingFolder)
{
    Touch("file.txt");
    std::filesystem::create_directory(m_dir / "sub");
    Answer(In("file.txt") + "\n" + In("gone") + "\n" + In("sub") + "\n");
    EXPECT_EQ(ChooseFolder("Choose a folder"), In("sub"));
}

TEST_F(DialogSeam, ACancelOrNoAnswerLeftIsAnEmptyText)
{
    Answer("\n");
    EXPECT_EQ(ChooseSaveFile("Export layout", "x", "Layout", "pfl"), "");
    Answer("");
    EXPECT_EQ(ChooseOpenFile("Import a CSV file", "CSV files", "csv"), "");
    // Asks again on the same empty file: running out of answers keeps giving an empty text.
    EXPECT_EQ(ChooseFolder("Choose a folder"), "");
}

TEST_F(DialogSeam, AnswersAreTakenInOrderAcrossQuestions)
{
    // The blank line is an answer of its own, and the last line counts without a newline; only
    // after it does the call return false.
    Answer("first\nsecond\n\nfourth");
    std::string answer;
    for (const char* expected : { "first", "second", "", "fourth" }) {
        ASSERT_TRUE(NextTestAnswer(answer));
        EXPECT_EQ(answer, expected);
    }
    EXPECT_FALSE(NextTestAnswer(answer));
    // The carriage return of a Windows line ending is not part of the answer.
    Answer("again\r\n");
    ASSERT_TRUE(NextTestAnswer(answer));
    EXPECT_EQ(answer, "again");
}

}
}
