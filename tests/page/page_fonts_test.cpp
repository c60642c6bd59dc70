// The UI thread's font library and its screen fonts, headless: fonts asked for during a frame
// wait for the atlas until the frame has ended, and hold the characters a school's reports use.

#include "app/app.h"
#include "app/frame.h"
#include "page/page_fonts.h"
#include "../app/test_host.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using qm::PageFonts;
using qm::test::ImGuiContextScope;

namespace {

class ScreenFonts : public ::testing::Test {
protected:
    void SetUp() override
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
    }
    void BeginFrame() { ImGui::NewFrame(); }
    void EndFrame() { ImGui::Render(); }

    ImGuiContextScope context;
    PageFonts fonts;
};

TEST_F(ScreenFonts, AFontAskedForDuringAFrameIsMadeBetweenFramesWithoutTouchingTheLockedAtlas)
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    int font = fonts.FindFont("Liberation Serif", false, true);
    ASSERT_GE(font, 0);
    int atlasFonts = atlas.Fonts.Size;

    BeginFrame();
    ASSERT_TRUE(atlas.Locked);
    // Asked twice in the frame: null meanwhile, queued once, and the atlas left as it was.
    EXPECT_EQ(fonts.GuiFont(font), nullptr);
    EXPECT_EQ(fonts.GuiFont(font), nullptr);
    EXPECT_TRUE(fonts.HasQueuedGuiFonts());
    EXPECT_FALSE(fonts.AddQueuedGuiFonts(atlas)); // refused while locked
    EXPECT_EQ(atlas.Fonts.Size, atlasFonts);
    EXPECT_TRUE(fonts.HasQueuedGuiFonts());
    EndFrame();

    // Between frames the queue goes into the atlas, which is built at once.
    ASSERT_FALSE(atlas.Locked);
    EXPECT_TRUE(fonts.AddQueuedGuiFonts(atlas));
    EXPECT_FALSE(fonts.HasQueuedGuiFonts());
    EXPECT_EQ(atlas.Fonts.Size, atlasFonts + 1);
    EXPECT_TRUE(atlas.IsBuilt());
    EXPECT_FALSE(fonts.AddQueuedGuiFonts(atlas)); // nothing more to add

    BeginFrame();
    ImFont* made = fonts.GuiFont(font);
    ASSERT_NE(made, nullptr);
    EXPECT_FALSE(fonts.HasQueuedGuiFonts());
    EXPECT_EQ(made->FontSize, PageFonts::kGuiFontPixels);
    EXPECT_EQ(std::string(made->GetDebugName()), fonts.Fonts()[size_t(font)]->name.substr(0, 39));
    // The next frame draws with it.
    ImGui::Begin("Page");
    ImGui::PushFont(made);
    ImGui::TextUnformatted("Da iawn, Dafydd \xE2\x80\x93 \xC5\xB5 \xC5\xB7 \xE2\x82\xAC");
    ImGui::PopFont();
    ImGui::End();
    EndFrame();
    // The atlas keeps a copy of its own: the library's bytes are neither taken nor freed.
    const ImFontConfig* own = nullptr;
    for (const ImFontConfig& config : atlas.ConfigData)
        if (config.DstFont == made && !config.MergeMode)
            own = &config;
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own->FontData, fonts.Fonts()[size_t(font)]->bytes.data());
    EXPECT_EQ(own->FontDataSize, int(fonts.Fonts()[size_t(font)]->bytes.size()));
}

TEST_F(ScreenFonts, ScreenFontsHoldWelshLettersDashesBulletsTheEuroAndTheInsertMenusCharacters)
{
    int font = fonts.FindFont("DejaVu Sans", false, false);
    ASSERT_GE(font, 0);
    EXPECT_EQ(fonts.GuiFont(font), nullptr);
    ASSERT_TRUE(fonts.AddQueuedGuiFonts(*ImGui::GetIO().Fonts));
    ImFont* made = fonts.GuiFont(font);
    ASSERT_NE(made, nullptr);
    const ImWchar wanted[] = {
        0x0174, 0x0175, 0x0176, 0x0177,         // Ŵ ŵ Ŷ ŷ
        0x1E80, 0x1E81, 0x1E82, 0x1E83, 0x1E84, 0x1E85, 0x1EF2, 0x1EF3, // Welsh ẀẁẂẃẄẅỲỳ
        0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2026, // – — ‘ ’ “ ” • …
        0x20AC, 0x00A3,                         // € £
        0x0152, 0x0153, 0x0141, 0x015A, 0x0219, // other European letters
        0x060C,                                 // the Arabic comma
        // The Insert menu's groups.
        0x00C0, 0x00C8, 0x00CC, 0x00D2, 0x00D9, 0x00E0, 0x00E8, 0x00EC, 0x00F2, 0x00F9,
        0x00C1, 0x00C9, 0x00CD, 0x00D3, 0x00DA, 0x00DD, 0x00E1, 0x00E9, 0x00ED, 0x00F3, 0x00FA, 0x00FD,
        0x00C2, 0x00CA, 0x00CE, 0x00D4, 0x00DB, 0x00E2, 0x00EA, 0x00EE, 0x00F4, 0x00FB,
        0x00C3, 0x00D1, 0x00D5, 0x00E3, 0x00F1, 0x00F5,
        0x00C4, 0x00CB, 0x00CF, 0x00D6, 0x00DC, 0x00E4, 0x00EB, 0x00EF, 0x00F6, 0x00FC, 0x00FF,
        0x00A1, 0x00BF, 0x00C7, 0x00E7, 0x00DF, 0x00BA, 0x00AA, 0x00D8, 0x00F8, 0x00C5, 0x00E5,
        0x00C6, 0x00E6, 0x00DE, 0x00FE, 0x00D0, 0x00F0, 0x00AB, 0x00BB,
        0x00A2, 0x00A3, 0x00A5, 0x00A4, 0x20AC,
        0x00F7, 0x00B0, 0x00AC, 0x00B1, 0x00B5, 0x00BC, 0x00BD, 0x00BE, 0x00D7,
        0x00A9, 0x00AE, 0x00A7, 0x00B6, 0x2022, 0x2013, 0x2014,
    };
    for (ImWchar c : wanted)
        EXPECT_NE(made->FindGlyphNoFallback(c), nullptr) << "U+" << std::hex << int(c);
    // A character the ranges leave out falls back as before.
    EXPECT_EQ(made->FindGlyphNoFallback(0x4E00), nullptr);
}

// What the page fonts print of a class's names and texts is on screen too: Greek, Cyrillic,
// Latin Extended and the punctuation and symbols, in each of the report fonts' stand-ins and at
// each size; anything else (an emoji) is the replacement mark, never a blank.
TEST_F(ScreenFonts, ScreenFontsHoldGreekCyrillicAndShowTheReplacementMarkForTheRest)
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const char* texts[] = {
        "\xCE\x91\xCE\xBB\xCE\xAD\xCE\xBE\xCE\xB7\xCF\x82",         // Αλέξης
        "\xCE\xA3\xCF\x89\xCF\x84\xCE\xAE\xCF\x81\xCE\xB7\xCF\x82", // Σωτήρης
        "\xD0\x94\xD0\xBC\xD0\xB8\xD1\x82\xD1\x80\xD0\xB8\xD0\xB9", // Дмитрий
        "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0 \xD0\x87\xD0\xB6\xD0\xB0\xD0\xBA \xD2\x90", // Ёлка Їжак Ґ
        "\xC5\x81\xC3\xB3" "d\xC5\xBA \xC8\x98tefan \xC4\x8C", // Łódź Ștefan Č
        "\xE2\x80\x9E\xE2\x80\x9C \xE2\x80\xB9\xE2\x80\xBA \xE2\x84\x96 \xE2\x85\x93 \xE2\x86\x92 \xE2\x88\x92 \xE2\x9C\x93", // „“ ‹› № ⅓ → − ✓
    };
    struct Face {
        const char* family;
        bool bold;
        bool italic;
    } faces[] = { { "Arial", false, false }, { "Times New Roman", true, false }, { "Calibri", false, true },
        { "Comic Sans MS", false, false }, { "Verdana", false, false } };
    for (const Face& face : faces) {
        int font = fonts.FindFont(face.family, face.bold, face.italic);
        ASSERT_GE(font, 0);
        const std::string& file = fonts.Fonts()[size_t(font)]->name;
        for (size_t size = 0; size < PageFonts::kGuiFontSizes.size(); ++size)
            fonts.GuiFont(font, PageFonts::kGuiFontSizes[size]);
        ASSERT_TRUE(fonts.AddQueuedGuiFonts(atlas)) << file;
        for (size_t size = 0; size < PageFonts::kGuiFontSizes.size(); ++size) {
            ImFont* made = fonts.GuiFont(font, PageFonts::kGuiFontSizes[size]);
            ASSERT_NE(made, nullptr) << file;
            ASSERT_EQ(made->FontSize, PageFonts::kGuiFontSizes[size]);
            for (const char* text : texts) {
                for (const char* at = text; *at;) {
                    unsigned int c = 0;
                    at += ImTextCharFromUtf8(&c, at, nullptr);
                    EXPECT_NE(made->FindGlyphNoFallback(ImWchar(c)), nullptr) << file << " U+" << std::hex << c;
                }
            }
            unsigned int emoji = 0;
            ImTextCharFromUtf8(&emoji, "\xF0\x9F\x98\x80", nullptr);
            ASSERT_NE(made->FindGlyphNoFallback(0xFFFD), nullptr) << file;
            EXPECT_EQ(made->FindGlyph(ImWchar(emoji)), made->FindGlyphNoFallback(0xFFFD)) << file;
        }
    }
}

TEST_F(ScreenFonts, FontsOfTheIndexRuleShareAnEntryAndNoFontGivesNull)
{
    int first = fonts.FindFont("Liberation Sans", false, false);
    int second = fonts.FindFont("Liberation Sans", true, false);
    ASSERT_EQ(first, 0);
    ASSERT_EQ(second, 1);
    fonts.GuiFont(-5);
    fonts.GuiFont(1000);
    ASSERT_TRUE(fonts.AddQueuedGuiFonts(*ImGui::GetIO().Fonts));
    EXPECT_NE(fonts.GuiFont(0), nullptr);
    EXPECT_EQ(fonts.GuiFont(-5), fonts.GuiFont(0));
    EXPECT_EQ(fonts.GuiFont(1), nullptr); // not asked for yet
    EXPECT_EQ(fonts.guiFonts.size(), 2u);
}

TEST_F(ScreenFonts, AClearedAtlasQueuesTheFontsMadeAgain)
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    int font = fonts.FindFont("DejaVu Sans", true, false);
    fonts.GuiFont(font);
    ASSERT_TRUE(fonts.AddQueuedGuiFonts(atlas));
    ASSERT_NE(fonts.GuiFont(font), nullptr);

    // The interface's fonts are made anew (a new DPI scale): the atlas loses every font.
    atlas.Clear();
    atlas.AddFontDefault();
    fonts.ForgetGuiFonts();
    EXPECT_EQ(fonts.GuiFont(font), nullptr);
    EXPECT_TRUE(fonts.HasQueuedGuiFonts());
    ASSERT_TRUE(fonts.AddQueuedGuiFonts(atlas));
    ImFont* again = fonts.GuiFont(font);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(atlas.Fonts.Size, 2);
    EXPECT_EQ(atlas.Fonts[1], again);
}

TEST_F(ScreenFonts, AFontTheUiLibraryCantBuildIsTakenOutAgainAndNotAskedForEachFrame)
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    int good = fonts.FindFont("DejaVu Sans", false, false);
    int bad = fonts.FindFont("Liberation Serif", false, false);
    ASSERT_EQ(good, 0);
    ASSERT_EQ(bad, 1);
    fonts.GuiFont(good);
    ASSERT_TRUE(fonts.AddQueuedGuiFonts(atlas));
    ASSERT_NE(fonts.GuiFont(good), nullptr);
    int atlasFonts = atlas.Fonts.Size, configs = atlas.ConfigData.Size;

    // The second font's character map goes missing after it was measured with: its bytes are
    // a damaged copy of the file (the file itself is mapped read-only) until the test ends.
    auto& record = const_cast<qm::render::FontLibrary::Font&>(*fonts.Fonts()[size_t(bad)]);
    const std::span<const uint8_t> mapped = record.bytes;
    std::vector<uint8_t> bytes(mapped.begin(), mapped.end());
    size_t tables = size_t((bytes[4] << 8) | bytes[5]);
    for (size_t t = 0; t < tables; ++t)
        if (std::string(bytes.begin() + long(12 + 16 * t), bytes.begin() + long(16 + 16 * t)) == "cmap")
            bytes[12 + 16 * t] = 'x';
    record.bytes = bytes;
    struct Restore {
        qm::render::FontLibrary::Font& record;
        std::span<const uint8_t> mapped;
        ~Restore() { record.bytes = mapped; }
    } restore { record, mapped };
    EXPECT_EQ(fonts.GuiFont(bad), nullptr);
    EXPECT_TRUE(fonts.AddQueuedGuiFonts(atlas));
    EXPECT_EQ(atlas.Fonts.Size, atlasFonts);
    EXPECT_EQ(atlas.ConfigData.Size, configs);
    EXPECT_TRUE(atlas.IsBuilt());
    EXPECT_EQ(fonts.GuiFont(bad), nullptr);
    EXPECT_FALSE(fonts.HasQueuedGuiFonts());
    // The good one is still there to draw with.
    EXPECT_NE(fonts.GuiFont(good), nullptr);
    EXPECT_NE(fonts.GuiFont(good)->FindGlyphNoFallback('A'), nullptr);
}

TEST_F(ScreenFonts, LargeTextIsDrawnWithAFontMadeNearItsSizeNotOneSmallFontScaledUp)
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    int font = fonts.FindFont("Liberation Sans", false, false);
    ASSERT_GE(font, 0);
    // Which size text of a given height is drawn with: never one much smaller than the text.
    struct Case {
        float pixels;
        float made;
    } cases[] = { { 5, 16 }, { 16, 16 }, { 17.5f, 16 }, { 20, 24 }, { 30, 32 }, { 40, 48 }, { 60, 64 }, { 300, 64 } };
    for (const Case& c : cases)
        EXPECT_EQ(PageFonts::kGuiFontSizes[size_t(PageFonts::SizeFor(c.pixels))], c.made) << c.pixels;

    fonts.GuiFont(font, 14);
    ASSERT_TRUE(fonts.AddQueuedGuiFonts(atlas));
    ImFont* small = fonts.GuiFont(font, 14);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->FontSize, 16.0f);
    // Text 60 pixels high (a heading at 200%): drawn meanwhile with the size there is, and the
    // size for it made between frames, holding the same characters.
    EXPECT_EQ(fonts.GuiFont(font, 60), small);
    EXPECT_TRUE(fonts.HasQueuedGuiFonts());
    ASSERT_TRUE(fonts.AddQueuedGuiFonts(atlas));
    ImFont* large = fonts.GuiFont(font, 60);
    ASSERT_NE(large, nullptr);
    EXPECT_EQ(large->FontSize, 64.0f);
    EXPECT_NE(large->FindGlyphNoFallback(0x0175), nullptr); // ŵ
    EXPECT_NE(large->FindGlyphNoFallback(0x20AC), nullptr); // €
    EXPECT_EQ(fonts.GuiFont(font, 14), small);
    // Sizes already made are asked for without making the atlas again.
    fonts.GuiFont(font, 16);
    fonts.GuiFont(font, 62);
    EXPECT_FALSE(fonts.HasQueuedGuiFonts());
    EXPECT_FALSE(fonts.AddQueuedGuiFonts(atlas));

    // A cleared atlas queues every size made.
    atlas.Clear();
    atlas.AddFontDefault();
    fonts.ForgetGuiFonts();
    EXPECT_EQ(fonts.GuiFont(font, 60), nullptr);
    ASSERT_TRUE(fonts.AddQueuedGuiFonts(atlas));
    EXPECT_EQ(atlas.Fonts.Size, 3);
    EXPECT_EQ(fonts.GuiFont(font, 60)->FontSize, 64.0f);
    EXPECT_EQ(fonts.GuiFont(font, 10)->FontSize, 16.0f);
}

// Every size of a dozen report fonts with the fuller ranges makes an atlas taller than many
// devices take (GL_MAX_TEXTURE_SIZE is 8192 on older GPUs, 16384 on llvmpipe): on such a device
// the larger sizes are left out, every font keeps its first size, and the atlas stays within
// the limit, instead of a texture the device can't make, which would show no page text at all.
TEST_F(ScreenFonts, TheAtlasStaysWithinTheDevicesTextureLimit)
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    const char* families[] = { "Arial", "Times New Roman", "Calibri", "Cambria", "Comic Sans MS", "Verdana" };
    std::vector<int> indices;
    for (const char* family : families)
        for (bool bold : { false, true })
            indices.push_back(fonts.FindFont(family, bold, false));
    fonts.maxTextureSide = 8192;
    for (int font : indices)
        for (float size : PageFonts::kGuiFontSizes)
            fonts.GuiFont(font, size);
    ASSERT_TRUE(fonts.AddQueuedGuiFonts(atlas));
    std::printf("atlas of %zu fonts, first sizes only: %d x %d\n", indices.size(), atlas.TexWidth, atlas.TexHeight);
    EXPECT_LE(atlas.TexWidth, 8192);
    EXPECT_LE(atlas.TexHeight, 8192);
    for (int font : indices) {
        ImFont* made = fonts.GuiFont(font, PageFonts::kGuiFontSizes[0]);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->FontSize, PageFonts::kGuiFontSizes[0]);
        EXPECT_NE(made->FindGlyphNoFallback(0x03BB), nullptr); // λ
        // A larger size is drawn with the first, and not asked for again.
        EXPECT_EQ(fonts.GuiFont(font, 64), made);
    }
    EXPECT_FALSE(fonts.HasQueuedGuiFonts());
}

TEST_F(ScreenFonts, ASizeThatWouldPassTheTextureLimitIsLeftOutAndTheTextDrawnWithAnother)
{
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    int font = fonts.FindFont("Liberation Sans", false, false);
    ASSERT_GE(font, 0);
    fonts.GuiFont(font, 16);
    ASSERT_TRUE(fonts.AddQueuedGuiFonts(atlas));
    ImFont* small = fonts.GuiFont(font, 16);
    ASSERT_NE(small, nullptr);
    const int width = atlas.TexWidth, height = atlas.TexHeight;

    // A device that takes no more than this atlas: the 64-pixel size can't join it.
    fonts.maxTextureSide = std::max(width, height);
    EXPECT_EQ(fonts.GuiFont(font, 60), small);
    ASSERT_TRUE(fonts.AddQueuedGuiFonts(atlas));
    EXPECT_EQ(atlas.TexWidth, width);
    EXPECT_EQ(atlas.TexHeight, height);
    EXPECT_EQ(fonts.GuiFont(font, 16), small);
    EXPECT_NE(small->FindGlyphNoFallback(0x0414), nullptr); // the atlas made again still holds Д
    // Drawn with the size there is, and not tried again each frame.
    EXPECT_EQ(fonts.GuiFont(font, 60), small);
    EXPECT_FALSE(fonts.HasQueuedGuiFonts());
    EXPECT_FALSE(fonts.AddQueuedGuiFonts(atlas));
}

// The program's frame: a page font asked for while the windows are drawn is in the atlas when
// the next frame starts, and that frame is asked for at once.
TEST(ScreenFontsInTheProgram, TheFrameAddsQueuedFontsBeforeTheNextFrameStarts)
{
    ImGuiContextScope context;
    qm::test::TestHost host;
    qm::App app;
    app.host = &host;
    qm::DrawFrame(app); // the theme is applied, the interface's fonts made

    int font = app.pageFonts.FindFont("Liberation Sans", false, false);
    ASSERT_GE(font, 0);
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    int before = atlas.Fonts.Size;
    // Asked inside a frame, as the page view asks.
    ImGui::NewFrame();
    EXPECT_TRUE(atlas.Locked);
    EXPECT_EQ(app.pageFonts.GuiFont(font), nullptr);
    ImGui::Render();
    EXPECT_EQ(atlas.Fonts.Size, before);

    qm::DrawFrame(app);
    EXPECT_EQ(atlas.Fonts.Size, before + 1);
    EXPECT_NE(app.pageFonts.GuiFont(font), nullptr);
    EXPECT_FALSE(app.pageFonts.HasQueuedGuiFonts());
}

}
