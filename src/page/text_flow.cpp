// Text flow: a box's text, with its markup read for the pupil, cut into pieces (words with
// their leading blank, tabs, line breaks and specials) and placed left to right in lines
// between the box's text edges. Run without a sink it only measures; run with a height limit
// it fills a continuation and says where it stopped.

#include "page/composer.h"

#include "text/pronouns.h"
#include "text/spell_checker.h"
#include "text/translations.h"

#include <cctype>
#include <cmath>
#include <string_view>

namespace qm::page {

// [SECTION] Pieces

void SplitWords(std::vector<TextPiece>& pieces, const markup::Run& run, bool wholeRunRanges)
{
    const std::string& text = run.text;
    auto add = [&](std::uint8_t kind, size_t from, size_t to) {
        TextPiece piece;
        piece.kind = kind;
        piece.text = text.substr(from, to - from);
        piece.style = run.style;
        piece.colour = run.colour;
        piece.namesMark = run.pupilWord;
        piece.sourceStart = wholeRunRanges ? run.sourceStart : run.sourceStart + from;
        piece.sourceEnd = wholeRunRanges ? run.sourceEnd : run.sourceStart + to;
        pieces.push_back(std::move(piece));
    };
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '\t') {
            add(kTabPiece, i, i + 1);
            ++i;
            continue;
        }
        if (c < ' ') {
            add(kWordPiece, i, i + 1);
            ++i;
            continue;
        }
        // One leading character (a blank, "[" or the word's first), then the word's bytes.
        size_t end = i + 1;
        while (end < text.size() && static_cast<unsigned char>(text[end]) >= '!' && text[end] != '[')
            ++end;
        add(kWordPiece, i, end);
        i = end;
    }
}

std::vector<TextPiece> MakeTextPieces(const std::vector<markup::Run>& runs)
{
    std::vector<TextPiece> pieces;
    for (const markup::Run& run : runs) {
        if (run.lineBreak) {
            TextPiece piece;
            piece.kind = kLineBreakPiece;
            piece.sourceStart = run.sourceStart;
            piece.sourceEnd = run.sourceEnd;
            pieces.push_back(std::move(piece));
            continue;
        }
        if (run.kind == markup::KindRaw) {
            size_t from = pieces.size();
            SplitWords(pieces, run, true);
            std::uint8_t alignment = run.argument == "c" ? 2 : run.argument == "r" ? 3 : 1;
            for (size_t i = from; i < pieces.size(); ++i)
                pieces[i].alignment = alignment;
            continue;
        }
        if (run.kind != markup::KindText) {
            TextPiece piece;
            piece.kind = kSpecialPiece;
            piece.special = run.kind;
            piece.argument = run.argument;
            piece.style = run.style;
            piece.colour = run.colour;
            piece.atomic = 1;
            piece.sourceStart = run.sourceStart;
            piece.sourceEnd = run.sourceEnd;
            pieces.push_back(std::move(piece));
            continue;
        }
        if (run.fromTag) {
            // A name, pronoun or field value is never broken between lines.
            if (run.text.empty())
                continue;
            TextPiece piece;
            piece.text = run.text;
            piece.style = run.style;
            piece.colour = run.colour;
            piece.namesMark = run.pupilWord;
            piece.atomic = 1;
            piece.sourceStart = run.sourceStart;
            piece.sourceEnd = run.sourceEnd;
            pieces.push_back(std::move(piece));
            continue;
        }
        SplitWords(pieces, run, false);
    }
    return pieces;
}

std::shared_ptr<const std::vector<TextPiece>> Composer::BoxPieces(int index)
{
    const Box& box = boxes[static_cast<size_t>(index)];
    bool pageText = box.kind == kPageHeaderPart || box.kind == kPageFooterPart;
    if (!pageText && parsedTexts[static_cast<size_t>(index)])
        return parsedTexts[static_cast<size_t>(index)];

    std::string text;
    const Part* part = PartOf(box);
    if (pageText) {
        bool header = box.kind == kPageHeaderPart;
        if (box.page <= 0)
            text = header ? style->fheader : style->ffooter;
        else if (box.page % 2 == 1)
            text = header ? style->oheader : style->ofooter;
        else
            text = header ? style->eheader : style->efooter;
    } else if (box.kind == kReportPart || box.kind == kContinuationPart) {
        if (const Section* section = SectionOf(box))
            text = section->text;
        else if (part)
            text = part->text;
    } else if (part) {
        text = part->text;
        if (box.kind == kTitlePart || box.kind == kSubTitlePart) {
            if (!text.empty() && text[0] == '!')
                text.erase(0, 1);
            if (input->translations)
                text = input->translations->Lookup(text, style->translate);
        }
    }
    MarkupContext context = !pageText && box.section >= 0 && input->contextFor ? input->contextFor(box.section)
                                                                               : input->context;
    markup::RunList runs(context);
    runs.Parse(text);
    auto pieces = std::make_shared<std::vector<TextPiece>>(MakeTextPieces(runs.runs));
    if (!pageText)
        parsedTexts[static_cast<size_t>(index)] = pieces;
    return pieces;
}

// [SECTION] Flow

struct Composer::FlowState {
    float x = 0;
    float y = 0;             // the bottom of the current line
    float left = 0;
    float right = 0;
    int slot = 0;
    std::uint32_t colour = 0;
    int startSlot = 0;       // what an end-of-font tag goes back to
    std::uint32_t startColour = 0;
    std::uint32_t fill = 0xFFFFFF;
    float lineHeight = 0;
    float scaler = 0;
    bool namesMarking = false;
    bool typedNames = false;
};

FlowResult Composer::FlowText(int index, std::vector<TextPiece> pieces, std::int64_t first, float startY, float left,
    float right, int slot, std::uint32_t colour, std::uint32_t fill, bool addLineFirst, bool measureOnly,
    float heightLimit, PieceSink* sink)
{
    const Box& box = boxes[static_cast<size_t>(index)];
    FlowState state;
    state.x = left;
    state.left = left;
    state.right = right;
    state.slot = state.startSlot = slot;
    state.colour = state.startColour = colour;
    state.fill = fill;
    state.scaler = SectionScaler(box);
    state.lineHeight = LineHeightOf(FontFor(slot, 0, state.scaler));
    state.y = startY + (addLineFirst ? state.lineHeight : 0);
    // A continuation starts a line on a new page: the blank before its first word was the
    // filler that ended the page before, or is dropped at the line's start, so no byte of the
    // source shows twice.
    if (heightLimit > 0 && first > 0 && first < static_cast<std::int64_t>(pieces.size())) {
        TextPiece& opening = pieces[static_cast<size_t>(first)];
        if (opening.kind == kWordPiece && !opening.atomic && opening.text.size() > 1 && opening.text[0] == ' ') {
            opening.text.erase(0, 1);
            ++opening.sourceStart;
        }
    }
    bool writing = box.kind == kReportPart || box.kind == kContinuationPart;
    state.namesMarking = switches->onScreen && switches->namesAndPronouns && writing;
    state.typedNames = state.namesMarking && !style->dumb;
    return Flow(box, pieces, first, state, measureOnly, heightLimit, sink);
}

// Field n (from 1) of a comma list, trimmed of C white space and lower-cased.
static std::string TrimmedLowerField(std::string_view text, int n)
{
    std::string field = FieldAt(text, n, ',');
    size_t start = 0;
    while (start < field.size() && std::isspace(static_cast<unsigned char>(field[start])))
        ++start;
    size_t end = field.size();
    while (end > start && std::isspace(static_cast<unsigned char>(field[end - 1])))
        --end;
    std::string lower = field.substr(start, end - start);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

static bool IsMarkPunctuation(char c)
{
    static constexpr std::string_view punctuation = "-'=_+\\?,.<>!@$%^&*(){};:|/\"";
    return punctuation.find(c) != std::string_view::npos;
}

std::uint32_t Composer::WordMark(const Box& box, const TextPiece& piece, const FlowState& state) const
{
    // 0 for no mark.
    if (!switches->onScreen || box.hidden || piece.atomic || piece.namesMark)
        return 0;
    if (box.kind != kReportPart && box.kind != kContinuationPart)
        return 0;
    size_t start = piece.text.find_first_not_of(' ');
    if (start == std::string::npos || IsMarkPunctuation(piece.text[start]))
        return 0;
    std::string word = spell::LeadingWord(std::string_view(piece.text).substr(start));
    if (word.empty())
        return 0;
    if (state.typedNames && markup::IsNameOrPronoun(word, input->context.pupil))
        return 0xA00000;
    if (switches->alternatives && alternatives->Find(word))
        return 0x1060AF;
    if (switches->spelling && switches->dictionary && !switches->dictionary->empty()
        && !spell::IsKnownWord(word, *switches->dictionary, switches->ownWords))
        return 0xA00000;
    return 0;
}

static std::uint32_t Darker(std::uint32_t colour, int by)
{
    return Rgb(static_cast<int>(colour >> 16 & 0xFF) - by, static_cast<int>(colour >> 8 & 0xFF) - by,
        static_cast<int>(colour & 0xFF) - by);
}

FlowResult Composer::Flow(const Box& box, std::vector<TextPiece>& pieces, std::int64_t first, FlowState& state,
    bool measureOnly, float heightLimit, PieceSink* sink)
{
    auto newLine = [&] {
        state.x = state.left;
        state.y += state.lineHeight;
    };
    auto passesLimit = [&] { return heightLimit > 0 && state.y + state.lineHeight > heightLimit; };
    auto emptySpan = [&](const TextPiece& piece, const FontChoice& font) {
        if (sink)
            sink->AddSpan(piece, state.x, state.y - state.lineHeight, 0, state.lineHeight, font, {}, false, false);
    };
    auto setSlot = [&](int slot, std::uint32_t colour) {
        // The line keeps its top; its height is the new font's.
        float top = state.y - state.lineHeight;
        state.slot = slot;
        state.colour = colour;
        state.lineHeight = LineHeightOf(FontFor(slot, 0, state.scaler));
        state.y = top + state.lineHeight;
    };

    // Places a text piece (a word, a page number); false when the flow stops at it, with
    // `stopX` the x the result gives.
    enum class Placed { Done, Stop };
    float textDrop = 0; // how far a text in another font than the line's sits below the line's top
    auto placeText = [&](TextPiece& piece, const FontChoice& font, std::int64_t index, FlowResult& stop) -> Placed {
        std::uint32_t colour = state.colour;
        if (piece.colour != 0)
            colour = ShownColour(piece.colour == 1 ? 0 : piece.colour);
        if (switches->onScreen && state.namesMarking && piece.namesMark)
            colour = 0x207030;
        if (box.hidden)
            colour = Darker(state.fill, input->visibilityMode == 2 ? 50 : 100);
        std::uint32_t mark = WordMark(box, piece, state);
        while (true) {
            float width = piece.text.empty() ? 0 : TextWidth(font, piece.text);
            bool filler = false;
            if (state.x + width > state.right) {
                if (measureOnly) {
                    stop = { state.y, state.x, index };
                    return Placed::Stop;
                }
                if (!piece.text.empty() && piece.text[0] == ' ') {
                    // The blank before a word that doesn't fit fills the rest of the line.
                    filler = true;
                    width = state.right - state.x + 1;
                } else if (passesLimit()) {
                    stop = { state.y, state.left, index };
                    return Placed::Stop;
                } else {
                    newLine();
                }
            }
            if (width != 0) {
                float top = state.y - state.lineHeight;
                if (sink && state.fill != 0xFFFFFF)
                    sink->AddRectangle(state.x, top, width, state.lineHeight, state.fill, 0, 255);
                bool visible = piece.text.find_first_not_of(' ') != std::string::npos;
                if (!filler && visible) {
                    size_t start = piece.text.find_first_not_of(' ');
                    size_t markEnd = mark != 0 && mark != colour
                        ? start + spell::LeadingWord(std::string_view(piece.text).substr(start)).size()
                        : 0;
                    if (markEnd > 0) {
                        std::string marked = piece.text.substr(0, markEnd);
                        float markedWidth = TextWidth(font, marked);
                        AddText(sink, state.x, top + textDrop, font, mark, std::move(marked));
                        if (markEnd < piece.text.size())
                            AddText(sink, state.x + markedWidth, top + textDrop, font, colour,
                                piece.text.substr(markEnd));
                    } else {
                        AddText(sink, state.x, top + textDrop, font, colour, piece.text);
                    }
                }
                if (sink)
                    sink->AddSpan(piece, state.x, top, width, state.lineHeight, font, filler ? " " : piece.text,
                        filler, false);
                state.x += width;
            }
            if (!filler)
                return Placed::Done;
            // The word goes on at the start of the next line without its blank.
            piece.text.erase(0, 1);
            if (!piece.atomic)
                ++piece.sourceStart;
            if (passesLimit()) {
                stop = { state.y, state.left, piece.text.empty() ? index + 1 : index };
                return Placed::Stop;
            }
            newLine();
            if (piece.text.empty())
                return Placed::Done;
        }
    };

    for (std::int64_t i = std::max<std::int64_t>(first, 0); i < static_cast<std::int64_t>(pieces.size()); ++i) {
        TextPiece& piece = pieces[static_cast<size_t>(i)];
        FontChoice font = FontFor(state.slot, static_cast<std::uint8_t>(piece.style), state.scaler);
        FlowResult stop;
        switch (piece.kind) {
        case kWordPiece:
            // FIXME: raw blocks are flowed as words; their own alignment isn't laid out yet.
            if (placeText(piece, font, i, stop) == Placed::Stop)
                return stop;
            break;
        case kTabPiece: {
            float stopX = state.left + 128 * (std::floor((state.x - state.left) / 128) + 1);
            float width = stopX - state.x;
            if (state.x + width > state.right) {
                if (measureOnly || passesLimit())
                    return { state.y, state.x, i };
                newLine();
            }
            if (sink)
                sink->AddSpan(piece, state.x, state.y - state.lineHeight, width, state.lineHeight, font, "\t", true,
                    false);
            state.x += width;
            break;
        }
        case kLineBreakPiece:
            if (measureOnly)
                return { state.y, state.x, i };
            if (sink)
                sink->AddSpan(piece, state.x, state.y - state.lineHeight, 0, state.lineHeight, font, {}, false, true);
            state.x = state.left;
            if (passesLimit())
                return { state.y, state.x, i + 1 };
            state.y += state.lineHeight;
            break;
        case kSpecialPiece:
            switch (piece.special) {
            case markup::KindSymbol: {
                std::string name = TrimmedLowerField(piece.argument, 1);
                std::string numberText = TrimmedLowerField(piece.argument, 2);
                std::int64_t n = ReadInt(numberText);
                std::string key;
                if (name == "smile")
                    key = "smile" + std::to_string(n >= 1 && n <= 5 ? n : 3);
                else if (name == "bullet")
                    key = "bullet" + std::to_string(numberText.empty() ? style->bullet : n >= 0 && n <= 15 ? n : 0);
                else
                    key = name + std::to_string(n >= 1 && n <= 4 ? n : 1);
                float side = state.lineHeight;
                if (sink) {
                    sink->AddPicture(state.x, state.y - side, side, side, key);
                    sink->AddSpan(piece, state.x, state.y - side, side, side, font, {}, false, false);
                }
                state.x += side;
                break;
            }
            case markup::KindRight:
            case markup::KindCentre: {
                if (measureOnly)
                    return { state.y, state.x, i };
                // FIXME: right-to-left text ("reverse") is laid out as left-to-right.
                FlowState measure = state;
                FlowResult end = Flow(box, pieces, i + 1, measure, true, 0, nullptr);
                float width = end.x - state.x;
                if (width > 0) {
                    if (piece.special == markup::KindCentre)
                        state.x = state.left + std::trunc(0.5f * ((state.right - state.left) - width));
                    else
                        state.x = state.right - width;
                }
                emptySpan(piece, font);
                break;
            }
            case markup::KindEndAlignment:
                if (measureOnly)
                    return { state.y, state.x, i };
                emptySpan(piece, font);
                break;
            case markup::KindPageNumber:
            case markup::KindPageNumberNext: {
                TextPiece number = piece;
                number.text = PageNumber(piece.argument, box.page);
                if (placeText(number, font, i, stop) == Placed::Stop)
                    return stop;
                break;
            }
            case markup::KindFont: {
                int slot = state.slot;
                std::uint32_t colour = state.colour;
                RegionFont(piece.argument, slot, colour);
                setSlot(slot, ShownColour(colour));
                emptySpan(piece, font);
                break;
            }
            case markup::KindEndFont:
                // Back to the font and colour the box's text started in.
                setSlot(state.startSlot, state.startColour);
                emptySpan(piece, font);
                break;
            case markup::KindGrades: {
                // The section's grades in the grades font and colour, in the middle of the line.
                TextPiece summary = piece;
                summary.text = GradesSummary(piece.argument, SectionGrades(box));
                std::uint32_t gradesColour = style->fonts[kGradesFont].colour;
                summary.colour = gradesColour == 0 ? 1 : gradesColour;
                FontChoice gradesFont = FontFor(kGradesFont, 0, state.scaler);
                textDrop = (state.lineHeight - LineHeightOf(gradesFont)) / 2;
                Placed placed = placeText(summary, gradesFont, i, stop);
                textDrop = 0;
                if (placed == Placed::Stop)
                    return stop;
                break;
            }
            default:
                // FIXME: pictures, portraits, signatures and small tables are not laid out yet.
                break;
            }
            break;
        default:
            break;
        }
    }
    return { state.y, state.x, -1 };
}

}
