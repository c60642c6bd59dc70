// Page layout's entry and the engine's boxes: the empty document, the layout's own page
// settings, orientation, pages gathered from boxes, heights of boxes, placement, column sets,
// overflow, page borders, hidden subjects and word counts.
#include "page/page_layout.h"

#include "page/composer.h"
#include "page/layout_text.h"
#include "support/fixed_metrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace qm::page;
using qm::test::FixedMetrics;

// What the text means depends on the kind: a page header's text carries the layout's own settings,
// a columns part's text the column widths. Sizes, limits, subject and frame keep the defaults of
// Part unless the test sets them.
Part PartOf(std::int32_t kind, std::string text = {})
{
    Part part;
    part.kind = kind;
    part.text = std::move(text);
    return part;
}

// The size becomes the box's height as it stands, so a test can put the next box at a known y
// without measuring text. A size of 0 doesn't give an empty box: it comes out 50 high (see
// FixedHeights).
Part Surface(std::int32_t size)
{
    Part part = PartOf(kCustomSurfacePart);
    part.size = size;
    return part;
}

// Limits above zero are lengths in the page's units, those below zero count lines of the report
// font: with 40-high lines, -3 means 120. A maximum of 0 sets no limit.
Part Report(std::int32_t minHeight, std::int32_t maxHeight = 0)
{
    Part part = PartOf(kReportPart);
    part.minHeight = minHeight;
    part.maxHeight = maxHeight;
    return part;
}

// One page of a layout: a header, the content, a footer and the page gap after it.
void AddPage(std::vector<Part>& parts, const std::vector<Part>& content, std::string headerText = {})
{
    // The tests index boxes by this order: on the first page the header is box 0, the content
    // starts at 1, and with n content parts the footer is n + 1 and the gap n + 2. A second page
    // starts at n + 3.
    parts.push_back(PartOf(kPageHeaderPart, std::move(headerText)));
    parts.insert(parts.end(), content.begin(), content.end());
    parts.push_back(PartOf(kPageFooterPart));
    parts.push_back(PartOf(kPageGapPart));
}

// With the default style on A4, the numbers below come from a page 2100 by 2970, a 200-high
// header, text from x 100 to 2000 and a bottom limit of 2770.
struct Layout : ::testing::Test {
    Style style;
    std::vector<Part> parts;
    std::vector<qm::Section> sections;
    Input input;
    FixedMetrics metrics;

    // The input points at the fixture's own members, so a test can change the style, parts or
    // sections after this and the next Run sees it. Clearing or assigning `parts` is fine too, as
    // the pointer is to the vector and not to its elements.
    Layout()
    {
        input.style = &style;
        input.parts = &parts;
        input.sections = &sections;
        input.onScreen = false;
    }

    // Lays out the input as it stands now, so a test may run it several times and compare the
    // documents before and after a change.
    Document Run() { return LayOut(input, metrics); }
};

TEST_F(Layout, WithoutStyleOrPartsTheDocumentIsEmptyA4)
{
    AddPage(parts, { Surface(100) });
    for (int missing = 0; missing < 2; ++missing) {
        // The copy keeps the fixture's input whole: the second round must miss its parts alone,
        // not the style as well.
        Input without = input;
        if (missing == 0)
            without.style = nullptr;
        else
            without.parts = nullptr;
        Document document = LayOut(without, metrics);
        EXPECT_FLOAT_EQ(document.width, 2100);
        EXPECT_FLOAT_EQ(document.height, 2970);
        EXPECT_TRUE(document.pages.empty());
        EXPECT_TRUE(document.boxes.empty());
        EXPECT_FALSE(document.overflows);
    }
}

TEST_F(Layout, TheLayoutsOwnSettings)
{
    // The header's text is nothing but white space here, which must count as no settings at all.
    AddPage(parts, { Surface(100) }, " \t\r\n");
    EXPECT_FLOAT_EQ(Run().boxes[0].height, 200) << "blank settings keep the style";
    parts.clear();
    // Settings are name=value pairs parted by a carriage return. The new top margin is the
    // header's height, so the content moves from 200 to 300, and A5 makes the page 1480 wide.
    AddPage(parts, { Surface(100) }, "top=300\rpaper=A5");
    Document document = Run();
    EXPECT_FLOAT_EQ(document.boxes[0].height, 300);
    EXPECT_FLOAT_EQ(document.boxes[1].y, 300);
    EXPECT_FLOAT_EQ(document.width, 1480);
    EXPECT_EQ(style.top, 200) << "the input's style is left as it was";
}

TEST_F(Layout, LandscapeSwapsThePage)
{
    AddPage(parts, { Surface(100) });
    input.landscape = 1;
    Document document = Run();
    EXPECT_FLOAT_EQ(document.width, 2970);
    EXPECT_FLOAT_EQ(document.height, 2100);
    ASSERT_EQ(document.pages.size(), 1u);
    EXPECT_FLOAT_EQ(document.pages[0].height, 2100);
    // The footer reaches the foot of the landscape page; the margins come from its width.
    EXPECT_FLOAT_EQ(document.boxes[2].y, 300);
    // The header takes 200 and the surface 100, so the footer starts at 300 and needs 1800 to
    // reach the foot at 2100. The right edge is 2970 less the margin of 100.
    EXPECT_FLOAT_EQ(document.boxes[2].height, 1800);
    EXPECT_FLOAT_EQ(document.boxes[1].right, 2870);
}

TEST_F(Layout, PagesHoldTheirBoxesAndPageGapsNone)
{
    AddPage(parts, { Surface(100) });
    AddPage(parts, { Surface(200), Surface(300) });
    Document document = Run();
    // Two pages with one and two content parts: (1 + 3) + (2 + 3) boxes. The gaps, 3 and 8, are in
    // the document's boxes but in no page's list.
    ASSERT_EQ(document.boxes.size(), 9u);
    ASSERT_EQ(document.pages.size(), 2u);
    EXPECT_EQ(document.pages[0].number, 0);
    EXPECT_EQ(document.pages[1].number, 1);
    EXPECT_EQ(document.pages[0].boxes, (std::vector<std::int32_t> { 0, 1, 2 }));
    EXPECT_EQ(document.pages[1].boxes, (std::vector<std::int32_t> { 4, 5, 6, 7 }));
    EXPECT_EQ(document.boxes[3].kind, kPageGapPart);
    EXPECT_EQ(document.boxes[3].page, 1) << "a page gap counts the footers before it";
    EXPECT_EQ(document.boxes[8].page, 2);
    // y starts again at 0 on each page. On the second one the header ends at 200 and the surfaces
    // at 400 and 700, which leaves 2970 - 700 = 2270 for the footer.
    EXPECT_FLOAT_EQ(document.boxes[4].y, 0);
    EXPECT_FLOAT_EQ(document.boxes[6].y, 400);
    EXPECT_FLOAT_EQ(document.boxes[7].y, 700);
    EXPECT_FLOAT_EQ(document.boxes[7].height, 2270);
    for (const Page& page : document.pages)
        EXPECT_FLOAT_EQ(page.height, 2970);
}

TEST_F(Layout, OverflowAndTheFooter)
{
    // overflowY is measured from the top of the box, not of the page: the limit at 2770 less the
    // box's top at 200 gives 2570. It is -1 when the box fits. A footer is at least 200 high, so a
    // footer at 2771 makes the page 2971.
    struct Case {
        std::int32_t size;
        float overflowY;
        bool overflows;
        float footerY;
        float footerHeight;
        float pageHeight;
    } const cases[] = {
        { 2300, -1, false, 2500, 470, 2970 },  // a footer at 2500 reaches the foot of the paper
        { 2570, -1, false, 2770, 200, 2970 },  // ending exactly at the bottom limit fits
        { 2571, 2570, true, 2771, 200, 2971 },
        { 3000, 2570, true, 3200, 200, 3400 }, // the page grows to hold its boxes
    };
    for (const Case& c : cases) {
        parts.clear();
        AddPage(parts, { Surface(c.size) });
        Document document = Run();
        EXPECT_FLOAT_EQ(document.boxes[1].overflowY, c.overflowY) << c.size;
        EXPECT_EQ(document.overflows, c.overflows) << c.size;
        EXPECT_FLOAT_EQ(document.boxes[2].y, c.footerY) << c.size;
        EXPECT_FLOAT_EQ(document.boxes[2].height, c.footerHeight) << c.size;
        EXPECT_FLOAT_EQ(document.boxes[2].overflowY, -1) << "a footer never runs over";
        EXPECT_FLOAT_EQ(document.pages[0].height, c.pageHeight) << c.size;
    }
}

TEST_F(Layout, AHeaderNeverMakesTheDocumentOverflow)
{
    // The header alone passes the limit. It starts at 0, so its overflowY is the limit itself,
    // 2770, yet the document's flag stays clear.
    style.top = 3000;
    AddPage(parts, {});
    Document document = Run();
    EXPECT_FLOAT_EQ(document.boxes[0].overflowY, 2770);
    EXPECT_FALSE(document.overflows);
}

TEST_F(Layout, HeightsOfMeasuredBoxes)
{
    // The three fonts get the same size so that one line height and one scale hold for all the
    // boxes checked in the loop.
    style.fonts[kReportFont].size = 8; // 32 per em, 40 a line
    style.fonts[kTitleFont].size = 8;
    style.fonts[kSubTitleFont].size = 8;
    Part longTitle = PartOf(kTitlePart);
    longTitle.minHeight = 500;
    Part subTitle = PartOf(kSubTitlePart);
    subTitle.minHeight = 500;
    subTitle.maxHeight = 300;
    Part plainTitle = PartOf(kTitlePart);
    // The maximum wins over the minimum, and the box is then marked as cut: a minimum of 500 with
    // a maximum of -2 gives two lines, 80. With no text and no minimum a box is one line high, 40,
    // which is below the maximum of 120 and so not cut.
    AddPage(parts, { longTitle, subTitle, plainTitle, Report(-3), Report(0, -1), Report(500, -2), Report(0, 120) });
    Document document = Run();
    struct Expected {
        float height;
        bool cut;
    } const expected[] = {
        { 200, true },  // a title is at most 200 high when its part sets no maximum
        { 300, true },
        { 40, false },
        { 120, false }, // three lines of a 40-high font at least
        { 40, false },
        { 80, true },   // two lines at most
        { 40, false },
    };
    // Box 0 is the header, so the content starts one further on.
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Box& box = document.boxes[i + 1];
        EXPECT_FLOAT_EQ(box.height, expected[i].height) << i;
        EXPECT_EQ(box.cut, expected[i].cut) << i;
        EXPECT_FLOAT_EQ(box.lineHeight, 40) << i;
        EXPECT_FLOAT_EQ(box.fontScale, 32) << i;
    }
}

TEST_F(Layout, FixedHeights)
{
    Part surfaceOfNoSize = Surface(0);
    AddPage(parts, { PartOf(kSubjectStartPart), PartOf(kBlankLinePart), surfaceOfNoSize, PartOf(kColumnsPart),
                       PartOf(kEndColumnsPart), PartOf(kSubjectEndPart) });
    Document document = Run();
    // The header comes first, then the content in order: subject start, blank line, surface of no
    // size, columns, their end and subject end. The markers of a column set take no height
    // themselves.
    const float heights[] = { 200, 50, 25, 50, 0, 0, 50 };
    for (size_t i = 0; i < std::size(heights); ++i)
        EXPECT_FLOAT_EQ(document.boxes[i].height, heights[i]) << i;
    EXPECT_FLOAT_EQ(document.boxes.back().height, 80) << "a page gap";
}

TEST_F(Layout, ColumnsEndLevel)
{
    // Two columns of equal share, with `size` as the gap between them.
    Part columns = PartOf(kColumnsPart, "-1,-1");
    columns.size = 80;
    AddPage(parts, { columns, Report(300), PartOf(kBlankLinePart), PartOf(kNextColumnPart), Report(900),
                       PartOf(kEndColumnsPart), Surface(100) });
    Document document = Run();
    const std::vector<Box>& boxes = document.boxes;
    // The ranges are worked out by the function itself, so the checks below hold the boxes to the
    // columns it gives and not to numbers written out here.
    auto ranges = ColumnRanges("-1,-1", 100, 2000, 80);
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(boxes[1].columnSet, 0);
    // The left column: its report is made taller by what the right column has more, and the
    // blank line after it moves down.
    EXPECT_FLOAT_EQ(boxes[2].y, 200);
    // The left column ends at 200 + 300 + 25 = 525 and the right one at 200 + 900 = 1100. The 575
    // between them goes to the report, 300 + 575 = 875, so the blank line starts at 1075 and ends
    // at 1100.
    EXPECT_FLOAT_EQ(boxes[2].height, 875);
    EXPECT_FLOAT_EQ(boxes[3].y, 1075);
    EXPECT_FLOAT_EQ(boxes[2].left, ranges[0].first);
    EXPECT_FLOAT_EQ(boxes[2].right, ranges[0].second);
    EXPECT_FALSE(boxes[2].lastColumn);
    EXPECT_EQ(boxes[3].column, 0);
    // The right column starts again at the set's top.
    EXPECT_FLOAT_EQ(boxes[4].y, 200);
    EXPECT_FLOAT_EQ(boxes[5].y, 200);
    EXPECT_FLOAT_EQ(boxes[5].height, 900);
    EXPECT_EQ(boxes[5].column, 1);
    EXPECT_TRUE(boxes[5].lastColumn);
    EXPECT_FLOAT_EQ(boxes[5].left, ranges[1].first);
    // The set's end and what follows it.
    EXPECT_FLOAT_EQ(boxes[6].y, 1100);
    // The end marker still belongs to the set; the box after it has set -1 and the full width
    // between the margins again.
    EXPECT_EQ(boxes[6].columnSet, 0);
    EXPECT_FLOAT_EQ(boxes[7].y, 1100);
    EXPECT_EQ(boxes[7].columnSet, -1);
    EXPECT_FLOAT_EQ(boxes[7].left, 100);
    EXPECT_FLOAT_EQ(boxes[7].right, 2000);
    EXPECT_FALSE(document.overflows);
}

TEST_F(Layout, AColumnRunningOverThePage)
{
    // There is no end part here: the footer has to close the set. The long column ends at 200 +
    // 3000 = 3200, and the short report is stretched from 100 to the same end, so both pass the
    // limit at 2770.
    AddPage(parts, { PartOf(kColumnsPart), Report(100), PartOf(kNextColumnPart), Report(3000) });
    Document document = Run();
    EXPECT_TRUE(document.overflows);
    EXPECT_FLOAT_EQ(document.boxes[4].overflowY, 2570);
    EXPECT_FLOAT_EQ(document.boxes[2].overflowY, 2570) << "the short column was made as long";
    EXPECT_FLOAT_EQ(document.boxes[5].y, 3200) << "the footer follows the set";
}

TEST_F(Layout, OverflowIsMarkedOnScreenOnly)
{
    AddPage(parts, { Surface(3000) });
    // Picks the marks out by their colour, as the page may hold other rectangles.
    auto pinkPieces = [](const Document& document) {
        std::vector<Piece> found;
        for (const Piece& piece : document.pages[0].pieces) {
            if (piece.kind == kRectanglePiece && piece.colour == 0xFFDCDC)
                found.push_back(piece);
        }
        return found;
    };
    EXPECT_TRUE(pinkPieces(Run()).empty());
    input.onScreen = true;
    std::vector<Piece> pink = pinkPieces(Run());
    ASSERT_EQ(pink.size(), 1u);
    EXPECT_EQ(pink[0].box, 1);
    EXPECT_FLOAT_EQ(pink[0].x, 0);
    EXPECT_FLOAT_EQ(pink[0].a, 2100);
    // The mark covers the paper's full width from the bottom limit, 2770, to the end of the box at
    // 3200, which is 430 high.
    EXPECT_FLOAT_EQ(pink[0].y, 200 + 2570);
    EXPECT_FLOAT_EQ(pink[0].b, 430);
}

TEST_F(Layout, PageBorderInSlices)
{
    // border1 is for the pages after the first; border0, used further down, is the front page's.
    // The border is 3 wide and lies 70 inside the paper's edge.
    style.border1 = true;
    style.borderw = 3;
    style.borderd = 70;
    style.borderc = 0x123456;
    AddPage(parts, { Surface(100) });
    AddPage(parts, { Surface(100) });
    Document document = Run();
    ASSERT_EQ(document.pages.size(), 2u);
    for (const Piece& piece : document.pages[0].pieces)
        EXPECT_NE(piece.kind, kRectanglePiece) << "no border on the front page";
    std::vector<Piece> pieces;
    for (const Piece& piece : document.pages[1].pieces) {
        if (piece.kind == kRectanglePiece && piece.colour == 0x123456)
            pieces.push_back(piece);
    }
    // Header and footer give three slices each, the content two: 3 + 2 + 3. No slice crosses into
    // another box, so each can be drawn along with the box it belongs to.
    ASSERT_EQ(pieces.size(), 8u);
    for (const Piece& piece : pieces)
        EXPECT_FLOAT_EQ(piece.thickness, 0);
    // The header's top and sides, the content's sides, the footer's bottom and sides.
    struct Slice {
        // The top runs 2100 - 2 * 70 = 1960 and the right side stands at 2100 - 70 - 3 = 2027. In
        // the header the sides run from 70 to its end at 200, so 130. The footer is 2670 high and
        // its sides stop 70 short of the foot, so 2600.
        std::int32_t box;
        float x, y, width, height;
    } const slices[] = {
        { 4, 70, 70, 1960, 3 }, { 4, 70, 70, 3, 130 }, { 4, 2027, 70, 3, 130 },
        { 5, 70, 200, 3, 100 }, { 5, 2027, 200, 3, 100 },
        { 6, 70, 300 + 2670 - 70 - 3, 1960, 3 }, { 6, 70, 300, 3, 2600 }, { 6, 2027, 300, 3, 2600 },
    };
    for (size_t i = 0; i < std::size(slices); ++i) {
        EXPECT_EQ(pieces[i].box, slices[i].box) << i;
        EXPECT_FLOAT_EQ(pieces[i].x, slices[i].x) << i;
        EXPECT_FLOAT_EQ(pieces[i].y, slices[i].y) << i;
        EXPECT_FLOAT_EQ(pieces[i].a, slices[i].width) << i;
        EXPECT_FLOAT_EQ(pieces[i].b, slices[i].height) << i;
    }
}

TEST_F(Layout, BoxesOfNoHeightDrawNothing)
{
    style.border0 = true;
    AddPage(parts, { PartOf(kColumnsPart), Surface(100), PartOf(kEndColumnsPart) });
    Document document = Run();
    std::set<std::int32_t> drawn;
    for (const Piece& piece : document.pages[0].pieces)
        drawn.insert(piece.box);
    // Boxes 1 and 3 are the column set's markers with no height. The page border is drawn through
    // the boxes, so even it must leave no piece for them.
    EXPECT_EQ(drawn, (std::set<std::int32_t> { 0, 2, 4 }));
}

TEST_F(Layout, FramedBoxesAreFilledAndInset)
{
    style.boxw = 3;
    style.boxm = 20;
    style.boxb = 0xEEDDCC;
    Part framed = Surface(100);
    framed.frame = 1;
    Part start = PartOf(kSubjectStartPart);
    start.frame = 2;
    AddPage(parts, { framed, start, Surface(50) });
    Document document = Run();
    const Box& box = document.boxes[1];
    // The text is moved in by the frame's width and its margin, 3 + 20, on both sides: 100 + 23 =
    // 123 and 2000 - 23 = 1977.
    EXPECT_FLOAT_EQ(box.textLeft, 123);
    EXPECT_FLOAT_EQ(box.textRight, 1977);
    EXPECT_FLOAT_EQ(document.boxes[2].textLeft, 123) << "a framed subject start is inset";
    EXPECT_FLOAT_EQ(document.boxes[3].textLeft, 100);
    // The background fill spans the whole box; the round frame's band and corners, also in
    // the background colour, don't.
    std::vector<Piece> fills;
    for (const Piece& piece : document.pages[0].pieces) {
        // The width of 1900 is the full box, 2000 - 100, and tells the fill from the frame's own
        // pieces of the same colour.
        if (piece.colour == 0xEEDDCC && piece.kind == kRectanglePiece && piece.a == 1900)
            fills.push_back(piece);
    }
    ASSERT_EQ(fills.size(), 1u) << "a subject start is never filled";
    EXPECT_EQ(fills[0].box, 1);
    EXPECT_FLOAT_EQ(fills[0].x, 100);
    EXPECT_FLOAT_EQ(fills[0].y, 200);
    EXPECT_FLOAT_EQ(fills[0].a, 1900);
    EXPECT_FLOAT_EQ(fills[0].b, 100);
}

TEST_F(Layout, FirstLinesOfHeaderAndFooter)
{
    style.fonts[kHeaderFont].size = 8;
    style.fonts[kFooterFont].size = 8;
    AddPage(parts, { Surface(100) });
    Document document = Run();
    // The header's line ends `header` above the top margin; the footer's starts `footer` below
    // the bottom margin.
    EXPECT_FLOAT_EQ(document.boxes[0].firstLineY, 200 - 50 - 40);
    // The footer's box starts at 300, right after the surface, but its text is placed from the
    // bottom margin and doesn't move with the content.
    EXPECT_FLOAT_EQ(document.boxes[2].firstLineY, 2770 + 50);
}

TEST_F(Layout, SectionNumbersAndWordCounts)
{
    // Reports and grids take the next section number in the order they stand; titles and pre-texts
    // take none and get -1. The grid uses up number 1, so the report after it is number 2.
    parts = { PartOf(kPageHeaderPart), PartOf(kTitlePart), Report(0), PartOf(kGridPart), PartOf(kPreTextPart),
        Report(0), Report(0), PartOf(kPageFooterPart), PartOf(kPageGapPart) };
    // Two sections for four numbers: boxes 5 and 6 ask for sections 2 and 3, which must count as
    // no words and not read past the end.
    sections.resize(2);
    sections[0].text = "One two three.";
    sections[1].text = "[b]Four[/b] five";
    Document document = Run();
    const std::int32_t numbers[] = { -1, -1, 0, 1, -1, 2, 3, -1, -1 };
    for (size_t i = 0; i < std::size(numbers); ++i)
        EXPECT_EQ(document.boxes[i].section, numbers[i]) << i;
    EXPECT_EQ(document.boxes[2].words, 3);
    EXPECT_EQ(document.boxes[3].words, 0) << "a grid counts no words";
    EXPECT_EQ(document.boxes[5].words, 0) << "no section of that number";

    sections.resize(3);
    sections[2].text = "[forename] wrote";
    qm::Pupil pupil;
    pupil.forename = "Ann";
    std::set<int> asked;
    // The context points at the local pupil, which must outlive the Run below. The set records the
    // section numbers layout asks about.
    input.contextFor = [&](int section) {
        asked.insert(section);
        qm::MarkupContext context;
        context.pupil = &pupil;
        return context;
    };
    document = Run();
    EXPECT_EQ(document.boxes[5].words, 2);
    EXPECT_TRUE(asked.count(2));
}

TEST_F(Layout, HiddenSubjects)
{
    // A title's subject holds for the parts after it until the next title. The report before the
    // first title belongs to no subject.
    Part hiddenTitle = PartOf(kTitlePart);
    hiddenTitle.subject = 7;
    Part shownTitle = PartOf(kTitlePart);
    shownTitle.subject = 3;
    parts = { PartOf(kPageHeaderPart), Report(0), hiddenTitle, Report(0), PartOf(kPreTextPart), PartOf(kGradesPart),
        PartOf(kBlankLinePart), PartOf(kGridPart), shownTitle, Report(0), PartOf(kPageFooterPart),
        PartOf(kPageGapPart) };
    SectionVisibility visibility;
    // Subject 9 has no title in this layout, which must do no harm.
    visibility.subjects = { 7, 9 };
    input.visibility = &visibility;
    input.visibilityMode = 1;
    Document document = Run();
    std::vector<bool> hidden;
    for (const Box& box : document.boxes)
        hidden.push_back(box.hidden);
    // Under the title of subject 7 the report, pre-text, grades and grid are hidden, while the
    // title itself and the blank line stay. Subject 3 isn't in the list, so its title ends the
    // hiding.
    EXPECT_EQ(hidden, (std::vector<bool> { false, false, false, true, true, true, false, true, false, false, false,
                          false }));
    // The list is still set: mode 0 alone turns the hiding off.
    input.visibilityMode = 0;
    document = Run();
    for (const Box& box : document.boxes)
        EXPECT_FALSE(box.hidden);
}

TEST_F(Layout, ReportSpansAreKeptOnlyForTheirBoxes)
{
    AddPage(parts, { Report(0), PartOf(kPreTextPart) });
    Document document = Run();
    // Layout empties each drawn box's editing lists before it is laid out again.
    for (const Box& box : document.boxes) {
        EXPECT_TRUE(box.places.empty());
        EXPECT_TRUE(box.gradeZones.empty());
    }
    EXPECT_FLOAT_EQ(document.boxes[1].firstLineY, 200) << "a page y once drawn";
}

// Layout keeps nothing between calls and shares nothing but constant tables: reports laid out
// on several threads at once, each with its own metrics, come out as on one thread.
TEST_F(Layout, OnSeveralThreadsAtOnce)
{
    // The border, the on-screen setting, columns and sections send the threads through many parts
    // of the layout at once.
    style.border1 = true;
    for (int page = 0; page < 6; ++page)
        AddPage(parts, { PartOf(kTitlePart), Report(300 + 100 * page), PartOf(kColumnsPart), Report(200),
                           PartOf(kNextColumnPart), Surface(400), PartOf(kEndColumnsPart) });
    // Each page has two reports, so these six sections fill the first three pages; the later
    // reports have no section.
    sections.resize(6);
    for (size_t i = 0; i < sections.size(); ++i)
        sections[i].text = "Words of section " + std::to_string(i);
    input.onScreen = true;
    // Laid out before any thread starts, as the pattern the others are held to. From here on the
    // threads only read it and the input.
    Document alone = Run();
    // Counts are compared first, so that the loops can index both documents. Pieces are compared
    // by their number on each page.
    auto same = [](const Document& a, const Document& b) {
        if (a.pages.size() != b.pages.size() || a.boxes.size() != b.boxes.size())
            return false;
        for (size_t i = 0; i < a.boxes.size(); ++i) {
            if (a.boxes[i].y != b.boxes[i].y || a.boxes[i].height != b.boxes[i].height
                || a.boxes[i].words != b.boxes[i].words)
                return false;
        }
        for (size_t i = 0; i < a.pages.size(); ++i) {
            if (a.pages[i].pieces.size() != b.pages[i].pieces.size())
                return false;
        }
        return true;
    };
    // Sized before the threads start and not resized after, so each thread can add to its own
    // element without a lock.
    std::vector<int> matches(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < matches.size(); ++t) {
        // `t` is captured by value because the loop goes on changing it while the threads run; the
        // rest is shared by reference and lives until after the joins.
        threads.emplace_back([&, t] {
            FixedMetrics own;
            for (int round = 0; round < 20; ++round)
                matches[t] += same(LayOut(input, own), alone) ? 1 : 0;
        });
    }
    // The counts may be read only after the joins; a thread still running could be writing its
    // own.
    for (std::thread& thread : threads)
        thread.join();
    for (int count : matches)
        EXPECT_EQ(count, 20);
}

}
