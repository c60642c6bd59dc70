// The page rasteriser: bitmap sizes, coverage of boxes, outlines, discs, rings, lines and
// pictures, clipping to a box's rows, text drawn glyph by glyph with lenient UTF-8, a page
// written as PNG that Python's zlib reads back pixel for pixel, and the bitmap operations of
// printing: booklet page order, pages placed on a booklet sheet, quarter turns.
#include "output/render_page.h"

#include "page/font_library.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>

namespace {

using namespace qm::render;
using qm::page::Document;
using qm::page::Page;
using qm::page::Piece;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& c)
{
    return out << "(" << c.r << ", " << c.g << ", " << c.b << ")";
}

Rgb At(const Bitmap& bitmap, int x, int y)
{
    const uint8_t* p = &bitmap.pixels[(static_cast<size_t>(y) * bitmap.width + x) * 3];
    return { p[0], p[1], p[2] };
}

const Rgb kWhite{ 255, 255, 255 };

Bitmap White(int width, int height)
{
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.assign(static_cast<size_t>(width) * height * 3, 255);
    return bitmap;
}

Piece Rect(float x, float y, float w, float h, float thickness = 0, uint32_t colour = 0, uint8_t alpha = 255)
{
    Piece piece;
    piece.kind = qm::page::kRectanglePiece;
    piece.x = x;
    piece.y = y;
    piece.a = w;
    piece.b = h;
    piece.thickness = thickness;
    piece.colour = colour;
    piece.alpha = alpha;
    return piece;
}

Document OnePage(float width, float height, std::vector<Piece> pieces)
{
    Document document;
    document.width = width;
    document.height = height;
    Page page;
    page.height = height;
    page.pieces = std::move(pieces);
    document.pages.push_back(std::move(page));
    return document;
}

Bitmap Render(const Document& document, float scale, ImageSource* pictures = nullptr)
{
    FontLibrary fonts;
    Bitmap out;
    RenderPage(document, document.pages[0], scale, fonts, pictures, out);
    return out;
}

int DarkPixels(const Bitmap& bitmap, int y0, int y1)
{
    int dark = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = 0; x < bitmap.width; ++x)
            dark += At(bitmap, x, y) != kWhite;
    return dark;
}

TEST(RenderPage, BitmapIsThePageScaledRoundedAndWhiteAndNeverEmpty)
{
    struct Case {
        float width, height, scale;
        int pixelsWide, pixelsHigh;
    };
    for (Case c : { Case{ 0.1f, 0.1f, 0.1f, 1, 1 }, Case{ 2100, 2970, 0.1f, 210, 297 }, Case{ 25, 15, 0.1f, 3, 2 },
                    Case{ 0, 0, 1, 1, 1 } }) {
        Bitmap out = Render(OnePage(c.width, c.height, {}), c.scale);
        EXPECT_EQ(out.width, c.pixelsWide) << c.width;
        EXPECT_EQ(out.height, c.pixelsHigh) << c.height;
        ASSERT_EQ(out.pixels.size(), size_t(out.width) * out.height * 3);
        for (uint8_t byte : out.pixels)
            ASSERT_EQ(byte, 255);
    }
}

TEST(RenderPage, BlendingFollowsCoverageAndStaysInsideTheClip)
{
    Bitmap bitmap = White(4, 4);
    Raster raster{ &bitmap, 1, 1, 3, 3 };
    BlendPixel(raster, 0, 0, 0x000000, 1); // outside the clip
    BlendPixel(raster, 3, 3, 0x000000, 1);
    BlendPixel(raster, 1, 1, 0x000000, 0.5f);
    BlendPixel(raster, 2, 1, 0xFF0000, 2.0f); // coverage above 1 counts as 1
    BlendPixel(raster, 1, 2, 0x000000, 0);    // no coverage: nothing
    BlendPixel(raster, 2, 2, 0x102030, 1);
    EXPECT_EQ(At(bitmap, 0, 0), kWhite);
    EXPECT_EQ(At(bitmap, 3, 3), kWhite);
    EXPECT_EQ(At(bitmap, 1, 1), (Rgb{ 128, 128, 128 }));
    EXPECT_EQ(At(bitmap, 2, 1), (Rgb{ 255, 0, 0 }));
    EXPECT_EQ(At(bitmap, 1, 2), kWhite);
    EXPECT_EQ(At(bitmap, 2, 2), (Rgb{ 0x10, 0x20, 0x30 }));

    // A rectangle reaching far past the bitmap paints the clip only.
    Bitmap big = White(6, 6);
    Raster clipped{ &big, 2, 2, 4, 4 };
    FillRect(clipped, -1e30f, -1e30f, 1e30f, 1e30f, 0x000000, 1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(At(big, x, y), ((x >= 2 && x < 4 && y >= 2 && y < 4) ? Rgb{ 0, 0, 0 } : kWhite)) << x << "," << y;
}

TEST(RenderPage, FilledBoxesCoverPartPixelsByTheirArea)
{
    // Scale 1: a black box from 1.5 to 3 across and 1 to 2 down half-covers pixel 1.
    Bitmap out = Render(OnePage(5, 4, { Rect(1.5f, 1, 1.5f, 1) }), 1);
    EXPECT_EQ(At(out, 1, 1), (Rgb{ 128, 128, 128 }));
    EXPECT_EQ(At(out, 2, 1), (Rgb{ 0, 0, 0 }));
    EXPECT_EQ(At(out, 3, 1), kWhite);
    EXPECT_EQ(At(out, 2, 0), kWhite);
    EXPECT_EQ(At(out, 2, 2), kWhite);
    // A corner pixel a quarter covered.
    Bitmap faint = Render(OnePage(4, 4, { Rect(0.5f, 0.5f, 2, 2) }), 1);
    EXPECT_EQ(At(faint, 0, 0), (Rgb{ 191, 191, 191 })); // (0 - 255) * 0.25 + 255.5
}

TEST(RenderPage, AnOutlinePaintsABandAcrossEachEdgeWithTheCornersOnce)
{
    // A border of 2 at scale 1 round the box 3..7 by 3..7, at half opacity: a corner painted
    // twice would come out darker than the edges.
    Bitmap out = Render(OnePage(10, 10, { Rect(3, 3, 4, 4, 2, 0x000000, 128) }), 1);
    Rgb edge = At(out, 5, 2);
    EXPECT_NE(edge, kWhite);
    for (int y = 0; y < 10; ++y) {
        for (int x = 0; x < 10; ++x) {
            bool band = (x >= 2 && x < 8 && y >= 2 && y < 8) && !(x >= 4 && x < 6 && y >= 4 && y < 6);
            EXPECT_EQ(At(out, x, y), band ? edge : kWhite) << x << "," << y;
        }
    }
}

TEST(RenderPage, DiscsRingsAndHalvesCoverByDistanceFromTheCentre)
{
    Piece disc;
    disc.kind = qm::page::kCirclePiece;
    disc.x = 10;
    disc.y = 10;
    disc.a = 6;
    Piece ring = disc;
    ring.thickness = 2; // radius 5 to 7
    Piece left = disc;
    left.arc = 1;
    Piece right = disc;
    right.arc = 2;

    Bitmap full = Render(OnePage(20, 20, { disc }), 1);
    EXPECT_EQ(At(full, 10, 10), (Rgb{ 0, 0, 0 }));
    EXPECT_EQ(At(full, 10, 2), kWhite);
    EXPECT_EQ(At(full, 1, 1), kWhite);

    Bitmap hollow = Render(OnePage(20, 20, { ring }), 1);
    EXPECT_EQ(At(hollow, 10, 10), kWhite);
    EXPECT_EQ(At(hollow, 10, 15), (Rgb{ 0, 0, 0 })); // distance 5.5
    EXPECT_NE(At(hollow, 10, 16), kWhite);           // distance 6.5: nearly covered
    EXPECT_EQ(At(hollow, 10, 18), kWhite);

    Bitmap leftHalf = Render(OnePage(20, 20, { left }), 1);
    EXPECT_EQ(At(leftHalf, 8, 10), (Rgb{ 0, 0, 0 }));
    EXPECT_EQ(At(leftHalf, 12, 10), kWhite);
    Bitmap rightHalf = Render(OnePage(20, 20, { right }), 1);
    EXPECT_EQ(At(rightHalf, 8, 10), kWhite);
    EXPECT_EQ(At(rightHalf, 12, 10), (Rgb{ 0, 0, 0 }));
}

TEST(RenderPage, LinesAreAtLeastAPixelWideAndStraightOnesHaveNoCaps)
{
    Piece line;
    line.kind = qm::page::kLinePiece;
    line.x = 2;
    line.y = 5;
    line.a = 8;
    line.b = 5;
    line.thickness = 0.1f; // thinner than a pixel at scale 1: drawn one pixel wide
    Bitmap across = Render(OnePage(10, 10, { line }), 1);
    EXPECT_EQ(At(across, 5, 4), (Rgb{ 128, 128, 128 })); // 4.5 to 5.5 covers half of rows 4 and 5
    EXPECT_EQ(At(across, 5, 5), (Rgb{ 128, 128, 128 }));
    EXPECT_EQ(At(across, 1, 4), kWhite); // no cap before the start
    EXPECT_EQ(At(across, 8, 4), kWhite); // nor after the end

    Piece dot = line;
    dot.a = dot.x;
    dot.b = dot.y;
    EXPECT_EQ(DarkPixels(Render(OnePage(10, 10, { dot }), 1), 0, 10), 0);

    Piece slope = line;
    slope.x = 1;
    slope.y = 1;
    slope.a = 9;
    slope.b = 9;
    slope.thickness = 2;
    Bitmap diagonal = Render(OnePage(10, 10, { slope }), 1);
    EXPECT_EQ(At(diagonal, 5, 5), (Rgb{ 0, 0, 0 }));
    EXPECT_EQ(At(diagonal, 8, 1), kWhite);
    EXPECT_EQ(At(diagonal, 1, 8), kWhite);
}

struct Pictures : ImageSource {
    std::map<std::string, Image, std::less<>> byName;
    const Image* Picture(std::string_view name) override
    {
        auto found = byName.find(name);
        return found == byName.end() ? nullptr : &found->second;
    }
};

TEST(RenderPage, PicturesAreScaledBilinearlyAndLeftOutWhenUnknown)
{
    Pictures pictures;
    Image& two = pictures.byName["two"];
    two.width = 2;
    two.height = 1;
    two.rgba = { 255, 0, 0, 255, 0, 0, 255, 255 }; // red, blue
    Piece picture;
    picture.kind = qm::page::kPicturePiece;
    picture.x = 0;
    picture.y = 0;
    picture.a = 4;
    picture.b = 2;
    picture.text = "two";
    Bitmap out = Render(OnePage(4, 2, { picture }), 1, &pictures);
    EXPECT_EQ(At(out, 0, 0), (Rgb{ 255, 0, 0 }));   // u = -0.25: the edge repeats
    EXPECT_EQ(At(out, 1, 1), (Rgb{ 191, 0, 64 }));  // u = 0.25
    EXPECT_EQ(At(out, 2, 0), (Rgb{ 64, 0, 191 }));  // u = 0.75
    EXPECT_EQ(At(out, 3, 1), (Rgb{ 0, 0, 255 }));

    Piece unknown = picture;
    unknown.text = "none";
    EXPECT_EQ(DarkPixels(Render(OnePage(4, 2, { unknown }), 1, &pictures), 0, 2), 0);
    EXPECT_EQ(DarkPixels(Render(OnePage(4, 2, { picture }), 1, nullptr), 0, 2), 0);
    // Transparent pixels leave the page as it was.
    two.rgba[3] = 0;
    two.rgba[7] = 0;
    EXPECT_EQ(DarkPixels(Render(OnePage(4, 2, { picture }), 1, &pictures), 0, 2), 0);
}

Piece Text(std::string text, int font, float x, float y, float size)
{
    Piece piece;
    piece.kind = qm::page::kTextPiece;
    piece.text = std::move(text);
    piece.font = font;
    piece.x = x;
    piece.y = y;
    piece.scale = size;
    return piece;
}

TEST(RenderPage, TextIsCutAtItsBoxsTopAndBottomButNeverAtTheSides)
{
    FontLibrary fonts;
    int font = fonts.FindFont("DejaVu Sans", false, false);
    ASSERT_GE(font, 0);
    // A line of full blocks 40 high whose box covers only rows 110 to 130 at scale 1, and that
    // starts left of the page's edge and runs past its right edge.
    std::string blocks;
    for (int i = 0; i < 16; ++i)
        blocks += "\xE2\x96\x88";
    Document document = OnePage(200, 300, { Text(blocks, font, -5, 100, 40) });
    qm::page::Box box;
    box.y = 110;
    box.height = 20;
    document.boxes.push_back(box);
    document.pages[0].pieces[0].box = 0;
    Bitmap out;
    RenderPage(document, document.pages[0], 1, fonts, nullptr, out);
    EXPECT_EQ(DarkPixels(out, 0, 110), 0);
    EXPECT_EQ(DarkPixels(out, 130, 300), 0);
    EXPECT_GT(DarkPixels(out, 110, 130), 0);
    bool leftEdge = false;
    bool rightEdge = false;
    for (int y = 110; y < 130; ++y) {
        leftEdge = leftEdge || At(out, 0, y) != kWhite;
        rightEdge = rightEdge || At(out, out.width - 1, y) != kWhite;
    }
    EXPECT_TRUE(leftEdge);
    EXPECT_TRUE(rightEdge);

    // Without the box the whole line is drawn.
    document.pages[0].pieces[0].box = -1;
    RenderPage(document, document.pages[0], 1, fonts, nullptr, out);
    EXPECT_GT(DarkPixels(out, 100, 110), 0);
}

TEST(RenderPage, BytesThatStartNoWholeSequenceAreDrawnAsTheirOwnCodePoints)
{
    FontLibrary fonts;
    int font = fonts.FindFont("DejaVu Sans", false, false);
    struct Case {
        const char* what;
        std::string raw;   // as the piece holds it
        std::string spelt; // the code points it is drawn as, in sound UTF-8
    };
    const Case cases[] = {
        // 0xE2 with only one byte after it: the code points 0xE2 ("â") and 'A'.
        { "a sequence cut short", "\xE2" "A", "\xC3\xA2" "A" },
        { "a lead byte at the end", "A\xC3", "A\xC3\x83" },
        { "a stray continuation byte", "A\xBF", "A\xC2\xBF" },
        { "a byte 11111xxx", "\xFF" "A", "\xC3\xBF" "A" },
        // Followers are taken without checking them: 0xC3 and 'A' (0x41) make U+00C1 ("Á").
        { "a follower that isn't one", "\xC3" "A", "\xC3\x81" },
    };
    for (const Case& c : cases) {
        Bitmap raw;
        Bitmap spelt;
        Document bytes = OnePage(200, 60, { Text(c.raw, font, 5, 5, 40) });
        Document text = OnePage(200, 60, { Text(c.spelt, font, 5, 5, 40) });
        RenderPage(bytes, bytes.pages[0], 1, fonts, nullptr, raw);
        RenderPage(text, text.pages[0], 1, fonts, nullptr, spelt);
        EXPECT_GT(DarkPixels(raw, 0, raw.height), 0) << c.what;
        EXPECT_EQ(raw.pixels, spelt.pixels) << c.what;
    }
}

// An emoji in a name printed as a blank gap: the report's font lacks it, so it is drawn from
// the fallback face, in ink where the gap was, and the text after it moves on by its width.
TEST(RenderPage, ACharacterTheFontLacksIsDrawnFromTheFallbackFaceNotLeftBlank)
{
    FontLibrary fonts;
    int font = fonts.FindFont("Liberation Serif", false, false);
    ASSERT_GE(font, 0);
    const std::string emoji = "\xF0\x9F\x98\x80"; // U+1F600
    const float size = 40;
    Document before = OnePage(300, 60, { Text("A", font, 5, 5, size) });
    Document with = OnePage(300, 60, { Text("A" + emoji, font, 5, 5, size) });
    Bitmap a = Render(before, 1);
    Bitmap drawn = Render(with, 1);
    // The columns the emoji takes, after the A.
    int from = int(std::ceil(5 + size * fonts.Advance(font, 'A')));
    int to = int(5 + size * (fonts.Advance(font, 'A') + fonts.Advance(font, 0x1F600)));
    ASSERT_GT(to - from, 10);
    int ink = 0;
    for (int y = 0; y < drawn.height; ++y)
        for (int x = from; x < to; ++x)
            ink += At(drawn, x, y).r < 128 ? 1 : 0;
    EXPECT_GT(ink, 40);
    // Left of it, the A as it was.
    for (int y = 0; y < drawn.height; ++y)
        for (int x = 0; x < from - 1; ++x)
            ASSERT_EQ(At(drawn, x, y), At(a, x, y)) << x << ", " << y;
}

TEST(RenderPage, AFontDrawnTwiceForBoldDrawsEachGlyphAgainAFractionOfItsSizeOn)
{
    // At 40 pixels the second copy comes max(0.03 x 40, 1) = 1.2 pixels to the right; at 20
    // pixels it is the least, one pixel.
    for (float size : { 40.0f, 20.0f }) {
        FontLibrary fonts;
        int font = fonts.FindFont("DejaVu Sans", false, false);
        ASSERT_GE(font, 0);
        const float shift = std::max(0.03f * size, 1.0f);
        Document twice = OnePage(100, 60, { Text("l", font, 10, 5, size), Text("l", font, 10 + shift, 5, size) });
        Bitmap expected;
        RenderPage(twice, twice.pages[0], 1, fonts, nullptr, expected);

        fonts.Fonts()[static_cast<size_t>(font)]->embolden = true;
        Document bold = OnePage(100, 60, { Text("l", font, 10, 5, size) });
        Bitmap drawn;
        RenderPage(bold, bold.pages[0], 1, fonts, nullptr, drawn);
        EXPECT_EQ(drawn.pixels, expected.pixels) << size;
        // The pen still moves by the plain advance: a second letter starts where it would.
        Document pair = OnePage(100, 60, { Text("ll", font, 10, 5, size) });
        Document apart = OnePage(100, 60, { Text("l", font, 10, 5, size),
                                            Text("l", font, 10 + size * fonts.Advance(font, 'l'), 5, size) });
        Bitmap together;
        Bitmap separate;
        RenderPage(pair, pair.pages[0], 1, fonts, nullptr, together);
        RenderPage(apart, apart.pages[0], 1, fonts, nullptr, separate);
        EXPECT_EQ(together.pixels, separate.pixels) << size;
    }
}

TEST(RenderPage, UnderlineAndStrikeThroughRunTheTextsWholeAdvance)
{
    FontLibrary fonts;
    int font = fonts.FindFont("DejaVu Sans", false, false);
    float ascent = fonts.Ascent(font);
    Piece plain = Text("a b", font, 10, 10, 40);
    Piece under = plain;
    under.deco = 1;
    Piece through = plain;
    through.deco = 2;
    float baseline = 10 + ascent * 40;
    float advance = 40 * (fonts.Advance(font, 'a') + fonts.Advance(font, ' ') + fonts.Advance(font, 'b'));
    Bitmap none;
    Bitmap underlined;
    Bitmap struck;
    Document a = OnePage(200, 80, { plain });
    Document b = OnePage(200, 80, { under });
    Document c = OnePage(200, 80, { through });
    RenderPage(a, a.pages[0], 1, fonts, nullptr, none);
    RenderPage(b, b.pages[0], 1, fonts, nullptr, underlined);
    RenderPage(c, c.pages[0], 1, fonts, nullptr, struck);
    int underRow = static_cast<int>(baseline + 0.11f * 40);
    int strikeRow = static_cast<int>(baseline - 0.26f * 40);
    // Under the blank between the words only the line is drawn.
    int blank = static_cast<int>(10 + 40 * (fonts.Advance(font, 'a') + fonts.Advance(font, ' ') / 2));
    EXPECT_EQ(At(none, blank, underRow), kWhite);
    EXPECT_EQ(At(underlined, blank, underRow), (Rgb{ 0, 0, 0 }));
    EXPECT_EQ(At(struck, blank, strikeRow), (Rgb{ 0, 0, 0 }));
    EXPECT_EQ(At(underlined, static_cast<int>(10 + advance) + 1, underRow), kWhite);
    EXPECT_EQ(At(underlined, 10 - 1, underRow), kWhite);
}

TEST(RenderPage, APageWrittenAsPngReadsBackThroughPythonsZlib)
{
    Bitmap out = Render(OnePage(30, 20, { Rect(10, 5, 10, 10, 0, 0x3366CC) }), 1);
    qm::test::TempDir folder;
    std::string path = (folder / "page.png").string();
    ASSERT_NE(stbi_write_png(path.c_str(), out.width, out.height, 3, out.pixels.data(), out.width * 3), 0);
    auto read = qm::test::RunPython(R"(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat = 8, b''
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    if kind == b'IHDR':
        width, height, depth, colour = struct.unpack('>IIBB', body[:10])
    if kind == b'IDAT':
        idat += body
    pos += 12 + length
raw = zlib.decompress(idat)
stride = width * 3
rows, prev = [], bytearray(stride)
for y in range(height):
    f = raw[y * (stride + 1)]
    line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 3] if i >= 3 else 0
        b = prev[i]
        c = prev[i - 3] if i >= 3 else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            pr = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            line[i] = (line[i] + pr) & 255
    rows.append(bytes(line))
    prev = line
sys.stdout.write('%d %d %d %d %s' % (width, height, depth, colour, b''.join(rows).hex()))
)", { path });
    ASSERT_EQ(read.exitCode, 0) << read.output;
    std::string hex;
    for (uint8_t byte : out.pixels) {
        static const char* digits = "0123456789abcdef";
        hex += digits[byte >> 4];
        hex += digits[byte & 15];
    }
    EXPECT_EQ(read.output, "30 20 8 2 " + hex);
}

// Exact pixel values of each drawing operation on a white 10 by 10 bitmap, black unless said
// otherwise: each channel is (int)((new - old) x coverage + old + 0.5).
TEST(RenderPage, DrawingOperationsGiveTheirExactCoverage)
{
    struct Case {
        const char* what;
        std::function<void(Raster&)> draw;
        int x, y;
        Rgb expected;
    };
    Image tinted;
    tinted.width = 1;
    tinted.height = 1;
    tinted.rgba = { 10, 20, 30, 128 };
    const Case cases[] = {
        { "box at half opacity in colour", [](Raster& r) { FillRect(r, 2, 2, 5, 5, 0x3366CC, 0.5f); }, 3, 3,
          { 153, 179, 230 } },
        { "box edge three quarters covered, half opacity", [](Raster& r) { FillRect(r, 0.25f, 0, 3, 3, 0, 0.5f); },
          0, 1, { 159, 159, 159 } },
        { "box of no width", [](Raster& r) { FillRect(r, 3, 3, 3, 6, 0, 1); }, 3, 4, kWhite },
        { "box turned inside out", [](Raster& r) { FillRect(r, 6, 6, 3, 3, 0, 1); }, 4, 4, kWhite },
        { "disc centre", [](Raster& r) { FillCircle(r, 5, 5, 2, -1, 0, 1, 0); }, 5, 5, { 0, 0, 0 } },
        { "disc edge beside the centre", [](Raster& r) { FillCircle(r, 5, 5, 2, -1, 0, 1, 0); }, 6, 5,
          { 21, 21, 21 } },
        { "disc edge on the diagonal", [](Raster& r) { FillCircle(r, 5, 5, 2, -1, 0, 1, 0); }, 6, 6,
          { 158, 158, 158 } },
        { "disc of no radius", [](Raster& r) { FillCircle(r, 5, 5, 0, -1, 0, 1, 0); }, 5, 5, kWhite },
        { "ring across its band", [](Raster& r) { FillCircle(r, 5, 5, 3, 1, 0, 1, 0); }, 7, 5, { 13, 13, 13 } },
        { "ring's hole", [](Raster& r) { FillCircle(r, 5, 5, 3, 1, 0, 1, 0); }, 5, 5, { 202, 202, 202 } },
        { "left half: the centre's column half", [](Raster& r) { FillCircle(r, 5.5f, 5, 3, -1, 0, 1, 1); }, 5, 4,
          { 128, 128, 128 } },
        { "right half: left of the centre", [](Raster& r) { FillCircle(r, 5, 5, 3, -1, 0, 1, 2); }, 4, 5, kWhite },
        { "sloping line on its axis", [](Raster& r) { DrawLine(r, 1, 1, 9, 5, 2, 0, 1); }, 5, 3, { 0, 0, 0 } },
        { "sloping line's side", [](Raster& r) { DrawLine(r, 1, 1, 9, 5, 2, 0, 1); }, 5, 4, { 158, 158, 158 } },
        { "sloping line's rounded start", [](Raster& r) { DrawLine(r, 1, 1, 9, 5, 2, 0, 1); }, 0, 0, { 53, 53, 53 } },
        { "sloping line's rounded end", [](Raster& r) { DrawLine(r, 1, 1, 9, 5, 2, 0, 1); }, 9, 5, { 53, 53, 53 } },
        { "upright line, no cap", [](Raster& r) { DrawLine(r, 5, 2, 5, 6, 2, 0, 1); }, 5, 6, kWhite },
        { "upright line drawn upwards", [](Raster& r) { DrawLine(r, 5, 6, 5, 2, 2, 0, 1); }, 4, 3, { 0, 0, 0 } },
        { "picture: its alpha, the piece's and half a column",
          [&](Raster& r) { DrawImage(r, tinted, 0.5f, 0, 2, 1, 0.5f); }, 0, 0, { 224, 226, 227 } },
        { "picture of no width", [&](Raster& r) { DrawImage(r, tinted, 0, 0, 0, 1, 1); }, 0, 0, kWhite },
    };
    for (const Case& c : cases) {
        Bitmap bitmap = White(10, 10);
        Raster raster{ &bitmap, 0, 0, 10, 10 };
        c.draw(raster);
        EXPECT_EQ(At(bitmap, c.x, c.y), c.expected) << c.what;
    }
}

// Wide boxes and pictures are drawn in runs and with shortcuts; every pixel still comes out as
// blending it alone by its coverage gives, over a background of every value, at any opacity,
// with fractional edges and a clip rectangle that cuts them.
TEST(RenderPage, WideBoxesAndPicturesGiveEachPixelItsOwnBlend)
{
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto noise = [&](int width, int height) {
        Bitmap bitmap = White(width, height);
        for (uint8_t& byte : bitmap.pixels)
            byte = uint8_t(random());
        return bitmap;
    };
    // Pictures with a wholly transparent band, a half-transparent one and opaque pixels: a
    // small one, drawn enlarged, and one larger than most of its drawings, drawn reduced.
    auto makePicture = [&](int width, int height) {
        Image made;
        made.width = width;
        made.height = height;
        for (int i = 0; i < width * height; ++i) {
            const int row = i / width * 5 / height;
            made.rgba.insert(made.rgba.end(), { uint8_t(random()), uint8_t(random()), uint8_t(random()),
                                                uint8_t(row < 2 ? 0 : row == 2 ? 128 : 255) });
        }
        return made;
    };
    const Image small = makePicture(7, 5);
    const Image large = makePicture(301, 53);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        const int width = 300;
        const int height = 40;
        const Image& picture = round % 4 == 3 ? large : small;
        Bitmap drawn = noise(width, height);
        Bitmap expected = drawn;
        Raster clip{ &drawn, int(random() % 20), int(random() % 10), width - int(random() % 20),
                     height - int(random() % 10) };
        // Some rounds draw into a band of the rows, as a page drawn a band at a time does.
        int top = 0;
        if (round % 8 >= 4) {
            top = int(random() % 15);
            drawn.height -= top;
            drawn.pixels.erase(drawn.pixels.begin(), drawn.pixels.begin() + size_t(top) * width * 3);
            clip.top = top;
            clip.y0 = std::max(clip.y0, top);
        }
        Raster expectedClip = clip;
        expectedClip.bitmap = &expected;
        expectedClip.top = 0;
        const float x0 = unit(random) * 120 - 20;
        const float x1 = x0 + unit(random) * 260;
        const float y0 = unit(random) * 30 - 5;
        const float y1 = y0 + unit(random) * 30;
        const uint32_t colour = uint32_t(random()) & 0xFFFFFF;
        // Opaque, nearly clear and anything between.
        const float alphas[] = { 1.0f, 0.5f, unit(random), 0.003f };
        const float alpha = alphas[round % 4];
        if (round % 2 == 0) {
            FillRect(clip, x0, y0, x1, y1, colour, alpha);
            for (int i = std::max(0, int(std::floor(y0))); i < std::min(height, int(std::ceil(y1))); ++i) {
                for (int j = std::max(0, int(std::floor(x0))); j < std::min(width, int(std::ceil(x1))); ++j) {
                    const float h = std::min(float(j + 1), x1) - std::max(float(j), x0);
                    const float v = std::min(float(i + 1), y1) - std::max(float(i), y0);
                    BlendPixel(expectedClip, j, i, colour, h * v * alpha);
                }
            }
        } else {
            DrawImage(clip, picture, x0, y0, x1 - x0, y1 - y0, alpha);
            const float w = x1 - x0;
            const float hgt = y1 - y0;
            auto at = [&](int column, int row, int channel) {
                return float(picture.rgba[(size_t(row) * size_t(picture.width) + size_t(column)) * 4 + size_t(channel)]);
            };
            for (int i = std::max(0, int(std::floor(y0))); i < std::min(height, int(std::ceil(y1))); ++i) {
                for (int j = std::max(0, int(std::floor(x0))); j < std::min(width, int(std::ceil(x1))); ++j) {
                    const float u = ((j + 0.5f - x0) / w) * picture.width - 0.5f;
                    const float v = ((i + 0.5f - y0) / hgt) * picture.height - 0.5f;
                    const int left = int(std::floor(u));
                    const int top = int(std::floor(v));
                    const float fx = u - left;
                    const float fy = v - top;
                    const int c0 = std::clamp(left, 0, picture.width - 1);
                    const int c1 = std::clamp(left + 1, 0, picture.width - 1);
                    const int r0 = std::clamp(top, 0, picture.height - 1);
                    const int r1 = std::clamp(top + 1, 0, picture.height - 1);
                    float channels[4];
                    for (int c = 0; c < 4; ++c)
                        channels[c] = (at(c0, r0, c) * (1 - fx) + at(c1, r0, c) * fx) * (1 - fy)
                            + (at(c0, r1, c) * (1 - fx) + at(c1, r1, c) * fx) * fy;
                    const uint32_t rgb = (uint32_t(int(channels[0] + 0.5f)) << 16)
                        | (uint32_t(int(channels[1] + 0.5f)) << 8) | uint32_t(int(channels[2] + 0.5f));
                    const float cx = std::clamp(std::min(float(j + 1), x1) - std::max(float(j), x0), 0.0f, 1.0f);
                    const float cy = std::clamp(std::min(float(i + 1), y1) - std::max(float(i), y0), 0.0f, 1.0f);
                    BlendPixel(expectedClip, j, i, rgb, channels[3] * alpha / 255 * cx * cy);
                }
            }
        }
        expected.pixels.erase(expected.pixels.begin(), expected.pixels.begin() + size_t(top) * width * 3);
        ASSERT_EQ(drawn.pixels, expected.pixels) << (round % 2 == 0 ? "box " : "picture ") << x0 << "," << y0
                                                 << " to " << x1 << "," << y1 << " alpha " << alpha;
    }
}

// Glyphs are blended from tables kept between pieces of one colour and opacity; each pixel
// still comes out as blending it alone by its coverage gives, over white and over a colour,
// when pieces of other colours and opacities come between.
TEST(RenderPage, TextGivesEachPixelItsOwnBlendInEveryColourAndOpacity)
{
    FontLibrary fonts;
    const int font = fonts.FindFont("DejaVu Sans", false, false);
    ASSERT_GE(font, 0);
    struct Case {
        uint32_t colour;
        uint8_t alpha;
        bool onColour; // over a box of colour rather than white
    };
    const Case cases[] = {
        { 0x000000, 255, false }, { 0x000000, 255, true }, { 0x1F5FA0, 255, false }, { 0x1F5FA0, 128, true },
        { 0x000000, 255, false }, { 0xC03020, 3, false },  { 0xC03020, 200, true },  { 0x1F5FA0, 128, false },
    };
    for (const Case& c : cases) {
        const float size = 37;
        Piece text = Text("Ag&", font, 6, 4, size);
        text.colour = c.colour;
        text.alpha = c.alpha;
        std::vector<Piece> under;
        if (c.onColour)
            under.push_back(Rect(0, 0, 40, 60, 0, 0x90C0E0, 180));
        Document background = OnePage(120, 60, under);
        under.push_back(text);
        Document page = OnePage(120, 60, under);
        Bitmap drawn;
        RenderPage(page, page.pages[0], 1, fonts, nullptr, drawn);

        // The background, then each glyph's coverage blended pixel by pixel.
        Bitmap expected;
        RenderPage(background, background.pages[0], 1, fonts, nullptr, expected);
        Raster raster{ &expected, 0, 0, expected.width, expected.height };
        const int row = int(std::round((text.y + fonts.Ascent(font) * size)));
        float pen = text.x;
        for (const char letter : std::string("Ag&")) {
            const int whole = int(std::floor(pen));
            const GlyphBitmap& glyph = fonts.Glyph(font, uint32_t(letter), size, pen - whole);
            for (int i = 0; i < glyph.height; ++i) {
                for (int j = 0; j < glyph.width; ++j) {
                    const uint8_t coverage = glyph.coverage[size_t(i) * size_t(glyph.width) + size_t(j)];
                    if (coverage != 0)
                        BlendPixel(raster, whole + glyph.left + j, row + glyph.top + i, c.colour,
                                   c.alpha / 255.0f * coverage / 255.0f);
                }
            }
            pen += size * fonts.Advance(font, uint32_t(letter));
        }
        EXPECT_EQ(drawn.pixels, expected.pixels) << std::hex << c.colour << std::dec << " alpha " << int(c.alpha)
                                                 << (c.onColour ? " on colour" : " on white");
    }
}

TEST(RenderPage, ThePiecesItemSetsTheClipToItsRowsRoundedOutwards)
{
    // An item from 10.3 to 15.7 at scale 1 clips to rows 10 to 15; the next piece, of no
    // item, draws on the whole page again.
    Document document = OnePage(20, 30, { Rect(0, 0, 10, 30), Rect(10, 0, 10, 30) });
    qm::page::Box item;
    item.y = 10.3f;
    item.height = 5.4f;
    document.boxes.push_back(item);
    document.pages[0].pieces[0].box = 0;
    Bitmap out = Render(document, 1);
    for (int y = 0; y < 30; ++y) {
        EXPECT_EQ(At(out, 2, y) == kWhite, y < 10 || y >= 16) << y;
        EXPECT_NE(At(out, 15, y), kWhite) << y;
    }
    // At scale 0.5 the item covers rows floor(5.15) = 5 to ceil(7.85) = 8, excluded.
    Bitmap half = Render(document, 0.5f);
    for (int y = 0; y < half.height; ++y)
        EXPECT_EQ(At(half, 2, y) == kWhite, y < 5 || y >= 8) << y;
}

TEST(RenderPage, BookletSidesPairTheFirstPageWithTheLast)
{
    using Sides = std::vector<std::pair<int, int>>;
    EXPECT_EQ(qm::BookletOrder(0), Sides{});
    EXPECT_EQ(qm::BookletOrder(-3), Sides{});
    EXPECT_EQ(qm::BookletOrder(1), (Sides{ { 0, -1 }, { -1, -1 } }));
    EXPECT_EQ(qm::BookletOrder(4), (Sides{ { 0, 3 }, { 1, 2 } }));
    EXPECT_EQ(qm::BookletOrder(5), (Sides{ { 0, -1 }, { 1, -1 }, { 2, -1 }, { 3, 4 } }));
    EXPECT_EQ(qm::BookletOrder(8), (Sides{ { 0, 7 }, { 1, 6 }, { 2, 5 }, { 3, 4 } }));

    // Any count: two sides a sheet, every page exactly once.
    std::mt19937 random(qm::test::TestSeed());
    for (int round = 0; round < 50; ++round) {
        int count = std::uniform_int_distribution<int>(1, 200)(random);
        Sides sides = qm::BookletOrder(count);
        EXPECT_EQ(sides.size(), size_t((count + 3) / 4 * 2)) << count;
        std::multiset<int> pages;
        for (auto [left, right] : sides) {
            pages.insert(left);
            pages.insert(right);
        }
        for (int page = 0; page < count; ++page)
            EXPECT_EQ(pages.count(page), 1u) << count << " " << page;
        EXPECT_EQ(pages.count(-1), sides.size() * 2 - count) << count;
    }
}

// A bitmap drawn as rows of letters, each letter a colour of its own ('.' white).
Bitmap Picture(const std::vector<std::string>& rows)
{
    Bitmap bitmap = White(int(rows[0].size()), int(rows.size()));
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            char c = rows[y][x];
            if (c == '.')
                continue;
            uint8_t* p = &bitmap.pixels[(size_t(y) * bitmap.width + x) * 3];
            p[0] = uint8_t(c);
            p[1] = uint8_t(c * 2);
            p[2] = 0;
        }
    }
    return bitmap;
}

TEST(RenderPage, QuarterTurnsMoveEveryPixel)
{
    Bitmap page = Picture({ "abc",
                            "def" });
    Bitmap turned;
    RotateBitmap(page, true, turned);
    EXPECT_EQ(turned.width, 2);
    EXPECT_EQ(turned.height, 3);
    EXPECT_EQ(turned.pixels, Picture({ "da",
                                       "eb",
                                       "fc" }).pixels);
    RotateBitmap(page, false, turned);
    EXPECT_EQ(turned.pixels, Picture({ "cf",
                                       "be",
                                       "ad" }).pixels);
    // Turning into the input itself, and back.
    Bitmap same = page;
    RotateBitmap(same, true, same);
    RotateBitmap(same, false, same);
    EXPECT_EQ(same.pixels, page.pixels);
    EXPECT_EQ(same.width, 3);
}

TEST(RenderPage, PagesGoOnABookletSheetTurnedAndCentredInTheirHalf)
{
    // A 3 by 2 page onto the lower half (rows 5 to 9) of a 7 by 10 sheet: turned it is 2 wide
    // and 3 high, so it starts at column (7 - 2) / 2 = 2 and row 5 + (5 - 3) / 2 = 6.
    Bitmap page = Picture({ "abc",
                            "def" });
    struct Case {
        bool clockwise;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        { true, { ".......", ".......", ".......", ".......", ".......", ".......", "..da...", "..eb...", "..fc...",
                  "......." } },
        { false, { ".......", ".......", ".......", ".......", ".......", ".......", "..cf...", "..be...", "..ad...",
                   "......." } },
    };
    for (const Case& c : cases) {
        Bitmap sheet = White(7, 10);
        PlaceOnSheet(sheet, 5, c.clockwise, &page, 5);
        EXPECT_EQ(sheet.pixels, Picture(c.expected).pixels) << c.clockwise;
    }

    // A page too big for its half is cut at the half's edges and the sheet's right edge.
    Bitmap big = Picture({ "abcdefgh",
                           "ijklmnop",
                           "qrstuvwx" });
    Bitmap sheet = White(3, 8);
    PlaceOnSheet(sheet, 4, true, &big, 2);
    EXPECT_EQ(sheet.pixels, Picture({ "...", "...", "qia", "rjb", "skc", "tld", "...", "..." }).pixels);
    sheet = White(2, 8);
    PlaceOnSheet(sheet, 4, true, &big, 2);
    EXPECT_EQ(sheet.pixels, Picture({ "..", "..", "qi", "rj", "sk", "tl", "..", ".." }).pixels);

    // A half reaching off the sheet writes only what lies on it; a missing page nothing.
    sheet = White(3, 8);
    PlaceOnSheet(sheet, 8, true, &big, -4);
    EXPECT_EQ(sheet.pixels, Picture({ "ume", "vnf", "wog", "xph", "...", "...", "...", "..." }).pixels);
    sheet = White(3, 8);
    PlaceOnSheet(sheet, 8, true, nullptr, 0);
    EXPECT_EQ(sheet.pixels, White(3, 8).pixels);
}

}

namespace {

// The page drawn band by band, the bands stacked into one bitmap.
Bitmap InBands(const Document& document, float scale, FontLibrary& fonts, ImageSource* pictures, int rows)
{
    PageBands bands(document, document.pages[0], scale, fonts, pictures);
    Bitmap whole;
    whole.width = bands.Width();
    whole.height = bands.Height();
    Bitmap band;
    for (int first = 0; first < bands.Height(); first += rows) {
        const int count = std::min(rows, bands.Height() - first);
        bands.Draw(first, count, band);
        EXPECT_EQ(band.width, bands.Width());
        EXPECT_EQ(band.height, count);
        whole.pixels.insert(whole.pixels.end(), band.pixels.begin(), band.pixels.end());
    }
    return whole;
}

}

TEST(RenderPage, APageDrawnInBandsIsThePageDrawnWhole)
{
    // Every kind of piece, with shapes, glyphs and pictures crossing the bands' edges, part
    // pixels, bold text with both lines, pieces cut by their item's rows and a piece reaching
    // past the page; at several scales and band heights (one row, odd, the job's 32, more
    // than the page).
    FontLibrary fonts;
    const int font = fonts.FindFont("DejaVu Sans", false, false);
    ASSERT_GE(font, 0);
    Pictures pictures;
    Image& photo = pictures.byName["photo"];
    photo.width = 5;
    photo.height = 7;
    for (int i = 0; i < photo.width * photo.height; ++i)
        photo.rgba.insert(photo.rgba.end(), { uint8_t(i * 37), uint8_t(i * 11), uint8_t(255 - i * 5), uint8_t(i * 13) });
    auto circle = [](float x, float y, float radius, float thickness, int arc) {
        Piece piece;
        piece.kind = qm::page::kCirclePiece;
        piece.x = x;
        piece.y = y;
        piece.a = radius;
        piece.thickness = thickness;
        piece.arc = arc;
        piece.colour = 0x336699;
        piece.alpha = 200;
        return piece;
    };
    auto line = [](float x0, float y0, float x1, float y1, float thickness) {
        Piece piece;
        piece.kind = qm::page::kLinePiece;
        piece.x = x0;
        piece.y = y0;
        piece.a = x1;
        piece.b = y1;
        piece.thickness = thickness;
        piece.colour = 0x802040;
        piece.alpha = 255;
        return piece;
    };
    Piece picture;
    picture.kind = qm::page::kPicturePiece;
    picture.x = 13.3f;
    picture.y = 41.7f;
    picture.a = 57.1f;
    picture.b = 83.9f;
    picture.text = "photo";
    picture.alpha = 230;
    Piece bold = Text("Bold and lined, gyp", font, 4.5f, 150.25f, 23.5f);
    bold.deco = 3;
    Piece wide = Rect(-20, 90.6f, 250, 30.3f, 0, 0xEEDDCC, 255);
    Document document = OnePage(200, 300,
                                { wide, Rect(10.2f, 5.5f, 80.7f, 120.9f, 2.6f, 0x112233, 180), circle(150.3f, 60.7f, 33.1f, -1, 0),
                                  circle(120.5f, 200.2f, 25.4f, 6.2f, 1), circle(122.5f, 200.2f, 25.4f, 6.2f, 2),
                                  line(5.5f, 250.1f, 190.7f, 283.9f, 3.3f), line(100, 10, 100, 290, 1.5f),
                                  line(3, 222.2f, 197, 222.2f, 2.1f), picture,
                                  Text("Cut by its item: \xC3\xA9\xE2\x96\x88 Wj", font, -5, 100, 40), bold,
                                  Text("Below the page", font, 20, 290, 30) });
    qm::page::Box item;
    item.y = 110.3f;
    item.height = 20.6f;
    document.boxes.push_back(item);
    document.pages[0].pieces[9].box = 0;
    document.pages[0].pieces[1].box = 0;
    for (float scale : { 1.0f, 0.37f, 2.5f }) {
        Bitmap whole;
        RenderPage(document, document.pages[0], scale, fonts, &pictures, whole);
        for (int rows : { 1, 7, 32, 10000 }) {
            const Bitmap banded = InBands(document, scale, fonts, &pictures, rows);
            EXPECT_EQ(banded.width, whole.width);
            EXPECT_EQ(banded.height, whole.height);
            EXPECT_TRUE(banded.pixels == whole.pixels) << "scale " << scale << ", bands of " << rows;
        }
    }
    // Bold faces too.
    fonts.Fonts()[static_cast<size_t>(font)]->embolden = true;
    Bitmap whole;
    RenderPage(document, document.pages[0], 1.3f, fonts, &pictures, whole);
    EXPECT_TRUE(InBands(document, 1.3f, fonts, &pictures, 9).pixels == whole.pixels);
    fonts.Fonts()[static_cast<size_t>(font)]->embolden = false;
}

TEST(RenderPage, BandsDrawnOnThreadsAtOnceAreThePageDrawnWhole)
{
    // Text in two fonts (bold too, lined, with characters from a fallback face), a picture
    // asked for twice and one the source hasn't, shapes: the bands, drawn by four threads at
    // once, stack up to the page drawn whole, the font library's caches don't change while
    // they are drawn (every glyph and advance was found when the bands were made), and the
    // picture source is asked nothing more once they are made.
    FontLibrary fonts;
    const int sans = fonts.FindFont("DejaVu Sans", false, false);
    const int serif = fonts.FindFont("DejaVu Serif", true, false);
    ASSERT_GE(sans, 0);
    ASSERT_GE(serif, 0);
    struct Counted : Pictures {
        std::atomic<int> asked { 0 };
        const Image* Picture(std::string_view name) override
        {
            ++asked;
            return Pictures::Picture(name);
        }
    } pictures;
    Image& photo = pictures.byName["photo"];
    photo.width = 6;
    photo.height = 4;
    for (int i = 0; i < photo.width * photo.height; ++i)
        photo.rgba.insert(photo.rgba.end(), { uint8_t(i * 29), uint8_t(200 - i * 3), uint8_t(i * 7), 255 });
    auto picture = [](float x, float y, float w, float h, const char* name) {
        Piece piece;
        piece.kind = qm::page::kPicturePiece;
        piece.x = x;
        piece.y = y;
        piece.a = w;
        piece.b = h;
        piece.text = name;
        piece.alpha = 255;
        return piece;
    };
    Piece lined = Text("Lined \xE2\x96\x88 \xE2\x98\x83 Wj", serif, 10.5f, 140.2f, 9.5f);
    lined.deco = 3;
    Document document = OnePage(200, 260,
        { Rect(5.5f, 5.5f, 180.2f, 240.7f, 1.7f, 0x202020, 255), Text("A report, gyp\xC3\xA9", sans, 12.25f, 20.5f, 11),
          picture(30.3f, 50.1f, 90.7f, 60.3f, "photo"), picture(120.1f, 180.5f, 30, 30, "photo"),
          picture(20, 200, 20, 20, "missing"), lined, Text("Under the picture", sans, 31, 118.75f, 6.5f),
          Rect(40, 160, 100, 8, 0, 0x3366AA, 140) });
    fonts.Fonts()[static_cast<size_t>(serif)]->embolden = true;
    const float scale = 2.7f;
    Bitmap whole;
    RenderPage(document, document.pages[0], scale, fonts, &pictures, whole);

    pictures.asked = 0;
    const PageBands bands(document, document.pages[0], scale, fonts, &pictures);
    const int asked = pictures.asked;
    EXPECT_EQ(asked, 3); // once for each picture piece
    auto cached = [&] {
        size_t count = 0;
        for (const auto& font : fonts.Fonts())
            count += font->glyphs.size() + font->advances.size();
        return std::pair { fonts.Fonts().size(), count };
    };
    const auto before = cached();
    const int rows = 13;
    const int count = (bands.Height() + rows - 1) / rows;
    std::vector<Bitmap> drawn(static_cast<size_t>(count));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int k = t; k < count; k += 4)
                bands.Draw(k * rows, std::min(rows, bands.Height() - k * rows), drawn[size_t(k)]);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    std::vector<uint8_t> stacked;
    for (const Bitmap& band : drawn)
        stacked.insert(stacked.end(), band.pixels.begin(), band.pixels.end());
    EXPECT_TRUE(stacked == whole.pixels);
    EXPECT_TRUE(cached() == before) << "drawing the bands filled the font library's caches";
    EXPECT_EQ(pictures.asked, asked) << "drawing the bands asked for pictures";
    fonts.Fonts()[static_cast<size_t>(serif)]->embolden = false;
}

TEST(RenderPage, RowsNoPieceReachesAreBlankAndWhite)
{
    // Pieces with white space between them, one cut by its item's rows: a row no piece
    // reaches is told as blank, and the page drawn whole is white there; every row with a
    // pixel drawn on it is not blank; rows beyond the page are.
    FontLibrary fonts;
    const int font = fonts.FindFont("DejaVu Sans", false, false);
    ASSERT_GE(font, 0);
    Document document = OnePage(200, 300,
                                { Text("Title line", font, 20, 10, 12), Rect(30.4f, 60.2f, 120, 20.5f, 1.7f, 0x223344, 255),
                                  Rect(10, 140.6f, 50, 80, 0, 0x884422, 255), Text("Cut", font, 20, 235, 20),
                                  Rect(0, 280.5f, 200, 4.2f, 0, 0x101010, 128) });
    qm::page::Box item;
    item.y = 140;
    item.height = 30;
    document.boxes.push_back(item);
    document.pages[0].pieces[2].box = 0; // drawn in rows 140 to 170 only
    for (float scale : { 1.0f, 0.43f, 2.2f }) {
        SCOPED_TRACE(scale);
        Bitmap whole;
        RenderPage(document, document.pages[0], scale, fonts, nullptr, whole);
        PageBands bands(document, document.pages[0], scale, fonts, nullptr);
        ASSERT_EQ(bands.Height(), whole.height);
        const size_t stride = size_t(whole.width) * 3;
        int blank = 0;
        int drawn = 0;
        for (int row = 0; row < whole.height; ++row) {
            const uint8_t* pixels = whole.pixels.data() + size_t(row) * stride;
            const bool white = std::all_of(pixels, pixels + stride, [](uint8_t byte) { return byte == 255; });
            if (bands.Blank(row)) {
                ++blank;
                EXPECT_TRUE(white) << "row " << row;
            }
            drawn += !white;
        }
        // The space above the title, between the pieces and below the cut rectangle's rows.
        EXPECT_GT(blank, whole.height / 4);
        EXPECT_GT(drawn, whole.height / 5);
        EXPECT_TRUE(bands.Blank(int(std::lround(175 * scale))) && bands.Blank(int(std::lround(200 * scale))))
            << "below the cut rows";
        EXPECT_TRUE(bands.Blank(-1) && bands.Blank(whole.height) && bands.Blank(whole.height + 50));
    }
}

TEST(RenderPage, RowsToldAsRepeatingTheRowAboveAreDrawnSo)
{
    // A box's frame with lines of text inside, a filled rectangle over the frame's side, a
    // frame cut by its item's rows, a half-transparent bar, a circle and a frame drawn upside
    // down: each row told as the same as the row above is so on the page drawn whole, and the
    // frames' insides between the lines are told so (more rows than the blank ones).
    FontLibrary fonts;
    const int font = fonts.FindFont("DejaVu Sans", false, false);
    ASSERT_GE(font, 0);
    Piece upsideDown = Rect(120, 280, 60, -30, 2.2f, 0x445566, 255);
    Piece disc;
    disc.kind = qm::page::kCirclePiece;
    disc.x = 60;
    disc.y = 290;
    disc.a = 15;
    disc.colour = 0x336699;
    disc.alpha = 200;
    Document document = OnePage(200, 320,
                                { Rect(10.3f, 10.6f, 180, 150.2f, 1.3f, 0x000000, 255), Text("First line", font, 20, 30, 10),
                                  Text("Second line", font, 20, 90, 10), Rect(5, 100.4f, 30, 40.1f, 0, 0x884422, 200),
                                  Rect(15, 170.5f, 100, 60, 3.1f, 0x223344, 255), Rect(0, 240.2f, 200, 9.7f, 0, 0x101010, 100),
                                  disc, upsideDown });
    qm::page::Box item;
    item.y = 185;
    item.height = 30;
    document.boxes.push_back(item);
    document.pages[0].pieces[4].box = 0;
    for (float scale : { 1.0f, 0.61f, 2.3f }) {
        SCOPED_TRACE(scale);
        Bitmap whole;
        RenderPage(document, document.pages[0], scale, fonts, nullptr, whole);
        PageBands bands(document, document.pages[0], scale, fonts, nullptr);
        const size_t stride = size_t(whole.width) * 3;
        int repeats = 0;
        int blankPairs = 0;
        for (int row = 1; row < whole.height; ++row) {
            const auto* now = whole.pixels.data() + size_t(row) * stride;
            if (bands.RepeatsRowAbove(row)) {
                ++repeats;
                EXPECT_TRUE(std::equal(now, now + stride, now - stride)) << "row " << row;
            }
            blankPairs += bands.Blank(row) && bands.Blank(row - 1);
        }
        EXPECT_GT(repeats, blankPairs + whole.height / 5);
        // Between the two lines of text, inside the frame.
        EXPECT_TRUE(bands.RepeatsRowAbove(int(std::lround(60 * scale))));
        EXPECT_FALSE(bands.RepeatsRowAbove(0));
        EXPECT_FALSE(bands.RepeatsRowAbove(whole.height));
    }
}
