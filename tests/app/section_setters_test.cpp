// The section setters with their undo steps, the pupil order and moving between pupils.
#include "app/section_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace qm;
using qm::test::SignedInTest;

class SectionSetters : public SignedInTest { };

TEST_F(SectionSetters, TextRecordsOneStepAndStartsTheSection)
{
    Section& maths = SectionOf(0, 1);
    ASSERT_EQ(maths.state, kNotStarted);

    EXPECT_TRUE(app.SetSectionText(0, 1, "Counts well.", "Set text"));
    EXPECT_TRUE(app.SetSectionText(0, 1, "Counts well.", "Set text"));
    ASSERT_EQ(app.undo.done.size(), 1u);
    EXPECT_EQ(app.undo.done[0].name, "Set text");
    EXPECT_EQ(app.undo.done[0].keys, std::vector<std::string> { "0:1" });
    EXPECT_EQ(maths.state, kStarted);

    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(maths.text, "");
    EXPECT_EQ(maths.state, kNotStarted);
    ASSERT_TRUE(app.undo.Redo());
    EXPECT_EQ(maths.text, "Counts well.");
    EXPECT_EQ(maths.state, kStarted);

    // Clearing a started or finished section's text leaves its state.
    EXPECT_TRUE(app.SetSectionText(0, 1, "", "Set text"));
    EXPECT_EQ(maths.state, kStarted);
    EXPECT_TRUE(app.SetSectionText(0, 0, "", "Set text"));
    EXPECT_EQ(SectionOf(0, 0).state, kFinished);
}

TEST_F(SectionSetters, StateStepsHaveNoKeyAndEmptyRedo)
{
    ASSERT_TRUE(app.SetSectionText(1, 1, "a", "Set text"));
    ASSERT_TRUE(app.undo.Undo());
    ASSERT_EQ(app.undo.redo.size(), 1u);

    EXPECT_TRUE(app.SetSectionState(1, 3, kFinished));
    ASSERT_EQ(app.undo.done.size(), 1u);
    EXPECT_EQ(app.undo.done.back().name, "Mark finished");
    EXPECT_TRUE(app.undo.done.back().keys.empty());
    EXPECT_TRUE(app.undo.redo.empty());

    EXPECT_TRUE(app.SetSectionState(1, 3, kFinished)); // already so: no step
    EXPECT_EQ(app.undo.done.size(), 1u);
    EXPECT_TRUE(app.SetSectionState(1, 3, kStarted));
    EXPECT_EQ(app.undo.done.back().name, "Mark not finished");
    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(SectionOf(1, 3).state, kFinished);
}

TEST_F(SectionSetters, RefusesReadOnlySectionsWithTheReason)
{
    app.openClass.past = true;
    EXPECT_FALSE(app.SetSectionText(0, 1, "x", "Set text"));
    EXPECT_EQ(app.status, "Past report sets are read-only.");
    EXPECT_FALSE(app.SetSectionState(0, 1, kFinished));
    EXPECT_FALSE(app.SetAssessment(0, 1, kAbove));
    EXPECT_TRUE(app.undo.done.empty());
    EXPECT_EQ(SectionOf(0, 1).text, "");

    app.openClass.past = false;
    SectionOf(0, 1).unreadable = true;
    EXPECT_FALSE(app.SetSectionText(0, 1, "x", "Set text"));
    EXPECT_EQ(app.status, "This section is stored in a form this version can't read yet, so it can't be changed here.");

    // Sections of subjects for their own teachers only.
    app.openClass.otherSubjects = { 13 };
    app.openClass.subjectRule = 1;
    EXPECT_FALSE(app.SetSectionText(0, 3, "x", "Set text"));
    EXPECT_EQ(app.status, "Only the teachers of this subject can change this section.");
    app.openClass.subjectRule = 2;
    EXPECT_FALSE(app.SetSectionText(0, 3, "x", "Set text"));
    EXPECT_EQ(app.status, "Only the teachers of this subject can see this section.");
    // The pupil's own teacher may.
    app.openClass.userId = 9;
    app.openClass.pupils[0].teacher = 9;
    EXPECT_TRUE(app.SetSectionText(0, 3, "x", "Set text"));

    // A section that doesn't exist is refused without a word.
    app.status.clear();
    EXPECT_FALSE(app.SetSectionText(3, 2, "x", "Set text")); // Dan's layout has two sections
    EXPECT_FALSE(app.SetSectionText(9, 0, "x", "Set text"));
    EXPECT_EQ(app.status, "");
}

TEST_F(SectionSetters, UndoFindsItsPupilAfterTheListChanged)
{
    ASSERT_TRUE(app.SetSectionText(4, 1, "Eve's maths.", "Set text"));
    ASSERT_TRUE(app.SetSectionText(2, 1, "Cara's maths.", "Set text"));
    SectionOf(3, 1).text = "Dan's English.";

    // The pupils are read again: a new pupil comes first, and Eve has left the class, so
    // Dan now stands where Eve stood.
    ClassData fresh = app.openClass;
    Pupil newcomer = fresh.pupils[0];
    newcomer.id = 200;
    newcomer.forename = "Zoe";
    fresh.pupils.insert(fresh.pupils.begin(), newcomer);
    fresh.reports.insert(fresh.reports.begin(), PupilReport { std::vector<Section>(4) });
    fresh.pupils.pop_back();
    fresh.reports.pop_back();
    app.openClass = fresh;
    ASSERT_EQ(app.openClass.pupils[4].forename, "Dan");

    // Cara's step finds Cara one place further down.
    const cmd::Result cara = Run("edit.undo");
    EXPECT_TRUE(cara.ok) << cara.message;
    EXPECT_EQ(SectionOf(3, 1).text, "");
    EXPECT_EQ(SectionOf(3, 1).state, kNotStarted);
    EXPECT_EQ(SectionOf(0, 1).text, "");

    // Eve's step finds no Eve: nothing is written anywhere, the command says so, and the
    // failure leaves the history as it was, however often it is asked.
    const std::uint64_t changes = app.undo.changeCount;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const cmd::Result eve = Run("edit.undo");
        EXPECT_FALSE(eve.ok);
        EXPECT_EQ(eve.message,
            "Nothing was undone: That change is for a pupil who is no longer in this class, so it wasn't put back.");
        EXPECT_EQ(app.status, eve.message);
        EXPECT_EQ(SectionOf(4, 1).text, "Dan's English.");
        ASSERT_EQ(app.undo.done.size(), 1u);
        ASSERT_EQ(app.undo.redo.size(), 1u);
        EXPECT_EQ(app.undo.changeCount, changes);
    }

    // Cara's undone step is still the one to redo.
    const cmd::Result redo = Run("edit.redo");
    EXPECT_TRUE(redo.ok) << redo.message;
    EXPECT_EQ(SectionOf(3, 1).text, "Cara's maths.");
}

TEST_F(SectionSetters, UndoDoesNotChangeASectionThatBecameReadOnly)
{
    ASSERT_TRUE(app.SetSectionText(0, 1, "Typed.", "Set text"));
    ASSERT_TRUE(app.SetSectionText(0, 3, "Science.", "Set text"));
    ASSERT_TRUE(app.undo.Undo());
    app.openClass.past = true;
    struct Case {
        const char* command;
        const char* scope;
        const char* message;
    } cases[] = {
        { "edit.undo", "all", "Nothing was undone: Past report sets are read-only." },
        { "edit.redo", "all", "Nothing was redone: Past report sets are read-only." },
    };
    for (const Case& c : cases) {
        const cmd::Result result = Run(c.command, { { "scope", c.scope } });
        EXPECT_FALSE(result.ok) << c.command;
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(SectionOf(0, 1).text, "Typed.");
        EXPECT_EQ(SectionOf(0, 3).text, "");
        ASSERT_EQ(app.undo.done.size(), 1u) << c.command;
        ASSERT_EQ(app.undo.redo.size(), 1u) << c.command;
    }

    // Written in, the section's own step is refused the same way and stays too.
    app.currentPupil = 0;
    app.BeginSectionEdit(1, 0);
    EXPECT_EQ(Run("edit.undo").message, "Nothing was undone: Past report sets are read-only.");
    EXPECT_EQ(app.undo.done.size(), 1u);
    app.EndSectionEdit();

    // Once the section may be changed again, both steps are there to take.
    app.openClass.past = false;
    EXPECT_EQ(Run("edit.undo").message, "Undone: Set text");
    EXPECT_EQ(SectionOf(0, 1).text, "");
    EXPECT_EQ(Run("edit.redo").message, "Redone: Set text");
    EXPECT_EQ(app.undo.redo.size(), 1u);
}

TEST_F(SectionSetters, KeysAndRanges)
{
    EXPECT_EQ(SectionKey(0, 0), "0:0");
    EXPECT_EQ(SectionKey(-1, 2), "-1:2");
    EXPECT_EQ(SectionKey(3, 12), "3:12");
    EXPECT_EQ(app.SectionRangeHint(0), "Use section 1 to 4 of this pupil's report.");
    EXPECT_EQ(app.SectionRangeHint(3), "Use section 1 to 2 of this pupil's report.");
    app.openClass.layout.sections.clear();
    EXPECT_EQ(app.SectionRangeHint(0), "This report has no sections.");
}

TEST_F(SectionSetters, SelectPupilWrapsAndKeepsTheSubject)
{
    struct Case {
        int position;
        int selected;
    } cases[] = { { -1, 4 }, { 5, 0 }, { 12, 2 }, { -6, 4 } };
    for (const Case& c : cases) {
        app.SelectPupil(c.position);
        EXPECT_EQ(app.currentPupil, c.selected) << c.position;
    }

    // Maths is the second section of Dan's own layout.
    app.SelectPupil(0);
    app.currentSection = 1;
    app.SelectPupil(3);
    EXPECT_EQ(app.currentSection, 0);
    app.SelectPupil(4);
    EXPECT_EQ(app.currentSection, 1);

    // A subject Dan's layout hasn't: the section number stays, clamped into his layout.
    app.currentSection = 3;
    app.SelectPupil(3);
    EXPECT_EQ(app.currentSection, 1);
    app.openClass.otherLayouts[0].sections.clear();
    app.SelectPupil(0);
    app.currentSection = 3;
    app.SelectPupil(3);
    EXPECT_EQ(app.currentSection, 0);
}

TEST_F(SectionSetters, SelectPupilEndsEditingAndKeepsOrDropsTheChoice)
{
    app.selectedPupils = { 1, 2 };
    app.SelectPupil(2);
    EXPECT_EQ(app.selectedPupils.size(), 2u);
    app.SelectPupil(4);
    EXPECT_TRUE(app.selectedPupils.empty());

    app.SelectPupil(0);
    app.BeginSectionEdit(1, 0);
    app.ReplaceEditRange(0, 0, "Typed");
    app.SelectPupil(1);
    EXPECT_FALSE(app.edit.editing);
    ASSERT_EQ(app.undo.done.size(), 1u);
    EXPECT_EQ(app.undo.done[0].name, "Typing");
    EXPECT_EQ(SectionOf(0, 1).text, "Typed");
    EXPECT_TRUE(app.showSelectedTab);
    EXPECT_TRUE(app.scrollPageToTop);

    app.openClass.pupils.clear();
    app.openClass.reports.clear();
    app.SelectPupil(3);
    EXPECT_EQ(app.currentPupil, 1);
}

TEST_F(SectionSetters, PupilOrder)
{
    std::vector<Pupil>& pupils = app.openClass.pupils;
    struct Case {
        int sort;
        std::vector<int> order;
    } cases[] = {
        { 0, { 0, 1, 2, 3, 4 } },  // Anna, Bobby, Cara, Dan, Eve
        { 1, { 3, 4, 2, 0, 1 } },  // Adams, Brown, Jones, Smith before Smithers
        { 14, { 3, 4, 2, 0, 1 } }, // as 13: all in one year and class, then surnames
        { -3, { 0, 1, 2, 3, 4 } }, // as 0
    };
    for (const Case& c : cases) {
        app.settings.pupil_sort = c.sort;
        EXPECT_EQ(app.PupilOrder(), c.order) << c.sort;
    }

    // By class: pupils without one come after the rest.
    pupils[0].form = 0;
    pupils[4].classPosition = 1;
    app.settings.pupil_sort = 10;
    EXPECT_EQ(app.PupilOrder(), (std::vector<int> { 4, 1, 2, 3, 0 }));

    // By year: the school's list of classes gives the year; a class missing from it, the
    // pupil's own year.
    pupils[0].form = 7;
    pupils[4].classPosition = 3;
    pupils[2].form = 8;
    pupils[2].year = 3;
    app.openClass.schoolClasses = { { 7, 5 } };
    app.settings.pupil_sort = 12;
    EXPECT_EQ(app.PupilOrder(), (std::vector<int> { 2, 0, 1, 3, 4 }));

    // By a measure, then names; an empty measure first.
    app.settings.pupil_sort = 2;
    pupils[0].app[0] = "b";
    pupils[1].app[0] = "A";
    pupils[3].app[0] = "ab";
    EXPECT_EQ(app.PupilOrder(), (std::vector<int> { 2, 4, 1, 3, 0 }));
}

TEST_F(SectionSetters, AssessmentResultAndSizeStepsHaveNoKey)
{
    EXPECT_TRUE(app.SetAssessment(0, 0, kAt)); // already so
    EXPECT_TRUE(app.undo.done.empty());
    EXPECT_TRUE(app.SetAssessment(0, 0, kNoAssessment));
    EXPECT_TRUE(app.SetAssessResult(0, 0, "EXS"));
    EXPECT_TRUE(app.SetTextSize(0, 0, 250));
    EXPECT_EQ(SectionOf(0, 0).scaler, "100");
    ASSERT_EQ(app.undo.done.size(), 3u);
    EXPECT_EQ(app.undo.done[0].name, "Assessment");
    EXPECT_EQ(app.undo.done[1].name, "Assessment result");
    EXPECT_EQ(app.undo.done[2].name, "Text size");
    for (const UndoHistory::Step& step : app.undo.done)
        EXPECT_TRUE(step.keys.empty());
    while (app.undo.Undo()) {
    }
    EXPECT_EQ(SectionOf(0, 0).assessment, kAt);
    EXPECT_EQ(SectionOf(0, 0).assessText, "");
    EXPECT_EQ(SectionOf(0, 0).scaler, "0");
}

TEST_F(SectionSetters, GradeGoesToEverySectionOfTheSubject)
{
    app.openClass.layout.sections[3].subject = 10; // Science files under English's subject
    EXPECT_TRUE(app.SetGrade(0, 0, 1, "7"));
    EXPECT_EQ(CommaField(SectionOf(0, 0).grade, 1), "7");
    EXPECT_EQ(CommaField(SectionOf(0, 3).grade, 1), "7");
    EXPECT_EQ(SectionOf(0, 1).grade, "");
    EXPECT_EQ(std::count(SectionOf(0, 0).grade.begin(), SectionOf(0, 0).grade.end(), ','), 49);
    ASSERT_EQ(app.undo.done.size(), 1u);
    EXPECT_EQ(app.undo.done[0].name, "Grade");
    EXPECT_FALSE(app.SetGrade(0, 0, 49, "1"));
    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(SectionOf(0, 3).grade, "");
}

}
