#pragma once
// The layout editor's pieces that its window (App::DrawLayoutEditor, layout_editor.cpp), its
// item bar (layout_item_bar.cpp) and its preview overlay (layout_preview_overlay.cpp) share:
// the payloads of the list's drag and drop, the width of the item bar, the overlay on the
// preview and the page the preview scrolls to.

#include "app/app.h"
#include "page/layout_entries.h"
#include "page/page_layout.h"
#include "page/page_part.h"

#include <imgui.h>

#include <cstdint>
#include <vector>

namespace qm {

/// A row of the item list being dragged: an int, the row's index.
inline constexpr const char* kLayoutRowPayload = "QM_LAYOUT_ROW";
/// A new simple item dragged from the item bar: an int, its kind for NewSimpleEntry.
inline constexpr const char* kLayoutNewPayload = "QM_LAYOUT_NEW";

/// The width the item bar's buttons take on one line, spacing included, for the editor's
/// smallest width and its foot.
[[nodiscard]] float LayoutItemBarWidth(bool advanced);

/// What the layout editor draws and handles over its preview's pages, run by the preview
/// inside its panel: the custom surfaces' elements, hover help and clicks on the pages, the
/// typing on them, then the scroll to the current item's page when the draft asks for it.
/// `parts` are the previewed parts, `customSurface` the current item's place among the custom
/// surfaces that are on (-1 none), `items` the draft's list in use, `interfaceScale` the host's;
/// `zoom` is the preview's pixels per tenth of a millimetre.
void LayoutPreviewOverlay(App& app, const std::vector<page::Part>& parts, int customSurface,
    std::vector<layout::Entry>& items, float interfaceScale, const page::Document& document,
    const std::vector<ImVec2>& pageOrigins, float zoom);

/// The page the preview scrolls to: with `customSurface` 0 or more the page holding the
/// (customSurface + 1)-th custom surface of `parts`; else the first page holding a region of
/// a part about `subject` (0: none). -1 when there is no such page.
[[nodiscard]] int PreviewTargetPage(const page::Document& document, const std::vector<page::Part>& parts,
    std::int32_t subject, int customSurface);

}
