// Grid sections on the page: the definition as page layout reads it, columns and rows, size
// tags, headings, backgrounds, text lines, symbols, lines, the zones of changeable cells and
// the content a grid box shows; measuring gives the height drawing gives. Measured with fixed
// figures; one golden document holds a report with a grid of every ready-made kind.
#include "page/composer.h"

#include "page/grid_presets.h"
#include "page/grid_spec.h"
#include "support/fixed_metrics.h"
#include "support/golden_document.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace qm::page;
using qm::test::FixedMetrics;

// Heading font 5 points (20 a em: 10 a byte, a line 25 high), text font 4 points (16 a em: 8 a
// byte, a line 20 high). The grid lies between x 100 and 1600 (1500 wide) in a box at y 500.
constexpr float kLeft = 100;
constexpr float kRight = 1600;
constexpr float kHeadingLine = 25;
constexpr float kTextLine = 20;
constexpr std::uint32_t kHeadingTextColour = 0x112233;
constexpr std::uint32_t kTextColour = 0x445566;

struct GridOnPage : ::testing::Test {
    Style style;
    std::vector<Part> parts;
    std::vector<qm::Section> sections { qm::Section {} };
    Input input;
    FixedMetrics metrics;
    std::vector<Piece> pieces;
    Box box;

    GridOnPage()
    {
        style.fonts[kGridHeadingFont].size = 5;
        style.fonts[kGridHeadingFont].bold = true;
        style.fonts[kGridHeadingFont].colour = kHeadingTextColour;
        style.fonts[kGridTextFont].size = 4;
        style.fonts[kGridTextFont].colour = kTextColour;
        parts.push_back(Part {});
        parts[0].kind = kGridPart;
        input.style = &style;
        input.parts = &parts;
        input.sections = &sections;
        input.onScreen = true;
        box.kind = kGridPart;
        box.part = 0;
        box.section = 0;
        box.y = 500;
        box.height = 100000;
    }

    // Lays the grid out with a definition and the section's text, drawing with a sink.
    float Run(const std::string& definition, const std::string& text, bool withSink = true)
    {
        parts[0].grid = definition;
        sections[0].text = text;
        pieces.clear();
        Composer composer(input, style, metrics);
        PieceSink sink { &pieces, nullptr, 0, 0 };
        return composer.LayOutGrid(box, kLeft, kRight, withSink ? &sink : nullptr);
    }

    std::vector<Piece> OfKind(std::uint8_t kind) const
    {
        std::vector<Piece> found;
        for (const Piece& piece : pieces) {
            if (piece.kind == kind)
                found.push_back(piece);
        }
        return found;
    }

    int HeadingFont() { return metrics.FindFont(style.fonts[kGridHeadingFont].family, true, false); }
    int TextFont() { return metrics.FindFont(style.fonts[kGridTextFont].family, false, false); }
};

struct Rect {
    float x, y, width, height;
    std::uint32_t colour;
    bool operator==(const Rect&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Rect& r)
{
    return out << '(' << r.x << ',' << r.y << ' ' << r.width << 'x' << r.height << " #" << std::hex << r.colour
               << std::dec << ')';
}

std::vector<Rect> Rects(const std::vector<Piece>& pieces)
{
    std::vector<Rect> out;
    for (const Piece& piece : pieces) {
        if (piece.kind == kRectanglePiece)
            out.push_back({ piece.x, piece.y, piece.a, piece.b, piece.colour });
    }
    return out;
}

struct Line {
    float x1, y1, x2, y2;
    bool operator==(const Line&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Line& l)
{
    return out << '(' << l.x1 << ',' << l.y1 << ")-(" << l.x2 << ',' << l.y2 << ')';
}

std::vector<Line> Lines(const std::vector<Piece>& pieces)
{
    std::vector<Line> out;
    for (const Piece& piece : pieces) {
        if (piece.kind == kLinePiece)
            out.push_back({ piece.x, piece.y, piece.a, piece.b });
    }
    return out;
}

// The grid's page reading of a definition: one reader with the designer's, but a blank or
// short definition reads as empty fields and any style is kept.
TEST(GridDefinition, PageReading)
{
    using qm::layout::GridDefaults;
    using qm::layout::GridSpec;
    using qm::layout::ParseGrid;
    struct Case {
        const char* text;
        GridSpec spec;
    } const cases[] = {
        { "", { 0, 1, 1, 0, 0, 3, 0, 0xEEEEEE, 0xFFFFFF, false } },
        { " \t", { 0, 1, 1, 0, 0, 3, 0, 0xEEEEEE, 0xFFFFFF, false } },
        { "1,3,2", { 1, 3, 2, 0, 0, 3, 0, 0xEEEEEE, 0xFFFFFF, false } },
        { "9,0,45", { 9, 1, 30, 0, 0, 3, 0, 0xEEEEEE, 0xFFFFFF, false } },
        { "-2,-5,31,4,6,0,FF,,0000FF,1", { -2, 1, 30, 4, 6, 0, 0xFF0000, 0xEEEEEE, 0xFF0000, true } },
        { "3,2,2,0,0,,#FF", { 3, 2, 2, 0, 0, 3, 0, 0xEEEEEE, 0xFFFFFF, false } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseGrid(c.text, GridDefaults::Page), c.spec) << '"' << c.text << '"';
    EXPECT_EQ(ParseGrid("", GridDefaults::Designer), GridSpec {});

    struct Colour {
        const char* text;
        int field;
        std::uint32_t fallback;
        std::uint32_t colour;
    } const colours[] = {
        { "1,3,2,0,0,3,FF,FF00,EEEEEE,0", 7, 1, 0xFF0000 },
        { "1,3,2,0,0,3,FF,FF00,EEEEEE,0", 8, 1, 0x00FF00 },
        { "1,3,2,0,0,3,FF,ab12cd,EEEEEE,0", 8, 1, 0xCD12AB },
        { "1,3,2,0,0,3,,,", 8, 0xEEEEEE, 0xEEEEEE },
        { "1,3,2", 9, 0xFFFFFF, 0xFFFFFF },
        { "1,3,2,0,0,3,#FF", 7, 5, 0 },
        { "1,3,2,0,0,3,12G4", 7, 5, 0x120000 },
        { "FF", 0, 5, 5 },
    };
    for (const Colour& c : colours)
        EXPECT_EQ(GridSpecColour(c.text, c.field, c.fallback), c.colour) << c.text << " field " << c.field;
}

TEST_F(GridOnPage, PlainDefinitionDrawsEqualColumns)
{
    const float height = Run("1,3,2", "");
    EXPECT_EQ(height, kHeadingLine + kTextLine + 1);
    // The heading row on the heading background, the second row on the cell background; each
    // background one unit wider and higher than its cell, over the lines.
    EXPECT_EQ(Rects(pieces), (std::vector<Rect> {
                                 { 100, 0, 501, 26, 0xEEEEEE },
                                 { 600, 0, 501, 26, 0xEEEEEE },
                                 { 1100, 0, 501, 26, 0xEEEEEE },
                                 { 100, 25, 501, 21, 0xFFFFFF },
                                 { 600, 25, 501, 21, 0xFFFFFF },
                                 { 1100, 25, 501, 21, 0xFFFFFF },
                             }));
    EXPECT_EQ(Lines(pieces), (std::vector<Line> {
                                 { 100, 0, 1600, 0 }, { 100, 0, 100, 25 }, { 600, 0, 600, 25 }, { 1100, 0, 1100, 25 },
                                 { 1600, 0, 1600, 25 },
                                 { 100, 25, 1600, 25 }, { 100, 25, 100, 45 }, { 600, 25, 600, 45 },
                                 { 1100, 25, 1100, 45 }, { 1600, 25, 1600, 45 },
                                 { 100, 45, 1600, 45 },
                             }));
    for (const Piece& line : OfKind(kLinePiece)) {
        EXPECT_EQ(line.thickness, 3);
        EXPECT_EQ(line.colour, 0u);
    }
    EXPECT_TRUE(OfKind(kTextPiece).empty());
}

TEST_F(GridOnPage, ColumnsRowsAndStyles)
{
    struct Case {
        const char* definition;
        int columns;
        int rows;
        int headings; // cells on the heading background
    } const cases[] = {
        { "", 1, 1, 0 },
        { "0,0,0", 1, 1, 0 },
        { "0,45,45", 30, 30, 0 },
        { "0,-5,3", 1, 3, 0 },
        { "1,4,3", 4, 3, 4 },
        { "2,4,3", 4, 3, 3 },
        { "3,4,3", 4, 3, 6 },
        { "7,4,3", 4, 3, 12 },  // a style no designer writes: every cell a heading
        { "-1,2,2", 2, 2, 4 },
    };
    for (const Case& c : cases) {
        Run(c.definition, "");
        const std::vector<Rect> rects = Rects(pieces);
        ASSERT_EQ(rects.size(), size_t(c.columns * c.rows)) << c.definition;
        std::set<float> lefts;
        int headings = 0;
        for (const Rect& rect : rects) {
            lefts.insert(rect.x);
            headings += rect.colour == 0xEEEEEE;
            EXPECT_FLOAT_EQ(rect.width, 1500.0f / float(c.columns) + 1) << c.definition;
        }
        EXPECT_EQ(lefts.size(), size_t(c.columns)) << c.definition;
        EXPECT_EQ(headings, c.headings) << c.definition;
    }

    // Style 4 lays out no rows: only a bottom line of no length, at the outer gap.
    EXPECT_EQ(Run("4,3,3,7", "a\tb"), 2 * 7 + 1);
    EXPECT_EQ(Lines(pieces), (std::vector<Line> { { 100, 7, 100, 7 } }));
    EXPECT_EQ(pieces.size(), 1u);

    // No lines below a thickness of 1; the lines' own colour and thickness otherwise.
    Run("0,2,1,0,0,0", "");
    EXPECT_TRUE(Lines(pieces).empty());
    Run("0,2,1,0,0,5,FF", "");
    ASSERT_FALSE(OfKind(kLinePiece).empty());
    for (const Piece& line : OfKind(kLinePiece)) {
        EXPECT_EQ(line.thickness, 5);
        EXPECT_EQ(line.colour, 0xFF0000u);
    }
}

TEST_F(GridOnPage, SizeTagsSetColumnsForTheRowsBelow)
{
    struct Case {
        const char* text;
        std::vector<std::vector<float>> widths; // of each row's cells, from their backgrounds
        std::vector<float> heights;             // of each row
    } const cases[] = {
        { "#300,#\t\t\r\t\t", { { 300, 600, 600 }, { 300, 600, 600 } }, { 20, 20 } },
        { "#300,#\t#800#\r\t#0#", { { 300, 800, 400 }, { 300, 600, 600 } }, { 20, 20 } },
        { "\t\t#200#\r\t\t", { { 500, 500, 200 }, { 500, 500, 200 } }, { 20, 20 } },  // the last column alone
        { "\t\t#0#\r\t\t", { { 500, 500, 500 }, { 500, 500, 500 } }, { 20, 20 } },    // "#0#" last: no change
        { "#,60#\t#, 35 #\r\t#,10#", { { 500, 500, 500 }, { 500, 500, 500 } }, { 60, 20 } },
        { "#x,#\t\t\r\t\t", { { 500, 500, 500 }, { 500, 500, 500 } }, { 20, 20 } },   // no number: 0, so shared
        // Columns after a wide one share what is left, and never less than nothing.
        { "#1400#\t#500#\t\r\t\t", { { 1400, 500, 0 }, { 1400, 500, 0 } }, { 20, 20 } },
        { "#2000#\t\t\r\t\t", { { 2000, 0, 0 }, { 2000, 0, 0 } }, { 20, 20 } },
        { "#-300#\t\t\r\t\t", { { 0, 750, 750 }, { 0, 750, 750 } }, { 20, 20 } },
        // A size tag asks for no more than a layout's longest length.
        { "#99999999999,99999999999#\t\t\r\t\t", { { 42000, 0, 0 }, { 42000, 0, 0 } }, { 42000, 20 } },
    };
    for (const Case& c : cases) {
        const float height = Run("0,3,2", c.text);
        const std::vector<Rect> rects = Rects(pieces);
        ASSERT_EQ(rects.size(), 6u) << c.text;
        float y = 0;
        for (size_t r = 0; r < 2; ++r) {
            float x = kLeft;
            for (size_t col = 0; col < 3; ++col) {
                const Rect& rect = rects[r * 3 + col];
                EXPECT_EQ(rect.x, x) << c.text << " row " << r << " column " << col;
                EXPECT_EQ(rect.y, y) << c.text << " row " << r << " column " << col;
                EXPECT_EQ(rect.width, c.widths[r][col] + 1) << c.text << " row " << r << " column " << col;
                x += c.widths[r][col];
            }
            y += c.heights[r];
        }
        EXPECT_EQ(height, y + 1) << c.text;
        for (const Piece& piece : pieces)
            EXPECT_GE(piece.kind == kLinePiece ? piece.a - piece.x : piece.a, 0) << c.text;
    }

    // A text after its size tag and alignment is all that shows.
    Run("0,1,1", "#300,40#>Total");
    ASSERT_EQ(OfKind(kTextPiece).size(), 1u);
    EXPECT_EQ(OfKind(kTextPiece)[0].text, "Total");
    EXPECT_EQ(OfKind(kTextPiece)[0].x, kLeft + 300 - 40);
    EXPECT_EQ(OfKind(kTextPiece)[0].y, 10);
}

TEST_F(GridOnPage, TextLinesAndAlignment)
{
    struct Case {
        const char* definition;
        const char* text;
        std::vector<std::pair<float, float>> places; // x and top of each text piece
        std::vector<std::string> lines;
        float rowHeight;
    } const cases[] = {
        // "Hello" is 40 wide in the text font, centred in the 1500 column.
        { "0,1,1", "Hello", { { 830, 0 } }, { "Hello" }, 20 },
        { "0,1,1", "|Hello", { { 830, 10 } }, { "Hello" }, 40 },
        { "0,1,1", "Hello|", { { 830, 10 } }, { "Hello" }, 40 },
        { "0,1,1", "a||b", { { 846, 0 }, { 846, 40 } }, { "a", "b" }, 60 },
        { "0,1,1,0,5", "<Hello", { { 105, 5 } }, { "Hello" }, 30 },
        { "0,1,1,0,5", ">Hello", { { 1555, 5 } }, { "Hello" }, 30 },
        // A heading's lines are a heading line apart, but centred by the text font's lines.
        { "1,1,1", "a|b", { { 845, 5 }, { 845, 30 } }, { "a", "b" }, 50 },
        // Choices, ticks and text boxes show their value.
        { "0,1,1", "a/ =b", { { 846, 0 } }, { "b" }, 20 },
        { "0,1,1", "a/=b c /d", { { 838, 0 } }, { "b c" }, 20 },
        { "0,1,1", "=Yes", { { 838, 0 } }, { "Yes" }, 20 },
        { "0,1,1", "~Yes", {}, {}, 20 },
        { "0,1,1", "$SGk=", { { 842, 0 } }, { "Hi" }, 20 },
        { "0,1,1", "$SG*k", { { 846, 0 } }, { "H" }, 20 },
        { "0,1,1", "$STxiPg==", { { 834, 0 } }, { "I<b>" }, 20 }, // markup in typed words is expanded, not parsed
    };
    for (const Case& c : cases) {
        const float height = Run(c.definition, c.text);
        const std::vector<Piece> texts = OfKind(kTextPiece);
        ASSERT_EQ(texts.size(), c.lines.size()) << c.text;
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].text, c.lines[i]) << c.text;
            EXPECT_EQ(texts[i].x, c.places[i].first) << c.text << " line " << i;
            EXPECT_EQ(texts[i].y, c.places[i].second) << c.text << " line " << i;
        }
        EXPECT_EQ(height, c.rowHeight + 1) << c.text;
    }

    Run("3,2,2", "a\tb\r\nc\td");
    const std::vector<Piece> texts = OfKind(kTextPiece);
    ASSERT_EQ(texts.size(), 4u);
    const int heading = HeadingFont();
    const int text = TextFont();
    const int fonts[] = { heading, heading, heading, text };
    const std::uint32_t colours[] = { kHeadingTextColour, kHeadingTextColour, kHeadingTextColour, kTextColour };
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(texts[i].font, fonts[i]) << i;
        EXPECT_EQ(texts[i].colour, colours[i]) << i;
        EXPECT_EQ(texts[i].scale, i == 3 ? 16 : 20) << i;
    }
}

// However many "|" a cell's text holds, it counts and draws at most 100 lines, so a pasted or
// generated text can't make a grid kilometres high or of endless pieces.
TEST_F(GridOnPage, LinesOfACellAreBounded)
{
    std::string many;
    for (int i = 0; i < 5000; ++i)
        many += "x|";
    EXPECT_EQ(Run("0,1,1", many), 100 * kTextLine + 1);
    EXPECT_EQ(OfKind(kTextPiece).size(), 100u);
    EXPECT_EQ(Run("0,1,1", std::string(100000, '|')), 100 * kTextLine + 1);
    EXPECT_EQ(Run("0,1,1", "a|b|c"), 3 * kTextLine + 1);
}

TEST_F(GridOnPage, BackgroundColours)
{
    struct Case {
        const char* text;
        std::uint32_t background;
        const char* shown;
    } const cases[] = {
        { "^f00Total", 0xFF0F0F, "Total" },
        { "^F0fTotal", 0xFF0FFF, "Total" },
        { "^000Total", 0x000000, "Total" },
        { "^001", 0x0F0F1F, "" },
        { "^xyzTotal", 0xFFFFFF, "^xyzTotal" },
        { "^ab", 0xFFFFFF, "^ab" },
        { "=^0f0Yes", 0x0FFF0F, "Yes" },
        { "^0f0!7", 0x0FFF0F, nullptr }, // a coloured symbol
    };
    for (const Case& c : cases) {
        Run("0,1,1,0,0,0", c.text);
        const std::vector<Rect> rects = Rects(pieces);
        ASSERT_EQ(rects.size(), 1u) << c.text;
        EXPECT_EQ(rects[0].colour, c.background) << c.text;
        const std::vector<Piece> texts = OfKind(kTextPiece);
        if (c.shown && *c.shown) {
            ASSERT_EQ(texts.size(), 1u) << c.text;
            EXPECT_EQ(texts[0].text, c.shown);
        } else {
            EXPECT_TRUE(texts.empty()) << c.text;
        }
    }
}

TEST_F(GridOnPage, Symbols)
{
    struct Case {
        const char* text;
        const char* icon; // nullptr: none
        bool background;
    } const cases[] = {
        { "!1", "smile1", true },
        { "!5", "smile5", true },
        { "=!6", "tick1", true },
        { "!9", "tick4", true },
        { "!10", "cross1", true },
        { "a/=!11/b", "cross2", true },
        { "! 13 ", "cross4", true },
        { "~!6", nullptr, true },  // an unticked box: its background only
        { "!20", nullptr, false }, // not a symbol: nothing at all
        { "!0", nullptr, false },
        { "!x", nullptr, false },
        { "!", nullptr, false },
    };
    for (const Case& c : cases) {
        Run("0,1,1,0,0,0", c.text);
        const std::vector<Piece> pictures = OfKind(kPicturePiece);
        EXPECT_EQ(Rects(pieces).size(), c.background ? 1u : 0u) << c.text;
        EXPECT_TRUE(OfKind(kTextPiece).empty()) << c.text;
        if (!c.icon) {
            EXPECT_TRUE(pictures.empty()) << c.text;
            continue;
        }
        ASSERT_EQ(pictures.size(), 1u) << c.text;
        EXPECT_EQ(pictures[0].text, c.icon);
        // A square one text line high, centred in the column.
        EXPECT_EQ(pictures[0].a, kTextLine);
        EXPECT_EQ(pictures[0].b, kTextLine);
        EXPECT_EQ(pictures[0].x, kLeft + (1500 - kTextLine) / 2);
        EXPECT_EQ(pictures[0].y, 0);
    }
    // A symbol alone makes its row a text line high, even in a heading; nothing else does.
    EXPECT_EQ(Run("1,1,1,0,0,0", "!7"), kTextLine + 1);
    EXPECT_EQ(Run("0,2,1,0,0,0", "!20\t!x"), 1);

    // Placed in a row already taller than a line (inner gap 5): centred by height, or filling
    // it with fitted pictures; left and right keep the inner gap.
    struct Placed {
        const char* definition;
        const char* text;
        float x, y, side;
    } const placed[] = {
        { "0,2,1,0,5", "a|b\t!1", 850 + (750 - 20) / 2.0f, 5 + 10, 20 },
        { "0,2,1,0,5,3,0,EEEEEE,FFFFFF,1", "a|b\t!1", 850 + (750 - 40) / 2.0f, 5, 40 },
        { "0,2,1,0,5", "a|b\t<!1", 850 + 5, 15, 20 },
        { "0,2,1,0,5", "a|b\t>!1", 1600 - 5 - 20, 15, 20 },
        { "0,2,1,0,5,3,0,EEEEEE,FFFFFF,1", "!1\ta|b", 100 + (750 - 20) / 2.0f, 5, 20 }, // h so far
    };
    for (const Placed& p : placed) {
        Run(p.definition, p.text);
        const std::vector<Piece> pictures = OfKind(kPicturePiece);
        ASSERT_EQ(pictures.size(), 1u) << p.text;
        EXPECT_EQ(pictures[0].x, p.x) << p.definition << ' ' << p.text;
        EXPECT_EQ(pictures[0].y, p.y) << p.definition << ' ' << p.text;
        EXPECT_EQ(pictures[0].a, p.side) << p.definition << ' ' << p.text;
    }
}

TEST_F(GridOnPage, RowHeights)
{
    // Empty cells: one line of the larger font in the row, and twice the inner gap.
    EXPECT_EQ(Run("2,2,1,0,4", "\t"), kHeadingLine + 8 + 1);
    EXPECT_EQ(Run("0,2,1,0,4", "\t"), kTextLine + 8 + 1);

    // A second cell of two lines: the first cell's background and text keep the one-line
    // height reached so far, while the lines, the next row and the zones use two lines.
    box.gridCells.clear();
    const float height = Run("0,2,2,0,0", "=One\tTwo|lines\r\n~\t");
    EXPECT_EQ(height, 40 + 20 + 1);
    const std::vector<Rect> rects = Rects(pieces);
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rects[0], (Rect { 100, 0, 751, 21, 0xFFFFFF }));
    EXPECT_EQ(rects[1], (Rect { 850, 0, 751, 41, 0xFFFFFF }));
    EXPECT_EQ(rects[2], (Rect { 100, 40, 751, 21, 0xFFFFFF }));
    const std::vector<Piece> texts = OfKind(kTextPiece);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].y, 0); // "One", centred in one line
    EXPECT_EQ(texts[1].y, 0);
    EXPECT_EQ(texts[2].y, 20);
    const std::vector<Line> lines = Lines(pieces);
    EXPECT_EQ(lines[1], (Line { 100, 0, 100, 40 }));
    EXPECT_EQ(lines[4], (Line { 100, 40, 1600, 40 }));
    ASSERT_EQ(box.gridCells.size(), 2u);
    EXPECT_EQ(box.gridCells[0].height, 40);
    EXPECT_EQ(box.gridCells[1].height, 20);
}

TEST_F(GridOnPage, BottomLineStaysInsideTheBox)
{
    box.height = 30;
    Run("0,1,2", "");
    EXPECT_EQ(Lines(pieces).back(), (Line { 100, 29, 1600, 29 }));
    box.height = 41;
    Run("0,1,2", "");
    EXPECT_EQ(Lines(pieces).back(), (Line { 100, 40, 1600, 40 }));
    box.height = 40;
    Run("0,1,2", "");
    EXPECT_EQ(Lines(pieces).back(), (Line { 100, 39, 1600, 39 }));
}

TEST_F(GridOnPage, ZonesOfChangeableCells)
{
    const std::string text = "Aspect\tEffort\tComment\r\nReading\tPoor/=Good\t$\r\n#300#Maths\t~!7\t=!8";
    Run("1,3,3,10,5", text);
    const std::vector<GridCellZone> expected = {
        { 600, 545, 500, 30, 1, 1, 2 },
        { 1100, 545, 500, 30, 1, 2, 3 },
        { 400, 575, 600, 30, 2, 1, 1 },
        { 1000, 575, 600, 30, 2, 2, 1 },
    };
    ASSERT_EQ(box.gridCells.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const GridCellZone& zone = box.gridCells[i];
        const GridCellZone& want = expected[i];
        EXPECT_EQ((std::vector<float> { zone.x, zone.y, zone.width, zone.height }),
            (std::vector<float> { want.x, want.y, want.width, want.height })) << i;
        EXPECT_EQ(zone.row, want.row) << i;
        EXPECT_EQ(zone.column, want.column) << i;
        EXPECT_EQ(zone.kind, want.kind) << i;
    }

    // Zones are made afresh by every drawing call that records them, and only on screen or
    // with places kept, with a sink, for a box not hidden from this teacher.
    struct Case {
        bool onScreen;
        bool keepPlaces;
        bool hidden;
        bool withSink;
        size_t zones; // from a stale list of one
    } const cases[] = {
        { true, false, false, true, 4 },
        { false, true, false, true, 4 },
        { false, false, false, true, 1 },
        { true, false, true, true, 1 },
        { true, true, false, false, 1 },
    };
    for (const Case& c : cases) {
        input.onScreen = c.onScreen;
        input.keepPlaces = c.keepPlaces;
        box.hidden = c.hidden;
        box.gridCells.assign(1, GridCellZone {});
        Run("1,3,3,10,5", text, c.withSink);
        EXPECT_EQ(box.gridCells.size(), c.zones) << c.onScreen << c.keepPlaces << c.hidden << c.withSink;
    }
}

TEST_F(GridOnPage, ContentOfTheBox)
{
    qm::Pupil ann;
    ann.forename = "Ann";
    qm::Pupil bob;
    bob.forename = "Bob";
    input.context.pupil = &ann;
    parts[0].text = "Layout";

    struct Case {
        const char* section;
        bool contextFor;
        int sectionNumber;
        const char* shown;
    } const cases[] = {
        { "Typed", false, 0, "Typed" },
        { " \r\n\t", false, 0, "Layout" },     // a blank section shows the item's own text
        { "", false, 0, "Layout" },
        { "[forename]", false, 0, "Ann" },
        { "[forename]", true, 0, "Bob" },      // the section's own context
        { "[forename]", true, -1, "Layout" },  // no section number: the item's text, the input's context
        { "A\nB", false, 0, "AB" },            // line feeds go before anything is read
    };
    for (const Case& c : cases) {
        input.contextFor = c.contextFor ? std::function<qm::MarkupContext(int)>([&](int) {
            qm::MarkupContext context;
            context.pupil = &bob;
            return context;
        })
                                        : nullptr;
        box.section = c.sectionNumber;
        Run("0,1,1", c.section);
        const std::vector<Piece> texts = OfKind(kTextPiece);
        ASSERT_EQ(texts.size(), 1u) << c.section;
        EXPECT_EQ(texts[0].text, c.shown) << c.section;
    }

    // The typed words of a text box are expanded for the pupil too.
    box.section = 0;
    input.contextFor = nullptr;
    Run("0,1,1", "$W2ZvcmVuYW1lXQ==");
    ASSERT_EQ(OfKind(kTextPiece).size(), 1u);
    EXPECT_EQ(OfKind(kTextPiece)[0].text, "Ann");

    // Cells beyond the configured rows and columns are not read.
    Run("0,2,2", "a\tb\tc\r\nd\te\tf\r\ng");
    std::vector<std::string> shown;
    for (const Piece& piece : OfKind(kTextPiece))
        shown.push_back(piece.text);
    EXPECT_EQ(shown, (std::vector<std::string> { "a", "b", "d", "e" }));

    // Without its layout part a grid lays out nothing.
    box.part = 5;
    EXPECT_EQ(Run("0,2,2", "a"), 0);
    EXPECT_TRUE(pieces.empty());
}

TEST_F(GridOnPage, MeasuringGivesTheHeightDrawn)
{
    const char* const definitions[] = { "1,3,2", "3,4,4,12,6,2", "4,3,3,9", "0,2,3,0,0,3,0,EEEEEE,FFFFFF,1", "2,30,30" };
    const char* const texts[] = {
        "",
        "#300,50#Aspect\tEffort|now\r\nReading\ta/=b|c\t!3\r\n\t~!7\t$SGk=",
        "!20\t^f00x|y|z\r\n#0#\t#2000,#",
        "|||\t!1/=!13",
    };
    for (const char* definition : definitions) {
        for (const char* text : texts) {
            box.height = 100000;
            const float measured = Run(definition, text, false);
            EXPECT_TRUE(pieces.empty());
            EXPECT_EQ(Run(definition, text, true), measured) << definition << " / " << text;
        }
    }
}

// A report with a grid of every kind the ready-made grids make (choices, ticks, symbols, a
// heading row or a heading row and column), laid out as printed.
TEST_F(GridOnPage, GoldenReportOfReadyMadeGrids)
{
    const char* const picked[] = {
        "Effort & attainment - Single subject",
        "Effort & attainment - English",
        "Attainment - EYFS physical development",
        "Personal qualities - Three terms",
        "Behaviour for learning",
        "Key - Attainment and attitude to learning",
    };
    style = Style {};
    parts.clear();
    sections.clear();
    Part header;
    header.kind = kPageHeaderPart;
    parts.push_back(header);
    for (const char* name : picked) {
        const auto& presets = qm::layout::GridPresets();
        const auto found = std::find_if(presets.begin(), presets.end(), [&](const auto& p) { return p.name == name; });
        ASSERT_NE(found, presets.end()) << name;
        Part title;
        title.kind = kTitlePart;
        title.text = found->name;
        parts.push_back(title);
        qm::layout::GridSpec spec;
        spec.style = found->style;
        spec.columns = found->columns;
        spec.rows = found->rows;
        spec.innerGap = 8;
        spec.outerGap = 10;
        Part grid;
        grid.kind = kGridPart;
        grid.grid = qm::layout::GridText(spec);
        grid.text = found->cells;
        parts.push_back(grid);
        sections.push_back(qm::Section {});
    }
    // The pupil's own grid text in one of them: a tick moved and words typed.
    sections[0].text = "Effort\tAttainment\r\nExcellent/Good/=Satisfactory/Poor\t$V29ya2luZyBoYXJk";
    Part footer;
    footer.kind = kPageFooterPart;
    parts.push_back(footer);
    input.onScreen = false;
    input.autoPageBreaks = true;
    const Document document = LayOut(input, metrics);
    ASSERT_FALSE(document.pages.empty());
    qm::test::ExpectMatchesGolden(document, "grid_sections");
}

}
