// The page-layout engine.
//
// How it fits together:
//
//   LayOut(input, metrics)                   page_layout.cpp: the style in force, then
//   | Composer::Produce()
//   | | BuildBoxes()                         one box per part: columns, hidden subjects, words
//   | | PlaceBoxes(document)                 pages, y, heights, overflow
//   | | | MeasureBox(i) / FixedHeight(box, y)
//   | | | | LayOutBox(i, no sink)            the same layout as drawing, only measured
//   | | | CloseColumnSet(set)                columns end level, checked against the page
//   | | gather the pages                     each box's index on its page
//   | | LayOutBox(i, sink) for every box     the pieces of each page, through its PieceSink
//
// Every operation that draws also measures: without a sink it only gives the height, so one
// code path decides both the height of a box and what is drawn in it. A sink adds the box's
// y to every y, so a box is laid out in its own coordinates from 0 at its top.

#include "page/composer.h"

#include "text/markup.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <utility>

namespace qm::page {

// [SECTION] Piece sink

void PieceSink::Add(Piece piece)
{
    if (!pieces)
        return;
    piece.box = box;
    piece.y += yOffset;
    if (piece.kind == kLinePiece)
        piece.b += yOffset;
    pieces->push_back(std::move(piece));
}

void PieceSink::AddRectangle(float x, float y, float width, float height, std::uint32_t colour, float thickness,
    std::uint8_t alpha)
{
    Piece piece;
    piece.kind = kRectanglePiece;
    piece.x = x;
    piece.y = y;
    piece.a = width;
    piece.b = height;
    piece.colour = colour;
    piece.thickness = thickness;
    piece.alpha = alpha;
    piece.font = -1;
    Add(std::move(piece));
}

void PieceSink::AddCircle(float centreX, float centreY, float radius, std::uint32_t colour, float thickness,
    std::uint8_t alpha, std::uint8_t arc)
{
    Piece piece;
    piece.kind = kCirclePiece;
    piece.x = centreX;
    piece.y = centreY;
    piece.a = radius;
    piece.b = 0;
    piece.colour = colour;
    piece.thickness = thickness;
    piece.alpha = alpha;
    piece.arc = arc;
    Add(std::move(piece));
}

void PieceSink::AddLine(float x1, float y1, float x2, float y2, std::uint32_t colour, float thickness)
{
    Piece piece;
    piece.kind = kLinePiece;
    piece.x = x1;
    piece.y = y1;
    piece.a = x2;
    piece.b = y2;
    piece.colour = colour;
    piece.thickness = thickness;
    piece.alpha = 255;
    Add(std::move(piece));
}

void PieceSink::AddPicture(float x, float y, float width, float height, std::string text)
{
    Piece piece;
    piece.kind = kPicturePiece;
    piece.x = x;
    piece.y = y;
    piece.a = width;
    piece.b = height;
    piece.colour = 0;
    piece.alpha = 255;
    piece.text = std::move(text);
    Add(std::move(piece));
}

void PieceSink::AddSpan(const TextPiece& piece, float x, float y, float width, float height, const FontChoice& font,
    std::string text, bool filler, bool lineBreak)
{
    if (!spans)
        return;
    Span span;
    span.x = x;
    span.y = y + yOffset;
    span.width = width;
    span.height = height;
    span.font = font.font;
    span.scale = font.scale;
    span.text = std::move(text);
    span.sourceStart = piece.sourceStart;
    span.sourceEnd = piece.sourceEnd;
    // A filler is the blank split off a wrapped word, or a tab: it stands for that one byte.
    // With the word's whole range the caret after a wrapped word would sit at the end of the
    // line above, and selections would light up the filler.
    if (filler && !piece.atomic && span.sourceEnd > span.sourceStart + 1)
        span.sourceEnd = span.sourceStart + 1;
    span.atomic = piece.atomic != 0 || piece.kind == kSpecialPiece;
    span.filler = filler;
    span.lineBreak = lineBreak;
    spans->push_back(std::move(span));
}

// [SECTION] Construction, fonts and helpers

static const WordAlternatives& AlternativesTable()
{
    // Built once, safely from any thread: the UI thread and the output worker share it.
    static const WordAlternatives table;
    return table;
}

Composer::Composer(const Input& input, const Style& style, Metrics& metrics)
    : input(&input)
    , style(&style)
    , metrics(&metrics)
    , switches(&input)
    , alternatives(&AlternativesTable())
{
    Paper paper = FindPaper(style.paper);
    pageWidth = input.landscape ? paper.height : paper.width;
    pageHeight = input.landscape ? paper.width : paper.height;
}

FontChoice Composer::FontFor(int slot, std::uint8_t bits, float scaler)
{
    if (slot < 0 || slot >= kFontSlotCount)
        slot = kReportFont;
    const FontSpec& spec = style->fonts[static_cast<size_t>(slot)];
    // Markup's bold, italic and the rest only reach the fonts of written text.
    if (slot > kPostTextFont)
        bits = 0;
    bool bold = spec.bold || (bits & 1) != 0;
    bool italic = spec.italic || (bits & 2) != 0;
    bool underline = spec.underline || (bits & 4) != 0;
    bool strike = spec.strike || (bits & 8) != 0;
    FontChoice choice;
    // Asked for every piece the flow places: the metrics are asked once a layout for each slot
    // and style.
    std::int32_t& index = fontIndices[static_cast<size_t>(slot) * 4 + (bold ? 1 : 0) + (italic ? 2 : 0)];
    if (index == kFontNotAsked)
        index = metrics->FindFont(spec.family, bold, italic);
    choice.font = index;
    // 4 tenths of a millimetre per point, not 3.528: page fonts are drawn this much larger.
    choice.scale = spec.size * 4 + scaler / 50;
    choice.deco = static_cast<std::uint8_t>((underline ? 1 : 0) + (strike ? 2 : 0));
    return choice;
}

float Composer::LineHeightOf(const FontChoice& font)
{
    return metrics->LineHeight(font.font) * font.scale;
}

float Composer::TextWidth(const FontChoice& font, std::string_view text)
{
    return std::round(metrics->MeasureText(font.font, text) * font.scale);
}

bool Composer::RegionFont(std::string_view name, int& slot, std::uint32_t& colour) const
{
    auto take = [&](int chosen) {
        slot = chosen;
        colour = style->fonts[static_cast<size_t>(chosen)].colour;
        return true;
    };
    auto isDigit = [](char c) { return c >= '1' && c <= '9'; };
    if (name.empty() || name == "report")
        return take(kReportFont);
    if (name == "0" || name == "custom0")
        return take(kCustomFont0);
    if (name.size() == 1 && isDigit(name[0]))
        return take(kCustomFont0 + (name[0] - '0'));
    if (name.size() == 7 && name.substr(0, 6) == "custom" && isDigit(name[6]))
        return take(kCustomFont0 + (name[6] - '0'));
    if (name == "header") {
        slot = kHeaderFont; // the colour given stays
        return true;
    }
    static constexpr std::pair<std::string_view, int> named[] = {
        { "footer", kFooterFont },
        { "pretext", kPreTextFont },
        { "posttext", kPostTextFont },
        { "command", kCommandFont },
        { "ruler", kRulerFont },
        { "title", kTitleFont },
        { "subtitle", kSubTitleFont },
    };
    for (const auto& [text, chosen] : named) {
        if (name == text)
            return take(chosen);
    }
    // The program's own interface fonts: report text in black.
    static constexpr std::string_view programFonts[] = { "main", "toolbar", "banner", "requester",
        "requestersmall", "small", "large", "larger", "fixed" };
    for (std::string_view text : programFonts) {
        if (name == text) {
            slot = kReportFont;
            colour = 0;
            return true;
        }
    }
    take(kReportFont);
    return false;
}

static std::string TrimmedLower(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

std::string Composer::PageNumber(std::string_view tag, int pageIndex) const
{
    bool plusOne = TrimmedLower(FieldAt(tag, 1, ',')) == "pageno+1";
    std::int64_t n = static_cast<std::int64_t>(pageIndex) + style->start + (plusOne ? 1 : 0);
    if (!plusOne && (n < 0 || (n == 0 && !style->page0)))
        return {};
    std::string number = TrimmedLower(FieldAt(tag, 3, ',')) == "roman" ? RomanNumeral(n) : std::to_string(n);
    std::string letterCase = TrimmedLower(FieldAt(tag, 4, ','));
    if (letterCase == "upper" || letterCase == "lower") {
        for (char& c : number)
            c = static_cast<char>(letterCase == "upper" ? std::toupper(static_cast<unsigned char>(c))
                                                        : std::tolower(static_cast<unsigned char>(c)));
    }
    return FieldAt(tag, 2, ',') + number;
}

const Part* Composer::PartOf(const Box& box) const
{
    if (!input->parts || box.part < 0 || box.part >= static_cast<int>(input->parts->size()))
        return nullptr;
    return &(*input->parts)[static_cast<size_t>(box.part)];
}

const Section* Composer::SectionOf(const Box& box) const
{
    if (!input->sections || box.section < 0 || box.section >= static_cast<int>(input->sections->size()))
        return nullptr;
    return &(*input->sections)[static_cast<size_t>(box.section)];
}

// A section's text size is kept between these: a stored value from anywhere must not give
// fonts of no height or of thousands of metres.
static constexpr std::int64_t kMostScaler = 100;

float Composer::SectionScaler(const Box& box) const
{
    const Section* section = SectionOf(box);
    if (!section)
        return 0;
    return static_cast<float>(std::clamp(ReadInt(section->scaler), -kMostScaler, kMostScaler));
}

void Composer::AddText(PieceSink* sink, float x, float y, const FontChoice& font, std::uint32_t colour, std::string text)
{
    if (!sink || !sink->pieces)
        return;
    Piece piece;
    piece.kind = kTextPiece;
    piece.x = x;
    piece.y = y;
    piece.a = TextWidth(font, text);
    piece.b = LineHeightOf(font);
    piece.colour = colour;
    piece.alpha = 255;
    piece.font = font.font;
    piece.scale = font.scale;
    piece.deco = font.deco;
    piece.text = std::move(text);
    sink->Add(std::move(piece));
}

int RegionSlotOfKind(std::int32_t kind)
{
    switch (kind) {
    case kTitlePart:
        return kTitleFont;
    case kPageHeaderPart:
        return kHeaderFont;
    case kPageFooterPart:
        return kFooterFont;
    case kSubTitlePart:
        return kSubTitleFont;
    case kReportPart:
    case kContinuationPart:
        return kReportFont;
    case kPreTextPart:
        return kPreTextFont;
    case kPostTextPart:
        return kPostTextFont;
    case kCustomSurfacePart:
        return kCustomFont0;
    case kGridPart:
        return kGridTextFont;
    default:
        return kCommandFont;
    }
}

std::uint32_t Composer::ShownColour(std::uint32_t colour) const
{
    return switches->onScreen && switches->readOnly ? Grey(colour) : colour;
}

float Composer::BottomLimit() const
{
    return static_cast<float>(pageHeight - style->bottom);
}

}
