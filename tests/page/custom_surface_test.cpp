// Custom surfaces: drawing commands (pictures, frames, circles, boxes, texts and text boxes)
// laid out for the pupil, their fonts, x fields and picture placeholders, the places kept for
// the designers, the limits on what a layout may ask for, and a front page kept as a golden
// document.
#include "page/composer.h"

#include "support/fixed_metrics.h"
#include "support/golden_document.h"
#include "text/translations.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace qm::page;

// Fixed metrics that also know offsets of pictures.
struct SurfaceMetrics : qm::test::FixedMetrics {
    void PictureOffset(std::string_view key, float& x, float& y) override
    {
        auto found = offsets.find(std::string(key));
        x = found == offsets.end() ? 0 : found->second.first;
        y = found == offsets.end() ? 0 : found->second.second;
    }
    std::map<std::string, std::pair<float, float>> offsets;
};

std::string Number(float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string Hex(std::uint32_t colour)
{
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", colour);
    return text;
}

struct Surface : ::testing::Test {
    Style style;
    std::vector<Part> parts;
    Input input;
    SurfaceMetrics metrics;
    qm::Pupil pupil;
    Document document;

    Surface()
    {
        input.style = &style;
        input.parts = &parts;
        input.onScreen = false;
        pupil.forename = "Amy";
        pupil.surname = "Cole";
        pupil.gender = 1;
        input.context.pupil = &pupil;
        input.context.school = "Meadowbank";
    }

    // Lays out one custom surface of the commands; its box is the document's first.
    void LayOutCommands(const std::string& commands)
    {
        parts.clear();
        Part part;
        part.kind = kCustomSurfacePart;
        part.size = 2000;
        part.text = commands;
        parts.push_back(part);
        document = LayOut(input, metrics);
        ASSERT_EQ(document.boxes.size(), 1u);
    }

    [[nodiscard]] const Box& SurfaceBox() const { return document.boxes.front(); }

    // The pieces of the surface in the box's own coordinates.
    [[nodiscard]] std::vector<Piece> Pieces() const
    {
        std::vector<Piece> pieces;
        for (const Page& page : document.pages) {
            for (Piece piece : page.pieces) {
                if (piece.box != 0)
                    continue;
                piece.y -= SurfaceBox().y;
                pieces.push_back(piece);
            }
        }
        return pieces;
    }

    // Each piece as a line of text: kind, place, size, colour, alpha, thickness and text.
    [[nodiscard]] std::vector<std::string> Described() const
    {
        std::vector<std::string> lines;
        for (const Piece& piece : Pieces()) {
            std::string line;
            switch (piece.kind) {
            case kRectanglePiece:
                line = "rect ";
                break;
            case kCirclePiece:
                line = "circle ";
                break;
            case kTextPiece:
                line = "text ";
                break;
            case kPicturePiece:
                line = "picture ";
                break;
            default:
                line = "line ";
                break;
            }
            line += Number(piece.x) + "," + Number(piece.y) + " " + Number(piece.a) + "x" + Number(piece.b);
            if (piece.kind != kPicturePiece)
                line += " " + Hex(piece.colour) + " a" + std::to_string(piece.alpha);
            if (piece.kind == kRectanglePiece || piece.kind == kCirclePiece)
                line += " t" + Number(piece.thickness);
            if (!piece.text.empty())
                line += " " + piece.text;
            lines.push_back(line);
        }
        return lines;
    }
};

struct DrawCase {
    const char* commands;
    std::vector<std::string> pieces;
};

TEST_F(Surface, ShapesDrawAsTheirCommandsSay)
{
    style.borderw = 3;
    style.borderc = 0x102030;
    const DrawCase cases[] = {
        { "circle 1050,500,100", { "circle 1050,500 100x0 #000000 a255 t0" } },
        { "box 1050,500,300,,255,255,255,255,3",
            { "rect 900,350 300x300 #ffffff a255 t0", "rect 900,350 300x300 #000000 a255 t3" } },
        { "circle 1050,500,100,255,0,0,128,4,0,0,255,64",
            { "circle 1050,500 100x0 #ff0000 a128 t0", "circle 1050,500 100x0 #0000ff a64 t4" } },
        // Channels and alphas are kept to 0-255; a box's height is its width when empty.
        { "box 100,100,51,,300,-5,128,999", { "rect 75,75 51x51 #ff0080 a255 t0" } },
        { "BOX 100,100,40,20,,,,0,0", { "rect 80,90 40x20 #000000 a0 t0" } },
        // Four rings round the rectangle, each outer one lighter by the steps.
        { "frame c,1485,1900,2770,4,0,0,128,40,40,40",
            { "rect 99,99 1902x2772 #000080 a255 t2", "rect 98,98 1904x2774 #2828a8 a255 t2",
                "rect 97,97 1906x2776 #5050d0 a255 t2", "rect 96,96 1908x2778 #7878f8 a255 t2" } },
        // Without a size the frame keeps its x and y from the paper's edges; its rings and
        // colour are the page border's.
        { "frame 100,100", { "rect 99,99 1902x2772 #102030 a255 t2", "rect 98,98 1904x2774 #102030 a255 t2",
                               "rect 97,97 1906x2776 #102030 a255 t2" } },
        { "frame 500,500,100,100,2,250,,0,10,-10", { "rect 449,449 102x102 #fa0000 a255 t2",
                                                      "rect 448,448 104x104 #ff0000 a255 t2" } },
        { "frame c,100,0,100", {} },
        { "frame 1100,100,,100", {} },
        { "frame 200,300,,100,1", { "rect 199,249 1702x102 #102030 a255 t2" } },
        { "frame 200,300,100,,1", { "rect 149,299 102x2372 #102030 a255 t2" } },
        { "frame 500,500,100,100,0", {} },
        { "; circle 1,1,1", {} },
        { "unknown 1,2,3", {} },
        { "circle", { "circle 200,0 0x0 #000000 a255 t0" } },
        { "", {} },
    };
    style.left = 200;
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.commands);
        LayOutCommands(c.commands);
        EXPECT_EQ(Described(), c.pieces);
    }
}

TEST_F(Surface, XFieldsNameMarginsTheMiddleOrAPlace)
{
    Box box;
    box.left = 200;
    box.right = 1900;
    struct Case {
        const char* field;
        std::int32_t columnSet;
        int x;
    };
    const Case cases[] = {
        { "", -1, 200 }, { "L", -1, 200 }, { " r ", -1, 1900 }, { "c", -1, 1079 }, { "725", -1, 725 },
        { "-40", -1, -40 }, { "x", -1, 0 },
        // In a column set the middle is the column's and a number is counted from the column.
        { "c", 0, 1050 }, { "300", 0, 1300 - 250 }, { "l", 0, 1000 }, { "r", 0, 1100 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        box.columnSet = c.columnSet;
        if (c.columnSet >= 0) {
            box.left = 1000;
            box.right = 1100;
        }
        EXPECT_EQ(CustomSurfaceX(c.field, box, 2159, 250), c.x);
    }
    EXPECT_EQ(CustomSurfaceField(" a , b ,c", 2), "b");
    EXPECT_EQ(CustomSurfaceField("a,b", 3), "");
}

TEST_F(Surface, PicturesKeepTheirProportionsAroundTheirCentre)
{
    metrics.pictures["logo"] = { 200, 100 };
    metrics.pictures["image:crest"] = { 50.4f, 60.5f };
    metrics.pictures["portrait"] = { 300, 400 };
    metrics.offsets["logo"] = { 5, -7 };
    const DrawCase cases[] = {
        { "logo c,300,400", { "picture 855,193 400x200 logo" } },
        { "image c,300,,50", { "picture 1005,268 100x50 logo" } },
        { "logo 100,100", { "picture 5,43 200x100 logo" } },
        { "logo 100,100,31,11", { "picture 90,88 31x11 logo" } },
        { "image 200,200:Crest", { "picture 175,170 50x61 image:crest" } },
        { "logo 200,200: crest ", { "picture 175,170 50x61 image:crest" } },
        { "portrait 1500,400,300", { "picture 1350,200 300x400 portrait" } },
        { "logo 100,100,0", {} },
        { "logo 100,100,,-5", {} },
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.commands);
        LayOutCommands(c.commands);
        EXPECT_EQ(Described(), c.pieces);
    }

    // A picture of less than a pixel draws nothing; one that isn't there is the demonstration
    // picture, of its own size or 256 square.
    metrics.pictures["image:dot"] = { 0.4f, 20 };
    LayOutCommands("image 100,100:dot");
    EXPECT_TRUE(Described().empty());
    LayOutCommands("image 100,100:missing");
    EXPECT_EQ(Described(), std::vector<std::string>{ "picture -28,-28 256x256 demo" });
    metrics.pictures["demo"] = { 10, 20 };
    LayOutCommands("image 100,100,,40:missing");
    EXPECT_EQ(Described(), std::vector<std::string>{ "picture 90,80 20x40 demo" });
}

TEST_F(Surface, AMissingPortraitOrClassPhotoIsAPlaceholderOnlyOnScreen)
{
    for (const char* key : { "female", "male", "malefemale", "formlogo" })
        metrics.pictures[key] = { 256, 256 };
    struct Case {
        const char* commands;
        bool onScreen;
        bool placeholders;
        int gender;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        { "portrait 1500,400,300", false, true, 1, {} },
        { "portrait 1500,400,300", true, false, 1, {} },
        { "portrait 1500,400,300", true, true, 1, { "picture 1350,250 300x300 female" } },
        { "portrait 1500,400,300", true, true, 2, { "picture 1350,250 300x300 malefemale" } },
        { "portrait 1500,400,300", true, true, 0, { "picture 1350,250 300x300 male" } },
        { "portrait 1500,400,300", true, true, 7, { "picture 1350,250 300x300 male" } },
        { "classphoto 1000,1000,500", true, true, 0, { "picture 750,750 500x500 formlogo" } },
        { "formphoto 1000,1000,500", false, true, 0, {} },
        // A named picture is never a placeholder of the pupil's.
        { "portrait 1500,400,300:Head", true, true, 1, { "picture 1350,250 300x300 demo" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        input.onScreen = c.onScreen;
        input.placeholders = c.placeholders;
        pupil.gender = c.gender;
        LayOutCommands(c.commands);
        EXPECT_EQ(Described(), c.pieces);
    }
    // Without a pupil the gender isn't known.
    input.onScreen = true;
    input.context.pupil = nullptr;
    LayOutCommands("portrait 1500,400,300");
    EXPECT_EQ(Described(), std::vector<std::string>{ "picture 1350,250 300x300 malefemale" });
}

// Every slot gets a family and colour of its own, so a piece tells which slot it was drawn in.
void MarkSlots(Style& style)
{
    for (int slot = 0; slot < kFontSlotCount; ++slot) {
        FontSpec& font = style.fonts[static_cast<size_t>(slot)];
        font.family = "F" + std::to_string(slot);
        font.size = 10;
        font.bold = false;
        font.colour = 0x010100u * static_cast<std::uint32_t>(slot + 1);
    }
}

TEST_F(Surface, TextFontsAreTheStyleSlotsTheFieldNames)
{
    MarkSlots(style);
    struct Case {
        const char* name;
        int slot;
        int colourSlot; // -1: black
    };
    const Case cases[] = {
        { "", 11, 11 }, { "1", 12, 12 }, { "custom9", 20, 20 }, { "0", 11, 11 }, { "custom0", 11, 11 },
        { "report", 0, 0 }, { " Header ", 1, 1 }, { "footer", 2, 2 }, { "pretext", 3, 3 }, { "posttext", 4, 4 },
        { "command", 5, 5 }, { "ruler", 6, 6 }, { "TITLE", 21, 21 }, { "subtitle", 22, 22 },
        { "signature", 10, 11 }, { "banner", 0, -1 }, { "requestersmall", 0, -1 }, { "bogus", 11, 11 },
        { "custom10", 11, 11 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayOutCommands(std::string("text 100,500,,") + c.name + ":Hi");
        std::vector<Piece> pieces = Pieces();
        ASSERT_EQ(pieces.size(), 1u);
        EXPECT_EQ(metrics.fonts[static_cast<size_t>(pieces[0].font)].family, "F" + std::to_string(c.slot));
        EXPECT_EQ(pieces[0].colour, c.colourSlot < 0 ? 0u : style.fonts[static_cast<size_t>(c.colourSlot)].colour);
        EXPECT_FLOAT_EQ(pieces[0].scale, 40.0f);
    }
}

TEST_F(Surface, TextLinesStandOnTheirBaseAndJustify)
{
    style.fonts[kTitleFont] = ParseFontSpec("Title Face,10,,#204060");
    style.fonts[kCustomFont0] = ParseFontSpec("Custom Face,20,b,#123456");
    // A title line: "Amy Cole" is 8 bytes, 160 wide at 40 per em, its line 50 high.
    LayOutCommands("text c,800,c,title:[forename] [surname]");
    EXPECT_EQ(Described(), std::vector<std::string>{ "text 970,750 160x50 #204060 a255 Amy Cole" });

    // Size and attributes: 14 points bold italic in dark red, two lines 70 apart.
    LayOutCommands("text 100,900,,,14,bi,#800000:Well done|Keep going");
    std::vector<std::string> expected = { "text 100,830 252x70 #800000 a255 Well done",
        "text 100,900 280x70 #800000 a255 Keep going" };
    EXPECT_EQ(Described(), expected);
    std::vector<Piece> pieces = Pieces();
    ASSERT_EQ(pieces.size(), 2u);
    const auto& font = metrics.fonts[static_cast<size_t>(pieces[0].font)];
    EXPECT_EQ(font.family, "Custom Face");
    EXPECT_TRUE(font.bold);
    EXPECT_TRUE(font.italic);

    // Given attributes are set afresh ("n" clears the slot's bold), underline and strike-through
    // are decorations; a colour field that isn't "#rrggbb" leaves the slot's colour.
    LayOutCommands("text 100,900,,,,nus,800000:Go");
    pieces = Pieces();
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_FALSE(metrics.fonts[static_cast<size_t>(pieces[0].font)].bold);
    EXPECT_EQ(pieces[0].deco, 3);
    EXPECT_EQ(pieces[0].colour, 0x123456u);
    EXPECT_FLOAT_EQ(pieces[0].scale, 80.0f);

    const DrawCase cases[] = {
        // Right-justified; an empty line still moves the next one down.
        { "text 1000,300,r:AB||CDE", { "text 920,200 80x100 #123456 a255 AB", "text 880,400 120x100 #123456 a255 CDE" } },
        // Without a y the first line's top is the surface's top.
        { "text 100,, C :Hi", { "text 60,0 80x100 #123456 a255 Hi" } },
        { "text 100,500", {} },
        // A size above the font limit is kept to it.
        { "text 100,500,,,100000000:A", { "text 100,-7690 3276x8190 #123456 a255 A" } },
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.commands);
        LayOutCommands(c.commands);
        EXPECT_EQ(Described(), c.pieces);
    }
}

TEST_F(Surface, TextIsTranslatedAndGreyedWhenReadOnly)
{
    qm::Translations translations;
    translations.Load("Mathematics\tMathemateg\n");
    input.translations = &translations;
    style.translate = 1;
    style.fonts[kCustomFont0] = ParseFontSpec("Custom Face,10,,#306090");
    LayOutCommands("text 100,500:Mathematics|Art");
    EXPECT_EQ(Described(), (std::vector<std::string>{ "text 100,450 200x50 #306090 a255 Mathemateg",
                               "text 100,500 60x50 #306090 a255 Art" }));

    input.onScreen = true;
    input.readOnly = true;
    LayOutCommands("text 100,500,,,,,#ff0000:Art");
    EXPECT_EQ(Described(), std::vector<std::string>{ "text 100,450 60x50 #555555 a255 Art" });
}

TEST_F(Surface, TextBoxesWrapCentreAndCutToTheirHeight)
{
    style.fonts[kCustomFont0] = ParseFontSpec("Custom Face,10,,#000000");
    style.fonts[kCustomFont0 + 2] = ParseFontSpec("Second Face,10,,#006000");
    input.keepPlaces = true;

    // 1600 wide round the middle of the paper, every line centred, in the second custom font;
    // the height the words need, the box's middle at 1200.
    LayOutCommands("textbox c,1200,1600,0,c,2:Dear [forename]|Well done");
    std::vector<std::string> expected = { "text 970,1150 80x50 #006000 a255 Dear",
        "text 1070,1150 60x50 #006000 a255 Amy", "text 960,1200 80x50 #006000 a255 Well",
        "text 1040,1200 100x50 #006000 a255  done" };
    EXPECT_EQ(Described(), expected);
    ASSERT_EQ(SurfaceBox().places.size(), 1u);
    const CommandPlace& place = SurfaceBox().places[0];
    EXPECT_EQ(place.keyword, "textbox");
    EXPECT_FLOAT_EQ(place.x, 250);
    EXPECT_FLOAT_EQ(place.y, SurfaceBox().y + 1150);
    EXPECT_FLOAT_EQ(place.width, 1600);
    EXPECT_FLOAT_EQ(place.height, 100);

    // Words wrap at the box's right edge, 200 wide from x 0 (kept inside the paper).
    LayOutCommands("textbox 0,,200:aaa bbb ccc");
    expected = { "text 0,0 60x50 #000000 a255 aaa", "text 60,0 80x50 #000000 a255  bbb",
        "text 0,50 60x50 #000000 a255 ccc" };
    EXPECT_EQ(Described(), expected);

    // A given height cuts the words: 90 high from 455, only the first line fits. The box is
    // kept inside the paper, its words against its right edge.
    LayOutCommands("textbox 2090,500,100,90,r:one|two|three");
    expected = { "text 2040,455 60x50 #000000 a255 one" };
    EXPECT_EQ(Described(), expected);
    ASSERT_EQ(SurfaceBox().places.size(), 1u);
    EXPECT_FLOAT_EQ(SurfaceBox().places[0].x, 2000);
    EXPECT_FLOAT_EQ(SurfaceBox().places[0].width, 100);
    EXPECT_FLOAT_EQ(SurfaceBox().places[0].height, 90);

    // The narrowest box is 50 wide.
    LayOutCommands("textbox 500,500,20,90:a");
    ASSERT_EQ(SurfaceBox().places.size(), 1u);
    EXPECT_FLOAT_EQ(SurfaceBox().places[0].x, 475);
    EXPECT_FLOAT_EQ(SurfaceBox().places[0].width, 50);
}

TEST_F(Surface, PlacesAreKeptForTheDesignersWithTheirLineNumbers)
{
    metrics.pictures["logo"] = { 100, 100 };
    LayOutCommands("circle 100,100,0");
    EXPECT_TRUE(SurfaceBox().places.empty());

    input.keepPlaces = true;
    // CR LF and a lone CR end lines as LF does; comments count as lines.
    LayOutCommands("logo 500,500\r\n; note\rcircle 100,100,50\n\ncircle 100,100,0\nbox 300,300,20,10\nframe 1000,"
                   "1000,200,100,1\ntext 100,300:Hi");
    std::vector<CommandPlace> places = SurfaceBox().places;
    ASSERT_EQ(places.size(), 5u);
    struct Expected {
        int line;
        const char* keyword;
        float x, y, width, height;
    };
    const Expected expected[] = {
        { 7, "text", 100, 200, 80, 100 }, { 6, "frame", 900, 950, 200, 100 }, { 5, "box", 290, 295, 20, 10 },
        { 2, "circle", 50, 50, 100, 100 }, { 0, "logo", 450, 450, 100, 100 },
    };
    for (size_t i = 0; i < places.size(); ++i) {
        SCOPED_TRACE(expected[i].keyword);
        EXPECT_EQ(places[i].line, expected[i].line);
        EXPECT_EQ(places[i].keyword, expected[i].keyword);
        EXPECT_FLOAT_EQ(places[i].x, expected[i].x);
        EXPECT_FLOAT_EQ(places[i].y, SurfaceBox().y + expected[i].y);
        EXPECT_FLOAT_EQ(places[i].width, expected[i].width);
        EXPECT_FLOAT_EQ(places[i].height, expected[i].height);
    }
}

TEST_F(Surface, ACommandWrittenFirstIsDrawnOnTop)
{
    LayOutCommands("box 500,500,100,,255\ncircle 500,500,80,0,0,255");
    EXPECT_EQ(Described(), (std::vector<std::string>{ "circle 500,500 80x0 #0000ff a255 t0",
                               "rect 450,450 100x100 #ff0000 a255 t0" }));
}

TEST_F(Surface, SizesALayoutAsksForAreKeptWithinLimits)
{
    // A frame as thick as the reader allows would be a hundred million rings.
    LayOutCommands("frame c,1485,1900,2770,100000000");
    std::vector<Piece> pieces = Pieces();
    ASSERT_EQ(pieces.size(), static_cast<size_t>(kMostLineWidth));
    EXPECT_FLOAT_EQ(pieces.back().x, 100 - kMostLineWidth);

    const DrawCase cases[] = {
        { "box 0,0,100000000,-100000000", { "rect -21000,0 42000x0 #000000 a255 t0" } },
        { "circle 0,0,100000000,,,,,100000000", { "circle 0,0 42000x0 #000000 a255 t0",
                                                     "circle 0,0 42000x0 #000000 a255 t42000" } },
        { "frame 0,0,100000000,100000000,1", { "rect -21001,-21001 42002x42002 #000000 a255 t2" } },
        { "logo 0,0,100000000", { "picture -21000,-21000 42000x42000 demo" } },
    };
    for (const DrawCase& c : cases) {
        SCOPED_TRACE(c.commands);
        LayOutCommands(c.commands);
        EXPECT_EQ(Described(), c.pieces);
    }
    LayOutCommands("textbox 0,0,100000000,100000000:Hi");
    pieces = Pieces();
    ASSERT_EQ(pieces.size(), 1u);
    ASSERT_EQ(SurfaceBox().places.size(), 0u);
}

TEST_F(Surface, FrontPageOfEveryKindOfCommand)
{
    metrics.pictures["logo"] = { 400, 300 };
    metrics.pictures["image:crest"] = { 120, 160 };
    metrics.pictures["female"] = { 256, 256 };
    input.onScreen = true;
    input.keepPlaces = true;
    LayOutCommands("; The front page\n"
                   "text c,300,c:[school]\n"
                   "logo c,700,,500\n"
                   "image 300,300,200:Crest\n"
                   "portrait 1700,1350,300\n"
                   "text c,1250,c,1:End of Year Report\n"
                   "textbox c,1500,1400,,c,3:Pupil: [forename] [surname]|Class: Oak\n"
                   "circle 300,2600,120,255,220,0,255,4,160,100,0\n"
                   "box 1050,2600,900,200,230,240,255,255,3,0,0,128\n"
                   "text 1500,2650,l,,12,i,#008000:Well done!\n"
                   "frame c,1485,1900,2770,6,0,0,96,30,30,30");
    qm::test::ExpectMatchesGolden(document, "custom_surface_front_page");
}

}
