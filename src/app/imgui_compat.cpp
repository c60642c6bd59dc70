/*
 * Gives the program keyboard chords, tooltips with a delay and synthetic input on top of ImGui
 * 1.86's own state. The key queries and AddKeyEvent turn a key into an index of io.KeysDown
 * through one range check, and chords compare the modifier flags of ImGuiIO. Nearly everything
 * acts on the current ImGui context, which must exist first; only the tab-rows flag is kept here.
 */
#include "app/imgui_compat.h"

#include <imgui_internal.h>

#include <cstdarg>

namespace qm::ui {

namespace {

bool g_tabRows = true;

// Key::None (-1) and values past the array give -1, which callers treat as a key that is never
// down.
int KeyIndex(Key key)
{
    int index = (int)key;
    return index >= 0 && index < IM_ARRAYSIZE(ImGuiIO::KeysDown) ? index : -1;
}

}

bool IsKeyDown(Key key)
{
    int index = KeyIndex(key);
    return index >= 0 && ImGui::IsKeyDown(index);
}

bool IsKeyPressed(Key key, bool repeat)
{
    int index = KeyIndex(key);
    return index >= 0 && ImGui::IsKeyPressed(index, repeat);
}

bool IsKeyReleased(Key key)
{
    int index = KeyIndex(key);
    return index >= 0 && ImGui::IsKeyReleased(index);
}

int ModifiersDown()
{
    const ImGuiIO& io = ImGui::GetIO();
    return (io.KeyCtrl ? Mod::Ctrl : 0) | (io.KeyShift ? Mod::Shift : 0) | (io.KeyAlt ? Mod::Alt : 0)
        | (io.KeySuper ? Mod::Super : 0);
}

bool Shortcut(KeyChord chord, bool repeat)
{
    // Key codes end at 347, below the lowest modifier bit (4096), so masking splits a chord
    // cleanly: Ctrl+S is 4096 + 83 = 4179 and gives back 83.
    Key key = (Key)(chord & ~Mod::Mask);
    // Equality, not a bit test: Ctrl+Shift+Z must not also fire Ctrl+Z.
    return ModifiersDown() == (chord & Mod::Mask) && IsKeyPressed(key, repeat);
}

void SeparatorText(const char* label)
{
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImVec2 start = ImGui::GetCursorScreenPos();
    float middle = start.y + ImGui::GetTextLineHeight() * 0.5f;
    float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    // A label that fills the width leaves no room, and the line would run backwards.
    if (right > start.x)
        ImGui::GetWindowDrawList()->AddLine(ImVec2(start.x, middle), ImVec2(right, middle), ImGui::GetColorU32(ImGuiCol_Separator));
    // Ends the SameLine above, or the next widget would land beside the label.
    ImGui::NewLine();
}

bool IsItemHoveredForTooltip()
{
    if (!ImGui::IsItemHovered())
        return false;
    const ImGuiContext& g = *GImGui;
    // Items without an id (plain text) have no hover timer; their tooltip shows at once.
    if (g.LastItemData.ID == 0 || g.HoveredId != g.LastItemData.ID)
        return true;
    // The timer belongs to whichever item holds HoveredId, which the test above has shown to be
    // this one.
    return g.HoveredIdTimer >= kTooltipDelay;
}

void SetItemTooltip(const char* format, ...)
{
    if (!IsItemHoveredForTooltip())
        return;
    va_list args;
    va_start(args, format);
    ImGui::SetTooltipV(format, args);
    va_end(args);
}

void SetTabRows(bool on)
{
    g_tabRows = on;
}

bool TabRows()
{
    return g_tabRows;
}

void SetPlatformImeData(bool wantVisible, ImVec2 position, float lineHeight)
{
    (void)lineHeight;
    if (!wantVisible)
        return;
    ImGuiContext& g = *GImGui;
    g.PlatformImePos = position;
    // Lasts for one frame, so the call is repeated while text input is wanted.
    g.WantTextInputNextFrame = 1;
}

void AddKeyEvent(Key key, bool down)
{
    ImGuiIO& io = ImGui::GetIO();
    // ModifiersDown reads these flags, not KeysDown, so a modifier key has to set both.
    switch (key) {
    case Key::LeftCtrl:
    case Key::RightCtrl:
        io.KeyCtrl = down;
        break;
    case Key::LeftShift:
    case Key::RightShift:
        io.KeyShift = down;
        break;
    case Key::LeftAlt:
    case Key::RightAlt:
        io.KeyAlt = down;
        break;
    case Key::LeftSuper:
    case Key::RightSuper:
        io.KeySuper = down;
        break;
    default:
        break;
    }
    if (int index = KeyIndex(key); index >= 0)
        io.KeysDown[index] = down;
}

void AddMousePosEvent(float x, float y)
{
    ImGui::GetIO().MousePos = ImVec2(x, y);
}

void AddMouseButtonEvent(int button, bool down)
{
    if (button >= 0 && button < IM_ARRAYSIZE(ImGuiIO::MouseDown))
        ImGui::GetIO().MouseDown[button] = down;
}

void AddMouseWheelEvent(float horizontal, float vertical)
{
    ImGuiIO& io = ImGui::GetIO();
    // Added up, since several wheel events may come before a frame; ImGui zeroes the sums when the
    // frame ends.
    io.MouseWheelH += horizontal;
    io.MouseWheel += vertical;
}

void AddInputCharacter(unsigned int character)
{
    ImGui::GetIO().AddInputCharacter(character);
}

}
