#pragma once
// The coloured band across the top of a window, with an icon and the window's title.

namespace qm {

/// Draws the banner at the cursor, across the window's content width: the icon `iconName`'s
/// picture and `title` in the bold font on a band shaded from black to the icon's banner
/// colour. The cursor ends below the band. Nothing, and no room taken, while colourful icons
/// are off.
void DrawBanner(const char* iconName, const char* title);

}
