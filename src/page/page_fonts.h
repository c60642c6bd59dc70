#pragma once
// The UI thread's font library: the page view, the layout designers, the style window and
// the section editor measure with it, and it gives the screen font of each page font, made
// from the same file, so that page text is drawn with the very fonts that were measured.
//
// Screen fonts are made at a few fixed sizes (kGuiFontSizes); text is drawn with the smallest
// size at or above the size it is shown at, so that it stays sharp when the page is zoomed
// in rather than being one small font scaled up. Only the sizes a page asks for are made.
//
// The UI library's atlas can't take fonts while a frame is being built (it is locked from
// NewFrame to Render) and the renderer's font texture must be made again after it changes.
// So a screen font asked for during a frame is queued, the text is drawn with another size of
// the same font (or not at all when it has none yet) for that frame, and AddQueuedGuiFonts
// adds the queue between frames, before the next NewFrame; the frame then draws with it.

#include "page/font_library.h"

#include <imgui.h>

#include <array>
#include <utility>
#include <vector>

namespace qm {

class PageFonts : public render::FontLibrary {
public:
    /// The size, in pixels per em, of the first screen font of each page font.
    static constexpr float kGuiFontPixels = 16.0f;
    /// The sizes screen fonts are made at, smallest first. Text larger than the last is drawn
    /// with the last, scaled up.
    static constexpr std::array<float, 5> kGuiFontSizes = { 16.0f, 24.0f, 32.0f, 48.0f, 64.0f };

    ~PageFonts() override;

    /// The screen font of font `font` (index rule as for measuring) at kGuiFontPixels, or null
    /// while it is queued to be made between frames, or when no font can be loaded.
    ImFont* GuiFont(int font);
    /// The screen font of font `font` made for text drawn `pixels` high (the size given to the
    /// UI library: ascent minus descent): the size of SizeFor. While that size waits to be made
    /// between frames, another size of the same font already made, or null when there is none.
    ImFont* GuiFont(int font, float pixels);
    /// The position in kGuiFontSizes of the size text `pixels` high is drawn with: the smallest
    /// that isn't more than a little smaller than it, else the largest.
    static int SizeFor(float pixels);

    /// True while screen fonts wait to be added.
    bool HasQueuedGuiFonts() const { return !queued.empty(); }
    /// Adds the queued screen fonts to `atlas` and builds it; true when the atlas changed (the
    /// renderer's font texture must then be made again). Between frames only: a locked atlas
    /// is left alone and false returned.
    bool AddQueuedGuiFonts(ImFontAtlas& atlas);
    /// The atlas was cleared: every screen font made so far is gone and is queued again.
    void ForgetGuiFonts();

    /// The characters that screen fonts hold, what the page fonts print of a school's texts:
    /// Basic Latin and Latin-1, Latin Extended-A and B, Greek, Cyrillic,
    /// Latin Extended Additional (Welsh ẁ ẃ ẅ ỳ), Arabic (right-to-left text), General
    /// Punctuation (– — • …), the currency signs (€), letter-like symbols, arrows, check
    /// marks and the replacement mark U+FFFD, which stands for any other character. Zero-ended
    /// pairs of first and last code points.
    static const ImWchar* GuiGlyphRanges();

    /// The largest texture side the renderer takes (GL_MAX_TEXTURE_SIZE), 0 while unknown. An
    /// atlas that would grow past it is left as it was, without the sizes that didn't fit.
    int maxTextureSide = 0;

    /// By font index, one entry per size of kGuiFontSizes; null until made.
    std::vector<std::array<ImFont*, kGuiFontSizes.size()>> guiFonts;

private:
    std::vector<std::pair<int, int>> queued; // font index and size position to make, each once
    std::vector<int> refused;      // font indices the UI library couldn't build; not asked again
    std::vector<std::pair<int, int>> refusedSizes; // sizes that didn't fit the texture limit

    // The interface's face, read once: it fills in what a page font's file lacks on screen.
    const std::vector<uint8_t>& FillerBytes();
    std::vector<uint8_t> fillerBytes;
    bool fillerRead = false;
};

}
