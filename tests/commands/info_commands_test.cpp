// The information commands' answers, the theme and own-word commands.
#include "app/section_fixture.h"

#include "page/grid_cell.h"

#include <gtest/gtest.h>

namespace {

using namespace qm;
using qm::test::SignedInTest;

// The tests change app directly between runs, so an answer has to be worked out from the class and
// the selection as they stand at that moment.
class InfoCommands : public SignedInTest { };

TEST_F(InfoCommands, Class)
{
    // Pupils and sections are indexed from 0 in app but numbered from 1 in commands and answers,
    // so 1 and 2 here read as pupil 2, section 3.
    app.currentPupil = 1;
    app.currentSection = 2;
    // Bob's Maths; with his English already finished, his count becomes 2 of 4.
    SectionOf(1, 1).state = kFinished;
    const cmd::Result result = Run("info.class");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message,
        "Class: Year 5 Ash, report set: Summer 2027\n"
        "Selected: pupil 2, section 3\n"
        "Sections:\n"
        "  1 English (0 to 200 words)\n"
        "  2 Maths (50 to any words)\n"
        "  3 Behaviour (a grid: info.report shows its boxes, section.grid changes them)\n"
        "  4 Science\n"
        "Pupils (5):\n"
        "  1 Anna Smith (she): 1 of 4 sections finished\n"
        "  2 Bob Smithers (he): 2 of 4 sections finished\n"
        "  3 Cara Jones (they): 1 of 4 sections finished\n"
        "  4 Dan Adams (he): 0 of 2 sections finished, has its own layout\n"
        "  5 Eve Brown (she): 1 of 4 sections finished\n");

    app.openClass.past = true;
    // The selection still points at pupil 2, so the "Selected" line has to go by the pupils that
    // exist.
    app.openClass.pupils.clear();
    app.openClass.reports.clear();
    app.openClass.layout.sections.resize(1);
    EXPECT_EQ(Run("info.class").message,
        "Class: Year 5 Ash, report set: Summer 2027 (read-only: nothing can be changed)\n"
        "Sections:\n"
        "  1 English (0 to 200 words)\n"
        "Pupils (0):\n");
}

TEST_F(InfoCommands, Pupil)
{
    // Counts as six words, because each bracketed field stands for a single one.
    SectionOf(1, 1).text = "[He/She] adds, and [forename] [surname] subtracts.";
    SectionOf(1, 1).state = kStarted;
    EXPECT_EQ(Run("info.pupil", { { "pupil", "2" } }).message,
        "Bob Smithers (known as Bobby), male\n"
        "1 English: finished, at, 3 words\n"
        "2 Maths: started, none, 6 words\n"
        "3 Behaviour: empty, none, 0 words\n"
        "4 Science: empty, none, 0 words\n");
    // The "known as" part is left out here, and the 18 characters reach just into the first
    // section's line.
    EXPECT_EQ(Run("info.pupil", { { "pupil", "3" } }).message.substr(0, 18), "Cara Jones, they\n1");

    // A line longer than 255 characters is cut there, its line feed with it.
    app.openClass.layout.sections[3].title = std::string(300, 'T');
    const std::string answer = Run("info.pupil").message;
    // The position found is that of the line feed before the last line, so one more is taken off
    // to get the length of the line alone.
    EXPECT_EQ(answer.size() - answer.rfind("\n4 ") - 1, 255u);

    // A selection outside the class is refused rather than read.
    app.currentPupil = 9;
    const cmd::Result outside = Run("info.pupil");
    EXPECT_FALSE(outside.ok);
    EXPECT_EQ(outside.message, "There's no pupil 10 in this class: use 1 to 5.");
}

TEST_F(InfoCommands, Report)
{
    // For a pupil who goes by "they", [He/She] comes out as the forename here, not as a pronoun.
    cmd::Result result = Run("info.report", { { "pupil", "3" }, { "section", "1" } });
    EXPECT_EQ(result.message, "markup: [He/She] reads well.\nreads: Cara reads well.");

    // SetCell counts rows and columns from 0 and the answer from 1, so this is box 2 of row 2. Its
    // tick is read out as the heading above it, "Good", and the choice in row 3 adds its value
    // after the heading.
    SectionOf(0, 2).text = qm::grid::SetCell(test::kBehaviourGrid, 1, 1, false);
    result = Run("info.report", { { "section", "3" } });
    EXPECT_EQ(result.message,
        "grid (change with section.grid):\n"
        "row 1: [1 fixed: ] [2 fixed: Good] [3 fixed: Fair]\n"
        "row 2: [1 fixed: Listens] [2 ticked: ] [3 tick: ]\n"
        "row 3: [1 fixed: Effort] [2 choice: b] [3 text: ]\n"
        "reads:\n"
        "Listens: Good\n"
        "Effort: Good: b\n");

    // This pupil has a layout of two sections, so the limit comes from the pupil's own layout, not
    // from the class's four.
    EXPECT_EQ(Run("info.report", { { "pupil", "4" }, { "section", "3" } }).message,
        "Use section 1 to 2 of this pupil's report.");

    // With this subject listed, rule 2 refuses to show the section at all.
    app.openClass.otherSubjects = { 10 };
    app.openClass.subjectRule = 2;
    result = Run("info.report", { { "section", "1" } });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Only the teachers of this subject can see this section.");
    app.openClass.subjectRule = 1; // read-only, but shown
    EXPECT_TRUE(Run("info.report", { { "section", "1" } }).ok);
}

TEST_F(InfoCommands, Commands)
{
    const std::string list = Run("info.commands").message;
    // There is no heading: the list starts with the first command, and 26 characters reach just
    // into the second.
    EXPECT_EQ(list.substr(0, 26), "pupil.next   Next pupil\npu");
    EXPECT_NE(list.find("\nsection.finish pupil?= section?= finished?=   Mark section finished\n"), std::string::npos);
    EXPECT_NE(list.find("\nview.zoom zoom=   Zoom\n"), std::string::npos);
    EXPECT_NE(list.find("\nscript.run path=   Run a script\n"), std::string::npos);
    EXPECT_NE(list.find("\nmacro.play path?=   Play a macro\n"), std::string::npos);
    // Tied to the number of commands listed, so adding or removing one means changing this figure.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 76);
}

TEST_F(InfoCommands, OwnWords)
{
    EXPECT_TRUE(Run("spelling.add_word", { { "word", "Bobby" } }).ok);
    EXPECT_EQ(app.status, "\"Bobby\" added to your words.");
    // A marker: adding a word that is already there succeeds but mustn't announce anything, so
    // this text has to survive.
    app.status = "kept";
    EXPECT_TRUE(Run("spelling.add_word", { { "word", "Bobby" } }).ok);
    EXPECT_EQ(app.status, "kept");
    EXPECT_EQ(app.ownWords, spell::WordSet { "Bobby" });
}

}
