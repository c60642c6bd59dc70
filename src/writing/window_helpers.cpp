// Window helpers: the button bar of a window's foot, the growing text field and dropped files.
//
// The button bar's geometry, in the style's own units (so it follows the font and the DPI):
//   a row        = 2 x frame padding y + font size + item spacing y
//   foot height  = a row x (rows + 1 for the buttons + 1 more when wrapped) + item spacing y + 4
//   wrapped      = left + right + 3 x item spacing x > the width available at the cursor
// The right group ends flush with the content region's right edge; on a line too short for it
// it starts just after what precedes it rather than overlapping it.

#include "writing/window_helpers.h"

#include "app/app.h"
#include "app/ui_helpers.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>

namespace qm {

float ButtonsWidth(float totalWidth, int count)
{
    if (count <= 1)
        return totalWidth;
    return totalWidth + float(count - 1) * ImGui::GetStyle().ItemSpacing.x;
}

void ButtonBar::MinWindowSize(float minWidth, float minHeight) const
{
    const ImGuiStyle& style = ImGui::GetStyle();
    float width = std::max(minWidth, 2 * style.WindowPadding.x + style.ScrollbarSize + std::max(left, right));
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, minHeight), ImVec2(FLT_MAX, FLT_MAX));
}

float ButtonBar::Height(int rows)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    wrapped = left + right + 3 * style.ItemSpacing.x > ImGui::GetContentRegionAvail().x;
    float row = 2 * style.FramePadding.y + ImGui::GetFontSize() + style.ItemSpacing.y;
    return row * float(rows + 1 + (wrapped ? 1 : 0)) + style.ItemSpacing.y + 4;
}

float ButtonBar::AlignRight() const
{
    if (!wrapped)
        ImGui::SameLine();
    float x = std::max(ImGui::GetContentRegionMax().x - right, ImGui::GetCursorPosX());
    ImGui::SetCursorPosX(x);
    return x;
}

int InputStringResize(ImGuiInputTextCallbackData* data)
{
    if (data->EventFlag != ImGuiInputTextFlags_CallbackResize)
        return 0;
    auto* text = static_cast<std::string*>(data->UserData);
    // The library asks for room for BufTextLen bytes; the string's own terminator is the
    // one byte more that it counts in BufSize. Growing fills with zero bytes.
    text->resize(size_t(data->BufTextLen));
    data->Buf = text->data();
    return 0;
}

bool InputString(const char* label, std::string& text, ImGuiInputTextFlags flags)
{
    flags |= ImGuiInputTextFlags_CallbackResize;
    return ui::InputText(label, text.data(), text.capacity() + 1, flags, InputStringResize, &text);
}

bool TakeDroppedFile(App& app, std::string& path)
{
    if (app.droppedFiles.empty())
        return false;
    const ImGuiContext* context = ImGui::GetCurrentContext();
    const ImGuiWindow* window = context ? context->CurrentWindow : nullptr;
    if (!window)
        return false;
    // The drop point is in the same window pixels as the library's window positions. Left and
    // top edges belong to the window, right and bottom ones to whatever lies beyond.
    const float x = app.dropPoint[0];
    const float y = app.dropPoint[1];
    const bool inside = x >= window->Pos.x && y >= window->Pos.y && x < window->Pos.x + window->Size.x
        && y < window->Pos.y + window->Size.y;
    if (!inside)
        return false;
    path = app.droppedFiles.front();
    app.droppedFiles.clear();
    return true;
}

}
