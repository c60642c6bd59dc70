// The font library over the installed fonts: fonts found and loaded once per key, the
// fallbacks, lenient UTF-8 and the index rule, pictures, and widths, line metrics and glyph
// bitmaps checked against FreeType, an independent reader of the same files.

#include "page/font_library.h"
#include "platform/font_files.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h> // getpid

using qm::render::FontLibrary;

namespace {

std::string FileName(const std::string& path)
{
    return std::filesystem::path(path).filename().string();
}

// FreeType over one face, unhinted, so that widths are the outline's own.
class FreeTypeFace {
public:
    explicit FreeTypeFace(const std::string& path, int faceIndex = 0)
    {
        if (FT_Init_FreeType(&library) == 0)
            ok = FT_New_Face(library, path.c_str(), faceIndex, &face) == 0;
    }
    ~FreeTypeFace()
    {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    // Advance of a code point in pixels at `pixels` per em, before any rounding.
    double Advance(uint32_t codePoint, double pixels)
    {
        FT_Set_Char_Size(face, 0, FT_F26Dot6(std::lround(pixels * 64)), 72, 72);
        if (FT_Load_Char(face, codePoint, FT_LOAD_NO_HINTING) != 0)
            return -1;
        return double(face->glyph->linearHoriAdvance) / 65536.0;
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool ok = false;
};

// Text a British school's reports hold: ASCII, Latin-1, Welsh, typographic punctuation, the
// euro, and a character none of these fonts has.
const std::vector<uint32_t> kSampleCodePoints = [] {
    std::vector<uint32_t> points;
    for (uint32_t c = 0x20; c < 0x7F; ++c)
        points.push_back(c);
    for (uint32_t c : { 0xA3u, 0xE9u, 0xF1u, 0xFCu, 0xC9u, 0x174u, 0x175u, 0x176u, 0x177u, 0x2013u, 0x2014u,
             0x2018u, 0x2019u, 0x201Cu, 0x201Du, 0x2022u, 0x2026u, 0x20ACu, 0x4E00u })
        points.push_back(c);
    return points;
}();

struct FaceCase {
    const char* family;
    bool bold;
    bool italic;
    const char* file; // the file fontconfig should give
};

const FaceCase kFaces[] = {
    { "DejaVu Sans", false, false, "DejaVuSans.ttf" },
    { "DejaVu Sans", true, false, "DejaVuSans-Bold.ttf" },
    { "Liberation Sans", false, false, "LiberationSans-Regular.ttf" },
    { "Liberation Sans", true, true, "LiberationSans-BoldItalic.ttf" },
    { "Liberation Serif", false, false, "LiberationSerif-Regular.ttf" },
    { "Liberation Serif", false, true, "LiberationSerif-Italic.ttf" },
    // Windows families reach their metric-compatible stand-ins.
    { "Arial", false, false, "LiberationSans-Regular.ttf" },
    { "Times New Roman", true, false, "LiberationSerif-Bold.ttf" },
};

const double kPixelSizes[] = { 8, 10.5, 12, 16, 24, 48.25 };

TEST(FontLibraryAgainstFreeType, LineMetricsAndAdvancesMatchAtEverySize)
{
    for (const FaceCase& c : kFaces) {
        SCOPED_TRACE(std::string(c.family) + (c.bold ? " bold" : "") + (c.italic ? " italic" : ""));
        FontLibrary library;
        int font = library.FindFont(c.family, c.bold, c.italic);
        ASSERT_GE(font, 0);
        const FontLibrary::Font& record = *library.Fonts()[size_t(font)];
        std::string path = record.name.substr(record.name.find(" (") + 2);
        path.pop_back();
        ASSERT_EQ(FileName(path), c.file);

        FreeTypeFace reference(path, record.faceIndex);
        ASSERT_TRUE(reference.ok);
        double unitsPerEm = reference.face->units_per_EM;
        // FreeType's ascender, descender and height come from hhea for these fonts.
        EXPECT_NEAR(library.Ascent(font), reference.face->ascender / unitsPerEm, 1e-6);
        EXPECT_NEAR(library.LineHeight(font), reference.face->height / unitsPerEm, 1e-6);
        EXPECT_EQ(record.descent, reference.face->descender);
        EXPECT_FLOAT_EQ(record.scale, float(1.0 / unitsPerEm));
        EXPECT_FALSE(record.embolden);

        for (double pixels : kPixelSizes) {
            double text = 0, ours = 0;
            std::string utf8;
            for (uint32_t codePoint : kSampleCodePoints) {
                double expected = reference.Advance(codePoint, pixels);
                ASSERT_GE(expected, 0) << codePoint;
                EXPECT_NEAR(library.Advance(font, codePoint) * pixels, expected, 2e-3)
                    << "U+" << std::hex << codePoint << " at " << pixels << " px";
                text += expected;
                ours += library.Advance(font, codePoint) * pixels;
            }
            // The whole sample measured at once is the sum of its advances: no kerning.
            for (uint32_t codePoint : kSampleCodePoints) {
                if (codePoint < 0x80) {
                    utf8 += char(codePoint);
                } else if (codePoint < 0x800) {
                    utf8 += char(0xC0 | (codePoint >> 6));
                    utf8 += char(0x80 | (codePoint & 0x3F));
                } else {
                    utf8 += char(0xE0 | (codePoint >> 12));
                    utf8 += char(0x80 | ((codePoint >> 6) & 0x3F));
                    utf8 += char(0x80 | (codePoint & 0x3F));
                }
            }
            EXPECT_NEAR(library.MeasureText(font, utf8) * pixels, text, 0.05) << pixels << " px";
            EXPECT_NEAR(ours, text, 0.05);
        }
    }
}

TEST(FontLibraryAgainstFreeType, GlyphBitmapsCoverTheSameBoxAndInk)
{
    for (const FaceCase& c : kFaces) {
        SCOPED_TRACE(c.file);
        FontLibrary library;
        int font = library.FindFont(c.family, c.bold, c.italic);
        ASSERT_GE(font, 0);
        const FontLibrary::Font& record = *library.Fonts()[size_t(font)];
        std::string path = record.name.substr(record.name.find(" (") + 2);
        path.pop_back();
        FreeTypeFace reference(path, record.faceIndex);
        ASSERT_TRUE(reference.ok);
        for (double pixels : { 12.0, 24.0, 48.25 }) {
            FT_Set_Char_Size(reference.face, 0, FT_F26Dot6(std::lround(pixels * 64)), 72, 72);
            for (uint32_t codePoint : { uint32_t('A'), uint32_t('g'), uint32_t('@'), 0x175u, 0x20ACu }) {
                SCOPED_TRACE(testing::Message() << "U+" << std::hex << codePoint << std::dec << " at " << pixels);
                const qm::render::GlyphBitmap& ours = library.Glyph(font, codePoint, float(pixels), 0.0f);
                ASSERT_EQ(FT_Load_Char(reference.face, codePoint, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
                const FT_Bitmap& theirs = reference.face->glyph->bitmap;
                ASSERT_GT(ours.width, 0);
                ASSERT_EQ(ours.coverage.size(), size_t(ours.width) * size_t(ours.height));
                EXPECT_NEAR(ours.width, int(theirs.width), 1);
                EXPECT_NEAR(ours.height, int(theirs.rows), 1);
                EXPECT_NEAR(ours.left, reference.face->glyph->bitmap_left, 1);
                EXPECT_NEAR(-ours.top, reference.face->glyph->bitmap_top, 1);
                double ink = 0, theirInk = 0;
                for (uint8_t v : ours.coverage)
                    ink += v;
                for (unsigned row = 0; row < theirs.rows; ++row)
                    for (unsigned x = 0; x < theirs.width; ++x)
                        theirInk += theirs.buffer[row * unsigned(std::abs(theirs.pitch)) + x];
                // The two rasterisers share out the edge pixels a little differently, which
                // shows most at small sizes.
                EXPECT_NEAR(ink / theirInk, 1.0, pixels < 20 ? 0.06 : 0.03);
            }
        }
    }
}

TEST(FontLibrary, KeysHoldTheFamilyInLowerCaseAndTheStyleAfterABar)
{
    EXPECT_EQ(FontLibrary::FontKey("Times New Roman", false, false), "times new roman|");
    EXPECT_EQ(FontLibrary::FontKey("Times New Roman", true, false), "times new roman|b");
    EXPECT_EQ(FontLibrary::FontKey("Times New Roman", false, true), "times new roman|i");
    EXPECT_EQ(FontLibrary::FontKey("Times New Roman", true, true), "times new roman|bi");
    // Only ASCII letters change case.
    EXPECT_EQ(FontLibrary::FontKey("\xC3\x89" "COLE", false, false), "\xC3\x89" "cole|");
}

TEST(FontLibrary, FamiliesMatchWithoutRegardToCaseAndLoadOnce)
{
    FontLibrary library;
    int upper = library.FindFont("ARIAL", false, false);
    int lower = library.FindFont("arial", false, false);
    ASSERT_GE(upper, 0);
    EXPECT_EQ(upper, lower);
    EXPECT_EQ(library.FilesRead(), 1);
    EXPECT_EQ(library.Fonts().size(), 1u);
    // The four styles are four keys, each loaded once.
    int bold = library.FindFont("Arial", true, false);
    int italic = library.FindFont("Arial", false, true);
    int both = library.FindFont("Arial", true, true);
    EXPECT_EQ(library.FindFont("aRiAl", true, true), both);
    EXPECT_EQ(std::vector<int>({ upper, bold, italic, both }), std::vector<int>({ 0, 1, 2, 3 }));
    EXPECT_EQ(library.FilesRead(), 4);
    EXPECT_EQ(library.Fonts()[3]->name.rfind("Arial Bold Italic (", 0), 0u);
    EXPECT_NE(library.Fonts()[3]->name.find("LiberationSans-BoldItalic.ttf)"), std::string::npos);
}

TEST(FontLibrary, AMissingFamilyLoadsArialsFileUnderItsOwnIndexAndName)
{
    FontLibrary library;
    int arial = library.FindFont("Arial", false, false);
    int missing = library.FindFont("No Such Family 1234", false, false);
    ASSERT_GE(arial, 0);
    EXPECT_NE(missing, arial);
    EXPECT_EQ(library.FilesRead(), 2); // each key reads its own copy
    const FontLibrary::Font& record = *library.Fonts()[size_t(missing)];
    std::string arialPath = qm::platform::FindFontFile("Arial", false, false).path;
    EXPECT_EQ(record.name, "No Such Family 1234 (" + arialPath + ")");
    EXPECT_TRUE(std::ranges::equal(record.bytes, library.Fonts()[size_t(arial)]->bytes));
    // Asked again, it is the same font, not another load.
    EXPECT_EQ(library.FindFont("no such family 1234", false, false), missing);
    EXPECT_EQ(library.FilesRead(), 2);
    // The stand-in keeps the asked style.
    int bold = library.FindFont("No Such Family 1234", true, false);
    EXPECT_EQ(FileName(library.Fonts()[size_t(bold)]->name), "LiberationSans-Bold.ttf)");
    EXPECT_FALSE(library.Fonts()[size_t(bold)]->embolden);
}

TEST(FontLibrary, BoldOfAFamilyWithoutABoldFaceIsEmboldenedUnlessItsPathSaysBold)
{
    struct Case {
        const char* family;
        bool embolden;
    };
    const Case cases[] = {
        { "DejaVu Math TeX Gyre", true }, // one regular face only
        { "Lucida Handwriting", true },   // stood in for by a regular face in every style
        { "DejaVu Sans", false },         // has a bold face
        { "Comic Sans MS", false },       // its stand-in has one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        FontLibrary library;
        int font = library.FindFont(c.family, true, false);
        ASSERT_GE(font, 0);
        EXPECT_EQ(library.Fonts()[size_t(font)]->embolden, c.embolden) << library.Fonts()[size_t(font)]->name;
        // Never without bold asked.
        int regular = library.FindFont(c.family, false, false);
        EXPECT_FALSE(library.Fonts()[size_t(regular)]->embolden);
    }
}

TEST(FontLibrary, TextIsDecodedLenientlyAndSummedPerCodePoint)
{
    FontLibrary library;
    int font = library.FindFont("DejaVu Sans", false, false);
    ASSERT_GE(font, 0);
    auto advance = [&](uint32_t c) { return library.Advance(font, c); };
    struct Case {
        std::string text;
        std::vector<uint32_t> codePoints;
    };
    const Case cases[] = {
        { "", {} },
        { "Ab c", { 'A', 'b', ' ', 'c' } },
        { "\xC3\xA9", { 0xE9 } },
        { "\xE2\x82\xAC", { 0x20AC } },
        { "\xF0\x9F\x98\x80", { 0x1F600 } },
        // A sequence cut off by the end: its bytes one by one.
        { "a\xC3", { 'a', 0xC3 } },
        { "a\xE2\x82", { 'a', 0xE2, 0x82 } },
        { "\xF0\x9F\x98", { 0xF0, 0x9F, 0x98 } },
        // Stray continuation bytes and 0xF8-0xFF stand for themselves.
        { "\x80\xBF", { 0x80, 0xBF } },
        { "\xF8\xFF", { 0xF8, 0xFF } },
        // Followers are taken as they come, continuation bytes or not.
        { "\xC3" "A", { (0x03u << 6) | 0x01u } },
        { "\xE2" "ab", { (0x02u << 12) | (0x21u << 6) | 0x22u } },
    };
    for (const Case& c : cases) {
        std::vector<uint32_t> decoded;
        qm::render::ForEachCodePoint(c.text.data(), c.text.size(), [&](uint32_t p) { decoded.push_back(p); });
        EXPECT_EQ(decoded, c.codePoints) << testing::PrintToString(c.text);
        float expected = 0;
        for (uint32_t p : c.codePoints)
            expected += advance(p);
        EXPECT_FLOAT_EQ(library.MeasureText(font, c.text), expected);
    }
    EXPECT_EQ(library.MeasureText(font, nullptr, 0), 0.0f);
    // Each code point is looked up once.
    size_t cached = library.Fonts()[size_t(font)]->advances.size();
    library.MeasureText(font, "Ab c\xC3\xA9");
    EXPECT_EQ(library.Fonts()[size_t(font)]->advances.size(), cached);
}

// The family of the installed face fontconfig falls back to for a character, so that a test
// can load it by name and compare.
std::string FallbackFamily(uint32_t codePoint)
{
    qm::platform::FontFile file = qm::platform::FindFallbackFontFile(codePoint);
    for (const qm::platform::RegisteredFont& font : qm::platform::RegisteredFonts())
        if (font.path == file.path && font.index == file.index)
            return font.name;
    return {};
}

// A character the report's font lacks (an emoji, a check mark, Greek in a handwriting face) is
// measured and drawn from the face fontconfig gives for it, exactly as that face draws it;
// the report's own characters are untouched, and one no face has stays a missing glyph.
TEST(FontLibrary, ACharacterTheFontLacksComesFromItsFallbackFace)
{
    struct Case {
        const char* family;
        uint32_t codePoint;
    } cases[] = {
        { "Liberation Serif", 0x1F600 }, // 😀, above U+FFFF
        { "Liberation Sans", 0x2713 },   // ✓
        { "Comic Neue", 0x03BB },        // λ
        { "Carlito", 0x1F44D },          // 👍
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.family << " U+" << std::hex << c.codePoint);
        FontLibrary library;
        int font = library.FindFont(c.family, false, false);
        ASSERT_GE(font, 0);
        std::string family = FallbackFamily(c.codePoint);
        ASSERT_FALSE(family.empty()) << "no installed face has it (fonts-symbola is in the setup)";
        ASSERT_NE(library.Fonts()[size_t(font)]->name.find(c.family), std::string::npos);

        FontLibrary reference;
        int face = reference.FindFont(family, false, false);
        ASSERT_GE(face, 0);
        EXPECT_FLOAT_EQ(library.Advance(font, c.codePoint), reference.Advance(face, c.codePoint));
        for (float pixels : { 12.0f, 40.0f }) {
            const qm::render::GlyphBitmap& drawn = library.Glyph(font, c.codePoint, pixels, 0.25f);
            const qm::render::GlyphBitmap& expected = reference.Glyph(face, c.codePoint, pixels, 0.25f);
            EXPECT_GT(drawn.width, 0);
            EXPECT_EQ(drawn.width, expected.width);
            EXPECT_EQ(drawn.height, expected.height);
            EXPECT_EQ(drawn.left, expected.left);
            EXPECT_EQ(drawn.top, expected.top);
            EXPECT_EQ(drawn.coverage, expected.coverage);
        }
        // The font's own letters stay its own; no new font index is made.
        FontLibrary plain;
        int same = plain.FindFont(c.family, false, false);
        EXPECT_EQ(library.Glyph(font, 'g', 40, 0).coverage, plain.Glyph(same, 'g', 40, 0).coverage);
        EXPECT_EQ(library.Fonts().size(), 1u);
    }
}

TEST(FontLibrary, AMissingCharacterAdvancesByTheMissingGlyph)
{
    FontLibrary library;
    int font = library.FindFont("Liberation Serif", false, false);
    ASSERT_GE(font, 0);
    float missing = library.Advance(font, 0x4E00);
    EXPECT_GT(missing, 0.0f);
    EXPECT_FLOAT_EQ(library.Advance(font, 0x4E01), missing);
    EXPECT_FLOAT_EQ(library.Advance(font, 0x110000), missing); // beyond Unicode
    // A missing character draws nothing, and the pen still moves.
    EXPECT_EQ(library.Glyph(font, 0x4E00, 24, 0).width, 0);
}

TEST(FontLibrary, AnIndexOutsideTheLoadedFontsMeansFontZero)
{
    FontLibrary library;
    int first = library.FindFont("Liberation Serif", false, false);
    int second = library.FindFont("DejaVu Sans", true, false);
    ASSERT_EQ(first, 0);
    ASSERT_EQ(second, 1);
    for (int index : { -5, -1, 2, 1000 }) {
        SCOPED_TRACE(index);
        EXPECT_EQ(library.MeasureText(index, "Wide words"), library.MeasureText(0, "Wide words"));
        EXPECT_EQ(library.LineHeight(index), library.LineHeight(0));
        EXPECT_EQ(library.Ascent(index), library.Ascent(0));
        EXPECT_EQ(library.Advance(index, 'W'), library.Advance(0, 'W'));
        EXPECT_EQ(&library.Glyph(index, 'W', 20, 0.5f), &library.Glyph(0, 'W', 20, 0.5f));
    }
    EXPECT_NE(library.MeasureText(1, "Wide words"), library.MeasureText(0, "Wide words"));
}

TEST(FontLibrary, GlyphsAreCachedBySizeInSixtyFourthsAndQuarterPixelPhase)
{
    EXPECT_EQ(FontLibrary::GlyphKey(0x41, 12.0f, 0.0f), (uint64_t(0x41) << 32) | (uint64_t(768) << 2));
    EXPECT_EQ(FontLibrary::GlyphKey(0x41, 12.0f, 0.99f) & 3, 3u);
    EXPECT_EQ(FontLibrary::GlyphKey(0x41, 12.0f, 0.5f) & 3, 2u);
    EXPECT_EQ(FontLibrary::GlyphKey(0x41, 12.0f, 0.26f) & 3, 1u);
    EXPECT_EQ(FontLibrary::GlyphKey(0x41, 12.0f, -1.0f) & 3, 0u);
    EXPECT_EQ(FontLibrary::GlyphKey(0x41, 12.0f, 7.0f) & 3, 3u);
    EXPECT_EQ(FontLibrary::GlyphKey(0x41, 12.0f, NAN) & 3, 0u);
    // Halves of a sixty-fourth round away from zero; only 20 bits of size are kept.
    EXPECT_EQ((FontLibrary::GlyphKey(1, 1.0f / 128, 0) >> 2) & 0xFFFFF, 1u);
    EXPECT_EQ((FontLibrary::GlyphKey(1, 16384.0f + 1.0f / 64, 0) >> 2) & 0xFFFFF, 1u);
    EXPECT_EQ(FontLibrary::GlyphKey(0x10FFFF, 1.0f, 0) >> 32, 0x10FFFFu);

    FontLibrary library;
    int font = library.FindFont("DejaVu Sans", false, false);
    ASSERT_GE(font, 0);
    const qm::render::GlyphBitmap& whole = library.Glyph(font, 'l', 30, 0.0f);
    const qm::render::GlyphBitmap& same = library.Glyph(font, 'l', 30, 0.2f);
    const qm::render::GlyphBitmap& half = library.Glyph(font, 'l', 30, 0.5f);
    EXPECT_EQ(&whole, &same);
    EXPECT_NE(&whole, &half);
    EXPECT_NE(whole.coverage, half.coverage);
    EXPECT_EQ(library.Fonts()[size_t(font)]->glyphs.size(), 2u);
}

TEST(FontLibrary, GlyphsThatDrawNothingAreEmpty)
{
    FontLibrary library;
    int font = library.FindFont("DejaVu Sans", false, false);
    ASSERT_GE(font, 0);
    struct Case {
        uint32_t codePoint;
        float pixels;
    };
    const Case cases[] = {
        { ' ', 24 },       // no outline
        { 0x4E00, 24 },    // no such character
        { 'A', 0 },        // no size
        { 'A', -10 },
        { 'A', NAN },
        { 'W', 5000 },     // 4096 pixels or more a side
        { '.', 1e7f },     // a small glyph at a size whose corners are out of reach
        { 'A', 1e30f },
        { 'A', INFINITY },
    };
    for (const Case& c : cases) {
        const qm::render::GlyphBitmap& glyph = library.Glyph(font, c.codePoint, c.pixels, 0);
        EXPECT_EQ(glyph.width, 0) << c.codePoint << " " << c.pixels;
        EXPECT_EQ(glyph.height, 0);
        EXPECT_TRUE(glyph.coverage.empty());
    }
    const qm::render::GlyphBitmap& large = library.Glyph(font, 'W', 2000, 0);
    EXPECT_GT(large.width, 1000);
    EXPECT_LT(large.width, 4096);
    EXPECT_LT(large.top, 0);
}

TEST(FontLibrary, PicturesAreKnownOnlyOnceRegisteredExceptThePlaceholders)
{
    FontLibrary library;
    float w = -1, h = -1, x = -1, y = -1;
    for (const char* key : { "logo", "portrait", "classphoto", "image:crest", "signature:head", "signature:teacher:1" })
        EXPECT_FALSE(library.PictureSize(key, w, h)) << key;
    for (const char* key : { "female", "male", "demo", "" }) {
        ASSERT_TRUE(library.PictureSize(key, w, h)) << key;
        EXPECT_EQ(w, 256.0f);
        EXPECT_EQ(h, 256.0f);
    }
    library.PictureOffset("logo", x, y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);

    library.pictureSizes["logo"] = { 300, 120 };
    library.pictureOffsets["logo"] = { -4, 7.5f };
    library.pictureSizes["female"] = { 10, 20 };
    ASSERT_TRUE(library.PictureSize("logo", w, h));
    EXPECT_EQ(w, 300.0f);
    EXPECT_EQ(h, 120.0f);
    library.PictureOffset("logo", x, y);
    EXPECT_EQ(x, -4.0f);
    EXPECT_EQ(y, 7.5f);
    ASSERT_TRUE(library.PictureSize("female", w, h));
    EXPECT_EQ(w, 10.0f);
    // Keys compare exactly: "LOGO" is no school picture but a placeholder's name.
    ASSERT_TRUE(library.PictureSize("LOGO", w, h));
    EXPECT_EQ(w, 256.0f);
}

TEST(FontLibrary, FaceOffsetsFollowTheCollectionHeaderAndRefuseWhatDoesntFit)
{
    std::vector<uint8_t> dejavu;
    {
        std::string path = qm::platform::FindFontFile("DejaVu Sans", false, false).path;
        std::ifstream in(path, std::ios::binary);
        dejavu.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    ASSERT_GT(dejavu.size(), 1000u);
    EXPECT_EQ(FontLibrary::FaceOffset(dejavu, 0), 0);
    EXPECT_EQ(FontLibrary::FaceOffset(dejavu, 1), -1); // a single face takes index 0 only
    EXPECT_EQ(FontLibrary::FaceOffset(dejavu, -1), -1);

    // A collection of two faces, both the same file placed after its header.
    auto collection = [&](uint32_t version, uint32_t count) {
        std::vector<uint8_t> bytes = { 't', 't', 'c', 'f' };
        auto put = [&](uint32_t v) {
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back(uint8_t(v >> shift));
        };
        put(version);
        put(count);
        put(20);
        put(20);
        // The face's tables are offset from the file's start, so the face is shifted by 20.
        std::vector<uint8_t> face = dejavu;
        size_t tables = size_t((face[4] << 8) | face[5]);
        for (size_t t = 0; t < tables; ++t) {
            size_t at = 12 + 16 * t + 8;
            uint32_t start = (uint32_t(face[at]) << 24) | (uint32_t(face[at + 1]) << 16) | (uint32_t(face[at + 2]) << 8) | face[at + 3];
            start += 20;
            for (int k = 0; k < 4; ++k)
                face[at + size_t(k)] = uint8_t(start >> (24 - 8 * k));
        }
        bytes.insert(bytes.end(), face.begin(), face.end());
        return bytes;
    };
    EXPECT_EQ(FontLibrary::FaceOffset(collection(0x00010000, 2), 1), 20);
    EXPECT_EQ(FontLibrary::FaceOffset(collection(0x00020000, 2), 0), 20);
    EXPECT_EQ(FontLibrary::FaceOffset(collection(0x00010000, 2), 2), -1);
    EXPECT_EQ(FontLibrary::FaceOffset(collection(0x00030000, 2), 0), -1);
    // A count larger than the header's room is refused, not read past the end.
    std::vector<uint8_t> shortHeader = { 't', 't', 'c', 'f', 0, 1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF };
    EXPECT_EQ(FontLibrary::FaceOffset(shortHeader, 5), -1);

    // Cut files and unknown signatures.
    std::vector<uint8_t> cut(dejavu.begin(), dejavu.begin() + 200);
    EXPECT_EQ(FontLibrary::FaceOffset(cut, 0), -1);
    EXPECT_EQ(FontLibrary::FaceOffset(std::vector<uint8_t>(dejavu.begin(), dejavu.begin() + 8), 0), -1);
    std::vector<uint8_t> unknown = dejavu;
    unknown[0] = 'X';
    EXPECT_EQ(FontLibrary::FaceOffset(unknown, 0), -1);
    // A table that claims to run past the end of the file.
    std::vector<uint8_t> longTable = dejavu;
    longTable[12 + 12] = 0x7F;
    EXPECT_EQ(FontLibrary::FaceOffset(longTable, 0), -1);
}

// Each thread that lays out or renders pages has a library of its own; two used at once share
// nothing that either changes (run under ThreadSanitizer with QM_TSAN).
TEST(FontLibrary, LibrariesOfTwoThreadsMeasureAlikeAtTheSameTime)
{
    auto work = [](float& width, int& ink) {
        FontLibrary library;
        int body = library.FindFont("Arial", false, false);
        int bold = library.FindFont("Times New Roman", true, false);
        width = 0;
        ink = 0;
        for (int round = 0; round < 50; ++round) {
            width += library.MeasureText(body, "Da iawn, Dafydd \xE2\x80\x93 \xC5\xB5yr");
            width += library.MeasureText(bold, "Next steps");
            for (uint8_t v : library.Glyph(bold, uint32_t('a' + round % 26), 20.0f + float(round % 3), 0.25f).coverage)
                ink += v;
        }
    };
    float widths[2] = {};
    int inks[2] = {};
    std::thread other([&] { work(widths[1], inks[1]); });
    work(widths[0], inks[0]);
    other.join();
    EXPECT_GT(widths[0], 0.0f);
    EXPECT_EQ(widths[0], widths[1]);
    EXPECT_EQ(inks[0], inks[1]);
}

// With no font installed at all: run in a child of this test program whose fontconfig knows
// no font folder, so that nothing earlier in this process has listed the fonts.
TEST(FontLibraryWithoutFonts, WidthsAreHalfAnEmPerByteAndLinesHaveFixedMetrics)
{
    if (std::getenv("QM_FONT_LIBRARY_NO_FONTS")) {
        ASSERT_TRUE(qm::platform::RegisteredFonts().empty());
        FontLibrary library;
        EXPECT_EQ(library.FindFont("Arial", false, false), -1);
        EXPECT_EQ(library.FindFont("Liberation Sans", true, true), -1);
        EXPECT_EQ(library.MeasureText(0, "caf\xC3\xA9"), 2.5f);
        EXPECT_EQ(library.MeasureText(-1, ""), 0.0f);
        EXPECT_EQ(library.LineHeight(3), 1.15f);
        EXPECT_EQ(library.Ascent(0), 0.9f);
        EXPECT_EQ(library.Glyph(0, 'A', 12, 0).width, 0);
        EXPECT_TRUE(library.Fonts().empty());
        EXPECT_EQ(library.FilesRead(), 0);
        return;
    }
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::filesystem::path config = std::filesystem::temp_directory_path() / ("qm-no-fonts-" + std::to_string(::getpid()) + ".conf");
    {
        std::ofstream out(config);
        out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig></fontconfig>\n";
    }
    qm::test::ToolResult run = qm::test::RunTool({ "/usr/bin/env", "QM_FONT_LIBRARY_NO_FONTS=1",
        "FONTCONFIG_FILE=" + config.string(), self.string(),
        "--gtest_filter=FontLibraryWithoutFonts.WidthsAreHalfAnEmPerByteAndLinesHaveFixedMetrics" });
    std::filesystem::remove(config);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("[  PASSED  ] 1 test"), std::string::npos) << run.output;
}

}
