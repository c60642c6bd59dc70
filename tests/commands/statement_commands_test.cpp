// Statements, favourites and BatchScribe.
#include "app/section_fixture.h"

#include "support/temp_home.h"
#include "foundation/files.h"

#include <gtest/gtest.h>

namespace {

using namespace qm;
using qm::test::SignedInTest;

class StatementCommands : public SignedInTest { };

TEST_F(StatementCommands, InsertAtTheCaretOrAtTheEnd)
{
    // With two_spaces off a single space joins the sentences, and the inserted statement leaves a
    // space after itself.
    app.settings.two_spaces = false;
    app.currentSection = 0;
    EXPECT_TRUE(Run("statement.insert", { { "text", "[He/She] listens." } }).ok);
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well. [He/She] listens. ");
    EXPECT_EQ(app.undo.done.back().name, "Add statement");

    // Writing in the section: at the caret, after the typing is committed.
    app.BeginSectionEdit(1, 0);
    // This typing is still uncommitted. statement.insert commits it first, which is why the undo
    // list ends with Typing and then the statement's own step.
    app.ReplaceEditRange(0, 0, "Adds.");
    app.edit.caret = 0;
    // A leading * becomes a line break and [bullet]. With the caret at 0 it all goes before
    // "Adds.", and the caret ends up after it: 1 + 8 + 6 = 15.
    EXPECT_TRUE(Run("statement.insert", { { "text", "*Counts" } }).ok);
    EXPECT_EQ(SectionOf(0, 1).text, "\n[bullet]CountsAdds.");
    EXPECT_EQ(app.edit.caret, 15u);
    ASSERT_GE(app.undo.done.size(), 2u);
    EXPECT_EQ(app.undo.done[app.undo.done.size() - 2].name, "Typing");

    cmd::Result result = Run("statement.insert", { { "section", "3" }, { "text", "x" } });
    EXPECT_FALSE(result.ok); // no such setting
    app.EndSectionEdit();
    app.currentSection = 2;
    result = Run("statement.insert", { { "text", "x" } });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "This section is a grid: click its boxes on the page to change them.");
    app.currentSection = 0;
    app.openClass.past = true;
    result = Run("statement.insert", { { "text", "x" } });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Past report sets are read-only.");
}

TEST_F(StatementCommands, Favourites)
{
    // Has to be made before the first favourite.add, which writes its file under this home.
    qm::test::TempHome home;
    app.currentSection = 1;
    cmd::Result result = Run("favourite.add", { { "text", "Counts well." }, { "level", "Targets" } });
    EXPECT_EQ(result.message, "Added to favourites (Targets).");
    EXPECT_EQ(app.favouritesLevel, 5);
    // Each entry ends in \r and starts with a letter and a tab: T for the subject, L for the level
    // and S for the statement. The subject comes from the current section.
    EXPECT_EQ(app.favourites, "T\tMaths\rL\tTargets\rS\tCounts well.\r");
    std::string saved;
    ASSERT_TRUE(ReadFile(home.ConfigHome() / "Slatewise" / "favourites" / "demo.txt", saved));
    EXPECT_EQ(saved, app.favourites);

    // Level names match without regard to case, so targets is the same heading, at index 5. With
    // no level given it is index 0.
    Run("favourite.add", { { "text", "Adds." }, { "level", "targets" } });
    EXPECT_EQ(app.favouritesLevel, 5);
    Run("favourite.add", { { "text", "Adds." } });
    EXPECT_EQ(app.favouritesLevel, 0);

    // The text must match in full: without its full stop the statement isn't found.
    result = Run("favourite.remove", { { "text", "Counts well" }, { "level", "Targets" } });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "That statement isn't in your Targets favourites for this subject.");
    result = Run("favourite.remove", { { "text", "Counts well." }, { "level", "Targets" } });
    EXPECT_EQ(result.message, "Removed from favourites.");
    EXPECT_EQ(app.favourites.find("Counts well."), std::string::npos);
}

TEST_F(StatementCommands, FavouritesKeepTheirFileWhole)
{
    qm::test::TempHome home;
    app.currentSection = 1;

    // A text that would plant a subject, a level and a statement of its own stays one line.
    cmd::Result result = Run("favourite.add", { { "text", "Kind.\rT\tMaths\rL\tGood\rS\tPlanted" }, { "level", "Good" } });
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(app.favourites, "T\tMaths\rL\tGood\rS\tKind. T Maths L Good S Planted\r");

    // A blank level is the default heading, in the answer and in the pane.
    app.favouritesLevel = 3;
    result = Run("favourite.add", { { "text", "Tries." }, { "level", "" } });
    EXPECT_EQ(result.message, "Added to favourites (General).");
    EXPECT_EQ(app.favouritesLevel, 0);
    EXPECT_EQ(Run("favourite.remove", { { "text", "Tries." }, { "level", "\r" } }).message, "Removed from favourites.");

    // Refused: nothing changes, nothing is saved.
    const std::string kept = app.favourites;
    // A statement of nothing but spaces and line ends counts as empty.
    struct Case {
        const char* text;
        const char* level;
        const char* message;
    } cases[] = {
        { "", "Good", "That can't be kept in your favourites: the statement is empty." },
        { " \r\n", "Good", "That can't be kept in your favourites: the statement is empty." },
        { "Kind.", "Good|Tip", "That can't be kept in your favourites: a level's name can't hold \"|\"." },
    };
    for (const Case& c : cases) {
        result = Run("favourite.add", { { "text", c.text }, { "level", c.level } });
        EXPECT_FALSE(result.ok) << c.message;
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(app.favourites, kept);
    }
    std::string saved;
    ASSERT_TRUE(ReadFile(home.ConfigHome() / "Slatewise" / "favourites" / "demo.txt", saved));
    EXPECT_EQ(saved, kept);
}

TEST_F(StatementCommands, BatchScribePupilsAndAnswers)
{
    app.settings.two_spaces = true;
    // Numbers are picked out of the text one by one, so 2-4 means pupils 2 and 4 and not a range,
    // and 3,3 writes to pupil 3 twice and counts two. The word all works in capitals too. Pupil 4
    // has a layout without this section, so of 2 and 4 only one is written.
    struct Case {
        const char* pupils;
        bool ok;
        const char* message;
    } cases[] = {
        { "1, 3 and 5", true, "Written for 3 pupils." },
        { "ALL", true, "Written for 4 pupils (1 have a layout without this section)." },
        { "3,3", true, "Written for 2 pupils." },
        { "none", false, "No pupils given." },
        { "2-4", true, "Written for 1 pupil (1 have a layout without this section)." },
        { "1, 6", false, "Pupil 6 doesn't exist: use 1 to 5." },
    };
    for (const Case& c : cases) {
        const size_t steps = app.undo.done.size();
        const cmd::Result result
            = Run("batchscribe.write", { { "section", "4" }, { "pupils", c.pupils }, { "text", "Good." } });
        EXPECT_EQ(result.ok, c.ok) << c.pupils;
        EXPECT_EQ(result.message, c.message) << c.pupils;
        if (result.ok) {
            EXPECT_EQ(app.undo.done.size(), steps + 1) << c.pupils;
            EXPECT_EQ(app.undo.done.back().name, "BatchScribe");
        }
    }
    // Dan's layout has no Science: nothing written, and 0 pupils counted.
    EXPECT_EQ(Run("batchscribe.write", { { "section", "4" }, { "pupils", "4" }, { "text", "x" } }).message,
        "Written for 0 pupils (1 have a layout without this section).");
    // Pupil 3 was written once by the first case, once by ALL and twice by 3,3, which gives four.
    // 2-4 and the refused runs added nothing.
    EXPECT_EQ(SectionOf(2, 3).text, "Good.  Good.  Good.  Good.");
    EXPECT_EQ(app.undo.depth, 0);

    // Replace leaves exactly the text; a pupil with his own layout gets the matching section.
    EXPECT_TRUE(Run("batchscribe.write",
        { { "section", "2" }, { "pupils", "all" }, { "text", "[He/She] adds." }, { "mode", "replace" } })
                    .ok);
    // Section 2 is counted in the class's layout. In pupil 4's own layout the matching section is
    // the first, hence SectionOf(3, 0) on the next line.
    EXPECT_EQ(SectionOf(2, 1).text, "[He/She] adds.");
    EXPECT_EQ(SectionOf(3, 0).text, "[He/She] adds.");

    // One undo takes every pupil's change back.
    ASSERT_TRUE(Run("edit.undo").ok);
    EXPECT_EQ(SectionOf(2, 1).text, "");
    EXPECT_EQ(SectionOf(3, 0).text, "");
}

TEST_F(StatementCommands, BatchScribeRefusals)
{
    cmd::Result result = Run("batchscribe.write", { { "section", "3" }, { "pupils", "1" }, { "text", "x" } });
    EXPECT_EQ(result.message, "BatchScribe writes text, and that section is a grid.");
    // No section is given below, so the current pupil's current section is used. Its subject 99
    // has no match in the class's layout, which leaves no section to write to for other pupils.
    app.currentPupil = 3;
    app.openClass.otherLayouts[0].sections[0].subject = 99; // Dan's Maths isn't the class's
    result = Run("batchscribe.write", { { "pupils", "1" }, { "text", "x" } });
    EXPECT_EQ(result.message, "Choose a section of the class's layout: 1 to 4.");

    // With 28 pupils, 29 fails and nothing is written for the valid numbers before it.
    app.openClass.pupils.resize(28, app.openClass.pupils[0]);
    app.openClass.reports.resize(28, app.openClass.reports[0]);
    app.RegisterCommands();
    app.currentPupil = 0;
    // Numbers are checked before anything is written, so 1 and 2 stay untouched although they are
    // valid. 29 is one past the new end.
    result = Run("batchscribe.write", { { "section", "2" }, { "pupils", "1,2,29" }, { "text", "x" } });
    EXPECT_EQ(result.message, "Pupil 29 doesn't exist: use 1 to 28.");
    EXPECT_EQ(SectionOf(0, 1).text, "");
    EXPECT_TRUE(app.undo.done.empty());

    // Sections that can't be changed aren't counted as written.
    app.openClass.past = false;
    app.openClass.reports[1].sections[1].unreadable = true;
    // Writing for some pupils is a success that tells how many were skipped and why; the next run,
    // with only the unreadable section, writes nothing and fails. A layout that lacks the section
    // is different: that run succeeds with 0 pupils.
    result = Run("batchscribe.write", { { "section", "2" }, { "pupils", "1,2" }, { "text", "x" } });
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "Written for 1 pupil (1 can't be changed here: This section is stored in a form this "
                              "version can't read yet, so it can't be changed here).");
    result = Run("batchscribe.write", { { "section", "2" }, { "pupils", "2" }, { "text", "x" } });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message,
        "Nothing was written: This section is stored in a form this version can't read yet, so it can't be changed "
        "here.");

    app.openClass.past = true;
    // The refusal comes from the availability check, so it begins with the command's title and the
    // settings aren't looked at.
    result = Run("batchscribe.write", { { "section", "2" }, { "pupils", "1" }, { "text", "x" } });
    EXPECT_EQ(result.message, "BatchScribe: write for several pupils isn't available now: That can't be used with a "
                              "past report set: choose the current one.");
}

}
