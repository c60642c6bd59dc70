#pragma once
// The UI thread's font library: the page view, the layout designers, the style window and
// the section editor measure with it, and it gives the screen font of each page font, made
// from the same file, so that page text is drawn with the very fonts that were measured.
//
// The UI library's atlas can't take fonts while a frame is being built (it is locked from
// NewFrame to Render) and the renderer's font texture must be made again after it changes.
// So a screen font asked for during a frame is queued, the text is drawn with the interface's
// font for that frame, and AddQueuedGuiFonts adds the queue between frames, before the next
// NewFrame; the frame then draws with it.

#include "page/font_library.h"

#include <imgui.h>

#include <vector>

namespace qm {

class PageFonts : public render::FontLibrary {
public:
    /// The size, in pixels per em, that screen fonts are made at.
    static constexpr float kGuiFontPixels = 16.0f;

    ~PageFonts() override;

    /// The screen font of font `font` (index rule as for measuring), or null while it is
    /// queued to be made between frames, or when no font can be loaded.
    ImFont* GuiFont(int font);

    /// True while screen fonts wait to be added.
    bool HasQueuedGuiFonts() const { return !queued.empty(); }
    /// Adds the queued screen fonts to `atlas` and builds it; true when the atlas changed (the
    /// renderer's font texture must then be made again). Between frames only: a locked atlas
    /// is left alone and false returned.
    bool AddQueuedGuiFonts(ImFontAtlas& atlas);
    /// The atlas was cleared: every screen font made so far is gone and is queued again.
    void ForgetGuiFonts();

    /// The characters that screen fonts hold: Basic Latin and Latin-1, Latin Extended-A and
    /// B, Latin Extended Additional (Welsh ẁ ẃ ẅ ỳ), Arabic (right-to-left text), General
    /// Punctuation (– — • …), the currency signs (€) and letter-like symbols. Zero-ended pairs
    /// of first and last code points.
    static const ImWchar* GuiGlyphRanges();

    std::vector<ImFont*> guiFonts; // by font index; null until made

private:
    std::vector<int> queued;       // font indices to make, each once, in the order asked
    std::vector<int> refused;      // font indices the UI library couldn't build; not asked again
};

}
