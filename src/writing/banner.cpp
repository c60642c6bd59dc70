// The banner of a window. The icon set of the writing screen isn't built yet, so the band is
// shaded to the program's own colour and the icon comes from the icon font when the set has
// no picture of that name.
//
// FIXME: the icon set's banner colours (qm::IconColour) replace the one colour once it is built.

#include "writing/banner.h"

#include "app/icon_font.h"
#include "app/theme.h"
#include "app/ui_helpers.h"

#include <imgui.h>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace qm {

namespace {

// The icon font's glyph for the banner icons the program uses; null for others.
const char* BannerGlyph(const char* name)
{
    struct Entry {
        const char* name;
        const char* glyph;
    };
    static const Entry kGlyphs[] = {
        { "banks", icon::kLibrary },
        { "clock", icon::kHistory },
        { "help", icon::kCircleHelp },
        { "settings", icon::kSettings },
    };
    for (const Entry& entry : kGlyphs) {
        if (std::strcmp(name, entry.name) == 0)
            return entry.glyph;
    }
    return nullptr;
}

}

void DrawBanner(const char* iconName, const char* title)
{
    const float fontSize = ImGui::GetFontSize();
    const float height = std::floor(fontSize * 2.4f);
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 topLeft = ImGui::GetCursorScreenPos();
    ImDrawList* drawList = ImGui::GetWindowDrawList();

    // The band: the program's colour fading to a darker shade at the right.
    const ImU32 colour = IM_COL32((kBrandColour >> 16) & 0xFF, (kBrandColour >> 8) & 0xFF, kBrandColour & 0xFF, 255);
    const ImU32 dark = IM_COL32(((kBrandColour >> 16) & 0xFF) / 3, ((kBrandColour >> 8) & 0xFF) / 3, (kBrandColour & 0xFF) / 3, 255);
    drawList->AddRectFilledMultiColor(topLeft, ImVec2(topLeft.x + width, topLeft.y + height), colour, dark, dark, colour);

    // The icon, white, in a square a little smaller than the band.
    const ImU32 white = IM_COL32(255, 255, 255, 255);
    const float iconSize = std::floor(height * 0.75f);
    const ImVec2 iconCorner(topLeft.x + (height - iconSize) / 2, topLeft.y + (height - iconSize) / 2);
    float textX = topLeft.x + fontSize * 0.6f;
    if (iconName && ui::DrawIconPicture(iconName, iconCorner, iconSize, 1.0f)) {
        textX = iconCorner.x + iconSize + fontSize * 0.5f;
    } else if (const char* glyph = iconName ? BannerGlyph(iconName) : nullptr; glyph && ui::toolbarIconFont) {
        const ImVec2 extent = ui::toolbarIconFont->CalcTextSizeA(iconSize, FLT_MAX, 0, glyph);
        drawList->AddText(ui::toolbarIconFont, iconSize,
            ImVec2(std::floor(iconCorner.x + (iconSize - extent.x) / 2), std::floor(iconCorner.y + (iconSize - extent.y) / 2)),
            white, glyph);
        textX = iconCorner.x + iconSize + fontSize * 0.5f;
    }

    // The title, bold and a little larger than the text.
    ImFont* font = ui::titleFont ? ui::titleFont : ImGui::GetFont();
    const float titleSize = fontSize * 1.3f;
    const ImVec2 extent = font->CalcTextSizeA(titleSize, FLT_MAX, 0, title);
    drawList->AddText(font, titleSize, ImVec2(std::floor(textX), std::floor(topLeft.y + (height - extent.y) / 2)), white, title);

    // The band takes its room in the layout.
    ImGui::Dummy(ImVec2(width, height));
}

}
