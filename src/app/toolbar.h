#pragma once
// The toolbar's button (App::DrawToolbar draws the toolbar itself).

struct ImFont;

namespace qm {

/// A large toolbar button: its picture (the icon set's, else the icon font's glyph) 32 x `s`
/// pixels square above its label, its ground shown when hovered or `highlighted`, greyed when
/// not `enabled` (its tooltip still shows). True when clicked while enabled.
bool ToolbarButton(const char* id, const char* icon, const char* label, bool enabled, const char* tooltip, ImFont* font,
    float s, bool highlighted);

/// The toolbar's height at DPI scale `s` with the current font.
[[nodiscard]] float ToolbarHeight(float s);

}
