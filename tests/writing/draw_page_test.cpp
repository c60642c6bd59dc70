// Pages drawn into the UI library's draw lists, headless: the vertices, colours, clip
// rectangles and textures that each kind of piece leaves, for hairlines, boxes fading in,
// pieces cut at their box's bottom, bold faces without a bold file, half circles, pictures
// and the rulers.

#include "app/app.h"
#include "writing/draw_page.h"
#include "../app/test_host.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

using namespace qm;

namespace {

// A host whose textures are numbered handles, counted as they are made.
class TextureHost : public test::TestHost {
public:
    int made = 0;
    TextureHandle CreateTexture(const uint8_t*, int, int) override
    {
        ++made;
        return reinterpret_cast<TextureHandle>(std::uintptr_t(0x1000 + made));
    }
};

page::Piece Rectangle(float x, float y, float width, float height, int box = -1)
{
    page::Piece piece;
    piece.kind = page::kRectanglePiece;
    piece.box = box;
    piece.x = x;
    piece.y = y;
    piece.a = width;
    piece.b = height;
    piece.colour = 0x102030;
    return piece;
}

struct Drawn {
    std::vector<ImDrawVert> vertices;
    std::vector<ImDrawCmd> commands; // those with elements
};

class DrawPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.host = &host;
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1000, 1000);
        io.DeltaTime = 1.0f / 60.0f;
        document.boxes.resize(1);
        document.boxes[0].y = 100;
        document.boxes[0].height = 200;
        page.height = document.height;
    }

    // Draws into a window's list in one frame and gives what was added.
    Drawn Draw(const std::function<void(ImDrawList*)>& draw)
    {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1000, 1000));
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground);
        ImDrawList* list = ImGui::GetWindowDrawList();
        const int vertices = list->VtxBuffer.Size;
        const int commands = list->CmdBuffer.Size;
        draw(list);
        Drawn drawn;
        for (int i = vertices; i < list->VtxBuffer.Size; ++i)
            drawn.vertices.push_back(list->VtxBuffer[i]);
        for (int i = std::max(commands - 1, 0); i < list->CmdBuffer.Size; ++i)
            if (list->CmdBuffer[i].ElemCount > 0)
                drawn.commands.push_back(list->CmdBuffer[i]);
        ImGui::End();
        ImGui::Render();
        return drawn;
    }

    Drawn DrawPageAt(float scale, const std::vector<float>& fades = {}, int pupil = -1)
    {
        return Draw([&](ImDrawList* list) { DrawPage(app, list, document, page, pupil, origin, scale, fades); });
    }

    // Draws once so that the screen fonts are asked for, and makes them between frames.
    void MakeFonts(float scale)
    {
        (void)DrawPageAt(scale);
        app.pageFonts.AddQueuedGuiFonts(*ImGui::GetIO().Fonts);
    }

    test::ImGuiContextScope context;
    TextureHost host;
    App app;
    page::Document document;
    page::Page page;
    ImVec2 origin { 300, 40 };
};

float MinX(const Drawn& d) { float v = 1e9f; for (auto& x : d.vertices) v = std::min(v, x.pos.x); return v; }
float MaxX(const Drawn& d) { float v = -1e9f; for (auto& x : d.vertices) v = std::max(v, x.pos.x); return v; }
float MinY(const Drawn& d) { float v = 1e9f; for (auto& x : d.vertices) v = std::min(v, x.pos.y); return v; }
float MaxY(const Drawn& d) { float v = -1e9f; for (auto& x : d.vertices) v = std::max(v, x.pos.y); return v; }

TEST_F(DrawPageTest, HairlineRectanglesAreDrawnOnePixelWide)
{
    struct Case {
        float width, height, shownWidth, shownHeight;
    } cases[] = {
        { 0.4f, 50.0f, 1.0f, 50.0f },  // a thin upright line
        { 50.0f, 0.2f, 50.0f, 1.0f },  // a thin level one
        { 0.3f, 0.3f, 1.0f, 1.0f },    // a speck
        { 3.0f, 4.0f, 3.0f, 4.0f },    // wide enough already
    };
    for (const Case& c : cases) {
        page.pieces = { Rectangle(100, 100, c.width, c.height) };
        Drawn drawn = DrawPageAt(1.0f);
        ASSERT_EQ(drawn.vertices.size(), 4u) << c.width;
        EXPECT_FLOAT_EQ(MaxX(drawn) - MinX(drawn), c.shownWidth) << c.width;
        EXPECT_FLOAT_EQ(MaxY(drawn) - MinY(drawn), c.shownHeight) << c.width;
        // Widened about its middle.
        EXPECT_NEAR((MinX(drawn) + MaxX(drawn)) / 2, origin.x + 100 + c.width / 2, 1e-4) << c.width;
    }
    // A rectangle of no width stays as it is: nothing to see.
    page.pieces = { Rectangle(100, 100, 0.0f, 50.0f) };
    Drawn drawn = DrawPageAt(1.0f);
    EXPECT_FLOAT_EQ(MaxX(drawn) - MinX(drawn), 0.0f);
}

TEST_F(DrawPageTest, ABoxFadingInIsDrawnLowerAndFainterAndClippedToItsPlace)
{
    page::Piece piece = Rectangle(200, 150, 100, 50, 0);
    piece.alpha = 200;
    page.pieces = { piece };
    const float scale = 2.0f;
    struct Case {
        float fade;
        float offset; // pixels lower
        int alpha;
    } cases[] = { { 1.0f, 0.0f, 200 }, { 0.5f, 60.0f, 100 }, { 0.25f, 90.0f, 50 } };
    for (const Case& c : cases) {
        Drawn drawn = DrawPageAt(scale, { c.fade });
        ASSERT_EQ(drawn.vertices.size(), 4u) << c.fade;
        EXPECT_FLOAT_EQ(MinY(drawn), origin.y + scale * 150 + c.offset) << c.fade;
        EXPECT_EQ(drawn.vertices[0].col, IM_COL32(0x10, 0x20, 0x30, c.alpha)) << c.fade;
        ASSERT_EQ(drawn.commands.size(), 1u);
        const ImVec4 clip = drawn.commands[0].ClipRect;
        EXPECT_FLOAT_EQ(clip.y, std::floor(origin.y + scale * 100 + c.offset)) << c.fade;
        EXPECT_FLOAT_EQ(clip.w, std::ceil(origin.y + scale * 300 + c.offset)) << c.fade;
        // 12.1 mm either side of the paper.
        EXPECT_FLOAT_EQ(clip.x, origin.x - 121 * scale);
    }
    // A box not shown yet draws nothing; one without a fade of its own is shown whole.
    EXPECT_TRUE(DrawPageAt(scale, { 0.0f }).vertices.empty());
    EXPECT_EQ(DrawPageAt(scale, {}).vertices[0].col, IM_COL32(0x10, 0x20, 0x30, 200));
}

TEST_F(DrawPageTest, PiecesAreCutAtTheirBoxesBottomAndEachRunOfABoxHasItsOwnClip)
{
    // The second piece reaches past its box's bottom (y 300); the third has no box.
    page.height = 500;
    page.pieces = { Rectangle(200, 120, 100, 20, 0), Rectangle(200, 250, 100, 200, 0), Rectangle(10, 10, 20, 20, -1) };
    Drawn drawn = DrawPageAt(1.0f);
    ASSERT_EQ(drawn.commands.size(), 2u); // one run of the box, one of the page
    EXPECT_FLOAT_EQ(drawn.commands[0].ClipRect.w, origin.y + 300);
    EXPECT_EQ(drawn.commands[0].ElemCount, 12u);
    EXPECT_FLOAT_EQ(drawn.commands[1].ClipRect.y, origin.y);
    EXPECT_FLOAT_EQ(drawn.commands[1].ClipRect.w, origin.y + 500);
}

TEST_F(DrawPageTest, HalfCirclesTakeTheirSideAndTinyCirclesAreLeftOut)
{
    page::Piece circle;
    circle.kind = page::kCirclePiece;
    circle.x = 500;
    circle.y = 500;
    circle.a = 40;
    circle.colour = 0xFF0000;
    for (int arc : { 1, 2 }) {
        circle.arc = std::uint8_t(arc);
        page.pieces = { circle };
        Drawn drawn = DrawPageAt(1.0f);
        ASSERT_FALSE(drawn.vertices.empty()) << arc;
        const float centre = origin.x + 500;
        if (arc == 1) {
            EXPECT_LE(MaxX(drawn), centre + 1.0f);
            EXPECT_NEAR(MinX(drawn), centre - 40, 1.5f);
        } else {
            EXPECT_GE(MinX(drawn), centre - 1.0f);
            EXPECT_NEAR(MaxX(drawn), centre + 40, 1.5f);
        }
        // From the top to the bottom of the circle.
        EXPECT_NEAR(MinY(drawn), origin.y + 460, 1.5f);
        EXPECT_NEAR(MaxY(drawn), origin.y + 540, 1.5f);
    }
    circle.arc = 0;
    circle.a = 0.4f; // under half a pixel
    page.pieces = { circle };
    EXPECT_TRUE(DrawPageAt(1.0f).vertices.empty());
    circle.a = 40;
    circle.alpha = 0;
    page.pieces = { circle };
    EXPECT_TRUE(DrawPageAt(1.0f).vertices.empty());
}

TEST_F(DrawPageTest, ABoldFaceWithoutABoldFileIsDrawnTwiceALittleApart)
{
    const int regular = app.pageFonts.FindFont("Liberation Sans", false, false);
    const int thickened = app.pageFonts.FindFont("DejaVu Math TeX Gyre", true, false);
    ASSERT_GE(regular, 0);
    ASSERT_GE(thickened, 0);
    ASSERT_FALSE(app.pageFonts.Fonts()[size_t(regular)]->embolden);
    ASSERT_TRUE(app.pageFonts.Fonts()[size_t(thickened)]->embolden);

    page::Piece text;
    text.kind = page::kTextPiece;
    text.x = 100;
    text.y = 100;
    text.a = 50;
    text.b = 40;
    text.scale = 40; // 4 mm to the em
    text.text = "I";
    const float scale = 3.0f;
    for (int font : { regular, thickened }) {
        text.font = font;
        page.pieces = { text };
        MakeFonts(scale);
        Drawn drawn = DrawPageAt(scale);
        if (font == regular) {
            EXPECT_EQ(drawn.vertices.size(), 4u);
            continue;
        }
        ASSERT_EQ(drawn.vertices.size(), 8u) << app.pageFonts.Fonts()[size_t(font)]->name;
        // The second copy is max(1, 0.03 em) to the right: 3.6 pixels here, which the UI
        // library puts on whole pixels.
        const float apart = drawn.vertices[4].pos.x - drawn.vertices[0].pos.x;
        EXPECT_GE(apart, std::floor(scale * 40 * 0.03f));
        EXPECT_LE(apart, std::ceil(scale * 40 * 0.03f));
        EXPECT_FLOAT_EQ(drawn.vertices[4].pos.y, drawn.vertices[0].pos.y);
    }
}

TEST_F(DrawPageTest, TextIsDrawnWithAScreenFontMadeNearItsSize)
{
    const int font = app.pageFonts.FindFont("Liberation Serif", false, false);
    ASSERT_GE(font, 0);
    page::Piece text;
    text.kind = page::kTextPiece;
    text.font = font;
    text.x = 100;
    text.y = 100;
    text.a = 200;
    text.b = 60;
    text.scale = 40;
    text.text = "Well done";
    text.deco = 1;
    page.pieces = { text };
    for (float scale : { 0.4f, 1.5f, 3.0f }) {
        MakeFonts(scale);
        Drawn drawn = DrawPageAt(scale);
        ASSERT_FALSE(drawn.vertices.empty()) << scale;
        const auto& record = *app.pageFonts.Fonts()[size_t(font)];
        const float size = scale * 40 * float(record.ascent - record.descent) * record.scale;
        const int made = PageFonts::SizeFor(size);
        EXPECT_NE(app.pageFonts.guiFonts[size_t(font)][size_t(made)], nullptr) << scale;
        // The underline's baseline sits at the font's ascent below the line's top.
        const float baseline = origin.y + scale * 100 + scale * 40 * app.pageFonts.Ascent(font);
        EXPECT_NEAR(MaxY(drawn), baseline + scale * 40 * 0.11f + 0.5f + std::max(1.0f, scale * 40 * 0.07f) / 2, 1.5f)
            << scale;
    }
    // Too small to read: nothing, and no screen font asked for it.
    const bool queuedBefore = app.pageFonts.HasQueuedGuiFonts();
    EXPECT_FALSE(queuedBefore);
    EXPECT_TRUE(DrawPageAt(0.005f).vertices.empty());
    EXPECT_FALSE(app.pageFonts.HasQueuedGuiFonts());
}

TEST_F(DrawPageTest, PicturesFadeWithTheirBoxAndShowTheGivenPupilsPortrait)
{
    // Two pupils with portraits of their own, both decoded.
    app.openClass.pupils.resize(2);
    app.openClass.reports.resize(2);
    app.openClass.pupils[0].image = 7;
    app.openClass.pupils[1].image = 8;
    for (int id : { 7, 8 }) {
        auto image = std::make_shared<render::Image>();
        image->width = 2;
        image->height = 2;
        image->rgba.assign(16, 0xFF);
        app.pictureCache[id] = CachedPicture { 1, image, nullptr };
    }
    page::Piece picture;
    picture.kind = page::kPicturePiece;
    picture.box = 0;
    picture.x = 300;
    picture.y = 120;
    picture.a = 100;
    picture.b = 100;
    picture.colour = 0x000000;
    picture.alpha = 10; // not used for pictures
    picture.text = "portrait";
    page.pieces = { picture };

    Drawn drawn = DrawPageAt(1.0f, { 0.5f }, 1);
    ASSERT_EQ(drawn.vertices.size(), 4u);
    EXPECT_EQ(drawn.vertices[0].col, IM_COL32(255, 255, 255, 127));
    ASSERT_EQ(drawn.commands.size(), 1u);
    EXPECT_EQ(drawn.commands[0].TextureId, ImTextureID(app.pictureCache[8].texture));
    EXPECT_NE(app.pictureCache[8].texture, nullptr);
    EXPECT_EQ(app.pictureCache[7].texture, nullptr); // the other pupil's isn't made
    // The texture is made once; without a pupil given, the current pupil's picture shows.
    (void)DrawPageAt(1.0f, { 1.0f }, 1);
    EXPECT_EQ(host.made, 1);
    app.currentPupil = 0;
    drawn = DrawPageAt(1.0f, { 1.0f });
    EXPECT_EQ(drawn.commands[0].TextureId, ImTextureID(app.pictureCache[7].texture));
    EXPECT_EQ(drawn.vertices[0].col, IM_COL32(255, 255, 255, 255));
    EXPECT_EQ(host.made, 2);

    // A picture that isn't ready, and a name that is neither a picture nor an icon, draw
    // nothing.
    app.pictureCache[7].state = 0;
    EXPECT_TRUE(DrawPageAt(1.0f, { 1.0f }).vertices.empty());
    page.pieces[0].text = "no such picture or icon";
    EXPECT_TRUE(DrawPageAt(1.0f, { 1.0f }).vertices.empty());
}

TEST_F(DrawPageTest, RulersAreLeftOutWhereAMillimetreIsUnderOneAndAHalfPixels)
{
    app.settings.ruler_h = true;
    app.settings.ruler_v = true;
    auto rulers = [&](float scale) {
        return Draw([&](ImDrawList* list) {
            DrawRulers(app, list, origin, ImVec2(origin.x + scale * 2100, origin.y + scale * 2970), scale);
        });
    };
    EXPECT_TRUE(rulers(0.14f).vertices.empty());
    Drawn drawn = rulers(0.16f);
    EXPECT_FALSE(drawn.vertices.empty());
    // Everything stays on the page.
    EXPECT_GE(drawn.commands.front().ClipRect.x, origin.x);
    EXPECT_LE(drawn.commands.front().ClipRect.z, origin.x + 0.16f * 2100 + 0.01f);

    // The ruler font's colour, or grey in a past report set.
    app.openClass.style.fonts[page::kRulerFont].colour = 0x800000;
    EXPECT_EQ(rulers(1.0f).vertices.front().col, IM_COL32(0x80, 0, 0, 255));
    app.openClass.past = true;
    EXPECT_EQ(rulers(1.0f).vertices.front().col, IM_COL32(150, 150, 150, 255));
    // Both switched off: nothing.
    app.settings.ruler_h = app.settings.ruler_v = false;
    EXPECT_TRUE(rulers(1.0f).vertices.empty());
}

}

TEST_F(DrawPageTest, StrokesAreCentredOnThePagesCoordinatesAsOnPaper)
{
    // On paper a line of width w covers w/2 either side of its coordinates, an outline its
    // rectangle's edges and a ring its radius. The UI library's own half-pixel offsets must not
    // move them on screen.
    page::Piece line;
    line.kind = page::kLinePiece;
    line.x = 100;
    line.y = 150;
    line.a = 400;
    line.b = 150;
    line.thickness = 3;
    line.colour = 0x000000;
    page.pieces = { line };
    Drawn level = DrawPageAt(1.0f);
    ASSERT_FALSE(level.vertices.empty());
    EXPECT_NEAR((MinY(level) + MaxY(level)) / 2, origin.y + 150, 0.01f);
    EXPECT_NEAR((MinX(level) + MaxX(level)) / 2, origin.x + 250, 0.01f);
    const float across = MaxY(level) - MinY(level); // the stroke's width as the UI library draws it

    line.a = 100;
    line.b = 450;
    page.pieces = { line };
    Drawn upright = DrawPageAt(1.0f);
    EXPECT_NEAR((MinX(upright) + MaxX(upright)) / 2, origin.x + 100, 0.01f);
    EXPECT_NEAR((MinY(upright) + MaxY(upright)) / 2, origin.y + 300, 0.01f);

    // An outline reaches the same half stroke beyond its rectangle on every side.
    page::Piece outline = Rectangle(100, 150, 200, 100);
    outline.thickness = 3;
    page.pieces = { outline };
    Drawn box = DrawPageAt(1.0f);
    EXPECT_NEAR(MaxX(box) - MinX(box), 200 + across, 0.05f);
    EXPECT_NEAR(MaxY(box) - MinY(box), 100 + across, 0.05f);
    EXPECT_NEAR((MinX(box) + MaxX(box)) / 2, origin.x + 200, 0.01f);

    // A ring is stroked on its radius.
    page::Piece ring;
    ring.kind = page::kCirclePiece;
    ring.x = 500;
    ring.y = 500;
    ring.a = 40;
    ring.thickness = 3;
    ring.colour = 0x000000;
    page.pieces = { ring };
    Drawn round = DrawPageAt(1.0f);
    EXPECT_NEAR(MaxX(round) - MinX(round), 80 + across, 0.05f);
    EXPECT_NEAR((MinX(round) + MaxX(round)) / 2, origin.x + 500, 0.01f);
}

TEST_F(DrawPageTest, TextStandsOnTheNearestWholePixel)
{
    // The UI library draws text on whole pixels; the page's text goes to the nearest one, so
    // that it is never more than half a pixel from where it stands on paper.
    const int font = app.pageFonts.FindFont("Liberation Sans", false, false);
    ASSERT_GE(font, 0);
    page::Piece text;
    text.kind = page::kTextPiece;
    text.font = font;
    text.x = 100;
    text.y = 100;
    text.a = 200;
    text.b = 40;
    text.scale = 40;
    text.text = "Well done";
    page.pieces = { text };
    MakeFonts(1.0f);
    auto drawnAt = [&](float dx, float dy) {
        page::Piece moved = text;
        moved.x += dx;
        moved.y += dy;
        page.pieces = { moved };
        return DrawPageAt(1.0f);
    };
    const Drawn whole = drawnAt(0, 0);
    ASSERT_FALSE(whole.vertices.empty());
    const struct {
        float dx, dy;         // page units at a scale of 1: pixels
        float shiftX, shiftY; // where the text lands, in whole pixels from the first
    } cases[] = {
        { 0.2f, 0.0f, 0, 0 }, { 0.8f, 0.0f, 1, 0 }, { 0.0f, 0.3f, 0, 0 }, { 0.0f, 0.7f, 0, 1 }, { 1.6f, 2.4f, 2, 2 },
    };
    for (const auto& c : cases) {
        const Drawn drawn = drawnAt(c.dx, c.dy);
        ASSERT_EQ(drawn.vertices.size(), whole.vertices.size()) << c.dx << " " << c.dy;
        EXPECT_NEAR(MinX(drawn) - MinX(whole), c.shiftX, 1e-3) << c.dx << " " << c.dy;
        EXPECT_NEAR(MinY(drawn) - MinY(whole), c.shiftY, 1e-3) << c.dx << " " << c.dy;
    }
}

TEST_F(DrawPageTest, MarkerWordsAreDrawnNoSmallerThanCanBeReadWithTheirLettersApartInTheirBox)
{
    // "BELOW" down an attainment marker as the layout writes it (a letter a piece, one centre
    // line, a step of the font's ascent) in a box 200 high, and a word count "24" down another
    // box below it, after a line of the box's own text.
    const int font = app.pageFonts.FindFont("Arial", false, false);
    ASSERT_GE(font, 0);
    const float step = page::kMarkerFontScale * app.pageFonts.Ascent(font);
    document.width = 2100;
    document.boxes.resize(2);
    document.boxes[1].y = 400;
    document.boxes[1].height = 200;
    page.pieces.clear();
    struct Word {
        std::string text;
        int box;
        float top;
    } words[] = { { "BELOW", 0, 150 }, { "24", 1, 480 } };
    for (const Word& word : words) {
        if (word.box == 1) {
            page::Piece line;
            line.kind = page::kTextPiece;
            line.box = 1;
            line.font = font;
            line.scale = 40;
            line.x = 600;
            line.y = 420;
            line.a = 300;
            line.b = 46;
            line.text = "Well done";
            page.pieces.push_back(line);
        }
        for (size_t i = 0; i < word.text.size(); ++i) {
            page::Piece letter;
            letter.kind = page::kTextPiece;
            letter.box = word.box;
            letter.font = font;
            letter.scale = page::kMarkerFontScale;
            letter.a = 14;
            letter.b = 24;
            letter.x = 500 - letter.a / 2;
            letter.y = word.top + float(i) * step;
            letter.text = word.text.substr(i, 1);
            page.pieces.push_back(letter);
        }
    }
    const auto& record = *app.pageFonts.Fonts()[size_t(font)];
    const float capOfSize = 0.7f / (float(record.ascent - record.descent) * record.scale); // a capital's share of the size
    // 0.39 is about the writing screen's zoom of 100 %; the UI library draws a glyph as 4 vertices.
    for (float scale : { 0.2f, 0.39f, 1.0f }) {
        SCOPED_TRACE(scale);
        MakeFonts(scale);
        const Drawn drawn = DrawPageAt(scale);
        ASSERT_EQ(drawn.vertices.size() % 4, 0u);
        // The marker letters, left of the line of text, by box.
        std::vector<std::pair<float, float>> letters[2];
        for (size_t g = 0; g < drawn.vertices.size() / 4; ++g) {
            float top = 1e9f, bottom = -1e9f, left = 1e9f;
            for (size_t v = 4 * g; v < 4 * g + 4; ++v) {
                top = std::min(top, drawn.vertices[v].pos.y);
                bottom = std::max(bottom, drawn.vertices[v].pos.y);
                left = std::min(left, drawn.vertices[v].pos.x);
            }
            if (left < origin.x + scale * 580)
                letters[top < origin.y + scale * 400 ? 0 : 1].emplace_back(top, bottom);
        }
        for (int box = 0; box < 2; ++box) {
            SCOPED_TRACE(box);
            ASSERT_GE(letters[box].size(), 2u);
            const float boxTop = origin.y + scale * document.boxes[size_t(box)].y;
            float lastBottom = boxTop;
            for (const auto& [top, bottom] : letters[box]) {
                // Readable: a capital or figure at least as high as the least size gives it.
                EXPECT_GE(bottom - top, 12.0f * capOfSize - 1.0f);
                // Below the one before it, and inside the box.
                EXPECT_GE(top, lastBottom);
                EXPECT_LE(bottom, boxTop + scale * 200);
                lastBottom = bottom;
            }
            // Drawn as laid out where that is large enough: every letter.
            if (scale >= 1.0f)
                EXPECT_EQ(letters[box].size(), words[box].text.size());
        }
    }
}
