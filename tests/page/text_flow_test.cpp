// Text flow: a box's text into pieces and lines: words with their leading blank, fillers at
// the ends of lines, tabs, alignment, page numbers, symbols, font tags, the marks of names,
// alternatives and spelling on screen, and continuations that stop at a height.
#include "page/composer.h"

#include "support/fixed_metrics.h"
#include "text/markup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qm::page;
using qm::test::FixedMetrics;

// Flows small texts through the composer with fixed metrics, so each expected position is simple
// arithmetic on byte counts. A fixture holds the style, parts, section and pupil that the
// composer's input points to; its run helper puts a text into the one section, builds the boxes
// and flows box 1 into two lists. Pieces are what gets drawn, while spans tie each stretch of a
// line back to its bytes in the source, fillers and line breaks included. The tests read both
// lists and the returned end position, and pass the returned piece index or byte offset into a
// further run to continue a text. The last test splits a run into words without the composer.
Part PartOf(std::int32_t kind)
{
    Part part;
    part.kind = kind;
    return part;
}

// Report text at 5 points: 20 per em, 10 a byte, 25 a line.
struct Flow : ::testing::Test {
    Style style;
    std::vector<Part> parts { PartOf(kPageHeaderPart), PartOf(kReportPart), PartOf(kPageFooterPart),
        PartOf(kPageGapPart) };
    std::vector<qm::Section> sections { qm::Section {} };
    qm::Pupil pupil;
    Input input;
    FixedMetrics metrics;
    std::vector<Piece> pieces;
    std::vector<Span> spans;

    // The input takes addresses of the fixture's own members, so a test can change the style, the
    // pupil or the section's text between runs without wiring anything up again. Size 5 gives a
    // scale of 20 and size 10 one of 40, which is how the font test tells the two fonts apart.
    Flow()
    {
        style.fonts[kReportFont].size = 5;
        style.fonts[kTitleFont].size = 10;
        style.fonts[kTitleFont].colour = 0x0000FF;
        input.style = &style;
        input.parts = &parts;
        input.sections = &sections;
        input.onScreen = false;
        pupil.forename = "Ann";
        input.context.pupil = &pupil;
    }

    // A limit of 0 means no height limit: the whole text flows and next comes back as -1. To
    // continue a text, pass the same text again with the earlier result's next as first and,
    // inside a broken word, its nextOffset as firstOffset.
    FlowResult Run(const std::string& text, float left, float right, float limit = 0, std::int64_t first = 0,
        std::uint64_t firstOffset = 0)
    {
        sections[0].text = text;
        // Both lists belong to the fixture and are filled through the sink, so they are emptied
        // here to hold the latest run alone. Pointers taken from them before this call are no
        // longer valid.
        pieces.clear();
        spans.clear();
        // A new composer for each run picks up whatever the test has just changed in the style or
        // input. The boxes must be built before BoxPieces is asked for the pieces of box 1.
        Composer composer(input, style, metrics);
        composer.BuildBoxes();
        PieceSink sink { &pieces, &spans, 1, 0 };
        return composer.FlowText(1, *composer.BoxPieces(1), first, 0, left, right, kReportFont, 0, 0xFFFFFF, true,
            false, limit, &sink, firstOffset);
    }

    // The pointers lead into the pieces list, so they last only until the next run; tests that run
    // twice have to call this again.
    std::vector<const Piece*> Texts() const
    {
        std::vector<const Piece*> texts;
        for (const Piece& piece : pieces) {
            if (piece.kind == kTextPiece)
                texts.push_back(&piece);
        }
        return texts;
    }
};

// With a right edge of 55, "aa" and " bb" take 20 + 30 = 50, and " cc" would end at 80. Its blank
// stays behind as a filler and "cc" opens the second line at 0. The end position is therefore x =
// 20, after "cc", and y = 50, below two lines of 25.
TEST_F(Flow, TheBlankOfAWordThatDoesNotFitFillsTheLine)
{
    FlowResult result = Run("aa bb cc", 0, 55);
    EXPECT_FLOAT_EQ(result.y, 50);
    EXPECT_FLOAT_EQ(result.x, 20);
    EXPECT_EQ(result.next, -1);
    // The byte ranges join up without a gap (0-2, 2-5, 5-6, 6-8), so each source byte belongs to
    // exactly one span. The filler is 6 wide rather than a blank's usual 10: from 50 it reaches
    // 56, one past the right edge.
    struct Expected {
        const char* text;
        float x, y, width;
        std::uint64_t start, end;
        bool filler;
    } const expected[] = {
        { "aa", 0, 0, 20, 0, 2, false },
        { " bb", 20, 0, 30, 2, 5, false },
        { " ", 50, 0, 6, 5, 6, true }, // the filler is its blank alone
        { "cc", 0, 25, 20, 6, 8, false },
    };
    ASSERT_EQ(spans.size(), std::size(expected));
    for (size_t i = 0; i < spans.size(); ++i) {
        EXPECT_EQ(spans[i].text, expected[i].text) << i;
        EXPECT_FLOAT_EQ(spans[i].x, expected[i].x) << i;
        EXPECT_FLOAT_EQ(spans[i].y, expected[i].y) << i;
        EXPECT_FLOAT_EQ(spans[i].width, expected[i].width) << i;
        EXPECT_FLOAT_EQ(spans[i].height, 25) << i;
        EXPECT_EQ(spans[i].sourceStart, expected[i].start) << i;
        EXPECT_EQ(spans[i].sourceEnd, expected[i].end) << i;
        EXPECT_EQ(spans[i].filler, expected[i].filler) << i;
    }
    std::vector<const Piece*> texts = Texts();
    ASSERT_EQ(texts.size(), 3u) << "a filler draws no text";
    EXPECT_EQ(texts[2]->text, "cc");
    EXPECT_FLOAT_EQ(texts[2]->y, 25);
    EXPECT_FLOAT_EQ(texts[2]->a, 20);
    EXPECT_FLOAT_EQ(texts[2]->b, 25);
}

// A word wider than the whole line (a pasted web address) is broken at the line's width, or
// after a "/", "-" or "." in the last third of the line, each part on a line of its own and
// none past the right edge; the word before it keeps its line and the words after it follow
// its last part.
TEST_F(Flow, AWordWiderThanTheLineIsBrokenAtTheLinesWidth)
{
    // This hides qm::page::Span within the test, which is why the loop below names the real type
    // in full.
    struct Span {
        const char* text;
        float x, y;
        std::uint64_t start, end;
    };
    // At a right edge of 60 the last third starts at 40. The slash ends at 30 and is passed over,
    // so the break falls after six letters; the hyphen ends at 50 and the full stop at exactly 40,
    // and both take the break. In the "xy" case the second span starts at byte 3, since byte 2 is
    // the blank left on the first line. In the last case " hi" ends at exactly 50, which still
    // fits.
    struct Case {
        const char* name;
        const char* text;
        float right;
        std::vector<Span> spans; // fillers left out
        float endX, endY;
    } const cases[] = {
        { "alone in the box", "abcdefgh", 50, { { "abcde", 0, 0, 0, 5 }, { "fgh", 0, 25, 5, 8 } }, 30, 50 },
        { "a slash too early in the line", "ab/cdefghijk", 60, { { "ab/cde", 0, 0, 0, 6 }, { "fghijk", 0, 25, 6, 12 } },
            60, 50 },
        { "after a hyphen in the last third", "abcd-efghij", 60, { { "abcd-", 0, 0, 0, 5 }, { "efghij", 0, 25, 5, 11 } },
            60, 50 },
        { "after a full stop two thirds in, twice", "abc.defghij", 60,
            { { "abc.", 0, 0, 0, 4 }, { "defghi", 0, 25, 4, 10 }, { "j", 0, 50, 10, 11 } }, 10, 75 },
        { "after a word, which keeps its line", "xy abcdefghijkl", 50,
            { { "xy", 0, 0, 0, 2 }, { "abcde", 0, 25, 3, 8 }, { "fghij", 0, 50, 8, 13 }, { "kl", 0, 75, 13, 15 } }, 20,
            100 },
        { "words after it follow its last part", "abcdefg hi", 50,
            { { "abcde", 0, 0, 0, 5 }, { "fg", 0, 25, 5, 7 }, { " hi", 20, 25, 7, 10 } }, 50, 50 },
    };
    for (const Case& c : cases) {
        FlowResult result = Run(c.text, 0, c.right);
        EXPECT_EQ(result.next, -1) << c.name;
        EXPECT_FLOAT_EQ(result.x, c.endX) << c.name;
        EXPECT_FLOAT_EQ(result.y, c.endY) << c.name;
        std::vector<const qm::page::Span*> shown;
        for (const qm::page::Span& span : spans) {
            if (!span.filler)
                shown.push_back(&span);
        }
        ASSERT_EQ(shown.size(), c.spans.size()) << c.name;
        for (size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i]->text, c.spans[i].text) << c.name << ", span " << i;
            EXPECT_FLOAT_EQ(shown[i]->x, c.spans[i].x) << c.name << ", span " << i;
            EXPECT_FLOAT_EQ(shown[i]->y, c.spans[i].y) << c.name << ", span " << i;
            EXPECT_EQ(shown[i]->sourceStart, c.spans[i].start) << c.name << ", span " << i;
            EXPECT_EQ(shown[i]->sourceEnd, c.spans[i].end) << c.name << ", span " << i;
        }
        // For a text piece, a is the width, so x + a is its right end.
        for (const Piece* text : Texts())
            EXPECT_LE(text->x + text->a, c.right) << c.name << ": '" << text->text << "' runs past the right edge";
    }
}

// A continuation that stops inside a broken word says how much of it it showed, and the next
// one goes on from there: no byte of the word is lost or shown twice.
TEST_F(Flow, AContinuationGoesOnInsideABrokenWord)
{
    // A height of 50 leaves room for two lines of five letters. The word is still piece 0, so next
    // stays 0 and the offset of 10 says how much of it has been shown.
    FlowResult first = Run("abcdefghijklmnop qr", 0, 50, 50);
    EXPECT_EQ(first.next, 0);
    EXPECT_EQ(first.nextOffset, 10u);
    ASSERT_EQ(spans.size(), 2u);
    EXPECT_EQ(spans[1].text, "fghij");
    FlowResult second = Run("abcdefghijklmnop qr", 0, 50, 1000, 0, 10);
    EXPECT_EQ(second.next, -1);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_EQ(spans[0].text, "klmno");
    // Source positions still count from the start of the text, not from the offset where this run
    // began, while y starts again at 0.
    EXPECT_EQ(spans[0].sourceStart, 10u);
    EXPECT_FLOAT_EQ(spans[0].y, 0);
    EXPECT_EQ(spans[1].text, "p");
    EXPECT_EQ(spans[2].text, " qr");
}

TEST_F(Flow, TabsStopEvery128)
{
    // Thirteen letters end at 130, past the stop at 128, so the tab reaches to the next one at 256
    // and is 256 - 130 = 126 wide. With the left edge at 100, "ab" ends at 120 and the stop is at
    // 100 + 128 = 228.
    Run("abcdefghijklm\tx", 0, 1000);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_TRUE(spans[1].filler);
    EXPECT_FLOAT_EQ(spans[1].x, 130);
    EXPECT_FLOAT_EQ(spans[1].width, 126);
    EXPECT_EQ(spans[1].sourceStart, 13u);
    EXPECT_EQ(spans[1].sourceEnd, 14u);
    EXPECT_FLOAT_EQ(spans[2].x, 256);
    Run("ab\tx", 100, 1000);
    EXPECT_FLOAT_EQ(spans[2].x, 228) << "stops count from the left edge";
}

TEST_F(Flow, LineBreaks)
{
    // The line break gets a span of its own, with no width, at the end of "ab". That keeps its
    // source byte covered although nothing is drawn for it.
    FlowResult result = Run("ab\ncd", 0, 1000);
    EXPECT_FLOAT_EQ(result.y, 50);
    ASSERT_EQ(spans.size(), 3u);
    EXPECT_TRUE(spans[1].lineBreak);
    EXPECT_FLOAT_EQ(spans[1].x, 20);
    EXPECT_FLOAT_EQ(spans[1].width, 0);
    EXPECT_FLOAT_EQ(spans[2].y, 25);
    EXPECT_FLOAT_EQ(spans[2].x, 0);
}

TEST_F(Flow, AlignmentAndPageNumbers)
{
    // The "1" is 10 wide, so it starts at 200 - 10 = 190 while "ab" stays on the left of the same
    // line. The centred text is 40 wide in 100, which leaves (100 - 40) / 2 = 30 before it.
    Run("ab[r][pageno+1]", 0, 200);
    std::vector<const Piece*> texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1]->text, "1");
    EXPECT_FLOAT_EQ(texts[1]->x, 190) << "against the right edge";
    Run("[c]abcd", 0, 100);
    texts = Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_FLOAT_EQ(texts[0]->x, 30);
    // The page number takes its page's number with the prefix as written.
    Run("[pageno,Page ]", 0, 200);
    EXPECT_TRUE(Texts().empty()) << "the first page shows no number";
}

TEST_F(Flow, Symbols)
{
    // The key is the picture's name with the number finally used. A number outside a symbol's
    // range still gives a picture: 9 becomes smile3, 7 becomes cross1 and 16 becomes bullet0. With
    // no number, bullet takes 14 and cross takes 1.
    struct Case {
        const char* text;
        const char* key;
    } const cases[] = {
        { "[smile,9]", "smile3" }, { "[smile,2]", "smile2" }, { "[bullet]", "bullet14" }, { "[bullet,3]", "bullet3" },
        { "[bullet,16]", "bullet0" }, { "[tick,3]", "tick3" }, { "[cross,7]", "cross1" }, { "[cross]", "cross1" },
    };
    for (const Case& c : cases) {
        Run(std::string("a") + c.text, 0, 1000);
        ASSERT_EQ(pieces.size(), 2u) << c.text;
        EXPECT_EQ(pieces[1].kind, kPicturePiece) << c.text;
        EXPECT_EQ(pieces[1].text, c.key) << c.text;
        EXPECT_FLOAT_EQ(pieces[1].x, 10) << c.text;
        EXPECT_FLOAT_EQ(pieces[1].a, 25) << "a symbol is one line high";
        ASSERT_EQ(spans.size(), 2u);
        // The tag counts as one indivisible stretch of the source, and its span carries no text
        // because the picture stands in for it.
        EXPECT_TRUE(spans[1].atomic);
        EXPECT_TRUE(spans[1].text.empty());
    }
}

TEST_F(Flow, FontTagsAndTheirEnd)
{
    Run("[font,title]ab[/font]cd", 0, 1000);
    std::vector<const Piece*> texts = Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->colour, 0x0000FFu);
    EXPECT_FLOAT_EQ(texts[0]->scale, 40);
    EXPECT_FLOAT_EQ(texts[0]->y, 0) << "the line keeps its top";
    EXPECT_EQ(texts[1]->colour, 0u) << "the end of the font tag goes back to the box's own";
    EXPECT_FLOAT_EQ(texts[1]->scale, 20);
}

TEST_F(Flow, NamesAndWordMarksOnScreen)
{
    input.onScreen = true;
    Run("Ann and [forename] wrote", 0, 1000);
    std::vector<const Piece*> texts = Texts();
    // There are four pieces because the blank before the tag belongs to the text run ahead of it
    // and draws nothing. The name from the tag therefore comes out as "Ann" without a leading
    // blank.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0]->colour, 0xA00000u) << "a typed name is red";
    EXPECT_EQ(texts[1]->colour, 0u);
    EXPECT_EQ(texts[2]->text, "Ann");
    EXPECT_EQ(texts[2]->colour, 0x207030u) << "a name from markup is green";
    style.dumb = true;
    Run("Ann and [forename] wrote", 0, 1000);
    EXPECT_EQ(Texts()[0]->colour, 0u) << "no warning about typed names";
    input.onScreen = false;
    style.dumb = false;
    Run("Ann and [forename] wrote", 0, 1000);
    for (const Piece* piece : Texts())
        EXPECT_EQ(piece->colour, 0u) << "never in print";
}

TEST_F(Flow, MisspeltWordsAreRedButNotTheirPunctuation)
{
    // The input keeps only a pointer to this set, so it has to stay alive through each run that
    // checks spelling.
    qm::spell::WordSet dictionary { "some", "words" };
    input.dictionary = &dictionary;
    input.onScreen = true;
    Run("some wrods, words", 0, 1000);
    std::vector<const Piece*> texts = Texts();
    // The comma is cut off the misspelt word so that it can keep the normal colour. It starts at
    // 100, after 40 for "some" and 60 for " wrods". With spelling off, the word and its comma stay
    // one piece, which leaves three.
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0]->colour, 0u);
    EXPECT_EQ(texts[1]->text, " wrods");
    EXPECT_EQ(texts[1]->colour, 0xA00000u);
    EXPECT_EQ(texts[2]->text, ",");
    EXPECT_EQ(texts[2]->colour, 0u);
    EXPECT_FLOAT_EQ(texts[2]->x, 40 + 60);
    EXPECT_EQ(texts[3]->colour, 0u);
    input.spelling = false;
    Run("some wrods, words", 0, 1000);
    EXPECT_EQ(Texts().size(), 3u);
}

TEST_F(Flow, ContinuationsStopAtTheirHeight)
{
    // Three lines of two words each; room for two.
    std::string text = "aa bb cc dd ee ff";
    FlowResult whole = Run(text, 0, 55);
    EXPECT_FLOAT_EQ(whole.y, 75);
    FlowResult first = Run(text, 0, 55, 50);
    EXPECT_FLOAT_EQ(first.y, 50);
    // The text didn't all fit, so next is the index of the piece to go on from rather than -1.
    ASSERT_GE(first.next, 0);
    ASSERT_FALSE(spans.empty());
    EXPECT_EQ(spans.back().text, " ") << "the line ends with the filler of the word that goes on";
    FlowResult rest = Run(text, 0, 55, 1000, first.next);
    EXPECT_EQ(rest.next, -1);
    ASSERT_FALSE(spans.empty());
    // The next continuation starts its line with the word, without the blank that filled the
    // line before: no byte of the source shows twice.
    EXPECT_EQ(spans.front().text, "ee");
    // " ee" covers bytes 11 to 14. Byte 11, its blank, was used up as the filler of the second
    // line, so this run starts at 12.
    EXPECT_EQ(spans.front().sourceStart, 12u);
    EXPECT_EQ(spans.back().text, " ff");
}

TEST(TextPieces, WordsTakeTheBlankBeforeThem)
{
    // The text is 17 bytes long, so a run starting at 10 ends at 27. Of two blanks in a row, the
    // first is a piece of its own and the second goes with the word; the blank before "[" also
    // stays alone. " two" thus covers bytes 14 to 18.
    qm::markup::Run run;
    run.text = "one  two\tthree [x";
    run.sourceStart = 10;
    run.sourceEnd = 27;
    std::vector<TextPiece> pieces;
    SplitWords(pieces, run, false);
    std::vector<std::string> texts;
    for (const TextPiece& piece : pieces)
        texts.push_back(piece.text);
    EXPECT_EQ(texts, (std::vector<std::string> { "one", " ", " two", "\t", "three", " ", "[x" }));
    EXPECT_EQ(pieces[2].sourceStart, 14u);
    EXPECT_EQ(pieces[2].sourceEnd, 18u);
    EXPECT_EQ(pieces[3].kind, kTabPiece);
    pieces.clear();
    // With the last argument true, the piece gets the source range of the whole run instead of its
    // own share, as suits text whose bytes don't match the source one to one.
    SplitWords(pieces, run, true);
    EXPECT_EQ(pieces[2].sourceStart, 10u);
    EXPECT_EQ(pieces[2].sourceEnd, 27u);
}

}
