// The Manager window in headless frames: the summary's counts, each cell's words and state
// dot, "-" for a section a pupil's own layout lacks, the Done column, headings cut at a
// character boundary, a class without sections, and clicks that make a pupil current and
// select the section in that pupil's own numbering. What the window writes is read through
// the UI library's text log.

#include "app/app.h"
#include "app/section_fixture.h"
#include "app/test_host.h"
#include "foundation/files.h"
#include "support/temp_home.h"
#include "writing/class_tables.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace qm;

namespace {

TEST(ClassTables, ColumnTitlesAreCutAtACharacterBoundary)
{
    struct Case {
        const char* title;
        const char* shown;
    } cases[] = {
        { "Mathematic", "Mathematic" },                // 10 bytes: whole
        { "Mathematics", "Mathemati\xE2\x80\xA6" },    // 11 bytes: 9 and the ellipsis
        { "Ysgrifen\xC5\xB5" "edd", "Ysgrifen\xE2\x80\xA6" }, // the ninth byte opens a two-byte ŵ
        { "Fran\xC3\xA7" "aises", "Fran\xC3\xA7" "ais\xE2\x80\xA6" }, // 11 bytes, ç whole inside the nine
        { "Welsh ab\xE2\x80\x93 Cymraeg", "Welsh ab\xE2\x80\xA6" }, // a three-byte dash across the cut
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortColumnTitle(c.title), c.shown) << c.title;
}

class ManagerFrames : public test::SignedInTest {
protected:
    void SetUp() override
    {
        test::SignedInTest::SetUp();
        app.host = &host;
        app.managerOpen = true;
        app.settings.surname_first = false;
        // Anna: Maths started with five words; Cara: Science finished, assessed above.
        SectionOf(0, 1).text = "One two three four five.";
        SectionOf(0, 1).state = kStarted;
        SectionOf(2, 3).text = "[forename] enjoys experiments.";
        SectionOf(2, 3).state = kFinished;
        SectionOf(2, 3).assessment = kAbove;
    }

    // One frame with the mouse as given; returns the text the window wrote.
    std::string Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1200, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1000, 600));
        const std::string logFile = (dir / "frame.txt").string();
        std::filesystem::remove(logFile); // the library appends to a log file
        ImGui::LogToFile(-1, logFile.c_str());
        app.DrawManager();
        ImGui::LogFinish();
        std::string text;
        (void)ReadFile(logFile, text);
        ImGui::Render();
        return text;
    }

    ImGuiTable* Table()
    {
        ImGuiWindow* window = ImGui::FindWindowByName("Manager");
        return window ? ImGui::TableFindByID(ImHashStr("##manager", 0, window->ID)) : nullptr;
    }
    // A point just inside the start of a cell, where a "-" stands.
    ImVec2 CellStart(int column, int row)
    {
        const ImVec2 middle = Cell(column, row);
        return ImVec2(Table()->Columns[column].MinX + ImGui::GetStyle().CellPadding.x + 2, middle.y);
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
        return ImVec2((c.MinX + c.MaxX) / 2 - 20, table->OuterRect.Min.y + height * (float(row) + 1.5f));
    }
    void ClickAt(ImVec2 point)
    {
        mouse = point;
        Frame();
        down = true;
        Frame();
        down = false;
        Frame();
    }
    // The text of a tooltip shown after resting on `point`.
    std::string HoverText(ImVec2 point)
    {
        mouse = point;
        std::string text;
        for (int i = 0; i < 30; ++i)
            text = Frame();
        return text;
    }

    test::TempDir dir;
    test::ImGuiContextScope imgui;
    test::TestHost host;
    ImVec2 mouse { -1, -1 };
    bool down = false;
};

TEST_F(ManagerFrames, TheSummaryCountsOnlySectionsInThePupilsOwnLayouts)
{
    Frame();
    const std::string text = Frame();
    // Four pupils with four sections, Dan with two: 18. Finished: the four Englishes and Cara's
    // Science.
    EXPECT_NE(text.find("Year 5 Ash  -  5 pupils  -  5 of 18 sections finished (27%)"), std::string::npos) << text;
    EXPECT_NE(text.find("Click a cell to open that report and section."), std::string::npos);
    EXPECT_EQ(text.find("Refresh"), std::string::npos) << "not signed in to a school server";
    for (const char* heading : { "Pupil", "English", "Maths", "Behaviour", "Science", "Done" })
        EXPECT_NE(text.find(heading), std::string::npos) << heading;
    // Done: Cara 2 of 4, Dan none of 4 (his layout lacks two of them), the others 1 of 4.
    EXPECT_NE(text.find("2/4"), std::string::npos);
    EXPECT_NE(text.find("0/4"), std::string::npos);
    EXPECT_NE(text.find("1/4"), std::string::npos);
}

TEST_F(ManagerFrames, CellsShowWordsStateAndAssessmentOnHover)
{
    Frame();
    Frame();
    // Rows in the list's order (by surname): Adams, Brown, Jones, Smith, Smithers.
    ASSERT_EQ(app.PupilOrder(), (std::vector<int> { 3, 4, 2, 0, 1 }));
    struct Case {
        int column;
        int row;
        const char* tooltip;
    } cases[] = {
        { 1, 3, "Anna Smith - English\nFinished, 3 words, AT" },
        { 2, 3, "Anna Smith - Maths\nStarted, 5 words" },
        { 3, 3, "Anna Smith - Behaviour\nNot started, 0 words" }, // a grid with its text
        { 4, 2, "Cara Jones - Science\nFinished, 3 words, ABOVE" },
        { 2, 0, "Dan Adams - Maths\nNot started, 0 words" },
    };
    for (const Case& c : cases)
        EXPECT_NE(HoverText(Cell(c.column, c.row)).find(c.tooltip), std::string::npos) << c.tooltip;
    EXPECT_NE(HoverText(CellStart(3, 0)).find("Not in this pupil's own layout."), std::string::npos);

    // Surname first, the names follow the setting.
    app.settings.surname_first = true;
    EXPECT_NE(HoverText(Cell(2, 3)).find("Smith, Anna - Maths"), std::string::npos);
}

TEST_F(ManagerFrames, StateDotsAreColouredByState)
{
    Frame();
    Frame();
    std::vector<ImU32> colours;
    ImGuiWindow* inner = Table()->InnerWindow;
    for (const ImDrawVert& vertex : inner->DrawList->VtxBuffer)
        colours.push_back(vertex.col);
    const auto count = [&](ImU32 colour) { return std::count(colours.begin(), colours.end(), colour); };
    EXPECT_GT(count(IM_COL32(40, 170, 90, 255)), 0);
    EXPECT_GT(count(IM_COL32(240, 170, 40, 255)), 0);
    EXPECT_GT(count(IM_COL32(200, 60, 60, 255)), 0);
    // Eighteen dots of one size: the vertices of each colour are in proportion to the cells.
    const auto green = count(IM_COL32(40, 170, 90, 255));
    const auto orange = count(IM_COL32(240, 170, 40, 255));
    const auto red = count(IM_COL32(200, 60, 60, 255));
    EXPECT_EQ(green % 5, 0);
    EXPECT_EQ(green / 5, orange);
    EXPECT_EQ(red, orange * 12);
}

TEST_F(ManagerFrames, AClickOnAnotherPupilsCellSelectsThatPupilsOwnSection)
{
    Frame();
    Frame();
    app.currentPupil = 0;
    app.currentSection = 2;
    // Dan's row is first; the class's Maths is the first section of his own layout.
    ClickAt(Cell(2, 0));
    EXPECT_EQ(app.currentPupil, 3);
    EXPECT_EQ(app.currentSection, 0);
    // The page view is asked to bring the section into view.
    EXPECT_EQ(app.reportView.scrollToSection, 0);
    // His English is his second.
    app.reportView.scrollToSection = -1;
    ClickAt(Cell(1, 0));
    EXPECT_EQ(app.currentPupil, 3);
    EXPECT_EQ(app.currentSection, 1);
    EXPECT_EQ(app.reportView.scrollToSection, 1);
    // A click on Cara's name makes her current; the section follows as the pupils list has it.
    ClickAt(Cell(0, 2));
    EXPECT_EQ(app.currentPupil, 2);
    // A click on a "-" cell changes nothing.
    ClickAt(Cell(3, 0));
    EXPECT_EQ(app.currentPupil, 2);
}

TEST_F(ManagerFrames, AClassWithoutSections)
{
    app.openClass.layout.sections.clear();
    app.openClass.otherLayouts.clear();
    for (PupilReport& report : app.openClass.reports) {
        report.sections.clear();
        report.layoutIndex = -1;
    }
    Frame();
    const std::string text = Frame();
    EXPECT_NE(text.find("5 pupils  -  0 of 0 sections finished (0%)"), std::string::npos) << text;
    EXPECT_EQ(Table()->ColumnsCount, 2);
    size_t zeros = 0;
    for (size_t at = text.find("0/0"); at != std::string::npos; at = text.find("0/0", at + 1))
        ++zeros;
    EXPECT_EQ(zeros, 5u);
}

TEST_F(ManagerFrames, LongTitlesAreCutInTheHeaderAndWholeInItsTooltip)
{
    app.openClass.layout.sections[3].title = "Ysgrifen\xC5\xB5" "edd";
    Frame();
    const std::string text = Frame();
    EXPECT_NE(text.find("Ysgrifen\xE2\x80\xA6"), std::string::npos) << text;
    ImGuiTable* table = Table();
    const ImGuiTableColumn& column = table->Columns[4];
    const float y = table->OuterRect.Min.y + ImGui::GetTextLineHeight() / 2 + ImGui::GetStyle().CellPadding.y;
    EXPECT_NE(HoverText(ImVec2((column.MinX + column.MaxX) / 2, y)).find("Ysgrifen\xC5\xB5" "edd"), std::string::npos);
}

TEST_F(ManagerFrames, TheRefreshButtonOnASchoolServer)
{
    app.signedInToSchool = true;
    app.refreshedAt = "09:41";
    Frame();
    const std::string text = Frame();
    EXPECT_NE(text.find("Refresh"), std::string::npos) << text;
    EXPECT_NE(text.find("updated 09:41"), std::string::npos) << text;
}

TEST_F(ManagerFrames, TheCloseButtonClearsTheOpenFlag)
{
    Frame();
    ImGuiWindow* window = ImGui::FindWindowByName("Manager");
    ASSERT_NE(window, nullptr);
    const ImRect title = window->TitleBarRect();
    const float size = ImGui::GetFontSize();
    ClickAt(ImVec2(title.Max.x - ImGui::GetStyle().FramePadding.x - size / 2, title.Min.y + title.GetHeight() / 2));
    EXPECT_FALSE(app.managerOpen);
    const std::string text = Frame();
    EXPECT_EQ(text.find("sections finished"), std::string::npos);
}

}
