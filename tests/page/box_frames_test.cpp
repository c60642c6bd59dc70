// Box frames and the markers beside report and grid boxes: square and round frame pieces of
// subject start, content and end boxes, the status marker's colours, word limits and word
// count, text written downwards, the assessment marker as a label or a bar, the buttons beside
// the page and their columns, and whole framed and marked reports as kept documents. Measured
// with fixed figures; the round corners are also drawn by the page renderer and looked at
// pixel by pixel.
#include "page/composer.h"

#include "output/render_page.h"
#include "page/font_library.h"
#include "support/fixed_metrics.h"
#include "support/golden_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace qm::page;
using qm::test::FixedMetrics;

// Part members that are not passed keep Part's own defaults. The tests set word limits or a size
// on the returned copy when they need them.
Part MakePart(std::int32_t kind, std::int32_t frame = 0, std::string text = {})
{
    Part part;
    part.kind = kind;
    part.frame = frame;
    part.text = std::move(text);
    return part;
}

// The defaults describe a report that is started (state 1) and has no assessment (-1). State 2 is
// the finished report in the status colour cases, and assessments 0, 1 and 2 select BELOW, AT and
// ABOVE.
qm::Section MakeSection(std::string text, std::int32_t state = 1, std::int32_t assessment = -1,
    std::string assessText = {})
{
    qm::Section section;
    section.text = std::move(text);
    section.state = state;
    section.assessment = assessment;
    section.assessText = std::move(assessText);
    return section;
}

// What a piece is expected to be; only the members that a frame or marker sets.
struct Expected {
    // Positions are relative to the box the piece is drawn in, not to the page: a marker in a box
    // at y 500 is expected here at y 2, while its zone is at 502.
    std::uint8_t kind;
    float x;
    float y;
    float a;
    float b;
    std::uint32_t colour;
    // Zero means a filled piece, so filled rectangles and pictures can leave it out. The black
    // outline of a marker has 3, the ring of a round corner has the frame's line width.
    float thickness = 0;
    // Used for circles: 1 for the half at the left corner and 2 for the half at the right one.
    std::uint8_t arc = 0;
};

// Compares in drawing order, since later pieces cover earlier ones: a fill listed after its
// outline is a failure even if both are right. A wrong count ends this helper but not the calling
// test, because ASSERT returns from the function it stands in.
void ExpectPieces(const std::vector<Piece>& got, const std::vector<Expected>& expected, const std::string& what)
{
    // Stops before the loop, which indexes both lists by the same number.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        const Piece& piece = got[i];
        const Expected& want = expected[i];
        std::string where = what + " #" + std::to_string(i);
        EXPECT_EQ(piece.kind, want.kind) << where;
        EXPECT_FLOAT_EQ(piece.x, want.x) << where;
        EXPECT_FLOAT_EQ(piece.y, want.y) << where;
        EXPECT_FLOAT_EQ(piece.a, want.a) << where;
        EXPECT_FLOAT_EQ(piece.b, want.b) << where;
        EXPECT_EQ(piece.colour, want.colour) << where;
        EXPECT_FLOAT_EQ(piece.thickness, want.thickness) << where;
        EXPECT_EQ(piece.arc, want.arc) << where;
        // No case has a column for alpha, so frames, markers and buttons are required here to be
        // opaque.
        EXPECT_EQ(piece.alpha, 255) << where;
    }
}

// Zones are in page coordinates, unlike the pieces, so the expected y includes the box's own y.
void ExpectZone(const Zone& zone, float x, float y, float width, float height, const std::string& what)
{
    EXPECT_FLOAT_EQ(zone.x, x) << what;
    EXPECT_FLOAT_EQ(zone.y, y) << what;
    EXPECT_FLOAT_EQ(zone.width, width) << what;
    EXPECT_FLOAT_EQ(zone.height, height) << what;
}

// The marker font with fixed figures: 21.328 per em, so a byte is round(10.664) = 11 wide and
// characters written downwards are 0.9 em apart.
constexpr float kMarkerScale = 21.328f;
// 19.1952. The vertical positions below are built from this same float product, so they follow if
// the scale or the 0.9 is changed.
const float kStep = 0.9f * kMarkerScale;

// Input holds pointers to style, parts and sections of this fixture. A test can therefore change
// those members in place between cases, or point input at lists of its own, and the next Composer
// works from the new values. Pieces gather in one list, so loops over cases must clear it first.
struct BoxFrames : ::testing::Test {
    Style style;
    // The part's text is the starting text: a section that still reads "Start here" gets the
    // colour of an empty one until it is finished.
    std::vector<Part> parts { MakePart(kReportPart, 0, "Start here") };
    std::vector<qm::Section> sections { MakeSection("Ann reads well.") };
    Input input;
    FixedMetrics metrics;
    std::vector<Piece> pieces;

    BoxFrames()
    {
        input.style = &style;
        input.parts = &parts;
        input.sections = &sections;
        input.onScreen = true;
        // With word count and attainment off, DrawStatusMarker returns the marker's page position
        // and the copy button has the right margin to itself. Tests of the count or the bar switch
        // them on.
        input.wordCount = false;
        input.attainment = false;
    }

    // A report box of part 0 and section 0, 100 high at y 500, between the page margins.
    static Box ReportBox()
    {
        Box box;
        box.kind = kReportPart;
        box.part = 0;
        box.section = 0;
        // Not zero, so that a zone left in box coordinates would show: a marker piece at y 2 must
        // give a zone at 502.
        box.y = 500;
        // The markers keep 2 clear above and below, which makes the 96 found in many expectations.
        box.height = 100;
        box.left = 100;
        box.right = 2000;
        return box;
    }

    // Drawing appends to the fixture's pieces. The last member is added to the y of what is drawn,
    // as the vertical text test shows with 1000; here it is 0, so pieces stay relative to the box.
    PieceSink Sink() { return PieceSink { &pieces, nullptr, 0, 0 }; }

    // Copies keep the drawing order, so a test may index the result: the first text piece is the
    // first character written.
    std::vector<Piece> Only(std::uint8_t kind) const
    {
        std::vector<Piece> found;
        for (const Piece& piece : pieces) {
            if (piece.kind == kind)
                found.push_back(piece);
        }
        return found;
    }
};

// [SECTION] Frames

TEST_F(BoxFrames, FramePiecesOfEachKindOfBox)
{
    // Line 3 wide, 20 from the text; the box from 100 to 2000 and 50 high.
    constexpr std::uint32_t line = 0x112233;
    // Differs from the line colour and from black and white, so that swapped arguments to
    // DrawBoxFrame cannot pass.
    constexpr std::uint32_t fill = 0xAABBCC;
    struct Case {
        const char* name;
        std::int32_t kind;
        std::int32_t frame;
        std::vector<Expected> pieces;
    };
    // With a line of 3 and a margin of 20, a start box 50 high has its fill from 30 to 50 and its
    // line at 27, so the frame hangs from the bottom edge; an end box mirrors this from the top.
    // Round corners have their centres at 100 + 3 + 20 = 123 and 1977, the ring at 20 + 3 / 2 =
    // 21.5 and the straight parts 1977 - 123 = 1854 wide. Content boxes get two sides and no fill
    // from this call, the same for both frames.
    const std::vector<Case> cases = {
        { "content, square", kReportPart, 1,
            { { kRectanglePiece, 100, 0, 3, 50, line }, { kRectanglePiece, 1997, 0, 3, 50, line } } },
        { "content, round", kGridPart, 2,
            { { kRectanglePiece, 100, 0, 3, 50, line }, { kRectanglePiece, 1997, 0, 3, 50, line } } },
        { "start, square", kSubjectStartPart, 1,
            { { kRectanglePiece, 103, 30, 1894, 20, fill }, { kRectanglePiece, 100, 27, 1900, 3, line },
                { kRectanglePiece, 100, 30, 3, 20, line }, { kRectanglePiece, 1997, 30, 3, 20, line } } },
        { "end, square", kSubjectEndPart, 1,
            { { kRectanglePiece, 103, 0, 1894, 20, fill }, { kRectanglePiece, 100, 20, 1900, 3, line },
                { kRectanglePiece, 100, 0, 3, 20, line }, { kRectanglePiece, 1997, 0, 3, 20, line } } },
        { "start, round", kSubjectStartPart, 2,
            { { kCirclePiece, 123, 50, 21.5f, 0, line, 3, 1 }, { kCirclePiece, 123, 50, 20, 0, fill, 0, 1 },
                { kCirclePiece, 1977, 50, 21.5f, 0, line, 3, 2 }, { kCirclePiece, 1977, 50, 20, 0, fill, 0, 2 },
                { kRectanglePiece, 123, 30, 1854, 20, fill }, { kRectanglePiece, 123, 27, 1854, 3, line } } },
        { "end, round", kSubjectEndPart, 2,
            { { kCirclePiece, 123, 0, 21.5f, 0, line, 3, 1 }, { kCirclePiece, 123, 0, 20, 0, fill, 0, 1 },
                { kCirclePiece, 1977, 0, 21.5f, 0, line, 3, 2 }, { kCirclePiece, 1977, 0, 20, 0, fill, 0, 2 },
                { kRectanglePiece, 123, 0, 1854, 20, fill }, { kRectanglePiece, 123, 20, 1854, 3, line } } },
        { "start, frame 3", kSubjectStartPart, 3, {} },
        { "end, no frame", kSubjectEndPart, 0, {} },
    };
    for (const Case& test : cases) {
        pieces.clear();
        Box box;
        box.kind = test.kind;
        box.frame = test.frame;
        box.left = 100;
        box.right = 2000;
        box.height = 50;
        Composer composer(input, style, metrics);
        PieceSink sink = Sink();
        // The colours are passed in and do not come from the style, so these cases depend on the
        // style for the line width and the margin alone.
        composer.DrawBoxFrame(box, line, fill, sink);
        ExpectPieces(pieces, test.pieces, test.name);
    }
}

TEST_F(BoxFrames, RoundCornersAreCentredOnTheLinesMiddle)
{
    // The ring's middle is boxm + boxw / 2 from the corner's centre, which stands one line and
    // one margin inside the box's sides: its outer edge meets the sides' outer edges.
    style.boxw = 10;
    style.boxm = 40;
    Box box;
    box.kind = kSubjectStartPart;
    box.frame = 2;
    box.left = 150;
    box.right = 1950;
    box.height = 50;
    Composer composer(input, style, metrics);
    PieceSink sink = Sink();
    composer.DrawBoxFrame(box, 0, 0xFFFFFF, sink);
    std::vector<Piece> rings;
    for (const Piece& piece : Only(kCirclePiece)) {
        // The filled discs are circles too but have thickness 0, so this leaves the left and the
        // right ring, in that order.
        if (piece.thickness > 0)
            rings.push_back(piece);
    }
    ASSERT_EQ(rings.size(), 2u);
    EXPECT_FLOAT_EQ(rings[0].a, 45);
    EXPECT_FLOAT_EQ(rings[0].x - rings[0].a - rings[0].thickness / 2, box.left);
    EXPECT_FLOAT_EQ(rings[1].x + rings[1].a + rings[1].thickness / 2, box.right);
    // A start box has its corner centres on its bottom edge, so that the upper quarter lies inside
    // the box.
    EXPECT_FLOAT_EQ(rings[0].y, box.height);
}

// A framed subject of one report, laid out with fixed figures: header, title, subject start,
// report, subject end, footer.
std::vector<Part> FramedSubject(std::int32_t frame)
{
    Part title = MakePart(kTitlePart, 0, "English");
    // The order matters to the callers, which look boxes up by number: 2 is the subject start, 3
    // the report, 4 the subject end. A part put in before them would move those numbers.
    std::vector<Part> parts = { MakePart(kPageHeaderPart), title, MakePart(kSubjectStartPart, frame),
        MakePart(kReportPart, frame), MakePart(kSubjectEndPart, frame), MakePart(kPageFooterPart) };
    return parts;
}

TEST_F(BoxFrames, FramedSubjectsInPrint)
{
    // Square and round frames go through the same checks, because the report between the start and
    // end boxes looks alike in both; the difference is left to the two golden documents.
    for (std::int32_t frame : { 1, 2 }) {
        std::vector<Part> layout = FramedSubject(frame);
        std::vector<qm::Section> texts { MakeSection("Ann reads widely and writes with care.") };
        Style framed;
        framed.boxc = 0x204080;
        framed.boxb = 0xF0F0E0;
        framed.ofooter = framed.efooter = framed.oheader = framed.eheader = "";
        Input print;
        print.style = &framed;
        print.parts = &layout;
        print.sections = &texts;
        // Print uses the style's own frame colours, which are checked below, and leaves out the
        // markers.
        print.onScreen = false;
        Document document = LayOut(print, metrics);
        ASSERT_EQ(document.pages.size(), 1u);

        // The report's fill goes under its sides, and its text after them; print has no
        // markers.
        std::vector<const Piece*> report;
        for (const Piece& piece : document.pages[0].pieces) {
            // Box 3 is the report of FramedSubject.
            if (piece.box == 3)
                report.push_back(&piece);
        }
        // One fill, two sides and at least one piece of text.
        ASSERT_GE(report.size(), 4u) << frame;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(report[i]->kind, kRectanglePiece) << frame;
        EXPECT_EQ(report[0]->colour, 0xF0F0E0u);
        // The fill spans the whole 2000 - 100 and the sides are drawn over its ends. Were the
        // order turned round, the fill would cover the lines.
        EXPECT_FLOAT_EQ(report[0]->a, 1900);
        EXPECT_EQ(report[1]->colour, 0x204080u);
        EXPECT_EQ(report[2]->colour, 0x204080u);
        EXPECT_FALSE(document.boxes[3].statusRect.Present());
        EXPECT_FALSE(document.boxes[3].copyRect.Present());
        // The text stands inside the line and its margin.
        EXPECT_FLOAT_EQ(document.boxes[3].textLeft, 123);
        // 100 + 3 + 20 on the left and 2000 - 3 - 20 on the right.
        EXPECT_FLOAT_EQ(document.boxes[3].textRight, 1977);
        qm::test::ExpectMatchesGolden(document, frame == 1 ? "box_frames_square" : "box_frames_round");
    }
}

TEST_F(BoxFrames, ReadOnlyScreenFramesInGreyAndWhite)
{
    std::vector<Part> layout = FramedSubject(1);
    // Blue and pink are there to be ignored: on a read-only screen the line is 0x404040 and the
    // fill white, whatever the style says.
    style.boxc = 0x0000FF;
    style.boxb = 0xFFE0E0;
    input.parts = &layout;
    input.readOnly = true;
    Document document = LayOut(input, metrics);
    ASSERT_EQ(document.pages.size(), 1u);
    bool any = false;
    for (const Piece& piece : document.pages[0].pieces) {
        // Looks at the subject start and end boxes alone; the text of the report and the title may
        // have other colours.
        if (piece.box != 2 && piece.box != 4)
            continue;
        any = true;
        EXPECT_TRUE(piece.colour == 0x404040 || piece.colour == 0xFFFFFF) << std::hex << piece.colour;
    }
    // Without this the test would pass if the two boxes drew nothing at all.
    EXPECT_TRUE(any);
}

// The renderer clips each piece to its box, so the half rings of a subject start box leave
// quarter circles: the line is where the ring's middle is, the corner outside it stays white,
// and no part of the ring shows in the report box below.
TEST_F(BoxFrames, RoundCornersDrawAsQuarterCircles)
{
    std::vector<Part> layout = FramedSubject(2);
    std::vector<qm::Section> texts { MakeSection("Ann reads widely.") };
    Style framed;
    // A line this wide gives a band from 40 to 50 around the corner's centre, so a sample at 45 is
    // 5 away from both of its edges and rounding or soft edges do not reach it.
    framed.boxw = 10;
    framed.boxm = 40;
    framed.boxc = 0x000000;
    // The yellow fill differs from both the black line and the white page, so each sample below
    // can tell the three apart.
    framed.boxb = 0xFFFF00;
    Input print;
    print.style = &framed;
    print.parts = &layout;
    print.sections = &texts;
    print.onScreen = false;
    // Real fonts in place of the fixed figures, since RenderPage needs them to draw the page.
    qm::render::FontLibrary fonts;
    Document document = LayOut(print, fonts);
    ASSERT_EQ(document.pages.size(), 1u);
    qm::render::Bitmap bitmap;
    // Scale 1 makes one page unit one pixel, which lets the samples use page coordinates directly.
    qm::render::RenderPage(document, document.pages[0], 1.0f, fonts, nullptr, bitmap);
    // Reads the pixel that contains a page position, as 0xRRGGBB. Rows follow each other without
    // padding, three bytes to a pixel.
    auto pixel = [&](double x, double y) {
        int column = static_cast<int>(std::floor(x));
        int row = static_cast<int>(std::floor(y));
        const std::uint8_t* p = &bitmap.pixels[(static_cast<size_t>(row) * bitmap.width + column) * 3];
        return static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]);
    };
    const Box& start = document.boxes[2];
    // Confirms that box 2 is the subject start before its position is used for the samples.
    ASSERT_EQ(start.kind, kSubjectStartPart);
    // The bottom of the start box, where the corner centres lie and the report box begins.
    double edge = start.y + start.height;
    const double pi = std::acos(-1.0);
    // The centres are one line and one margin inside the frame, 10 + 40 = 50. The left corner
    // covers 90 to 180 degrees and the right one 0 to 90, counted anticlockwise from the right.
    for (auto [centreX, from] : { std::pair { 100.0 + 50, 90.0 }, std::pair { 2000.0 - 50, 0.0 } }) {
        // Keeps 5 degrees away from both ends of the quarter, where the curve meets the straight
        // line above and the box's bottom edge.
        for (double degrees = from + 5; degrees <= from + 85; degrees += 5) {
            double c = std::cos(degrees * pi / 180);
            double s = std::sin(degrees * pi / 180);
            std::string where = std::to_string(centreX) + " at " + std::to_string(degrees);
            // The sine is subtracted because rows count downwards. Of the three radii, 45 is in
            // the middle of the line, 30 is well within the fill, which ends at 40, and 58 is
            // beyond the line's outer edge at 50.
            EXPECT_EQ(pixel(centreX + 45 * c, edge - 45 * s), 0x000000u) << "line " << where;
            EXPECT_EQ(pixel(centreX + 30 * c, edge - 30 * s), 0xFFFF00u) << "inside " << where;
            EXPECT_EQ(pixel(centreX + 58 * c, edge - 58 * s), 0xFFFFFFu) << "outside " << where;
            // Mirrored below the edge is the report box: its fill, not the ring's other half
            // (but near the horizontal, where its side line continues the ring).
            if (std::abs(c) < 0.87) {
                // The report's side line covers 40 to 50 sideways from the centre. At 30 degrees
                // the sample is 45 * 0.866 = 39 away and still on the fill; at 25 degrees it is
                // 40.8 away and on the line, which is why 0.87 is the limit.
                EXPECT_EQ(pixel(centreX + 45 * c, edge + 45 * s), 0xFFFF00u) << "below " << where;
            }
        }
    }
}

// [SECTION] Status marker

TEST_F(BoxFrames, StatusColoursAndWordLimits)
{
    struct Case {
        const char* name;
        bool withSection;
        std::string text;
        std::int32_t state;
        std::int32_t minWords;
        std::int32_t maxWords;
        // Given to the box directly and not counted from the text, so "Ann reads." can stand for
        // 30 or 80 words.
        std::int32_t words;
        std::uint32_t upper;
        std::uint32_t lower; // 0: the whole marker is one colour
    };
    // The upper part shows the state and the lower part the word limits, and the marker is split
    // as soon as one limit is not 0. The minimum itself is enough (50 of 50 is green), while
    // reaching the maximum already counts as too much (80 of 80 is red). Finished takes precedence
    // over the starting text.
    const std::vector<Case> cases = {
        { "no section", false, "", 0, 0, 0, 0, 0xFF8080, 0 },
        { "empty text", true, "", 1, 0, 0, 0, 0xFF8080, 0 },
        { "the starting text", true, "Start here", 1, 0, 0, 2, 0xFF8080, 0 },
        { "started", true, "Ann reads.", 1, 0, 0, 2, 0xFFD070, 0 },
        { "finished", true, "Ann reads.", 2, 0, 0, 2, 0x40A040, 0 },
        { "finished starting text", true, "Start here", 2, 0, 0, 2, 0x40A040, 0 },
        { "below the minimum", true, "Ann reads.", 1, 50, 0, 30, 0xFFD070, 0xFFD070 },
        { "within the limits", true, "Ann reads.", 2, 50, 80, 50, 0x40A040, 0x40A040 },
        { "at the maximum", true, "Ann reads.", 2, 0, 80, 80, 0x40A040, 0xFF8080 },
        { "finished below", true, "Ann reads.", 2, 50, 80, 10, 0x40A040, 0xFFD070 },
    };
    for (const Case& test : cases) {
        pieces.clear();
        // Replaced in place; input already points at this list.
        sections[0] = MakeSection(test.text, test.state);
        parts[0].minWords = test.minWords;
        parts[0].maxWords = test.maxWords;
        Box box = ReportBox();
        box.words = test.words;
        // There is one section, so number 5 stands for a report that has none.
        if (!test.withSection)
            box.section = 5;
        Composer composer(input, style, metrics);
        PieceSink sink = Sink();
        float result = composer.DrawStatusMarker(box, sink);
        // The marker's top on the page, 500 + 2. This is the result when no word count is written;
        // the word count test gets 0.
        EXPECT_FLOAT_EQ(result, 502) << test.name;
        std::vector<Expected> expected;
        if (test.lower == 0) {
            expected.push_back({ kRectanglePiece, 1, 2, 25, 96, test.upper });
        } else {
            // 48.48, which leaves 47.52 for the lower part, so the two parts are not quite equal
            // and meet without a gap.
            float upper = 96 * 0.505f;
            expected.push_back({ kRectanglePiece, 1, 2, 25, upper, test.upper });
            expected.push_back({ kRectanglePiece, 1, 2 + upper, 25, 96 - upper, test.lower });
        }
        // The outline comes last and lies over the edges of the colours. It is one rectangle round
        // both parts.
        expected.push_back({ kRectanglePiece, 1, 2, 25, 96, 0x000000, 3 });
        ExpectPieces(pieces, expected, test.name);
        ExpectZone(box.statusRect, 1, 502, 25, 96, test.name);
    }
}

TEST_F(BoxFrames, StatusMarkerBesideItsColumn)
{
    struct Case {
        const char* name;
        std::int32_t columnSet;
        std::int32_t column;
        bool sideIcons;
        float left;
    };
    // In the margin the marker stands at 1, and side buttons push it out by 30 to -29. A later
    // column has it beside its own text instead, 33 before the column's left side (25 for the
    // marker and 8 of gap), and side buttons make no difference there.
    const std::vector<Case> cases = {
        { "no column", -1, 0, false, 1 },
        { "no column, side buttons", -1, 0, true, -29 },
        { "first column", 0, 0, false, 1 },
        { "second column", 0, 1, false, 1100 - 33 },
        { "second column, side buttons", 0, 1, true, 1100 - 33 },
    };
    for (const Case& test : cases) {
        pieces.clear();
        input.sideIcons = test.sideIcons;
        Box box = ReportBox();
        box.columnSet = test.columnSet;
        box.column = test.column;
        // Set for every case, so the first two kinds show that a marker in the margin does not
        // follow the box's left side.
        box.left = 1100;
        Composer composer(input, style, metrics);
        PieceSink sink = Sink();
        composer.DrawStatusMarker(box, sink);
        ASSERT_FALSE(pieces.empty()) << test.name;
        EXPECT_FLOAT_EQ(pieces[0].x, test.left) << test.name;
        ExpectZone(box.statusRect, test.left, 502, 25, 96, test.name);
    }
}

TEST_F(BoxFrames, WordCountIsWrittenDownTheMarker)
{
    input.wordCount = true;
    Box box = ReportBox();
    box.words = 123;
    Composer composer(input, style, metrics);
    PieceSink sink = Sink();
    // Returns 0 and not 502 once the count is written into the marker.
    EXPECT_FLOAT_EQ(composer.DrawStatusMarker(box, sink), 0);
    std::vector<Piece> texts = Only(kTextPiece);
    ASSERT_EQ(texts.size(), 3u);
    // Three characters take 57.5856 of the 96 inside the marker, so the first stands at 19.2072.
    float top = (100 - 4 - 3 * kStep) / 2;
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(texts[i].text, std::string(1, "123"[i]));
        // 13.5 is the middle of the marker, 1 + 25 / 2, and a character is 11 wide.
        EXPECT_FLOAT_EQ(texts[i].x, 13.5f - 11.0f / 2);
        EXPECT_FLOAT_EQ(texts[i].y, top + static_cast<float>(i) * kStep);
        EXPECT_EQ(texts[i].colour, 0u);
        EXPECT_FLOAT_EQ(texts[i].scale, kMarkerScale);
        EXPECT_EQ(texts[i].font, metrics.FindFont("Arial", false, false));
    }

    // No count for a grid box, for no words, or with the word count off.
    struct Case {
        const char* name;
        std::int32_t kind;
        std::int32_t words;
        bool wordCount;
    };
    // Each case changes one thing from the report that did get its count, so each condition is
    // shown to be enough to leave it out.
    for (const Case& test : { Case { "grid", kGridPart, 12, true }, Case { "no words", kReportPart, 0, true },
             Case { "switched off", kReportPart, 12, false } }) {
        pieces.clear();
        input.wordCount = test.wordCount;
        Box other = ReportBox();
        other.kind = test.kind;
        other.words = test.words;
        Composer again(input, style, metrics);
        PieceSink second = Sink();
        EXPECT_FLOAT_EQ(again.DrawStatusMarker(other, second), 502) << test.name;
        EXPECT_TRUE(Only(kTextPiece).empty()) << test.name;
    }
}

// [SECTION] Vertical text

TEST_F(BoxFrames, VerticalTextOneCharacterALine)
{
    struct Case {
        const char* name;
        std::string text;
        float height;
        std::vector<std::string> written;
        float firstTop;
    };
    // "BELOW" needs 95.976 in a height of 60, so centring would put it above the top and 6 is used
    // instead. The letters then start at 6, 25.2 and 44.4; a fourth would start at 63.6, past the
    // end, and is dropped. The "é" is two bytes in UTF-8 but takes a single line.
    const std::vector<Case> cases = {
        { "centred", "AT", 100, { "A", "T" }, (100 - 4 - 2 * kStep) / 2 },
        { "at least 6 down", "BELOW", 60, { "B", "E", "L" }, 6 },
        { "characters, not bytes", "é1", 200, { "é", "1" }, (200 - 4 - 2 * kStep) / 2 },
        { "nothing", "", 100, {}, 0 },
    };
    for (const Case& test : cases) {
        pieces.clear();
        Composer composer(input, style, metrics);
        // The 1000 has to turn up in each y below, which shows that the sink's offset is applied
        // on top of the text's own start at 10.
        PieceSink sink { &pieces, nullptr, 0, 1000 };
        composer.DrawVerticalText(sink, 40, 10, test.height, test.text);
        std::vector<Piece> texts = Only(kTextPiece);
        ASSERT_EQ(texts.size(), test.written.size()) << test.name;
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].text, test.written[i]) << test.name;
            EXPECT_FLOAT_EQ(texts[i].y, 1000 + 10 + test.firstTop + static_cast<float>(i) * kStep) << test.name;
            // 40 is the centre of the text: each character is centred by its own width, so narrow
            // and wide ones share an axis.
            EXPECT_FLOAT_EQ(texts[i].x, 40 - texts[i].a / 2) << test.name;
            // Widths are whole numbers, as the 10.664 of a byte rounded to 11.
            EXPECT_EQ(texts[i].a, std::round(texts[i].a)) << test.name;
        }
    }
}

// [SECTION] Assessment marker

TEST_F(BoxFrames, AssessmentColoursAndWords)
{
    style.assessment = 1;
    struct Case {
        const char* name;
        std::int32_t setting;
        std::int32_t assessment;
        std::string assessText;
        std::uint32_t colour;
        std::string label; // empty: no text
    };
    // Setting 1 has colours of its own and setting 2 those of the status marker. A section's
    // assessment text replaces the word but leaves the colour to the assessment: "EXS" with
    // assessment 1 keeps the colour of AT.
    const std::vector<Case> cases = {
        { "below", 1, 0, "", 0xF22121, "  BELOW  " },
        { "at", 1, 1, "", 0xFEAA00, "  AT  " },
        { "above", 1, 2, "", 0x74AA01, "  ABOVE  " },
        { "at, setting 2", 2, 1, "", 0xFFD070, "  AT  " },
        { "below, setting 2", 2, 0, "", 0xFF8080, "  BELOW  " },
        { "above, setting 2", 2, 2, "", 0x40A040, "  ABOVE  " },
        { "assessment text", 1, 1, "EXS", 0xFEAA00, "  EXS  " },
    };
    for (const Case& test : cases) {
        pieces.clear();
        style.assessment = test.setting;
        sections[0] = MakeSection("Ann reads.", 1, test.assessment, test.assessText);
        Box box = ReportBox();
        Composer composer(input, style, metrics);
        PieceSink sink = Sink();
        composer.DrawMarginMarkers(box, sink);
        // A label in the right margin: the text with two spaces each side, 11 a byte.
        float width = std::round(static_cast<float>(test.label.size()) * 0.5f * kMarkerScale);
        // The width is rounded once for the whole label, so the 9 bytes of "  BELOW  " give 96 and
        // not 9 * 11 = 99. The label ends 1 before the page's edge at 2100, here starting at 2003.
        float x = 2100 - width - 1;
        ExpectPieces(Only(kRectanglePiece),
            { { kRectanglePiece, x, 2, width, 25, test.colour }, { kRectanglePiece, x, 2, width, 25, 0, 3 } },
            test.name);
        std::vector<Piece> texts = Only(kTextPiece);
        ASSERT_EQ(texts.size(), 1u) << test.name;
        EXPECT_EQ(texts[0].text, test.label) << test.name;
        EXPECT_FLOAT_EQ(texts[0].x, x) << test.name;
        // One line of 19.1952 centred in the height of 25: 2 + 2.9024.
        EXPECT_FLOAT_EQ(texts[0].y, 2 + (25 - kStep) / 2) << test.name;
        ExpectZone(box.attainmentRect, x, 502, width, 25, test.name);
        // With the school recording attainment, the margin is the marker's: no copy button.
        EXPECT_TRUE(Only(kPicturePiece).empty()) << test.name;
        EXPECT_FALSE(box.copyRect.Present()) << test.name;
    }
}

TEST_F(BoxFrames, AssessmentBarsWhereNoLabelFits)
{
    struct Case {
        const char* name;
        std::int32_t setting;
        bool attainment;
        bool sideIcons;
        std::int32_t columnSet;
        std::int32_t assessment;
        std::string assessText;
        float barX;             // below 0: no bar
        std::uint32_t colour;
        std::vector<std::string> written;
    };
    // A bar replaces the label when the text is too wide, when attainment is shown by the input
    // rather than the style's setting, in a column set, and with side buttons. Attainment alone
    // takes the colours of setting 2. Without an assessment the bar stays, white and without text.
    // In a column set it stands 8 right of the box, which wins over the place for side buttons.
    const std::vector<Case> cases = {
        // "  Working towards  " is 203 wide, more than the right margin of 100.
        { "wider than the margin", 1, false, false, -1, 0, "Working towards", 2100 - 26, 0xF22121,
            { "W", "o", "r", "k", "i" } },
        { "attainment shown, setting off", 0, true, false, -1, 2, "", 2100 - 26, 0x40A040, { "A", "B", "O", "V", "E" } },
        { "no assessment", 1, false, false, -1, -1, "", 2100 - 26, 0xFFFFFF, {} },
        { "in a column set", 1, false, false, 0, 1, "", 2000 + 8, 0xFEAA00, { "A", "T" } },
        { "side buttons", 1, false, true, -1, 1, "", 2100 + 4, 0xFEAA00, { "A", "T" } },
        { "side buttons, unbroken set", 1, false, true, 0, 1, "", 2000 + 8, 0xFEAA00, { "A", "T" } },
        { "nothing shown", 0, false, false, -1, 1, "", -1, 0, {} },
    };
    for (const Case& test : cases) {
        pieces.clear();
        style.assessment = test.setting;
        input.attainment = test.attainment;
        input.sideIcons = test.sideIcons;
        sections[0] = MakeSection("Ann reads.", 1, test.assessment, test.assessText);
        Box box = ReportBox();
        box.columnSet = test.columnSet;
        Composer composer(input, style, metrics);
        PieceSink sink = Sink();
        composer.DrawMarginMarkers(box, sink);
        std::vector<Piece> rectangles = Only(kRectanglePiece);
        // Neither the setting nor attainment asks for a marker, so the zone must stay absent as
        // well, or clicks would find a bar that is not drawn.
        if (test.barX < 0) {
            EXPECT_TRUE(rectangles.empty()) << test.name;
            EXPECT_FALSE(box.attainmentRect.Present()) << test.name;
            continue;
        }
        ExpectPieces(rectangles,
            { { kRectanglePiece, test.barX, 2, 25, 96, test.colour }, { kRectanglePiece, test.barX, 2, 25, 96, 0, 3 } },
            test.name);
        ExpectZone(box.attainmentRect, test.barX, 502, 25, 96, test.name);
        std::vector<Piece> texts = Only(kTextPiece);
        // The bar has the words without the label's spaces, as many letters as fit: of "Working
        // towards" five start at 6 to 82.8, and a sixth would start at 102, below the box.
        ASSERT_EQ(texts.size(), test.written.size()) << test.name;
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i].text, test.written[i]) << test.name;
            // The middle of the bar, 25 / 2 from its left side.
            EXPECT_FLOAT_EQ(texts[i].x + texts[i].a / 2, test.barX + 12.5f) << test.name;
        }
    }
}

TEST_F(BoxFrames, NoAssessmentMarkerForGrids)
{
    style.assessment = 1;
    Box box = ReportBox();
    // The setting stays on and the box is otherwise the one that gets a marker as a report, so the
    // kind alone decides.
    box.kind = kGridPart;
    Composer composer(input, style, metrics);
    PieceSink sink = Sink();
    composer.DrawMarginMarkers(box, sink);
    EXPECT_FALSE(box.attainmentRect.Present());
    EXPECT_TRUE(Only(kRectanglePiece).empty());
    // The grid's copy button still shows.
    ExpectZone(box.copyRect, 2100 - 29, 500 + 37.5f, 25, 25, "grid copy");
}

// [SECTION] Buttons

TEST_F(BoxFrames, ButtonColumnsCentredOnTheBox)
{
    Box box = ReportBox();
    // Made at full size before any address is taken, because the buttons keep pointers into it and
    // growing the vector would leave them dangling.
    std::vector<Zone> zones(5);
    std::vector<MarginButton> buttons;
    const char* names[] = { "a", "b", "c", "d", "e" };
    for (size_t i = 0; i < 5; ++i)
        buttons.push_back({ names[i], &zones[i] });

    // Five icons of 24 in a box 100 high: three rows fit (room 96), so two columns of three
    // and two, each icon (96 - 4) / 3 high.
    float size = 92.0f / 3;
    // Three rows of 24 with gaps of 2 need 76 of the 96, four would need 102. At the final size of
    // 30.67 three rows fill the 96 and start at 2, while the column of two takes 63.33 and starts
    // at 18.33.
    float threeTop = (100 - (3 * size + 4)) / 2;
    float twoTop = (100 - (2 * size + 2)) / 2;
    struct Case {
        const char* name;
        bool leftSide;
        float firstColumn;
        float secondColumn;
    };
    // Columns are filled from the page outwards, 33 away from it and 4 apart: on the left the
    // second column is further left (-98.33 after -63.67), on the right further right (2167.67
    // after 2133).
    for (const Case& test : { Case { "left", true, -33 - size, -33 - 2 * size - 4 },
             Case { "right", false, 2100 + 33, 2100 + 33 + size + 4 } }) {
        pieces.clear();
        PieceSink sink = Sink();
        PlaceMarginButtons(buttons, test.leftSide, 24, box, 2100, sink);
        std::vector<Expected> expected;
        for (int i = 0; i < 3; ++i)
            expected.push_back({ kPicturePiece, test.firstColumn, threeTop + static_cast<float>(i) * (size + 2), size,
                size, 0 });
        for (int i = 0; i < 2; ++i)
            expected.push_back({ kPicturePiece, test.secondColumn, twoTop + static_cast<float>(i) * (size + 2), size,
                size, 0 });
        ExpectPieces(pieces, expected, test.name);
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(pieces[i].text, names[i]) << test.name;
            // PlaceMarginButtons writes each zone through the pointer of its button, with the
            // box's y of 500 added to the drawn position.
            ExpectZone(zones[i], pieces[i].x, 500 + pieces[i].y, size, size, test.name);
        }
    }
}

TEST_F(BoxFrames, ButtonSizes)
{
    struct Case {
        const char* name;
        float height;
        float wanted;
        size_t count;
        float size;
        float firstY;
    };
    // A single icon could be 96 high and is held to 40, so it starts at (100 - 40) / 2 = 30. In a
    // box of 10 the wanted 24 is kept and the icon stands out above it, at -7. Two icons of 40
    // with a gap of 2 take 82 and start at 59.
    const std::vector<Case> cases = {
        { "one icon grows to 40", 100, 24, 1, 40, 30 },
        { "a low box keeps the wanted size", 10, 24, 2, 24, (10 - 24) / 2.0f },
        { "two in a row of their own", 200, 40, 2, 40, (200 - 82) / 2.0f },
    };
    for (const Case& test : cases) {
        pieces.clear();
        Box box = ReportBox();
        box.height = test.height;
        // A button may have no zone; it is drawn all the same.
        std::vector<MarginButton> buttons(test.count, MarginButton { "copy", nullptr });
        PieceSink sink = Sink();
        PlaceMarginButtons(buttons, false, test.wanted, box, 2100, sink);
        ASSERT_EQ(pieces.size(), test.count) << test.name;
        EXPECT_FLOAT_EQ(pieces[0].a, test.size) << test.name;
        EXPECT_FLOAT_EQ(pieces[0].y, test.firstY) << test.name;
    }
}

TEST_F(BoxFrames, SideButtonsOfEachBox)
{
    input.sideIcons = true;
    struct Case {
        const char* name;
        std::int32_t kind;
        std::int32_t columnSet;
        std::int32_t column;
        bool columnsBroken;
        bool aiAllowed;
        float lineHeight;
        std::vector<std::string> left;
        std::vector<std::string> right;
    };
    // The size buttons belong to reports, outside column sets or in the first column. The
    // right-hand buttons are left out in an unbroken column set and come back when the set is
    // broken, even for its second column, which still has no size buttons.
    const std::vector<Case> cases = {
        { "report", kReportPart, -1, 0, false, true, 30, { "larger", "smaller" }, { "ai", "copy" } },
        { "report without AI", kReportPart, -1, 0, false, false, 0, { "larger", "smaller" }, { "copy" } },
        { "grid", kGridPart, -1, 0, false, true, 30, {}, { "copy" } },
        { "first column", kReportPart, 0, 0, false, true, 30, { "larger", "smaller" }, {} },
        { "second column", kReportPart, 0, 1, false, true, 30, {}, {} },
        { "broken set", kReportPart, 0, 1, true, true, 30, {}, { "ai", "copy" } },
    };
    for (const Case& test : cases) {
        pieces.clear();
        input.aiAllowed = test.aiAllowed;
        Box box = ReportBox();
        box.kind = test.kind;
        box.columnSet = test.columnSet;
        box.column = test.column;
        box.columnsBroken = test.columnsBroken;
        box.lineHeight = test.lineHeight;
        Composer composer(input, style, metrics);
        PieceSink sink = Sink();
        composer.DrawMarginMarkers(box, sink);
        std::vector<std::string> left;
        std::vector<std::string> right;
        for (const Piece& piece : Only(kPicturePiece)) {
            (piece.x < 0 ? left : right).push_back(piece.text);
            // Two icons in a 100 high box: one column of two, each (96 - 2) / 2 but at most 40.
            EXPECT_FLOAT_EQ(piece.a, 40) << test.name;
        }
        EXPECT_EQ(left, test.left) << test.name;
        EXPECT_EQ(right, test.right) << test.name;
        // Zones must agree with what is drawn: a zone without its icon would react to clicks on
        // empty margin. Two icons on the right mean that the AI button is there beside copy.
        EXPECT_EQ(box.largerRect.Present(), !test.left.empty()) << test.name;
        EXPECT_EQ(box.smallerRect.Present(), !test.left.empty()) << test.name;
        EXPECT_EQ(box.aiRect.Present(), test.right.size() == 2) << test.name;
        EXPECT_EQ(box.copyRect.Present(), !test.right.empty()) << test.name;
    }
}

TEST_F(BoxFrames, CopyButtonWithoutSideButtons)
{
    struct Case {
        const char* name;
        std::int32_t columnSet;
        bool attainment;
        float x;
    };
    // The button is 25 wide and stands at 2071, or 8 right of the box in a column set. An
    // assessment bar moves it 31 to the left, to 2040 or 1977, which clears the bar at 2074 or
    // 2008.
    const std::vector<Case> cases = {
        { "alone", -1, false, 2100 - 29 },
        { "beside the assessment bar", -1, true, 2100 - 29 - 31 },
        { "in a column set", 0, false, 2000 + 8 },
        { "in a column set with the bar", 0, true, 2000 + 8 - 31 },
    };
    for (const Case& test : cases) {
        pieces.clear();
        input.attainment = test.attainment;
        Box box = ReportBox();
        box.columnSet = test.columnSet;
        Composer composer(input, style, metrics);
        PieceSink sink = Sink();
        composer.DrawMarginMarkers(box, sink);
        std::vector<Piece> icons = Only(kPicturePiece);
        // 37.5 centres the 25 high icon in the box of 100.
        ExpectPieces(icons, { { kPicturePiece, test.x, 37.5f, 25, 25, 0 } }, test.name);
        // Needed although ExpectPieces checks the count, since its ASSERT does not end this test
        // and icons[0] is read next.
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_EQ(icons[0].text, "copy");
        ExpectZone(box.copyRect, test.x, 537.5f, 25, 25, test.name);
    }
}

// [SECTION] Whole reports on screen

// A page with a report in each state, a report with word limits, and a column set of two.
struct ScreenReport : BoxFrames {
    std::vector<Part> layout;
    std::vector<qm::Section> texts;

    ScreenReport()
    {
        Part limited = MakePart(kReportPart, 1, "Write here");
        // The section meant for this part has nine words, within 5 and 40, so its marker is split
        // with a good lower part.
        limited.minWords = 5;
        limited.maxWords = 40;
        Part columns = MakePart(kColumnsPart, 0, "-1,-1");
        columns.size = 80;
        layout = { MakePart(kPageHeaderPart), MakePart(kReportPart, 0, "Write here"), MakePart(kReportPart),
            MakePart(kSubjectStartPart, 1), limited, MakePart(kSubjectEndPart, 1), columns, MakePart(kReportPart),
            MakePart(kNextColumnPart), MakePart(kReportPart), MakePart(kEndColumnsPart), MakePart(kPageFooterPart) };
        // Five sections for the five report parts: started with the starting text, started,
        // finished with its own assessment text, started, and empty. A report part added to the
        // layout needs a section here too.
        texts = { MakeSection("Write here", 1, -1), MakeSection("Ann reads widely.", 1, 1),
            MakeSection("Ann reads widely and writes with care and thought.", 2, 2, "GDS"),
            MakeSection("Ann counts.", 1, 0), MakeSection("", 0, -1) };
        style.ofooter = style.efooter = style.oheader = style.eheader = "";
        // Turns input away from the base fixture's single part and section to the lists of this
        // one.
        input.parts = &layout;
        input.sections = &texts;
        input.wordCount = true;
    }
};

TEST_F(ScreenReport, MarkersBesideEachReport)
{
    // Gives reports without an assessment a marker too, the white bar, so the loop below can ask
    // for a zone at every report box.
    style.assessment = 1;
    Document document = LayOut(input, metrics);
    ASSERT_EQ(document.pages.size(), 1u);
    for (const Box& box : document.boxes) {
        if (box.kind != kReportPart)
            continue;
        EXPECT_TRUE(box.statusRect.Present()) << box.part;
        EXPECT_TRUE(box.attainmentRect.Present()) << box.part;
        EXPECT_FLOAT_EQ(box.statusRect.y, box.y + 2) << box.part;
    }
    qm::test::ExpectMatchesGolden(document, "box_frames_screen_markers");
}

TEST_F(ScreenReport, SideButtonsBesideEachReport)
{
    input.sideIcons = true;
    // Shows the assessment although the style's setting is left alone, so side buttons and bars
    // are laid out together.
    input.attainment = true;
    Document document = LayOut(input, metrics);
    ASSERT_EQ(document.pages.size(), 1u);
    qm::test::ExpectMatchesGolden(document, "box_frames_side_buttons");
}

TEST_F(ScreenReport, PrintHasNoMarkers)
{
    // The word count stays on, so print has to drop the markers by itself and not because nothing
    // asked for them.
    input.onScreen = false;
    Document document = LayOut(input, metrics);
    for (const Box& box : document.boxes) {
        EXPECT_FALSE(box.statusRect.Present());
        EXPECT_FALSE(box.attainmentRect.Present());
        EXPECT_FALSE(box.copyRect.Present());
    }
    // The buttons' icons are picture pieces, so one found here would be a button that reached
    // print.
    for (const Piece& piece : document.pages[0].pieces)
        EXPECT_NE(piece.kind, kPicturePiece);
}

TEST_F(ScreenReport, ContinuationsHaveNoMarkers)
{
    // A report longer than its page goes on over the page in boxes of the page break's own;
    // those show the side strips, not the section's markers.
    std::string longText;
    // 400 sentences of five words, 2000 in all, which is more than one page holds; the page count
    // is asserted below.
    for (int i = 0; i < 400; ++i)
        longText += "Ann reads widely and well. ";
    texts[1].text = longText;
    input.autoPageBreaks = true;
    Document document = LayOut(input, metrics);
    ASSERT_GT(document.pages.size(), 1u);
    int continuations = 0;
    for (const Box& box : document.boxes) {
        // Looks at the boxes that the page breaks made, and among those at the continued text
        // alone.
        if (!box.automatic || box.kind != kContinuationPart)
            continue;
        ++continuations;
        EXPECT_FALSE(box.statusRect.Present());
        EXPECT_FALSE(box.copyRect.Present());
    }
    // Makes sure that the loop met a continuation, as it would otherwise have checked nothing.
    EXPECT_GT(continuations, 0);
}

}
