// The banner of a window: a band 34 units high shaded from black to the icon's banner colour,
// the icon's picture at its left and the title in bold white. Shown only while the setting
// colourful_icons is on (qm::SetColourfulIcons); otherwise it takes no room at all.

#include "writing/banner.h"

#include "app/host.h"
#include "app/theme.h"
#include "writing/icons.h"

#include <imgui.h>

#include <cfloat>
#include <cmath>

namespace qm {

void DrawBanner(const char* iconName, const char* title)
{
    if (!ColourfulIcons())
        return;
    Host* host = IconHost();
    const float d = host ? host->DpiScale() : 1.0f;
    const float height = 34 * d;
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 topLeft = ImGui::GetCursorScreenPos();
    ImDrawList* drawList = ImGui::GetWindowDrawList();

    // Black at the left, the icon's colour at the right; grey for a name without an icon.
    const std::uint32_t colour = IconColour(iconName ? iconName : "");
    const ImU32 right = IM_COL32((colour >> 16) & 0xFF, (colour >> 8) & 0xFF, colour & 0xFF, 255);
    const ImU32 black = IM_COL32(0, 0, 0, 255);
    drawList->AddRectFilledMultiColor(topLeft, ImVec2(topLeft.x + width, topLeft.y + height), black, right, right, black);

    // The icon, untinted, inset 3 units from the top, left and bottom.
    if (iconName) {
        if (const Icon* icon = FindIcon(iconName); icon && icon->texture) {
            const ImVec2 corner(topLeft.x + 3 * d, topLeft.y + 3 * d);
            drawList->AddImage(icon->texture, corner, ImVec2(corner.x + height - 6 * d, corner.y + height - 6 * d));
        }
    }

    // The title, bold, 1.25 times the text size, centred down the band.
    if (title && *title) {
        ImFont* font = ui::titleFont ? ui::titleFont : ImGui::GetFont();
        const float titleSize = ImGui::GetFontSize() * 1.25f;
        const ImVec2 extent = font->CalcTextSizeA(titleSize, FLT_MAX, 0, title);
        drawList->AddText(font, titleSize,
            ImVec2(std::floor(topLeft.x + 34 * d + 6 * d), std::floor(topLeft.y + (height - extent.y) / 2)),
            IM_COL32(255, 255, 255, 255), title);
    }

    // The band takes its room in the layout.
    ImGui::Dummy(ImVec2(width, height));
}

}
