// The window background filled around its covering child (see window_background.h).
//
// The room kept is four rectangles of the UI library's own kind (PrimRect: four vertices, two
// triangles, no anti-aliasing), put down empty right after Begin and moved into place when the
// window's drawing is done: the vertex buffer may have grown in between, so they are found by
// their index in it, never by pointer. They are drawn under the full-screen clip, as the UI
// library draws a top-level window's background (clipped to the screen).

#include "writing/window_background.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace qm::ui {

namespace {

WindowBackground* g_innermost = nullptr; // UI thread only

}

WindowBackground::WindowBackground()
    : m_outer(g_innermost)
{
    g_innermost = this;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (!window || !(window->Flags & ImGuiWindowFlags_NoBackground) || (window->Flags & ImGuiWindowFlags_ChildWindow))
        return;
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_WindowBg);
    if ((colour & IM_COL32_A_MASK) == 0)
        return;
    m_window = window;
    m_list = window->DrawList;
    m_outerMin = ImVec2(window->Pos.x, window->Pos.y + window->TitleBarHeight());
    m_outerMax = ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
    m_list->PushClipRectFullScreen();
    m_firstVertex = m_list->VtxBuffer.Size;
    for (int i = 0; i < kParts; ++i) {
        m_list->PrimReserve(6, 4);
        m_list->PrimRect(m_outerMin, m_outerMin, colour);
    }
    m_list->PopClipRect();
}

WindowBackground::~WindowBackground()
{
    g_innermost = m_outer;
    if (!m_list)
        return;
    // Nothing covered leaves no inside out: the whole window is filled.
    Part parts[kParts];
    Parts(m_outerMin, m_outerMax, m_covered ? m_coverMin : m_outerMin, m_covered ? m_coverMax : m_outerMin, m_rounding,
        parts);
    for (int i = 0; i < kParts; ++i) {
        ImDrawVert* v = &m_list->VtxBuffer[m_firstVertex + 4 * i];
        v[0].pos = parts[i].min;
        v[1].pos = ImVec2(parts[i].max.x, parts[i].min.y);
        v[2].pos = parts[i].max;
        v[3].pos = ImVec2(parts[i].min.x, parts[i].max.y);
    }
}

void WindowBackground::CoveredByLastItem(float rounding)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    WindowBackground* background = g_innermost;
    while (background && background->m_window != window)
        background = background->m_outer;
    if (!background || !background->m_list)
        return;
    // What shows of the item: a child is clipped to its parent's clip rectangle.
    ImRect shown(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    shown.ClipWithFull(window->ClipRect);
    background->m_covered = true;
    background->m_coverMin = shown.Min;
    background->m_coverMax = shown.Max;
    background->m_rounding = rounding;
}

bool WindowBackground::Suits(const char* windowName)
{
    const ImGuiWindow* window = ImGui::FindWindowByName(windowName);
    return !window || (!window->ScrollbarX && !window->ScrollbarY);
}

void WindowBackground::Parts(ImVec2 outerMin, ImVec2 outerMax, ImVec2 coverMin, ImVec2 coverMax, float rounding,
    Part (&parts)[kParts])
{
    // The inside left out: clear of the rounded corners, and of a pixel along each edge (the
    // edge's anti-aliased fringe, a clip rectangle cut to whole pixels).
    const float inset = std::ceil(std::max(rounding, 0.0f)) + 1.0f;
    ImVec2 holeMin(std::max(coverMin.x + inset, outerMin.x), std::max(coverMin.y + inset, outerMin.y));
    ImVec2 holeMax(std::min(coverMax.x - inset, outerMax.x), std::min(coverMax.y - inset, outerMax.y));
    holeMin = ImVec2(std::ceil(holeMin.x), std::ceil(holeMin.y));
    holeMax = ImVec2(std::floor(holeMax.x), std::floor(holeMax.y));
    if (!(holeMin.x < holeMax.x && holeMin.y < holeMax.y)) {
        parts[0] = { outerMin, outerMax };
        for (int i = 1; i < kParts; ++i)
            parts[i] = { outerMin, outerMin };
        return;
    }
    parts[0] = { outerMin, ImVec2(outerMax.x, holeMin.y) };          // above
    parts[1] = { ImVec2(outerMin.x, holeMax.y), outerMax };          // below
    parts[2] = { ImVec2(outerMin.x, holeMin.y), ImVec2(holeMin.x, holeMax.y) }; // left
    parts[3] = { ImVec2(holeMax.x, holeMin.y), ImVec2(outerMax.x, holeMax.y) }; // right
}

}
