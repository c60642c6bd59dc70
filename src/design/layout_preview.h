#pragma once
// The layout designers' live preview: the pages that the layout being edited would print for
// the current pupil, drawn one under another in a scrolling panel, and the mapping from the
// laid-out parts back to the draft's items that lets a click on the page pick an item. The
// program object's side (the cache, the layout, hover and clicks) is declared in app.h; this
// header holds the free functions.

#include "app/app.h"
#include "design/layout_draft.h"
#include "page/page_layout.h"
#include "page/page_part.h"
#include "school/school_records.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// The previews' panel names: the layout editor's and the page settings window's.
inline constexpr const char* kLayoutPreviewName = "##layoutpreview";
inline constexpr const char* kStylePreviewName = "##stylepreview";

/// The missing-picture name the preview lays out with, as the writing screen and printing do.
inline constexpr const char* kPreviewPlaceholder = "demo";

/// Draws `document`'s pages one under another, scaled so that a whole page fits, in a child
/// panel called `name` that leaves the layout editor's footer free below it; then calls
/// `overlay` inside the panel with the page origins on the screen and the scale (pixels per
/// tenth of a millimetre). `dpiScale` is the window host's.
void DrawPreviewPages(App& app, const page::Document& document, const std::string& name,
    const App::PreviewOverlay& overlay, float dpiScale);

/// The layout editor reports the height of its footer (pixels) every frame it draws it; both
/// preview panels keep that much room below them. Zero: none reported yet.
void SetPreviewFooterHeight(App& app, float height);

/// The scale (pixels per tenth of a millimetre) at which a page of `pageWidth` x `pageHeight`
/// fits a panel of `availableWidth` x `availableHeight` with margin `margin` round it; never
/// below 0.03.
[[nodiscard]] float PreviewScale(float availableWidth, float availableHeight, float margin, float pageWidth,
    float pageHeight);

/// The key a preview is laid out under: the caller's text, the pupil index, 0x1F, the count
/// of ready pictures, 0x1F and the pupil hash, written into `key`.
void MakePreviewKey(std::string& key, std::string_view keyText, int pupil, int readyPictures, std::uint64_t pupilHash);

/// The hash of a pupil's section texts, each followed by 0x1E (64-bit FNV-1a); the hash of no
/// bytes when `sections` is null.
[[nodiscard]] std::uint64_t PupilSectionsHash(const std::vector<Section>* sections);

/// The page parts of a layout text as the designers preview it: a simple section list is
/// expanded first (`simple`), and every title and sub title is given its subject's shown name.
[[nodiscard]] std::vector<page::Part> DesignerParts(std::string_view layoutText, bool simple,
    const std::vector<legacy::Subject>& subjects);

/// For each of the first `partCount` parts of the draft's preview, the index of the draft
/// item that produced it, or -1: each item that is on is switched on after those before it,
/// and the parts that appear are its own. Items that are off, and an item whose switching on
/// changes nothing, have no parts. The draft is only read. Pure logic.
[[nodiscard]] std::vector<int> MatchLayoutItems(const LayoutDraft& draft, const std::vector<legacy::Subject>& subjects,
    size_t partCount);

}
