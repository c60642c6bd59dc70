// The band of a page that holds one section: its first report or grid box that isn't skipped,
// a whole column set, the titles and pre text before it and the subject's end, post text and
// grades after it on the same page; on boxes made by hand and on a laid-out report with a
// column set.
#include "page/page_layout.h"

#include "support/fixed_metrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace qm::page;

Box BoxOf(std::int32_t kind, float y, float height, std::int32_t section = -1, std::int32_t page = 0,
    std::int32_t columnSet = -1)
{
    Box box;
    box.kind = kind;
    box.y = y;
    box.height = height;
    box.section = section;
    box.page = page;
    box.columnSet = columnSet;
    return box;
}

std::vector<std::int32_t> Listed(const SectionBand& band)
{
    return band.boxes;
}

TEST(SectionExtent, TakesTheTitlesBeforeAndTheEndAfterOnItsPageOutsideColumnSets)
{
    Document document;
    document.boxes = {
        BoxOf(kPageHeaderPart, 0, 100),           // 0: not a part of the band's kinds
        BoxOf(kTitlePart, 100, 50),               // 1
        BoxOf(kSubjectStartPart, 150, 10),        // 2
        BoxOf(kSubTitlePart, 160, 40),            // 3
        BoxOf(kPreTextPart, 200, 30),             // 4
        BoxOf(kReportPart, 230, 300, 0),          // 5: section 0
        BoxOf(kPostTextPart, 530, 20),            // 6
        BoxOf(kGradesPart, 550, 60),              // 7
        BoxOf(kSubjectEndPart, 610, 0),           // 8: of no height: not listed
        BoxOf(kBlankLinePart, 610, 40),           // 9: ends the band
        BoxOf(kSubjectEndPart, 650, 10),          // 10
        BoxOf(kTitlePart, 700, 50),               // 11
        BoxOf(kReportPart, 750, 200, 1),          // 12: section 1
    };
    SectionBand band = document.SectionExtent(0);
    ASSERT_TRUE(band.found);
    EXPECT_EQ(band.page, 0);
    EXPECT_FLOAT_EQ(band.top, 100);
    EXPECT_FLOAT_EQ(band.bottom, 610);
    EXPECT_EQ(Listed(band), (std::vector<std::int32_t> { 1, 2, 3, 4, 5, 6, 7 }));

    band = document.SectionExtent(1);
    ASSERT_TRUE(band.found);
    EXPECT_FLOAT_EQ(band.top, 700);
    EXPECT_FLOAT_EQ(band.bottom, 950);
    EXPECT_EQ(Listed(band), (std::vector<std::int32_t> { 11, 12 }));

    EXPECT_FALSE(document.SectionExtent(2).found);
    EXPECT_FALSE(document.SectionExtent(-1).found);
}

TEST(SectionExtent, StopsAtAnotherPageAndAtBoxesOfAColumnSet)
{
    Document document;
    document.boxes = {
        BoxOf(kTitlePart, 2800, 50, -1, 0),       // 0: the page before
        BoxOf(kTitlePart, 100, 50, -1, 1, 3),     // 1: inside a column set
        BoxOf(kReportPart, 150, 200, 0, 1),       // 2: section 0, on page 1
        BoxOf(kGradesPart, 350, 40, -1, 1, 4),    // 3: inside another set
    };
    const SectionBand band = document.SectionExtent(0);
    ASSERT_TRUE(band.found);
    EXPECT_EQ(band.page, 1);
    EXPECT_FLOAT_EQ(band.top, 150);
    EXPECT_FLOAT_EQ(band.bottom, 350);
    EXPECT_EQ(Listed(band), (std::vector<std::int32_t> { 2 }));
}

TEST(SectionExtent, TheFirstBoxThatIsntSkippedAndOnlyBoxesWithAHeight)
{
    struct Case {
        const char* what;
        std::vector<Box> boxes;
        bool found;
        float top, bottom;
        std::int32_t page;
    };
    Box skipped = BoxOf(kReportPart, 100, 0, 0, 0);
    skipped.skipped = true;
    Box skippedTitle = BoxOf(kTitlePart, 900, 60, -1, 2);
    skippedTitle.skipped = true;
    const Case cases[] = {
        { "a skipped box gives way to the next of the section", { skipped, BoxOf(kGridPart, 400, 250, 0, 2) }, true, 400, 650, 2 },
        { "a skipped title is passed over but not shown", { skippedTitle, BoxOf(kReportPart, 960, 100, 0, 2) }, true, 960, 1060, 2 },
        { "a box of the section of no height", { BoxOf(kReportPart, 100, 0, 0, 0) }, false, 0, 0, 0 },
        { "only skipped boxes", { skipped }, false, 0, 0, 0 },
        { "a continuation isn't the section's own box", { BoxOf(kContinuationPart, 100, 300, 0, 1) }, false, 0, 0, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Document document;
        document.boxes = c.boxes;
        const SectionBand band = document.SectionExtent(0);
        EXPECT_EQ(band.found, c.found);
        if (!c.found || !band.found)
            continue;
        EXPECT_EQ(band.page, c.page);
        EXPECT_FLOAT_EQ(band.top, c.top);
        EXPECT_FLOAT_EQ(band.bottom, c.bottom);
    }
}

Part PartOf(std::int32_t kind, std::string text = {})
{
    Part part;
    part.kind = kind;
    part.text = std::move(text);
    return part;
}

Part ReportOf(std::int32_t minHeight)
{
    Part part = PartOf(kReportPart);
    part.minHeight = minHeight;
    return part;
}

TEST(SectionExtent, ASectionInAColumnSetBringsTheWholeSet)
{
    // A title and a report, then two columns of one report each, then another report.
    Style style;
    std::vector<Part> parts = { PartOf(kPageHeaderPart), PartOf(kTitlePart, "English"), ReportOf(300),
        PartOf(kColumnsPart, "-1,-1"), ReportOf(200), PartOf(kNextColumnPart), ReportOf(500), PartOf(kEndColumnsPart),
        ReportOf(250), PartOf(kPageFooterPart), PartOf(kPageGapPart) };
    std::vector<qm::Section> sections(4);
    Input input;
    input.style = &style;
    input.parts = &parts;
    input.sections = &sections;
    input.onScreen = false;
    qm::test::FixedMetrics metrics;
    const Document document = LayOut(input, metrics);

    // The boxes of each column's report.
    auto boxOf = [&](std::int32_t section) {
        for (size_t i = 0; i < document.boxes.size(); ++i)
            if (document.boxes[i].kind == kReportPart && document.boxes[i].section == section)
                return std::int32_t(i);
        return std::int32_t(-1);
    };
    const std::int32_t left = boxOf(1), right = boxOf(2);
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    ASSERT_NE(document.boxes[size_t(left)].columnSet, -1);

    // Either column's section shows the set from its top to its longest column's bottom.
    float top = 1e9f, bottom = 0;
    for (const Box& box : document.boxes)
        if (box.columnSet == document.boxes[size_t(left)].columnSet && box.height > 0 && !box.skipped) {
            top = std::min(top, box.y);
            bottom = std::max(bottom, box.y + box.height);
        }
    for (std::int32_t section : { 1, 2 }) {
        SCOPED_TRACE(section);
        const SectionBand band = document.SectionExtent(section);
        ASSERT_TRUE(band.found);
        EXPECT_FLOAT_EQ(band.top, top);
        EXPECT_FLOAT_EQ(band.bottom, bottom);
        EXPECT_NE(std::find(band.boxes.begin(), band.boxes.end(), left), band.boxes.end());
        EXPECT_NE(std::find(band.boxes.begin(), band.boxes.end(), right), band.boxes.end());
        EXPECT_GE(band.bottom - band.top, 500.0f) << "as tall as the longer column";
    }

    // The first section brings its title; the last stands alone under the set.
    const SectionBand first = document.SectionExtent(0);
    ASSERT_TRUE(first.found);
    EXPECT_EQ(document.boxes[size_t(first.boxes.front())].kind, kTitlePart);
    EXPECT_FLOAT_EQ(first.bottom, document.boxes[size_t(boxOf(0))].y + document.boxes[size_t(boxOf(0))].height);
    const SectionBand last = document.SectionExtent(3);
    ASSERT_TRUE(last.found);
    EXPECT_EQ(last.boxes, (std::vector<std::int32_t> { boxOf(3) }));
    EXPECT_GE(last.top, bottom);
}

}
