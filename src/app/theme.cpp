#include "app/theme.h"

#include "app/app.h"
#include "app/dock_layout.h"
#include "app/font_atlas_cache.h"
#include "app/font_texture.h"
#include "app/glfw_host.h"
#include "app/host.h"
#include "app/icon_font.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "platform/font_files.h"
#include "platform/process.h"

#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// How the look is made:
//
//   InitUi() -> LoadUiFonts()        the atlas: UI font + icons, bold + icons, code font
//   StartReadingDesktopLook()        before the window is made: gsettings on a worker
//   ApplyTheme()                     at start-up and whenever themeChanged is set
//   | BuildThemeStyle()              dark or light, accent, sizes, colours, scaled; installed
//   | LoadUiFonts()                  again when the DPI or text-size scale changed, and the
//   |                                renderer's font texture made anew: between two frames
//
// Dear ImGui 1.86 draws a font at the size its atlas was made for, so a new scale means new
// glyphs rather than a scale factor on old ones; the style's sizes are scaled from scratch
// each time (a new style), so nothing is scaled twice.

namespace qm {

namespace ui {
    float fontSize = 16.0f;
    std::array<float, 4> accentColour = { 0.0f, 0.37f, 0.72f, 1.0f };
    bool darkTheme = false;
    ThemeColours themeColours = {};
    float dockingSeparatorSize = 2.0f;
    float tabBarBorderSize = 1.0f;
    ImFont* toolbarIconFont = nullptr;
    ImFont* titleFont = nullptr;
}

namespace {

float fontsScale = 0.0f; // the scale the atlas was last made for; 0 before the first

// Text the interface shows beyond Latin-1: names with accents and in Greek or Cyrillic,
// typographic punctuation, the warning sign of failed runs, arrows and check marks, and the
// replacement mark, which the UI library shows for any other character (every one above U+FFFF).
const ImWchar kTextRanges[] = {
    0x0020, 0x00FF, // Basic Latin, Latin-1
    0x0100, 0x024F, // Latin Extended-A and B
    0x0370, 0x03FF, // Greek
    0x0400, 0x04FF, // Cyrillic
    0x1E80, 0x1E85, // Welsh ẀẁẂẃẄẅ
    0x1EF2, 0x1EF3, // Welsh Ỳỳ
    0x2010, 0x205E, // punctuation: dashes, quotes, bullets, ellipsis
    0x20AC, 0x20AC, // euro sign
    0x2190, 0x2193, // arrows
    0x2713, 0x2714, // check marks
    0x26A0, 0x26A0, // warning sign
    0xFFFD, 0xFFFD, // replacement mark
    0,
};

ImVec4 Grey(int g)
{
    float v = (float)g / 255.0f;
    return ImVec4(v, v, v, 1.0f);
}

ImVec4 WithAlpha(const std::array<float, 4>& c, float alpha)
{
    return ImVec4(c[0], c[1], c[2], alpha);
}

std::string Trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'')
        text = text.substr(1, text.size() - 2);
    return text;
}

constexpr std::string_view kInterfaceSchema = "org.gnome.desktop.interface";

// The desktop's interface settings, every key of the schema in one answer (one gsettings run,
// which costs about as much as each single key's): a line "<schema> <key> <value>" a key, the
// value as gsettings prints it. Empty when gsettings fails (no such schema, no settings service).
std::map<std::string, std::string, std::less<>> ReadInterfaceKeys(const std::filesystem::path& gsettings)
{
    std::map<std::string, std::string, std::less<>> keys;
    std::string output, error;
    if (platform::RunProgram(gsettings, { "list-recursively", std::string(kInterfaceSchema) }, output, error, 2000) != 0)
        return keys;
    std::string_view rest = output;
    while (!rest.empty()) {
        const size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Only the schema's own keys: a relocatable child schema's lines name their own schema.
        if (line.size() <= kInterfaceSchema.size() || line.substr(0, kInterfaceSchema.size()) != kInterfaceSchema
            || line[kInterfaceSchema.size()] != ' ')
            continue;
        line.remove_prefix(kInterfaceSchema.size() + 1);
        const size_t space = line.find(' ');
        if (space == 0 || space == std::string_view::npos)
            continue;
        keys.emplace(std::string(line.substr(0, space)), Trimmed(std::string(line.substr(space + 1))));
    }
    return keys;
}

bool ReadInterfaceKey(const std::map<std::string, std::string, std::less<>>& keys, std::string_view key, std::string& value)
{
    const auto found = keys.find(key);
    if (found == keys.end())
        return false;
    value = found->second;
    return true;
}

// The UI's font files, each mapped once and kept for the run: every atlas made of them (the
// one built while the window is made, another at a new scale) reads the same pages of the
// system's file cache, and none copies or frees them. Never released, so no atlas outlives it.
std::string_view SharedFontFile(const std::string& path)
{
    static std::mutex lock;
    static auto* files = new std::map<std::string, MappedFile, std::less<>>();
    std::lock_guard<std::mutex> hold(lock);
    auto found = files->find(path);
    if (found == files->end()) {
        MappedFile file;
        // A file that can't be read now is tried again by the next atlas.
        if (!file.Open(path))
            return {};
        found = files->emplace(path, std::move(file)).first;
    }
    return found->second.Bytes();
}

// Adds a face whose bytes outlive the atlas. The UI library copies bytes it doesn't own as they
// are added (1 MB for the icons, each of the three times), so they are handed over as its own
// and then marked as not, which keeps the atlas from freeing them.
ImFont* AddSharedFont(ImFontAtlas& atlas, std::string_view bytes, float pixels, ImFontConfig config, const ImWchar* ranges)
{
    config.FontDataOwnedByAtlas = true;
    ImFont* font = atlas.AddFontFromMemoryTTF(const_cast<char*>(bytes.data()), (int)bytes.size(), pixels, &config, ranges);
    atlas.ConfigData.back().FontDataOwnedByAtlas = false;
    return font;
}

ImFont* AddTextFont(ImFontAtlas& atlas, const std::string& path, float pixels)
{
    if (path.empty())
        return nullptr;
    const std::string_view bytes = SharedFontFile(path);
    if (bytes.empty())
        return nullptr;
    ImFontConfig config;
    config.OversampleH = 2;
    config.OversampleV = 1;
    // Named as the UI library names a face it reads from a file itself.
    const size_t slash = path.rfind('/');
    std::snprintf(config.Name, sizeof config.Name, "%s, %.0fpx", path.c_str() + (slash == std::string::npos ? 0 : slash + 1), pixels);
    return AddSharedFont(atlas, bytes, pixels, config, kTextRanges);
}

std::string_view IconFontBytes()
{
    // The font lives in the program's read-only data.
    return { static_cast<const char*>(icon::FontData()), icon::FontSize() };
}

void MergeIcons(ImFontAtlas& atlas, float textPixels, float pixelScale)
{
    if (!icon::FontData())
        return;
    ImFontConfig config;
    config.MergeMode = true;
    config.GlyphOffset = ImVec2(0, 2 * pixelScale);
    config.GlyphMinAdvanceX = textPixels; // each icon takes at least a square cell
    config.PixelSnapH = true;
    float size = textPixels - 2 * pixelScale;
    AddSharedFont(atlas, IconFontBytes(), size > 0 ? size : textPixels, config, icon::GlyphRanges());
}

}

bool NamedAccentColour(const std::string& name, uint32_t& colour)
{
    // The desktop's named accents and the colours it shows for them.
    static const std::pair<const char*, uint32_t> kAccents[] = {
        { "blue", 0x3584E4 }, { "teal", 0x2190A4 }, { "green", 0x3A944A }, { "yellow", 0xC88800 },
        { "orange", 0xED5B00 }, { "red", 0xE62D42 }, { "pink", 0xD56199 }, { "purple", 0x9141AC },
        { "slate", 0x6F8396 },
    };
    for (const auto& [accentName, value] : kAccents) {
        if (name == accentName) {
            colour = value;
            return true;
        }
    }
    return false;
}

DesktopLook ReadDesktopLook()
{
    DesktopLook look;
    // Looked for as a shell would, skipping relative PATH entries, so that a gsettings in the
    // current folder is never run.
    std::filesystem::path gsettings = platform::FindOnPath("gsettings");
    if (gsettings.empty())
        return look;
    const auto keys = ReadInterfaceKeys(gsettings);
    std::string value;
    if (ReadInterfaceKey(keys, "color-scheme", value) && (value == "prefer-dark" || value == "prefer-light" || value == "default")) {
        look.darkKnown = true;
        look.dark = value == "prefer-dark";
    }
    // Older desktops say it by the name of their theme only ("Adwaita-dark").
    if (!look.darkKnown && ReadInterfaceKey(keys, "gtk-theme", value) && !value.empty()) {
        look.darkKnown = true;
        look.dark = value.size() >= 5 && value.compare(value.size() - 5, 5, "-dark") == 0;
    }
    if (ReadInterfaceKey(keys, "accent-color", value))
        look.accentKnown = NamedAccentColour(value, look.accent);
    // Only a switch that reads off turns them off: a desktop that can't say leaves them to
    // the program's own setting.
    look.animationsOff = ReadInterfaceKey(keys, "enable-animations", value) && value == "false";
    return look;
}

namespace {

// The desktop's look, read on a worker thread: gsettings takes a while to answer (and up to
// its time-out when the settings service hangs), which the UI thread never waits for. The
// theme uses the last answer; one that comes after the theme was applied applies it again.
struct DesktopLookReading {
    std::mutex lock;
    bool running = false;
    bool answered = false; // `look` holds an answer
    bool news = false;     // an answer differs from what the theme last used
    DesktopLook look;
    DesktopLook used;      // what the theme last used
    std::thread worker;
    ~DesktopLookReading()
    {
        if (worker.joinable())
            worker.join();
    }
};

DesktopLookReading& Reading()
{
    static DesktopLookReading reading;
    return reading;
}

bool SameLook(const DesktopLook& a, const DesktopLook& b)
{
    return a.darkKnown == b.darkKnown && a.dark == b.dark && a.accentKnown == b.accentKnown && a.accent == b.accent
        && a.animationsOff == b.animationsOff;
}

// The look to build the theme from now: the last answer, or nothing known before the first.
DesktopLook UsedDesktopLook()
{
    DesktopLookReading& reading = Reading();
    std::lock_guard<std::mutex> hold(reading.lock);
    reading.used = reading.look;
    reading.news = false;
    return reading.used;
}

}

void StartReadingDesktopLook()
{
    DesktopLookReading& reading = Reading();
    std::lock_guard<std::mutex> hold(reading.lock);
    if (reading.running || reading.answered)
        return;
    reading.running = true;
    reading.worker = std::thread([&reading] {
        DesktopLook look = ReadDesktopLook();
        {
            std::lock_guard<std::mutex> hold(reading.lock);
            reading.look = look;
            reading.answered = true;
            if (!SameLook(look, reading.used))
                reading.news = true;
            reading.running = false;
        }
        WakeUiThread();
    });
}

bool DesktopLookChanged()
{
    DesktopLookReading& reading = Reading();
    std::lock_guard<std::mutex> hold(reading.lock);
    return reading.news;
}

bool DesktopAnimationsOff()
{
    DesktopLookReading& reading = Reading();
    std::lock_guard<std::mutex> hold(reading.lock);
    return reading.answered && reading.look.animationsOff;
}

float UiFontSizeFromMenuHeight(int height)
{
    int magnitude = std::abs(height);
    if (magnitude == 0)
        magnitude = 12;
    return std::clamp((float)magnitude * 1.33f, 12.0f, 32.0f);
}

const ImWchar* UiTextGlyphRanges()
{
    return kTextRanges;
}

BuiltUiFonts AddUiFonts(ImFontAtlas& atlas, float pixelScale)
{
    if (!std::isfinite(pixelScale) || pixelScale <= 0)
        pixelScale = 1.0f;
    BuiltUiFonts built;
    built.pixelScale = pixelScale;
    // The desktop has no menu font of its own to size from; the usual Windows menu height
    // gives the size the layouts were drawn for.
    built.fontSize = UiFontSizeFromMenuHeight(12);
    float pixels = std::floor(built.fontSize * pixelScale + 0.5f);

    atlas.Clear();

    BuiltUiFonts& fonts = built;
    fonts.regular = AddTextFont(atlas, platform::UiFontFile(false), pixels);
    if (!fonts.regular) {
        ImFontConfig config;
        config.SizePixels = pixels;
        fonts.regular = atlas.AddFontDefault(&config);
    }
    MergeIcons(atlas, pixels, pixelScale);

    fonts.bold = AddTextFont(atlas, platform::UiFontFile(true), pixels);
    if (fonts.bold)
        MergeIcons(atlas, pixels, pixelScale);
    else
        fonts.bold = fonts.regular;

    fonts.code = AddTextFont(atlas, platform::CodeFontFile(), pixels);
    if (!fonts.code)
        fonts.code = fonts.regular;

    // The About window's title.
    built.title = AddTextFont(atlas, platform::UiFontFile(true), std::floor(pixels * 1.6f + 0.5f));

    // The toolbar's large icons, drawn in place of pictures.
    if (icon::FontData()) {
        ImFontConfig config;
        config.PixelSnapH = true;
        built.toolbarIcons = AddSharedFont(atlas, IconFontBytes(), std::floor(28 * pixelScale), config, icon::GlyphRanges());
    }
    return built;
}

BuiltUiFonts BuildUiFonts(ImFontAtlas& atlas, float pixelScale)
{
    BuiltUiFonts built = AddUiFonts(atlas, pixelScale);
    // Built here, so the atlas is ready before the first frame whatever the renderer does.
    atlas.Build();
    return built;
}

BuiltUiFonts BuildUiFonts(ImFontAtlas& atlas, float pixelScale, const std::filesystem::path& cacheFile, std::string& toSave)
{
    BuiltUiFonts built = AddUiFonts(atlas, pixelScale);
    built.fromCache = BuildFontAtlasCached(atlas, cacheFile, toSave) == FontAtlasSource::Cache;
    return built;
}

void InstallUiFonts(UiFonts& fonts, const BuiltUiFonts& built)
{
    ui::fontSize = built.fontSize;
    fonts.regular = built.regular;
    fonts.bold = built.bold;
    fonts.code = built.code;
    ui::titleFont = built.title;
    ui::toolbarIconFont = built.toolbarIcons;
    ImGui::GetIO().FontDefault = built.regular;
    fontsScale = built.pixelScale;
}

void LoadUiFonts(UiFonts& fonts, float pixelScale)
{
    ImGui::GetIO().FontDefault = nullptr;
    InstallUiFonts(fonts, BuildUiFonts(*ImGui::GetIO().Fonts, pixelScale));
}

bool BuildThemeStyle(int theme, int accent, uint32_t brand, float dpiScale, float uiScale, const DesktopLook& desktop)
{
    if (!std::isfinite(dpiScale) || dpiScale <= 0)
        dpiScale = 1.0f;
    if (!std::isfinite(uiScale) || uiScale <= 0)
        uiScale = 1.0f;

    // 1. Dark or light.
    bool dark = theme == 2 || (theme == 0 && desktop.darkKnown && desktop.dark);
    ui::darkTheme = dark;

    // 2-3. The accent, softened: a quarter of the way to white in the dark theme, a tenth of
    // the way to black in the light one.
    uint32_t rgb = brand;
    if (accent == 1 && desktop.accentKnown)
        rgb = desktop.accent;
    float channels[3] = { (float)((rgb >> 16) & 0xFF) / 255.0f, (float)((rgb >> 8) & 0xFF) / 255.0f, (float)(rgb & 0xFF) / 255.0f };
    float target = dark ? 1.0f : 0.0f, share = dark ? 0.25f : 0.1f;
    for (int i = 0; i < 3; ++i)
        ui::accentColour[(size_t)i] = channels[i] + (target - channels[i]) * share;
    ui::accentColour[3] = 1.0f;
    const auto& a = ui::accentColour;

    // 4. A new style from the library's own colours.
    ImGuiStyle style;
    if (dark)
        ImGui::StyleColorsDark(&style);
    else
        ImGui::StyleColorsLight(&style);

    // 5. Sizes before scaling.
    style.WindowPadding = ImVec2(10, 10);
    style.WindowRounding = 8;
    style.WindowBorderSize = 1;
    style.WindowTitleAlign = ImVec2(0, 0.5f);
    style.WindowMenuButtonPosition = ImGuiDir_None;
    style.ChildRounding = 6;
    style.ChildBorderSize = 1;
    style.PopupRounding = 8;
    style.PopupBorderSize = 1;
    style.FramePadding = ImVec2(10, 5);
    style.FrameRounding = 4;
    style.FrameBorderSize = 1;
    style.ItemSpacing = ImVec2(8, 6);
    style.ItemInnerSpacing = ImVec2(6, 4);
    style.ScrollbarSize = 12;
    style.ScrollbarRounding = 6;
    style.GrabMinSize = 12;
    style.GrabRounding = 4;
    style.TabRounding = 4;
    style.TabBorderSize = 0;
    float tabBarBorder = 1, dockingSeparator = 2; // the dock layer's

    // 6. Colours. The newer library's tab names map onto 1.86's: selected = active, dimmed =
    // unfocused; its docking and cursor colours go to our own widgets.
    ImVec4* c = style.Colors;
    ImVec4 clear(0, 0, 0, 0);
    ImVec4 accentColour = WithAlpha(a, 1.0f);
    c[ImGuiCol_Text] = Grey(dark ? 255 : 26);
    c[ImGuiCol_TextDisabled] = Grey(dark ? 138 : 154);
    c[ImGuiCol_WindowBg] = c[ImGuiCol_TabActive] = c[ImGuiCol_TabUnfocusedActive] = Grey(dark ? 39 : 249);
    c[ImGuiCol_ChildBg] = c[ImGuiCol_BorderShadow] = c[ImGuiCol_ScrollbarBg] = c[ImGuiCol_ResizeGrip] = clear;
    c[ImGuiCol_TableRowBg] = clear;
    c[ImGuiCol_PopupBg] = Grey(dark ? 44 : 252);
    c[ImGuiCol_Border] = c[ImGuiCol_Separator] = c[ImGuiCol_TableBorderStrong] = c[ImGuiCol_TableBorderLight] = Grey(dark ? 58 : 218);
    c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = Grey(dark ? 45 : 255);
    c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_ButtonHovered] = c[ImGuiCol_TabHovered] = Grey(dark ? 53 : 240);
    c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ButtonActive] = Grey(dark ? 41 : 232);
    c[ImGuiCol_TitleBg] = c[ImGuiCol_TitleBgActive] = c[ImGuiCol_TitleBgCollapsed] = c[ImGuiCol_MenuBarBg]
        = c[ImGuiCol_Tab] = c[ImGuiCol_TabUnfocused] = c[ImGuiCol_TableHeaderBg] = Grey(dark ? 32 : 243);
    c[ImGuiCol_ScrollbarGrab] = Grey(dark ? 90 : 189);
    c[ImGuiCol_ScrollbarGrabHovered] = Grey(dark ? 110 : 168);
    c[ImGuiCol_ScrollbarGrabActive] = Grey(dark ? 128 : 148);
    c[ImGuiCol_CheckMark] = c[ImGuiCol_SliderGrab] = c[ImGuiCol_SliderGrabActive] = c[ImGuiCol_SeparatorHovered]
        = c[ImGuiCol_SeparatorActive] = c[ImGuiCol_ResizeGripActive] = c[ImGuiCol_DragDropTarget]
        = c[ImGuiCol_NavHighlight] = accentColour;
    c[ImGuiCol_Header] = WithAlpha(a, dark ? 0.28f : 0.22f);
    c[ImGuiCol_HeaderHovered] = WithAlpha(a, dark ? 0.2f : 0.14f);
    c[ImGuiCol_HeaderActive] = WithAlpha(a, dark ? 0.36f : 0.3f);
    c[ImGuiCol_ResizeGripHovered] = WithAlpha(a, 0.6f);
    c[ImGuiCol_TextSelectedBg] = WithAlpha(a, 0.4f);
    c[ImGuiCol_TableRowBgAlt] = dark ? ImVec4(1, 1, 1, 0.025f) : ImVec4(0, 0, 0, 0.02f);
    ui::themeColours.tabSelectedOverline = accentColour;
    ui::themeColours.tabDimmedSelectedOverline = clear;
    ui::themeColours.dockingPreview = WithAlpha(a, 0.45f);
    ui::themeColours.dockingEmptyBg = Grey(dark ? 26 : 230);
    ui::themeColours.inputTextCursor = c[ImGuiCol_Text];

    // 7. Every size scaled by the DPI and the text size.
    float scale = dpiScale * uiScale;
    style.ScaleAllSizes(scale);
    ui::tabBarBorderSize = std::floor(tabBarBorder * scale + 0.5f);
    ui::dockingSeparatorSize = std::floor(dockingSeparator * scale + 0.5f);

    // 8-9. Fonts are made at their scaled size (LoadUiFonts), so they aren't scaled again.
    style.Alpha = 1.0f;
    ImGui::GetStyle() = style;
    return dark;
}

bool BuildThemeStyle(int theme, int accent, uint32_t brand, float dpiScale, float uiScale)
{
    DesktopLook desktop;
    if (theme == 0 || accent == 1) {
        // Read once a run; until the answer comes the theme is built without it.
        desktop = UsedDesktopLook();
        StartReadingDesktopLook();
    }
    return BuildThemeStyle(theme, accent, brand, dpiScale, uiScale, desktop);
}

void ApplyTheme(App& app)
{
    {
        // Whatever the desktop said is taken up now (or isn't asked for by these choices).
        DesktopLookReading& reading = Reading();
        std::lock_guard<std::mutex> hold(reading.lock);
        reading.news = false;
    }
    if (ImGui::GetCurrentContext()) {
        float s = app.host ? app.host->DpiScale() : 1.0f;
        float uiScale = app.settings.ui_scale;
        if (!std::isfinite(uiScale) || uiScale <= 0)
            uiScale = 1.0f;
        bool dark = BuildThemeStyle(app.settings.theme, app.settings.accent, kBrandColour, s, uiScale);

        // A new scale makes new glyphs. This runs between frames (the frame function applies
        // the theme before the UI library's frame starts), never inside one.
        float pixelScale = s * uiScale;
        if (app.uiFonts.regular && std::fabs(pixelScale - fontsScale) > 0.001f) {
            LoadUiFonts(app.uiFonts, pixelScale);
            app.pageFonts.ForgetGuiFonts(); // the atlas was cleared
            if (ImGui::GetIO().BackendRendererUserData) {
                ImGui_ImplOpenGL3_DestroyFontsTexture();
                CreateFontTexture();
                if (app.host)
                    app.host->FontTextureChanged();
            }
        }

        if (app.host) {
            const ImVec4* c = ImGui::GetStyle().Colors;
            auto rgb = [](const ImVec4& v) {
                auto channel = [](float f) { return (uint32_t)(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f); };
                return (channel(v.x) << 16) | (channel(v.y) << 8) | channel(v.z);
            };
            app.host->SetDarkTitleBar(dark);
            app.host->SetTitleBarColours(rgb(c[ImGuiCol_WindowBg]), rgb(c[ImGuiCol_Text]), rgb(c[ImGuiCol_Border]));
        }
        if (ui::DockLayer* layer = ui::DockLayer::Current()) {
            layer->separatorSize = ui::dockingSeparatorSize;
            layer->tabBarBorderSize = ui::tabBarBorderSize;
        }
    }
    app.themeChanged = false;
}

bool AnimationsWanted(App& app)
{
    return app.settings.animations && !(app.host && app.host->AnimationsOff());
}

}
