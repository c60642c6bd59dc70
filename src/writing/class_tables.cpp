// Helpers of the class-wide tables.
#include "writing/class_tables.h"

#include <imgui.h>
#include <imgui_internal.h>

namespace qm {

std::string ShortColumnTitle(std::string_view title)
{
    if (title.size() <= 10)
        return std::string(title);
    // Back off from the ninth byte to the start of the character it falls in, so that a
    // title such as "Gwyddoniaeth ŵ" never ends with half a character.
    size_t cut = 9;
    while (cut > 0 && (static_cast<unsigned char>(title[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(title.substr(0, cut)) + "\xE2\x80\xA6";
}

std::string PupilRowName(const Pupil& pupil, bool surnameFirst)
{
    const std::string& first = pupil.knownAs.empty() ? pupil.forename : pupil.knownAs;
    return surnameFirst ? pupil.surname + ", " + first : first + " " + pupil.surname;
}

void SetupSectionColumns(const std::vector<SectionSpec>& sections, float scale)
{
    ImGui::TableSetupScrollFreeze(1, 1);
    ImGui::TableSetupColumn("Pupil", ImGuiTableColumnFlags_WidthFixed, 170 * scale);
    // The table keeps its own copy of each heading.
    for (const SectionSpec& section : sections)
        ImGui::TableSetupColumn(ShortColumnTitle(section.title).c_str(), ImGuiTableColumnFlags_WidthFixed, 74 * scale);
}

bool IsItemHoveredForShortTooltip()
{
    if (!ImGui::IsItemHovered())
        return false;
    const ImGuiContext& g = *GImGui;
    // Items without an id have no hover timer; their tooltip shows at once.
    if (g.LastItemData.ID == 0 || g.HoveredId != g.LastItemData.ID)
        return true;
    return g.HoveredIdTimer >= kShortTooltipDelay;
}

}
