// The panes that serve the section being written, headless: which statement bank a section
// uses, the search of the banks, statements added at the caret or the end, and whole frames
// of the Statement banks, Statements and Section text panes driven by the mouse and typing.

#include "app/app.h"

#include "../app/section_fixture.h"
#include "app/imgui_compat.h"
#include "app/test_host.h"
#include "page/open_class_layout.h"
#include "support/mapped_click.h"
#include "support/temp_home.h"
#include "text/statement_banks.h"
#include "tutorial/uimap.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <string>
#include <vector>

namespace {

using namespace qm;

banks::Bank MakeBank(const std::string& subject, int kind, std::vector<banks::Tab> tabs)
{
    banks::Bank bank;
    bank.name = subject;
    bank.subject = subject;
    bank.kind = kind;
    bank.tabs = std::move(tabs);
    return bank;
}

banks::Tab MakePart(const std::string& name, bool general, std::vector<banks::Level> headings)
{
    banks::Tab part;
    part.name = name;
    part.general = general;
    part.levels = std::move(headings);
    return part;
}

banks::Level MakeHeading(const std::string& name, std::vector<banks::Item> items)
{
    banks::Level heading;
    heading.name = name;
    heading.items = std::move(items);
    return heading;
}

banks::Item Statement(const std::string& text)
{
    return banks::Item { false, text };
}

banks::Item SubHeading(const std::string& text)
{
    return banks::Item { true, text };
}

class PanesTest : public test::SignedInTest {
protected:
    void SetUp() override
    {
        test::SignedInTest::SetUp();
        app.currentPupil = 0;
        app.currentSection = 0;
        app.settings.two_spaces = true;
        app.bankFiles.banks = {
            MakeBank("English", 0,
                { MakePart("Reading", false,
                      { MakeHeading("Good", { SubHeading("Fluency"), Statement("[He/She] reads aloud with expression."),
                                                Statement("[Forename] enjoys stories.") }),
                          MakeHeading("", { Statement("[He/She] reads every day.") }) }),
                    MakePart("Attitude", true, { MakeHeading("", { Statement("[He/She] listens WELL in class.") }) }) }),
            MakeBank("Maths", 1, { MakePart("", false, { MakeHeading("", { Statement("[He/She] listens well in class.") }) }) }),
            MakeBank("Maths", 2, { MakePart("", false, { MakeHeading("", { Statement("[He/She] counts to 100.") }) }) }),
        };
    }

    // A frame's start, with the mouse where the test has it.
    void NewFrame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1000, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        ImGui::NewFrame();
    }
    // One frame: the three panes, each in a window of its own at a fixed place.
    void Frame()
    {
        NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        app.DrawSectionPane();
        ImGui::SetNextWindowPos(ImVec2(600, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 800));
        app.DrawBanksPane();
        ImGui::SetNextWindowPos(ImVec2(0, 400));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        app.DrawStatementsPane();
        ImGui::Render();
    }
    void Press(ImVec2 at)
    {
        test::ClickAt(at, mouse, [this] { Frame(); }, false);
    }
    void DoubleClick(ImVec2 at)
    {
        test::DoubleClickAt(at, mouse, [this] { Frame(); });
    }
    void Type(const std::string& text)
    {
        ImGui::GetIO().AddInputCharactersUTF8(text.c_str());
        Frame();
    }
    // A point in the Section text box, below its text, and one in another window.
    const ImVec2 kInBox { 300, 300 };
    const ImVec2 kElsewhere { 300, 700 };

    // The child window of a pane whose name holds `part`, drawn in the last frame.
    ImGuiWindow* Child(const char* part)
    {
        for (ImGuiWindow* window : GImGui->Windows)
            if (std::string_view(window->Name).find(part) != std::string_view::npos && window->Active)
                return window;
        return nullptr;
    }
    // The middle of the first row of a list child.
    ImVec2 FirstRow(const char* child)
    {
        ImGuiWindow* window = Child(child);
        EXPECT_NE(window, nullptr) << child;
        if (!window)
            return ImVec2(-1, -1);
        return ImVec2(window->Pos.x + 40, window->Pos.y + window->WindowPadding.y + ImGui::GetFontSize() / 2);
    }

    std::vector<std::string> StepNames()
    {
        std::vector<std::string> names;
        for (const UndoHistory::Step& step : app.undo.done)
            names.push_back(step.name);
        return names;
    }

    test::TempHome home;
    test::ImGuiContextScope imgui;
    ImVec2 mouse { -100, -100 };
};

TEST_F(PanesTest, TheBankOfASection)
{
    struct Case {
        const char* name;
        int section;
        std::map<std::string, std::string> choices;
        int bankType;
        const char* schoolBanks; // null: not signed in to a school
        int expected;            // position in bankFiles.banks; -1 none
    } cases[] = {
        { "named as the section", 0, {}, 0, nullptr, 0 },
        { "the level of bank_type among banks of one name", 1, {}, 2, nullptr, 2 },
        { "else the first of that name", 1, {}, 0, nullptr, 1 },
        { "no bank of the section's name", 3, {}, 0, nullptr, -1 },
        { "a kept choice of name and level", 0, { { "10", "Maths|1" } }, 2, nullptr, 1 },
        { "a kept choice without a level takes any", 0, { { "10", "Maths" } }, 2, nullptr, 1 },
        { "a choice no longer loaded falls back", 1, { { "11", "History|0" } }, 2, nullptr, 2 },
        { "a choice of a level not loaded falls back", 0, { { "10", "Maths|0" } }, 0, nullptr, 0 },
        { "the school's list allows the bank", 0, {}, 0, "english\r\n", 0 },
        { "the school's list leaves the bank out", 0, {}, 0, "Maths\r\n", -1 },
        { "a choice the school doesn't allow falls back", 0, { { "10", "Maths|2" } }, 0, "English\r\n", 0 },
        { "an empty school list allows every bank", 1, {}, 1, "", 1 },
        { "no such section", 7, {}, 0, nullptr, -1 },
    };
    for (const Case& c : cases) {
        app.settings.subject_bank = c.choices;
        app.settings.bank_type = c.bankType;
        app.signedInToSchool = c.schoolBanks != nullptr;
        app.schoolRecord.details.banks = c.schoolBanks ? c.schoolBanks : "";
        const banks::Bank* bank = app.BankForSection(c.section);
        const int found = bank ? int(bank - app.bankFiles.banks.data()) : -1;
        EXPECT_EQ(found, c.expected) << c.name;
    }
    app.signedInToSchool = false;

    // The key is the subject's id, or the title for a section of no subject.
    EXPECT_EQ(app.BankKeyOfSection(1), "11");
    app.openClass.layout.sections[1].subject = 0;
    EXPECT_EQ(app.BankKeyOfSection(1), "t:Maths");
    EXPECT_EQ(app.BankKeyOfSection(9), "");
    // The school's bank, when it set one, comes before the section's title.
    app.openClass.layout.sections[3].bank = "English";
    EXPECT_EQ(app.BankForSection(3), &app.bankFiles.banks[0]);
}

TEST(StatementSearch, FindsStatementsOnceInOrderIgnoringCase)
{
    std::vector<banks::Bank> list {
        MakeBank("B", 0, { MakePart("", false, { MakeHeading("", { SubHeading("Listens"), Statement("Listens well."), Statement("Reads.") }) }) }),
        MakeBank("A", 0, { MakePart("", true, { MakeHeading("", { Statement("LISTENS carefully."), Statement("Listens well.") }) }) }),
        MakeBank("Hidden", 0, { MakePart("", false, { MakeHeading("", { Statement("Listens to music.") }) }) }),
    };
    auto allowed = [](const banks::Bank& bank) { return bank.subject != "Hidden"; };
    EXPECT_EQ(SearchStatements(list, allowed, "listens"), (std::vector<std::string> { "LISTENS carefully.", "Listens well." }));
    EXPECT_EQ(SearchStatements(list, allowed, "READS"), (std::vector<std::string> { "Reads." }));
    EXPECT_TRUE(SearchStatements(list, allowed, "").empty());
    EXPECT_TRUE(SearchStatements(list, allowed, "music").empty());
    EXPECT_EQ(SearchStatements(list, nullptr, "music"), (std::vector<std::string> { "Listens to music." }));

    // More than the most kept: the first in sorted order.
    banks::Level many;
    for (int i = 0; i < 10050; ++i)
        many.items.push_back(Statement("Statement " + std::to_string(100000 + i)));
    std::reverse(many.items.begin(), many.items.end());
    std::vector<banks::Bank> large { MakeBank("L", 0, { MakePart("", false, { many }) }) };
    const std::vector<std::string> found = SearchStatements(large, nullptr, "statement");
    ASSERT_EQ(found.size(), kMaxStatementResults);
    EXPECT_EQ(found.front(), "Statement 100000");
    EXPECT_EQ(found.back(), "Statement 109999");
}

TEST_F(PanesTest, AStatementGoesInAtTheCaretOrAtTheEndWithItsSeparator)
{
    struct Case {
        const char* name;
        std::string text;
        int caret; // -1: the section isn't open for editing
        bool twoSpaces;
        std::string statement;
        std::string expected;
        size_t caretAfter;
    } cases[] = {
        { "after a full stop, two spaces", "Good work.", -1, true, "Keep it up", "Good work.  Keep it up", 0 },
        { "after a full stop, one space", "Good work.", -1, false, "Keep it up", "Good work. Keep it up", 0 },
        { "after a blank, none", "Good work. ", -1, true, "Keep it up", "Good work. Keep it up", 0 },
        { "into an empty section, none", "", -1, true, "Keep it up", "Keep it up", 0 },
        { "a statement that starts a line, none", "Good work.", -1, true, "*Counts", "Good work.\n[bullet]Counts", 0 },
        { "at the caret after a blank", "Good work. Well done.", 11, true, "Yes", "Good work. YesWell done.", 14 },
        { "at the caret after a word", "Good work. Well done.", 4, true, "Yes", "Good Yes work. Well done.", 8 },
        { "at the caret at the start", "Good work.", 0, true, "Yes", "YesGood work.", 3 },
    };
    for (const Case& c : cases) {
        app.settings.two_spaces = c.twoSpaces;
        SectionOf(0, 1).text = c.text;
        app.currentSection = 1;
        if (c.caret >= 0) {
            app.BeginSectionEdit(1, size_t(c.caret));
        }
        EXPECT_TRUE(app.AddStatement(c.statement)) << c.name;
        EXPECT_EQ(SectionOf(0, 1).text, c.expected) << c.name;
        EXPECT_EQ(app.undo.done.back().name, "Add statement") << c.name;
        if (c.caret >= 0) {
            EXPECT_EQ(app.edit.caret, c.caretAfter) << c.name;
            EXPECT_EQ(app.edit.anchor, c.caretAfter) << c.name;
            app.EndSectionEdit();
        }
    }

    // Typing pending in the section: two steps, the typing first.
    app.settings.two_spaces = true;
    SectionOf(0, 1).text = "Counts";
    app.BeginSectionEdit(1, 6);
    app.TypeText(" well.");
    const size_t before = app.undo.done.size();
    EXPECT_TRUE(app.AddStatement("Adds up"));
    EXPECT_EQ(SectionOf(0, 1).text, "Counts well.  Adds up");
    ASSERT_EQ(app.undo.done.size(), before + 2);
    EXPECT_EQ(app.undo.done[before].name, "Typing");
    EXPECT_EQ(app.undo.done[before + 1].name, "Add statement");
    app.EndSectionEdit();

    // A grid section and a read-only section get nothing.
    app.currentSection = 2;
    const std::string grid = SectionOf(0, 2).text;
    EXPECT_FALSE(app.AddStatement("Yes"));
    EXPECT_EQ(SectionOf(0, 2).text, grid);
    EXPECT_EQ(app.status, "This section is a grid: click its boxes on the page to change them.");
    app.openClass.past = true;
    app.currentSection = 1;
    EXPECT_FALSE(app.AddStatement("Yes"));
    EXPECT_EQ(SectionOf(0, 1).text, "Counts well.  Adds up");
    EXPECT_EQ(app.status, "Past report sets are read-only.");
}

TEST_F(PanesTest, StatementsAreAddedFromTheSearchAndTheBank)
{
    // A search of every bank: the statement in two banks is listed once.
    std::snprintf(app.statementPanes.search, sizeof app.statementPanes.search, "%s", "listens well");
    app.SearchBanks();
    EXPECT_EQ(app.statementPanes.results, (std::vector<std::string> { "[He/She] listens WELL in class.", "[He/She] listens well in class." }));
    SectionOf(0, 1).text = "";
    app.currentSection = 1;
    Frame();
    DoubleClick(FirstRow("##results"));
    EXPECT_EQ(SectionOf(0, 1).text, "[He/She] listens WELL in class.  ");
    EXPECT_EQ(StepNames().back(), "Add statement");

    // The bank's statements: the English bank's first part, its first heading, whose first
    // line only heads the statements below it.
    app.currentSection = 0;
    app.statementPanes.tab = 1;
    SectionOf(0, 0).text = "";
    Frame();
    DoubleClick(FirstRow("##statements"));
    EXPECT_EQ(SectionOf(0, 0).text, "");
    const ImVec2 first = FirstRow("##statements");
    DoubleClick(ImVec2(first.x, first.y + ImGui::GetTextLineHeightWithSpacing()));
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads aloud with expression.  ");

    // The General tab takes the general part.
    app.statementPanes.tab = 2;
    Frame();
    Frame();
    DoubleClick(FirstRow("##statements"));
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads aloud with expression.  [He/She] listens WELL in class.  ");
}

TEST_F(PanesTest, ABankTypeChosenInTheViewMenuTakesThePanesBackToTheFirstPartAndHeading)
{
    app.statementPanes.tab = 1;
    app.statementPanes.part = 1;
    app.statementPanes.heading = 1;
    app.statementPanes.selectPart = false;
    auto menuFrame = [this] {
        NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 400));
        ImGui::Begin("Menu test");
        app.DrawViewMenu();
        ImGui::End();
        ImGui::Render();
        uimap::Commit();
    };
    uimap::SetRecording(true);
    ASSERT_TRUE(test::ClickMapped("Menu test/Statement bank type", mouse, menuFrame, false));
    ASSERT_TRUE(test::ClickMapped("menu/Levels", mouse, menuFrame));
    uimap::SetRecording(false);
    EXPECT_EQ(app.settings.bank_type, 1);
    EXPECT_EQ(app.statementPanes.part, 0);
    EXPECT_EQ(app.statementPanes.heading, 0);
    EXPECT_TRUE(app.statementPanes.selectPart);
    EXPECT_EQ(app.statementPanes.tab, 1);
}

TEST_F(PanesTest, AnEditInTheBoxShowsAtOnceAndIsOneStepWhenTheBoxIsLeft)
{
    Frame();
    EXPECT_EQ(app.sectionBox.buffer, "[He/She] reads well.");
    ASSERT_NE(Child("##markup"), nullptr);
    Press(kInBox);
    Type(" Good");
    Type(" [forename]");
    Type(".");
    // Every key shows on the page at once, and no step is recorded yet.
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well. Good [forename].");
    const size_t before = app.undo.done.size();
    Press(kElsewhere);
    ASSERT_EQ(app.undo.done.size(), before + 1);
    EXPECT_EQ(app.undo.done.back().name, "Edit text");
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well. Good [forename].");
    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well.");
    // The box shows the change made elsewhere at once.
    Frame();
    EXPECT_EQ(app.sectionBox.buffer, "[He/She] reads well.");
}

TEST_F(PanesTest, PendingTypingCommitsTheBoxAndTheBoxGoesOnFromThere)
{
    Frame();
    Press(kInBox);
    Type(" One.");
    app.FlushTyping();
    ASSERT_FALSE(app.undo.done.empty());
    EXPECT_EQ(app.undo.done.back().name, "Edit text");
    const size_t before = app.undo.done.size();
    app.FlushTyping();
    EXPECT_EQ(app.undo.done.size(), before);
    // The box is still being typed in: the rest is the next step.
    Type(" Two.");
    Press(kElsewhere);
    ASSERT_EQ(app.undo.done.size(), before + 1);
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well. One. Two.");
    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well. One.");
}

TEST_F(PanesTest, APupilChangedDuringAnEditLeavesTheEditWithItsOwnPupil)
{
    SectionOf(1, 0).text = "Bobby's text.";
    Frame();
    Press(kInBox);
    Type(" Anna's words.");
    app.SelectPupil(1);
    ASSERT_EQ(app.currentPupil, 1);
    Frame();
    // Anna's edit is her own step; Bob's section is untouched and the box shows it.
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well. Anna's words.");
    EXPECT_EQ(SectionOf(1, 0).text, "Bobby's text.");
    EXPECT_EQ(app.undo.done.back().name, "Edit text");
    EXPECT_EQ(app.undo.done.back().keys, (std::vector<std::string> { SectionKey(0, 0) }));
    EXPECT_EQ(app.sectionBox.buffer, "Bobby's text.");
    // The box is no longer active: keys typed now change nobody's text.
    const size_t steps = app.undo.done.size();
    Type("xyz");
    Press(kElsewhere);
    EXPECT_EQ(SectionOf(1, 0).text, "Bobby's text.");
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well. Anna's words.");
    EXPECT_EQ(app.undo.done.size(), steps);

    // The same when the section changes under the box.
    app.currentSection = 0;
    Frame();
    Press(kInBox);
    Type(" More.");
    app.currentSection = 1;
    Frame();
    EXPECT_EQ(SectionOf(1, 0).text, "Bobby's text. More.");
    EXPECT_EQ(SectionOf(1, 1).text, "");
    EXPECT_EQ(app.undo.done.back().name, "Edit text");
}

TEST_F(PanesTest, AReadOnlySectionShowsTheEditUntilTheBoxIsLeft)
{
    app.openClass.subjectRule = 1;
    app.openClass.otherSubjects = { 10 };
    Frame();
    EXPECT_EQ(app.sectionBox.buffer, "[He/She] reads well.");
    Press(kInBox);
    Type(" Extra.");
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well. Extra.");
    const size_t steps = app.undo.done.size();
    Press(kElsewhere);
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well.");
    EXPECT_EQ(app.undo.done.size(), steps);
    EXPECT_EQ(app.status, "Only the teachers of this subject can change this section.");
    Frame();
    EXPECT_EQ(app.sectionBox.buffer, "[He/She] reads well.");
}

TEST_F(PanesTest, AHiddenSectionsMarkupIsNeverShown)
{
    app.openClass.subjectRule = 2;
    app.openClass.otherSubjects = { 10 };
    SectionOf(0, 0).text = "Private [forename] words.";
    Frame();
    EXPECT_EQ(Child("##markup"), nullptr);
    EXPECT_TRUE(app.sectionBox.buffer.empty());
    // A section the teacher may see shows its markup as usual.
    app.currentSection = 1;
    SectionOf(0, 1).text = "Maths [forename].";
    Frame();
    EXPECT_NE(Child("##markup"), nullptr);
    EXPECT_EQ(app.sectionBox.buffer, "Maths [forename].");
    // Back on the hidden one, the box is gone again.
    app.currentSection = 0;
    Frame();
    EXPECT_EQ(Child("##markup"), nullptr);
    EXPECT_TRUE(app.sectionBox.buffer.empty());
}

}

namespace {

using namespace qm;

TEST_F(PanesTest, TheBankChosenForASubjectIsKeptUntilTheSubjectsOwnIsChosen)
{
    app.currentSection = 1; // Maths: the levels bank, the first of its name
    Frame();
    ASSERT_EQ(app.BankForSection(1), &app.bankFiles.banks[1]);
    // The chooser's rows: the subject's own bank, a separator, then each bank.
    auto choose = [&](int row) {
        Press(ImVec2(700, 38)); // under the window's title bar
        ImGuiWindow* popup = Child("##Combo_");
        ASSERT_NE(popup, nullptr);
        const float pitch = ImGui::GetTextLineHeightWithSpacing();
        const float separator = row > 0 ? 1 + ImGui::GetStyle().ItemSpacing.y : 0;
        Press(ImVec2(popup->Pos.x + 30, popup->Pos.y + popup->WindowPadding.y + separator + pitch * float(row) + pitch / 2 - 2));
    };
    choose(3); // Maths (Full)
    EXPECT_EQ(app.settings.subject_bank, (std::map<std::string, std::string> { { "11", "Maths|2" } }));
    EXPECT_EQ(app.BankForSection(1), &app.bankFiles.banks[2]);
    // Another pupil's Maths section is of the same subject.
    app.currentPupil = 1;
    EXPECT_EQ(app.BankForSection(1), &app.bankFiles.banks[2]);
    app.currentPupil = 0;
    choose(0); // the subject's own
    EXPECT_TRUE(app.settings.subject_bank.empty());
    EXPECT_EQ(app.BankForSection(1), &app.bankFiles.banks[1]);
}

}

namespace {

using namespace qm;

TEST_F(PanesTest, AnEditStaysWithItsPupilWhenTheClassIsMadeAgainUnderIt)
{
    Frame();
    Press(kInBox);
    Type(" Anna's words.");
    // The class is made again with Bob where Anna was.
    ClassData remade = app.openClass;
    std::swap(remade.pupils[0], remade.pupils[1]);
    std::swap(remade.reports[0], remade.reports[1]);
    remade.reports[0].sections[0].text = "Bobby's text.";
    app.openClass = remade;
    Frame();
    EXPECT_EQ(SectionOf(1, 0).text, "[He/She] reads well. Anna's words.");
    EXPECT_EQ(SectionOf(0, 0).text, "Bobby's text.");
    EXPECT_EQ(app.undo.done.back().name, "Edit text");
    EXPECT_EQ(app.sectionBox.buffer, "Bobby's text.");
    Type("xyz");
    Press(kElsewhere);
    EXPECT_EQ(SectionOf(0, 0).text, "Bobby's text.");
    EXPECT_EQ(SectionOf(1, 0).text, "[He/She] reads well. Anna's words.");
}

}
