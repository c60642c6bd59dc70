// The record windows' frame, message line and checkbox width.

#include "admin/admin_frame.h"

#include "admin/admin_form.h"

#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <string_view>

namespace qm {

namespace {

const ImVec4 kRed(0.85f, 0.2f, 0.2f, 1.0f);

// The beginnings of the messages shown in the normal colour.
constexpr std::string_view kNotes[] = {
    "Saved", "Removed", "The logo is in", "The class photo is in", "The signature is in",
    "The tidied signature is in", "The portrait is in", "Sending",
};

}

AdminWindowFrame::AdminWindowFrame(float interfaceScale)
    : scale(interfaceScale)
    , unit(100.0f * interfaceScale)
{
}

float AdminWindowFrame::RowWidth(int n, const char* label) const
{
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    // Negative counts are taken as 0. With n = 2, a label and 8 px spacing at scale 1, there are
    // three items and two gaps: 200 + 16 plus the checkbox's width.
    const int items = std::max(n, 0) + (label ? 1 : 0);
    float width = unit * float(std::max(n, 0)) + float(std::max(items - 1, 0)) * spacing;
    if (label)
        width += CheckboxWidth(label);
    return std::max(width, 0.0f);
}

bool AdminWindowFrame::Begin(const char* title, int& window, float width, float height, float leftWidth)
{
    bar.left = leftWidth;
    // Two buttons and the gap between them: 208 at scale 1 with 8 px spacing.
    bar.right = 2 * unit + ImGui::GetStyle().ItemSpacing.x;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Must come before ImGui::Begin, which uses it up. The position is set at each appearance, the
    // size only while ImGui has none stored, so a resize by the user lasts.
    ImGui::SetNextWindowPos(viewport->GetWorkCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(std::min(0.95f * viewport->WorkSize.x, width * scale),
                                 std::min(0.92f * viewport->WorkSize.y, height * scale)),
        ImGuiCond_FirstUseEver);
    bar.MinWindowSize(600 * scale, 380 * scale);
    bool open = true;
    const bool drawn = ImGui::Begin(title, &open, ImGuiWindowFlags_NoCollapse);
    if (!open)
        window = kAdminNone;
    // ImGui wants an End for every Begin, even one that returned false, so it is called here and
    // the caller must not call it again.
    if (!drawn || !open) {
        ImGui::End();
        return false;
    }
    // One row of buttons below the message line (two when the groups don't fit side by side).
    footer = bar.Height(1);
    return true;
}

bool IsAdminNote(const std::string& message)
{
    // A case-sensitive prefix test: "Saved." matches "Saved". A message shorter than a note is
    // compared whole and can't match it.
    return std::any_of(std::begin(kNotes), std::end(kNotes),
        [&](std::string_view note) { return std::string_view(message).substr(0, note.size()) == note; });
}

void DrawAdminStatus(const std::string& message, bool busy)
{
    ImGui::AlignTextToFramePadding();
    // A message wins over `busy`. With neither, an empty text still keeps the line's height, so
    // the foot doesn't jump.
    if (!message.empty() && IsAdminNote(message))
        ImGui::TextUnformatted(message.c_str());
    else if (!message.empty())
        ImGui::TextColored(kRed, "%s", message.c_str());
    else if (busy)
        ImGui::TextDisabled("Saving...");
    else
        ImGui::TextUnformatted("");
    ImGui::Separator();
}

void AdminFieldLabel(const char* text, float column)
{
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text);
    ImGui::SameLine(column);
    ImGui::SetNextItemWidth(-FLT_MIN);
}

bool BeginAdminDeletePopup(const char* title, bool wanted)
{
    // `wanted` only opens the popup; turning it false doesn't close it.
    if (wanted && !ImGui::IsPopupOpen(title))
        ImGui::OpenPopup(title);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    // The null argument leaves out the close button, so the popup's own buttons must close it.
    return ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
}

float CheckboxWidth(const char* label)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float box = ImGui::GetFontSize() + 2 * style.FramePadding.y;
    if (!label)
        return box + style.ItemInnerSpacing.x;
    // The `true` leaves out text after "##", as the checkbox itself does. With a 13 px font,
    // padding 3, inner spacing 4 and text 50.2 wide: 19 + 4 + 51 = 74.
    return box + style.ItemInnerSpacing.x + std::ceil(ImGui::CalcTextSize(label, nullptr, true).x);
}

}
