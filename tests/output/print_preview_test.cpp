// The print preview, headless: the pupil's pages in one or two columns at the zoom the
// region's width gives, the header's page count and place among the chosen pupils, the arrows
// stepping through the chosen pupils or the whole list with wrapping, the buttons running the
// print and PDF commands, and the printing options reaching the next frame.

#include "../app/section_fixture.h"
#include "app/app.h"
#include "app/test_host.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using namespace qm;

class PrintPreview : public test::SignedInTest {
protected:
    void SetUp() override
    {
        test::SignedInTest::SetUp();
        app.host = &host;
        app.settingsPath = (home.Root() / "settings.ini").string();
        app.currentPupil = 0;
        app.previewOpen = true;
    }

    // The characters of the interface's font drawn into `list`, in drawing order, read back
    // from the glyphs' places in the font atlas (blanks draw nothing, so they are missing).
    static std::string DrawnText(const ImDrawList* list)
    {
        const ImFont* font = ImGui::GetIO().Fonts->Fonts[0];
        std::string out;
        for (int i = 0; i + 3 < list->VtxBuffer.Size; ++i) {
            const ImDrawVert& v = list->VtxBuffer[i];
            for (const ImFontGlyph& glyph : font->Glyphs) {
                if (glyph.Visible && glyph.Codepoint < 128 && v.uv.x == glyph.U0 && v.uv.y == glyph.V0
                    && list->VtxBuffer[i + 2].uv.x == glyph.U1 && list->VtxBuffer[i + 2].uv.y == glyph.V1) {
                    out += char(glyph.Codepoint);
                    i += 3;
                    break;
                }
            }
        }
        return out;
    }

    // One frame of the preview alone; the text it draws is kept in `text` (without blanks).
    void Frame(bool down = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = display;
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        app.pageFonts.AddQueuedGuiFonts(*io.Fonts);
        ImGui::NewFrame();
        app.DrawPreview();
        ImGui::Render();
        text = Window() ? DrawnText(Window()->DrawList) : std::string();
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }

    static ImGuiWindow* Window() { return ImGui::FindWindowByName("Print preview"); }
    static ImGuiWindow* Pages()
    {
        for (ImGuiWindow* window : GImGui->Windows)
            if (std::string_view(window->Name).find("/##previewpages_") != std::string_view::npos && window->Active)
                return window;
        return nullptr;
    }

    // Clicks the item `label` of the preview window, found by moving the mouse over it.
    bool Click(const char* label)
    {
        ImGuiWindow* window = Window();
        const ImGuiID id = ImHashStr(label, 0, window->ID);
        // The header and the buttons stand at the window's top and bottom: rows are tried
        // from both ends towards the middle.
        for (float d = 2; d < window->Size.y / 2 + 4; d += 4) {
            for (float x = window->Pos.x + 2; x < window->Pos.x + window->Size.x; x += 10) {
                for (float y : { window->Pos.y + d, window->Pos.y + window->Size.y - d }) {
                    mouse = ImVec2(x, y);
                    Frame();
                    if (GImGui->HoveredId == id) {
                        Frame(true);
                        Frame();
                        Frame();
                        return true;
                    }
                }
            }
        }
        ADD_FAILURE() << "no item " << label;
        return false;
    }

    // A report long enough for several pages: English and Science written at length.
    void LongReport(int pupil)
    {
        std::string long_text;
        for (int i = 0; i < 260; ++i)
            long_text += "[Forename] reads widely and writes with care about what [he/she] has read. ";
        SectionOf(pupil, 0).text = long_text;
        SectionOf(pupil, 3).text = long_text;
    }

    // The scroll height and zoom the region should have for `columns` columns of `pages`.
    struct Expected {
        float zoom, height;
    };
    static Expected Geometry(const ImGuiWindow* region, int columns, int pages)
    {
        const float F = region->ContentRegionRect.GetWidth();
        const float H = 16;
        const float zoom = std::max(columns == 2 ? (F - 3 * H) / 2 / 2100 : (F - 2 * H) / 2100, 0.05f);
        const int rows = (pages + columns - 1) / columns;
        return { zoom, (2970 * zoom + H) * float(rows) + H };
    }

    test::TempHome home;
    test::ImGuiContextScope imgui;
    test::TestHost host;
    ImVec2 display { 1000 / 0.7f, 900 };
    ImVec2 mouse { -100, -100 };
    std::string text;
};

TEST_F(PrintPreview, OpensCentredAtItsShareOfTheViewport)
{
    Frames(2);
    ImGuiWindow* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_NEAR(window->Size.x, 1000, 1);
    EXPECT_NEAR(window->Size.y, 810, 1);
    EXPECT_NEAR(window->Pos.x + window->Size.x / 2, display.x / 2, 1);
    EXPECT_NEAR(window->Pos.y + window->Size.y / 2, display.y / 2, 1);
    // Its close box clears the flag, and nothing is drawn without it.
    app.previewOpen = false;
    Frames(2);
    EXPECT_FALSE(Window()->Active);

    // It can't be made smaller than 420 by 300.
    display = ImVec2(500, 350);
    app.previewOpen = true;
    ImGui::SetWindowSize("Print preview", ImVec2(100, 100));
    Frames(2);
    EXPECT_GE(Window()->Size.x, 420);
    EXPECT_GE(Window()->Size.y, 300);
}

TEST_F(PrintPreview, OnePageStandsInOneColumnEvenInAWideWindow)
{
    Frames(4);
    EXPECT_NE(text.find("AnnaSmith-1page"), std::string::npos) << text;
    EXPECT_EQ(text.find("1pages"), std::string::npos);
    const ImGuiWindow* region = Pages();
    ASSERT_NE(region, nullptr);
    EXPECT_GT(region->ContentRegionRect.GetWidth(), 900);
    const Expected one = Geometry(region, 1, 1);
    EXPECT_NEAR(region->ContentSize.y, one.height, 1.5f);
}

TEST_F(PrintPreview, SeveralPagesStandInTwoColumnsWhenTheRegionIsWide)
{
    LongReport(0);
    Frames(4);
    const size_t dash = text.find("AnnaSmith-");
    ASSERT_NE(dash, std::string::npos) << text;
    const int pages = std::atoi(text.c_str() + dash + std::strlen("AnnaSmith-"));
    ASSERT_GE(pages, 2) << text;
    EXPECT_NE(text.find(std::to_string(pages) + "pages"), std::string::npos);
    const ImGuiWindow* region = Pages();
    ASSERT_NE(region, nullptr);
    EXPECT_NEAR(region->ContentSize.y, Geometry(region, 2, pages).height, 1.5f);

    // Narrower than 900: one column, each page the region's width.
    ImGui::SetWindowSize("Print preview", ImVec2(800, 700));
    Frames(4);
    region = Pages();
    ASSERT_NE(region, nullptr);
    EXPECT_NEAR(region->ContentSize.y, Geometry(region, 1, pages).height, 1.5f);
}

TEST_F(PrintPreview, ArrowsStepThroughTheListAndWrap)
{
    // No one chosen: the whole list in its order (by surname: Adams, Brown, Jones, Smith, Smithers).
    app.settings.pupil_sort = 1;
    const std::vector<int> order = app.PupilOrder();
    ASSERT_EQ(order.size(), 5u);
    app.currentPupil = order.back();
    Frames(2);
    ASSERT_TRUE(Click("##nextpupil"));
    EXPECT_EQ(app.currentPupil, order.front());
    ASSERT_TRUE(Click("##prevpupil"));
    EXPECT_EQ(app.currentPupil, order.back());
    ASSERT_TRUE(Click("##prevpupil"));
    EXPECT_EQ(app.currentPupil, order[3]);
    EXPECT_EQ(text.find("selected)"), std::string::npos);
}

TEST_F(PrintPreview, ThreeChosenPupilsAreSteppedThroughAndPrinted)
{
    // Chosen in the list's order (Brown, Jones, Smithers); the current one second among them.
    app.selectedPupils = { 4, 1, 2 };
    const std::vector<int> chosen = app.SelectedPupils();
    ASSERT_EQ(chosen, (std::vector<int> { 4, 2, 1 }));
    app.currentPupil = chosen[1];
    Frames(2);
    EXPECT_NE(text.find("(2of3selected)"), std::string::npos) << text;
    EXPECT_NE(text.find("Printthese..."), std::string::npos) << text;
    ASSERT_TRUE(Click("##nextpupil"));
    EXPECT_EQ(app.currentPupil, chosen[2]);
    ASSERT_TRUE(Click("##nextpupil"));
    EXPECT_EQ(app.currentPupil, chosen[0]);
    EXPECT_NE(text.find("(1of3selected)"), std::string::npos) << text;
    ASSERT_TRUE(Click("##prevpupil"));
    EXPECT_EQ(app.currentPupil, chosen[2]);

    // The buttons run the commands as the person would.
    std::strcpy(lastCommandText, "");
    ASSERT_TRUE(Click("Print these...###Print..."));
    EXPECT_STREQ(lastCommandText, "print.pupil");
    ASSERT_TRUE(Click("Save as PDF..."));
    EXPECT_STREQ(lastCommandText, "pdf.pupil");
    ASSERT_TRUE(Click("Close"));
    EXPECT_FALSE(app.previewOpen);

    // One pupil alone: the plain label.
    app.selectedPupils.clear();
    app.previewOpen = true;
    Frames(2);
    EXPECT_NE(text.find("Print..."), std::string::npos);
    EXPECT_EQ(text.find("Printthese..."), std::string::npos);
}

TEST_F(PrintPreview, LeavingOutEmptySubjectsShowsAtOnce)
{
    // Anna has English and Behaviour written, Maths and Science not; each subject of the
    // class's layout is marked from its start to its end.
    std::vector<page::Part> parts;
    for (const page::Part& part : app.openClass.layout.parts) {
        if (part.kind == page::kTitlePart) {
            page::Part start;
            start.kind = page::kSubjectStartPart;
            start.subject = part.subject;
            parts.push_back(start);
        }
        parts.push_back(part);
        if (part.kind != page::kTitlePart) {
            page::Part end;
            end.kind = page::kSubjectEndPart;
            end.subject = part.subject;
            parts.push_back(end);
        }
    }
    app.openClass.layout.parts = parts;
    Frames(4);
    const int before = Pages()->DrawList->VtxBuffer.Size;
    app.settings.print_skip_blank = true;
    Frame();
    const int after = Pages()->DrawList->VtxBuffer.Size;
    EXPECT_LT(after, before);
    app.settings.print_skip_blank = false;
    Frame();
    EXPECT_EQ(Pages()->DrawList->VtxBuffer.Size, before);
}

TEST_F(PrintPreview, NoValidPupilLeavesTheWindowEmpty)
{
    app.currentPupil = -1;
    Frames(2);
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(Window()->Active);
    EXPECT_EQ(Pages(), nullptr);
    EXPECT_EQ(text.find("page"), std::string::npos) << text;
}

TEST_F(PrintPreview, PagesOutOfSightAreNotDrawn)
{
    // The same pages at the same zoom: a window tall enough for all of them draws more than
    // one that shows only the first.
    LongReport(0);
    display = ImVec2(800, 2400);
    Frames(1);
    ImGui::SetWindowSize("Print preview", ImVec2(500, 2300));
    Frames(2);
    ImGuiWindow* region = Pages();
    ASSERT_NE(region, nullptr);
    ASSERT_GT(region->ContentSize.y, 2 * 2970 * 0.2f);
    const int all = region->DrawList->VtxBuffer.Size;
    const float width = region->ContentRegionRect.GetWidth();
    ImGui::SetWindowSize("Print preview", ImVec2(500, 300));
    Frames(2);
    region = Pages();
    ASSERT_NE(region, nullptr);
    EXPECT_NEAR(region->ContentRegionRect.GetWidth(), width, 0.5f);
    EXPECT_LT(region->DrawList->VtxBuffer.Size, all / 2);
}

}
