#include "app/dock_layout.h"
#include "app/imgui_compat.h"
#include "test_host.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <map>

using namespace qm;
using qm::dock::Rect;
using qm::ui::DockLayer;

namespace {

const char* const kPanels[] = { "Pupils###Pupils", "Statement banks###Banks", "Report - Ann###Report",
    "Section text###Section", "Statements###Statements" };

// A UI context with a dock layer installed, driven frame by frame with the mouse.
class DockLayerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        layer = std::make_unique<DockLayer>();
        layer->Install();
    }

    // One frame: the dock space over the display below a 40 px strip, the panels named, then
    // anything else. Returns which panels were drawn.
    std::map<std::string, bool> Frame(std::vector<std::string> panels = {}, std::function<void()> more = {})
    {
        if (panels.empty())
            panels.assign(std::begin(kPanels), std::end(kPanels));
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1000, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        if (!layer->HasSpace("MainDock"))
            layer->SetSpace("MainDock", ui::DefaultMainArrangement());
        layer->DrawSpace("MainDock", area);
        std::map<std::string, bool> drawn;
        for (const std::string& name : panels) {
            bool visible = layer->BeginPanel(name.c_str());
            drawn[std::string(dock::PanelId(name))] = visible;
            if (visible)
                ImGui::TextUnformatted("contents");
            layer->EndPanel();
        }
        if (more)
            more();
        ImGui::Render();
        return drawn;
    }

    Rect PanelRect(const char* id)
    {
        Rect r;
        EXPECT_TRUE(layer->PanelRect(id, r)) << id;
        return r;
    }

    // The middle of a group's tab at `position` among the tabs `labels` (all shown).
    ImVec2 TabMiddle(const char* groupPanel, std::vector<const char*> labels, size_t position)
    {
        dock::Node* leaf = dock::FindLeaf(layer->Space("MainDock"), groupPanel);
        float x = leaf->rect.x;
        float pad = ImGui::GetStyle().FramePadding.x;
        for (size_t i = 0; i < position; ++i)
            x += ImGui::CalcTextSize(labels[i]).x + pad * 2 + 1;
        float width = ImGui::CalcTextSize(labels[position]).x + pad * 2;
        return ImVec2(x + width / 2, leaf->rect.y + ImGui::GetFontSize() / 2 + 2);
    }

    // Presses at `from`, drags to `to` in steps, and releases there.
    void Drag(ImVec2 from, ImVec2 to)
    {
        mouse = from;
        down = false;
        Frame();
        down = true;
        Frame();
        for (int step = 1; step <= 4; ++step) {
            mouse = ImVec2(from.x + (to.x - from.x) * step / 4, from.y + (to.y - from.y) * step / 4);
            Frame();
        }
        down = false;
        Frame();
        Frame();
    }

    std::string Saved()
    {
        size_t size = 0;
        const char* text = ImGui::SaveIniSettingsToMemory(&size);
        return std::string(text, size);
    }

    test::ImGuiContextScope context;
    std::unique_ptr<DockLayer> layer;
    Rect area { 0, 40, 1000, 730 };
    ImVec2 mouse { -1, -1 };
    bool down = false;
};

}

TEST_F(DockLayerTest, DefaultArrangementPlacesThePanels)
{
    auto drawn = Frame();
    EXPECT_TRUE(drawn["Pupils"]);
    EXPECT_TRUE(drawn["Banks"]);
    EXPECT_TRUE(drawn["Report"]);
    EXPECT_TRUE(drawn["Section"]);
    EXPECT_FALSE(drawn["Statements"]); // the second tab of its group

    float separator = layer->separatorSize;
    float columns = area.width - separator;
    Rect pupils = PanelRect("Pupils"), banks = PanelRect("Banks"), report = PanelRect("Report"),
         section = PanelRect("Section");
    EXPECT_NEAR(pupils.width, columns * 0.235f, 1.0f);
    EXPECT_NEAR(report.x, pupils.width + separator, 0.01f);
    EXPECT_NEAR(report.x + report.width, area.width, 0.01f);
    // Heights (with their tab strips) of 0.76 and 0.75 of each column.
    float rows = area.height - separator;
    dock::Node* root = layer->Space("MainDock");
    EXPECT_NEAR(dock::FindLeaf(root, "Pupils")->rect.height, rows * 0.76f, 1.0f);
    EXPECT_NEAR(dock::FindLeaf(root, "Report")->rect.height, rows * 0.75f, 1.0f);
    EXPECT_GT(banks.y, pupils.y + pupils.height);
    EXPECT_GT(section.y, report.y + report.height);
    // Each panel sits below its group's tab strip.
    EXPECT_GT(pupils.y, area.y);
    EXPECT_NEAR(section.y - dock::FindLeaf(root, "Section")->rect.y, pupils.y - area.y, 0.01f);

    // The panels' windows fill their places.
    ImGuiWindow* window = ImGui::FindWindowByName("Pupils###Pupils");
    ASSERT_TRUE(window);
    EXPECT_FLOAT_EQ(window->Pos.x, pupils.x);
    EXPECT_FLOAT_EQ(window->Size.y, pupils.height);
}

TEST_F(DockLayerTest, ClickingATabShowsItsPanel)
{
    Frame();
    ImVec2 tab = TabMiddle("Section", { "Section text", "Statements" }, 1);
    mouse = tab;
    Frame();
    down = true;
    Frame();
    down = false;
    Frame();
    auto drawn = Frame();
    EXPECT_TRUE(drawn["Statements"]);
    EXPECT_FALSE(drawn["Section"]);
    EXPECT_NE(Saved().find("Tabs=1,Section,Statements"), std::string::npos);
}

TEST_F(DockLayerTest, DraggingASplitterChangesTheRatio)
{
    Frame();
    dock::Node* root = layer->Space("MainDock");
    ImVec2 line(root->separator.x + root->separator.width / 2, 400);
    Drag(line, ImVec2(line.x + 100, 400));
    EXPECT_NEAR(root->ratio, (235.0f + 100) / (area.width - layer->separatorSize), 0.01f);
    EXPECT_NEAR(PanelRect("Pupils").width, 335, 2.0f);

    // A press a few pixels into the panel beside the line still takes the splitter.
    float before = root->ratio;
    line = ImVec2(root->separator.x - 2, 400);
    Drag(line, ImVec2(line.x - 50, 400));
    EXPECT_LT(root->ratio, before);
}

TEST_F(DockLayerTest, DraggingATabMovesThePanel)
{
    Frame();
    // Statements onto the Pupils group's tab strip: a second tab there.
    ImVec2 from = TabMiddle("Section", { "Section text", "Statements" }, 1);
    ImVec2 to = TabMiddle("Pupils", { "Pupils" }, 0);
    Drag(from, ImVec2(to.x + 40, to.y));
    dock::Node* root = layer->Space("MainDock");
    EXPECT_EQ(dock::FindLeaf(root, "Statements"), dock::FindLeaf(root, "Pupils"));
    auto drawn = Frame();
    EXPECT_TRUE(drawn["Statements"]); // a moved tab is the one shown
    EXPECT_FALSE(drawn["Pupils"]);
    EXPECT_TRUE(drawn["Section"]);    // alone in its group now

    // Banks onto the right edge of the report: a group of its own beside it, and the left
    // column keeps only the Pupils group.
    Rect report = PanelRect("Report");
    from = TabMiddle("Banks", { "Statement banks" }, 0);
    Drag(from, ImVec2(report.x + report.width - 20, report.y + report.height / 2));
    root = layer->Space("MainDock");
    dock::Node* banks = dock::FindLeaf(root, "Banks");
    ASSERT_TRUE(banks);
    EXPECT_NE(banks, dock::FindLeaf(root, "Report"));
    EXPECT_GT(PanelRect("Banks").x, PanelRect("Report").x);
    EXPECT_TRUE(root->first->split == false); // the left column is one group
}

TEST_F(DockLayerTest, ArrangementSurvivesTheIniSettings)
{
    Frame();
    dock::Node* root = layer->Space("MainDock");
    root->ratio = 0.3f;
    ImGui::MarkIniSettingsDirty();
    std::string ini = Saved();
    EXPECT_NE(ini.find("[QmDock][MainDock]\nSplit=X,0.3000\n"), std::string::npos) << ini;

    // Another run: a new context and layer read it back.
    ImGui::DestroyContext();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    unsigned char* pixels;
    int width, height;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    layer = std::make_unique<DockLayer>();
    layer->Install();
    ImGui::LoadIniSettingsFromMemory(ini.c_str(), ini.size());
    ASSERT_TRUE(layer->HasSpace("MainDock"));
    EXPECT_FLOAT_EQ(layer->Space("MainDock")->ratio, 0.3f);

    // A damaged section is dropped, so the default arrangement is built instead.
    ImGui::ClearIniSettings();
    EXPECT_FALSE(layer->HasSpace("MainDock"));
    std::string damaged = "[QmDock][MainDock]\nSplit=X,0.3\nTabs=0,Pupils\n";
    ImGui::LoadIniSettingsFromMemory(damaged.c_str(), damaged.size());
    EXPECT_FALSE(layer->HasSpace("MainDock"));
}

TEST_F(DockLayerTest, PanelsOutsideTheArrangementAndPanelsNotDrawn)
{
    Frame();
    // A panel no arrangement holds joins the report's group.
    std::vector<std::string> panels(std::begin(kPanels), std::end(kPanels));
    panels.push_back("Ann###ReportPupil");
    Frame(panels);
    Frame(panels);
    dock::Node* root = layer->Space("MainDock");
    EXPECT_EQ(dock::FindLeaf(root, "ReportPupil"), dock::FindLeaf(root, "Report"));

    // The shown tab's panel stops being drawn: the group shows the next one that is.
    panels = { "Pupils###Pupils", "Statement banks###Banks", "Report - Ann###Report", "Statements###Statements" };
    Frame(panels);
    auto drawn = Frame(panels);
    EXPECT_TRUE(drawn["Statements"]);

    // Focusing a hidden tab's panel shows it at once.
    drawn = Frame({}, {});
    EXPECT_TRUE(layer->FocusPanel("Statements"));
    drawn = Frame();
    EXPECT_TRUE(drawn["Statements"]);
    EXPECT_FALSE(layer->FocusPanel("Nowhere"));
}

TEST_F(DockLayerTest, WithoutADockSpacePanelsAreOrdinaryWindows)
{
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1000, 800);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    EXPECT_TRUE(layer->BeginPanel("Loose###Loose"));
    layer->EndPanel();
    bool open = false;
    EXPECT_FALSE(layer->BeginPanel("Closed###Closed", &open));
    layer->EndPanel();
    ImGui::Render();
    EXPECT_TRUE(ImGui::FindWindowByName("Loose###Loose"));
    EXPECT_FALSE(ImGui::FindWindowByName("Closed###Closed"));
}

TEST_F(DockLayerTest, FloatingWindowAboveASplitterKeepsThePress)
{
    Frame();
    dock::Node* root = layer->Space("MainDock");
    float before = root->ratio;
    ImVec2 line(root->separator.x + 1, 300);
    auto floating = [&] {
        ImGui::SetNextWindowPos(ImVec2(line.x - 50, 250));
        ImGui::SetNextWindowSize(ImVec2(100, 100));
        ImGui::Begin("Floating", nullptr, ImGuiWindowFlags_NoMove);
        ImGui::End();
    };
    for (int i = 0; i < 2; ++i)
        Frame({}, floating);
    mouse = line;
    Frame({}, floating);
    down = true;
    Frame({}, floating);
    mouse.x += 80;
    Frame({}, floating);
    down = false;
    Frame({}, floating);
    EXPECT_FLOAT_EQ(root->ratio, before);
}

namespace {

TEST_F(DockLayerTest, APanelDockedBesideAnotherJoinsItsGroupAndTheShownTabStays)
{
    Frame();
    Frame();
    dock::Node* root = layer->Space("MainDock");
    // Into the report's group from nowhere: last, with the report still shown.
    EXPECT_FALSE(layer->IsPanelDocked("Extra"));
    EXPECT_FALSE(layer->PanelExists("Extra"));
    ASSERT_TRUE(layer->DockPanel("Extra", "Report"));
    EXPECT_TRUE(layer->IsPanelDocked("Extra"));
    EXPECT_EQ(layer->GroupTabs("Report"), (std::vector<std::string> { "Report", "Extra" }));
    std::vector<std::string> panels(std::begin(kPanels), std::end(kPanels));
    panels.push_back("Extra###Extra");
    auto drawn = Frame(panels);
    EXPECT_TRUE(drawn["Report"]);
    EXPECT_FALSE(drawn["Extra"]);
    EXPECT_TRUE(layer->PanelExists("Extra"));

    // Shown at once, in the frame it is asked for.
    drawn = Frame(panels, {});
    drawn = [&] {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1000, 800);
        ImGui::NewFrame();
        layer->DrawSpace("MainDock", area);
        EXPECT_TRUE(layer->ShowPanel("Extra"));
        std::map<std::string, bool> shown;
        for (const std::string& name : panels) {
            shown[std::string(dock::PanelId(name))] = layer->BeginPanel(name.c_str());
            layer->EndPanel();
        }
        ImGui::Render();
        return shown;
    }();
    EXPECT_TRUE(drawn["Extra"]);
    EXPECT_FALSE(drawn["Report"]);

    // Docked beside a panel of another group, it moves there; beside its own group, nothing.
    ASSERT_TRUE(layer->DockPanel("Extra", "Statements"));
    EXPECT_EQ(layer->GroupTabs("Extra"), (std::vector<std::string> { "Section", "Statements", "Extra" }));
    EXPECT_EQ(layer->GroupTabs("Report"), (std::vector<std::string> { "Report" }));
    ASSERT_TRUE(layer->DockPanel("Extra", "Section"));
    EXPECT_EQ(layer->GroupTabs("Extra"), (std::vector<std::string> { "Section", "Statements", "Extra" }));
    EXPECT_EQ(dock::FindLeaf(root, "Section")->selected, 0) << "the shown tab stays";
    // Beside a panel no arrangement holds, nothing.
    EXPECT_FALSE(layer->DockPanel("Extra", "Nowhere"));
    EXPECT_FALSE(layer->ShowPanel("Nowhere"));
    EXPECT_TRUE(layer->GroupTabs("Nowhere").empty());
}

TEST_F(DockLayerTest, TabsDrawnThisFrameHaveTheirRectangles)
{
    Frame();
    Frame();
    Rect pupils, banks;
    ASSERT_TRUE(layer->TabRect("Pupils", pupils));
    ASSERT_TRUE(layer->TabRect("Statements", banks));
    dock::Node* leaf = dock::FindLeaf(layer->Space("MainDock"), "Pupils");
    EXPECT_FLOAT_EQ(pupils.x, leaf->rect.x);
    EXPECT_FLOAT_EQ(pupils.y, leaf->rect.y);
    EXPECT_GT(pupils.width, ImGui::CalcTextSize("Pupils").x);
    // A panel that wasn't begun has no tab.
    Frame({ "Pupils###Pupils" });
    Frame({ "Pupils###Pupils" });
    EXPECT_FALSE(layer->TabRect("Statements", banks));
    EXPECT_FALSE(layer->TabRect("Nowhere", banks));
}

}

TEST(PupilsShare, TheStatementBanksPaneKeepsItsRoomInALowWindow)
{
    // A column as a window 800 high leaves it, one 1080 high, one so high that 0.76 leaves
    // room, and a column too low for any share to give the room.
    struct Case {
        float column, banks, share;
    } cases[] = {
        { 710, 260, 1.0f - 260.0f / 710.0f },
        { 990, 260, 1.0f - 260.0f / 990.0f },
        { 2000, 260, 0.76f },
        { 300, 260, 0.4f },
        { 0, 260, 0.76f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        EXPECT_NEAR(ui::PupilsShare(c.column, c.banks), c.share, 1e-5f);
    }
}
