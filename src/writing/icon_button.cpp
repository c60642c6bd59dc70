// Icon buttons: an invisible button under its own id with the icon drawn over it, so that a
// toolbar of them reads as a row of pictures rather than of framed buttons.

#include "writing/icon_button.h"

#include "tutorial/uimap.h"
#include "writing/icons.h"
#include "app/ui_helpers.h"

#include <imgui.h>
#include <imgui_internal.h> // PushItemFlag, ImGuiItemFlags_NoNav, ImGuiButtonFlags_NoNavFocus

namespace qm {

bool IconButton(const char* id, std::string_view icon, const char* tooltip, float size, bool enabled, bool active)
{
    // Out of keyboard navigation, and pressed only by the mouse: the library may make a button
    // the window's first keyboard focus when nothing else there can take it, and Space or Enter
    // must not then step to another pupil or open a window.
    ImGui::PushItemFlag(ImGuiItemFlags_NoNav, true);
    const bool clicked = ImGui::InvisibleButton(id, ImVec2(size, size),
                             ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_NoNavFocus)
        && ImGui::IsMouseReleased(ImGuiMouseButton_Left);
    ImGui::PopItemFlag();
    const bool hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    ImDrawList* drawList = ImGui::GetWindowDrawList();
    if (enabled && (hovered || active)) {
        const ImU32 colour = ImGui::GetColorU32(active ? ImGuiCol_HeaderActive : ImGuiCol_ButtonHovered);
        drawList->AddRectFilled(min, max, colour, 3.0f);
    }
    if (HasIcon(icon)) {
        const float inset = 0.12f * size;
        ui::DrawIconPicture(icon, ImVec2(min.x + inset, min.y + inset), size - 2 * inset, enabled ? 1.0f : 0.35f);
    }
    if (tooltip && *tooltip && hovered)
        ImGui::SetTooltip("%s", tooltip);
    if (uimap::IsRecording())
        uimap::AddLastItem(id);
    return clicked && enabled;
}

void ToolbarSeparator(float height)
{
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float x = top.x + 3.5f;
    ImGui::GetWindowDrawList()->AddLine(ImVec2(x, top.y + 0.15f * height), ImVec2(x, top.y + 0.85f * height),
        ImGui::GetColorU32(ImGuiCol_Separator), 2.0f);
    ImGui::Dummy(ImVec2(6.0f, height));
}

}
