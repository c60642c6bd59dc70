#pragma once
// The program's look: the user-interface fonts (with the icon font merged in), light or dark
// (following the desktop when asked), the accent colour, and the sizes and colours given to the
// UI library's style. Windows read the values in qm::ui below.

#include <imgui.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace qm {

class App;
struct UiFonts;

namespace ui {
    extern float fontSize;                    // the UI font's size in pixels at 96 dpi; 16 until
                                              // the fonts are loaded
    extern std::array<float, 4> accentColour; // softened accent of the current theme, alpha 1
    extern bool darkTheme;                    // the dark theme is in use

    /// Colours of the newer library's style that 1.86 lacks, used by our own widgets (the dock
    /// layer's tabs and drop preview).
    struct ThemeColours {
        ImVec4 tabSelectedOverline;
        ImVec4 tabDimmedSelectedOverline;
        ImVec4 dockingPreview;
        ImVec4 dockingEmptyBg;
        ImVec4 inputTextCursor;
    };
    extern ThemeColours themeColours;
    /// Sizes of the same kind, in pixels after scaling.
    extern float dockingSeparatorSize;
    extern float tabBarBorderSize;

    /// The font that toolbar buttons draw their icons in (the icon glyphs alone, 32 px at 96
    /// dpi), or null when there is no icon font.
    extern ImFont* toolbarIconFont;
    /// The bold font at 1.6 times the UI font's size, for the About window's title.
    extern ImFont* titleFont;
}

/// The program's own accent colour, red in bits 16 to 23.
inline constexpr uint32_t kBrandColour = 0x008060;

/// What the desktop says about its look, where it can be read (gsettings).
struct DesktopLook {
    bool darkKnown = false;   // the colour scheme could be read
    bool dark = false;        // it prefers dark
    bool accentKnown = false; // the desktop has an accent colour
    uint32_t accent = 0;      // red in bits 16 to 23
    bool animationsOff = false; // the desktop has its animations switched off
};
/// Reads the desktop's colour scheme and accent colour; nothing known when gsettings can't
/// be run or doesn't have them.
[[nodiscard]] DesktopLook ReadDesktopLook();
/// Starts reading the desktop's look on a worker thread, once a run; the worker wakes the UI
/// thread when it has the answer. Start-up starts it before the window is
/// made, so that the answer is there when the theme is first applied.
void StartReadingDesktopLook();
/// True when a reading has answered with a look other than the one the theme was last built
/// from (ApplyTheme takes it and clears this).
[[nodiscard]] bool DesktopLookChanged();
/// True when the last answer of the desktop's look says its animations are switched off;
/// false before the first answer and where the desktop can't say.
[[nodiscard]] bool DesktopAnimationsOff();
/// The accent colour of one of the desktop's named accents ("blue", "teal", ...); false for an
/// unknown name.
[[nodiscard]] bool NamedAccentColour(const std::string& name, uint32_t& colour);

/// The UI font's size in pixels at 96 dpi from the desktop's menu font height: the height's
/// absolute value (12 when 0) times 1.33, held inside 12 .. 32.
[[nodiscard]] float UiFontSizeFromMenuHeight(int height);

/// Loads the UI fonts into the UI library's font atlas at `pixelScale` (the window's DPI scale
/// times the ui_scale setting): regular with the icons merged in, bold likewise, and the code
/// font; a face that can't be loaded falls back to the regular one, and the regular one to the
/// library's built-in font. Replaces what the atlas held; the renderer's font texture must be
/// made again afterwards.
void LoadUiFonts(UiFonts& fonts, float pixelScale);
/// The fonts LoadUiFonts makes, built into an atlas and not yet in use.
struct BuiltUiFonts {
    ImFont* regular = nullptr;      // these three become the UiFonts
    ImFont* bold = nullptr;
    ImFont* code = nullptr;
    ImFont* title = nullptr;        // becomes ui::titleFont
    ImFont* toolbarIcons = nullptr; // becomes ui::toolbarIconFont
    float fontSize = 16;            // becomes ui::fontSize
    float pixelScale = 1;           // what they were made for
    bool fromCache = false;         // the atlas was read back from its cache file
};
/// The fonts of BuildUiFonts added to `atlas` (what it held goes), not yet built.
[[nodiscard]] BuiltUiFonts AddUiFonts(ImFontAtlas& atlas, float pixelScale);
/// LoadUiFonts' first half: replaces what `atlas` holds with the UI fonts at `pixelScale` and
/// builds it. Touches nothing else, so it may run on a worker thread with an atlas of its own
/// while no UI library context exists (start-up builds the atlas while the window is made).
[[nodiscard]] BuiltUiFonts BuildUiFonts(ImFontAtlas& atlas, float pixelScale);
/// The same, with the atlas read back from `cacheFile` when the file holds these very fonts
/// (font_atlas_cache.h); a fresh build leaves the bytes of a new cache file in `toSave`, for the
/// caller to write when the disk is less in the way (empty when nothing needs writing).
[[nodiscard]] BuiltUiFonts BuildUiFonts(ImFontAtlas& atlas, float pixelScale, const std::filesystem::path& cacheFile,
    std::string& toSave);
/// Its second half, on the UI thread with the atlas in use: the fonts become the program's.
void InstallUiFonts(UiFonts& fonts, const BuiltUiFonts& built);
/// The characters the interface's text fonts hold (zero-ended pairs of first and last).
const ImWchar* UiTextGlyphRanges();

/// Makes the style of `theme` (0 follow the desktop, 1 light, 2 dark) with accent 1 (the
/// desktop's) or any other value (the program's own `brand`), scaled by `dpiScale` times
/// `uiScale`, and installs it; true when it is dark. Sets ui::darkTheme, ui::accentColour and
/// the extra colours.
bool BuildThemeStyle(int theme, int accent, uint32_t brand, float dpiScale, float uiScale, const DesktopLook& desktop);
/// The same with the desktop's look as read (StartReadingDesktopLook, started here when it
/// hasn't been) when the choices need it, and nothing known of it before the answer.
bool BuildThemeStyle(int theme, int accent, uint32_t brand, float dpiScale, float uiScale);

/// Applies the theme that the settings choose, loads the fonts again between frames when the
/// scale they were made for has changed, and clears App::themeChanged.
void ApplyTheme(App& app);

/// True when animations should play: the setting is on and the desktop doesn't ask for none.
[[nodiscard]] bool AnimationsWanted(App& app);

}
