// The BatchScribe window, headless: the choice buttons and tick boxes, the section it writes
// (never a grid), the write for several pupils as one undo step in both modes, the write
// button's label and when it is greyed, the choice following the class's pupils, the buttons
// wrapping in a narrow region, a statement added from its menu, and a recorded write that
// replays to the same text.

#include "writing/batchscribe_window.h"

#include "../app/section_fixture.h"
#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/test_host.h"
#include "commands/command_line.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qm;

class BatchScribeTest : public test::SignedInTest {
protected:
    void SetUp() override
    {
        test::SignedInTest::SetUp();
        app.settings.two_spaces = true;
        app.currentPupil = 0;
        app.currentSection = 0;
        ASSERT_TRUE(Run("window.batchscribe").ok);
        ASSERT_TRUE(app.batchScribeOpen);
        Frame();
        Frame();
    }

    // One frame: the window at a fixed place, and the favourites list in a window of its own.
    void Frame(bool down = false, bool right = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1200, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        io.MouseDown[1] = right;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(760, 560));
        app.DrawBatchScribe();
        if (showFavourites) {
            ImGui::SetNextWindowPos(ImVec2(780, 0));
            ImGui::SetNextWindowSize(ImVec2(400, 300));
            ImGui::Begin("Favourites list");
            app.DrawFavouritesList();
            ImGui::End();
        }
        ImGui::Render();
    }
    void Click(ImVec2 at, bool right = false)
    {
        mouse = at;
        Frame();
        Frame(!right, right);
        Frame();
        Frame();
    }
    ImGuiID HoveredAt(ImVec2 at)
    {
        mouse = at;
        Frame();
        return GImGui->HoveredId;
    }

    static ImGuiWindow* Window() { return ImGui::FindWindowByName("BatchScribe"); }
    // A child region by its own name ("##gwpupils", "##gwlist", "##gwpreview").
    static ImGuiWindow* Child(const char* part)
    {
        for (ImGuiWindow* window : GImGui->Windows) {
            const std::string name = window->Name;
            const size_t last = name.rfind('/');
            if (last != std::string::npos && name.compare(last + 1, std::strlen(part) + 1, std::string(part) + "_") == 0
                && window->Active)
                return window;
        }
        return nullptr;
    }
    static ImGuiID IdIn(const ImGuiWindow* window, const char* label) { return ImHashStr(label, 0, window->ID); }

    // The centre of the item `id` along the row through `y` of `window`, found by moving the
    // mouse along it; nothing when it isn't there.
    std::optional<ImVec2> Along(const ImGuiWindow* window, float y, ImGuiID id)
    {
        for (float x = window->Pos.x + 2; x < window->Pos.x + window->Size.x; x += 5) {
            if (HoveredAt(ImVec2(x, y)) == id)
                return ImVec2(x + 2, y);
        }
        return std::nullopt;
    }
    // The row (from 0) of the choice buttons holding `label`, and where to click it.
    std::pair<int, ImVec2> Choice(const char* label)
    {
        const ImGuiWindow* pupils = Child("##gwpupils");
        if (!pupils) {
            ADD_FAILURE() << "no pupils region";
            return { -1, ImVec2() };
        }
        const float pitch = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
        for (int row = 0; row < 8; ++row) {
            const float y = pupils->DC.CursorStartPos.y + pitch * (row + 1) + ImGui::GetFontSize() / 2;
            if (auto at = Along(pupils, y, IdIn(pupils, label)))
                return { row, *at };
        }
        ADD_FAILURE() << "no button " << label;
        return { -1, ImVec2() };
    }
    void Choose(const char* label) { Click(Choice(label).second); }
    // The tick box of the pupil shown on row `row` of the list.
    ImVec2 PupilRow(int row)
    {
        const ImGuiWindow* list = Child("##gwlist");
        const float h = ImGui::GetFontSize() + 2;
        return ImVec2(list->DC.CursorStartPos.x + 0.7f * h + h / 2,
            list->DC.CursorStartPos.y + row * (h + ImGui::GetStyle().ItemSpacing.y) + h / 2);
    }
    // The write button, found down the left edge of the right-hand group; it must be enabled.
    ImVec2 WriteButton()
    {
        const ImGuiWindow* window = Window();
        const ImGuiWindow* pupils = Child("##gwpupils");
        const float x = pupils->Pos.x + pupils->Size.x + 16;
        const ImGuiID id = IdIn(window, "###gwwrite");
        for (float y = window->Pos.y + window->Size.y - 4; y > window->Pos.y; y -= 3) {
            if (HoveredAt(ImVec2(x, y)) == id)
                return ImVec2(x, y);
        }
        ADD_FAILURE() << "no write button";
        return ImVec2(-100, -100);
    }
    std::vector<int> Chosen() const
    {
        std::vector<int> chosen;
        for (size_t i = 0; i < app.batchChosen.size(); ++i) {
            if (app.batchChosen[i])
                chosen.push_back(int(i));
        }
        return chosen;
    }

    test::ImGuiContextScope imgui;
    test::TempHome home;
    ImVec2 mouse { -100, -100 };
    bool showFavourites = false;
};

TEST_F(BatchScribeTest, ChoiceButtonsChooseThePupils)
{
    // Dan (3) has his own layout, with English second and no Science.
    SectionOf(1, 0).assessment = kBelow;
    SectionOf(4, 0).assessment = kAbove;
    SectionOf(3, 1).assessment = kBelow;
    SectionOf(2, 0).text.clear();
    struct Case {
        const char* button;
        std::vector<int> chosen;
    } english[] = {
        { "All", { 0, 1, 2, 3, 4 } },
        { "None", {} },
        { "Not started", { 2, 3 } },
        { "Boys", { 1, 3 } },
        { "Girls", { 0, 4 } },
        { "Below", { 1, 3 } },
        { "At", { 0, 2 } },
        { "Above", { 4 } },
    };
    for (const Case& c : english) {
        Choose(c.button);
        EXPECT_EQ(Chosen(), c.chosen) << c.button;
    }

    // Science: Dan's layout lacks it, so he is never among those chosen by its contents.
    app.batchSection = 3;
    SectionOf(0, 3).assessment = kBelow;
    SectionOf(1, 3).text = "Done.";
    Frame();
    const Case science[] = {
        { "Not started", { 0, 2, 4 } },
        { "Below", { 0 } },
        { "At", {} },
        { "All", { 0, 1, 2, 3, 4 } },
    };
    for (const Case& c : science) {
        Choose(c.button);
        EXPECT_EQ(Chosen(), c.chosen) << c.button;
    }
}

TEST_F(BatchScribeTest, TickBoxesFollowTheListsOrderAndTheButtonCountsThem)
{
    const std::vector<int> order = app.PupilOrder();
    ASSERT_EQ(order.size(), 5u);
    Click(PupilRow(0));
    EXPECT_EQ(Chosen(), std::vector<int> { order[0] });
    Click(PupilRow(2));
    std::vector<int> two = { order[0], order[2] };
    std::sort(two.begin(), two.end());
    EXPECT_EQ(Chosen(), two);
    Click(PupilRow(0));
    EXPECT_EQ(Chosen(), std::vector<int> { order[2] });

    EXPECT_EQ(BatchScribeWriteLabel(1), "Write for 1 pupil###gwwrite");
    EXPECT_EQ(BatchScribeWriteLabel(0), "Write for 0 pupils###gwwrite");
    EXPECT_EQ(BatchScribeWriteLabel(3), "Write for 3 pupils###gwwrite");
}

TEST_F(BatchScribeTest, WritesForTheChosenAsOneUndoStep)
{
    app.batchChosen = { 1, 1, 0, 1, 0 };
    app.batchScribeText = "[Forename] tried hard.";
    SectionOf(1, 0).text = "Good work.  ";
    Frame();
    Click(WriteButton());
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well.  [Forename] tried hard.");
    EXPECT_EQ(SectionOf(1, 0).text, "Good work.  [Forename] tried hard.");
    EXPECT_EQ(SectionOf(3, 1).text, "[Forename] tried hard.");
    EXPECT_EQ(SectionOf(2, 0).text, "[He/She] reads well.");
    EXPECT_EQ(app.status, "Written for 3 pupils.");
    // The text and the choice stay for the next write.
    EXPECT_EQ(app.batchScribeText, "[Forename] tried hard.");

    ASSERT_TRUE(Run("edit.undo").ok);
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well.");
    EXPECT_EQ(SectionOf(1, 0).text, "Good work.  ");
    EXPECT_EQ(SectionOf(3, 1).text, "");

    // Without two spaces after a sentence, one blank.
    app.settings.two_spaces = false;
    Click(WriteButton());
    EXPECT_EQ(SectionOf(1, 0).text, "Good work. [Forename] tried hard.");
}

TEST_F(BatchScribeTest, ReplaceLeavesExactlyTheText)
{
    app.batchChosen = { 1, 0, 1, 0, 0 };
    app.batchScribeText = "[He/She] has had a good year.";
    app.batchSection = 0;
    Frame();
    const ImGuiWindow* window = Window();
    // The radio button on the section's row, right of the combo.
    const ImGuiWindow* pupils = Child("##gwpupils");
    const float y = pupils->Pos.y + ImGui::GetFrameHeight() / 2;
    const auto replace = Along(window, y, IdIn(window, "Replace"));
    ASSERT_TRUE(replace);
    Click(*replace);
    EXPECT_EQ(app.batchScribeMode, 1);
    Click(WriteButton());
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] has had a good year.");
    EXPECT_EQ(SectionOf(2, 0).text, "[He/She] has had a good year.");
    EXPECT_EQ(SectionOf(1, 0).text, "[He/She] reads well.");
    EXPECT_EQ(app.status, "Written for 2 pupils.");
    ASSERT_TRUE(Run("edit.undo").ok);
    EXPECT_EQ(SectionOf(0, 0).text, "[He/She] reads well.");
    EXPECT_EQ(SectionOf(2, 0).text, "[He/She] reads well.");
}

TEST_F(BatchScribeTest, NothingIsWrittenWithoutPupilsOrText)
{
    app.batchChosen = { 1, 0, 0, 0, 0 };
    app.batchScribeText = "Kind.";
    Frame();
    const ImVec2 button = WriteButton();
    const std::string before = SectionOf(0, 0).text;

    app.batchScribeText.clear();
    Click(button);
    EXPECT_EQ(SectionOf(0, 0).text, before);
    app.batchScribeText = "Kind.";
    app.batchChosen = { 0, 0, 0, 0, 0 };
    Click(button);
    EXPECT_EQ(SectionOf(0, 0).text, before);
    EXPECT_NE(app.status.find("Written"), 0u);
}

TEST_F(BatchScribeTest, TheSectionIsNeverAGrid)
{
    struct Case {
        int set;
        int after;
    } cases[] = { { 2, 3 }, { 7, 3 }, { -4, 0 }, { 1, 1 } };
    for (const Case& c : cases) {
        app.batchSection = c.set;
        Frame();
        EXPECT_EQ(app.batchSection, c.after) << c.set;
    }
    // With the last section a grid too, it wraps round to the first.
    app.openClass.layout.sections[3].grid = true;
    app.batchSection = 2;
    Frame();
    EXPECT_EQ(app.batchSection, 0);

    // A class of grids only: the index stays where the clamp put it, and the write refuses it.
    for (SectionSpec& spec : app.openClass.layout.sections)
        spec.grid = true;
    app.batchSection = 9;
    Frame();
    EXPECT_EQ(app.batchSection, 3);
    const cmd::Result result
        = Run("batchscribe.write", { { "pupils", "1,2" }, { "section", "4" }, { "text", "Kind." } });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "BatchScribe writes text, and that section is a grid.");

    // No sections at all: section 0, nothing to draw in the combo, no crash.
    app.openClass.layout.sections.clear();
    app.batchSection = 2;
    Frame();
    EXPECT_EQ(app.batchSection, 0);
}

TEST_F(BatchScribeTest, TheChoiceFollowsThePupils)
{
    app.batchChosen = { 1, 1, 1, 1, 1 };
    Pupil added;
    added.forename = "Fay";
    added.surname = "Green";
    app.openClass.pupils.push_back(added);
    PupilReport report;
    report.sections.resize(4);
    app.openClass.reports.push_back(report);
    Frame();
    EXPECT_EQ(app.batchChosen, (std::vector<std::uint8_t> { 1, 1, 1, 1, 1, 0 }));
    app.openClass.pupils.resize(2);
    app.openClass.reports.resize(2);
    Frame();
    EXPECT_EQ(app.batchChosen, (std::vector<std::uint8_t> { 1, 1 }));
}

TEST_F(BatchScribeTest, ChoiceButtonsWrapInANarrowRegion)
{
    const int wideRow = Choice("Girls").first;
    // Drag the region's right edge to the left.
    ImGuiWindow* pupils = Child("##gwpupils");
    const ImVec2 edge(pupils->Pos.x + pupils->Size.x + 2, pupils->Pos.y + 100);
    mouse = edge;
    Frame();
    Frame(true);
    for (int step = 1; step <= 10; ++step) {
        mouse = ImVec2(edge.x - step * 13, edge.y);
        Frame(true);
    }
    Frame();
    pupils = Child("##gwpupils");
    EXPECT_LT(pupils->Size.x, 120);
    const int narrowRow = Choice("Girls").first;
    EXPECT_GT(narrowRow, wideRow);
    // Every button is still there to be clicked.
    Choose("Above");
    Choose("All");
    EXPECT_EQ(Chosen().size(), 5u);
}

TEST_F(BatchScribeTest, StatementMenuAddsToTheText)
{
    showFavourites = true;
    app.favourites = "T\tEnglish\rL\tGeneral\rS\t[He/She] tries hard.\r";
    app.batchScribeText = "A good year.";
    Frame();
    ImGuiWindow* list = nullptr;
    for (ImGuiWindow* window : GImGui->Windows) {
        if (std::string(window->Name).find("/##favourites_") != std::string::npos && window->Active)
            list = window;
    }
    ASSERT_TRUE(list);
    const ImVec2 row(list->DC.CursorStartPos.x + 20, list->DC.CursorStartPos.y + ImGui::GetFontSize() / 2);
    auto menuItem = [&](int index) {
        Click(row, true);
        EXPECT_FALSE(GImGui->OpenPopupStack.empty());
        if (GImGui->OpenPopupStack.empty())
            return;
        const ImGuiWindow* popup = GImGui->OpenPopupStack.back().Window;
        const float pitch = ImGui::GetFontSize() + ImGui::GetStyle().ItemSpacing.y;
        Click(ImVec2(popup->DC.CursorStartPos.x + 10, popup->DC.CursorStartPos.y + index * pitch + ImGui::GetFontSize() / 2));
    };
    menuItem(1);
    EXPECT_EQ(app.batchScribeText, "A good year.  [He/She] tries hard.");

    // While the window is closed the item isn't offered: the second item is the separator.
    app.batchScribeOpen = false;
    menuItem(1);
    EXPECT_EQ(app.batchScribeText, "A good year.  [He/She] tries hard.");
}

TEST_F(BatchScribeTest, ARecordedWriteReplaysToTheSameText)
{
    const std::string text = "He said \"well done\" = [Forename]\nNew line\r\nand a back\\slash # not a comment";
    app.registry.StartRecording();
    ASSERT_TRUE(Run("batchscribe.write", { { "pupils", "1,3" }, { "section", "1" }, { "text", text }, { "mode", "replace" } }).ok);
    const std::vector<std::string> lines = app.registry.StopRecording();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find('\n'), std::string::npos) << lines[0];
    EXPECT_EQ(SectionOf(0, 0).text, text);

    SectionOf(0, 0).text = "other";
    SectionOf(2, 0).text = "other";
    // Replayed as a macro text, one command a line.
    ASSERT_TRUE(app.registry.RunScript(lines[0] + "\r\n").ok);
    EXPECT_EQ(SectionOf(0, 0).text, text);
    EXPECT_EQ(SectionOf(2, 0).text, text);

    // The same for a favourite.
    app.userName = "demo";
    app.registry.StartRecording();
    ASSERT_TRUE(Run("favourite.add", { { "text", "Tries \"hard\" = always" }, { "level", "Good" } }).ok);
    const std::vector<std::string> favourite = app.registry.StopRecording();
    ASSERT_EQ(favourite.size(), 1u);
    std::string name;
    cmd::SettingMap settings;
    std::string error;
    ASSERT_TRUE(cmd::ParseLine(favourite[0], name, settings, error)) << error;
    EXPECT_EQ(name, "favourite.add");
    EXPECT_EQ(settings["text"], "Tries \"hard\" = always");
}

}
