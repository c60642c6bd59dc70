// The report module's helpers over a signed-in program: what scripts read of the class, its
// pupils and sections, the pupil and section numbers as scripts may give them (fractions,
// texts, numbers no whole number holds), hidden and locked sections, and the status line that
// reading never touches.

#include "app/section_fixture.h"
#include "app/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

// Runs script expressions through the program's own engine and compares what they print with the
// class the fixture opened. Tests change the class, the selection or the status line directly in
// C++, then call Eval, so they also show that the helpers read the program's present state.
// Results and errors come back through the same string, an error with a prefix, which lets one
// table hold both. C++ indexes count from 0 and the numbers scripts give count from 1, so index 1
// is pupil 2.
class ReportModuleTest : public qm::test::SignedInTest {
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        // Eval goes through app.scriptEngine, so scripting has to be made before a test body runs.
        app.InitScripting();
    }

    // What the expression gives, printed; or the run's error.
    std::string Eval(const std::string& expression)
    {
        // Cleared first, so that a line left by an earlier call can't be taken for this one's
        // result.
        app.scriptOutput.clear();
        // The text lands inside print( ), so it must be an expression and not a statement. A call
        // with several results would have them all printed.
        const qm::script::RunResult result = app.scriptEngine->Run("print(" + expression + ")", "eval", 30);
        if (!result.ok)
            return "error: " + result.message;
        // Only the last line printed counts. The test for an empty list comes first because back()
        // on one is undefined.
        return app.scriptOutput.empty() ? std::string() : app.scriptOutput.back();
    }
};

TEST_F(ReportModuleTest, ClassInfoTellsTheOpenClass)
{
    app.school.schoolName = "Oakfield Primary";
    EXPECT_EQ(Eval("report.class_info().class"), "Year 5 Ash");
    EXPECT_EQ(Eval("report.class_info().report_set"), "Summer 2027");
    EXPECT_EQ(Eval("report.class_info().school"), "Oakfield Primary");
    EXPECT_EQ(Eval("report.class_info().pupils"), "5");
    EXPECT_EQ(Eval("report.class_info().sections"), "4");
    EXPECT_EQ(Eval("report.class_info().read_only"), "false");
    EXPECT_EQ(Eval("report.class_info().online"), "false");
    // The engine isn't made again between the two calls, so read_only has to be worked out from
    // the open class each time.
    app.openClass.past = true;
    EXPECT_EQ(Eval("report.class_info().read_only"), "true");
}

TEST_F(ReportModuleTest, PupilNumbersAreCutTowardZeroAndClampedBeforeTheyAreWholeNumbers)
{
    app.currentPupil = -1; // nothing selected
    // The rows follow the conversion: 2.9 is cut to 2, -0.5 to 0 and -1.5 to -1, while 1e300 stops
    // at 2147483647, the largest 32-bit int. 0/0 is not a number and gives 0. The clamp has to
    // come before the conversion, since turning a double that doesn't fit into an int is undefined
    // in C++. The last rows show a difference between helpers: get_section refuses a section out
    // of range, and read still gives its text.
    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        { "report.get_pupil().name", "error: report.get_pupil: there's no pupil 0 (this class has 5)" },
        { "report.get_pupil(2.9).name", "Bobby" },
        { "report.get_pupil(2.9).number", "2" },
        { "report.get_pupil(-0.5).name", "error: report.get_pupil: there's no pupil 0 (this class has 5)" },
        { "report.get_pupil(-1.5).name", "error: report.get_pupil: there's no pupil -1 (this class has 5)" },
        { "report.get_pupil(1e300).name", "error: report.get_pupil: there's no pupil 2147483647 (this class has 5)" },
        { "report.get_pupil(-1e300).name", "error: report.get_pupil: there's no pupil -2147483648 (this class has 5)" },
        { "report.get_pupil(0/0).name", "error: report.get_pupil: there's no pupil 0 (this class has 5)" },
        { "report.get_pupil(\"2\").name", "error: report.get_pupil: there's no pupil 0 (this class has 5)" },
        { "report.get_section(1, 2.9).title", "Maths" },
        { "report.get_section(1, 1e300).title",
            "error: report.get_section: there's no section 2147483647 (this report has 4)" },
        { "report.read(\"[He/She]\", 2.9, 1e300)", "Bobby" },
        { "report.read(\"[He/She]\", 1, -1e300)", "Anna" },
    };
    for (const auto& row : cases)
        EXPECT_EQ(Eval(row.call), row.expected) << row.call;
    // A text is no number: the selected pupil.
    app.currentPupil = 2;
    // Index 2 is pupil 3, Cara. Had the text been taken as the number 2, the answer would be
    // Bobby.
    EXPECT_EQ(Eval("report.get_pupil(\"2\").name"), "Cara");
}

TEST_F(ReportModuleTest, APupilsFields)
{
    qm::Pupil& bob = app.openClass.pupils[1];
    bob.upn = "A123456789012";
    bob.dob = "2016-03-04";
    // The name field gives the known-as form, Bobby, and not the forename Bob.
    const struct {
        const char* field;
        const char* expected;
    } fields[] = {
        { "number", "2" }, { "forename", "Bob" }, { "surname", "Smithers" }, { "known_as", "Bobby" },
        { "name", "Bobby" }, { "pronouns", "he" }, { "upn", "A123456789012" }, { "class", "Year 5 Ash" },
        { "dob", "2016-03-04" }, { "sections", "4" },
    };
    for (const auto& row : fields)
        EXPECT_EQ(Eval(std::string("report.get_pupil(2).") + row.field), row.expected) << row.field;
    EXPECT_EQ(Eval("report.get_pupil(1).name"), "Anna");
    EXPECT_EQ(Eval("report.get_pupil(1).pronouns"), "she");
    EXPECT_EQ(Eval("report.get_pupil(3).pronouns"), "they");
    // Dan has a layout of his own, of two sections; his own record names a class.
    app.openClass.pupils[3].className = "Year 5 Elm";
    EXPECT_EQ(Eval("report.get_pupil(4).sections"), "2");
    // The class name on the pupil's own record is given in place of the open class's, Year 5 Ash.
    EXPECT_EQ(Eval("report.get_pupil(4).class"), "Year 5 Elm");
}

TEST_F(ReportModuleTest, ASectionsFieldsAndItsNumbers)
{
    // Indexes 0 and 1 are get_section(1, 2) in the rows below, where assessment 2 reads "above"
    // and assessText comes back as result.
    qm::Section& maths = SectionOf(0, 1);
    maths.text = "[He/She] counts in [his/her] head.";
    maths.state = qm::kStarted;
    maths.assessment = 2;
    maths.assessText = "GDS";
    // The text field keeps the bracketed choices and reads fills them in for the pupil: "[He/She]
    // counts in [his/her] head." becomes "Anna counts in her head.", the name first and a pronoun
    // after it. In the last row the pupil is refused before the section is looked at.
    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        { "report.get_section(1, 1).number", "1" },
        { "report.get_section(1, 1).title", "English" },
        { "report.get_section(1, 1).subject", "10" },
        { "report.get_section(1, 1).text", "[He/She] reads well." },
        { "report.get_section(1, 1).reads", "Anna reads well." },
        { "report.get_section(1, 1).words", "3" },
        { "report.get_section(1, 1).state", "finished" },
        { "report.get_section(1, 1).assessment", "at" },
        { "report.get_section(1, 1).max_words", "200" },
        { "report.get_section(1, 2).reads", "Anna counts in her head." },
        { "report.get_section(1, 2).state", "started" },
        { "report.get_section(1, 2).assessment", "above" },
        { "report.get_section(1, 2).result", "GDS" },
        { "report.get_section(1, 2).min_words", "50" },
        { "report.get_section(1, 4).state", "not started" },
        { "report.get_section(1, 4).assessment", "none" },
        { "report.get_section(1, 4).words", "0" },
        { "report.get_section(1, 4).locked", "false" },
        { "report.get_section(1, 99).title", "error: report.get_section: there's no section 99 (this report has 4)" },
        // The message counts the pupil's own layout, not the class's.
        { "report.get_section(4, 3).title", "error: report.get_section: there's no section 3 (this report has 2)" },
        { "report.get_section(4, 1).title", "Maths" },
        { "report.get_section(9, 1).title", "error: report.get_section: there's no pupil 9 (this class has 5)" },
    };
    for (const auto& row : cases)
        EXPECT_EQ(Eval(row.call), row.expected) << row.call;
    // Left out, the selected pupil and section.
    app.currentPupil = 0;
    app.currentSection = 1;
    // The selected indexes 0 and 1 are pupil 1 and section 2. The next line gives the pupil alone,
    // and the section still comes from the selection.
    EXPECT_EQ(Eval("report.get_section().title"), "Maths");
    EXPECT_EQ(Eval("report.get_section(1).title"), "Maths");
}

TEST_F(ReportModuleTest, AHiddenSectionGivesNoTextButItsTitleStateAndAssessment)
{
    // The rule works on subject numbers: English has subject 10, as the fields test above shows,
    // so it is section 1 that is withheld.
    app.openClass.subjectRule = 2;
    app.openClass.otherSubjects = { 10 }; // English is another teacher's
    EXPECT_EQ(Eval("report.get_section(1, 1).text"), "");
    EXPECT_EQ(Eval("report.get_section(1, 1).reads"), "");
    // The count follows the withheld text: 0 here, where the fields test counts 3 words in the
    // same section.
    EXPECT_EQ(Eval("report.get_section(1, 1).words"), "0");
    EXPECT_EQ(Eval("report.get_section(1, 1).title"), "English");
    EXPECT_EQ(Eval("report.get_section(1, 1).state"), "finished");
    EXPECT_EQ(Eval("report.get_section(1, 1).assessment"), "at");
    EXPECT_EQ(Eval("report.get_section(1, 1).locked"), "true");
    // Only read-only under rule 1: the text is there.
    app.openClass.subjectRule = 1;
    EXPECT_EQ(Eval("report.get_section(1, 1).text"), "[He/She] reads well.");
    // locked is true under both rules, so a script can't tell from it whether the text is
    // withheld.
    EXPECT_EQ(Eval("report.get_section(1, 1).locked"), "true");
}

TEST_F(ReportModuleTest, ReadingLockedLeavesTheStatusLineToRefusedCommands)
{
    app.openClass.past = true;
    // Emptied so that anything written while locked is read would show in the next check.
    app.status.clear();
    EXPECT_EQ(Eval("report.get_section(1, 1).locked"), "true");
    EXPECT_EQ(app.status, "");
    // A command that is refused says why.
    EXPECT_EQ(Eval("(report.try('section.finish', {pupil = 1, section = 4}))"), "false");
    // The line that reading left empty now holds the reason for the refusal, while the script
    // itself only gets false.
    EXPECT_EQ(app.status, "Past report sets are read-only.");
}

TEST_F(ReportModuleTest, ReadAndSelected)
{
    // The program uses -1 for nothing selected and scripts see one more than the index, so -1 and
    // -1 give 0,0 and the later 1 and 2 give 2,3.
    app.currentPupil = -1;
    app.currentSection = -1;
    EXPECT_EQ(Eval("report.selected().pupil .. ',' .. report.selected().section"), "0,0");
    app.currentPupil = 1;
    app.currentSection = 2;
    EXPECT_EQ(Eval("report.selected().pupil .. ',' .. report.selected().section"), "2,3");
    // Rows without a pupil read for the selected one, index 1, Bobby. A number is refused as the
    // text, although Lua would usually accept 42 where a string is wanted.
    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        // The first mention is the name, the next the pronoun.
        { "report.read('[He/She] works. [He/She] tries hard.')", "Bobby works. He tries hard." },
        { "report.read('[He/She] works. [He/She] tries hard.', 1)", "Anna works. She tries hard." },
        { "report.read('[He/She] works. [He/She] can swim.', 3)", "Cara works. They can swim." },
        // Pupil 2's last section, with no error.
        { "report.read('[He/She] works. [He/She] tries hard.', 2, 99)", "Bobby works. He tries hard." },
        { "report.read(42)", "error: report.read: give the text to read" },
        { "report.read()", "error: report.read: give the text to read" },
        { "report.read('x', 7)", "error: report.read: there's no pupil 7 (this class has 5)" },
    };
    for (const auto& row : cases)
        EXPECT_EQ(Eval(row.call), row.expected) << row.call;
}

TEST_F(ReportModuleTest, InAClassWithNoPupilsReadFailsFirst)
{
    // The reports go with the pupils and the selection is taken off, so that nothing still points
    // at a pupil who is gone.
    app.openClass.pupils.clear();
    app.openClass.reports.clear();
    app.currentPupil = -1;
    // The empty class is noticed before the pupil number is, so this isn't the "there's no pupil
    // 1" message, and the next line gets the same answer for a pupil that is no number.
    EXPECT_EQ(Eval("report.read('Hello.', 1)"), "error: report.read: there are no pupils in this class");
    EXPECT_EQ(Eval("report.read('Hello.', 'x')"), "error: report.read: there are no pupils in this class");
    EXPECT_EQ(Eval("report.class_info().pupils"), "0");
}

TEST_F(ReportModuleTest, TheHelpersInTheirOrderWithTheirSignatures)
{
    const auto& helpers = app.scriptEngine->helpers;
    // An assertion, because the lines below index the list and must not run past its end.
    ASSERT_EQ(helpers.size(), 5u);
    EXPECT_EQ(helpers[0].name, "class_info");
    EXPECT_EQ(helpers[1].name, "get_pupil");
    EXPECT_EQ(helpers[2].name, "get_section");
    EXPECT_EQ(helpers[3].name, "selected");
    EXPECT_EQ(helpers[4].name, "read");
    EXPECT_EQ(helpers[3].signature, "report.selected() -> { pupil, section }");
    // Made again, the engine keeps five.
    app.InitScripting();
    // Read through app.scriptEngine again and not through the reference above, which may belong to
    // an engine that InitScripting has replaced.
    EXPECT_EQ(app.scriptEngine->helpers.size(), 5u);
}

}
