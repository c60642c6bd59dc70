// Text flow of the pieces that are more than words: pictures put in by markup (the logo, a
// named picture, the portrait), signatures, raw blocks with their own lines and alignment,
// small tables written in a tag, and right-to-left text. Measured with fixed figures; the
// last tests lay whole reports out and keep them as golden documents.
#include "page/composer.h"

#include "support/fixed_metrics.h"
#include "support/golden_document.h"
#include "text/markup.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace qm::page;
using qm::test::FixedMetrics;

Part PartOf(std::int32_t kind)
{
    Part part;
    part.kind = kind;
    return part;
}

// Report and grid text at 5 points: 20 per em, 10 a byte, 25 a line.
struct FlowExtras : ::testing::Test {
    Style style;
    std::vector<Part> parts { PartOf(kPageHeaderPart), PartOf(kReportPart), PartOf(kPageFooterPart),
        PartOf(kPageGapPart) };
    int reportBox = 1;
    std::vector<qm::Section> sections { qm::Section {} };
    qm::Pupil pupil;
    Input input;
    FixedMetrics metrics;
    std::vector<Piece> pieces;
    std::vector<Span> spans;

    FlowExtras()
    {
        style.fonts[kReportFont].size = 5;
        style.fonts[kGridTextFont].size = 5;
        input.style = &style;
        input.parts = &parts;
        input.sections = &sections;
        input.onScreen = false;
        input.placeholder = "demo";
        pupil.forename = "Ann";
        input.context.pupil = &pupil;
    }

    FlowResult Run(const std::string& text, float left, float right, float limit = 0, std::int64_t first = 0,
        bool measureOnly = false)
    {
        sections[0].text = text;
        pieces.clear();
        spans.clear();
        Composer composer(input, style, metrics);
        composer.BuildBoxes();
        PieceSink sink { &pieces, &spans, reportBox, 0 };
        return composer.FlowText(reportBox, *composer.BoxPieces(reportBox), first, 0, left, right, kReportFont, 0,
            0xFFFFFF, true, measureOnly, limit, &sink);
    }

    // The index of the first parsed piece of the text whose text is `text`.
    std::int64_t PieceIndex(const std::string& source, const std::string& text)
    {
        sections[0].text = source;
        Composer composer(input, style, metrics);
        composer.BuildBoxes();
        const std::vector<TextPiece>& parsed = *composer.BoxPieces(reportBox);
        for (size_t i = 0; i < parsed.size(); ++i) {
            if (parsed[i].text == text)
                return static_cast<std::int64_t>(i);
        }
        return -1;
    }

    std::vector<const Piece*> OfKind(std::uint8_t kind) const
    {
        std::vector<const Piece*> found;
        for (const Piece& piece : pieces) {
            if (piece.kind == kind)
                found.push_back(&piece);
        }
        return found;
    }
    std::vector<const Piece*> Texts() const { return OfKind(kTextPiece); }
    const Piece* TextOf(const std::string& text) const
    {
        for (const Piece& piece : pieces) {
            if (piece.kind == kTextPiece && piece.text == text)
                return &piece;
        }
        return nullptr;
    }
};

// [SECTION] Pictures

TEST_F(FlowExtras, PicturesTakeTheirSizeAndTheWidthATagAsks)
{
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::pair<float, float>>> registered;
        const char* key; // nullptr: nothing drawn
        float width, height;
    } const cases[] = {
        { "[logo]", { { "logo", { 100, 50 } } }, "logo", 100, 50 },
        { "[Logo]", { { "logo", { 10.4f, 10.6f } } }, "logo", 10, 11 }, // whole numbers
        { "[image,,Crest ]", { { "image:crest", { 60, 30 } } }, "image:crest", 60, 30 },
        { "[image,40,crest]", { { "image:crest", { 200, 100 } } }, "image:crest", 40, 20 },
        { "[image, 50% ,crest]", { { "image:crest", { 200, 100 } } }, "image:crest", 850, 425 },
        { "[image,0,crest]", { { "image:crest", { 200, 100 } } }, "image:crest", 200, 100 },
        { "[image,-5%,crest]", { { "image:crest", { 200, 100 } } }, "image:crest", 200, 100 },
        { "[logo,30]", { { "logo", { 200, 0 } } }, nullptr, 0, 0 },
        { "[logo,30]", { { "logo", { 0, 100 } } }, nullptr, 0, 0 },
        // Missing pictures: the placeholder, or 256 x 256 when it has no size either.
        { "[logo]", {}, "demo", 256, 256 },
        { "[logo]", { { "demo", { 30, 20 } } }, "demo", 30, 20 },
        { "[image,,lost]", { { "logo", { 30, 20 } } }, "demo", 256, 256 },
        { "[portrait]", {}, nullptr, 0, 0 },
        { "[portrait]", { { "portrait", { 80, 100 } } }, "portrait", 80, 100 },
        // A size from the text stays within what a layout may hold, keeping its proportions.
        { "[logo,100000000]", { { "logo", { 200, 100 } } }, "logo", 42000, 21000 },
        { "[image,100000000%,crest]", { { "image:crest", { 100, 200 } } }, "image:crest", 21000, 42000 },
        { "[image,99999999999999999999%,crest]", { { "image:crest", { 200, 100 } } }, "image:crest", 42000, 21000 },
    };
    for (const Case& c : cases) {
        metrics.pictures.clear();
        for (const auto& [key, size] : c.registered)
            metrics.pictures[key] = size;
        FlowResult result = Run(c.text, 0, 1700);
        std::vector<const Piece*> pictures = OfKind(kPicturePiece);
        if (!c.key) {
            EXPECT_TRUE(pictures.empty()) << c.text;
            EXPECT_FLOAT_EQ(result.x, 0) << c.text;
            continue;
        }
        ASSERT_EQ(pictures.size(), 1u) << c.text;
        EXPECT_EQ(pictures[0]->text, c.key) << c.text;
        EXPECT_FLOAT_EQ(pictures[0]->x, 0) << c.text;
        EXPECT_FLOAT_EQ(pictures[0]->y, 0) << c.text << ": the picture's top is the line's top";
        EXPECT_FLOAT_EQ(pictures[0]->a, c.width) << c.text;
        EXPECT_FLOAT_EQ(pictures[0]->b, c.height) << c.text;
        EXPECT_FLOAT_EQ(result.x, c.width) << c.text;
        EXPECT_FLOAT_EQ(result.y, std::max(25.0f, c.height)) << c.text;
        ASSERT_EQ(spans.size(), 1u) << c.text;
        EXPECT_TRUE(spans[0].atomic) << c.text;
        EXPECT_TRUE(spans[0].text.empty()) << c.text;
        EXPECT_FLOAT_EQ(spans[0].width, c.width) << c.text;
        EXPECT_FLOAT_EQ(spans[0].height, c.height) << c.text;
    }
    // A missing portrait keeps the tag's place with an empty span.
    metrics.pictures.clear();
    Run("[portrait]", 0, 1700);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_TRUE(spans[0].atomic);
    EXPECT_FLOAT_EQ(spans[0].width, 0);
}

TEST_F(FlowExtras, APercentageIsOfTheRoomLeftOnTheLine)
{
    metrics.pictures["image:crest"] = { 200, 100 };
    Run("abcdefghij[image,50%,crest]", 100, 1100);
    std::vector<const Piece*> pictures = OfKind(kPicturePiece);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_FLOAT_EQ(pictures[0]->x, 200);
    EXPECT_FLOAT_EQ(pictures[0]->a, 450);
    EXPECT_FLOAT_EQ(pictures[0]->b, 225);
    // Past the right edge there is no room to take a share of: the picture keeps its size.
    // Symbols never wrap, so five of them, each a line high, end past the edge.
    Run("[smile][smile][smile][smile][smile][image,50%,crest]", 0, 100);
    pictures = OfKind(kPicturePiece);
    ASSERT_EQ(pictures.size(), 6u);
    EXPECT_EQ(pictures[5]->text, "image:crest");
    EXPECT_FLOAT_EQ(pictures[5]->x, 125);
    EXPECT_FLOAT_EQ(pictures[5]->a, 200);
}

TEST_F(FlowExtras, APictureTallerThanTheLineMakesTheLineDeeper)
{
    metrics.pictures["logo"] = { 40, 100 };
    FlowResult result = Run("a [logo] b\nc", 0, 1000);
    std::vector<const Piece*> pictures = OfKind(kPicturePiece);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_FLOAT_EQ(pictures[0]->x, 20);
    EXPECT_FLOAT_EQ(pictures[0]->y, 0);
    ASSERT_NE(TextOf(" b"), nullptr);
    EXPECT_FLOAT_EQ(TextOf(" b")->x, 60);
    EXPECT_FLOAT_EQ(TextOf(" b")->y, 75) << "the rest of the line stands at the picture's bottom";
    ASSERT_NE(TextOf("c"), nullptr);
    EXPECT_FLOAT_EQ(TextOf("c")->y, 100) << "the next line starts one line below the picture's bottom";
    EXPECT_FLOAT_EQ(result.y, 125);

    // A picture lower than the line leaves it as it is: the rest of the line stays on it and
    // the next line doesn't run into it.
    metrics.pictures["logo"] = { 40, 10 };
    result = Run("a [logo] b\nc", 0, 1000);
    pictures = OfKind(kPicturePiece);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_FLOAT_EQ(pictures[0]->y, 0);
    EXPECT_FLOAT_EQ(pictures[0]->b, 10);
    ASSERT_NE(TextOf(" b"), nullptr);
    EXPECT_FLOAT_EQ(TextOf(" b")->y, 0);
    ASSERT_NE(TextOf("c"), nullptr);
    EXPECT_FLOAT_EQ(TextOf("c")->y, 25);
    EXPECT_FLOAT_EQ(result.y, 50);
}

TEST_F(FlowExtras, PicturesMoveByTheirOffsets)
{
    struct OffsetMetrics : FixedMetrics {
        void PictureOffset(std::string_view key, float& x, float& y) override
        {
            x = key == "logo" ? 7 : 0;
            y = key == "logo" ? -3 : 0;
        }
    } offsets;
    offsets.pictures["logo"] = { 40, 40 };
    sections[0].text = "ab[logo]";
    Composer composer(input, style, offsets);
    composer.BuildBoxes();
    PieceSink sink { &pieces, &spans, 1, 0 };
    composer.FlowText(1, *composer.BoxPieces(1), 0, 0, 0, 1000, kReportFont, 0, 0xFFFFFF, true, false, 0, &sink);
    std::vector<const Piece*> pictures = OfKind(kPicturePiece);
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_FLOAT_EQ(pictures[0]->x, 27);
    EXPECT_FLOAT_EQ(pictures[0]->y, -3);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_FLOAT_EQ(spans[1].x, 20) << "the span is where the picture belongs";
}

// [SECTION] Signatures

TEST_F(FlowExtras, SignaturesStandOnTheLineAndTakeNoRoom)
{
    metrics.pictures = {
        { "signature:teacher", { 60, 36 } },
        { "signature:teacher:1", { 50, 18 } },
        { "signature:teacher:3", { 10, 9 } },
        { "signature:teacher:8", { 10, 9 } }, // only eight teachers sign
        { "signature:head", { 40, 27 } },
        { "signature:head:1", { 40, 27 } },
        { "signature:deputy", { 30, 27 } },
    };
    struct Drawn {
        std::string key;
        float x, y;
    };
    struct Case {
        const char* text;
        std::vector<Drawn> drawn;
    } const cases[] = {
        { "ab[signature,teacher] x",
            { { "signature:teacher", 20, 5 }, { "signature:teacher:1", 80, 15 }, { "signature:teacher:3", 130, 20 } } },
        { "ab[signature]", { { "signature:teacher", 20, 5 }, { "signature:teacher:1", 80, 15 },
                               { "signature:teacher:3", 130, 20 } } },
        { "ab[signature, Head ]", { { "signature:head", 20, 10 } } },
        { "ab[signature,headteacher]", { { "signature:head", 20, 10 } } },
        { "ab[signature,deputyhead]", { { "signature:deputy", 20, 10 } } },
        { "ab[signature,assistant]", {} },
    };
    for (const Case& c : cases) {
        FlowResult result = Run(c.text, 0, 1000);
        std::vector<const Piece*> pictures = OfKind(kPicturePiece);
        ASSERT_EQ(pictures.size(), c.drawn.size()) << c.text;
        for (size_t i = 0; i < pictures.size(); ++i) {
            EXPECT_EQ(pictures[i]->text, c.drawn[i].key) << c.text;
            EXPECT_FLOAT_EQ(pictures[i]->x, c.drawn[i].x) << c.text;
            EXPECT_FLOAT_EQ(pictures[i]->y, c.drawn[i].y) << c.text;
        }
        EXPECT_FLOAT_EQ(result.y, 25) << c.text;
        ASSERT_GE(spans.size(), 2u) << c.text;
        EXPECT_TRUE(spans[1].atomic) << c.text;
        EXPECT_FLOAT_EQ(spans[1].x, 20) << c.text;
        EXPECT_FLOAT_EQ(spans[1].width, 0) << c.text;
    }
    // The text after the tag starts where the tag was.
    Run("ab[signature,teacher] x", 0, 1000);
    ASSERT_NE(TextOf(" x"), nullptr);
    EXPECT_FLOAT_EQ(TextOf(" x")->x, 20);
    EXPECT_FLOAT_EQ(TextOf(" x")->y, 0);
}

TEST_F(FlowExtras, NoSignaturesInTheBoxOfAHiddenSubject)
{
    Part title = PartOf(kTitlePart);
    title.subject = 7;
    parts = { PartOf(kPageHeaderPart), title, PartOf(kReportPart), PartOf(kPageFooterPart), PartOf(kPageGapPart) };
    reportBox = 2;
    SectionVisibility visibility;
    visibility.subjects = { 7 };
    input.visibility = &visibility;
    input.visibilityMode = 1;
    metrics.pictures["signature:head"] = { 40, 27 };
    Run("[signature,head]", 0, 1000);
    EXPECT_TRUE(OfKind(kPicturePiece).empty());
    EXPECT_EQ(spans.size(), 1u) << "the tag keeps its place";
    input.visibilityMode = 0;
    Run("[signature,head]", 0, 1000);
    EXPECT_EQ(OfKind(kPicturePiece).size(), 1u);
}

// [SECTION] Raw blocks

TEST_F(FlowExtras, RawBlocksLineUpEachLineOnItsOwn)
{
    struct Line {
        const char* text;
        float x, y;
    };
    struct Case {
        const char* text;
        float right;
        std::vector<Line> lines;
        float endY;
    } const cases[] = {
        // Centred: each line on its own width, the blanks at its end not counted.
        { "[raw,c]ab  \ncdef[/raw]", 200, { { "ab", 90, 0 }, { "cdef", 80, 25 } }, 50 },
        { "[raw,r]ab\ncdef  [/raw]", 200, { { "ab", 180, 0 }, { "cdef", 160, 25 } }, 50 },
        // Every line of a block starts at the block's own x.
        { "xy [raw]ab\ncd[/raw]", 200, { { "xy", 0, 0 }, { "ab", 30, 0 }, { "cd", 30, 25 } }, 50 },
        { "xy [raw,c]ab\ncd[/raw]", 200, { { "ab", 105, 0 }, { "cd", 105, 25 } }, 50 },
        // A word that would make the line wider than the room starts the next without its blank.
        { "[raw]aaaa bbbb cccc[/raw]", 100, { { "aaaa", 0, 0 }, { " bbbb", 40, 0 }, { "cccc", 0, 25 } }, 50 },
        { "[raw]a    b[/raw]", 200, { { "a", 0, 0 }, { " b", 40, 0 } }, 25 },
        // A carriage return ends a line, and with a line feed after it, ends it only once.
        { "[raw]ab\r\ncd\ref[/raw]", 200, { { "ab", 0, 0 }, { "cd", 0, 25 }, { "ef", 0, 50 } }, 75 },
        // The flow goes on on the block's last line at the x it had before the block.
        { "xy[raw]ab\ncd[/raw] z", 200, { { "ab", 20, 0 }, { "cd", 20, 25 }, { " z", 20, 25 } }, 50 },
        { "[raw]ab\n[/raw]z", 200, { { "ab", 0, 0 }, { "z", 0, 25 } }, 50 },
    };
    for (const Case& c : cases) {
        FlowResult result = Run(c.text, 0, c.right);
        for (const Line& line : c.lines) {
            const Piece* text = TextOf(line.text);
            ASSERT_NE(text, nullptr) << c.text << ": " << line.text;
            EXPECT_FLOAT_EQ(text->x, line.x) << c.text << ": " << line.text;
            EXPECT_FLOAT_EQ(text->y, line.y) << c.text << ": " << line.text;
        }
        EXPECT_FLOAT_EQ(result.y, c.endY) << c.text;
        EXPECT_EQ(result.next, -1) << c.text;
        for (const Piece* text : Texts())
            EXPECT_EQ(text->text.find_first_of("\r\n"), std::string::npos) << c.text << ": line ends aren't shown";
    }
}

TEST_F(FlowExtras, ARawBlockIsOneUnitForTheCaret)
{
    // The block's words aren't its source byte for byte (the tag is around them, lines are
    // cut), so each span stands for the whole tag.
    Run("ab [raw,c]x y\nz[/raw]", 0, 200);
    std::vector<const Span*> raw;
    for (const Span& span : spans) {
        if (span.sourceStart == 3)
            raw.push_back(&span);
    }
    ASSERT_EQ(raw.size(), 3u);
    for (const Span* span : raw) {
        EXPECT_TRUE(span->atomic) << span->text;
        EXPECT_EQ(span->sourceEnd, 21u) << span->text;
    }
    EXPECT_EQ(raw[0]->text, "x");
    EXPECT_EQ(raw[1]->text, " y");
    EXPECT_EQ(raw[2]->text, "z");
}

TEST_F(FlowExtras, ARawBlockThatDoesNotFitMovesWholeToTheNextContinuation)
{
    std::string text = "aa\n[raw] b\nc\nd[/raw] e";
    FlowResult whole = Run(text, 0, 100);
    EXPECT_FLOAT_EQ(whole.y, 100);
    FlowResult first = Run(text, 0, 100, 80);
    EXPECT_FLOAT_EQ(first.y, 50);
    std::int64_t block = PieceIndex(text, " b");
    ASSERT_GE(block, 0);
    EXPECT_EQ(first.next, block) << "the flow stops before the block";
    EXPECT_EQ(TextOf(" b"), nullptr);
    EXPECT_EQ(TextOf("c"), nullptr);

    // The next continuation shows the block whole, its first line's blank kept, and goes on.
    FlowResult rest = Run(text, 0, 100, 1000, first.next);
    EXPECT_EQ(rest.next, -1);
    ASSERT_NE(TextOf(" b"), nullptr);
    EXPECT_FLOAT_EQ(TextOf(" b")->y, 0);
    ASSERT_NE(TextOf("c"), nullptr);
    EXPECT_FLOAT_EQ(TextOf("c")->y, 25);
    ASSERT_NE(TextOf("d"), nullptr);
    EXPECT_FLOAT_EQ(TextOf("d")->y, 50);
    ASSERT_NE(TextOf(" e"), nullptr);
    EXPECT_FLOAT_EQ(TextOf(" e")->x, 0);
    for (const Span& span : spans) {
        if (span.text != " e") {
            EXPECT_EQ(span.sourceStart, 3u) << span.text << ": the block keeps its source range";
        }
    }
}

// A block taller than a whole page would fit on no later page either: when it is the first
// thing of a continuation it is cut at the line that passes the limit, and the next one goes
// on with the rest of it as the same block.
TEST_F(FlowExtras, ARawBlockTallerThanAPageIsCutAtALine)
{
    // A continuation on a page of its own has 2970 - 1400 - 1400 = 170.
    style.top = 1400;
    style.bottom = 1400;
    struct Shown {
        const char* text;
        float x, y;
    };
    struct Case {
        const char* what;
        const char* text;
        const char* from; // the piece the flow starts at; nullptr for the first
        float limit;
        std::vector<Shown> shown;
        std::vector<const char*> hidden;
        const char* next; // the piece it stops at; nullptr when it lays all out
        float endY;
    } const cases[] = {
        { "the lines that fit, the wrapped word starting the next line",
            "[raw,c]aaaa bbbb cccc\nd\ne\nf\ng\nh\ni[/raw] z", nullptr, 100,
            { { "aaaa", 5, 0 }, { " bbbb", 45, 0 }, { "cccc", 30, 25 }, { "d", 45, 50 }, { "e", 45, 75 } },
            { "f", " z" }, "f", 100 },
        { "a continuation at a word that started a line goes on without its blank",
            "[raw,c]aaaa bbbb cccc\nd\ne\nf\ng\nh\ni[/raw] z", " cccc", 1000,
            { { "cccc", 30, 0 }, { "d", 45, 25 }, { "i", 45, 150 }, { " z", 0, 150 } }, { "aaaa", " cccc" },
            nullptr, 175 },
        { "the rest of a block, still too tall, is cut again",
            "[raw,c]aaaa bbbb cccc\nd\ne\nf\ng\nh\ni[/raw] z", " cccc", 50,
            { { "cccc", 30, 0 }, { "d", 45, 25 } }, { "e", " z" }, "e", 50 },
        { "a block a whole page holds moves whole", "[raw]a\nb\nc\nd[/raw]", nullptr, 50, {}, { "a" }, "a",
            25 },
        { "a block after other text moves whole, however tall",
            "x\n[raw]a\nb\nc\nd\ne\nf\ng\nh[/raw]", nullptr, 100, { { "x", 0, 0 } }, { "a" }, "a", 50 },
        { "at least the first line", "[raw]a\nb\nc\nd\ne\nf\ng\nh[/raw]", nullptr, 10, { { "a", 0, 0 } },
            { "b" }, "b", 25 },
        { "the empty line after a last line feed leaves nothing over", "[raw]a\nb\nc\nd\ne\nf\ng\n[/raw]",
            nullptr, 175, { { "g", 0, 150 } }, {}, nullptr, 175 },
    };
    for (const Case& c : cases) {
        std::int64_t first = 0;
        if (c.from) {
            first = PieceIndex(c.text, c.from);
            ASSERT_GE(first, 0) << c.what;
        }
        FlowResult result = Run(c.text, 0, 100, c.limit, first);
        for (const Shown& shown : c.shown) {
            const Piece* text = TextOf(shown.text);
            ASSERT_NE(text, nullptr) << c.what << ": " << shown.text;
            EXPECT_FLOAT_EQ(text->x, shown.x) << c.what << ": " << shown.text;
            EXPECT_FLOAT_EQ(text->y, shown.y) << c.what << ": " << shown.text;
        }
        for (const char* hidden : c.hidden)
            EXPECT_EQ(TextOf(hidden), nullptr) << c.what << ": " << hidden;
        EXPECT_EQ(result.next, c.next ? PieceIndex(c.text, c.next) : -1) << c.what;
        EXPECT_FLOAT_EQ(result.y, c.endY) << c.what;
        // Each part of a cut block is the whole tag for the caret.
        for (const Span& span : spans) {
            if (span.atomic) {
                EXPECT_EQ(span.sourceStart, std::string_view(c.text).find("[raw")) << c.what << ": " << span.text;
            }
        }
    }
}

TEST_F(FlowExtras, MeasuringForAlignmentTakesARawBlockAsWords)
{
    // A right-aligned tag measures what follows it; a raw block there counts as its words.
    Run("[r][raw]abc[/raw]", 0, 200);
    ASSERT_NE(TextOf("abc"), nullptr);
    EXPECT_FLOAT_EQ(TextOf("abc")->x, 170);
}

// [SECTION] Small tables

TEST_F(FlowExtras, ASmallTablePutsItsCellsRowByRow)
{
    style.fonts[kGridTextFont].colour = 0x224466;
    FlowResult result = Run("[grid,,,,2,2,a|b|c|Dd]\nx", 0, 200);
    struct Cell {
        const char* text;
        float x, y;
    } const cells[] = { { "a", 45, 0 }, { "b", 145, 0 }, { "c", 45, 25 }, { "Dd", 140, 25 } };
    for (const Cell& cell : cells) {
        const Piece* text = TextOf(cell.text);
        ASSERT_NE(text, nullptr) << cell.text;
        EXPECT_FLOAT_EQ(text->x, cell.x) << cell.text;
        EXPECT_FLOAT_EQ(text->y, cell.y) << cell.text;
        EXPECT_EQ(text->colour, 0x224466u) << cell.text;
    }
    // After the line break that follows the table, the next line's top is the table's bottom.
    ASSERT_NE(TextOf("x"), nullptr);
    EXPECT_FLOAT_EQ(TextOf("x")->y, 50);
    EXPECT_FLOAT_EQ(TextOf("x")->x, 0);
    EXPECT_FLOAT_EQ(result.y, 75);

    struct Line {
        float x1, y1, x2, y2;
    } const lines[] = {
        { 0, 0, 200, 0 }, { 0, 0, 0, 25 }, { 100, 0, 100, 25 }, { 200, 0, 200, 25 },
        { 0, 25, 200, 25 }, { 0, 25, 0, 50 }, { 100, 25, 100, 50 }, { 200, 25, 200, 50 },
        { 0, 50, 200, 50 },
    };
    std::vector<const Piece*> drawn = OfKind(kLinePiece);
    ASSERT_EQ(drawn.size(), std::size(lines));
    for (size_t i = 0; i < drawn.size(); ++i) {
        EXPECT_FLOAT_EQ(drawn[i]->x, lines[i].x1) << i;
        EXPECT_FLOAT_EQ(drawn[i]->y, lines[i].y1) << i;
        EXPECT_FLOAT_EQ(drawn[i]->a, lines[i].x2) << i;
        EXPECT_FLOAT_EQ(drawn[i]->b, lines[i].y2) << i;
        EXPECT_FLOAT_EQ(drawn[i]->thickness, 2) << i;
        EXPECT_EQ(drawn[i]->colour, 0x224466u) << i;
    }
    ASSERT_GE(spans.size(), 1u);
    EXPECT_TRUE(spans[0].atomic);
    EXPECT_FLOAT_EQ(spans[0].width, 0);
}

TEST_F(FlowExtras, ASmallTableSpansFromTheTagToTheRightEdge)
{
    // Three columns from x = 50 to 350; missing cells are empty; the text goes on on the
    // table's last row, where the tag was.
    FlowResult result = Run("abcde[grid,,,,3,1,p|q] z", 0, 350);
    ASSERT_NE(TextOf("p"), nullptr);
    EXPECT_FLOAT_EQ(TextOf("p")->x, 95);
    ASSERT_NE(TextOf("q"), nullptr);
    EXPECT_FLOAT_EQ(TextOf("q")->x, 195);
    EXPECT_EQ(Texts().size(), 4u);
    ASSERT_NE(TextOf(" z"), nullptr);
    EXPECT_FLOAT_EQ(TextOf(" z")->x, 50);
    EXPECT_FLOAT_EQ(TextOf(" z")->y, 0);
    EXPECT_FLOAT_EQ(result.y, 25);
}

TEST_F(FlowExtras, ASmallTableKeepsToThirtyColumnsAndRows)
{
    // Columns and rows come from the section's text; a tag asking for a hundred million of
    // each is a grid section's thirty by thirty, and one asking for none is one by one.
    struct Case {
        const char* text;
        int columns, rows;
    } const cases[] = {
        { "[grid,,,,100000000,100000000,a]", 30, 30 },
        { "[grid,,,,31,2,a]", 30, 2 },
        { "[grid,,,,0,-4,a]", 1, 1 },
        { "[grid]", 1, 1 },
    };
    for (const Case& c : cases) {
        FlowResult result = Run(c.text, 0, 3000);
        EXPECT_EQ(OfKind(kLinePiece).size(), static_cast<size_t>(c.rows * (c.columns + 2) + 1)) << c.text;
        EXPECT_FLOAT_EQ(result.y, 25.0f * static_cast<float>(c.rows)) << c.text;
    }
    // Without a sink the rows still count.
    sections[0].text = "[grid,,,,100000000,100000000,a]";
    Composer composer(input, style, metrics);
    composer.BuildBoxes();
    FlowResult measured = composer.FlowText(1, *composer.BoxPieces(1), 0, 0, 0, 3000, kReportFont, 0, 0xFFFFFF,
        true, false, 0, nullptr);
    EXPECT_FLOAT_EQ(measured.y, 750);
}

// [SECTION] Right to left

TEST_F(FlowExtras, RightToLeftWordsGoLeftwardsFromTheRightEdge)
{
    struct Word {
        const char* text;
        float x, y;
    };
    struct Case {
        const char* text;
        std::vector<Word> words;
    } const cases[] = {
        { "[r,reverse]one two", { { "one", 170, 0 }, { "two", 130, 0 } } },
        { "[r, Reverse ]one", { { "one", 170, 0 } } },
        // Punctuation after a word goes before it, in the same order.
        { "[r,reverse]word., x", { { ".,word", 140, 0 }, { "x", 120, 0 } } },
        { "[r,reverse]is it?", { { "is", 180, 0 }, { "?it", 140, 0 } } },
        { "[r,reverse]ab\xD8\x8C", { { "\xD8\x8C" "ab", 160, 0 } } },
        { "[r,reverse]ab.\xD8\x8C", { { "\xD8\x8C" "ab.", 150, 0 } } },
        // A text of punctuation alone stays as it is.
        { "[r,reverse]a ... !?", { { "a", 190, 0 }, { "...", 150, 0 }, { "!?", 120, 0 } } },
        { "[r,reverse].", { { ".", 190, 0 } } },
        // A word that would pass the left edge starts the next line at the right edge.
        { "[r,reverse]aaaaaaa bbbbbbb cccccc", { { "aaaaaaa", 130, 0 }, { "bbbbbbb", 50, 0 }, { "cccccc", 140, 25 } } },
        { "[r,reverse]aaaaaaaaaaaaaaaaaaaaaaaaa", { { "aaaaaaaaaaaaaaaaaaaaaaaaa", -50, 0 } } },
        // A line break goes back to the right edge; the end of alignment ends the mode.
        { "[r,reverse]ab\ncd", { { "ab", 180, 0 }, { "cd", 180, 25 } } },
        { "[r,reverse]ab[/r]\ncd", { { "ab", 180, 0 }, { "cd", 0, 25 } } },
        { "[r,reverse]ab[/r] cd", { { "ab", 180, 0 }, { "cd", 0, 25 } } },
    };
    for (const Case& c : cases) {
        Run(c.text, 0, 200);
        std::vector<const Piece*> texts = Texts();
        ASSERT_EQ(texts.size(), c.words.size()) << c.text;
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i]->text, c.words[i].text) << c.text;
            EXPECT_FLOAT_EQ(texts[i]->x, c.words[i].x) << c.text << ": " << c.words[i].text;
            EXPECT_FLOAT_EQ(texts[i]->y, c.words[i].y) << c.text << ": " << c.words[i].text;
        }
    }
}

TEST_F(FlowExtras, RightToLeftSpansAreOneUnitForTheCaret)
{
    // What shows isn't the source byte for byte, so each word's span stands for its source
    // whole: the caret goes before or after it.
    Run("[r,reverse]one two.", 0, 200);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_FLOAT_EQ(spans[0].x, 200) << "the tag's span is at the right edge";
    EXPECT_TRUE(spans[0].atomic);
    struct Expected {
        const char* text;
        float x, width;
        std::uint64_t start, end;
    } const expected[] = { { "one", 170, 30, 11, 14 }, { ".two", 120, 40, 14, 19 } };
    for (size_t i = 0; i < std::size(expected); ++i) {
        const Span& span = spans[i + 1];
        EXPECT_EQ(span.text, expected[i].text);
        EXPECT_FLOAT_EQ(span.x, expected[i].x) << span.text;
        EXPECT_FLOAT_EQ(span.width, expected[i].width) << span.text;
        EXPECT_EQ(span.sourceStart, expected[i].start) << span.text;
        EXPECT_EQ(span.sourceEnd, expected[i].end) << span.text;
        EXPECT_TRUE(span.atomic) << span.text;
        EXPECT_FALSE(span.filler) << span.text;
    }
}

TEST_F(FlowExtras, RightToLeftStopsAtAHeightLimitAtTheRightEdge)
{
    std::string text = "[r,reverse]aaaaaaa bbbbbbb cccccc dd";
    FlowResult first = Run(text, 0, 200, 40);
    EXPECT_FLOAT_EQ(first.y, 25);
    EXPECT_FLOAT_EQ(first.x, 200);
    EXPECT_EQ(first.next, PieceIndex(text, " cccccc"));
    EXPECT_EQ(Texts().size(), 2u);
}

// [SECTION] Whole reports

struct FlowGolden : FlowExtras {
    Document LayOutReport(const std::string& text)
    {
        style.fonts[kReportFont].size = 10;
        style.fonts[kGridTextFont].size = 9;
        style.fonts[kGridTextFont].colour = 0x205080;
        parts = { PartOf(kPageHeaderPart), PartOf(kReportPart), PartOf(kPageFooterPart), PartOf(kPageGapPart) };
        sections[0].text = text;
        return LayOut(input, metrics);
    }
};

TEST_F(FlowGolden, PictureAndSignatureInsideText)
{
    metrics.pictures = { { "logo", { 300, 150 } }, { "image:crest", { 200, 100 } },
        { "signature:teacher", { 270, 90 } }, { "signature:teacher:1", { 180, 90 } }, { "portrait", { 120, 160 } } };
    Document document = LayOutReport(
        "Our school [logo] crest: [image,25%,crest] and a portrait [portrait] in a line.\n"
        "Signed: [signature,teacher]________________ Head: [signature,head]________________\n"
        "The end.");
    ASSERT_EQ(document.pages.size(), 1u);
    qm::test::ExpectMatchesGolden(document, "text_flow_pictures_signatures");
}

TEST_F(FlowGolden, SmallTable)
{
    Document document = LayOutReport("Attendance this term:\n[grid,,,,3,2,Term|Days|Late|Autumn|64|2]\nWell done.");
    ASSERT_EQ(document.pages.size(), 1u);
    qm::test::ExpectMatchesGolden(document, "text_flow_small_table");
}

TEST_F(FlowGolden, RightToLeftSection)
{
    Document document = LayOutReport(
        "[r,reverse]one two three, four five. six seven eight nine ten eleven twelve thirteen fourteen fifteen "
        "sixteen seventeen eighteen nineteen twenty?[/r]\nand back to the left.");
    ASSERT_EQ(document.pages.size(), 1u);
    qm::test::ExpectMatchesGolden(document, "text_flow_right_to_left");
}

}
