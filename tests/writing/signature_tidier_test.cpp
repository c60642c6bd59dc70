// The signature tidier: its picture steps on small pictures made here (shrinking, turning, the
// paper's level and shading, ink and specks, the automatic crop and its signature line,
// levelling, the writing found on a page, the result's size, paper and colours, the crop while
// it is dragged); golden runs on photographed-looking signatures made with ImageMagick (a tilted,
// unevenly lit, noisy page) and scanned PDFs made with img2pdf, kept as before and after PNGs in
// the build folder's screenshots; the tidier in the program object (opening on a stored picture,
// loading files, the window's controls and crop handles, headless); and a tidied signature sent
// to the stand-in school server and found there by its id.

#include "app/app.h"
#include "app/automation.h"
#include "app/test_host.h"
#include "foundation/files.h"
#include "support/run_tool.h"
#include "support/school_app.h"
#include "support/temp_home.h"
#include "writing/picture_decode.h"
#include "writing/signature_tidier.h"

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace qm;
using tidy::Picture;
using tidy::Rect;

namespace {

Picture Plain(int width, int height, std::uint8_t grey = 255)
{
    Picture p;
    p.width = width;
    p.height = height;
    p.bytes.assign((std::size_t)width * (std::size_t)height * 4, grey);
    for (std::size_t i = 3; i < p.bytes.size(); i += 4)
        p.bytes[i] = 255;
    return p;
}

void Set(Picture& p, int x, int y, std::uint8_t grey)
{
    if (x < 0 || y < 0 || x >= p.width || y >= p.height)
        return;
    std::uint8_t* q = &p.bytes[((std::size_t)y * (std::size_t)p.width + (std::size_t)x) * 4];
    q[0] = q[1] = q[2] = grey;
}

void Block(Picture& p, int x, int y, int w, int h, std::uint8_t grey = 0)
{
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            Set(p, i, j, grey);
}

const std::uint8_t* Px(const Picture& p, int x, int y)
{
    return &p.bytes[((std::size_t)y * (std::size_t)p.width + (std::size_t)x) * 4];
}

tidy::InkMapData Map(int width, int height, float value = 0.0f)
{
    tidy::InkMapData m;
    m.width = width;
    m.height = height;
    m.ink.assign((std::size_t)width * (std::size_t)height, value);
    return m;
}

void MapBlock(tidy::InkMapData& m, int x, int y, int w, int h, float value)
{
    for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
            m.ink[(std::size_t)j * (std::size_t)m.width + (std::size_t)i] = value;
}

tidy::Settings NoSpecks()
{
    tidy::Settings s;
    s.specks = 0;
    return s;
}

std::filesystem::path Screenshots()
{
    std::filesystem::path folder = std::filesystem::path(QM_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

void KeepPng(const std::string& name, const Picture& p)
{
    ASSERT_FALSE(p.Empty()) << name;
    const std::string png = EncodePng(p.bytes.data(), p.width, p.height, p.width * 4);
    ASSERT_TRUE(WriteFileAtomic(Screenshots() / (name + ".png"), png)) << name;
}

Picture Decoded(const std::filesystem::path& file)
{
    std::string bytes;
    Picture p;
    if (!ReadFile(file, bytes))
        return p;
    if (!DecodeImageBytes(bytes, p.width, p.height, p.bytes) && !DecodePicture(bytes, p.width, p.height, p.bytes))
        return Picture {};
    return p;
}

// A photographed signature: dark strokes (a looped name, a long straight underline and a
// surname in an oblique face) turned by `degrees` (clockwise on screen) as writing on a tilted
// page is, on paper lit brightly in the middle and dimly at the corners, with two pencil dots
// far from the writing and camera noise, saved as a JPEG.
bool MakePhotographedSignature(const std::filesystem::path& file, double degrees)
{
    char rotate[32];
    std::snprintf(rotate, sizeof rotate, "%.2f", degrees);
    test::ToolResult made = test::RunTool({ "convert", "-size", "1600x1100", "radial-gradient:#fdfbf2-#d0cdc4",
        "(", "-size", "1600x1100", "xc:none",
        "-stroke", "#1b2040", "-strokewidth", "7", "-fill", "none",
        "-draw", "path 'M 420,560 C 470,380 540,380 560,560 S 640,700 700,520 C 740,420 800,430 820,560 "
                 "C 850,650 900,640 940,520 C 980,400 1040,420 1060,560'",
        "-draw", "line 400,600 1220,600",
        "-stroke", "none", "-fill", "#1b2040", "-font", "DejaVu-Sans-Oblique", "-pointsize", "110",
        "-draw", "text 1080,575 'Sm'",
        "-background", "none", "-rotate", rotate, "-gravity", "center", "-extent", "1600x1100", ")",
        "-gravity", "center", "-composite",
        "-fill", "#3a3a3a", "-draw", "circle 140,150 143,150", "-draw", "circle 1460,960 1463,961",
        "-attenuate", "0.3", "+noise", "Gaussian", "-quality", "90", file.string() });
    return made.exitCode == 0;
}

// The row where ink in columns x0..x1 of the map is heaviest.
int HeaviestRow(const tidy::InkMapData& ink, int x0, int x1)
{
    int best = 0;
    double bestSum = -1.0;
    for (int y = 0; y < ink.height; ++y) {
        double sum = 0.0;
        for (int x = std::max(0, x0); x < std::min(ink.width, x1); ++x)
            sum += ink.At(x, y);
        if (sum > bestSum) {
            bestSum = sum;
            best = y;
        }
    }
    return best;
}

}

// ---------------------------------------------------------------------------------------------
// The picture steps

TEST(TidySteps, ShrinkMakesTheLongerSideTheLimitByBlockAverages)
{
    struct Case {
        int width, height, n, newWidth, newHeight;
    };
    for (const Case& c : { Case { 2000, 1000, 1400, 1400, 700 }, Case { 1000, 3000, 1400, 466, 1400 },
             Case { 1400, 900, 1400, 1400, 900 }, Case { 5000, 3, 500, 500, 1 }, Case { 7, 5, 3, 3, 2 } }) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " to " + std::to_string(c.n));
        Picture out = tidy::Shrink(Plain(c.width, c.height, 200), c.n);
        EXPECT_EQ(out.width, c.newWidth);
        EXPECT_EQ(out.height, c.newHeight);
        ASSERT_EQ(out.bytes.size(), (std::size_t)c.newWidth * c.newHeight * 4);
        EXPECT_EQ(Px(out, out.width - 1, out.height - 1)[0], 200);
    }
    EXPECT_TRUE(tidy::Shrink(Picture {}, 10).Empty());

    // Halving: each pixel the average of its 2 x 2 block, rounded down.
    Picture p = Plain(4, 2, 0);
    Set(p, 0, 0, 255);
    Set(p, 1, 0, 254);
    Set(p, 0, 1, 100);
    Picture half = tidy::Shrink(p, 2);
    ASSERT_EQ(half.width, 2);
    EXPECT_EQ(Px(half, 0, 0)[0], (255 + 254 + 100 + 0) / 4);
    EXPECT_EQ(Px(half, 1, 0)[0], 0);
    EXPECT_EQ(Px(half, 0, 0)[3], 255);
}

TEST(TidySteps, RotateTurnsAboutTheCentreFromAHundredthOfADegree)
{
    Picture p = Plain(101, 61);
    Block(p, 90, 30, 3, 3);
    // Under a hundredth of a degree either way: the picture as it was.
    EXPECT_EQ(tidy::Rotate(p, 0.005f).bytes, p.bytes);
    EXPECT_EQ(tidy::Rotate(p, -0.0099f).bytes, p.bytes);
    EXPECT_NE(tidy::Rotate(p, 0.01f).bytes, p.bytes);

    // Turned by 10 degrees, the mark 41 pixels right of the centre is found where the
    // straightened picture puts it, and the corners that come from outside are white.
    Picture turned = tidy::Rotate(p, 10.0f);
    ASSERT_EQ(turned.width, 101);
    const float r = 10.0f * 3.1415927f / 180.0f;
    const float dx = 91.5f - 50.5f, dy = 31.5f - 30.5f;
    // The output point whose source is the mark's centre.
    const float ox = 50.5f + dx * std::cos(r) - dy * std::sin(r) - 0.5f;
    const float oy = 30.5f + dx * std::sin(r) + dy * std::cos(r) - 0.5f;
    EXPECT_LT(Px(turned, (int)std::lround(ox), (int)std::lround(oy))[0], 60);
    EXPECT_EQ(Px(turned, (int)std::lround(ox), 30 - 8)[0], 255);
    Picture dark = tidy::Rotate(Plain(100, 100, 0), 12.0f);
    EXPECT_EQ(Px(dark, 0, 0)[0], 255);
    EXPECT_EQ(Px(dark, 50, 50)[0], 0);
    EXPECT_EQ(Px(dark, 0, 0)[3], 255);
}

TEST(TidySteps, PaperLevelIsTheBrightestTenth)
{
    std::vector<float> values(100, 0.5f);
    EXPECT_FLOAT_EQ(tidy::PaperLevel(values, 10, 0, 0, 10, 10), 31.5f / 64.0f);
    // Eleven bright pixels make the count 100 / 10 + 1; ten don't.
    for (int i = 0; i < 10; ++i)
        values[i] = 0.9f;
    EXPECT_FLOAT_EQ(tidy::PaperLevel(values, 10, 0, 0, 10, 10), 31.5f / 64.0f);
    values[10] = 0.9f;
    EXPECT_FLOAT_EQ(tidy::PaperLevel(values, 10, 0, 0, 10, 10), 57.5f / 64.0f);
    // Dark paper is taken as at least 0.2, an empty region as 1.
    std::vector<float> black(100, 0.0f);
    EXPECT_FLOAT_EQ(tidy::PaperLevel(black, 10, 0, 0, 10, 10), 0.2f);
    EXPECT_FLOAT_EQ(tidy::PaperLevel(black, 10, 3, 3, 3, 9), 1.0f);
}

TEST(TidySteps, EvenedOutShadingIsPaperAndOneLevelLeavesItInk)
{
    // Paper shaded from white at the left to dark grey at the right, with a black stroke.
    Picture p = Plain(320, 160);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            Set(p, x, y, (std::uint8_t)(250 - x * 140 / 320));
    Block(p, 40, 70, 240, 6);
    tidy::Settings s = NoSpecks();
    tidy::InkMapData even = tidy::InkMap(p, s);
    s.evenOut = false;
    tidy::InkMapData flat = tidy::InkMap(p, s);
    EXPECT_EQ(even.At(300, 20), 0.0f);
    EXPECT_EQ(even.At(10, 20), 0.0f);
    EXPECT_GT(flat.At(300, 20), 0.5f) << "without evening out the dark side is ink";
    EXPECT_EQ(flat.At(10, 20), 0.0f);
    // The stroke is ink either way.
    EXPECT_EQ(even.At(60, 72), 1.0f);
    EXPECT_EQ(even.At(260, 72), 1.0f);
}

TEST(TidySteps, PaperAndInkSettingsSetWhereInkBegins)
{
    // Greys of darkness 0.1, 0.3, 0.5 and 0.8 on white paper.
    Picture p = Plain(200, 50);
    const int greys[4] = { 230, 179, 128, 51 };
    for (int i = 0; i < 4; ++i)
        Block(p, 20 + i * 40, 10, 20, 20, (std::uint8_t)greys[i]);
    tidy::Settings s = NoSpecks();
    s.evenOut = false;
    tidy::InkMapData ink = tidy::InkMap(p, s); // paper 0.15, ink 0.55
    EXPECT_EQ(ink.At(25, 15), 0.0f);
    EXPECT_NEAR(ink.At(65, 15), (0.3f - 0.15f) / 0.4f, 0.03f);
    EXPECT_NEAR(ink.At(105, 15), (0.5f - 0.15f) / 0.4f, 0.03f);
    EXPECT_EQ(ink.At(145, 15), 1.0f);
    // An ink setting below the paper's counts as paper + 0.02.
    s.paper = 0.4f;
    s.ink = 0.1f;
    ink = tidy::InkMap(p, s);
    EXPECT_EQ(ink.At(65, 15), 0.0f);
    EXPECT_EQ(ink.At(105, 15), 1.0f);
}

TEST(TidySteps, SpecksUpToTheSettingGoWithTheirRim)
{
    // A dot of 40 pixels (5 x 8) and one of 41 (5 x 8 and one more), each with a faint rim, and
    // a big stroke that touches the faint rim of neither.
    Picture p = Plain(200, 60);
    Block(p, 20, 20, 5, 8);
    Block(p, 60, 20, 5, 8);
    Set(p, 65, 20, 0);
    Block(p, 19, 19, 1, 10, 200); // faint: darkness 0.22
    Block(p, 59, 19, 1, 10, 200);
    Block(p, 100, 20, 80, 8);
    tidy::Settings s;
    s.evenOut = false;
    s.specks = 40;
    tidy::InkMapData ink = tidy::InkMap(p, s);
    EXPECT_EQ(ink.At(22, 24), 0.0f) << "40 pixels go";
    EXPECT_EQ(ink.At(19, 24), 0.0f) << "with their faint rim";
    EXPECT_EQ(ink.At(62, 24), 1.0f) << "41 stay";
    EXPECT_GT(ink.At(59, 24), 0.0f);
    EXPECT_EQ(ink.At(120, 24), 1.0f);
    s.specks = 0;
    ink = tidy::InkMap(p, s);
    EXPECT_EQ(ink.At(22, 24), 1.0f) << "0 keeps everything";
    EXPECT_GT(ink.At(19, 24), 0.0f);
}

TEST(TidySteps, TheAutomaticCropPutsTheBaselineFiveNinthsDown)
{
    // Nothing: no box and no crop.
    tidy::InkMapData blank = Map(300, 200);
    EXPECT_TRUE(tidy::InkBounds(blank, 0.3f).Empty());
    EXPECT_TRUE(tidy::AutoCrop(blank).Empty());

    // Writing from row 40 to 99 that is heaviest in rows 60-89, with a thin tail down to row 139.
    tidy::InkMapData ink = Map(300, 200);
    MapBlock(ink, 50, 40, 200, 60, 0.5f);
    MapBlock(ink, 50, 60, 200, 30, 1.0f);
    MapBlock(ink, 120, 100, 4, 40, 1.0f);
    EXPECT_EQ(tidy::InkBounds(ink, 0.3f), (Rect { 50, 40, 200, 100 }));
    EXPECT_EQ(tidy::InkBounds(ink, 0.6f), (Rect { 50, 60, 200, 80 }));
    Rect crop = tidy::AutoCrop(ink);
    // The smoothed sums fall below a fifth of the peak's at row 101, a row into the tail.
    const float baseline = 101.0f, margin = 100 * 0.06f + 4;
    EXPECT_FLOAT_EQ(crop.x, 50 - margin);
    EXPECT_FLOAT_EQ(crop.width, 200 + 2 * margin);
    EXPECT_NEAR(crop.y + crop.height * 5 / 9, baseline, 0.01);
    const float H = std::max((140 + margin - baseline) * 9 / 4, (baseline - (40 - margin)) * 9 / 5);
    EXPECT_NEAR(crop.height, H, 0.01);
}

TEST(TidySteps, LevelAngleFindsTheTiltToATenthOfADegree)
{
    // Three rows of writing, each turned about the picture's centre by the tilt.
    for (float tilt : { -7.3f, 0.0f, 4.0f, 11.5f }) {
        SCOPED_TRACE(tilt);
        Picture p = Plain(480, 320);
        const float r = tilt * 3.1415927f / 180.0f;
        for (int line = 0; line < 3; ++line)
            for (int x = 60; x < 420; ++x) {
                float dx = x - 240.0f, dy = 100.0f + line * 60 - 160.0f;
                for (int t = 0; t < 4; ++t)
                    Set(p, (int)std::lround(240 + dx * std::cos(r) - (dy + t) * std::sin(r)),
                        (int)std::lround(160 + dx * std::sin(r) + (dy + t) * std::cos(r)), 0);
            }
        // Turning back by the angle found makes the rows level.
        EXPECT_NEAR(tidy::LevelAngle(p, tidy::Settings {}), -tilt, 0.15f);
    }
    // Fewer than 20 points of ink: 0; a blank page too.
    Picture few = Plain(300, 200);
    Block(few, 100, 100, 19, 1);
    tidy::Settings s = NoSpecks();
    EXPECT_EQ(tidy::LevelAngle(few, s), 0.0f);
    EXPECT_EQ(tidy::LevelAngle(Plain(300, 200), s), 0.0f);
}

TEST(TidySteps, FindWritingCutsTheWritingOutOfAPage)
{
    // A small signature on a page 2480 pixels wide: cut with a margin, then kept whole.
    Picture page = Plain(2480, 1754);
    Block(page, 1500, 1200, 400, 10);
    Block(page, 1500, 1120, 10, 90);
    Picture found = tidy::FindWriting(page);
    EXPECT_LT(found.width, 1000);
    EXPECT_LE(std::max(found.width, found.height), 1400);
    tidy::Settings s = NoSpecks();
    Rect box = tidy::InkBounds(tidy::InkMap(found, s), 0.4f);
    ASSERT_FALSE(box.Empty());
    // The writing's box with a margin of a quarter of its width and 10 small pixels round it.
    EXPECT_NEAR(box.width, 400, 8);
    EXPECT_GT(box.x, 80);
    EXPECT_GT(found.width - (box.x + box.width), 80);

    // Writing that fills most of the picture: the whole picture, shrunk.
    Picture full = Plain(1800, 600);
    Block(full, 40, 40, 1720, 520);
    Picture whole = tidy::FindWriting(full);
    EXPECT_EQ(whole.width, 1400);
    EXPECT_EQ(whole.height, 466);
    // A blank page: the whole page; an empty picture: empty.
    EXPECT_EQ(tidy::FindWriting(Plain(900, 500)).width, 900);
    EXPECT_TRUE(tidy::FindWriting(Picture {}).Empty());
}

TEST(TidySteps, TheResultHasItsPrintedWidthInPixels)
{
    Picture p = Plain(400, 200);
    Block(p, 100, 80, 200, 40);
    tidy::Settings s = NoSpecks();
    tidy::InkMapData ink = tidy::InkMap(p, s);
    s.crop = Rect { 0, 0, 400, 100 };
    struct Case {
        float width;
        int pixels, height;
    };
    for (const Case& c : { Case { 50, 500, 125 }, Case { 120, 1200, 300 }, Case { 20, 200, 50 }, Case { 1, 16, 4 },
             Case { 900, 4000, 1000 } }) {
        s.width = c.width;
        Picture out = tidy::MakeSignature(p, ink, s);
        EXPECT_EQ(out.width, c.pixels) << c.width;
        EXPECT_EQ(out.height, c.height) << c.width;
    }
    // A crop 4000 times as high as it is wide is held to 4000 pixels high.
    s.width = 50;
    s.crop = Rect { 200, 0, 0.05f, 200 };
    EXPECT_EQ(tidy::MakeSignature(p, ink, s).height, 4000);
}

TEST(TidySteps, PaperIsSeeThroughOrWhiteAndInkTakesItsColour)
{
    // Ink of a reddish brown on white.
    Picture p = Plain(200, 100);
    for (int y = 40; y < 60; ++y)
        for (int x = 50; x < 150; ++x) {
            std::uint8_t* q = &p.bytes[((std::size_t)y * 200 + x) * 4];
            q[0] = 120;
            q[1] = 40;
            q[2] = 20;
        }
    tidy::Settings s = NoSpecks();
    s.evenOut = false;
    tidy::InkMapData ink = tidy::InkMap(p, s);
    s.crop = Rect { 0, 0, 200, 100 };
    s.width = 20; // one result pixel for each straightened pixel
    struct Case {
        int colour;
        bool clear;
        std::uint8_t ink[4], paper[4];
    };
    for (const Case& c : {
             Case { 0, true, { 16, 52, 150, 255 }, { 16, 52, 150, 0 } },
             Case { 1, true, { 22, 22, 26, 255 }, { 22, 22, 26, 0 } },
             Case { 2, true, { 120, 40, 20, 255 }, { 255, 255, 255, 0 } },
             Case { 0, false, { 16, 52, 150, 255 }, { 255, 255, 255, 255 } },
             Case { 2, false, { 120, 40, 20, 255 }, { 255, 255, 255, 255 } },
         }) {
        SCOPED_TRACE("colour " + std::to_string(c.colour) + (c.clear ? " clear" : " white"));
        s.inkColour = c.colour;
        s.clearPaper = c.clear;
        Picture out = tidy::MakeSignature(p, ink, s);
        ASSERT_EQ(out.width, 200);
        EXPECT_EQ(std::vector<std::uint8_t>(Px(out, 100, 50), Px(out, 100, 50) + 4), std::vector<std::uint8_t>(c.ink, c.ink + 4));
        EXPECT_EQ(std::vector<std::uint8_t>(Px(out, 10, 10), Px(out, 10, 10) + 4), std::vector<std::uint8_t>(c.paper, c.paper + 4));
        // The preview is the same colour laid on white, opaque.
        Picture preview = tidy::MakePreview(p, ink, s);
        const std::uint8_t* at = Px(preview, 100, 50);
        EXPECT_EQ(at[0], c.ink[0]);
        EXPECT_EQ(at[2], c.ink[2]);
        EXPECT_EQ(Px(preview, 10, 10)[0], 255);
        EXPECT_EQ(Px(preview, 10, 10)[3], 255);
    }
    // As scanned, half ink lightens the scan's own colour half way to white.
    tidy::InkMapData half = Map(200, 100, 0.5f);
    s.inkColour = 2;
    Picture preview = tidy::MakePreview(p, half, s);
    EXPECT_EQ(Px(preview, 100, 50)[0], (int)((120 - 255) * 0.5f + 255 + 0.5f));
    EXPECT_EQ(Px(preview, 100, 50)[1], (int)((40 - 255) * 0.5f + 255 + 0.5f));
}

TEST(TidySteps, ACropReachingPastThePictureSamplesPaperThere)
{
    // Pixels whose samples all lie outside the picture are paper without sampling them; the
    // pixels near the edge are still blended with the outside as the samples fall. Checked
    // against every output pixel sampled the long way.
    Picture p = Plain(120, 80);
    Block(p, 0, 0, 120, 6, 40);
    Block(p, 110, 0, 10, 80, 40);
    tidy::Settings s = NoSpecks();
    s.evenOut = false;
    tidy::InkMapData ink = tidy::InkMap(p, s);
    auto bilinear = [&](float x, float y) {
        float fx = std::floor(x), fy = std::floor(y), sum = 0.0f;
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                int px = (int)fx + dx, py = (int)fy + dy;
                float w = (dx ? x - fx : 1 - (x - fx)) * (dy ? y - fy : 1 - (y - fy));
                if (px >= 0 && py >= 0 && px < ink.width && py < ink.height)
                    sum += w * ink.At(px, py);
            }
        return sum;
    };
    for (const Rect& crop : { Rect { -300, -200, 500, 300 }, Rect { 100, -5, 400, 40 }, Rect { -1000, 60, 1125, 50 } }) {
        s.crop = crop;
        s.width = 30;
        Picture out = tidy::MakeSignature(p, ink, s);
        const float sx = crop.width / out.width, sy = crop.height / out.height;
        const int n = std::clamp((int)std::ceil(std::max(sx, sy)), 1, 4);
        int inked = 0;
        for (int i = 0; i < out.height; ++i)
            for (int j = 0; j < out.width; ++j) {
                float sum = 0.0f;
                for (int m = 0; m < n; ++m)
                    for (int k = 0; k < n; ++k)
                        sum += bilinear(((k + 0.5f) / n + j) * sx + crop.x - 0.5f, ((m + 0.5f) / n + i) * sy + crop.y - 0.5f);
                const int alpha = std::clamp((int)(sum / (n * n) * 255.0f + 0.5f), 0, 255);
                ASSERT_NEAR(Px(out, j, i)[3], alpha, 1) << j << "," << i << " of crop " << crop.x << "," << crop.y;
                inked += alpha > 0;
            }
        EXPECT_GT(inked, 0);
    }
}

TEST(TidySteps, ADraggedCropKeepsItsLeastSizeAndStaysWithinReach)
{
    const Rect limits { 0, 0, 400, 300 };
    const Rect start { 100, 100, 200, 100 };
    // The left edge dragged past the right one leaves 8 pixels; so do the others.
    EXPECT_EQ(tidy::DragCrop(start, tidy::kEdgeLeft, 350, 0, limits), (Rect { 292, 100, 8, 100 }));
    EXPECT_EQ(tidy::DragCrop(start, tidy::kEdgeRight, -350, 0, limits), (Rect { 100, 100, 8, 100 }));
    EXPECT_EQ(tidy::DragCrop(start, tidy::kEdgeTop, 0, 500, limits), (Rect { 100, 192, 200, 8 }));
    EXPECT_EQ(tidy::DragCrop(start, tidy::kEdgeBottom, 0, -500, limits), (Rect { 100, 100, 200, 8 }));
    // A corner moves both of its edges.
    EXPECT_EQ(tidy::DragCrop(start, tidy::kEdgeLeft | tidy::kEdgeTop, -20, -30, limits), (Rect { 80, 70, 220, 130 }));
    // A move shifts it.
    EXPECT_EQ(tidy::DragCrop(start, tidy::kEdgeInside, 30, -40, limits), (Rect { 130, 60, 200, 100 }));

    // Dragged past the picture: an edge stops at the limit, a move is held inside, and a crop
    // larger than the limits is cut to them, so the result never holds mostly paper from
    // beyond the picture.
    EXPECT_EQ(tidy::DragCrop(start, tidy::kEdgeLeft, -5000, 0, limits), (Rect { 0, 100, 300, 100 }));
    EXPECT_EQ(tidy::DragCrop(start, tidy::kEdgeRight | tidy::kEdgeBottom, 9000, 9000, limits), (Rect { 100, 100, 300, 200 }));
    EXPECT_EQ(tidy::DragCrop(start, tidy::kEdgeInside, 100000, -100000, limits), (Rect { 200, 0, 200, 100 }));
    EXPECT_EQ(tidy::KeepCropInside(Rect { -50, -50, 900, 900 }, limits, tidy::kEdgeInside), limits);
    // Where the automatic crop reaches beyond the picture to put the writing on the signature
    // line, a crop may reach as far.
    const Rect reach = tidy::CropLimits(400, 300, Rect { -20, -10, 300, 420 });
    EXPECT_EQ(reach, (Rect { -20, -10, 420, 420 }));
    EXPECT_EQ(tidy::DragCrop(start, tidy::kEdgeBottom, 0, 5000, reach), (Rect { 100, 100, 200, 310 }));
    EXPECT_EQ(tidy::CropLimits(400, 300, Rect {}), limits);
}

TEST(TidySteps, ABlankPageGivesTheWholePictureAndNoTilt)
{
    tidy::Settings s;
    Picture page = Plain(640, 400, 250);
    s.angle = tidy::LevelAngle(page, s);
    EXPECT_EQ(s.angle, 0.0f);
    tidy::Rebuilt r = tidy::Rebuild(page, s);
    EXPECT_TRUE(r.automatic.Empty());
    EXPECT_EQ(s.crop, (Rect { 0, 0, 640, 400 }));
    EXPECT_EQ(r.result.width, 500);
    EXPECT_EQ(r.result.height, 313);
    // A crop given in the settings is kept by a rebuild.
    s.crop = Rect { 10, 10, 100, 50 };
    r = tidy::Rebuild(page, s);
    EXPECT_EQ(s.crop, (Rect { 10, 10, 100, 50 }));
    EXPECT_EQ(r.result.height, 250);
}

// ---------------------------------------------------------------------------------------------
// Golden runs on made-up photographs and scans

class TidyGolden : public ::testing::Test {
protected:
    test::TempHome home;
};

TEST_F(TidyGolden, APhotographedSignatureIsStraightenedCleanedCroppedAndColoured)
{
    const std::filesystem::path file = home.Root() / "photo.jpg";
    ASSERT_TRUE(MakePhotographedSignature(file, 5.0));
    Picture photo = Decoded(file);
    ASSERT_EQ(photo.width, 1600);
    KeepPng("tidier-photo-before", photo);

    // The writing found on the page, the dots in the corners left out.
    Picture working = tidy::FindWriting(photo);
    ASSERT_FALSE(working.Empty());
    EXPECT_LT(working.width, 1400);
    tidy::Settings s;
    s.angle = tidy::LevelAngle(working, s);
    // Turned 5 degrees clockwise on the page, turned back by 5.
    EXPECT_NEAR(s.angle, -5.0f, 0.35f);
    tidy::Rebuilt r = tidy::Rebuild(working, s);
    KeepPng("tidier-photo-straightened", r.preview);
    KeepPng("tidier-photo-after", r.result);

    // Straightened: the underline, 820 pixels long and 7 thick, runs along one row (turned by
    // as little as half a degree it would cross that row in under 60 percent of its length).
    Rect box = tidy::InkBounds(r.ink, 0.3f);
    ASSERT_FALSE(box.Empty());
    const int row = HeaviestRow(r.ink, (int)box.x, (int)(box.x + box.width));
    int along = 0;
    for (int x = 0; x < r.ink.width; ++x)
        along += r.ink.At(x, row) > 0.5f;
    EXPECT_GE(along, 800) << "row " << row;

    // Cropped to the writing with a small margin; the underline on the signature line.
    const Picture& out = r.result;
    ASSERT_EQ(out.width, 500);
    int x0 = out.width, x1 = -1, y0 = out.height, y1 = -1;
    std::vector<double> rows(out.height, 0.0);
    long long clear = 0, inked = 0;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            const int a = Px(out, x, y)[3];
            rows[y] += a;
            clear += a == 0;
            if (a > 128) {
                ++inked;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
        }
    ASSERT_GE(x1, 0);
    EXPECT_GT(x0, 2);
    EXPECT_LT(x0, out.width / 10);
    EXPECT_LT(x1, out.width - 3);
    EXPECT_GT(x1, out.width * 9 / 10);
    const int lineRow = (int)(std::max_element(rows.begin(), rows.end()) - rows.begin());
    EXPECT_NEAR((double)lineRow / out.height, 5.0 / 9.0, 0.04);
    EXPECT_GT(y0, 0);
    EXPECT_LT(y1, out.height - 1);

    // Cleaned: the paper is see-through (no shading, no noise, no dots), the ink is blue.
    const long long all = (long long)out.width * out.height;
    EXPECT_GT(clear, all * 7 / 10);
    EXPECT_GT(inked, all / 50);
    for (int y = 0; y < out.height; ++y)
        for (int x : { 0, 1, out.width - 2, out.width - 1 })
            ASSERT_EQ(Px(out, x, y)[3], 0) << x << "," << y;
    EXPECT_EQ(Px(out, x0, y0)[0], 16);
    EXPECT_EQ(Px(out, x0, y0)[2], 150);

    // Black, and as scanned (the ink's own dark blue) on white paper.
    s.inkColour = 1;
    s.clearPaper = false;
    Picture black = tidy::MakeSignature(r.straightened, r.ink, s);
    KeepPng("tidier-photo-after-black", black);
    EXPECT_EQ(Px(black, 0, 0)[0], 255);
    EXPECT_EQ(Px(black, 0, 0)[3], 255);
    s.inkColour = 2;
    Picture scanned = tidy::MakeSignature(r.straightened, r.ink, s);
    KeepPng("tidier-photo-after-as-scanned", scanned);
    long long strong = 0, blueish = 0;
    for (int y = 0; y < scanned.height; ++y)
        for (int x = 0; x < scanned.width; ++x) {
            const std::uint8_t* q = Px(scanned, x, y);
            const std::uint8_t* b = Px(black, x, y);
            if (b[0] < 30) {
                ++strong;
                blueish += q[2] > q[0] + 10 && q[0] < 90;
            }
        }
    ASSERT_GT(strong, 100);
    EXPECT_GT(blueish, strong * 8 / 10);
}

TEST_F(TidyGolden, AScannedPdfAndOtherFormatsLoadIntoTheTidier)
{
    // A page-sized scan inside a PDF (as a JPEG), its extension in capitals; the writing is
    // found on the page.
    const std::filesystem::path jpeg = home.Root() / "scan.jpg";
    ASSERT_TRUE(MakePhotographedSignature(jpeg, -3.0));
    const std::filesystem::path pdf = home.Root() / "SCAN.PDF";
    ASSERT_EQ(test::RunTool({ "img2pdf", jpeg.string(), "-o", pdf.string() }).exitCode, 0);
    App app;
    ASSERT_TRUE(app.LoadTidyPicture(pdf.string()));
    EXPECT_EQ(app.sigTidy.received.width, 1600);
    EXPECT_LT(app.sigTidy.working.width, 1400);
    EXPECT_NEAR(app.sigTidy.settings.angle, 3.0f, 0.35f);
    EXPECT_TRUE(app.sigTidy.rebuildNeeded);
    app.RebuildTidyPreview();
    EXPECT_EQ(app.sigTidy.result.width, 500);

    // BMP, GIF and TIFF go through the second decoder.
    for (const char* ext : { "bmp", "gif", "tif" }) {
        SCOPED_TRACE(ext);
        const std::filesystem::path other = home.Root() / (std::string("scan.") + ext);
        ASSERT_EQ(test::RunTool({ "convert", jpeg.string(), "-resize", "50%", other.string() }).exitCode, 0);
        ASSERT_TRUE(app.LoadTidyPicture(other.string())) << app.sigTidy.message;
        EXPECT_EQ(app.sigTidy.received.width, 800);
        EXPECT_EQ(app.sigTidy.message, "");
    }
}

// ---------------------------------------------------------------------------------------------
// The tidier in the program

namespace {

// A host whose textures are counted: each one made is a handle of its own.
class TextureHost : public test::TestHost {
public:
    std::set<TextureHandle> live;
    int made = 0;
    TextureHandle CreateTexture(const uint8_t*, int, int) override
    {
        ++made;
        TextureHandle handle = reinterpret_cast<TextureHandle>(static_cast<std::uintptr_t>(0x1000 + made));
        live.insert(handle);
        return handle;
    }
    void ReleaseTexture(TextureHandle texture) override
    {
        if (texture) {
            EXPECT_EQ(live.erase(texture), 1u) << "released twice, or never made";
        }
    }
};

class TidierApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.host = &host;
        app.screen = 4;
    }

    // A picture in the cache as a finished download would leave it.
    void Cache(std::int32_t id, const Picture& p)
    {
        auto image = std::make_shared<render::Image>();
        image->width = p.width;
        image->height = p.height;
        image->rgba = p.bytes;
        app.pictureCache[id].state = 1;
        app.pictureCache[id].image = image;
    }

    // A signature-like picture: a stroke and an underline on white.
    static Picture Signature()
    {
        Picture p = Plain(600, 240);
        Block(p, 100, 60, 10, 110);
        Block(p, 180, 90, 200, 12);
        Block(p, 80, 170, 440, 6);
        return p;
    }

    std::filesystem::path WritePicture(const std::string& name, const Picture& p)
    {
        const std::filesystem::path file = home.Root() / name;
        EXPECT_TRUE(WriteFileAtomic(file, EncodePng(p.bytes.data(), p.width, p.height, p.width * 4)));
        return file;
    }

    test::TempHome home;
    TextureHost host;
    App app;
};

}

TEST_F(TidierApp, AStoredPictureOpensLaidOntoWhite)
{
    // Transparent paper whose hidden colour is black: laid onto white it is paper, and half
    // see-through black is mid grey.
    Picture p = Signature();
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < p.width; ++x) {
            std::uint8_t* q = &p.bytes[((std::size_t)y * p.width + x) * 4];
            q[0] = q[1] = q[2] = 0;
            q[3] = 0;
        }
    std::uint8_t* half = &p.bytes[((std::size_t)35 * p.width + 5) * 4];
    half[0] = half[1] = half[2] = 0;
    half[3] = 128;
    Cache(7, p);
    app.OpenSignatureTidy(1, 7, "Signature - Ms Oak");
    const SignatureTidyState& t = app.sigTidy;
    EXPECT_TRUE(t.open);
    EXPECT_TRUE(t.focusRequest);
    EXPECT_EQ(t.kind, 1);
    EXPECT_EQ(t.id, 7);
    EXPECT_EQ(t.name, "Signature - Ms Oak");
    EXPECT_EQ(t.message, "");
    ASSERT_EQ(t.received.width, 600);
    EXPECT_EQ(Px(t.received, 10, 10)[0], 255);
    EXPECT_EQ(Px(t.received, 10, 10)[3], 255);
    EXPECT_EQ(Px(t.received, 5, 35)[0], (int)((0 - 255) * 128 / 255.0f + 255));
    // A stored picture isn't searched for writing: the working picture is the whole of it.
    EXPECT_EQ(t.working.width, 600);
    EXPECT_TRUE(t.rebuildNeeded);
    app.RebuildTidyPreview();
    EXPECT_FALSE(t.rebuildNeeded);
    EXPECT_EQ(host.live.size(), 2u);
    EXPECT_FALSE(t.settings.crop.Empty());

    // Opening again frees the last use's two textures and starts afresh; a picture not yet
    // downloaded opens an empty window that says so.
    app.OpenSignatureTidy(1, 8, "Other");
    EXPECT_TRUE(host.live.empty());
    EXPECT_TRUE(t.working.Empty());
    EXPECT_EQ(t.message, "The picture hasn't been downloaded yet: load it from a file, or try again in a moment.");
    app.pictureCache[9].state = 0;
    app.OpenSignatureTidy(1, 9, "Requested");
    EXPECT_FALSE(t.message.empty());
    // A new signature opens empty, waiting for a file.
    app.OpenSignatureTidy(0, 3, "Signature - Mr Ash");
    EXPECT_EQ(t.kind, 0);
    EXPECT_TRUE(t.working.Empty());
    EXPECT_EQ(t.message, "");
}

TEST_F(TidierApp, LoadingAFileSetsFreshSettingsAndAFailureKeepsTheSource)
{
    ASSERT_TRUE(app.LoadTidyPicture(WritePicture("sig.png", Signature()).string()));
    SignatureTidyState& t = app.sigTidy;
    EXPECT_EQ(t.received.width, 600);
    t.settings.inkColour = 2;
    t.settings.width = 80;
    t.settings.evenOut = false;
    app.RebuildTidyPreview();
    const Rect crop = t.settings.crop;

    struct Case {
        std::string file;
        std::string bytes; // written when not empty
        const char* message;
    };
    const std::string notPicture = "just some words, not a picture";
    for (const Case& c : { Case { "missing.png", "", "The file couldn't be opened." },
             Case { "words.png", notPicture, "That picture couldn't be read (PNG, JPEG, BMP, GIF, TIFF or a scanned PDF)." },
             Case { "empty.pdf", "%PDF-1.4\n%%EOF\n", nullptr } }) {
        SCOPED_TRACE(c.file);
        if (!c.bytes.empty()) {
            ASSERT_TRUE(WriteFileAtomic(home.Root() / c.file, c.bytes));
        }
        EXPECT_FALSE(app.LoadTidyPicture((home.Root() / c.file).string()));
        if (c.message) {
            EXPECT_EQ(t.message, c.message);
        } else {
            EXPECT_FALSE(t.message.empty()) << "the PDF reader's own text";
        }
        // The source, settings and pictures stay.
        EXPECT_EQ(t.received.width, 600);
        EXPECT_EQ(t.settings.inkColour, 2);
        EXPECT_EQ(t.settings.width, 80);
        EXPECT_EQ(t.settings.crop, crop);
        EXPECT_EQ(t.result.width, 800);
    }

    // A new file: every setting back to its default, the ink colour too, and the message gone.
    Picture wide = Signature();
    Block(wide, 0, 0, 600, 1, 255);
    ASSERT_TRUE(app.LoadTidyPicture(WritePicture("again.PNG", wide).string()));
    EXPECT_EQ(t.settings.inkColour, 0);
    EXPECT_EQ(t.settings.width, 50);
    EXPECT_TRUE(t.settings.evenOut);
    EXPECT_TRUE(t.settings.crop.Empty());
    EXPECT_EQ(t.message, "");
}

TEST_F(TidierApp, SeeThroughPaperInAFileIsPaper)
{
    // A signature saved with see-through paper whose hidden colour is black, as many programs
    // keep it: laid onto white, only the strokes are ink.
    Picture p = Signature();
    for (std::size_t i = 0; i < p.bytes.size(); i += 4)
        if (p.bytes[i] == 255) {
            p.bytes[i] = p.bytes[i + 1] = p.bytes[i + 2] = 0;
            p.bytes[i + 3] = 0;
        }
    ASSERT_TRUE(app.LoadTidyPicture(WritePicture("clear.png", p).string()));
    app.RebuildTidyPreview();
    const SignatureTidyState& t = app.sigTidy;
    EXPECT_EQ(Px(t.received, 5, 5)[0], 255);
    EXPECT_FALSE(t.automatic.Empty());
    EXPECT_LT(t.automatic.width, 500) << "the crop fits the strokes, not the whole picture";
}

TEST_F(TidierApp, UseItHandsTheResultToThePicturesWindow)
{
    Cache(12, Signature());
    app.picturesWindow.open = true;
    app.picturesWindow.selectedId = 12;
    app.picturesWindow.form.id = 12;
    app.picturesWindow.form.name = "Old name";
    app.picturesWindow.form.offsetX = 40;
    app.picturesWindow.form.resizeY = -30;
    app.OpenSignatureTidy(1, 12, "Signature - Ms Oak");
    app.sigTidy.name = "Signature - Ms Oak, tidied";
    app.SignatureDone(); // rebuilds first
    EXPECT_FALSE(app.sigTidy.open);
    const LoadedPictureFile& loaded = app.picturesWindow.loaded;
    ASSERT_EQ(loaded.width, 500);
    EXPECT_EQ(loaded.height, app.sigTidy.result.height);
    EXPECT_NE(loaded.texture, nullptr);
    EXPECT_EQ(app.picturesWindow.form.name, "Signature - Ms Oak, tidied");
    EXPECT_EQ(app.picturesWindow.form.offsetX, 0);
    EXPECT_EQ(app.picturesWindow.form.resizeY, 0);
    EXPECT_EQ(app.picturesWindow.status, "Tidied: Save to send it to the school.");
    // The encoded file is the result (see-through paper: a PNG).
    Picture back;
    ASSERT_TRUE(DecodeImageBytes(loaded.bytes, back.width, back.height, back.bytes));
    EXPECT_EQ(back.bytes, app.sigTidy.result.bytes);
    // Nothing happens while the result is empty.
    app.OpenSignatureTidy(1, 99, "Not here");
    app.picturesWindow.status.clear();
    app.SignatureDone();
    EXPECT_TRUE(app.sigTidy.open);
    EXPECT_EQ(app.picturesWindow.status, "");
}

// ---------------------------------------------------------------------------------------------
// The window, headless

namespace {

class TidierWindow : public TidierApp {
protected:
    void SetUp() override
    {
        TidierApp::SetUp();
        Cache(12, Signature());
        app.OpenSignatureTidy(1, 12, "Signature - Ms Oak");
        Frame();
        Frame();
    }

    void Frame(bool down = false)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 800);
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = mouse;
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        app.DrawSignatureTidy();
        ImGui::Render();
        ++frames;
    }
    void Drag(ImVec2 from, ImVec2 to)
    {
        mouse = from;
        Frame();
        Frame(true);
        for (int i = 1; i <= 4; ++i) {
            mouse = ImVec2(from.x + (to.x - from.x) * i / 4, from.y + (to.y - from.y) * i / 4);
            Frame(true);
        }
    }
    void Release()
    {
        Frame(false);
        Frame();
    }
    void Click(ImVec2 at)
    {
        mouse = at;
        Frame();
        Frame(true);
        Frame();
        Frame();
    }

    static ImGuiWindow* Window() { return ImGui::FindWindowByName("Tidy a signature###sigtidy"); }
    static ImGuiWindow* Child(const char* part)
    {
        for (ImGuiWindow* window : GImGui->Windows) {
            const std::string name = window->Name;
            const size_t last = name.rfind('/');
            if (last != std::string::npos && name.compare(last + 1, std::strlen(part) + 1, std::string(part) + "_") == 0
                && window->Active)
                return window;
        }
        return nullptr;
    }
    // Where the item `label` of `window` is, found by moving the mouse down the column at `x`
    // (a fraction of the window's width) or, with `across`, along the row at `y`.
    std::optional<ImVec2> Find(ImGuiWindow* window, const char* label, float at, bool across = false)
    {
        if (!window)
            return std::nullopt;
        const ImGuiID id = ImHashStr(label, 0, window->ID);
        const float length = across ? window->Size.x : window->Size.y;
        for (float s = 2; s < length; s += 3) {
            ImVec2 point = across ? ImVec2(window->Pos.x + s, window->Pos.y + at)
                                  : ImVec2(window->Pos.x + window->Size.x * at, window->Pos.y + s);
            mouse = point;
            Frame();
            if (GImGui->HoveredId == id)
                return point;
        }
        return std::nullopt;
    }
    // The crop's corner on screen, from the canvas's own scale.
    ImVec2 OnScreen(float x, float y)
    {
        ImGuiWindow* canvas = Child("##sigcanvas");
        const ImVec2 start = canvas->DC.CursorStartPos;
        const ImVec2 avail(canvas->WorkRect.GetWidth(), canvas->WorkRect.GetHeight());
        const float sw = (float)app.sigTidy.straightened.width, sh = (float)app.sigTidy.straightened.height;
        const float D = std::min((avail.x - 8) / sw, (avail.y - 8) / sh);
        const ImVec2 p0(std::floor(start.x + (avail.x - sw * D) / 2), std::floor(start.y + (avail.y - sh * D) / 2));
        scale = D;
        return ImVec2(p0.x + x * D, p0.y + y * D);
    }

    test::ImGuiContextScope context;
    ImVec2 mouse { -100, -100 };
    int frames = 0;
    float scale = 1.0f;
};

}

TEST_F(TidierWindow, OpensCentredAtItsSizeWithTheCanvasAndPanel)
{
    ImGuiWindow* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->Size.x, 1180);
    EXPECT_FLOAT_EQ(window->Size.y, std::min(800 * 0.92f, 720.0f));
    EXPECT_NEAR(window->Pos.x + window->Size.x / 2, 640, 1);
    EXPECT_NEAR(window->Pos.y + window->Size.y / 2, 400, 1);
    ImGuiWindow* panel = Child("##sigpanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_FLOAT_EQ(panel->Size.x, 330);
    ASSERT_NE(Child("##sigcanvas"), nullptr);
    // The rebuild ran once, in the first frame; the next frames draw without one.
    EXPECT_EQ(host.made, 2);
    Frame();
    EXPECT_EQ(host.made, 2);
}

TEST_F(TidierWindow, ThePaperSliderPushesInkAboveIt)
{
    ImGuiWindow* panel = Child("##sigpanel");
    auto paper = Find(panel, "Paper", 0.2f);
    ASSERT_TRUE(paper);
    // A click at the slider's right end sets paper to its largest; ink follows to paper + 0.05.
    const ImGuiID id = ImHashStr("Paper", 0, panel->ID);
    ImVec2 end = *paper;
    for (float x = paper->x; x < panel->Pos.x + panel->Size.x; x += 1) {
        mouse = ImVec2(x, paper->y);
        Frame();
        if (GImGui->HoveredId != id)
            break;
        end = mouse;
    }
    Click(ImVec2(end.x - 1, end.y));
    EXPECT_FLOAT_EQ(app.sigTidy.settings.paper, 0.6f);
    EXPECT_FLOAT_EQ(app.sigTidy.settings.ink, 0.65f);
    EXPECT_FALSE(app.sigTidy.rebuildNeeded) << "rebuilt at the start of the next frame";
    // An angle moved by hand makes the crop automatic again.
    app.sigTidy.settings.crop = Rect { 5, 5, 50, 50 };
    auto angle = Find(panel, "##angle", 0.2f);
    ASSERT_TRUE(angle);
    Click(*angle);
    EXPECT_NE(app.sigTidy.settings.crop, (Rect { 5, 5, 50, 50 }));
}

TEST_F(TidierWindow, DraggingTheCropRedrawsAndRebuildsWhenLetGo)
{
    const Rect start = app.sigTidy.settings.crop;
    ASSERT_FALSE(start.Empty());
    const int made = host.made;
    // The left edge, dragged far past the right one: 8 pixels wide, no rebuild while dragging.
    ImVec2 leftEdge = OnScreen(start.x, start.y + start.height / 2);
    ImVec2 beyond = OnScreen(start.x + start.width + 200, start.y + start.height / 2);
    Drag(leftEdge, beyond);
    EXPECT_EQ(app.sigTidy.dragEdges, tidy::kEdgeLeft);
    EXPECT_NEAR(app.sigTidy.settings.crop.width, 8.0f, 0.01f);
    EXPECT_NEAR(app.sigTidy.settings.crop.x + 8, start.x + start.width, 0.01f);
    EXPECT_EQ(host.made, made);
    Release();
    EXPECT_EQ(app.sigTidy.dragEdges, 0);
    EXPECT_EQ(host.made, made + 2);
    EXPECT_NEAR(app.sigTidy.settings.crop.width, 8.0f, 0.01f) << "kept by the rebuild";

    // Moved from inside far off the picture: it stays within reach of the picture.
    app.sigTidy.settings.crop = start;
    Frame();
    ImVec2 inside = OnScreen(start.x + start.width / 2, start.y + start.height / 3);
    Drag(inside, ImVec2(inside.x + 2000, inside.y + 2000));
    EXPECT_EQ(app.sigTidy.dragEdges, tidy::kEdgeInside);
    const Rect limits = tidy::CropLimits(app.sigTidy.straightened.width, app.sigTidy.straightened.height, app.sigTidy.automatic);
    const Rect& moved = app.sigTidy.settings.crop;
    EXPECT_FLOAT_EQ(moved.width, start.width);
    EXPECT_LE(moved.x + moved.width, limits.x + limits.width + 0.01f);
    EXPECT_LE(moved.y + moved.height, limits.y + limits.height + 0.01f);
    Release();
    EXPECT_FALSE(app.sigTidy.result.Empty());
}

TEST_F(TidierWindow, UseItWaitsForAName)
{
    ImGuiWindow* window = Window();
    const float buttonsRow = window->Size.y - ImGui::GetFrameHeight() / 2 - ImGui::GetStyle().WindowPadding.y;
    auto useIt = Find(window, "Use it", buttonsRow, true);
    ASSERT_TRUE(useIt);
    // With the name emptied the button does nothing.
    app.sigTidy.name.clear();
    Click(*useIt);
    EXPECT_TRUE(app.sigTidy.open);
    EXPECT_TRUE(app.picturesWindow.loaded.bytes.empty());
    app.sigTidy.name = "Signature";
    Click(*useIt);
    EXPECT_FALSE(app.sigTidy.open);
    EXPECT_FALSE(app.picturesWindow.loaded.bytes.empty());
    EXPECT_EQ(app.picturesWindow.form.name, "Signature");
}

TEST_F(TidierWindow, CancelClosesItAndKeepsItsTextures)
{
    ImGuiWindow* window = Window();
    const float buttonsRow = window->Size.y - ImGui::GetFrameHeight() / 2 - ImGui::GetStyle().WindowPadding.y;
    auto cancel = Find(window, "Cancel", buttonsRow, true);
    ASSERT_TRUE(cancel);
    Click(*cancel);
    EXPECT_FALSE(app.sigTidy.open);
    EXPECT_EQ(host.live.size(), 2u) << "closing keeps the textures until it opens again";
    EXPECT_TRUE(app.picturesWindow.loaded.bytes.empty());
}

TEST_F(TidierWindow, AFileDroppedOnTheWindowIsLoaded)
{
    Picture other = Plain(300, 120);
    Block(other, 20, 50, 260, 8);
    const std::filesystem::path file = WritePicture("dropped.png", other);
    ImGuiWindow* window = Window();
    app.droppedFiles = { file.string() };
    app.dropPoint[0] = window->Pos.x + window->Size.x - 20;
    app.dropPoint[1] = window->Pos.y + 60;
    Frame();
    EXPECT_TRUE(app.droppedFiles.empty());
    EXPECT_EQ(app.sigTidy.received.width, 300);
    Frame();
    EXPECT_EQ(app.sigTidy.straightened.width, 300);
}

// ---------------------------------------------------------------------------------------------
// Sending a new signature to the school

namespace {

class TidierSending : public test::SchoolAppTest {
protected:
    void SetUp() override
    {
        SchoolAppTest::SetUp();
        app.signInPassword = test::kStandInAdmin.password;
        app.StartServerSignIn(test::kStandInAdmin.login);
        ASSERT_TRUE(Pump([&] { return !app.busy; }));
        ASSERT_TRUE(app.signInError.empty()) << app.signInError;
    }

    // A teacher's new signature loaded from a photograph.
    void LoadPhoto()
    {
        const std::filesystem::path file = home.Root() / "teacher.jpg";
        ASSERT_TRUE(MakePhotographedSignature(file, 2.0));
        app.OpenSignatureTidy(0, 2, "Signature - Mr Ash");
        ASSERT_TRUE(app.LoadTidyPicture(file.string())) << app.sigTidy.message;
    }
};

}

TEST_F(TidierSending, SaveSendsTheTidiedSignatureAsANewSignaturePicture)
{
    LoadPhoto();
    app.SignatureDone();
    EXPECT_TRUE(app.sigTidy.sending);
    const Picture sent = app.sigTidy.result;
    ASSERT_EQ(sent.width, 500);
    // Pressed again while it is on its way: nothing more is sent.
    app.SignatureDone();
    ASSERT_TRUE(Pump([&] { return !app.sigTidy.sending; }));
    EXPECT_FALSE(app.sigTidy.open);
    EXPECT_EQ(app.sigTidy.message, "");
    int uploads = 0;
    for (const json::Value& entry : server.Log().items)
        uploads += entry.Get("name").Text() == "uploadimage";
    EXPECT_EQ(uploads, 1);

    // The school has it as a Signature under the tidier's name, found again by its id...
    const legacy::Image* record = nullptr;
    for (const legacy::Image& image : app.schoolRecord.images)
        if (image.name == "Signature - Mr Ash")
            record = &image;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->imageType, 2);
    const std::int32_t id = record->id;
    bool listed = false;
    const json::Value tables = server.Tables();
    for (const json::Value& image : tables.Get("images").items)
        listed |= image.Get("id").Text() == std::to_string(id) && image.Get("imagetype_id").Text() == "2";
    EXPECT_TRUE(listed);
    // ...and downloaded by that id it is the tidied signature, pixel for pixel.
    app.WantImage(id);
    ASSERT_TRUE(Pump([&] { return app.pictureCache[id].state != 0; }));
    ASSERT_EQ(app.pictureCache[id].state, 1);
    const render::Image& back = *app.pictureCache[id].image;
    EXPECT_EQ(back.width, sent.width);
    EXPECT_EQ(back.height, sent.height);
    EXPECT_EQ(back.rgba, sent.bytes);
}

TEST_F(TidierSending, AFailedSendSaysWhyAndStaysOpen)
{
    ASSERT_TRUE(server.Script(R"([{"request":"uploadimage","error":"The school has too many pictures."}])"));
    LoadPhoto();
    app.SignatureDone();
    ASSERT_TRUE(Pump([&] { return !app.sigTidy.sending; }));
    EXPECT_TRUE(app.sigTidy.open);
    EXPECT_EQ(app.sigTidy.message.rfind("It wasn't sent: ", 0), 0u) << app.sigTidy.message;
    EXPECT_NE(app.sigTidy.message.find("too many pictures"), std::string::npos) << app.sigTidy.message;
    EXPECT_EQ(app.sigTidy.message.back(), '.');
    // Save can be pressed again, and this time it goes.
    app.SignatureDone();
    ASSERT_TRUE(Pump([&] { return !app.sigTidy.sending; }));
    EXPECT_FALSE(app.sigTidy.open);
}
