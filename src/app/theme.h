#pragma once
// The program's theme: light or dark, the accent colour and the user-interface font size that
// windows read, and applying them to the UI library's style.

#include <array>

namespace qm {

class App;

namespace ui {
    extern float fontSize;                    // pixels at 96 DPI; 16 until the fonts are loaded
    extern std::array<float, 4> accentColour; // softened accent of the current theme
    extern bool darkTheme;                    // the dark theme is in use
}

/// Applies the theme that the settings choose to the UI library's style and clears
/// App::themeChanged.
void ApplyTheme(App& app);

}
