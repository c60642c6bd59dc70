// Hover help and clicks on the layout preview's pages: a click picks the item that made what
// was clicked, sets how a grid's tick or choice cell starts, and starts the typing of an
// item's own text in place (the typing itself is drawn by the typing overlay afterwards).
// Runs inside the preview panel, from the layout editor's overlay, once a frame.

#include "app/app.h"
#include "app/theme.h"
#include "design/layout_preview.h"
#include "page/grid_cell.h"
#include "page/grid_spec.h"
#include "page/layout_entries.h"

#include <imgui.h>

namespace qm {

namespace {

constexpr const char* kTextCellTip = "A text box: type its words in the cells (in the list's details).";
constexpr const char* kStartCellTip = "Click to set how it starts (ticks and choices change on the page the same way).";
constexpr const char* kOwnTextTip = "Click to type the layout's own text here (a new report starts with it).";

// The region under the mouse: the first, over the pages and their regions in order, that is
// shown, has a height and came from a part of the list.
struct HitRegion {
    const page::Box* box = nullptr;
    ImVec2 origin;
};

HitRegion FindRegion(const page::Document& document, const std::vector<ImVec2>& origins, float s, ImVec2 mouse)
{
    const size_t pages = std::min(document.pages.size(), origins.size());
    for (size_t p = 0; p < pages; ++p) {
        const ImVec2 origin = origins[p];
        if (mouse.x < origin.x || mouse.x > origin.x + s * document.width)
            continue;
        for (const std::int32_t index : document.pages[p].boxes) {
            if (index < 0 || size_t(index) >= document.boxes.size())
                continue;
            const page::Box& box = document.boxes[size_t(index)];
            if (box.hidden || box.height <= 0 || box.part < 0)
                continue;
            if (mouse.y >= origin.y + s * box.y && mouse.y < origin.y + s * (box.y + box.height))
                return { &box, origin };
        }
    }
    return {};
}

// The grid cell of the region under the mouse, edges included; null when none.
const page::GridCellZone* FindCell(const page::Box& box, ImVec2 origin, float s, ImVec2 mouse)
{
    for (const page::GridCellZone& cell : box.gridCells) {
        const float x = origin.x + s * cell.x;
        const float y = origin.y + s * cell.y;
        if (mouse.x >= x && mouse.x <= x + s * cell.width && mouse.y >= y && mouse.y <= y + s * cell.height)
            return &cell;
    }
    return nullptr;
}

ImU32 AccentColour(int alpha)
{
    const auto& accent = ui::accentColour;
    return ImGui::ColorConvertFloat4ToU32(ImVec4(accent[0], accent[1], accent[2], float(alpha) / 255.0f));
}

}

void App::HandlePreviewClick(const page::Document& document, const std::vector<ImVec2>& pageOrigins, float scale,
    const std::vector<page::Part>& parts)
{
    // 1. Only while the mouse is over the panel and no surface element is being dragged.
    if (!ImGui::IsWindowHovered() || layoutDraft.designerDragging)
        return;
    const float d = host ? host->DpiScale() : 1.0f;
    const float s = scale;
    const ImVec2 mouse = ImGui::GetMousePos();
    const bool clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left);

    // 2. The region under the mouse; a click beside every region ends the typing.
    const HitRegion hit = FindRegion(document, pageOrigins, s, mouse);
    if (!hit.box) {
        if (clicked)
            EndPreviewTyping();
        return;
    }
    const page::Box& box = *hit.box;
    const ImVec2 origin = hit.origin;
    // The item that made the region; -1 when none did.
    const std::vector<int>& partItems = PreviewPartItems(parts.size());
    const int item = size_t(box.part) < partItems.size() ? partItems[size_t(box.part)] : -1;

    // 3. A grid cell: how it starts is set on the page.
    if (const page::GridCellZone* cell = FindCell(box, origin, s, mouse)) {
        const ImVec2 cellMin(origin.x + s * cell->x, origin.y + s * cell->y);
        const ImVec2 cellMax(cellMin.x + s * cell->width, cellMin.y + s * cell->height);
        ImDrawList* list = ImGui::GetWindowDrawList();
        list->AddRectFilled(cellMin, cellMax, AccentColour(0x30));
        list->AddRect(cellMin, cellMax, AccentColour(0xC0), 0.0f, 0, 1.5f * d);
        ImGui::SetTooltip("%s", cell->kind == grid::kText ? kTextCellTip : kStartCellTip);
        if (!clicked)
            return;
        EndPreviewTyping();
        if (item < 0)
            return;
        SelectLayoutItem(item);
        std::vector<layout::Entry>& items = layoutDraft.Items();
        if (size_t(item) >= items.size() || size_t(box.part) >= parts.size())
            return;
        layout::Entry& entry = items[size_t(item)];
        const bool isGrid = layoutDraft.advanced ? entry.Int(0) == page::kGridPart : entry.Kind() == layout::kGridEntry;
        // A text cell's words are typed in the item's settings, not clicked through.
        if (!isGrid || cell->kind == grid::kText)
            return;
        const bool back = ImGui::GetIO().KeyShift;
        const std::string changed = grid::SetCell(parts[size_t(box.part)].text, cell->row, cell->column, back);
        // The table keeps exactly the grid's rows and columns, as the grid designer writes it.
        const layout::GridSpec spec = layout::ParseGrid(entry.Text(4));
        const std::string table = layout::TableText(layout::ParseTable(changed, spec.rows, spec.columns));
        entry.SetEncoded(layoutDraft.advanced ? 5 : 2, table);
        return;
    }

    // 4. The region as a whole: its item, and the item's own text there if it has one.
    const int field = item >= 0 ? OwnTextField(item, box.kind) : -1;
    const bool alreadyTyping = layoutDraft.typingItem == item && layoutDraft.typingPart == box.part;
    const bool overText = field >= 0 && mouse.x >= origin.x + s * box.textLeft && mouse.x <= origin.x + s * box.textRight;
    if (overText) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_TextInput);
        if (!alreadyTyping)
            ImGui::SetTooltip("%s", kOwnTextTip);
    } else {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }

    // 5. A click picks the item and, where it has an own text here, types in it; anywhere in
    // the region, so that a short text is easy to reach.
    if (!clicked)
        return;
    if (item >= 0)
        SelectLayoutItem(item);
    if (box.kind == page::kCustomSurfacePart && item == layoutDraft.currentItem)
        layoutDraft.designerItem = -1;
    if (field < 0) {
        EndPreviewTyping();
        return;
    }
    if (!alreadyTyping) {
        EndPreviewTyping();
        layoutDraft.typingItem = item;
        layoutDraft.typingField = field;
        layoutDraft.typingPart = box.part;
    }
    layoutDraft.placeCaret = true;
}

}
