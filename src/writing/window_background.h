#pragma once
// A window's background drawn only where it shows. A window whose body is mostly one opaque
// child (the grey area behind the report's pages, the section's text box) would otherwise fill
// every pixel of that child twice, and a software renderer pays for each. Such a window is
// begun with ImGuiWindowFlags_NoBackground and fills its background itself:
//
//     if (ImGui::Begin(name, nullptr, flags | ImGuiWindowFlags_NoBackground)) {
//         ui::WindowBackground background;       // first thing after Begin
//         ...
//         ImGui::BeginChild(...); ... ImGui::EndChild();
//         ui::WindowBackground::CoveredByLastItem(rounding);  // the opaque child just ended
//         ...
//     }                                          // filled when `background` goes
//     ImGui::End();
//
// The background keeps room at the start of the window's drawing, so whatever the window
// draws later lies above it, as the UI library's own background would. It is filled with the
// same colour and clipping, leaving out only the inside of the covering child: its rounded
// corners and a pixel along its edges are filled too, so nothing the child leaves uncovered
// changes. A window begun without ImGuiWindowFlags_NoBackground (the UI library drew its
// background) is left alone.

#include <imgui.h>

struct ImGuiWindow;

namespace qm::ui {

class WindowBackground {
public:
    /// Inside the current window, right after its Begin.
    WindowBackground();
    ~WindowBackground();
    WindowBackground(const WindowBackground&) = delete;
    WindowBackground& operator=(const WindowBackground&) = delete;

    /// The item just drawn in the current window (a child window, a multi-line text field) is
    /// opaque over its rectangle except for corners rounded by `rounding`: the background of
    /// the innermost WindowBackground of that window is not filled under it. The last such
    /// item counts; none: the whole window is filled. Nothing when the current window has no
    /// WindowBackground, so a body drawn in other windows too may always say so.
    static void CoveredByLastItem(float rounding);

    /// Whether a window (by its name) may be begun with ImGuiWindowFlags_NoBackground and a
    /// WindowBackground: not when it had a scroll bar in its last frame, as the UI library draws
    /// a window's scroll bars as it begins, where the background filled later would hide them.
    /// A window never drawn has none.
    [[nodiscard]] static bool Suits(const char* windowName);

    /// The rectangles filled (four strips around the covered inside, or the whole window as
    /// the first), in screen coordinates; for the tests. Empty ones fill nothing.
    static constexpr int kParts = 4;
    struct Part {
        ImVec2 min;
        ImVec2 max;
    };
    /// Where the background goes in a window `outerMin`-`outerMax` covered inside
    /// `coverMin`-`coverMax` (already clipped to what shows of it) with corners rounded by
    /// `rounding`.
    static void Parts(ImVec2 outerMin, ImVec2 outerMax, ImVec2 coverMin, ImVec2 coverMax, float rounding,
        Part (&parts)[kParts]);

private:
    WindowBackground* m_outer = nullptr; // the one alive when this one was made
    ImGuiWindow* m_window = nullptr;
    ImDrawList* m_list = nullptr; // null: the UI library draws this window's background
    int m_firstVertex = 0;
    ImVec2 m_outerMin;
    ImVec2 m_outerMax;
    bool m_covered = false;
    ImVec2 m_coverMin;
    ImVec2 m_coverMax;
    float m_rounding = 0.0f;
};

}
