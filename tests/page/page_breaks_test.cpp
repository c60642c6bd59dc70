// Automatic page breaks: subjects that don't fit move whole to a new page, long reports go on
// over the page without losing or doubling a word, column sets move whole, empty subjects are
// left out; no page is left blank, and a break never moves what fitted on an earlier page.
#include "page/page_layout.h"

#include "support/fixed_metrics.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace qm::page;
using qm::test::FixedMetrics;

Part PartOf(std::int32_t kind, std::int32_t minHeight = 0)
{
    Part part;
    part.kind = kind;
    part.minHeight = minHeight;
    return part;
}

Part Surface(std::int32_t size)
{
    Part part = PartOf(kCustomSurfacePart);
    part.size = size;
    return part;
}

struct Breaks : ::testing::Test {
    Style style;
    std::vector<Part> parts;
    std::vector<qm::Section> sections;
    Input input;
    FixedMetrics metrics;

    Breaks()
    {
        input.style = &style;
        input.parts = &parts;
        input.sections = &sections;
        input.onScreen = false;
        input.autoPageBreaks = true;
        style.ofooter = style.efooter = style.oheader = style.eheader = "";
    }

    void Page(const std::vector<Part>& content)
    {
        parts.push_back(PartOf(kPageHeaderPart));
        parts.insert(parts.end(), content.begin(), content.end());
        parts.push_back(PartOf(kPageFooterPart));
        parts.push_back(PartOf(kPageGapPart));
    }
};

// A page holds something when a box other than its header, footer and page gap is drawn.
void ExpectNoBlankPage(const Document& document)
{
    for (const qm::page::Page& page : document.pages) {
        bool content = false;
        for (std::int32_t index : page.boxes) {
            const Box& box = document.boxes[static_cast<size_t>(index)];
            if (box.kind != kPageHeaderPart && box.kind != kPageFooterPart && !box.skipped && box.height > 0)
                content = true;
        }
        EXPECT_TRUE(content) << "page " << page.number << " is blank";
    }
}

TEST_F(Breaks, ASubjectThatDoesNotFitMovesWhole)
{
    style.subbreaks = false;
    Page({ Surface(2000), PartOf(kTitlePart), PartOf(kSubjectStartPart), PartOf(kReportPart, 800),
        PartOf(kSubjectEndPart) });
    sections.resize(1);
    Document document = LayOut(input, metrics);
    ASSERT_EQ(document.pages.size(), 2u);
    ASSERT_EQ(document.boxes.size(), 11u);
    EXPECT_EQ(document.boxes[2].kind, kPageFooterPart);
    EXPECT_TRUE(document.boxes[2].automatic);
    EXPECT_EQ(document.boxes[3].kind, kPageGapPart);
    EXPECT_TRUE(document.boxes[3].automatic);
    EXPECT_EQ(document.boxes[4].kind, kPageHeaderPart);
    EXPECT_TRUE(document.boxes[4].automatic);
    EXPECT_EQ(document.boxes[5].kind, kTitlePart);
    EXPECT_EQ(document.boxes[5].page, 1);
    EXPECT_FLOAT_EQ(document.boxes[5].y, 200);
    EXPECT_EQ(document.boxes[7].page, 1);
    EXPECT_FALSE(document.overflows);
    ExpectNoBlankPage(document);
}

// A subject taller than a page, already at the top of one, is not moved: moving it would only
// print a page with nothing on it.
TEST_F(Breaks, NoBlankPageBeforeASubjectAtTheTop)
{
    style.subbreaks = false;
    Page({ PartOf(kTitlePart), Surface(3000) });
    Document document = LayOut(input, metrics);
    EXPECT_EQ(document.pages.size(), 1u);
    EXPECT_TRUE(document.overflows);
    ExpectNoBlankPage(document);
}

// What runs over a later page never moves a title of an earlier page that fitted.
TEST_F(Breaks, TheLayoutsOwnPageEndsClearTheCandidate)
{
    Page({ Surface(100), PartOf(kTitlePart), Surface(100) });
    Page({ Surface(3000) });
    Document document = LayOut(input, metrics);
    EXPECT_EQ(document.boxes.size(), parts.size()) << "no break was inserted";
    EXPECT_EQ(document.boxes[2].kind, kTitlePart);
    EXPECT_EQ(document.boxes[2].page, 0);
    EXPECT_FLOAT_EQ(document.boxes[2].y, 300);
    EXPECT_EQ(document.pages.size(), 2u);
    ExpectNoBlankPage(document);
}

TEST_F(Breaks, ALongReportGoesOnOverThePageWordForWord)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += (i ? " w" : "w") + std::to_string(1000 + i);
    sections.resize(1);
    sections[0].text = text;
    for (int frame = 0; frame < 2; ++frame) {
        parts.clear();
        Part report = PartOf(kReportPart);
        report.frame = frame;
        Page({ PartOf(kTitlePart), PartOf(kSubjectStartPart), report, PartOf(kSubjectEndPart) });
        Document document = LayOut(input, metrics);
        EXPECT_GE(document.pages.size(), 3u);
        EXPECT_FALSE(document.overflows);
        ExpectNoBlankPage(document);
        std::string shown;
        std::uint64_t end = 0;
        int continuations = 0;
        for (const Box& box : document.boxes) {
            if (box.kind == kReportPart) {
                EXPECT_TRUE(box.skipped);
            }
            if (box.kind == kSubjectStartPart && box.automatic) {
                EXPECT_FLOAT_EQ(box.height, static_cast<float>(style.boxw + style.boxm));
            }
            if (box.kind != kContinuationPart)
                continue;
            ++continuations;
            EXPECT_TRUE(box.automatic);
            EXPECT_EQ(box.section, 0);
            EXPECT_LE(box.y + box.height, 2770.0f);
            for (const Span& span : box.spans) {
                if (span.filler)
                    continue;
                EXPECT_GE(span.sourceStart, end) << "no word twice";
                end = span.sourceEnd;
                shown += text.substr(span.sourceStart, span.sourceEnd - span.sourceStart);
            }
        }
        EXPECT_GE(continuations, 3);
        // Every word is shown once; only blanks that became fillers are missing.
        std::string words = text;
        std::erase(words, ' ');
        std::erase(shown, ' ');
        EXPECT_EQ(shown, words) << "frame " << frame;
        // A framed report ends each page with a subject end and starts the next with a start.
        if (frame) {
            for (size_t i = 0; i + 1 < document.boxes.size(); ++i) {
                if (document.boxes[i + 1].kind == kPageFooterPart && document.boxes[i + 1].automatic) {
                    EXPECT_EQ(document.boxes[i].kind, kSubjectEndPart);
                }
            }
        }
    }
}

// A raw block taller than a whole page goes on over the pages line by line, each of its
// lines still centred, and the text after it follows: every word shows once, in order.
TEST_F(Breaks, ARawBlockTallerThanAPageGoesOnOverThePages)
{
    std::string block;
    for (int i = 0; i < 280; ++i)
        block += (i ? "\n" : "") + ("r" + std::to_string(1000 + i)) + " s" + std::to_string(1000 + i);
    std::string text = "Before the block [raw,c]" + block + "[/raw] and after it the end";
    sections.resize(1);
    sections[0].text = text;
    std::vector<std::string> written;
    {
        std::string plain = text;
        for (std::string tag : { "[raw,c]", "[/raw]" })
            plain.replace(plain.find(tag), tag.size(), " ");
        std::istringstream words(plain);
        for (std::string word; words >> word;)
            written.push_back(word);
    }
    for (int frame = 0; frame < 2; ++frame) {
        parts.clear();
        Part report = PartOf(kReportPart);
        report.frame = frame;
        Page({ PartOf(kTitlePart), PartOf(kSubjectStartPart), report, PartOf(kSubjectEndPart) });
        Document document = LayOut(input, metrics);
        EXPECT_GE(document.pages.size(), 4u) << "frame " << frame;
        EXPECT_FALSE(document.overflows) << "frame " << frame;
        ExpectNoBlankPage(document);
        std::vector<std::string> shown;
        for (const Box& box : document.boxes) {
            if (box.kind != kContinuationPart)
                continue;
            EXPECT_LE(box.y + box.height, 2770.0f) << "frame " << frame;
            for (size_t i = 0; i < box.spans.size(); ++i) {
                const Span& span = box.spans[i];
                if (span.filler || span.lineBreak)
                    continue;
                std::istringstream words(span.text);
                for (std::string word; words >> word;)
                    shown.push_back(word);
                // A line of the block, "r..." and " s...", is centred between the text edges.
                if (span.text.starts_with('r') && i + 1 < box.spans.size()) {
                    float width = span.width + box.spans[i + 1].width;
                    float middle = (box.textLeft + box.textRight) / 2;
                    EXPECT_NEAR(span.x + width / 2, middle, 1.0f) << span.text << ", frame " << frame;
                }
            }
        }
        EXPECT_EQ(shown, written) << "frame " << frame;
    }
}

TEST_F(Breaks, ShortReportsAreNotSplitAtFirst)
{
    // Less than a tenth of the page: the subject moves instead.
    Page({ Surface(2500), PartOf(kTitlePart), PartOf(kReportPart, 250) });
    sections.resize(1);
    Document document = LayOut(input, metrics);
    ASSERT_EQ(document.pages.size(), 2u);
    EXPECT_EQ(document.boxes[5].kind, kTitlePart);
    EXPECT_EQ(document.boxes[5].page, 1);
    EXPECT_EQ(document.boxes[6].kind, kReportPart);
    EXPECT_FALSE(document.boxes[6].skipped);
}

TEST_F(Breaks, EmptySubjectsAreLeftOut)
{
    input.leaveOutEmpty = true;
    Page({ PartOf(kSubjectStartPart), PartOf(kTitlePart), PartOf(kReportPart), PartOf(kSubjectEndPart),
        PartOf(kSubjectStartPart), PartOf(kReportPart), PartOf(kSubjectEndPart), PartOf(kSubjectStartPart),
        PartOf(kReportPart, 300), PartOf(kSubjectEndPart) });
    sections.resize(3);
    sections[0].text = " \n ";
    sections[1].text = "Written";
    Document document = LayOut(input, metrics);
    std::vector<bool> skipped;
    for (const Box& box : document.boxes)
        skipped.push_back(box.skipped);
    EXPECT_EQ(skipped, (std::vector<bool> { false, true, true, true, true, false, false, false, false, false, false,
                           false, false }));
    input.leaveOutEmpty = false;
    for (const Box& box : LayOut(input, metrics).boxes)
        EXPECT_FALSE(box.skipped);
}

TEST_F(Breaks, ColumnSetsMoveWhole)
{
    Page({ Surface(2000), PartOf(kColumnsPart), Surface(300), PartOf(kNextColumnPart), Surface(700),
        PartOf(kEndColumnsPart) });
    Document document = LayOut(input, metrics);
    ASSERT_EQ(document.pages.size(), 2u);
    EXPECT_EQ(document.boxes[2].kind, kPageFooterPart);
    EXPECT_TRUE(document.boxes[2].automatic);
    EXPECT_EQ(document.boxes[5].kind, kColumnsPart);
    EXPECT_TRUE(document.boxes[5].columnsBroken);
    EXPECT_EQ(document.boxes[6].page, 1);
    EXPECT_FLOAT_EQ(document.boxes[6].y, 200);
    EXPECT_FALSE(document.overflows);

    // A title at the top of its page stays there: the set alone moves, and no page is blank.
    parts.clear();
    Page({ PartOf(kTitlePart), Surface(300), PartOf(kColumnsPart), Surface(2400), PartOf(kEndColumnsPart) });
    document = LayOut(input, metrics);
    ASSERT_EQ(document.pages.size(), 2u);
    EXPECT_EQ(document.boxes[1].kind, kTitlePart);
    EXPECT_EQ(document.boxes[1].page, 0);
    EXPECT_EQ(document.boxes[3].kind, kPageFooterPart);
    EXPECT_TRUE(document.boxes[3].automatic);
    ExpectNoBlankPage(document);

    // Too tall for any page: moved once, then it runs over.
    parts.clear();
    Page({ Surface(100), PartOf(kColumnsPart), Surface(3000), PartOf(kEndColumnsPart) });
    document = LayOut(input, metrics);
    EXPECT_EQ(document.pages.size(), 2u);
    EXPECT_TRUE(document.overflows);
    ExpectNoBlankPage(document);
}

}
