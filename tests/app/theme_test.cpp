#include "app/app.h"
#include "app/icon_font.h"
#include "app/theme.h"
#include "platform/font_files.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"
#include "test_host.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <string>
#include <thread>
#include <vector>

using namespace qm;

namespace {

ImVec4 Colour(ImGuiCol which)
{
    return ImGui::GetStyle().Colors[which];
}

void ExpectGrey(ImGuiCol which, int grey)
{
    ImVec4 c = Colour(which);
    EXPECT_NEAR(c.x * 255, grey, 0.01) << which;
    EXPECT_NEAR(c.y * 255, grey, 0.01) << which;
    EXPECT_NEAR(c.z * 255, grey, 0.01) << which;
    EXPECT_FLOAT_EQ(c.w, 1.0f) << which;
}

// PATH holds a folder with a gsettings of our own for as long as the object lives.
class FakeGsettings {
public:
    explicit FakeGsettings(const std::string& script)
    {
        std::string path = (folder.Path() / "gsettings").string();
        std::ofstream(path) << "#!/bin/sh\n" << script;
        chmod(path.c_str(), 0755);
        if (const char* old = std::getenv("PATH"))
            saved = old;
        setenv("PATH", (folder.Path().string() + ":" + saved).c_str(), 1);
    }
    ~FakeGsettings() { setenv("PATH", saved.c_str(), 1); }

private:
    test::TempDir folder;
    std::string saved;
};

// A gsettings script that answers the interface schema's listing with `lines` ("key value"
// each) and fails every other question.
std::string InterfaceListing(const std::vector<std::string>& lines)
{
    std::string script = "[ \"$1 $2\" = 'list-recursively org.gnome.desktop.interface' ] || exit 1\n";
    for (const std::string& line : lines)
        script += "echo \"org.gnome.desktop.interface " + line + "\"\n";
    return script;
}

}

TEST(Theme, FontSizeFromTheMenuFontHeight)
{
    EXPECT_NEAR(UiFontSizeFromMenuHeight(-12), 15.96f, 1e-4);
    EXPECT_NEAR(UiFontSizeFromMenuHeight(-20), 26.6f, 1e-4);
    EXPECT_FLOAT_EQ(UiFontSizeFromMenuHeight(-30), 32.0f);
    EXPECT_NEAR(UiFontSizeFromMenuHeight(0), 15.96f, 1e-4);
    EXPECT_FLOAT_EQ(UiFontSizeFromMenuHeight(5), 12.0f);
}

TEST(Theme, DarkOrLightFromTheChoiceAndTheDesktop)
{
    test::ImGuiContextScope context;
    DesktopLook dark;
    dark.darkKnown = true;
    dark.dark = true;
    DesktopLook unknown;
    struct Case {
        int theme;
        const DesktopLook& desktop;
        bool dark;
    };
    const Case cases[] = {
        { 2, unknown, true },
        { 1, dark, false },
        { 0, dark, true },
        { 0, unknown, false }, // nothing read: light
        { 7, dark, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BuildThemeStyle(c.theme, 0, kBrandColour, 1, 1, c.desktop), c.dark) << c.theme;
        EXPECT_EQ(ui::darkTheme, c.dark);
        ExpectGrey(ImGuiCol_WindowBg, c.dark ? 39 : 249);
        ExpectGrey(ImGuiCol_Text, c.dark ? 255 : 26);
    }
}

TEST(Theme, AccentIsSoftenedTowardsTheBackground)
{
    test::ImGuiContextScope context;
    DesktopLook desktop;
    desktop.accentKnown = true;
    desktop.accent = 0x0078D7; // red 0, green 120, blue 215

    BuildThemeStyle(1, 1, kBrandColour, 1, 1, desktop);
    EXPECT_NEAR(ui::accentColour[0] * 255, 0, 1e-3);
    EXPECT_NEAR(ui::accentColour[1] * 255, 108, 1e-3);
    EXPECT_NEAR(ui::accentColour[2] * 255, 193.5, 1e-3);
    EXPECT_FLOAT_EQ(ui::accentColour[3], 1);

    // The brand colour in the dark theme: a quarter of the way to white.
    BuildThemeStyle(2, 0, kBrandColour, 1, 1, desktop);
    EXPECT_NEAR(ui::accentColour[0], 0.25, 1e-4);
    EXPECT_NEAR(ui::accentColour[1], 0.6265, 1e-4);
    EXPECT_NEAR(ui::accentColour[2], 0.5324, 1e-4);
    ImVec4 header = Colour(ImGuiCol_Header);
    EXPECT_FLOAT_EQ(header.x, ui::accentColour[0]);
    EXPECT_FLOAT_EQ(header.w, 0.28f);
    EXPECT_FLOAT_EQ(Colour(ImGuiCol_CheckMark).w, 1.0f);
    EXPECT_FLOAT_EQ(ui::themeColours.dockingPreview.w, 0.45f);

    // Accent 1 with nothing the desktop says keeps the brand colour.
    BuildThemeStyle(1, 1, kBrandColour, 1, 1, DesktopLook());
    EXPECT_NEAR(ui::accentColour[1], 128 / 255.0 * 0.9, 1e-4);
}

TEST(Theme, SizesScaleByDpiAndTextSizeFromScratch)
{
    test::ImGuiContextScope context;
    BuildThemeStyle(1, 0, kBrandColour, 1.5f, 1.5f, DesktopLook());
    const ImGuiStyle& style = ImGui::GetStyle();
    EXPECT_FLOAT_EQ(style.WindowRounding, 18);    // 8 x 2.25
    EXPECT_FLOAT_EQ(style.ScrollbarSize, 27);     // 12 x 2.25
    EXPECT_FLOAT_EQ(style.GrabMinSize, 27);
    EXPECT_FLOAT_EQ(style.FrameRounding, 9);
    EXPECT_FLOAT_EQ(ui::dockingSeparatorSize, 5); // 2 x 2.25, to whole pixels
    // Built again, nothing is scaled twice.
    BuildThemeStyle(1, 0, kBrandColour, 1.5f, 1.5f, DesktopLook());
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowRounding, 18);
    // A text size that isn't a number counts as 100 %.
    BuildThemeStyle(1, 0, kBrandColour, 1, NAN, DesktopLook());
    EXPECT_FLOAT_EQ(ImGui::GetStyle().WindowRounding, 8);
    EXPECT_FLOAT_EQ(ImGui::GetStyle().FramePadding.x, 10);
    EXPECT_EQ(ImGui::GetStyle().WindowMenuButtonPosition, ImGuiDir_None);
}

TEST(Theme, DesktopLookFromGsettings)
{
    {
        FakeGsettings fake(InterfaceListing({ "can-change-accels false", "color-scheme 'prefer-dark'", "accent-color 'teal'",
            "gtk-theme 'Adwaita'" }));
        DesktopLook look = ReadDesktopLook();
        EXPECT_TRUE(look.darkKnown);
        EXPECT_TRUE(look.dark);
        EXPECT_TRUE(look.accentKnown);
        EXPECT_EQ(look.accent, 0x2190A4u);
        EXPECT_FALSE(look.animationsOff); // a desktop that can't say leaves them on
    }
    // The desktop's animation switch: only "false" turns them off.
    for (auto [answer, off] : { std::pair { "false", true }, std::pair { "true", false }, std::pair { "'false'", true } }) {
        FakeGsettings fake(InterfaceListing({ std::string("enable-animations ") + answer }));
        EXPECT_EQ(ReadDesktopLook().animationsOff, off) << answer;
    }
    {
        // An older desktop: only the theme's name, and no accent.
        FakeGsettings fake(InterfaceListing({ "gtk-theme 'Adwaita-dark'", "enable-animations true" }));
        DesktopLook look = ReadDesktopLook();
        EXPECT_TRUE(look.darkKnown);
        EXPECT_TRUE(look.dark);
        EXPECT_FALSE(look.accentKnown);
    }
    {
        FakeGsettings fake(InterfaceListing({ "color-scheme 'default'", "accent-color 'default'", "gtk-theme 'default'" }));
        DesktopLook look = ReadDesktopLook();
        EXPECT_TRUE(look.darkKnown);
        EXPECT_FALSE(look.dark);
        EXPECT_FALSE(look.accentKnown); // 'default' names no accent
    }
    {
        // Only the interface schema's own lines count, each key by its whole name; a line without
        // a value says nothing.
        FakeGsettings fake(InterfaceListing({ "color-scheme-old 'prefer-dark'", "accent-color", "enable-animations" })
            + "echo \"org.gnome.desktop.interface.child color-scheme 'prefer-dark'\"\n"
            + "echo \"org.gnome.desktop.interfaces gtk-theme 'Adwaita-dark'\"\n");
        DesktopLook look = ReadDesktopLook();
        EXPECT_FALSE(look.darkKnown);
        EXPECT_FALSE(look.accentKnown);
        EXPECT_FALSE(look.animationsOff);
    }
    {
        // A desktop without the schema: gsettings fails, whatever it printed.
        FakeGsettings fake("echo \"org.gnome.desktop.interface color-scheme 'prefer-dark'\"\necho 'No such schema' >&2\nexit 1\n");
        DesktopLook look = ReadDesktopLook();
        EXPECT_FALSE(look.darkKnown);
        EXPECT_FALSE(look.accentKnown);
    }
    uint32_t colour = 0;
    EXPECT_FALSE(NamedAccentColour("chartreuse", colour));
}

TEST(Theme, GsettingsIsNeverTakenFromTheCurrentFolder)
{
    // A gsettings in the current folder and in a folder below it, reached only through
    // relative PATH entries (which would run whatever the current folder holds): never used.
    test::TempDir folder;
    std::filesystem::create_directory(folder / "bin");
    for (const char* name : { "gsettings", "bin/gsettings" }) {
        std::string path = (folder / name).string();
        std::ofstream(path) << "#!/bin/sh\n" << InterfaceListing({ "color-scheme 'prefer-dark'" });
        chmod(path.c_str(), 0755);
    }
    const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    const std::filesystem::path savedFolder = std::filesystem::current_path();
    std::filesystem::current_path(folder.Path());
    for (const char* path : { ".", ":bin", "bin:." }) {
        setenv("PATH", path, 1);
        DesktopLook look = ReadDesktopLook();
        EXPECT_FALSE(look.darkKnown) << path;
        EXPECT_FALSE(look.accentKnown) << path;
    }
    // The same program through an absolute entry is used.
    setenv("PATH", folder.Path().string().c_str(), 1);
    EXPECT_TRUE(ReadDesktopLook().dark);
    std::filesystem::current_path(savedFolder);
    setenv("PATH", savedPath.c_str(), 1);
}

TEST(Theme, FontsLoadAtTheScaleWithOnlyTheUsedIcons)
{
    test::ImGuiContextScope context;
    UiFonts fonts;
    LoadUiFonts(fonts, 1.0f);
    ASSERT_TRUE(fonts.regular && fonts.bold && fonts.code);
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
    EXPECT_FLOAT_EQ(fonts.regular->FontSize, 16); // 15.96 to whole pixels
    EXPECT_NE(fonts.bold, fonts.regular);
    EXPECT_NE(fonts.code, fonts.regular);
    EXPECT_TRUE(fonts.regular->FindGlyphNoFallback(0x26A0)); // the warning sign of failed runs
    if (icon::FontData()) {
        EXPECT_TRUE(fonts.regular->FindGlyphNoFallback(0xE151)); // search, merged into the text font
        EXPECT_TRUE(fonts.bold->FindGlyphNoFallback(0xE151));
        EXPECT_FALSE(fonts.regular->FindGlyphNoFallback(0xE152)); // an icon the program doesn't draw
        EXPECT_FALSE(fonts.code->FindGlyphNoFallback(0xE151));
        const ImFontGlyph* glyph = fonts.regular->FindGlyphNoFallback(0xE151);
        EXPECT_GE(glyph->AdvanceX, 16); // a square cell at least
    }

    LoadUiFonts(fonts, 2.0f);
    EXPECT_FLOAT_EQ(fonts.regular->FontSize, 32);
}

// The font files are read once and shared: atlases at two scales point at the same bytes, the
// bold face serves the bold text and the About title, the icons are the program's own data,
// and no atlas owns (and so frees) any of them.
TEST(Theme, AtlasesShareTheFontFilesBytes)
{
    ImFontAtlas small, large;
    const BuiltUiFonts smallFonts = AddUiFonts(small, 1.0f);
    const BuiltUiFonts largeFonts = AddUiFonts(large, 2.0f);
    if (!smallFonts.title)
        GTEST_SKIP() << "no UI font installed";
    ASSERT_EQ(small.ConfigData.Size, large.ConfigData.Size);
    std::vector<const void*> distinct;
    for (int i = 0; i < small.ConfigData.Size; ++i) {
        const ImFontConfig& a = small.ConfigData[i];
        const ImFontConfig& b = large.ConfigData[i];
        EXPECT_FALSE(a.FontDataOwnedByAtlas) << i;
        EXPECT_EQ(a.FontData, b.FontData) << i;
        if (a.MergeMode || a.DstFont == smallFonts.toolbarIcons) {
            EXPECT_EQ(a.FontData, icon::FontData()) << i;
        }
        if (std::find(distinct.begin(), distinct.end(), a.FontData) == distinct.end())
            distinct.push_back(a.FontData);
    }
    EXPECT_LE(distinct.size(), icon::FontData() ? 4u : 3u); // regular, bold, code, icons
    const auto faceOf = [&](const ImFont* font) -> const ImFontConfig* {
        for (const ImFontConfig& config : small.ConfigData) {
            if (config.DstFont == font && !config.MergeMode)
                return &config;
        }
        return nullptr;
    };
    ASSERT_TRUE(faceOf(smallFonts.title) && faceOf(smallFonts.bold) && faceOf(smallFonts.regular));
    EXPECT_EQ(faceOf(smallFonts.title)->FontData, faceOf(smallFonts.bold)->FontData);
    // Named as the UI library names a face it reads from a file.
    EXPECT_STREQ(faceOf(smallFonts.regular)->Name,
        (std::filesystem::path(platform::UiFontFile(false)).filename().string() + ", 16px").c_str());
    // Both build, each from the shared bytes.
    EXPECT_TRUE(small.Build());
    EXPECT_TRUE(large.Build());
    EXPECT_FLOAT_EQ(largeFonts.regular->FontSize, 32);
}

// Names and texts of a class in the section text pane and the lists: every letter of them is
// in the interface's fonts, and a character beyond them (an emoji) shows the replacement mark.
TEST(Theme, InterfaceFontsHoldGreekCyrillicAndTheReplacementMark)
{
    test::ImGuiContextScope context;
    UiFonts fonts;
    LoadUiFonts(fonts, 1.0f);
    ASSERT_TRUE(fonts.regular && fonts.bold && fonts.code);
    const char* texts[] = {
        "\xCE\x91\xCE\xBB\xCE\xAD\xCE\xBE\xCE\xB7\xCF\x82",         // Αλέξης
        "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9", // Дмитрий
        "\xC3\x81ngel \xC5\xB5 \xE1\xBA\x83",           // Ángel ŵ ẃ
        "\xE2\x80\x9C\xE2\x80\x94\xE2\x80\xA6\xE2\x82\xAC",         // “—…€
    };
    for (ImFont* font : { fonts.regular, fonts.bold, fonts.code }) {
        for (const char* text : texts) {
            for (const char* at = text; *at;) {
                unsigned int c = 0;
                at += ImTextCharFromUtf8(&c, at, nullptr);
                EXPECT_TRUE(font->FindGlyphNoFallback(ImWchar(c))) << font->GetDebugName() << " U+" << std::hex << c;
            }
        }
        // An emoji is beyond what the UI library can hold: the mark, never nothing or "?".
        unsigned int emoji = 0;
        ImTextCharFromUtf8(&emoji, "\xF0\x9F\x98\x80", nullptr);
        EXPECT_EQ(font->FindGlyph(ImWchar(emoji)), font->FindGlyphNoFallback(0xFFFD)) << font->GetDebugName();
        EXPECT_TRUE(font->FindGlyphNoFallback(0xFFFD)) << font->GetDebugName();
    }
}

TEST(Theme, ApplyThemeLoadsTheFontsAgainWhenTheTextSizeChanges)
{
    test::TempHome home;
    test::ImGuiContextScope context;
    test::TestHost host;
    App app;
    app.host = &host;
    LoadUiFonts(app.uiFonts, 1.0f);
    app.settings.theme = 2;
    app.themeChanged = true;
    ApplyTheme(app);
    EXPECT_FALSE(app.themeChanged);
    EXPECT_TRUE(ui::darkTheme);
    EXPECT_FLOAT_EQ(app.uiFonts.regular->FontSize, 16);

    app.settings.ui_scale = 1.5f;
    ApplyTheme(app);
    EXPECT_FLOAT_EQ(app.uiFonts.regular->FontSize, 24);
    EXPECT_TRUE(ImGui::GetIO().Fonts->IsBuilt());
    EXPECT_EQ(ImGui::GetIO().FontDefault, app.uiFonts.regular);
}

TEST(Theme, TheDesktopsLookIsAskedOffTheUiThreadAndTakenWhenItComes)
{
    // A gsettings that answers only when the test lets it (a FIFO it reads from): the theme is
    // built without the answer meanwhile, and again, dark, once the answer has come.
    test::TempHome home;
    test::TempDir gate;
    const std::string fifo = (gate / "answer").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    FakeGsettings fake("read answer < '" + fifo + "'\n" + InterfaceListing({ "color-scheme '$answer'" }));
    test::ImGuiContextScope context;
    test::TestHost host;
    App app;
    app.host = &host;
    LoadUiFonts(app.uiFonts, 1.0f);
    app.settings.theme = 0;
    ApplyTheme(app);
    EXPECT_FALSE(ui::darkTheme);
    EXPECT_FALSE(DesktopLookChanged());

    std::ofstream(fifo) << "prefer-dark\n";
    const auto deadline = test::WaitDeadline();
    while (!DesktopLookChanged() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(DesktopLookChanged());
    ApplyTheme(app);
    EXPECT_TRUE(ui::darkTheme);
    EXPECT_FALSE(DesktopLookChanged());
    // Asked once a run: the answer is kept for the next time the theme is built.
    app.settings.theme = 1;
    ApplyTheme(app);
    app.settings.theme = 0;
    ApplyTheme(app);
    EXPECT_TRUE(ui::darkTheme);
}

TEST(Theme, AnimationsFollowTheSettingAndTheDesktop)
{
    test::TempHome home;
    App app;
    app.settings.animations = true;
    EXPECT_TRUE(AnimationsWanted(app));
    app.settings.animations = false;
    EXPECT_FALSE(AnimationsWanted(app));
}
