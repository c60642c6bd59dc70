// The Assessments window in headless frames: clicks stepping a cell through none, below, at
// and above (each its own undo step), the cells' colours and texts, the counters row, the
// result editor's one undo step, the buttons for the administrator only, and the import posted
// to the next frame. What the window writes is read through the UI library's text log.

#include "app/app.h"
#include "app/section_fixture.h"
#include "app/test_host.h"
#include "foundation/files.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace qm;

namespace {

constexpr ImU32 kBelowColour = IM_COL32(214, 92, 60, 255);
constexpr ImU32 kAtColour = IM_COL32(60, 150, 214, 255);
constexpr ImU32 kAboveColour = IM_COL32(60, 170, 100, 255);

class AssessmentsFrames : public test::SignedInTest {
protected:
    void SetUp() override
    {
        test::SignedInTest::SetUp();
        app.host = &host;
        app.assessmentsOpen = true;
        app.settings.surname_first = false;
    }

    // One frame with the mouse as given; returns the text the windows wrote.
    std::string Frame()
    {
        app.RunPosted();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1200, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = left;
        io.MouseDown[1] = right;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1000, 600));
        const std::string logFile = (dir / "frame.txt").string();
        std::filesystem::remove(logFile); // the library appends to a log file
        ImGui::LogToFile(-1, logFile.c_str());
        app.DrawAssessments();
        ImGui::LogFinish();
        ImGui::Render();
        std::string text;
        (void)ReadFile(logFile, text);
        return text;
    }

    ImGuiTable* Table()
    {
        ImGuiWindow* window = ImGui::FindWindowByName("Assessments");
        return window ? ImGui::TableFindByID(ImHashStr("##assess", 0, window->ID)) : nullptr;
    }
    // The middle of the cell of column `column` in the row listed `row`th (from 0).
    ImVec2 Cell(int column, int row)
    {
        ImGuiTable* table = Table();
        EXPECT_NE(table, nullptr);
        if (!table)
            return {};
        const ImGuiTableColumn& c = table->Columns[column];
        const float height = ImGui::GetTextLineHeight() + 2 * ImGui::GetStyle().CellPadding.y;
        return ImVec2((c.MinX + c.MaxX) / 2, table->OuterRect.Min.y + height * (float(row) + 1.5f));
    }
    void ClickAt(ImVec2 point, bool useRight = false)
    {
        mouse = point;
        Frame();
        (useRight ? right : left) = true;
        Frame();
        (useRight ? right : left) = false;
        Frame();
    }
    // The colours of the filled cells, counted by vertex.
    long CountColour(ImU32 colour)
    {
        const ImDrawList* list = Table()->InnerWindow->DrawList;
        return long(std::count_if(list->VtxBuffer.begin(), list->VtxBuffer.end(),
            [&](const ImDrawVert& vertex) { return vertex.col == colour; }));
    }
    ImGuiWindow* Editor()
    {
        ImGuiContext& g = *GImGui;
        return g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
    }
    // The middle of a button of the editor, found by hovering down its window.
    ImVec2 EditorButton(const char* label)
    {
        ImGuiWindow* window = Editor();
        EXPECT_NE(window, nullptr);
        if (!window)
            return {};
        const ImGuiID id = ImHashStr(label, 0, window->ID);
        for (float y = window->Pos.y + 1; y < window->Pos.y + window->Size.y; y += 2) {
            for (float x = window->Pos.x + 4; x < window->Pos.x + window->Size.x; x += 20) {
                mouse = ImVec2(x, y);
                Frame();
                if (GImGui->HoveredId == id)
                    return mouse;
            }
        }
        ADD_FAILURE() << label << " wasn't found";
        return {};
    }

    test::TempDir dir;
    test::ImGuiContextScope imgui;
    test::TestHost host;
    ImVec2 mouse { -1, -1 };
    bool left = false;
    bool right = false;
};

TEST_F(AssessmentsFrames, FourClicksComeBackToNoneEachItsOwnUndoStep)
{
    Frame();
    Frame();
    // Rows by surname: Adams, Brown, Jones, Smith, Smithers. Eve Brown's Maths.
    ASSERT_EQ(app.PupilOrder(), (std::vector<int> { 3, 4, 2, 0, 1 }));
    const size_t steps = app.undo.done.size();
    const Assessment expected[] = { kBelow, kAt, kAbove, kNoAssessment };
    for (Assessment level : expected) {
        ClickAt(Cell(2, 1));
        EXPECT_EQ(SectionOf(4, 1).assessment, level);
    }
    EXPECT_EQ(app.undo.done.size(), steps + 4);
    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(SectionOf(4, 1).assessment, kAbove);
    // Dan's own layout: the class's Maths is his first section.
    ClickAt(Cell(2, 0));
    EXPECT_EQ(SectionOf(3, 0).assessment, kBelow);
    // A "-" cell does nothing.
    ClickAt(Cell(3, 0));
    EXPECT_EQ(app.undo.done.size(), steps + 4);
}

TEST_F(AssessmentsFrames, CellsShowTheirResultOrLevelAndTheCountersCountOnlyDrawnSections)
{
    // Anna's English is at (from the test class) with a result; Bobby's at without one; Cara's
    // Maths has a result and no assessment; Eve's Science is above.
    SectionOf(0, 0).assessText = "EXS 104";
    SectionOf(2, 1).assessText = "WTS";
    SectionOf(4, 3).assessment = kAbove;
    SectionOf(3, 1).assessment = kBelow; // Dan's English, under the class's English column
    Frame();
    const std::string text = Frame();
    EXPECT_NE(text.find("| Anna Smith | EXS 104 |"), std::string::npos) << text;
    EXPECT_NE(text.find("| Bobby Smithers | AT |"), std::string::npos) << text;
    EXPECT_NE(text.find("| Dan Adams | BELOW |"), std::string::npos) << text;
    EXPECT_NE(text.find("WTS"), std::string::npos) << text;
    EXPECT_NE(text.find("ABOVE"), std::string::npos) << text;
    // English: Dan below, four at. Maths none. Behaviour and Science: Dan has neither.
    EXPECT_NE(text.find("| Below / at / above | 1/4/0 | 0/0/0 | 0/0/0 | 0/0/1 |"), std::string::npos) << text;
    EXPECT_GT(CountColour(kAtColour), 0);
    EXPECT_GT(CountColour(kBelowColour), 0);
    EXPECT_GT(CountColour(kAboveColour), 0);
    EXPECT_EQ(CountColour(kAtColour), 4 * CountColour(kBelowColour));
}

TEST_F(AssessmentsFrames, TheResultEditorChangesBothAsOneUndoStep)
{
    Frame();
    Frame();
    // Anna's English, at: a right click opens the editor on it.
    ClickAt(Cell(1, 3), true);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(app.assessEditPupil, 0);
    EXPECT_EQ(app.assessEditSection, 0);
    EXPECT_EQ(app.assessEditJudgement, 2);
    EXPECT_EQ(app.assessEditResult, "");

    // Judgement None and an empty result: both cleared in one step.
    const size_t steps = app.undo.done.size();
    SectionOf(0, 0).assessText = "EXS";
    app.assessEditResult.clear();
    app.assessEditJudgement = 0;
    ClickAt(EditorButton("OK"));
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(SectionOf(0, 0).assessment, kNoAssessment);
    EXPECT_EQ(SectionOf(0, 0).assessText, "");
    ASSERT_EQ(app.undo.done.size(), steps + 1);
    EXPECT_EQ(app.undo.done.back().name, "Assessment");
    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(SectionOf(0, 0).assessment, kAt);
    EXPECT_EQ(SectionOf(0, 0).assessText, "EXS");

    // Cancel changes nothing.
    ClickAt(Cell(1, 3), true);
    EXPECT_EQ(app.assessEditResult, "EXS");
    app.assessEditResult = "GDS";
    ClickAt(EditorButton("Cancel"));
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(SectionOf(0, 0).assessText, "EXS");
}

TEST_F(AssessmentsFrames, EnterInTheResultFieldConfirms)
{
    Frame();
    Frame();
    // Anna's Maths, not assessed: the field has the focus as the editor opens.
    ClickAt(Cell(2, 3), true);
    ASSERT_NE(Editor(), nullptr);
    EXPECT_EQ(app.assessEditJudgement, 0);
    Frame();
    ImGuiIO& io = ImGui::GetIO();
    io.AddInputCharacter('7');
    io.AddInputCharacter('B');
    Frame();
    const int enter = io.KeyMap[ImGuiKey_Enter];
    io.KeysDown[enter] = true;
    Frame();
    io.KeysDown[enter] = false;
    Frame();
    EXPECT_EQ(Editor(), nullptr);
    EXPECT_EQ(SectionOf(0, 1).assessText, "7B");
    EXPECT_EQ(SectionOf(0, 1).assessment, kNoAssessment);
    // Not assessed, with a result: the result in an outline.
    EXPECT_NE(Frame().find("7B"), std::string::npos);
}

TEST_F(AssessmentsFrames, TheEditorClosesWhenItsSectionIsGone)
{
    Frame();
    ClickAt(Cell(1, 3), true);
    ASSERT_NE(Editor(), nullptr);
    app.assessEditSection = 7;
    Frame();
    Frame();
    EXPECT_EQ(Editor(), nullptr);
}

TEST_F(AssessmentsFrames, ImportIsOfferedToTheAdministratorOnAServerOnly)
{
    struct Case {
        const char* name;
        bool signedIn;
        bool offline;
        const char* login;
        bool refresh;
        bool import;
    } cases[] = {
        { "the demonstration school", false, false, "oakfield", false, false },
        { "a teacher", true, false, "jsmith", true, false },
        { "the administrator", true, false, "oakfield", true, true },
        { "the administrator offline", true, true, "oakfield", true, false },
    };
    app.credentials.schoolCode = "OAKFIELD";
    for (const Case& c : cases) {
        app.signedInToSchool = c.signedIn;
        app.offline = c.offline;
        app.currentUser.login = c.login;
        Frame();
        const std::string text = Frame();
        EXPECT_EQ(text.find("[ Refresh ]") != std::string::npos, c.refresh) << c.name << "\n" << text;
        EXPECT_EQ(text.find("[ Import... ]") != std::string::npos, c.import) << c.name << "\n" << text;
    }
}

TEST_F(AssessmentsFrames, ImportRunsOnTheFrameAfterTheClick)
{
    app.signedInToSchool = true;
    app.credentials.schoolCode = "OAKFIELD";
    app.currentUser.login = "oakfield";
    app.openClass.pupils[0].upn = "A1";
    app.schoolRecord.subjects = { legacy::Subject { 10, "English", "", "" } };
    const std::filesystem::path file = dir / "in.csv";
    ASSERT_TRUE(WriteFileAtomic(file, "UPN,ResultEnglish\r\nA1,99\r\n"));
    const std::filesystem::path answers = dir / "answers.txt";
    ASSERT_TRUE(WriteFileAtomic(answers, file.string() + "\n"));
    setenv("QM_TEST_ANSWERS", answers.c_str(), 1);
    Frame();
    Frame();
    ImGuiWindow* window = ImGui::FindWindowByName("Assessments");
    const ImGuiID id = ImHashStr("Import...##assess", 0, window->ID);
    bool clicked = false;
    for (float x = window->Pos.x + 4; x < window->Pos.x + 400 && !clicked; x += 4) {
        mouse = ImVec2(x, window->Pos.y + window->TitleBarHeight() + ImGui::GetStyle().WindowPadding.y + 4);
        Frame();
        if (GImGui->HoveredId == id) {
            left = true;
            Frame();
            left = false;
            Frame(); // the click: the import is posted
            clicked = true;
        }
    }
    ASSERT_TRUE(clicked);
    EXPECT_EQ(SectionOf(0, 0).assessText, "");
    Frame(); // the posted import runs before this frame
    unsetenv("QM_TEST_ANSWERS");
    EXPECT_EQ(SectionOf(0, 0).assessText, "99");
    EXPECT_EQ(app.status.rfind("Imported 1 assessment for 1 pupil in Year 5 Ash", 0), 0u) << app.status;
}

}
