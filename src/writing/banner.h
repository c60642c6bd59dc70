#pragma once
// The coloured band across the top of a window, with an icon and the window's title.

namespace qm {

/// Draws the banner at the cursor, across the window's content width: the icon `iconName`
/// (the icon set's picture, else the icon font's glyph) and `title` in the bold font on a band
/// shaded to the icon's colour. The cursor ends below the band.
void DrawBanner(const char* iconName, const char* title);

}
