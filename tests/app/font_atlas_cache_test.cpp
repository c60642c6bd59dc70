/*
 * Checks that a font atlas read back from a cache file equals one built afresh, and that a file
 * which doesn't fit is passed over. Each fixture test compares its result with an atlas built at
 * scale 1.0 without a cache. Build hands back the bytes to be kept, and the tests write them to
 * the cache file themselves before a later Build can find them. Pointers are compared as
 * positions, since two equal atlases hold their fonts and glyphs at different addresses. The key
 * test works apart from the file, on the inputs of a build alone.
 */
#include "app/font_atlas_cache.h"
#include "app/theme.h"
#include "foundation/crc32.h"
#include "foundation/files.h"
#include "platform/font_files.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace qm;

namespace {

// Turns a font pointer into its place in the atlas's list, so that fonts of two atlases can be
// compared. A font the list doesn't hold gives -1, so two rectangles that belong to no font
// compare equal.
int FontIndex(const ImFontAtlas& atlas, const ImFont* font)
{
    for (int i = 0; i < atlas.Fonts.Size; ++i) {
        if (atlas.Fonts[i] == font)
            return i;
    }
    return -1;
}

// Everything a frame draws with: the texture, the packed rectangles, and every font's
// glyphs, metrics and lookup tables.
void ExpectSameAtlas(const ImFontAtlas& expected, const ImFontAtlas& actual)
{
    // A failed ASSERT returns from this helper only, and the calling test runs on. The asserts
    // guard what follows them: sizes and null pointers are settled before memory is read through
    // them.
    ASSERT_TRUE(expected.IsBuilt());
    ASSERT_TRUE(actual.IsBuilt());
    ASSERT_EQ(expected.TexWidth, actual.TexWidth);
    ASSERT_EQ(expected.TexHeight, actual.TexHeight);
    ASSERT_NE(actual.TexPixelsAlpha8, nullptr);
    // One byte a pixel, and both textures were just found to be the same size, so the comparison
    // stays inside both buffers. The cast makes the product a size_t before it can overflow an
    // int.
    EXPECT_EQ(std::memcmp(expected.TexPixelsAlpha8, actual.TexPixelsAlpha8, (size_t)expected.TexWidth * expected.TexHeight), 0)
        << "the atlas's pixels differ";
    EXPECT_EQ(expected.TexUvScale.x, actual.TexUvScale.x);
    EXPECT_EQ(expected.TexUvScale.y, actual.TexUvScale.y);
    EXPECT_EQ(expected.TexUvWhitePixel.x, actual.TexUvWhitePixel.x);
    EXPECT_EQ(expected.TexUvWhitePixel.y, actual.TexUvWhitePixel.y);
    EXPECT_EQ(std::memcmp(expected.TexUvLines, actual.TexUvLines, sizeof expected.TexUvLines), 0);
    EXPECT_EQ(expected.TexPixelsUseColors, actual.TexPixelsUseColors);
    // These are indexes into CustomRects, so they can be compared as plain numbers, unlike the
    // font pointers in the rectangles.
    EXPECT_EQ(expected.PackIdMouseCursors, actual.PackIdMouseCursors);
    EXPECT_EQ(expected.PackIdLines, actual.PackIdLines);
    ASSERT_EQ(expected.CustomRects.Size, actual.CustomRects.Size);
    for (int i = 0; i < expected.CustomRects.Size; ++i) {
        const ImFontAtlasCustomRect& e = expected.CustomRects[i];
        const ImFontAtlasCustomRect& a = actual.CustomRects[i];
        EXPECT_TRUE(e.Width == a.Width && e.Height == a.Height && e.X == a.X && e.Y == a.Y && e.GlyphID == a.GlyphID
            && e.GlyphAdvanceX == a.GlyphAdvanceX && e.GlyphOffset.x == a.GlyphOffset.x && e.GlyphOffset.y == a.GlyphOffset.y)
            << "packed rectangle " << i;
        // The rectangle's font points into its own atlas, so the two pointers differ even when the
        // atlases are equal.
        EXPECT_EQ(FontIndex(expected, e.Font), FontIndex(actual, a.Font));
    }
    ASSERT_EQ(expected.Fonts.Size, actual.Fonts.Size);
    for (int f = 0; f < expected.Fonts.Size; ++f) {
        SCOPED_TRACE("font " + std::to_string(f));
        const ImFont& e = *expected.Fonts[f];
        const ImFont& a = *actual.Fonts[f];
        EXPECT_EQ(e.FontSize, a.FontSize);
        EXPECT_EQ(e.Scale, a.Scale);
        EXPECT_EQ(e.Ascent, a.Ascent);
        EXPECT_EQ(e.Descent, a.Descent);
        EXPECT_EQ(e.MetricsTotalSurface, a.MetricsTotalSurface);
        EXPECT_EQ(e.ConfigDataCount, a.ConfigDataCount);
        // A font's ConfigData points into its atlas's array of configs, so what has to match is
        // the distance from the start of that array.
        EXPECT_EQ(e.ConfigData - expected.ConfigData.Data, a.ConfigData - actual.ConfigData.Data);
        // Compared with the atlas itself and not with the expected font: a pointer copied from
        // elsewhere would lead to another atlas, perhaps one already destroyed.
        EXPECT_EQ(a.ContainerAtlas, &actual);
        EXPECT_EQ(e.FallbackChar, a.FallbackChar);
        EXPECT_EQ(e.EllipsisChar, a.EllipsisChar);
        EXPECT_EQ(e.DotChar, a.DotChar);
        EXPECT_EQ(e.FallbackAdvanceX, a.FallbackAdvanceX);
        EXPECT_EQ(e.DirtyLookupTables, a.DirtyLookupTables);
        EXPECT_EQ(std::memcmp(e.Used4kPagesMap, a.Used4kPagesMap, sizeof e.Used4kPagesMap), 0);
        ASSERT_EQ(e.Glyphs.Size, a.Glyphs.Size);
        // Byte for byte, which is stricter than comparing the floats: 0.0 and -0.0 would count as
        // different. The sizes are asserted first because the length comes from the expected font
        // only.
        EXPECT_EQ(std::memcmp(e.Glyphs.Data, a.Glyphs.Data, sizeof(ImFontGlyph) * (size_t)e.Glyphs.Size), 0) << "the glyphs differ";
        ASSERT_EQ(e.IndexAdvanceX.Size, a.IndexAdvanceX.Size);
        EXPECT_EQ(std::memcmp(e.IndexAdvanceX.Data, a.IndexAdvanceX.Data, sizeof(float) * (size_t)e.IndexAdvanceX.Size), 0);
        ASSERT_EQ(e.IndexLookup.Size, a.IndexLookup.Size);
        EXPECT_EQ(std::memcmp(e.IndexLookup.Data, a.IndexLookup.Data, sizeof(ImWchar) * (size_t)e.IndexLookup.Size), 0);
        ASSERT_NE(a.FallbackGlyph, nullptr);
        // The fallback glyph is a pointer into the font's own glyph array, so it is compared by
        // its index there.
        EXPECT_EQ(e.FallbackGlyph - e.Glyphs.Data, a.FallbackGlyph - a.Glyphs.Data);
    }
}

// Takes the atlases non-const because the library makes the RGBA pixels from the alpha ones on
// demand and keeps them in the atlas. Four bytes a pixel are compared, so a 512 x 256 texture
// would be 524288 bytes.
void ExpectSameRgba(ImFontAtlas& expected, ImFontAtlas& actual)
{
    unsigned char* e = nullptr;
    unsigned char* a = nullptr;
    int ew = 0, eh = 0, aw = 0, ah = 0;
    expected.GetTexDataAsRGBA32(&e, &ew, &eh);
    actual.GetTexDataAsRGBA32(&a, &aw, &ah);
    ASSERT_TRUE(e && a);
    ASSERT_EQ(ew, aw);
    ASSERT_EQ(eh, ah);
    EXPECT_EQ(std::memcmp(e, a, (size_t)ew * eh * 4), 0);
}

// Compares which font of the atlas fills each role. A role left null on both sides gives -1 twice
// and passes.
void ExpectSameFonts(const BuiltUiFonts& expected, const ImFontAtlas& expectedAtlas, const BuiltUiFonts& actual,
    const ImFontAtlas& actualAtlas)
{
    EXPECT_EQ(FontIndex(expectedAtlas, expected.regular), FontIndex(actualAtlas, actual.regular));
    EXPECT_EQ(FontIndex(expectedAtlas, expected.bold), FontIndex(actualAtlas, actual.bold));
    EXPECT_EQ(FontIndex(expectedAtlas, expected.code), FontIndex(actualAtlas, actual.code));
    EXPECT_EQ(FontIndex(expectedAtlas, expected.title), FontIndex(actualAtlas, actual.title));
    EXPECT_EQ(FontIndex(expectedAtlas, expected.toolbarIcons), FontIndex(actualAtlas, actual.toolbarIcons));
    EXPECT_EQ(expected.fontSize, actual.fontSize);
}

// Gives each test its own temporary folder and its own reference atlas, so no test sees a cache
// file written by another.
class FontAtlasCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fresh = std::make_unique<ImFontAtlas>();
        // The overload that is given no cache file, so the reference can't come from the code
        // being tested. It is built at scale 1.0, and only atlases of that scale can be compared
        // with it.
        freshFonts = BuildUiFonts(*fresh, 1.0f);
        ASSERT_TRUE(fresh->IsBuilt());
    }

    // The UI fonts at `scale` through the cache file; `saved` gets what a fresh build leaves
    // to be written.
    BuiltUiFonts Build(ImFontAtlas& atlas, float scale, std::string& saved)
    {
        return BuildUiFonts(atlas, scale, cacheFile, saved);
    }

    // A cache file made by a first start at `scale`.
    std::string FirstStart(float scale)
    {
        ImFontAtlas atlas;
        std::string saved;
        BuiltUiFonts fonts = Build(atlas, scale, saved);
        // EXPECT and not ASSERT: a fatal check returns without a value, which a function returning
        // a string can't do. After a failure here the test therefore goes on with whatever was
        // saved.
        EXPECT_FALSE(fonts.fromCache);
        EXPECT_FALSE(saved.empty());
        // The atlas goes away at the end of this function. Only the file and the returned copy of
        // its bytes remain, as after a program that has ended.
        EXPECT_TRUE(WriteFileAtomic(cacheFile, saved));
        return saved;
    }

    // Declared before cacheFile, whose initialiser uses it: members are initialised in the order
    // they are declared.
    test::TempDir folder;
    std::filesystem::path cacheFile = folder.Path() / "ui-fonts.cache";
    std::unique_ptr<ImFontAtlas> fresh;
    // Holds pointers to fonts owned by the fresh atlas, so it is of use only while that atlas
    // lives.
    BuiltUiFonts freshFonts;
};

TEST_F(FontAtlasCacheTest, ALaterStartReadsTheAtlasAFreshBuildWouldMake)
{
    // No file yet: built, and the same as without a cache.
    {
        ImFontAtlas atlas;
        std::string saved;
        BuiltUiFonts fonts = Build(atlas, 1.0f, saved);
        EXPECT_FALSE(fonts.fromCache);
        ASSERT_FALSE(saved.empty());
        ExpectSameAtlas(*fresh, atlas);
        ASSERT_TRUE(WriteFileAtomic(cacheFile, saved));
    }
    // The next start reads it back, the same to the last pixel and glyph, and leaves nothing to write.
    ImFontAtlas atlas;
    // Filled beforehand, so the check for an empty string shows that Build clears it and doesn't
    // just leave it alone.
    std::string saved = "left over";
    BuiltUiFonts fonts = Build(atlas, 1.0f, saved);
    EXPECT_TRUE(fonts.fromCache);
    EXPECT_TRUE(saved.empty());
    ExpectSameAtlas(*fresh, atlas);
    ExpectSameFonts(freshFonts, *fresh, fonts, atlas);
    ExpectSameRgba(*fresh, atlas);
    // Text is measured the same way with either.
    for (int f = 0; f < atlas.Fonts.Size; ++f) {
        const char* text = "Zoë's “report” — 12½ %\tΩ Ж …";
        // Each font is measured at its own size. The width limit of 1e9 is never reached and a
        // wrap width of 0 turns wrapping off, so the whole text counts.
        ImVec2 e = fresh->Fonts[f]->CalcTextSizeA(fresh->Fonts[f]->FontSize, 1e9f, 0, text);
        ImVec2 a = atlas.Fonts[f]->CalcTextSizeA(atlas.Fonts[f]->FontSize, 1e9f, 0, text);
        EXPECT_EQ(e.x, a.x);
        EXPECT_EQ(e.y, a.y);
    }
}

TEST_F(FontAtlasCacheTest, AnAtlasReadBackBuildsAgainAsEver)
{
    // The page fonts join the UI atlas later and build it again from the faces it holds.
    FirstStart(1.0f);
    ImFontAtlas atlas;
    std::string saved;
    // Asserted, because building an atlas again that had itself been freshly built would prove
    // nothing about one read back.
    ASSERT_TRUE(Build(atlas, 1.0f, saved).fromCache);
    // Build starts again from the faces and configs, so an atlas read back must still hold them
    // and not only the finished pixels and glyphs.
    ASSERT_TRUE(atlas.Build());
    ExpectSameAtlas(*fresh, atlas);
    ExpectSameRgba(*fresh, atlas);
}

TEST_F(FontAtlasCacheTest, AFileOfOtherFontsIsBuiltAnewAndReplaced)
{
    // Made at another scale (another monitor, another text size): not this atlas.
    FirstStart(1.5f);
    ImFontAtlas atlas;
    std::string saved;
    BuiltUiFonts fonts = Build(atlas, 1.0f, saved);
    EXPECT_FALSE(fonts.fromCache);
    EXPECT_FALSE(saved.empty());
    ExpectSameAtlas(*fresh, atlas);
    // Writes over the file made at 1.5, so the next Build at 1.0 finds a file of its own scale.
    ASSERT_TRUE(WriteFileAtomic(cacheFile, saved));
    ImFontAtlas again;
    EXPECT_TRUE(Build(again, 1.0f, saved).fromCache);
    ExpectSameAtlas(*fresh, again);
}

// The key follows each input of the build: a face's bytes, its size and options, the glyph
// ranges, the atlas's settings.
TEST(FontAtlasKey, ChangesWithEveryInputOfTheBuild)
{
    std::string face;
    // The key needs the bytes of a real face, so the test is skipped where no such font can be
    // found or read.
    const std::string path = platform::UiFontFile(false);
    if (path.empty() || !ReadFile(path, face))
        GTEST_SKIP() << "no UI font installed";
    // Pairs of first and last character, ended by a zero. They are static because the library
    // keeps the pointer and doesn't copy the ranges. The two lists differ in one number only, the
    // end of their single range.
    static const ImWchar kRanges[] = { 0x20, 0x7E, 0 };
    static const ImWchar kOtherRanges[] = { 0x20, 0x17F, 0 };
    struct Case {
        const char* name;
        std::function<void(ImFontAtlas&, std::string&, ImFontConfig&)> change;
    };
    // The first case changes nothing and gives the key that the others are compared with, so it
    // must stay first.
    const std::vector<Case> cases = {
        { "nothing", [](ImFontAtlas&, std::string&, ImFontConfig&) {} },
        { "one byte of the face", [](ImFontAtlas&, std::string& bytes, ImFontConfig&) { bytes[bytes.size() / 2] ^= 1; } },
        { "the face cut short", [](ImFontAtlas&, std::string& bytes, ImFontConfig&) { bytes.pop_back(); } },
        { "the size", [](ImFontAtlas&, std::string&, ImFontConfig& config) { config.SizePixels = 17; } },
        { "oversampling", [](ImFontAtlas&, std::string&, ImFontConfig& config) { config.OversampleH = 3; } },
        { "pixel snapping", [](ImFontAtlas&, std::string&, ImFontConfig& config) { config.PixelSnapH = true; } },
        { "the glyph offset", [](ImFontAtlas&, std::string&, ImFontConfig& config) { config.GlyphOffset.y = 1; } },
        { "the least advance", [](ImFontAtlas&, std::string&, ImFontConfig& config) { config.GlyphMinAdvanceX = 9; } },
        { "brightening", [](ImFontAtlas&, std::string&, ImFontConfig& config) { config.RasterizerMultiply = 1.2f; } },
        { "the glyph ranges", [](ImFontAtlas&, std::string&, ImFontConfig& config) { config.GlyphRanges = kOtherRanges; } },
        { "the library's ranges", [](ImFontAtlas&, std::string&, ImFontConfig& config) { config.GlyphRanges = nullptr; } },
        { "the atlas's flags", [](ImFontAtlas& atlas, std::string&, ImFontConfig&) { atlas.Flags = ImFontAtlasFlags_NoBakedLines; } },
        { "the atlas's width", [](ImFontAtlas& atlas, std::string&, ImFontConfig&) { atlas.TexDesiredWidth = 512; } },
        { "the padding", [](ImFontAtlas& atlas, std::string&, ImFontConfig&) { atlas.TexGlyphPadding = 2; } },
    };
    std::vector<std::string> keys;
    for (const Case& c : cases) {
        ImFontAtlas atlas;
        // A copy for each case, so that a changed byte or a shorter face doesn't carry over into
        // the next.
        std::string bytes = face;
        ImFontConfig config;
        config.FontDataOwnedByAtlas = false; // the atlas copies them
        config.SizePixels = 16;
        config.OversampleH = 2;
        config.GlyphRanges = kRanges;
        // Changes come before the font is added: the atlas takes its own copy of the config and
        // the face then, and later changes to these locals wouldn't reach it.
        c.change(atlas, bytes, config);
        atlas.AddFontFromMemoryTTF(bytes.data(), (int)bytes.size(), config.SizePixels, &config, config.GlyphRanges);
        keys.push_back(FontAtlasKey(atlas));
        // The same inputs give the same key.
        EXPECT_EQ(keys.back(), FontAtlasKey(atlas)) << c.name;
    }
    // Starts at 1 to leave out the unchanged case. Each key is compared with that one only, not
    // with the other changed ones.
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_NE(keys[0], keys[i]) << cases[i].name;
}

// A damaged file is never read into the atlas: the atlas is built as if there were none, and the
// file is replaced.
TEST_F(FontAtlasCacheTest, ADamagedFileIsIgnoredAndBuiltAgain)
{
    const std::string good = FirstStart(1.0f);
    // The cuts and offsets below need a file of real size; in a very short one they would fall
    // outside it.
    ASSERT_GT(good.size(), 4096u);

    // Changes that keep the CRC right: the structure is checked as well.
    const auto withCrc = [](std::string bytes) {
        // The last four bytes are the CRC of everything before them. They are cut off, worked out
        // again over the changed bytes and put back, so the CRC check passes and another check has
        // to refuse the file.
        bytes.resize(bytes.size() - 4);
        const uint32_t crc = Crc32(bytes);
        bytes.append(reinterpret_cast<const char*>(&crc), 4);
        return bytes;
    };
    // The file starts with 8 bytes of magic and a 4-byte key size, then the key, then the width. A
    // key of 100 bytes would put the width at 12 + 100 = 112.
    uint32_t keySize = 0;
    std::memcpy(&keySize, good.data() + 8, 4);
    const size_t widthAt = 12 + keySize;
    const auto withWidth = [&](int32_t width) {
        std::string bytes = good;
        std::memcpy(bytes.data() + widthAt, &width, 4);
        return withCrc(bytes);
    };
    // Flips one bit and leaves the stored CRC as it was, so the two no longer agree.
    const auto withByte = [&](size_t at) {
        std::string bytes = good;
        bytes[at] ^= 0x40;
        return bytes;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The width cases carry a right CRC: zero, negative, 1 << 20 = 1048576, and 4096, which is a
    // believable width but doesn't agree with the number of pixels stored.
    const std::vector<Case> cases = {
        { "empty", "" },
        { "only the magic", good.substr(0, 8) },
        { "cut after the key", good.substr(0, widthAt) },
        { "cut in half", good.substr(0, good.size() / 2) },
        { "its last byte missing", good.substr(0, good.size() - 1) },
        { "a byte more", good + "x" },
        { "another magic", withByte(0) },
        { "a byte of the key changed", withByte(20) },
        { "a byte of the line UVs changed", withByte(widthAt + 700) },
        { "a byte of the glyphs changed", withByte(widthAt + 3000) },
        { "a pixel changed", withByte(good.size() - 100) },
        { "the CRC changed", withByte(good.size() - 2) },
        { "no width, CRC right", withWidth(0) },
        { "a negative width, CRC right", withWidth(-1024) },
        { "a width too large, CRC right", withWidth(1 << 20) },
        { "a width the pixels don't fill, CRC right", withWidth(4096) },
        { "another file's bytes", std::string(good.size(), 'A') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteFileAtomic(cacheFile, c.bytes));
        ImFontAtlas atlas;
        std::string saved;
        BuiltUiFonts fonts = Build(atlas, 1.0f, saved);
        EXPECT_FALSE(fonts.fromCache);
        // Holds only while a build from the same inputs gives the same bytes each time. Anything
        // that varies between runs, such as a time or an address, would break it if it were put
        // into the file.
        EXPECT_EQ(saved, good) << "the new file is the one a first start writes";
        ExpectSameAtlas(*fresh, atlas);
    }
}

TEST_F(FontAtlasCacheTest, ARestoreThatFailsLeavesTheAtlasUnbuilt)
{
    const std::string good = FirstStart(1.0f);
    ImFontAtlas atlas;
    // Adds the faces without building, which is the state RestoreFontAtlas is given: the key comes
    // from these inputs, and there are no pixels yet.
    const BuiltUiFonts fonts = AddUiFonts(atlas, 1.0f);
    const std::string key = FontAtlasKey(atlas);
    // One byte short at the end, nothing but the start of a file, and everything moved by one
    // byte. The same atlas goes through all three, so anything a failed restore left behind would
    // show up in the steps after it.
    for (const std::string& bad : { good.substr(0, good.size() - 1), std::string("QMFONTS\n"), good.substr(1) }) {
        EXPECT_FALSE(RestoreFontAtlas(atlas, bad, key));
        EXPECT_EQ(atlas.TexPixelsAlpha8, nullptr);
        EXPECT_FALSE(atlas.IsBuilt());
    }
    // The good file under another key isn't taken either.
    EXPECT_FALSE(RestoreFontAtlas(atlas, good, key + "x"));
    EXPECT_EQ(atlas.TexPixelsAlpha8, nullptr);
    EXPECT_FALSE(atlas.IsBuilt());
    // The refusals above must leave the atlas fit for a restore that succeeds.
    ASSERT_TRUE(RestoreFontAtlas(atlas, good, key));
    ExpectSameAtlas(*fresh, atlas);
    // These font pointers were handed out before the restore, so it has to fill the fonts already
    // in the atlas and not put new ones in their place.
    ExpectSameFonts(freshFonts, *fresh, fonts, atlas);
}

}
