#pragma once
// What the viewer of a tutorial sees on top of the program (App::DrawTutorialBar,
// tutorial_bar.cpp): the player's pointer, the click rings, the outline of the highlighted
// controls with its note, the caption box with the chapter line and the voice credit, the key
// cap of the last chord, and the small bar window with the keys that control play. Everything
// but the bar is drawn into the main viewport's foreground list, which the camera leaves as it
// is, so each overlay places itself through the camera. UI thread only.

#include "tutorial/tutorial_player.h"
#include "voice/caption_voice.h"

#include <imgui.h>

#include <cstdint>
#include <string>

namespace qm {

/// The UI library's name of the tutorial bar's window; the camera leaves its draw list alone.
inline constexpr const char* kTutorialBarName = "##tutorialbar";

/// Mixes two packed colours (red in the low byte, then green, blue, alpha): each byte is
/// a + (b - a) x t in single precision, clamped to 0..255 and truncated toward zero.
[[nodiscard]] ImU32 MixColour(ImU32 a, ImU32 b, float t);

/// The caption box's chapter line while a chapter is on: "Step 2 of 3: Writing", counting the
/// run's chapter events (at least 1) unless the step count says how many; empty without one.
[[nodiscard]] std::string TutorialChapterLine(const TutorialPlayback& playback);

/// The caption box credits an AI voice: the captions are spoken by an offline or cloud voice.
[[nodiscard]] bool ShowsAiVoiceCredit(const CaptionVoice& voice);

/// Where the caption box goes and how its parts sit in it.
struct CaptionBoxLayout {
    ImVec2 min;          // the box
    ImVec2 max;
    float padding = 0;   // p: from the box's edges to its texts
    float header = 0;    // height of the chapter line's row; 0 without a chapter line or credit
    float wrap = 0;      // the caption's wrapping width
    float captionSize = 0; // the caption's font size (1.25 x the font's own)
};

/// Lays out the caption box for `text` (drawn in `font` at 1.25 x its size) with its chapter
/// line (may be empty) and the voice credit, at DPI factor `dpi`, across the viewport from
/// `viewportMin` to `viewportMax`: centred, its bottom 48 pixels (at 100 %) above the
/// viewport's, its caption wrapped at 900 pixels or 70 % of the viewport, whichever is less.
[[nodiscard]] CaptionBoxLayout LayOutCaptionBox(ImFont* font, float dpi, ImVec2 viewportMin, ImVec2 viewportMax,
    const std::string& text, const std::string& chapterLine, bool credit);

/// Where the outline's note goes: below the outlined box `boxMin`..`boxMax`, above it when
/// there is no room below, or when below it would sit under the caption box `caption` (may be
/// null) and above it fits; kept inside the viewport across. Returns the label's rectangle.
void LayOutNoteLabel(ImFont* font, float dpi, ImVec2 viewportMin, ImVec2 viewportMax, ImVec2 boxMin, ImVec2 boxMax,
    const std::string& note, const CaptionBoxLayout* caption, ImVec2& labelMin, ImVec2& labelMax);

/// The key cap's fade at `age` seconds since its chord: 1 for the first second, then down to 0
/// over 0.4 s; 0 before 0 and from 1.4 s on.
[[nodiscard]] float KeyCapFade(double age);

}
