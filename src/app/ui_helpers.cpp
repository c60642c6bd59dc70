#include "app/ui_helpers.h"

#include "app/imgui_compat.h"
#include "foundation/text.h"

#include <imgui_internal.h>

#include <cmath>
#include <cstring>
#include <ctime>

namespace qm {

namespace ui {

namespace {

MenuIconLookup g_iconHook;
IconPictures g_pictures;
// The password field that held the keyboard, and in which frame. UI thread only.
ImGuiID g_passwordField = 0;
int g_passwordFrame = -1;

}

bool ControlActive()
{
    const ImGuiContext& g = *GImGui;
    if (g.ActiveId == 0)
        return false;
    return !(g.ActiveIdWindow && g.ActiveId == g.ActiveIdWindow->MoveId);
}

std::string TakeTypedCharacters()
{
    ImGuiIO& io = ImGui::GetIO();
    std::string typed;
    if (!io.KeyCtrl || io.KeyAlt) {
        for (ImWchar c : io.InputQueueCharacters) {
            if (c > 31 && c != 127)
                AppendUtf8(typed, c);
        }
    }
    io.InputQueueCharacters.resize(0);
    return typed;
}

bool InputText(const char* label, char* buffer, size_t size, ImGuiInputTextFlags flags,
    ImGuiInputTextCallback callback, void* userData)
{
    const bool result = ImGui::InputText(label, buffer, size, flags, callback, userData);
    if ((flags & ImGuiInputTextFlags_Password) && ImGui::IsItemActive()) {
        g_passwordField = ImGui::GetItemID();
        g_passwordFrame = ImGui::GetFrameCount();
    }
    return result;
}

ImGuiID PasswordFieldActiveIn(int frame)
{
    return g_passwordFrame == frame ? g_passwordField : 0;
}

float ButtonWidthAtLeast(const char* label, float minimum)
{
    const char* end = std::strstr(label, "##");
    if (!end)
        end = label + std::strlen(label);
    float width = end == label ? 0.0f : std::ceil(ImGui::CalcTextSize(label, end, false).x);
    return std::max(width + ImGui::GetStyle().FramePadding.x * 2, minimum);
}

void HoverTip(const char* text)
{
    if (!text || !*text)
        return;
    // Greyed items are hovered too: a disabled item is exactly where a reason helps.
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        return;
    const ImGuiContext& g = *GImGui;
    ImGuiID id = g.LastItemData.ID;
    if (id != 0) {
        float hovered = g.HoveredIdTimer;
        if (g.HoveredId != id) {
            // 1.86 gives a greyed item no hover timer, so it is timed here: the same item
            // hovered in consecutive frames.
            static ImGuiID s_id = 0;
            static int s_frame = -1;
            static float s_time = 0;
            if (s_id != id || s_frame < g.FrameCount - 1)
                s_time = 0;
            else if (s_frame != g.FrameCount)
                s_time += g.IO.DeltaTime;
            s_id = id;
            s_frame = g.FrameCount;
            hovered = s_time;
        }
        if (hovered < kTooltipDelay)
            return;
    }
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text);
    ImGui::EndTooltip();
}

void SetMenuIconHook(MenuIconLookup hook)
{
    g_iconHook = std::move(hook);
}

bool HasMenuIconHook()
{
    return (bool)g_iconHook;
}

void SetIconPictures(IconPictures pictures)
{
    g_pictures = std::move(pictures);
}

bool DrawIconPicture(std::string_view name, ImVec2 topLeft, float size, float alpha)
{
    if (!g_pictures.has || !g_pictures.draw || !g_pictures.has(name))
        return false;
    g_pictures.draw(name, topLeft, size, ImVec4(1, 1, 1, alpha * ImGui::GetStyle().Alpha));
    return true;
}

bool MenuItemWithIcon(const char* icon, const char* label, const char* shortcut, bool selected, bool enabled)
{
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (g_iconHook && window->DC.LayoutType == ImGuiLayoutType_Vertical && g_pictures.has && g_pictures.draw) {
        std::string name = g_iconHook(label);
        if (!name.empty() && g_pictures.has(name)) {
            // Blanks as wide as the font size reserve the icon column.
            float blank = ImGui::CalcTextSize(" ").x;
            int n = (int)std::max(1.0f, std::ceil(ImGui::GetFontSize() / std::max(blank, 1.0f))) + 1;
            char blanks[64];
            n = std::min(n, (int)sizeof blanks - 1);
            std::memset(blanks, ' ', (size_t)n);
            blanks[n] = '\0';
            ImVec2 corner(window->DC.CursorPos.x + window->DC.MenuColumns.OffsetIcon,
                window->DC.CursorPos.y + window->DC.CurrLineTextBaseOffset);
            bool chosen = ImGui::MenuItemEx(label, blanks, shortcut, selected, enabled);
            float alpha = (enabled ? 1.0f : 0.4f) * ImGui::GetStyle().Alpha;
            g_pictures.draw(name, corner, ImGui::GetFontSize(), ImVec4(1, 1, 1, alpha));
            return chosen;
        }
    }
    return ImGui::MenuItemEx(label, icon, shortcut, selected, enabled);
}

void CenteredText(const char* text)
{
    float width = std::ceil(ImGui::CalcTextSize(text).x);
    // The right edge of the content region: the column's or the table's inside one.
    float space = ImGui::GetContentRegionMaxAbs().x - ImGui::GetCursorScreenPos().x;
    if (width < space)
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (space - width) / 2);
    ImGui::Text("%s", text);
}

}

std::string TodayIso()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char buffer[16];
    size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
    return std::string(buffer, length);
}

}
