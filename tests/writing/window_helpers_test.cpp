// Window helpers, headless: the button bar's widths, its wrapping at the exact width where the
// two groups stop fitting and where each group then stands, the growing text field, and which
// window takes a dropped file.

#include "writing/window_helpers.h"

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/test_host.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using namespace qm;
using ui::Key;

class WindowHelpersTest : public ::testing::Test {
protected:
    test::ImGuiContextScope imgui;
    App app;

    // One frame with a window "Foot" at (0, 0), `width` x 300; `inside` draws its contents.
    void Frame(float width, const std::function<void()>& inside, const std::function<void()>& before = {})
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1200, 800);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(width, 300));
        if (before)
            before();
        ImGui::Begin("Foot", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        inside();
        ImGui::End();
        ImGui::Render();
    }

    static float Spacing() { return ImGui::GetStyle().ItemSpacing.x; }
    static float Row()
    {
        const ImGuiStyle& style = ImGui::GetStyle();
        return 2 * style.FramePadding.y + ImGui::GetFontSize() + style.ItemSpacing.y;
    }
};

TEST_F(WindowHelpersTest, ButtonsWidthAddsSpacingBetweenButtonsOnly)
{
    ImGui::GetIO().DisplaySize = ImVec2(100, 100);
    ImGui::NewFrame();
    struct Case {
        float total;
        int count;
        float expected;
    } cases[] = {
        { 100, 0, 100 },
        { 100, 1, 100 },
        { 200, 2, 200 + Spacing() },
        { 300, 3, 300 + 2 * Spacing() },
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ButtonsWidth(c.total, c.count), c.expected) << c.count;
    ImGui::EndFrame();
}

TEST_F(WindowHelpersTest, TheSmallestWindowHoldsTheWiderGroup)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    ButtonBar bar { 150, 420 };
    float width = 0;
    float height = 0;
    // Asked for 20 x 10, the window is as wide as the right group with padding and a scroll
    // bar, and as high as the minimum height given.
    for (int i = 0; i < 2; ++i) {
        Frame(20, [&] {
            width = ImGui::GetWindowWidth();
            height = ImGui::GetWindowHeight();
        }, [&] {
            ImGui::SetNextWindowSize(ImVec2(20, 10));
            bar.MinWindowSize(10, 120);
        });
    }
    EXPECT_FLOAT_EQ(width, 2 * style.WindowPadding.x + style.ScrollbarSize + 420);
    EXPECT_FLOAT_EQ(height, 120);
    // A larger minimum wins.
    Frame(20, [&] { width = ImGui::GetWindowWidth(); }, [&] {
        ImGui::SetNextWindowSize(ImVec2(20, 10));
        bar.MinWindowSize(900, 10);
    });
    EXPECT_FLOAT_EQ(width, 900);
}

TEST_F(WindowHelpersTest, TheFootWrapsOnePixelNarrowerThanBothGroupsAndSpacings)
{
    float available = 0;
    Frame(500, [&] { available = ImGui::GetContentRegionAvail().x; });
    const float padding = 500 - available;
    const float left = 200;
    const float right = 160;
    const float exact = left + right + 3 * Spacing() + padding;

    struct Case {
        float width;
        int rows;
        bool wrapped;
        float height;
    } cases[] = {
        { exact, 0, false, Row() * 1 },
        { exact - 1, 0, true, Row() * 2 },
        { exact, 1, false, Row() * 2 },
        { exact - 1, 1, true, Row() * 3 },
        { exact + 50, 2, false, Row() * 3 },
    };
    for (const Case& c : cases) {
        ButtonBar bar { left, right };
        float height = 0;
        Frame(c.width, [&] { height = bar.Height(c.rows); });
        EXPECT_EQ(bar.wrapped, c.wrapped) << c.width << " " << c.rows;
        EXPECT_FLOAT_EQ(height, c.height + ImGui::GetStyle().ItemSpacing.y + 4) << c.width << " " << c.rows;
    }
}

TEST_F(WindowHelpersTest, TheRightGroupEndsFlushWithTheRightEdgeOnItsLineOrItsOwn)
{
    const float left = 200;
    const float right = 160;
    float available = 0;
    Frame(600, [&] { available = ImGui::GetContentRegionAvail().x; });
    const float padding = 600 - available;

    struct Placed {
        ImVec2 leftButton;  // top-left corners, window coordinates
        ImVec2 rightButton;
        float aligned = 0;  // what AlignRight answered
        float regionRight = 0;
        bool wrapped = false;
    };
    auto draw = [&](float width) {
        Placed placed;
        ButtonBar bar { left, right };
        Frame(width, [&] {
            ImGui::BeginChild("##body", ImVec2(0, -bar.Height(0)));
            ImGui::EndChild();
            placed.leftButton = ImGui::GetCursorPos();
            ImGui::Button("Left", ImVec2(left, 0));
            placed.aligned = bar.AlignRight();
            placed.rightButton = ImGui::GetCursorPos();
            ImGui::Button("Right", ImVec2(right, 0));
            placed.regionRight = ImGui::GetContentRegionMax().x;
            placed.wrapped = bar.wrapped;
        });
        return placed;
    };

    // Wide: one line, the right group ending at the content region's right edge.
    Placed wide = draw(left + right + 3 * Spacing() + padding + 40);
    EXPECT_FALSE(wide.wrapped);
    EXPECT_FLOAT_EQ(wide.rightButton.y, wide.leftButton.y);
    EXPECT_FLOAT_EQ(wide.rightButton.x, wide.regionRight - right);
    EXPECT_FLOAT_EQ(wide.aligned, wide.rightButton.x);

    // Narrow: the right group on the next line, still flush right.
    Placed narrow = draw(left + right + padding + 10);
    EXPECT_TRUE(narrow.wrapped);
    EXPECT_GT(narrow.rightButton.y, narrow.leftButton.y);
    EXPECT_FLOAT_EQ(narrow.rightButton.x, narrow.regionRight - right);

    // Narrower than the right group itself: it starts at the line's start instead of
    // overlapping the edge on the left.
    Placed tiny = draw(right / 2 + padding);
    EXPECT_TRUE(tiny.wrapped);
    EXPECT_FLOAT_EQ(tiny.rightButton.x, tiny.leftButton.x);
}

TEST_F(WindowHelpersTest, TheTextFieldGrowsAndShrinksWithItsText)
{
    // A value longer than any small buffer is shown and kept whole.
    std::string text(300, 'a');
    bool focus = true;
    auto field = [&] {
        if (focus)
            ImGui::SetKeyboardFocusHere();
        focus = false;
        (void)InputString("##name", text);
    };
    Frame(600, field);
    Frame(600, field);
    ASSERT_TRUE(ImGui::GetActiveID() != 0);

    // Typing at the end, far past the string's capacity, grows it; its size is the text's
    // length.
    ui::AddKeyEvent(Key::End, true);
    Frame(600, field);
    ui::AddKeyEvent(Key::End, false);
    Frame(600, field);
    const size_t capacity = text.capacity();
    for (size_t i = 0; i < capacity + 100; ++i)
        ui::AddInputCharacter('b');
    Frame(600, field);
    EXPECT_EQ(text.size(), 300 + capacity + 100);
    EXPECT_EQ(std::strlen(text.c_str()), text.size());
    EXPECT_EQ(text.substr(0, 300), std::string(300, 'a'));
    EXPECT_EQ(text.back(), 'b');

    // Deleting shortens it: select all, then one more character.
    ui::AddKeyEvent(Key::LeftCtrl, true);
    ui::AddKeyEvent(Key::A, true);
    Frame(600, field);
    ui::AddKeyEvent(Key::A, false);
    ui::AddKeyEvent(Key::LeftCtrl, false);
    Frame(600, field);
    ui::AddInputCharacter('z');
    Frame(600, field);
    EXPECT_EQ(text, "z");
    ui::AddKeyEvent(Key::Backspace, true);
    Frame(600, field);
    ui::AddKeyEvent(Key::Backspace, false);
    Frame(600, field);
    EXPECT_EQ(text, "");
    EXPECT_EQ(text.size(), 0u);
}

// Two windows side by side: "West" at x 0-300 and "East" at x 400-700, both y 0-200.
class DroppedFileTest : public WindowHelpersTest {
protected:
    struct Taken {
        bool west = false;
        bool east = false;
        std::string path;
    };

    Taken DrawBoth()
    {
        Taken taken;
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1200, 800);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        auto window = [&](const char* name, float x, bool& took) {
            ImGui::SetNextWindowPos(ImVec2(x, 0));
            ImGui::SetNextWindowSize(ImVec2(300, 200));
            ImGui::Begin(name, nullptr, ImGuiWindowFlags_NoSavedSettings);
            std::string path;
            took = TakeDroppedFile(app, path);
            if (took)
                taken.path = path;
            ImGui::End();
        };
        window("West", 0, taken.west);
        window("East", 400, taken.east);
        ImGui::Render();
        return taken;
    }
    void Drop(std::vector<std::string> files, float x, float y)
    {
        app.droppedFiles = std::move(files);
        app.dropPoint[0] = x;
        app.dropPoint[1] = y;
        app.framesSinceDrop = 0;
    }
};

TEST_F(DroppedFileTest, TheWindowUnderTheDropTakesTheFirstFileAndTheRestAreDropped)
{
    DrawBoth(); // the windows take their places
    Drop({ "/tmp/one.png", "/tmp/two.png", "/tmp/three.png" }, 450, 100);
    Taken taken = DrawBoth();
    EXPECT_FALSE(taken.west);
    EXPECT_TRUE(taken.east);
    EXPECT_EQ(taken.path, "/tmp/one.png");
    EXPECT_TRUE(app.droppedFiles.empty());
    // Nothing is left for the next frame.
    taken = DrawBoth();
    EXPECT_FALSE(taken.west || taken.east);
}

TEST_F(DroppedFileTest, ADropOutsideEveryWindowWaitsForOneThatHasThePoint)
{
    DrawBoth();
    Drop({ "/tmp/gap.png" }, 350, 100);
    Taken taken = DrawBoth();
    EXPECT_FALSE(taken.west || taken.east);
    ASSERT_EQ(app.droppedFiles.size(), 1u);
    // Called outside every window (between frames) there is nothing to compare with.
    std::string path;
    EXPECT_FALSE(TakeDroppedFile(app, path));
    EXPECT_EQ(app.droppedFiles.size(), 1u);
    // A window moved under the point takes it.
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(320, 50));
    ImGui::SetNextWindowSize(ImVec2(60, 60));
    ImGui::Begin("Middle", nullptr, ImGuiWindowFlags_NoSavedSettings);
    EXPECT_TRUE(TakeDroppedFile(app, path));
    ImGui::End();
    ImGui::Render();
    EXPECT_EQ(path, "/tmp/gap.png");
}

TEST_F(DroppedFileTest, LeftAndTopEdgesAreInsideRightAndBottomOnesOutside)
{
    DrawBoth();
    struct Case {
        float x;
        float y;
        bool east;
    } cases[] = {
        { 400, 0, true },      // top-left corner
        { 699.5f, 199.5f, true },
        { 700, 100, false },   // right edge
        { 500, 200, false },   // bottom edge
        { 399.5f, 100, false },
    };
    for (const Case& c : cases) {
        Drop({ "/tmp/edge.png" }, c.x, c.y);
        Taken taken = DrawBoth();
        EXPECT_EQ(taken.east, c.east) << c.x << "," << c.y;
        EXPECT_FALSE(taken.west);
        EXPECT_EQ(app.droppedFiles.empty(), c.east);
    }
}

}
