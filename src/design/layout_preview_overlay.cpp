// The layout editor's overlay on its preview: what the designers draw and handle on the pages,
// in the order the preview's parts expect (the custom surfaces' elements first, then hover
// help and clicks, then the typing), and last the scroll to the current item's page.

#include "design/layout_editor.h"

#include "design/layout_list.h"
#include "design/preview_typing.h"

#include <imgui.h>

#include <algorithm>

namespace qm {

int PreviewTargetPage(const page::Document& document, const std::vector<page::Part>& parts, std::int32_t subject,
    int customSurface)
{
    // A custom surface is found by its own part, so that two surfaces on one page or a surface
    // without a subject still lead to the right page.
    int surfacePart = -1;
    if (customSurface >= 0) {
        int seen = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].kind != page::kCustomSurfacePart)
                continue;
            if (seen++ == customSurface) {
                surfacePart = int(i);
                break;
            }
        }
        if (surfacePart < 0)
            return -1;
    } else if (subject == 0) {
        return -1;
    }
    for (size_t p = 0; p < document.pages.size(); ++p) {
        for (std::int32_t index : document.pages[p].boxes) {
            if (index < 0 || size_t(index) >= document.boxes.size())
                continue;
            const page::Box& box = document.boxes[size_t(index)];
            if (box.part < 0 || size_t(box.part) >= parts.size())
                continue;
            const bool hit = surfacePart >= 0 ? box.part == surfacePart : parts[size_t(box.part)].subject == subject;
            if (hit)
                return int(p);
        }
    }
    return -1;
}

void LayoutPreviewOverlay(App& app, const std::vector<page::Part>& parts, int customSurface,
    std::vector<layout::Entry>& items, float interfaceScale, const page::Document& document,
    const std::vector<ImVec2>& pageOrigins, float zoom)
{
    LayoutDraft& draft = app.layoutDraft;

    // 1. The designers on the pages.
    // The custom surfaces' elements come first: a drag on one isn't also a click on the page.
    const bool surfaceTookMouse = app.DragSurfaceElements(document, pageOrigins, zoom, parts, customSurface);
    if (!surfaceTookMouse && !draft.designerDragging)
        app.HandlePreviewClick(document, pageOrigins, zoom, parts);
    DrawTypingPreview(app, document, pageOrigins, zoom, parts);

    // 2. The scroll to the current item's page, once asked for.
    if (!draft.scrollPreview)
        return;
    draft.scrollPreview = false;
    std::int32_t subject = 0;
    if (draft.currentItem >= 0 && draft.currentItem < int(items.size()))
        subject = PreviewItemSubject(items[size_t(draft.currentItem)], draft.advanced);
    const int page = PreviewTargetPage(document, parts, subject, customSurface);
    if (page < 0 || size_t(page) >= pageOrigins.size())
        return;
    // The page's top edge goes 12 px (at the interface scale) below the panel's top.
    const float panelTop = ImGui::GetWindowPos().y;
    const float scroll = ImGui::GetScrollY() + (pageOrigins[size_t(page)].y - panelTop) - 12 * interfaceScale;
    ImGui::SetScrollY(std::max(scroll, 0.0f));
}

}
