// Custom-surface elements on the layout preview: the current surface and its selected element
// are outlined, an element under the mouse is outlined and picked with a click, and a drag
// moves it or, from the selected element's edges, resizes it. Runs inside the preview panel,
// first in the layout editor's overlay, once a frame.
//
//     DragSurfaceElements(document, page origins, scale, parts, surface number)
//     +-- mark the current surface and its selected element (always)
//     +-- a drag under way: DraggedCommandLine from the start values, written into the item
//     +-- else, over the panel: the element under the mouse, its edges, the cursor, a click
//
// Page layout records where each command drew (the regions' places, in page units); the
// numbers a drag writes come from qm::DraggedCommandLine, so this file only measures the
// mouse and draws.

#include "app/app.h"
#include "design/edit_fields.h"
#include "design/layout_list.h"
#include "design/surface_command.h"
#include "page/page_part.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qm {

namespace {

constexpr ImU32 kSurfaceColour = IM_COL32(40, 120, 220, 160);   // the current surface
constexpr ImU32 kSelectedColour = IM_COL32(220, 40, 120, 230);  // its selected element
constexpr ImU32 kHoverColour = IM_COL32(220, 40, 120, 110);     // another element under the mouse
constexpr ImU32 kMiddleColour = IM_COL32(220, 40, 120, 120);    // the page's middle, for an x of "c"

constexpr const char* kAnchoredTip =
    "Its x is \"%s\", so it stays put across the page: only up and down.\nType a number for x to move it sideways.";

// Calls `visit(box, origin)` for every shown custom-surface region, over the pages in order
// and each page's regions in order, and stops when it returns true.
template<typename Visit>
void ForEachSurface(const page::Document& document, const std::vector<ImVec2>& origins, Visit&& visit)
{
    const size_t pages = std::min(document.pages.size(), origins.size());
    for (size_t p = 0; p < pages; ++p) {
        for (const std::int32_t index : document.pages[p].boxes) {
            if (index < 0 || size_t(index) >= document.boxes.size())
                continue;
            const page::Box& box = document.boxes[size_t(index)];
            if (box.kind != page::kCustomSurfacePart || box.hidden)
                continue;
            if (visit(box, origins[p]))
                return;
        }
    }
}

ImGuiMouseCursor CursorFor(int edges)
{
    const bool left = edges & kLeftEdge;
    const bool right = edges & kRightEdge;
    const bool top = edges & kTopEdge;
    const bool bottom = edges & kBottomEdge;
    if (edges == 0)
        return ImGuiMouseCursor_Hand;
    if ((left && top) || (right && bottom))
        return ImGuiMouseCursor_ResizeNWSE;
    if ((right && top) || (left && bottom))
        return ImGuiMouseCursor_ResizeNESW;
    if (top || bottom)
        return ImGuiMouseCursor_ResizeNS;
    return ImGuiMouseCursor_ResizeEW;
}

ImVec2 ScreenPoint(ImVec2 origin, float s, float x, float y)
{
    return ImVec2(origin.x + s * x, origin.y + s * y);
}

// The selected element: its outline, a square on the middle of each edge it can be resized
// by and on each corner where two such edges meet.
void DrawSelectedElement(ImDrawList* list, const page::CommandPlace& place, ImVec2 origin, float s, float d, int edges)
{
    const ImVec2 min = ScreenPoint(origin, s, place.x, place.y);
    const ImVec2 max = ScreenPoint(origin, s, place.x + place.width, place.y + place.height);
    list->AddRect(min, max, kSelectedColour, 0.0f, 0, 1.5f * d);
    const float half = 3.5f * d;
    auto square = [&](float x, float y) {
        list->AddRectFilled(ImVec2(x - half, y - half), ImVec2(x + half, y + half), kSelectedColour);
    };
    const float midX = (min.x + max.x) / 2;
    const float midY = (min.y + max.y) / 2;
    if (edges & kLeftEdge)
        square(min.x, midY);
    if (edges & kRightEdge)
        square(max.x, midY);
    if (edges & kTopEdge)
        square(midX, min.y);
    if (edges & kBottomEdge)
        square(midX, max.y);
    if ((edges & kLeftEdge) && (edges & kTopEdge))
        square(min.x, min.y);
    if ((edges & kRightEdge) && (edges & kTopEdge))
        square(max.x, min.y);
    if ((edges & kLeftEdge) && (edges & kBottomEdge))
        square(min.x, max.y);
    if ((edges & kRightEdge) && (edges & kBottomEdge))
        square(max.x, max.y);
}

// A dashed vertical line down the page's middle over the surface: dashes 4 d long every 8 d.
void DrawMiddleLine(ImDrawList* list, float x, float top, float bottom, float d)
{
    for (float y = top; y < bottom; y += 8.0f * d)
        list->AddLine(ImVec2(x, y), ImVec2(x, std::min(y + 4.0f * d, bottom)), kMiddleColour, d);
}

// The element the mouse is over, of all the surfaces' elements.
struct HoveredElement {
    bool found = false;
    int item = -1;
    int line = -1;
    int edges = 0;
    float rect[4] = { 0, 0, 0, 0 }; // page units
    ImVec2 origin;
};

}

bool App::DragSurfaceElements(const page::Document& document, const std::vector<ImVec2>& pageOrigins, float scale,
    const std::vector<page::Part>& parts, int surfaceNumber)
{
    LayoutDraft& draft = layoutDraft;
    const float d = host ? host->DpiScale() : 1.0f;
    const float s = scale > 0 ? scale : 1.0f;
    ImDrawList* list = ImGui::GetWindowDrawList();
    std::vector<layout::Entry>& items = draft.Items();
    const int commandsField = draft.advanced ? 3 : 1;
    const int current = draft.currentItem;
    const bool currentOn = current >= 0 && size_t(current) < items.size() && items[size_t(current)].on;
    auto isSurfaceItem = [&](int item) {
        return item >= 0 && size_t(item) < items.size() && IsCustomSurfaceItem(items[size_t(item)], draft.advanced);
    };
    auto linesOf = [&](int item) {
        return isSurfaceItem(item) ? TextLines(items[size_t(item)].Text(commandsField)) : std::vector<std::string>();
    };

    // 1. The current surface across the page, and its selected element.
    if (surfaceNumber >= 0) {
        int number = 0;
        std::vector<std::string> lines;
        if (currentOn && draft.designerItem >= 0)
            lines = linesOf(current);
        const bool hasSelected = draft.designerItem >= 0 && size_t(draft.designerItem) < lines.size();
        ForEachSurface(document, pageOrigins, [&](const page::Box& box, ImVec2 origin) {
            if (number++ != surfaceNumber)
                return false;
            const ImVec2 top = ScreenPoint(origin, s, 0, box.y);
            const ImVec2 bottom = ScreenPoint(origin, s, document.width, box.y + box.height);
            list->AddRect(top, bottom, kSurfaceColour, 0.0f, 0, 1.5f * d);
            if (!hasSelected)
                return true;
            const SurfaceCommand command = SurfaceCommand::Parse(lines[size_t(draft.designerItem)]);
            const int edges = command.ResizableEdges();
            for (const page::CommandPlace& place : box.places) {
                if (place.line == draft.designerItem)
                    DrawSelectedElement(list, place, origin, s, d, edges);
            }
            const std::string& x = command.Argument(0);
            if (x == "c" || x == "C")
                DrawMiddleLine(list, origin.x + s * document.width / 2, top.y, bottom.y, d);
            return true;
        });
    }

    const ImVec2 mouse = ImGui::GetMousePos();

    // 4. A drag under way: it follows the mouse's whole movement from where it began.
    if (draft.designerDragging) {
        std::vector<std::string> lines = linesOf(draft.dragItem);
        const bool goesOn = ImGui::IsMouseDown(ImGuiMouseButton_Left) && !draft.editAsText && draft.dragCommand >= 0
            && size_t(draft.dragCommand) < lines.size();
        if (!goesOn) {
            draft.designerDragging = false;
            return false;
        }
        const double dx = std::round((mouse.x - draft.dragStartMouse[0]) / s);
        const double dy = std::round((mouse.y - draft.dragStartMouse[1]) / s);
        const std::string line = DraggedCommandLine(draft.dragStartLine, draft.dragStartRect[2], draft.dragStartRect[3],
            draft.dragEdges, dx, dy);
        std::string& now = lines[size_t(draft.dragCommand)];
        if (line != now) {
            now = line;
            items[size_t(draft.dragItem)].SetEncoded(commandsField, SurfaceLinesText(std::move(lines)));
        }
        if (draft.dragEdges != 0) {
            ImGui::SetMouseCursor(CursorFor(draft.dragEdges));
        } else {
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
            const std::string x = SurfaceCommand::Parse(draft.dragStartLine).Argument(0);
            if (x.size() == 1 && IsMarginX(x))
                ImGui::SetTooltip(kAnchoredTip, x.c_str());
        }
        return true;
    }

    // 2. The element under the mouse, over the panel only.
    if (!ImGui::IsWindowHovered())
        return false;
    const std::vector<int>& partItems = PreviewPartItems(parts.size());
    const float grow = 3.0f * d / s;
    const float zone = std::max(4.0f * d / s, 30.0f);
    HoveredElement hovered;
    ForEachSurface(document, pageOrigins, [&](const page::Box& box, ImVec2 origin) {
        if (mouse.y < origin.y + s * box.y || mouse.y >= origin.y + s * (box.y + box.height))
            return false;
        const int item = box.part >= 0 && size_t(box.part) < partItems.size() ? partItems[size_t(box.part)] : -1;
        if (!isSurfaceItem(item))
            return false;
        const std::vector<std::string> lines = linesOf(item);
        const float px = (mouse.x - origin.x) / s;
        const float py = (mouse.y - origin.y) / s;
        for (const page::CommandPlace& place : box.places) {
            if (px < place.x - grow || px > place.x + place.width + grow || py < place.y - grow
                || py > place.y + place.height + grow)
                continue;
            const bool selected = item == current && place.line == draft.designerItem;
            const bool exists = place.line >= 0 && size_t(place.line) < lines.size();
            const float rect[4] = { place.x, place.y, place.width, place.height };
            const int resizable = exists ? SurfaceCommand::Parse(lines[size_t(place.line)]).ResizableEdges() : 0;
            const int edges = selected ? EdgesUnderPointer(rect, resizable, px, py, zone) : 0;
            // The selected element's edges win at once; otherwise the topmost element, the one
            // of the first line, since earlier lines are drawn last.
            const bool atOnce = selected && edges != 0;
            if (!atOnce && hovered.found && place.line >= hovered.line)
                continue;
            hovered.found = true;
            hovered.item = item;
            hovered.line = place.line;
            hovered.edges = edges;
            std::copy(rect, rect + 4, hovered.rect);
            hovered.origin = origin;
            if (atOnce)
                return true;
        }
        return false;
    });
    if (!hovered.found)
        return false;

    // 3. Its outline, the cursor, and a click that picks it and starts a drag.
    const bool isSelected = hovered.item == current && hovered.line == draft.designerItem;
    if (!isSelected) {
        const ImVec2 min = ScreenPoint(hovered.origin, s, hovered.rect[0], hovered.rect[1]);
        const ImVec2 max = ScreenPoint(hovered.origin, s, hovered.rect[0] + hovered.rect[2], hovered.rect[1] + hovered.rect[3]);
        list->AddRect(min, max, kHoverColour, 0.0f, 0, d);
    }
    ImGui::SetMouseCursor(CursorFor(hovered.edges));
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        SelectLayoutItem(hovered.item);
        draft.designerItem = hovered.line;
        draft.editAsText = false;
        EndPreviewTyping();
        const std::vector<std::string> lines = linesOf(hovered.item);
        if (hovered.line >= 0 && size_t(hovered.line) < lines.size()) {
            if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                draft.focusCommandLine = true;
            } else {
                draft.designerDragging = true;
                draft.dragItem = hovered.item;
                draft.dragCommand = hovered.line;
                draft.dragEdges = hovered.edges;
                draft.dragStartMouse[0] = mouse.x;
                draft.dragStartMouse[1] = mouse.y;
                draft.dragStartLine = lines[size_t(hovered.line)];
                std::copy(hovered.rect, hovered.rect + 4, draft.dragStartRect);
            }
        }
    }
    return true;
}

}
