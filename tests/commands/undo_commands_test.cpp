// Undo and redo: scoped to the section being written in, or of everything.
#include "app/section_fixture.h"

#include <gtest/gtest.h>

namespace {

using namespace qm;
using qm::test::SignedInTest;

// Drives edit.undo and edit.redo through Run and checks both the messages and the report data.
// Without an explicit scope, the commands act on the section opened by WriteIn, or on the whole
// history when none is open.
class UndoCommands : public SignedInTest {
protected:
    // The index here counts from 0 while the commands count sections from 1, so WriteIn(1) opens
    // what the commands call section "2", Maths.
    void WriteIn(int section)
    {
        app.currentPupil = 0;
        app.BeginSectionEdit(section, 0);
    }
};

TEST_F(UndoCommands, EverythingWhenNotWriting)
{
    EXPECT_EQ(Run("edit.undo").message, "Nothing to undo.");
    EXPECT_EQ(Run("edit.redo").message, "Nothing to redo.");
    Run("section.set_text", { { "section", "2" }, { "text", "a" } });
    Run("section.assess", { { "level", "below" } });
    cmd::Result result = Run("edit.undo");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "Undone: Assessment");
    EXPECT_EQ(app.status, "Undone: Assessment");
    EXPECT_EQ(Run("edit.redo").message, "Redone: Assessment");
    // Asking for the section scope outright fails when no section is open; it doesn't fall back to
    // undoing everything.
    EXPECT_EQ(Run("edit.undo", { { "scope", "section" } }).message, "No section is being written in.");
    EXPECT_EQ(Run("edit.redo", { { "scope", "section" } }).message, "No section is being written in.");
}

TEST_F(UndoCommands, TheSectionBeingWrittenIn)
{
    Run("section.set_text", { { "section", "2" }, { "text", "maths" } });
    Run("section.set_text", { { "section", "4" }, { "text", "science" } });
    WriteIn(1);
    cmd::Result result = Run("edit.undo");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "Undone in Maths: Set text");
    EXPECT_EQ(SectionOf(0, 1).text, "");
    // The science step is the newer one, yet the scoped undo passes over it to reach the Maths
    // step.
    EXPECT_EQ(SectionOf(0, 3).text, "science");
    EXPECT_EQ(Run("edit.undo").message,
        "Nothing more to undo in Maths. (Click outside the section to undo other changes.)");
    EXPECT_EQ(Run("edit.redo").message, "Redone in Maths: Set text");
    // A redone step goes to the end of the list, so Maths now stands after science although it was
    // recorded first.
    EXPECT_EQ(app.undo.done.back().name, "Set text");
    EXPECT_EQ(SectionOf(0, 1).text, "maths");
    EXPECT_EQ(Run("edit.redo").message, "Nothing to redo in Maths.");

    // An assessment has no section: the scoped undo leaves it, "all" takes it back.
    Run("section.assess", { { "section", "1" }, { "level", "above" } });
    result = Run("edit.undo");
    EXPECT_EQ(result.message, "Undone in Maths: Set text");
    EXPECT_EQ(SectionOf(0, 0).assessment, kAbove);
    result = Run("edit.undo", { { "scope", "all" } });
    EXPECT_EQ(result.message, "Undone: Assessment");
    EXPECT_EQ(SectionOf(0, 0).assessment, kAt);
}

TEST_F(UndoCommands, ABatchScribeStepBehindANewerOne)
{
    Run("batchscribe.write", { { "section", "2" }, { "pupils", "1,2" }, { "text", "x" } });
    WriteIn(1);
    // While it is the newest step, the scoped undo takes all of it back.
    EXPECT_EQ(Run("edit.undo").message, "Undone in Maths: BatchScribe");
    // Index 1 is pupil "2": the step covers both pupils, so undoing it from pupil 0's section
    // empties the other pupil's text too.
    EXPECT_EQ(SectionOf(1, 1).text, "");
    Run("edit.redo", { { "scope", "all" } });

    Run("section.set_text", { { "pupil", "3" }, { "section", "4" }, { "text", "y" } });
    // The newer step is for another pupil and section, but it still blocks the scoped undo,
    // because a step over several sections can only be taken back while it is the newest.
    EXPECT_EQ(Run("edit.undo").message, "The last change to Maths was part of \"Set text\" or something since: click "
                                        "outside the section and Undo to go back in order.");
    EXPECT_EQ(Run("edit.undo", { { "scope", "all" } }).message, "Undone: Set text");
}

TEST_F(UndoCommands, RefusedWhileAGroupIsOpen)
{
    Run("section.set_text", { { "section", "2" }, { "text", "maths" } });
    app.undo.BeginGroup("Script", false, "");
    // The recorded "Set text" step is there, but an open group blocks undo altogether.
    EXPECT_EQ(Run("edit.undo", { { "scope", "all" } }).message, "Nothing to undo.");
    WriteIn(1);
    EXPECT_EQ(Run("edit.undo").message, "The last change to Maths was part of \"Set text\" or something since: "
                                        "click outside the section and Undo to go back in order.");
    app.undo.EndGroup();
    // Neither refused undo touched the text.
    EXPECT_EQ(SectionOf(0, 1).text, "maths");
}

}
