// Telling a frame that draws what the last one drew from one that draws anything else.

#include "app/drawn_frame.h"

#include "test_host.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <functional>
#include <string>

namespace {

const float kGrey[4] = { 0.95f, 0.95f, 0.95f, 1.0f };
const float kDark[4] = { 0.12f, 0.12f, 0.12f, 1.0f };

// Lays out one frame of a window with `text` and whatever `more` adds, and renders it.
ImDrawData* Frame(const std::string& text, const std::function<void()>& more = nullptr)
{
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(400, 300);
    io.DeltaTime = 1.0f / 60;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(200, 100));
    ImGui::Begin("Window");
    ImGui::TextUnformatted(text.c_str());
    if (more)
        more();
    ImGui::End();
    ImGui::Render();
    return ImGui::GetDrawData();
}

void OwnDrawing(const ImDrawList*, const ImDrawCmd*) { }

}

TEST(DrawnFrame, OnlyAFrameDrawingExactlyTheSameIsTheSame)
{
    qm::test::ImGuiContextScope context;
    // Two frames settle the window's size and place.
    Frame("Words");
    Frame("Words");

    struct Case {
        const char* name;
        std::function<ImDrawData*()> frame;
        const float* colour;
        uint32_t width;
        uint64_t textureChanges;
        bool same;
    } cases[] = {
        { "the same again", [] { return Frame("Words"); }, kGrey, 400, 0, true },
        { "other text", [] { return Frame("Other words"); }, kGrey, 400, 0, false },
        { "that text again", [] { return Frame("Other words"); }, kGrey, 400, 0, true },
        { "another clear colour", [] { return Frame("Other words"); }, kDark, 400, 0, false },
        { "another window size", [] { return Frame("Other words"); }, kDark, 500, 0, false },
        { "a texture made or released", [] { return Frame("Other words"); }, kDark, 500, 1, false },
        { "settled again", [] { return Frame("Other words"); }, kDark, 500, 1, true },
        { "drawing of its own", [] { return Frame("Other words", [] { ImGui::GetWindowDrawList()->AddCallback(OwnDrawing, nullptr); }); }, kDark, 500, 1, false },
        { "the same drawing of its own", [] { return Frame("Other words", [] { ImGui::GetWindowDrawList()->AddCallback(OwnDrawing, nullptr); }); }, kDark, 500, 1, false },
        { "without it", [] { return Frame("Other words"); }, kDark, 500, 1, false },
        { "without it again", [] { return Frame("Other words"); }, kDark, 500, 1, true },
    };
    qm::DrawnFrame drawn;
    EXPECT_FALSE(drawn.Take(Frame("Words"), kGrey, 400, 300, 0)); // nothing kept before it
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(drawn.Take(c.frame(), c.colour, c.width, 300, c.textureChanges), c.same);
    }

    // Forgotten (the kept pixels are gone): drawn again whatever it holds.
    drawn.Forget();
    EXPECT_FALSE(drawn.Take(Frame("Other words"), kDark, 500, 300, 1));
    EXPECT_TRUE(drawn.Take(Frame("Other words"), kDark, 500, 300, 1));
}
