/*
 * Checks the interface helpers by drawing small ImGui frames in memory and reading back what they
 * left. A test hands its drawing code to the fixture, which feeds in the display size, time step
 * and mouse position, runs one whole frame and returns. Results come from item rectangles inside
 * the frame, from ImGui's window list after it, or from callbacks that record what was drawn.
 * Hover state carries over between frames, so the order and number of frames matter. The date
 * check at the end needs no ImGui.
 */
#include "app/ui_helpers.h"
#include "support/run_tool.h"
#include "support/shape.h"
#include "test_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <functional>

using namespace qm;

namespace {

class UiHelpers : public ::testing::Test {
protected:
    void Frame(const std::function<void()>& body)
    {
        // Inputs must be set before NewFrame, which works out hovering and timers from them. Each
        // call advances ImGui's clock by 0.1 s, so delays are counted in frames.
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 0.1f;
        io.MousePos = mouse;
        ImGui::NewFrame();
        body();
        ImGui::Render();
    }
    void TearDown() override
    {
        // The hooks live outside the fixture and may capture a test's locals by reference, so they
        // are cleared before another test can draw.
        ui::SetMenuIconHook({});
        ui::SetIconPictures({});
    }

    test::ImGuiContextScope context;
    // Outside the display, so nothing is hovered until a test moves it.
    ImVec2 mouse { -1, -1 };
};

bool TooltipShown()
{
    // ImGui keeps a window after its first use, so finding it isn't enough; Active says whether
    // the latest frame submitted it.
    ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    return tooltip && tooltip->Active;
}

}

TEST_F(UiHelpers, ButtonWidthMeasuresOnlyTheVisibleLabel)
{
    Frame([] {
        ImGui::Begin("W");
        float pad = ImGui::GetStyle().FramePadding.x;
        EXPECT_FLOAT_EQ(ui::ButtonWidthAtLeast("OK##confirm", 0), std::ceil(ImGui::CalcTextSize("OK").x) + 2 * pad);
        EXPECT_FLOAT_EQ(ui::ButtonWidthAtLeast("OK", 0), ui::ButtonWidthAtLeast("OK##other", 0));
        // No visible text leaves just the padding, so the minimum of 80 wins here, while a minimum
        // of 0 gives the padding alone.
        EXPECT_FLOAT_EQ(ui::ButtonWidthAtLeast("##id", 80), 80);
        EXPECT_FLOAT_EQ(ui::ButtonWidthAtLeast("##id", 0), 2 * pad);
        EXPECT_FLOAT_EQ(ui::ButtonWidthAtLeast("OK", 500), 500);
        ImGui::End();
    });
}

TEST_F(UiHelpers, HoverTipAfterTheDelayAlsoOnGreyedItems)
{
    auto draw = [](const char* tip, bool greyed) {
        return [=] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::Begin("W", nullptr, ImGuiWindowFlags_NoTitleBar);
            if (greyed)
                ImGui::BeginDisabled();
            ImGui::Button("Button", ImVec2(100, 40));
            if (greyed)
                ImGui::EndDisabled();
            // The tip belongs to the last item submitted, so this must come after the button and
            // before any other item.
            ui::HoverTip(tip);
            ImGui::End();
        };
    };
    for (bool greyed : { false, true }) {
        SCOPED_TRACE(greyed);
        // The second pass starts with the mouse still on the button, so moving away restarts the
        // hover delay.
        mouse = ImVec2(500, 500); // away, then onto the button
        Frame(draw("Tip", greyed));
        mouse = ImVec2(30, 30);
        Frame(draw("Tip", greyed));
        Frame(draw("Tip", greyed));
        EXPECT_FALSE(TooltipShown()); // not yet: 0.1 s of hovering
        for (int i = 0; i < 5; ++i)
            Frame(draw("Tip", greyed));
        EXPECT_TRUE(TooltipShown());
        for (int i = 0; i < 2; ++i)
            Frame(draw("", greyed));
        EXPECT_FALSE(TooltipShown());
        Frame(draw(nullptr, greyed));
        EXPECT_FALSE(TooltipShown());
    }
}

TEST_F(UiHelpers, MenuItemsDrawPicturesThroughTheHook)
{
    std::vector<std::pair<std::string, float>> drawn; // name, alpha
    ui::SetIconPictures({ [](std::string_view name) { return name == "printer"; },
        [&](std::string_view name, ImVec2, float size, ImVec4 tint) {
            drawn.emplace_back(std::string(name), tint.w);
            EXPECT_FLOAT_EQ(size, ImGui::GetFontSize());
        } });
    // "Other" gets a name the picture set doesn't have, so only the two "Print" items reach the
    // drawing callback.
    ui::SetMenuIconHook([](std::string_view label) { return label == "Print" ? "printer" : label == "Other" ? "unknown" : ""; });

    auto menu = [](bool vertical) {
        return [=] {
            if (vertical) {
                ImGui::OpenPopup("menu");
                if (ImGui::BeginPopup("menu")) {
                    ui::MenuItemWithIcon(nullptr, "Print", "Ctrl+P");
                    ui::MenuItemWithIcon(nullptr, "Print", nullptr, false, false);
                    ui::MenuItemWithIcon("\uE151", "Other");
                    ImGui::EndPopup();
                }
            } else {
                ImGui::Begin("Bar", nullptr, ImGuiWindowFlags_MenuBar);
                if (ImGui::BeginMenuBar()) {
                    ui::MenuItemWithIcon(nullptr, "Print");
                    ImGui::EndMenuBar();
                }
                ImGui::End();
            }
        };
    };
    Frame(menu(true));
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_FLOAT_EQ(drawn[0].second, 1.0f);
    EXPECT_FLOAT_EQ(drawn[1].second, 0.4f); // greyed
    drawn.clear();
    Frame(menu(false)); // a horizontal menu bar doesn't use the hook
    EXPECT_TRUE(drawn.empty());
    ui::SetMenuIconHook({});
    Frame(menu(true));
    EXPECT_TRUE(drawn.empty());
}

TEST_F(UiHelpers, CenteredTextMovesOnlyWhenItFits)
{
    Frame([] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(300, 200));
        ImGui::Begin("W");
        float left = ImGui::GetCursorScreenPos().x;
        float right = ImGui::GetContentRegionMaxAbs().x;
        ui::CenteredText("Hi");
        float width = std::ceil(ImGui::CalcTextSize("Hi").x);
        EXPECT_NEAR(ImGui::GetItemRectMin().x, left + (right - left - width) / 2, 1.0f);
        std::string wide(200, 'W');
        ui::CenteredText(wide.c_str());
        // 200 letters are wider than the 300-pixel window, so the text stays at the left edge
        // instead of starting at a negative offset.
        EXPECT_FLOAT_EQ(ImGui::GetItemRectMin().x, left);
        ImGui::End();
    });
}

TEST(TodayIso, IsTheLocalDate)
{
    std::string today = TodayIso();
    EXPECT_THAT(today, qm::test::MatchesShape("[0-9]{4}-[0-9]{2}-[0-9]{2}"));
    // Without -u, date gives the local day, so a UTC result would differ near midnight in most
    // time zones.
    auto date = test::RunTool({ "date", "+%Y-%m-%d" });
    // Around midnight the two may straddle the day; then they differ in the last digits only.
    std::string oracle = date.output.substr(0, 10);
    if (oracle != today)
        EXPECT_EQ(oracle.substr(0, 8), today.substr(0, 8));
}
