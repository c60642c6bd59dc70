// The composer's fonts of slots and regions, page numbers, the section's text size, the piece
// sink and the small helpers every part of page layout uses.
#include "page/composer.h"

#include "support/fixed_metrics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qm::page;
using qm::test::FixedMetrics;

// The other fields keep the defaults of Part, so a case built with this depends on nothing but the
// kind.
Part PartOfKind(std::int32_t kind)
{
    Part part;
    part.kind = kind;
    return part;
}

// Assigning the result to a slot replaces the whole spec: bold, strike and colour go back to their
// defaults, so the attributes a test expects must be set after the assignment.
FontSpec Font(const char* family, float size)
{
    FontSpec font;
    font.family = family;
    font.size = size;
    return font;
}

// googletest builds a fresh fixture for each test, so styles changed in one test don't reach the
// next. The metrics keep the fonts they were asked for, and FontChoice::font is an index into that
// list.
struct ComposerFixture : ::testing::Test {
    Style style;
    std::vector<Part> parts;
    std::vector<qm::Section> sections;
    Input input;
    FixedMetrics metrics;

    // The input holds the addresses of the fixture's own members, so a test changes style, parts
    // or sections in place and needn't set the input again.
    ComposerFixture()
    {
        input.style = &style;
        input.parts = &parts;
        input.sections = &sections;
    }
};

TEST_F(ComposerFixture, MarkupBoldReachesOnlyTheWrittenTextSlots)
{
    style.fonts[kReportFont] = Font("Serif", 10);
    style.fonts[kTitleFont] = Font("Title Face", 14);
    Composer composer(input, style, metrics);
    FontChoice report = composer.FontFor(kReportFont, 1, 0);
    // Stops the test on a negative font number, which the cast to size_t below would turn into a
    // huge index.
    ASSERT_GE(report.font, 0);
    EXPECT_EQ(metrics.fonts[static_cast<size_t>(report.font)].family, "Serif");
    EXPECT_TRUE(metrics.fonts[static_cast<size_t>(report.font)].bold);
    // The same bold bit, 1, is passed as for the report font, but the title slot takes its weight
    // from the style alone.
    FontChoice title = composer.FontFor(kTitleFont, 1, 0);
    EXPECT_FALSE(metrics.fonts[static_cast<size_t>(title.font)].bold);

    // The style changes after the composer was built and the next FontFor must see it, so slot
    // fonts can't be settled once in the constructor.
    style.fonts[kTitleFont].bold = true;
    EXPECT_TRUE(metrics.fonts[static_cast<size_t>(composer.FontFor(kTitleFont, 0, 0).font)].bold);

    // Italic, underline and strike-through bits; decoration is the underline and strike bits.
    FontChoice all = composer.FontFor(kPostTextFont, 2 | 4 | 8, 0);
    EXPECT_TRUE(metrics.fonts[static_cast<size_t>(all.font)].italic);
    // Markup bits 4 and 8 become decoration bits 1 (underline) and 2 (strike-through), together 3.
    // Italic, bit 2, selects a font and leaves no trace here.
    EXPECT_EQ(all.deco, 3);
    // The grid's slot ignores the underline asked for by markup, though strike-through set in its
    // own style still comes out as 2 below.
    EXPECT_EQ(composer.FontFor(kGridTextFont, 4, 0).deco, 0);
    style.fonts[kGridTextFont].strike = true;
    EXPECT_EQ(composer.FontFor(kGridTextFont, 0, 0).deco, 2);
}

TEST_F(ComposerFixture, ScaleIsFourTenthsPerPointAndTheSizeChange)
{
    style.fonts[kReportFont].size = 10;
    Composer composer(input, style, metrics);
    EXPECT_FLOAT_EQ(composer.FontFor(kReportFont, 0, 0).scale, 40.0f);
    // At 10 points each 50 of size change moves the scale by 1: -50 gives 40 - 1 = 39, and 100
    // gives 40 + 2 = 42.
    EXPECT_FLOAT_EQ(composer.FontFor(kReportFont, 0, -50).scale, 39.0f);
    EXPECT_FLOAT_EQ(composer.FontFor(kReportFont, 0, 100).scale, 42.0f);
    FontChoice font = composer.FontFor(kReportFont, 0, 0);
    EXPECT_FLOAT_EQ(composer.LineHeightOf(font), 50.0f);
    // Half an em a byte at 40 per em: 20 a byte; 5 per em gives 2.5 for one byte, rounded up.
    EXPECT_FLOAT_EQ(composer.TextWidth(font, "abc"), 60.0f);
    EXPECT_FLOAT_EQ(composer.TextWidth(FontChoice { font.font, 5, 0 }, "a"), 3.0f);
    // Rounding up doesn't give empty text a least width; it stays 0.
    EXPECT_FLOAT_EQ(composer.TextWidth(FontChoice { font.font, 5, 0 }, ""), 0.0f);
}

TEST_F(ComposerFixture, RegionFonts)
{
    // A colour of its own for each slot shows which slot the colour was read from: 0x10B can only
    // be slot 11.
    for (int slot = 0; slot < kFontSlotCount; ++slot)
        style.fonts[static_cast<size_t>(slot)].colour = 0x100 + static_cast<std::uint32_t>(slot);
    Composer composer(input, style, metrics);
    // One digit, alone or after "custom", picks slot 11 plus the digit, so "9" is 20; "10" is no
    // such name. Names are matched with their case, so "Title" is unknown. An unknown name gets
    // slot 0 with that slot's colour, while "banner", "main", "requestersmall" and "fixed" get
    // slot 0 in black.
    struct Case {
        const char* name;
        int slot;
        std::uint32_t colour;
    } const cases[] = {
        { "", 0, 0x100 },
        { "report", 0, 0x100 },
        { "0", 11, 0x10B },
        { "custom0", 11, 0x10B },
        { "3", 14, 0x10E },
        { "custom3", 14, 0x10E },
        { "9", 20, 0x114 },
        { "custom9", 20, 0x114 },
        { "header", 1, 0xABCDEF }, // the colour given stays
        { "footer", 2, 0x102 },
        { "pretext", 3, 0x103 },
        { "posttext", 4, 0x104 },
        { "command", 5, 0x105 },
        { "ruler", 6, 0x106 },
        { "title", 21, 0x115 },
        { "subtitle", 22, 0x116 },
        { "banner", 0, 0 },
        { "main", 0, 0 },
        { "requestersmall", 0, 0 },
        { "fixed", 0, 0 },
        { "Title", 0, 0x100 },
        { "custom10", 0, 0x100 },
        { "10", 0, 0x100 },
        { "custom", 0, 0x100 },
        { "nonsense", 0, 0x100 },
    };
    for (const Case& c : cases) {
        // Slot 7 is expected by no case, so an output left unset shows up as a failure. The
        // starting colour is the one the "header" case expects to find untouched.
        int slot = 7;
        std::uint32_t colour = 0xABCDEF;
        composer.RegionFont(c.name, slot, colour);
        EXPECT_EQ(slot, c.slot) << '"' << c.name << '"';
        EXPECT_EQ(colour, c.colour) << '"' << c.name << '"';
    }
}

TEST_F(ComposerFixture, PageNumbers)
{
    // The tag's fields are the name, a prefix, the numeral style and the letter case. The prefix
    // keeps its blanks, but the style and case are trimmed and read in either case. The number is
    // page + start, one more for "pageno+1": page 2 with start 10 gives 12. A plain "pageno" below
    // 1 is empty, prefix included, unless page0 is set; "pageno+1" still shows -3.
    struct Case {
        const char* tag;
        int page;
        int start;
        bool page0;
        const char* text;
    } const cases[] = {
        { "pageno", 0, 0, false, "" },
        { "pageno+1", 0, 0, false, "1" },
        { "pageno", 0, 0, true, "0" },
        { "pageno", 1, 0, false, "1" },
        { "pageno,Page ", 1, 0, false, "Page 1" },
        { "pageno,Page ", 0, 0, false, "" },
        { "pageno", 1, -5, false, "" },
        { "pageno+1", 1, -5, false, "-3" },
        { "pageno+1", 0, -5, true, "-4" },
        { "pageno,Page , roman ,lower", 3, 0, false, "Page iii" },
        { "pageno,, roman", 3, 0, false, "III" },
        { "pageno,p.,ROMAN,Upper", 13, 0, false, "p.XIII" },
        { "pageno+1,,roman", 0, -1, false, "" }, // 0 in Roman numerals is nothing
        { "pageno,No ,decimal,upper", 2, 10, false, "No 12" },
        { " pageno+1 ", 2, 0, false, "3" },
    };
    for (const Case& c : cases) {
        style.start = c.start;
        style.page0 = c.page0;
        Composer composer(input, style, metrics);
        EXPECT_EQ(composer.PageNumber(c.tag, c.page), c.text) << c.tag << " on page " << c.page;
    }
}

TEST(ComposerHelpers, RomanNumerals)
{
    // The sign is dropped, so -12 reads as 12. Thousands are written up to MMM: in 4999 the four
    // thousands vanish and 999 remains, and 10000 leaves nothing.
    struct Case {
        std::int64_t n;
        const char* text;
    } const cases[] = {
        { 1994, "MCMXCIV" }, { -12, "XII" }, { 0, "" }, { 4999, "CMXCIX" }, { 3999, "MMMCMXCIX" },
        { 4, "IV" }, { 40, "XL" }, { 400, "CD" }, { 10000, "" }, { 3000, "MMM" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RomanNumeral(c.n), c.text) << c.n;
}

TEST(ComposerHelpers, FieldsAndColours)
{
    // Fields count from 1. A field past the end, field 0 and a field that is there but empty all
    // give "", so a caller can't tell them apart.
    EXPECT_EQ(FieldAt("a,b", 3, ','), "");
    EXPECT_EQ(FieldAt("a,b", 2, ','), "b");
    EXPECT_EQ(FieldAt("a,b", 1, ','), "a");
    EXPECT_EQ(FieldAt("", 1, ','), "");
    EXPECT_EQ(FieldAt(",x,", 3, ','), "");
    EXPECT_EQ(FieldAt(",x,", 2, ','), "x");
    EXPECT_EQ(FieldAt("a;b", 2, ';'), "b");
    EXPECT_EQ(FieldAt("a,b", 0, ','), "");

    // Channels are clamped before they are packed: 300 becomes 0xFF and -5 becomes 0. Unclamped,
    // they would spill into the neighbouring channels.
    EXPECT_EQ(Rgb(300, -5, 128), 0xFF0080u);
    EXPECT_EQ(Rgb(1, 2, 3), 0x010203u);
    // Grey is the mean of the channels: (16 + 32 + 48) / 3 = 32, which is 0x20. The division
    // rounds down, so a blue of 2 alone ends as 0.
    EXPECT_EQ(Grey(0x102030), 0x202020u);
    EXPECT_EQ(Grey(0xFFFFFF), 0xFFFFFFu);
    EXPECT_EQ(Grey(0x000002), 0x000000u);
}

// The text size stored with a section comes from the school server and may be anything: it is
// kept between -100 and 100, so that no font has no height and none is metres high.
TEST_F(ComposerFixture, SectionScalerIsBounded)
{
    // Three parts but two sections, so the first index out of range differs: 3 for a part, 2 for a
    // section.
    parts = { PartOfKind(kReportPart), PartOfKind(kGridPart), PartOfKind(kReportPart) };
    sections.resize(2);
    Composer composer(input, style, metrics);
    Box box;
    // The leading number counts, after any blanks and up to the first other character, so " 25px"
    // is 25; text without a number is 0.
    struct Case {
        const char* scaler;
        float value;
    } const cases[] = {
        { "0", 0 }, { "50", 50 }, { "-100", -100 }, { "100", 100 }, { "1000000000", 100 },
        { "-99999", -100 }, { "abc", 0 }, { " 25px", 25 },
    };
    box.section = 1;
    for (const Case& c : cases) {
        sections[1].scaler = c.scaler;
        EXPECT_FLOAT_EQ(composer.SectionScaler(box), c.value) << c.scaler;
    }
    // A value other than 0, so that the zeros below come from the missing section and not from its
    // text.
    sections[1].scaler = "40";
    box.section = 2; // no such section
    EXPECT_FLOAT_EQ(composer.SectionScaler(box), 0);
    box.section = -1;
    EXPECT_FLOAT_EQ(composer.SectionScaler(box), 0);
    EXPECT_EQ(composer.SectionOf(box), nullptr);
    box.section = 1;
    EXPECT_EQ(composer.SectionOf(box), &sections[1]);
    // The composer reads the caller's Input at each call, so the Input must outlive it and its
    // lists may become null in between.
    input.sections = nullptr;
    EXPECT_FLOAT_EQ(composer.SectionScaler(box), 0);

    box.part = 1;
    // The pointer leads into the caller's own vector and not to a copy, so it is good only until
    // that vector reallocates.
    EXPECT_EQ(composer.PartOf(box), &parts[1]);
    box.part = -1;
    EXPECT_EQ(composer.PartOf(box), nullptr);
    box.part = 3;
    EXPECT_EQ(composer.PartOf(box), nullptr);
}

TEST_F(ComposerFixture, PaperAndOrientation)
{
    style.paper = "A5";
    Composer portrait(input, style, metrics);
    // Page sizes are in tenths of a millimetre: A5 is 148 by 210 mm. Landscape swaps the two.
    EXPECT_EQ(portrait.PageWidth(), 1480);
    EXPECT_EQ(portrait.PageHeight(), 2100);
    input.landscape = 1;
    Composer landscape(input, style, metrics);
    EXPECT_EQ(landscape.PageWidth(), 2100);
    EXPECT_EQ(landscape.PageHeight(), 1480);
}

TEST(PieceSink, AbsentSinkAddsNothing)
{
    // A default sink has no lists to write to, so drawing code may call it without checking first.
    PieceSink sink;
    sink.AddRectangle(0, 0, 10, 10, 0, 0, 255);
    sink.AddLine(0, 0, 10, 10, 0, 1);
    TextPiece word;
    std::vector<Span> spans;
    sink.AddSpan(word, 0, 0, 1, 1, FontChoice {}, "x", false, false);
    EXPECT_TRUE(spans.empty());
}

TEST(PieceSink, OffsetAndBox)
{
    std::vector<Piece> pieces;
    // The fields are the piece list, the span list, the box number stamped on the pieces, and an
    // offset added to y but never to x.
    PieceSink sink { &pieces, nullptr, 4, 100 };
    sink.AddLine(1, 2, 3, 4, 0x112233, 2);
    sink.AddRectangle(5, 6, 7, 8, 0x445566, 0, 200);
    sink.AddCircle(9, 10, 11, 0x778899, 1.5f, 255, 2);
    sink.AddPicture(12, 13, 14, 15, "logo");
    TextPiece word;
    sink.AddSpan(word, 0, 0, 1, 1, FontChoice {}, "x", false, false); // no span list: nothing
    ASSERT_EQ(pieces.size(), 4u);
    for (const Piece& piece : pieces)
        EXPECT_EQ(piece.box, 4);
    EXPECT_EQ(pieces[0].kind, kLinePiece);
    EXPECT_FLOAT_EQ(pieces[0].y, 102);
    // A line's a and b are its end point, so b takes the offset as well: 4 + 100. Leaving it out
    // would slant the line.
    EXPECT_FLOAT_EQ(pieces[0].b, 104);
    EXPECT_FLOAT_EQ(pieces[0].a, 3);
    EXPECT_EQ(pieces[0].alpha, 255);
    EXPECT_EQ(pieces[1].kind, kRectanglePiece);
    EXPECT_FLOAT_EQ(pieces[1].y, 106);
    EXPECT_FLOAT_EQ(pieces[1].b, 8); // a height, not a second y
    EXPECT_EQ(pieces[1].alpha, 200);
    // Pieces without text carry font -1, so the font must be checked before it is used as an
    // index.
    EXPECT_EQ(pieces[1].font, -1);
    EXPECT_EQ(pieces[2].kind, kCirclePiece);
    EXPECT_FLOAT_EQ(pieces[2].y, 110);
    // A circle has just a radius, held in a; b stays 0 and takes no offset.
    EXPECT_FLOAT_EQ(pieces[2].b, 0);
    EXPECT_EQ(pieces[2].arc, 2);
    EXPECT_FLOAT_EQ(pieces[2].thickness, 1.5f);
    EXPECT_EQ(pieces[3].kind, kPicturePiece);
    EXPECT_EQ(pieces[3].text, "logo");
    EXPECT_EQ(pieces[3].colour, 0u);
}

TEST_F(ComposerFixture, AddedText)
{
    style.fonts[kReportFont].size = 10;
    Composer composer(input, style, metrics);
    FontChoice font = composer.FontFor(kReportFont, 4, 0);
    std::vector<Piece> pieces;
    PieceSink sink { &pieces, nullptr, 2, 30 };
    composer.AddText(&sink, 10, 20, font, 0xA00000, "word");
    // A null sink is accepted and adds nothing, which the count of one piece below confirms.
    composer.AddText(nullptr, 10, 20, font, 0xA00000, "none");
    ASSERT_EQ(pieces.size(), 1u);
    const Piece& piece = pieces[0];
    EXPECT_EQ(piece.kind, kTextPiece);
    EXPECT_FLOAT_EQ(piece.x, 10);
    // The sink's offset applies to text too: 20 + 30. The size comes from the metrics: four bytes
    // at 20 make 80 wide, and the line is 50 high.
    EXPECT_FLOAT_EQ(piece.y, 50);
    EXPECT_FLOAT_EQ(piece.a, 80);
    EXPECT_FLOAT_EQ(piece.b, 50);
    EXPECT_EQ(piece.font, font.font);
    EXPECT_FLOAT_EQ(piece.scale, 40);
    EXPECT_EQ(piece.deco, 1);
    EXPECT_EQ(piece.colour, 0xA00000u);
    EXPECT_EQ(piece.alpha, 255);
    EXPECT_EQ(piece.text, "word");
}

TEST(PieceSink, Spans)
{
    std::vector<Piece> pieces;
    std::vector<Span> spans;
    PieceSink sink { &pieces, &spans, 0, 100 };
    TextPiece word;
    word.text = " wrapped";
    word.sourceStart = 10;
    word.sourceEnd = 18;
    FontChoice font { 3, 40, 0 };
    // The blank before the word isn't drawn here, yet the span keeps the word's whole source
    // range, 10 to 18.
    sink.AddSpan(word, 5, 6, 70, 50, font, "wrapped", false, false);
    // The blank split off a wrapped word fills the line above: it stands for its one byte, so
    // the caret after the word is not put at the end of that line.
    sink.AddSpan(word, 900, 6, 30, 50, font, " ", true, false);
    TextPiece tab;
    tab.kind = kTabPiece;
    tab.text = "\t";
    tab.sourceStart = 20;
    tab.sourceEnd = 21;
    // Filler too, but a tab is a piece of its own and keeps its own range, 20 to 21.
    sink.AddSpan(tab, 0, 0, 128, 50, font, "\t", true, false);
    TextPiece name;
    name.text = "Ann";
    // Three letters stand for ten source bytes, so a place inside the name can't be matched byte
    // for byte and the span is taken whole.
    name.atomic = 1;
    name.sourceStart = 30;
    name.sourceEnd = 40;
    sink.AddSpan(name, 0, 0, 60, 50, font, "Ann", false, false);
    TextPiece special;
    // The kind alone makes the span atomic; the piece's own atomic field isn't set.
    special.kind = kSpecialPiece;
    special.sourceStart = 50;
    special.sourceEnd = 55;
    sink.AddSpan(special, 0, 0, 0, 50, font, "", false, true);
    // Spans go to their own list even when a piece list is attached.
    EXPECT_TRUE(pieces.empty());
    ASSERT_EQ(spans.size(), 5u);
    EXPECT_FLOAT_EQ(spans[0].y, 106);
    EXPECT_EQ(spans[0].sourceStart, 10u);
    EXPECT_EQ(spans[0].sourceEnd, 18u);
    EXPECT_EQ(spans[0].font, 3);
    EXPECT_FLOAT_EQ(spans[0].scale, 40);
    EXPECT_FALSE(spans[0].atomic);
    EXPECT_EQ(spans[1].sourceStart, 10u);
    EXPECT_EQ(spans[1].sourceEnd, 11u);
    EXPECT_TRUE(spans[1].filler);
    EXPECT_EQ(spans[2].sourceStart, 20u);
    EXPECT_EQ(spans[2].sourceEnd, 21u);
    EXPECT_TRUE(spans[3].atomic);
    EXPECT_EQ(spans[3].sourceEnd, 40u);
    EXPECT_TRUE(spans[4].atomic);
    EXPECT_TRUE(spans[4].lineBreak);
}

TEST(ComposerHelpers, RegionSlotsOfBoxKinds)
{
    // The slots agree with RegionFont's names where both exist: a title is 21 and a custom surface
    // 11, the same as "custom0". Blank lines, grades and subject starts share slot 5, and a
    // continuation uses the report's slot 0.
    struct Case {
        std::int32_t kind;
        int slot;
    } const cases[] = {
        { kTitlePart, 21 }, { kPageHeaderPart, 1 }, { kPageFooterPart, 2 }, { kSubTitlePart, 22 },
        { kReportPart, 0 }, { kContinuationPart, 0 }, { kPreTextPart, 3 }, { kPostTextPart, 4 },
        { kCustomSurfacePart, 11 }, { kGridPart, 8 }, { kBlankLinePart, 5 }, { kGradesPart, 5 },
        { kSubjectStartPart, 5 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(RegionSlotOfKind(c.kind), c.slot) << c.kind;
}

}
