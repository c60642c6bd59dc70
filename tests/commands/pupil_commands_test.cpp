// The pupil commands: stepping, selecting by number or name, and the pupil dialog.
#include "app/section_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace qm;
using qm::test::SignedInTest;

class PupilCommands : public SignedInTest {
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        app.settings.pupil_sort = 0; // list order: the class's order
    }
};

TEST_F(PupilCommands, StepsThroughTheListAndWraps)
{
    app.currentPupil = 2;
    EXPECT_EQ(Run("pupil.next").message, "Dan");
    EXPECT_EQ(app.currentPupil, 3);
    Run("pupil.previous");
    EXPECT_EQ(Run("pupil.previous").message, "Bobby"); // known as Bobby
    app.currentPupil = 4;
    EXPECT_EQ(Run("pupil.next").message, "Anna");
    EXPECT_EQ(Run("pupil.previous").message, "Eve");

    // In the sort by surname the list runs Adams, Brown, Jones, Smith, Smithers.
    app.settings.pupil_sort = 1;
    app.currentPupil = 1; // Smithers, last
    Run("pupil.next");
    EXPECT_EQ(app.currentPupil, 3); // Adams
}

TEST_F(PupilCommands, StepsThroughTheChosenPupils)
{
    app.selectedPupils = { 1, 3, 4 };
    app.currentPupil = 3;
    Run("pupil.next");
    EXPECT_EQ(app.currentPupil, 4);
    Run("pupil.next");
    EXPECT_EQ(app.currentPupil, 1);
    EXPECT_EQ(app.selectedPupils.size(), 3u);

    // The selected pupil outside the choice counts as standing at the first.
    app.currentPupil = 0;
    Run("pupil.next");
    EXPECT_EQ(app.currentPupil, 3);
    app.currentPupil = 0;
    Run("pupil.previous");
    EXPECT_EQ(app.currentPupil, 4);

    // One pupil: stays.
    app.selectedPupils.clear();
    app.openClass.pupils.resize(1);
    app.openClass.reports.resize(1);
    EXPECT_EQ(Run("pupil.next").message, "Anna");
    EXPECT_EQ(Run("pupil.previous").message, "Anna");
}

TEST_F(PupilCommands, SelectByNumberOrName)
{
    app.settings.pupil_sort = 1;
    EXPECT_EQ(Run("pupil.select", { { "pupil", "2" } }).message, "Bobby");
    EXPECT_EQ(app.currentPupil, 1);
    EXPECT_EQ(Run("pupil.select", { { "pupil", "3" }, { "name", "anna" } }).message, "Cara");

    struct Case {
        const char* name;
        int selected;
    } cases[] = {
        { "SMITH", 0 },       // Smith comes before Smithers in the list
        { "smithers bob", 1 },
        { "bobby", 1 },
        { "", 3 },            // the first of the list: Adams
        { "ra j", 2 },
    };
    for (const Case& c : cases) {
        const cmd::Result result = Run("pupil.select", { { "name", c.name } });
        EXPECT_TRUE(result.ok) << c.name;
        EXPECT_EQ(app.currentPupil, c.selected) << c.name;
    }
    cmd::Result result = Run("pupil.select", { { "name", "Zed" } });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "No pupil's name contains \"Zed\".");
    result = Run("pupil.select");
    EXPECT_EQ(result.message, "Give pupil=<number> or name=\"text\".");
}

TEST_F(PupilCommands, TheDialog)
{
    app.currentPupil = 1;
    EXPECT_TRUE(Run("pupil.edit").ok);
    EXPECT_EQ(app.pupilDialogMode, 2);
    EXPECT_EQ(app.pupilDialogPupil.forename, "Bob");

    // An empty class can still have pupils added.
    app.openClass.pupils.clear();
    app.openClass.reports.clear();
    EXPECT_TRUE(Run("pupil.add").ok);
    EXPECT_EQ(app.pupilDialogMode, 1);
    EXPECT_EQ(app.pupilDialogPupil.className, "Year 5 Ash");
    EXPECT_EQ(app.pupilDialogPupil.forename, "");
    EXPECT_EQ(app.pupilDialogPupil.gender, 2);

    // A selection past the pupils is refused rather than read.
    app.openClass = qm::test::MakeTestClass();
    app.currentPupil = 7;
    app.pupilDialogMode = 0;
    const cmd::Result result = Run("pupil.edit");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Select a pupil first: there's no pupil 8 in this class.");
    EXPECT_EQ(app.pupilDialogMode, 0);
}

}
