// The grid designer: the look of a grid item (style, size, gaps, line, colours, picture
// fitting) and the text each of its cells starts with, by hand or from a template. It keeps no
// state between frames: every frame starts again from the item's two fields.

#include "app/app.h"
#include "app/imgui_compat.h"
#include "app/ui_helpers.h"
#include "design/edit_fields.h"
#include "design/grid_design.h"
#include "tutorial/uimap.h"
#include "writing/window_helpers.h"

#include <imgui.h>

#include <algorithm>
#include <string>

namespace qm {

void App::DrawGridDesigner(layout::Entry& entry, int tableField)
{
    const float d = host ? host->DpiScale() : 1.0f;
    ui::SeparatorText("Grid");

    layout::GridDesign design = layout::ReadGridDesign(entry, tableField);
    layout::GridSpec& spec = design.spec;

    // Templates: over a table with any text, only after "Load the template?".
    ImGui::SetNextItemWidth(260.0f * d);
    if (ImGui::BeginCombo("##gridtemplate", "Start from a template...", ImGuiComboFlags_HeightLarge)) {
        const std::vector<layout::GridPreset>& presets = layout::GridPresets();
        for (size_t i = 0; i < presets.size(); ++i) {
            ImGui::PushID(int(i));
            if (ImGui::Selectable(presets[i].name.c_str(), false)) {
                // The action writes into the item drawn here. Kept for the question, it runs
                // only while that item is still the draft's current one in the same place
                // (App::DrawSectionSettings guards every template action of its panel).
                layout::Entry* target = &entry;
                AskBeforeReplacing(layout::TableHasText(design.table),
                    [target, tableField, i] { layout::ApplyGridPreset(*target, tableField, layout::GridPresets()[i]); });
            }
            uimap::AddLastItem("Grid template/" + presets[i].name);
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    uimap::AddLastItem("Grid templates");

    bool specChanged = false;
    // The definition was read with its style kept within 0-4.
    ImGui::SetNextItemWidth(200.0f * d);
    specChanged |= ImGui::Combo("Style", &spec.style, layout::kGridStyleNames, 5);

    const float numberWidth = 90.0f * d;
    ImGui::SetNextItemWidth(numberWidth);
    // The counts are limited to 1-30 with the table below (FitGridDesign).
    specChanged |= ImGui::InputInt("Columns", &spec.columns, 1, 100);
    uimap::AddLastItem("Grid columns");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(numberWidth);
    specChanged |= ImGui::InputInt("Rows", &spec.rows, 1, 100);
    uimap::AddLastItem("Grid rows");
    ImGui::SetNextItemWidth(numberWidth);
    specChanged |= ImGui::InputInt("Outer gap", &spec.outerGap, 0, 0);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(numberWidth);
    specChanged |= ImGui::InputInt("Inner gap", &spec.innerGap, 0, 0);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(numberWidth);
    specChanged |= ImGui::InputInt("Line", &spec.lineWidth, 0, 0);

    specChanged |= ColourField("Lines", spec.lineColour);
    ImGui::SameLine();
    specChanged |= ColourField("Headings", spec.headingColour);
    ImGui::SameLine();
    specChanged |= ColourField("Cells", spec.cellColour);
    ImGui::SameLine();
    specChanged |= ImGui::Checkbox("Fit pictures", &spec.fitPictures);

    ImGui::TextDisabled("Cells (?)");
    ui::HoverTip("Text and [markup]. Start a cell with < or > to set it left or right; #width,height# sets the "
                 "column width and row height; a/=b/c prints the choice marked '='; ^f00 colours the cell's background.");

    // A change brings the counts within 1-30 and the table to them before the cells are drawn.
    if (specChanged)
        layout::FitGridDesign(design);

    bool cellsChanged = false;
    const ImGuiStyle& look = ImGui::GetStyle();
    const float height = std::min((ImGui::GetFrameHeight() + look.ItemSpacing.y) * (float(spec.rows) + 0.5f) + 6.0f * d, 240.0f * d);
    const ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_ScrollY;
    if (ImGui::BeginTable("##cells", spec.columns, flags, ImVec2(0.0f, height))) {
        for (int row = 0; row < spec.rows; ++row) {
            ImGui::TableNextRow();
            for (int column = 0; column < spec.columns; ++column) {
                ImGui::TableSetColumnIndex(column);
                ImGui::PushID(row * 64 + column);
                ImGui::SetNextItemWidth(-FLT_MIN);
                cellsChanged |= InputString("##cell", design.table[size_t(row)][size_t(column)]);
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
    }

    layout::WriteGridDesign(entry, tableField, std::move(design), specChanged, cellsChanged);
}

}
