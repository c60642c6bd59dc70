#pragma once
// Drawing laid-out pages on screen: one page of a document into a UI draw list at any scale,
// with the report's own fonts, each box's pieces clipped to the box and faded in with it;
// and the millimetre rulers along a page's edges. The screen's twin of the page renderer
// (output/render_page.h), which draws the same pieces into bitmaps. UI thread only.

#include "page/page_layout.h"

#include <imgui.h>

#include <vector>

namespace qm {

class App;

/// Draws the pieces of `page` (of `document`) with its top-left corner at `origin`, at
/// `scale` pixels per tenth of a millimetre. `pupil` (an index into the open class; -1 the
/// current pupil) resolves picture references. `fades` holds one value from 0 to 1 per box of
/// the document; a box without one has 1. A box fading in is drawn lower (up to 6 mm) and
/// fainter.
void DrawPage(App& app, ImDrawList* list, const page::Document& document, const page::Page& page, int pupil,
    ImVec2 origin, float scale, const std::vector<float>& fades);

/// Draws the rulers the settings ruler_h (top and bottom edges) and ruler_v (left and right)
/// switch on round the page from `topLeft` to `bottomRight` on screen, at `scale`; nothing
/// when a millimetre would be less than 1.5 pixels.
void DrawRulers(App& app, ImDrawList* list, ImVec2 topLeft, ImVec2 bottomRight, float scale);

/// Writes one centimetre number of a ruler at `size` pixels in `colour`: centred on
/// `position.x` with its top at `position.y` when `centreHorizontally`, else starting at
/// `position.x` and centred on `position.y`. A transparent colour draws nothing.
void DrawRulerNumber(ImFont* font, float size, ImU32 colour, ImDrawList* list, int number, ImVec2 position,
    bool centreHorizontally);

}
