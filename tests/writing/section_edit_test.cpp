// Section editing and pending typing: every change goes into the open class at once and a
// burst of changes becomes one undo step "Typing" when it is committed, for the pupil and
// section it was typed in; typed names and pronouns become tags; copy and paste keep markup.

#include "app/app.h"

#include "../app/section_fixture.h"
#include "app/test_host.h"
#include "support/temp_home.h"
#include "text/markup.h"

#include <gtest/gtest.h>

#include <imgui.h>

#include <functional>
#include <string>
#include <utility>

namespace {

using namespace qm;

class SectionEditTest : public test::SignedInTest {
protected:
    void SetUp() override
    {
        test::SignedInTest::SetUp();
        app.currentPupil = 0;
    }

    // Opens section `section` of the current pupil with the caret at the text's end.
    void OpenAtEnd(int section) { app.BeginSectionEdit(section, Text(app.currentPupil, section).size()); }
    std::string& Text(int pupil, int section) { return SectionOf(pupil, section).text; }
    size_t Steps() const { return app.undo.done.size(); }
    const UndoHistory::Step& LastStep() const { return app.undo.done.back(); }

    test::TempHome home;
    test::ImGuiContextScope imgui;
};

TEST_F(SectionEditTest, ABurstOfChangesIsOneTypingStepWhenCommitted)
{
    app.BeginSectionEdit(1, 0);
    ASSERT_TRUE(app.edit.editing);
    EXPECT_EQ(app.currentSection, 1);
    const size_t before = Steps();

    app.TypeText("Good work");
    EXPECT_EQ(Text(0, 1), "Good work"); // in the class at once
    app.ReplaceEditRange(9, 9, " today"); // Backspace, Delete, paste: all one burst
    app.ReplaceEditRange(4, 5, "");
    EXPECT_EQ(Text(0, 1), "Goodwork today");
    EXPECT_EQ(Steps(), before);

    app.FlushTyping();
    ASSERT_EQ(Steps(), before + 1);
    EXPECT_EQ(LastStep().name, "Typing");
    EXPECT_EQ(LastStep().keys, std::vector<std::string> { SectionKey(0, 1) });
    EXPECT_EQ(SectionOf(0, 1).state, kStarted);

    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(Text(0, 1), "");
    EXPECT_EQ(SectionOf(0, 1).state, kNotStarted);
    ASSERT_TRUE(app.undo.Redo());
    EXPECT_EQ(Text(0, 1), "Goodwork today");
}

TEST_F(SectionEditTest, TypingThatEndsWhereItBeganLeavesNoStep)
{
    OpenAtEnd(0);
    const std::string text = Text(0, 0);
    const size_t before = Steps();
    app.TypeText("x");
    app.ReplaceEditRange(text.size(), text.size() + 1, ""); // Backspace
    app.FlushTyping();
    EXPECT_EQ(Text(0, 0), text);
    EXPECT_EQ(Steps(), before);
    EXPECT_FALSE(app.edit.typingPending);
}

TEST_F(SectionEditTest, OpeningAnotherSectionCommitsAndOpeningTheSameOneKeepsItPending)
{
    OpenAtEnd(0);
    app.TypeText(" More.");
    const size_t before = Steps();

    // Clicking again in the section being edited only moves the caret.
    app.BeginSectionEdit(0, 2);
    EXPECT_TRUE(app.edit.typingPending);
    EXPECT_EQ(app.edit.caret, 2u);
    EXPECT_EQ(Steps(), before);

    app.BeginSectionEdit(3, 0);
    EXPECT_FALSE(app.edit.typingPending);
    ASSERT_EQ(Steps(), before + 1);
    EXPECT_EQ(LastStep().keys, std::vector<std::string> { SectionKey(0, 0) });
    EXPECT_EQ(app.edit.editedSection, 3);
    EXPECT_EQ(app.currentSection, 3);
}

// The current pupil changed without the edit being closed (a pupil chosen in another view):
// the typing already pending stays the first pupil's step, and what is typed next is the
// new pupil's own.
TEST_F(SectionEditTest, TypingForTwoPupilsInTheSameSectionIsTwoSteps)
{
    Text(0, 1) = "";
    Text(1, 1) = "";
    app.BeginSectionEdit(1, 0);
    app.TypeText("For Anna");
    app.currentPupil = 1;
    app.BeginSectionEdit(1, 0);
    app.TypeText("For Bob");
    app.FlushTyping();
    EXPECT_EQ(Text(0, 1), "For Anna");
    EXPECT_EQ(Text(1, 1), "For Bob");
    ASSERT_EQ(Steps(), 2u);
    EXPECT_EQ(app.undo.done[0].keys, std::vector<std::string> { SectionKey(0, 1) });
    EXPECT_EQ(app.undo.done[1].keys, std::vector<std::string> { SectionKey(1, 1) });
    app.undo.Undo();
    app.undo.Undo();
    EXPECT_EQ(Text(0, 1), "");
    EXPECT_EQ(Text(1, 1), "");
}

TEST_F(SectionEditTest, FormattingWhileTypingJoinsTheStepAndStaysSelected)
{
    app.BeginSectionEdit(1, 0);
    app.TypeText("abc");
    app.edit.anchor = 0;
    EXPECT_TRUE(app.HasSelection());
    EXPECT_EQ(SelectedSectionText(app), "abc");
    app.WrapSelection("[b]", "[/b]");
    EXPECT_EQ(Text(0, 1), "[b]abc[/b]");
    EXPECT_EQ(app.edit.anchor, 0u);
    EXPECT_EQ(app.edit.caret, 10u);
    EXPECT_EQ(SelectedSectionText(app), "[b]abc[/b]");

    const size_t before = Steps();
    app.FlushTyping();
    ASSERT_EQ(Steps(), before + 1);
    app.undo.Undo();
    EXPECT_EQ(Text(0, 1), "");
}

TEST_F(SectionEditTest, SelectionsAndReplacedRanges)
{
    app.BeginSectionEdit(1, 0);
    app.InsertText("one two");
    // A range beyond the text's end inserts at the end.
    app.ReplaceEditRange(100, 200, "!");
    EXPECT_EQ(Text(0, 1), "one two!");
    EXPECT_EQ(app.edit.caret, 8u);

    app.edit.anchor = 4;
    app.edit.caret = 7;
    app.InsertText("three");
    EXPECT_EQ(Text(0, 1), "one three!");
    EXPECT_EQ(app.edit.caret, 9u);
    EXPECT_FALSE(app.HasSelection());

    // A selection reaching past the text (the text shrank under it) is cut at its end.
    app.edit.anchor = 4;
    app.edit.caret = 400;
    EXPECT_EQ(SelectedSectionText(app), "three!");
    app.DeleteSelection();
    EXPECT_EQ(Text(0, 1), "one ");
    app.DeleteSelection(); // nothing selected: nothing happens
    EXPECT_EQ(Text(0, 1), "one ");

    app.EndSectionEdit();
    EXPECT_EQ(SelectedSectionText(app), "");
    EXPECT_FALSE(app.HasSelection());
}

TEST_F(SectionEditTest, TypedNamesAndPronounsBecomeTags)
{
    // Bob is a boy known as Bobby.
    struct Case {
        const char* typed;
        const char* result;
    } cases[] = {
        { "he reads. he writes", "[=He/She] reads. [=he/she] writes" },
        { "Bobby reads and Bobby's work is good", "[*He/She] reads and [*his/her] work is good" },
        { "Bob is kind ", "[forename] is kind " },
        { "he) he-", "he) he-" },        // a bracket or a hyphen ends no word
        { "so he", "so he" },            // a word left at the end stays as typed
        { "Gŵyl he\n", "Gŵyl [=he/she]\n" },
        { "bore da  ", "bore da  " },
    };
    app.currentPupil = 1;
    for (const Case& c : cases) {
        Text(1, 1).clear();
        app.BeginSectionEdit(1, 0);
        app.TypeText(c.typed);
        EXPECT_EQ(Text(1, 1), c.result) << c.typed;
        EXPECT_EQ(app.edit.caret, Text(1, 1).size()) << c.typed;
        app.EndSectionEdit();
    }
}

TEST_F(SectionEditTest, CopiedMarkupFitsThePupilItIsPastedFor)
{
    // Anna: "[He/She] reads well." reads "Anna reads well." (a first mention is the name).
    app.BeginSectionEdit(0, 0);
    app.edit.caret = 14; // "[He/She] reads"
    app.CopySelection(false);
    EXPECT_EQ(std::string(ImGui::GetClipboardText()), "Anna reads");
    EXPECT_EQ(Text(0, 0), "[He/She] reads well.");

    // Pasted for Bob, the tag is pasted, so it reads "Bobby".
    app.SelectPupil(1);
    Text(1, 1) = "Today ";
    app.BeginSectionEdit(1, 6);
    app.PasteClipboard(false);
    EXPECT_EQ(Text(1, 1), "Today [He/She] reads");
    EXPECT_EQ(markup::ExpandText(Text(1, 1), app.MarkupContextFor(1, 1)), "Today Bobby reads");

    // The same words from another program are words; converted, Bob's name becomes a tag.
    ImGui::SetClipboardText("Bobby\r\nreads");
    Text(1, 1).clear();
    app.BeginSectionEdit(1, 0);
    app.PasteClipboard(false);
    EXPECT_EQ(Text(1, 1), "Bobby\nreads");
    Text(1, 1).clear();
    app.BeginSectionEdit(1, 0);
    app.PasteClipboard(true);
    EXPECT_EQ(Text(1, 1).find("Bobby"), std::string::npos) << Text(1, 1);
    EXPECT_NE(Text(1, 1).find('['), std::string::npos) << Text(1, 1);

    // Cutting takes the selection out; an empty clipboard pastes nothing.
    Text(1, 1) = "keep cut";
    app.BeginSectionEdit(1, 4);
    app.edit.caret = 8;
    app.CopySelection(true);
    EXPECT_EQ(Text(1, 1), "keep");
    ImGui::SetClipboardText("");
    app.PasteClipboard(false);
    EXPECT_EQ(Text(1, 1), "keep");
}

TEST_F(SectionEditTest, ReadOnlyAndGridSectionsAreNotOpened)
{
    SectionOf(0, 3).unreadable = true;
    app.BeginSectionEdit(3, 0);
    EXPECT_FALSE(app.edit.editing);
    EXPECT_NE(app.status.find("can't be changed here"), std::string::npos) << app.status;

    app.BeginSectionEdit(2, 0);
    EXPECT_FALSE(app.edit.editing);
    EXPECT_EQ(app.currentSection, 2);
    EXPECT_EQ(app.status, "This section is a grid: click its boxes on the page to change them.");
}

TEST_F(SectionEditTest, TypingInASectionThatBecameReadOnlyIsUndoneByTheCommit)
{
    OpenAtEnd(0);
    app.TypeText(" More.");
    SectionOf(0, 0).unreadable = true;
    const size_t before = Steps();
    app.FlushTyping();
    EXPECT_EQ(Text(0, 0), "[He/She] reads well.");
    EXPECT_EQ(Steps(), before);
}

// A reply that re-reads the school's tables can make the class again, in another order,
// while typing is pending: the step still goes to the pupil it was typed for.
TEST_F(SectionEditTest, PendingTypingSurvivesTheClassBeingMadeAgain)
{
    app.currentPupil = 1;
    Text(1, 0) = "Bob's old text.";
    OpenAtEnd(0);
    app.TypeText(" New.");
    ASSERT_EQ(Text(1, 0), "Bob's old text. New.");

    // Anna and Bob change places.
    std::swap(app.openClass.pupils[0], app.openClass.pupils[1]);
    std::swap(app.openClass.reports[0], app.openClass.reports[1]);
    const size_t before = Steps();
    app.FlushTyping();

    EXPECT_EQ(Text(1, 0), "[He/She] reads well."); // Anna's, untouched
    EXPECT_EQ(Text(0, 0), "Bob's old text. New.");
    ASSERT_EQ(Steps(), before + 1);
    EXPECT_EQ(LastStep().keys, std::vector<std::string> { SectionKey(0, 0) });
    app.undo.Undo();
    EXPECT_EQ(Text(0, 0), "Bob's old text.");
    EXPECT_EQ(Text(1, 0), "[He/She] reads well.");
}

TEST_F(SectionEditTest, PendingTypingOfAPupilNoLongerInTheClassRecordsNothing)
{
    app.currentPupil = 1;
    OpenAtEnd(0);
    app.TypeText(" New.");
    app.openClass.pupils[1].id = 999; // another pupil now stands there
    const std::string theirs = Text(1, 0);
    const size_t before = Steps();
    app.FlushTyping();
    EXPECT_EQ(Steps(), before);
    EXPECT_EQ(Text(1, 0), theirs);
}

// Every action that reads or changes report text commits the typing first, so that typing
// and the action never share a step.
TEST_F(SectionEditTest, TypingIsCommittedBeforeCommandsPupilChangesSavesAndClosing)
{
    struct Case {
        const char* name;
        std::function<void(App&)> action;
        bool stillEditing;
    } cases[] = {
        { "a command", [](App& a) { a.RunCommand("section.select", { { "section", "1" } }); }, true },
        { "undo", [](App& a) { a.RunCommand("edit.undo", {}); }, true },
        { "a pupil change", [](App& a) { a.SelectPupil(2); }, false },
        { "a save", [](App& a) { a.FlushSections(); }, true },
        { "closing", [](App& a) { (void)a.RequestClose(); }, true },
        { "ending the edit", [](App& a) { a.EndSectionEdit(); }, false },
    };
    for (const Case& c : cases) {
        app.currentPupil = 0;
        Text(0, 0) = "Start.";
        app.undo = UndoHistory {};
        OpenAtEnd(0);
        app.TypeText(" Typed.");
        c.action(app);
        EXPECT_FALSE(app.edit.typingPending) << c.name;
        EXPECT_EQ(app.edit.editing, c.stillEditing) << c.name;
        const bool undone = std::string(c.name) == "undo";
        // Undo commits the typing and then takes exactly that step back.
        EXPECT_EQ(Text(0, 0), undone ? "Start." : "Start. Typed.") << c.name;
        ASSERT_EQ(app.undo.done.size() + app.undo.redo.size(), 1u) << c.name;
        const UndoHistory::Step& step = undone ? app.undo.redo.back() : app.undo.done.front();
        EXPECT_EQ(step.name, "Typing") << c.name;
        app.EndSectionEdit();
    }
}

}
