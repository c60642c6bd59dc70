/*
 * Checks that a window's background is filled in separate rectangles around a covering child, so
 * the pixels under the child's middle aren't painted twice. The first test takes the rectangles
 * straight from Parts and counts how often each pixel is filled. The fixture's tests run real
 * ImGui frames and read the vertices and commands of the window's draw list. They compare those
 * with Parts or with the window's own corners, so the drawing tests lean on the geometry test
 * being right.
 */
#include "writing/window_background.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>
#include <vector>

using qm::ui::WindowBackground;

namespace {

using Parts = WindowBackground::Part[WindowBackground::kParts];

bool Inside(ImVec2 point, ImVec2 min, ImVec2 max)
{
    // Pixel centres on the rasteriser's rule: a rectangle holds [min, max).
    return point.x >= min.x && point.x < max.x && point.y >= min.y && point.y < max.y;
}

// Every pixel of the window is filled once or left to the cover, and the pixels left to it lie
// clear of its rounded corners and a pixel inside its edges.
void ExpectExactFill(ImVec2 outerMin, ImVec2 outerMax, ImVec2 coverMin, ImVec2 coverMax, float rounding)
{
    Parts parts;
    WindowBackground::Parts(outerMin, outerMax, coverMin, coverMax, rounding, parts);
    // The margin kept from each cover edge: the rounding as whole pixels plus one, so 4.5 gives 6
    // and square corners still give 1.
    const float clear = std::ceil(rounding) + 1.0f;
    int left = 0;
    // Sampling runs over pixel centres. With a fractional edge the first centre can fall before it
    // (an edge at 20.75 starts at 20.5), which the check below skips.
    for (float y = std::floor(outerMin.y) + 0.5f; y < outerMax.y; y += 1.0f) {
        for (float x = std::floor(outerMin.x) + 0.5f; x < outerMax.x; x += 1.0f) {
            const ImVec2 centre(x, y);
            if (!Inside(centre, outerMin, outerMax))
                continue;
            int filled = 0;
            for (const auto& part : parts)
                filled += Inside(centre, part.min, part.max) ? 1 : 0;
            // A fatal failure leaves only this function, so one bad case reports one pixel and the
            // caller's loop goes on to the next case.
            ASSERT_LE(filled, 1) << "pixel " << x << "," << y << " filled twice";
            if (filled == 0) {
                ++left;
                ASSERT_TRUE(Inside(centre, ImVec2(coverMin.x + clear, coverMin.y + clear),
                    ImVec2(coverMax.x - clear, coverMax.y - clear)))
                    << "pixel " << x << "," << y << " not filled but not well inside the cover";
            }
        }
    }
    // Whatever lies well inside the cover is left to it: that is the saving.
    const float insideWidth = std::min(coverMax.x, outerMax.x) - std::max(coverMin.x, outerMin.x) - 2.0f * clear - 2.0f;
    // The last 2 pixels allow for fractional edges. In the first case this gives 280 - 14 - 2 =
    // 264 by 180 - 14 - 2 = 164, so at least 43296 pixels must be left unfilled.
    const float insideHeight = std::min(coverMax.y, outerMax.y) - std::max(coverMin.y, outerMin.y) - 2.0f * clear - 2.0f;
    // Both signs are tested because two negatives would multiply to a positive demand: the 12 x 12
    // cover gives -4 by -4, which would ask for 16 pixels.
    if (insideWidth > 0 && insideHeight > 0)
        EXPECT_GE(float(left), insideWidth * insideHeight);
}

}

TEST(WindowBackground, ThePartsFillTheWindowOnceOutsideTheCover)
{
    struct Case {
        const char* name;
        ImVec2 outerMin, outerMax, coverMin, coverMax;
        float rounding;
    } cases[] = {
        { "a child inside the padding", { 100, 50 }, { 400, 300 }, { 110, 90 }, { 390, 270 }, 6.0f },
        { "square corners", { 0, 0 }, { 200, 100 }, { 10, 10 }, { 190, 90 }, 0.0f },
        { "fractional edges and rounding", { 10.5f, 20.25f }, { 210.5f, 160.75f }, { 20.3f, 40.6f }, { 200.7f, 150.2f }, 4.5f },
        { "a cover reaching past the window", { 0, 0 }, { 120, 80 }, { -20, 30 }, { 200, 120 }, 6.0f },
        { "a cover too small to leave anything out", { 0, 0 }, { 100, 100 }, { 40, 40 }, { 52, 52 }, 6.0f },
        { "a cover outside the window", { 0, 0 }, { 100, 100 }, { 150, 150 }, { 200, 200 }, 6.0f },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectExactFill(c.outerMin, c.outerMax, c.coverMin, c.coverMax, c.rounding);
    }
}

// Gives each test its own ImGui context with a fixed display, style and background colour, so
// exact positions and colours can be compared.
class WindowBackgroundFrame : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        unsigned char* pixels;
        int width, height;
        // Called to build the font atlas, which has to exist before NewFrame when no renderer
        // backend prepares it; the pixels themselves go unused.
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        ImGui::GetStyle().ChildRounding = 6.0f;
        ImGui::GetStyle().Colors[ImGuiCol_WindowBg] = ImVec4(249 / 255.0f, 249 / 255.0f, 249 / 255.0f, 1.0f);
    }
    void TearDown() override { ImGui::DestroyContext(); }

    // One frame of a window at (100, 50), 300 x 250, begun as a docked panel is (no title
    // bar, border or grip); `body` draws inside it. The window's drawing, as rendered.
    template <typename Body>
    const ImDrawList* Frame(ImGuiWindowFlags flags, Body body)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(100, 50));
        ImGui::SetNextWindowSize(ImVec2(300, 250));
        ImGuiWindow* window = nullptr;
        // Begin reads both values, so they are pushed before it and popped straight after; the
        // body then draws with the ordinary style.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        const ImGuiWindowFlags panel = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove
            | ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoScrollbar;
        const bool shown = ImGui::Begin("Pane###Pane", nullptr, flags | panel);
        ImGui::PopStyleVar(2);
        if (shown) {
            window = ImGui::GetCurrentWindow();
            body();
        }
        // End must be called even when Begin returned false. By then the body has returned, so a
        // background object declared in it is already destroyed.
        ImGui::End();
        ImGui::Render();
        // Null if the window wasn't shown. The list belongs to the ImGui window and is refilled by
        // the next frame, so read it before calling Frame again.
        return window ? window->DrawList : nullptr;
    }

    // Returns fewer than `count` positions when the list is shorter, so callers check the size
    // before indexing.
    static std::vector<ImVec2> FirstVertices(const ImDrawList* list, int count)
    {
        std::vector<ImVec2> out;
        for (int i = 0; i < count && i < list->VtxBuffer.Size; ++i)
            out.push_back(list->VtxBuffer[i].pos);
        return out;
    }
};

TEST_F(WindowBackgroundFrame, TheBackgroundGoesAroundTheCoveringChildUnderEverythingElse)
{
    ImVec2 childMin, childMax;
    const ImDrawList* list = Frame(ImGuiWindowFlags_NoBackground, [&] {
        qm::ui::WindowBackground background;
        ImGui::TextUnformatted("above");
        ImGui::PushStyleColor(ImGuiCol_ChildBg, IM_COL32(230, 230, 230, 255));
        // Zero width takes all the available width; the negative height leaves 30 pixels at the
        // bottom for the text below.
        ImGui::BeginChild("##area", ImVec2(0, -30), false);
        ImGui::TextUnformatted("inside");
        ImGui::EndChild();
        ImGui::PopStyleColor();
        // After EndChild the child itself is the last item. Its rectangle and the covering note
        // must be taken before the next text, which would become the last item instead.
        childMin = ImGui::GetItemRectMin();
        childMax = ImGui::GetItemRectMax();
        WindowBackground::CoveredByLastItem(6.0f);
        ImGui::TextUnformatted("below");
    });
    ASSERT_NE(list, nullptr);
    Parts parts;
    WindowBackground::Parts(ImVec2(100, 50), ImVec2(400, 300), childMin, childMax, 6.0f, parts);
    // The four parts are the window's first drawing, in its background colour.
    ASSERT_GE(list->VtxBuffer.Size, 16);
    for (int i = 0; i < WindowBackground::kParts; ++i) {
        // Each rectangle has four vertices, clockwise from the top left, so part i starts at 4 *
        // i, v[0] is its minimum and v[2] its maximum.
        const ImDrawVert* v = &list->VtxBuffer[4 * i];
        EXPECT_EQ(v[0].pos.x, parts[i].min.x) << i;
        EXPECT_EQ(v[0].pos.y, parts[i].min.y) << i;
        EXPECT_EQ(v[2].pos.x, parts[i].max.x) << i;
        EXPECT_EQ(v[2].pos.y, parts[i].max.y) << i;
        EXPECT_EQ(v[1].pos.x, parts[i].max.x) << i;
        EXPECT_EQ(v[3].pos.y, parts[i].max.y) << i;
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(v[k].col, IM_COL32(249, 249, 249, 255)) << i;
    }
    // The parts are drawn before the text, under the screen's clip rather than the window's.
    bool found = false;
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
        // Four rectangles of two triangles need 24 indices. The command starting at index 0 must
        // hold them all, and its clip must span the 800 pixel display width.
        if (cmd.IdxOffset == 0 && cmd.ElemCount >= 24) {
            EXPECT_LE(cmd.ClipRect.x, 0.0f);
            EXPECT_GE(cmd.ClipRect.z, 800.0f);
            found = true;
        }
    }
    EXPECT_TRUE(found) << "the background is not the first thing drawn";
    // The child's inside is left out.
    EXPECT_LT(parts[0].max.y, childMax.y);
    EXPECT_GT(parts[1].min.y, childMin.y);
}

TEST_F(WindowBackgroundFrame, WithNothingCoveringItTheWholeWindowIsFilled)
{
    const ImDrawList* list = Frame(ImGuiWindowFlags_NoBackground, [] {
        qm::ui::WindowBackground background;
        ImGui::TextUnformatted("nothing covers this window");
    });
    ASSERT_NE(list, nullptr);
    const std::vector<ImVec2> v = FirstVertices(list, 16);
    ASSERT_EQ(v.size(), 16u);
    EXPECT_EQ(v[0].x, 100.0f);
    EXPECT_EQ(v[0].y, 50.0f);
    EXPECT_EQ(v[2].x, 400.0f);
    EXPECT_EQ(v[2].y, 300.0f);
    // Empty parts still write their vertices, which is why 16 are expected; they have no width and
    // sit on the window's left edge.
    for (int i = 4; i < 16; ++i) // the other parts are empty
        EXPECT_EQ(v[size_t(i)].x, 100.0f) << i;
}

TEST_F(WindowBackgroundFrame, AWindowThatDrawsItsOwnBackgroundIsLeftAlone)
{
    // Drawn by the UI library: one rectangle of the window's size, then the text; the
    // covering note changes nothing.
    const ImDrawList* plain = Frame(0, [] {
        qm::ui::WindowBackground background;
        ImGui::BeginChild("##area", ImVec2(0, 0), false);
        ImGui::EndChild();
        WindowBackground::CoveredByLastItem(6.0f);
    });
    ASSERT_NE(plain, nullptr);
    const std::vector<ImVec2> v = FirstVertices(plain, 8);
    ASSERT_GE(v.size(), 4u);
    EXPECT_EQ(v[0].x, 100.0f);
    EXPECT_EQ(v[0].y, 50.0f);
    EXPECT_EQ(v[2].x, 400.0f);
    EXPECT_EQ(v[2].y, 300.0f);

    // A note with no background kept for the window does nothing either.
    const ImDrawList* none = Frame(0, [] { WindowBackground::CoveredByLastItem(6.0f); });
    // Only that the frame completes and the window is shown is checked here.
    ASSERT_NE(none, nullptr);
}
