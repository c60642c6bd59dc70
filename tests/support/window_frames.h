#pragma once
// Frames of a window drawn without a display, for the headless window tests: the display's
// size and the mouse set, one frame drawn, and the map of controls taking what it entered so
// that a test can find and click a control by name (support/mapped_click.h).

#include "support/school_app.h"
#include "tutorial/uimap.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

namespace qm::test {

/// One frame of `size` with the mouse at `mouse`, a sixtieth of a second after the last:
/// `draw` draws between the UI library's new frame and its render, then the map of controls
/// takes the controls the frame entered.
template<typename Draw>
void DrawHeadlessFrame(ImVec2 size, ImVec2 mouse, Draw&& draw)
{
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = size;
    io.DeltaTime = 1.0f / 60.0f;
    io.MousePos = mouse;
    ImGui::NewFrame();
    draw();
    ImGui::Render();
    uimap::Commit();
}

/// The controls the frame drawn last entered, without the windows' own entries ("Pupils/window",
/// a child region's) and Dear ImGui's fallback window.
inline std::vector<uimap::Control> ItemControls()
{
    std::vector<uimap::Control> items;
    for (const uimap::Control& control : uimap::Controls()) {
        if (control.name.rfind("Debug/", 0) == 0 || (control.id != 0 && ImGui::FindWindowByID(control.id)))
            continue;
        items.push_back(control);
    }
    return items;
}

/// Draws `count` frames with `frame`.
template<typename DrawFrame>
void DrawFrames(int count, DrawFrame&& frame)
{
    for (int i = 0; i < count; ++i)
        frame();
}

/// A SchoolAppTest whose frames enter their controls in the map of controls, from the start
/// of each test to its end.
class MappedSchoolAppTest : public SchoolAppTest {
protected:
    void SetUp() override
    {
        SchoolAppTest::SetUp();
        uimap::SetRecording(true);
    }
    void TearDown() override
    {
        uimap::SetRecording(false);
        SchoolAppTest::TearDown();
    }
};

}
