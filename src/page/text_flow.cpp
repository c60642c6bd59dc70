// Text flow: a box's text, with its markup read for the pupil, cut into pieces (words with
// their leading blank, tabs, line breaks and specials) and placed left to right in lines
// between the box's text edges. Run without a sink it only measures; run with a height limit
// it fills a continuation and says where it stopped.
//
// Composer::FlowText()
//   Composer::Flow()             piece by piece, in lines
//     placeText                  words, page numbers, the grades summary (right to left in
//                                that mode)
//     FlowPicture()              the logo, a named picture, the portrait
//     FlowSignatures()           signature pictures, which take no room
//     FlowRawBlock()             text taken as it stands, with its own lines and alignment
//     FlowSmallTable()           a table written in a tag

#include "page/composer.h"

#include "page/layout_text.h"
#include "text/pronouns.h"
#include "text/spell_checker.h"
#include "text/translations.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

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

// The markup context a box's text is read in: its section's, or the input's.
static MarkupContext BoxContext(const Input& input, const Box& box)
{
    bool pageText = box.kind == kPageHeaderPart || box.kind == kPageFooterPart;
    return !pageText && box.section >= 0 && input.contextFor ? input.contextFor(box.section) : input.context;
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
    MarkupContext context = BoxContext(*input, box);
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
    bool rightToLeft = false; // from an "r" tag with "reverse" to the end of alignment
    std::vector<PieceWidth>* widths = nullptr; // of the box's parsed text, when it flows that
};

FlowResult Composer::FlowText(int index, const std::vector<TextPiece>& pieces, std::int64_t first, float startY,
    float left, float right, int slot, std::uint32_t colour, std::uint32_t fill, bool addLineFirst, bool measureOnly,
    float heightLimit, PieceSink* sink, std::uint64_t firstOffset)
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
    // The pieces are shared by a report and all its continuations and only read here; a
    // continuation whose first piece starts otherwise than in the parsed text flows from a
    // changed copy of that one piece.
    // A continuation starts a line on a new page: the blank before its first word was the
    // filler that ended the page before, or is dropped at the line's start, so no byte of the
    // source shows twice. A raw block keeps its blanks, and its pieces their common start.
    // A word broken over the page goes on with the bytes the page before didn't show.
    TextPiece opening;
    bool changed = false;
    if (heightLimit > 0 && first >= 0 && first < static_cast<std::int64_t>(pieces.size())) {
        const TextPiece& piece = pieces[static_cast<size_t>(first)];
        if (firstOffset > 0 && firstOffset < piece.text.size() && piece.kind == kWordPiece && !piece.atomic
            && piece.alignment == 0) {
            opening = piece;
            opening.text.erase(0, firstOffset);
            opening.sourceStart += firstOffset;
            changed = true;
        } else if (first > 0 && piece.kind == kWordPiece && !piece.atomic && piece.alignment == 0
            && piece.text.size() > 1 && piece.text[0] == ' ') {
            opening = piece;
            opening.text.erase(0, 1);
            ++opening.sourceStart;
            changed = true;
        }
    }
    if (parsedTexts[static_cast<size_t>(index)].get() == &pieces) {
        std::vector<PieceWidth>& widths = pieceWidths[&pieces];
        if (widths.size() != pieces.size())
            widths.assign(pieces.size(), PieceWidth {});
        state.widths = &widths;
    }
    bool writing = box.kind == kReportPart || box.kind == kContinuationPart;
    state.namesMarking = switches->onScreen && switches->namesAndPronouns && writing;
    state.typedNames = state.namesMarking && !style->dumb;
    return Flow(box, pieces, first, changed ? &opening : nullptr, state, measureOnly, heightLimit, sink);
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

// Right to left, the punctuation after a word goes before it, in the same order, and so does
// an Arabic comma at its end. A text of nothing but such punctuation stays as it is: moving
// its last byte to the front for as long as it ends in one would never end.
static void MovePunctuationFirst(std::string& text)
{
    static constexpr std::string_view marks = ":!?.,";
    size_t kept = text.size();
    while (kept > 0 && marks.find(text[kept - 1]) != std::string_view::npos)
        --kept;
    if (kept > 0 && kept < text.size())
        std::rotate(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(kept), text.end());
    static constexpr std::string_view arabicComma = "\xD8\x8C"; // U+060C
    if (text.size() >= 3 && text.ends_with(arabicComma))
        std::rotate(text.begin(), text.end() - 2, text.end());
}

FlowResult Composer::Flow(const Box& box, const std::vector<TextPiece>& pieces, std::int64_t first,
    const TextPiece* opening, FlowState& state, bool measureOnly, float heightLimit, PieceSink* sink)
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

    enum class Placed { Done, Stop };
    float textDrop = 0; // how far a text in another font than the line's sits below the line's top

    // Right to left: each word goes to the left of the one before, its blank between them, and
    // a word that would pass the left edge starts the next line at the right edge. The text
    // shown is not its source byte for byte (the blank goes, punctuation moves to the front),
    // so its span is one unit for the caret, as a tag's is.
    auto placeRightToLeft = [&](const TextPiece& piece, const FontChoice& font, std::uint32_t colour,
                                std::int64_t index, FlowResult& stop) -> Placed {
        std::string text = piece.text;
        bool blank = !text.empty() && text[0] == ' ';
        if (blank)
            text.erase(0, 1);
        MovePunctuationFirst(text);
        float width = text.empty() ? 0 : TextWidth(font, text);
        float blankWidth = blank ? TextWidth(font, " ") : 0;
        float x = state.x - blankWidth - width;
        if (x < state.left && state.x < state.right) {
            if (measureOnly) {
                stop = { state.y, state.x, index };
                return Placed::Stop;
            }
            if (passesLimit()) {
                stop = { state.y, state.right, index };
                return Placed::Stop;
            }
            state.y += state.lineHeight;
            state.x = state.right;
            x = state.right - width;
        }
        if (width != 0) {
            float top = state.y - state.lineHeight;
            if (sink && state.fill != 0xFFFFFF)
                sink->AddRectangle(x, top, width, state.lineHeight, state.fill, 0, 255);
            if (text.find_first_not_of(' ') != std::string::npos)
                AddText(sink, x, top + textDrop, font, colour, text);
            if (sink) {
                TextPiece whole = piece;
                whole.atomic = 1;
                sink->AddSpan(whole, x, top, width, state.lineHeight, font, std::move(text), false, false);
            }
        }
        state.x = x;
        return Placed::Done;
    };

    // Where a word wider than the whole line is broken: after the last "/", "-" or "." that
    // falls in the last third of the line, else after the last character that fits; always
    // after one character at least, so that every line takes some of the word. The prefixes
    // tried grow by doubling and are then halved, so a word of any length costs about as much
    // as measuring the line it fills.
    auto breakPoint = [&](std::string_view text, const FontChoice& font, float room) -> size_t {
        auto nextChar = [&](size_t at) {
            ++at;
            while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
                ++at;
            return at;
        };
        auto fits = [&](size_t bytes) { return TextWidth(font, text.substr(0, bytes)) <= room; };
        size_t good = nextChar(0);
        if (!fits(good))
            return good;
        size_t step = 1;
        size_t bad = text.size();
        while (true) {
            size_t tried = good;
            for (size_t k = 0; k < step && tried < text.size(); ++k)
                tried = nextChar(tried);
            if (tried >= text.size() || !fits(tried)) {
                bad = tried;
                break;
            }
            good = tried;
            step *= 2;
        }
        // good fits, bad doesn't (or is the whole word, which doesn't): narrow it down.
        while (true) {
            size_t middle = good + (bad - good) / 2;
            while (middle > good && (static_cast<unsigned char>(text[middle]) & 0xC0) == 0x80)
                --middle;
            if (middle <= good)
                middle = nextChar(good);
            if (middle >= bad)
                break;
            if (fits(middle))
                good = middle;
            else
                bad = middle;
        }
        for (size_t at = good; at > 1; --at) {
            char c = text[at - 1];
            if (c != '/' && c != '-' && c != '.')
                continue;
            if (TextWidth(font, text.substr(0, at)) * 3 >= room * 2)
                return at;
            break;
        }
        return good;
    };

    // Places a text piece (a word, a page number); Stop when the flow stops at it, with `stop`
    // the result to give. A word that a blank filler or a line's width splits goes on from a
    // changed copy, `rest`.
    auto placeText = [&](const TextPiece& original, const FontChoice& font, std::int64_t index,
                         FlowResult& stop) -> Placed {
        std::uint32_t colour = state.colour;
        if (original.colour != 0)
            colour = ShownColour(original.colour == 1 ? 0 : original.colour);
        if (switches->onScreen && state.namesMarking && original.namesMark)
            colour = 0x207030;
        if (box.hidden)
            colour = Darker(state.fill, input->visibilityMode == 2 ? 50 : 100);
        if (state.rightToLeft)
            return placeRightToLeft(original, font, colour, index, stop);
        // Marks only colour what is drawn: a flow that measures doesn't look for them.
        std::uint32_t mark = sink && sink->pieces ? WordMark(box, original, state) : 0;
        // Only a typed word is broken: a value markup put in is one unit for the caret.
        bool breakable = original.kind == kWordPiece && !original.atomic;
        const TextPiece* current = &original;
        TextPiece rest;
        auto goOnWithout = [&](size_t bytes) {
            if (current != &rest) {
                rest = *current;
                current = &rest;
            }
            rest.text.erase(0, bytes);
            if (!rest.atomic)
                rest.sourceStart += bytes;
        };
        // The whole piece of the parsed text is measured once a layout in each font.
        PieceWidth* known = nullptr;
        if (state.widths && index >= 0 && static_cast<size_t>(index) < pieces.size()
            && &original == &pieces[static_cast<size_t>(index)])
            known = &(*state.widths)[static_cast<size_t>(index)];
        while (true) {
            const TextPiece& piece = *current;
            float width = 0;
            if (known && current == &original) {
                if (known->font != font.font || known->scale != font.scale)
                    *known = { font.font, font.scale, piece.text.empty() ? 0 : TextWidth(font, piece.text) };
                width = known->width;
            } else if (!piece.text.empty()) {
                width = TextWidth(font, piece.text);
            }
            bool filler = false;
            size_t cut = 0; // a word wider than the line: the bytes that go on this one
            if (state.x + width > state.right) {
                if (measureOnly) {
                    stop = { state.y, state.x, index };
                    return Placed::Stop;
                }
                bool lineStart = !(state.x > state.left);
                if (breakable && lineStart && width > state.right - state.left) {
                    cut = breakPoint(piece.text, font, state.right - state.left);
                    if (cut >= piece.text.size())
                        cut = 0;
                    else
                        width = TextWidth(font, std::string_view(piece.text).substr(0, cut));
                } else if (!piece.text.empty() && piece.text[0] == ' ') {
                    // The blank before a word that doesn't fit fills the rest of the line.
                    filler = true;
                    width = state.right - state.x + 1;
                } else if (passesLimit()) {
                    stop = { state.y, state.left, index };
                    if (current == &rest)
                        stop.nextOffset = pieces[static_cast<size_t>(index)].text.size() - rest.text.size();
                    return Placed::Stop;
                } else {
                    newLine();
                    // At the start of the new line a word wider than it is broken there.
                    if (breakable && width > state.right - state.left)
                        continue;
                }
            }
            std::string_view shown = cut > 0 ? std::string_view(piece.text).substr(0, cut) : std::string_view(piece.text);
            if (width != 0) {
                float top = state.y - state.lineHeight;
                if (sink && state.fill != 0xFFFFFF)
                    sink->AddRectangle(state.x, top, width, state.lineHeight, state.fill, 0, 255);
                size_t start = shown.find_first_not_of(' ');
                if (!filler && start != std::string_view::npos) {
                    size_t markEnd = mark != 0 && mark != colour
                        ? std::min(start + spell::LeadingWord(shown.substr(start)).size(), shown.size())
                        : 0;
                    if (markEnd > 0) {
                        std::string marked(shown.substr(0, markEnd));
                        float markedWidth = TextWidth(font, marked);
                        AddText(sink, state.x, top + textDrop, font, mark, std::move(marked));
                        if (markEnd < shown.size())
                            AddText(sink, state.x + markedWidth, top + textDrop, font, colour,
                                std::string(shown.substr(markEnd)));
                    } else {
                        AddText(sink, state.x, top + textDrop, font, colour, std::string(shown));
                    }
                }
                if (sink) {
                    if (cut > 0) {
                        TextPiece head = piece;
                        head.sourceEnd = std::min(piece.sourceEnd, piece.sourceStart + cut);
                        sink->AddSpan(head, state.x, top, width, state.lineHeight, font, std::string(shown), false,
                            false);
                    } else {
                        sink->AddSpan(piece, state.x, top, width, state.lineHeight, font,
                            filler ? " " : piece.text, filler, false);
                    }
                }
                state.x += width;
            }
            if (!filler && cut == 0)
                return Placed::Done;
            // The word goes on at the start of the next line: without its blank after a filler,
            // or with what a line's width left of it. Its mark was its first part's.
            goOnWithout(filler ? 1 : cut);
            if (cut > 0)
                mark = 0;
            if (passesLimit()) {
                stop = { state.y, state.left, rest.text.empty() ? index + 1 : index };
                if (cut > 0 && !rest.text.empty())
                    stop.nextOffset = pieces[static_cast<size_t>(index)].text.size() - rest.text.size();
                return Placed::Stop;
            }
            newLine();
            if (rest.text.empty())
                return Placed::Done;
        }
    };

    int fontSlot = -1;
    std::uint32_t fontStyle = 0;
    FontChoice lastFont;
    for (std::int64_t i = std::max<std::int64_t>(first, 0); i < static_cast<std::int64_t>(pieces.size()); ++i) {
        const TextPiece& piece = opening && i == first ? *opening : pieces[static_cast<size_t>(i)];
        // Most pieces are in the font of the one before.
        if (fontSlot != state.slot || fontStyle != piece.style) {
            fontSlot = state.slot;
            fontStyle = piece.style;
            lastFont = FontFor(state.slot, static_cast<std::uint8_t>(piece.style), state.scaler);
        }
        const FontChoice font = lastFont;
        FlowResult stop;
        if (piece.alignment != 0 && !measureOnly) {
            // A raw block, laid out with its own lines; measuring for alignment takes its words
            // as words.
            bool firstInFlow = i == std::max<std::int64_t>(first, 0);
            if (!FlowRawBlock(box, pieces, i, firstInFlow, font, state, heightLimit, sink))
                return { state.y, state.x, i };
            continue;
        }
        switch (piece.kind) {
        case kWordPiece:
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
            state.x = state.rightToLeft ? state.right : state.left;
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
                if (piece.special == markup::KindRight && TrimmedLowerField(piece.argument, 1) == "reverse") {
                    // Right to left from the right edge, until the end of alignment.
                    state.rightToLeft = true;
                    state.x = state.right;
                    emptySpan(piece, font);
                    break;
                }
                FlowState measure = state;
                FlowResult end = Flow(box, pieces, i + 1, nullptr, measure, true, 0, nullptr);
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
                state.rightToLeft = false;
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
            case markup::KindPicture:
            case markup::KindPortrait:
                FlowPicture(piece, font, state, sink);
                break;
            case markup::KindSignature:
                FlowSignatures(box, piece, font, state, sink);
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
            case markup::KindGrid:
                FlowSmallTable(box, piece, font, state, sink);
                break;
            default:
                // A raw block's marker, or a code this flow doesn't know: nothing.
                break;
            }
            break;
        default:
            break;
        }
    }
    return { state.y, state.x, -1 };
}

// [SECTION] Pictures, signatures and small tables

// A picture or a table is never bigger than the tallest part a layout may have, whatever
// width a tag asks for: a size of a hundred million would only make pages nobody can draw.
static constexpr float kMostPictureSide = static_cast<float>(layout::kMostPartHeight);
// A small table has at most as many columns and rows as a grid section.
static constexpr std::int64_t kMostTableCells = 30;

void Composer::FlowPicture(const TextPiece& piece, const FontChoice& font, FlowState& state, PieceSink* sink)
{
    bool portrait = piece.special == markup::KindPortrait;
    std::string key = "portrait";
    if (!portrait) {
        std::string name = TrimmedLowerField(piece.argument, 3);
        key = name.empty() ? "logo" : "image:" + name;
    }
    float width = 0;
    float height = 0;
    if (!metrics->PictureSize(key, width, height)) {
        if (portrait) {
            // No portrait for this pupil: nothing shows, but the tag keeps its place.
            if (sink)
                sink->AddSpan(piece, state.x, state.y - state.lineHeight, 0, state.lineHeight, font, {}, false, false);
            return;
        }
        key = input->placeholder;
        if (!metrics->PictureSize(key, width, height))
            width = height = 256;
    }
    width = std::round(width);
    height = std::round(height);

    // A width asked for in the tag: a number, or a percentage of the room left on the line;
    // the height keeps the picture's proportions.
    std::string asked = portrait ? std::string() : TrimmedLowerField(piece.argument, 2);
    if (!asked.empty() && width > 0 && height > 0) {
        double natural = width;
        double wanted = 0;
        if (asked.back() == '%') {
            std::int64_t percent = ReadInt(std::string_view(asked).substr(0, asked.size() - 1));
            if (percent > 0) {
                double share = (state.right - state.x) / (100.0 / static_cast<double>(percent));
                if (share >= 1)
                    wanted = std::trunc(std::min(share, static_cast<double>(kMostReadInt)));
            }
        } else if (std::int64_t n = ReadInt(asked); n >= 1) {
            wanted = static_cast<double>(n);
        }
        if (wanted > 0) {
            width = static_cast<float>(wanted);
            height = static_cast<float>(std::round(height / (natural / wanted)));
        }
    }
    if (width > kMostPictureSide || height > kMostPictureSide) {
        float shrink = kMostPictureSide / std::max(width, height);
        width = std::round(width * shrink);
        height = std::round(height * shrink);
    }
    if (!(width > 0 && height > 0))
        return;

    // The picture's top is the line's top; a picture taller than the line makes the line's
    // bottom its own. A shorter one leaves the line as high as it is: raising the line's
    // bottom would draw the rest of the line over the line above.
    float top = state.y - state.lineHeight;
    state.y = std::max(state.y, top + height);
    float offsetX = 0;
    float offsetY = 0;
    metrics->PictureOffset(key, offsetX, offsetY);
    if (sink) {
        sink->AddPicture(state.x + offsetX, top + offsetY, width, height, key);
        sink->AddSpan(piece, state.x, top, width, height, font, {}, false, false);
    }
    state.x += width;
}

void Composer::FlowSignatures(const Box& box, const TextPiece& piece, const FontChoice& font, FlowState& state,
    PieceSink* sink)
{
    if (!sink)
        return;
    std::string who = TrimmedLowerField(piece.argument, 1);
    std::string name;
    if (who == "head" || who == "headteacher")
        name = "signature:head";
    else if (who == "deputy" || who == "deputyhead")
        name = "signature:deputy";
    else if (who != "assistant")
        name = "signature:teacher";
    if (!name.empty() && !box.hidden) {
        // The teachers of a class each have a signature: they stand side by side.
        int count = name == "signature:teacher" ? 8 : 1;
        float x = state.x;
        for (int i = 0; i < count; ++i) {
            std::string key = i == 0 ? name : name + ":" + std::to_string(i);
            float width = 0;
            float height = 0;
            if (!metrics->PictureSize(key, width, height) || !(width > 0 && height > 0))
                continue;
            float offsetX = 0;
            float offsetY = 0;
            metrics->PictureOffset(key, offsetX, offsetY);
            // Five ninths of it above the line's bottom, four ninths hanging below it.
            sink->AddPicture(x + offsetX, state.y - 5 * height / 9 + offsetY, width, height, key);
            x += width;
        }
    }
    // Signatures take no room: the text goes on where the tag was.
    sink->AddSpan(piece, state.x, state.y - state.lineHeight, 0, state.lineHeight, font, {}, false, false);
}

void Composer::FlowSmallTable(const Box& box, const TextPiece& piece, const FontChoice& font, FlowState& state,
    PieceSink* sink)
{
    // Columns and rows come from the section's text, so they are kept to a grid's.
    std::int64_t columns = std::clamp<std::int64_t>(ReadInt(FieldAt(piece.argument, 5, ',')), 1, kMostTableCells);
    std::int64_t rows = std::clamp<std::int64_t>(ReadInt(FieldAt(piece.argument, 6, ',')), 1, kMostTableCells);
    FontChoice cellFont = FontFor(kGridTextFont, 0, state.scaler);
    float rowHeight = LineHeightOf(cellFont);
    float left = state.x;
    float right = state.right;
    float columnWidth = (right - left) / static_cast<float>(columns);
    float top = state.y - state.lineHeight;
    float bottom = top + static_cast<float>(rows) * rowHeight;

    if (sink && sink->pieces) {
        std::uint32_t colour = ShownColour(style->fonts[kGridTextFont].colour);
        // The cells' texts, row by row, cut once at their bars.
        std::string cellText = FieldAt(piece.argument, 7, ',');
        std::vector<std::string_view> cells;
        for (size_t from = 0; cells.size() < static_cast<size_t>(rows * columns);) {
            size_t bar = cellText.find('|', from);
            cells.push_back(std::string_view(cellText).substr(from, bar == std::string::npos ? bar : bar - from));
            if (bar == std::string::npos)
                break;
            from = bar + 1;
        }
        MarkupContext context = BoxContext(*input, box);
        for (std::int64_t row = 0; row < rows; ++row) {
            float rowTop = top + static_cast<float>(row) * rowHeight;
            sink->AddLine(left, rowTop, right, rowTop, colour, 2.0f);
            for (std::int64_t column = 0; column < columns; ++column) {
                float cellLeft = left + static_cast<float>(column) * columnWidth;
                size_t cell = static_cast<size_t>(row * columns + column);
                std::string text = cell < cells.size() ? markup::ExpandField(cells[cell], context, true) : std::string();
                if (!text.empty()) {
                    float width = TextWidth(cellFont, text);
                    AddText(sink, cellLeft + std::trunc(0.5f * (columnWidth - width)), rowTop, cellFont, colour,
                        std::move(text));
                }
                sink->AddLine(cellLeft, rowTop, cellLeft, rowTop + rowHeight, colour, 2.0f);
            }
            sink->AddLine(right, rowTop, right, rowTop + rowHeight, colour, 2.0f);
        }
        sink->AddLine(left, bottom, right, bottom, colour, 2.0f);
    }
    if (sink)
        sink->AddSpan(piece, state.x, top, 0, state.lineHeight, font, {}, false, false);
    // The line goes on at the table's bottom.
    state.y = bottom;
}

// [SECTION] Raw blocks

bool Composer::FlowRawBlock(const Box& box, const std::vector<TextPiece>& pieces, std::int64_t& index,
    bool firstInFlow, const FontChoice& font, FlowState& state, float heightLimit, PieceSink* sink)
{
    // The block: the pieces of one raw tag, which share its alignment and source range.
    const TextPiece& opening = pieces[static_cast<size_t>(index)];
    auto inBlock = [&](const TextPiece& piece) {
        return piece.alignment == opening.alignment && piece.sourceStart == opening.sourceStart;
    };
    auto endsLine = [](const TextPiece& piece) {
        return piece.kind == kLineBreakPiece || piece.text == "\n" || piece.text == "\r";
    };
    size_t end = static_cast<size_t>(index);
    while (end < pieces.size() && inBlock(pieces[end]))
        ++end;
    // A continuation that starts inside a block goes on with the rest of it. Such a
    // continuation starts at one of the block's lines: after a line end, or at a word that
    // started a line of its own, whose blank was dropped there.
    bool wrappedStart = firstInFlow && heightLimit > 0 && index > 0 && inBlock(pieces[static_cast<size_t>(index) - 1])
        && !endsLine(pieces[static_cast<size_t>(index) - 1]);

    // Its lines, made first: a line feed or carriage return ends one (a carriage return
    // before a line feed ends it together with that line feed), and a word that would make a
    // line wider than the room starts the next, without the blank before it. Each line keeps
    // the piece it starts at, where a continuation goes on when the block is cut. Under a
    // limit they are made only as far as they matter: once they pass both the limit and a
    // whole page, what follows changes nothing.
    struct Word {
        size_t piece = 0;
        std::string_view text;
        float width = 0;
    };
    float lineHeight = LineHeightOf(font);
    auto lastBottom = [&](size_t count) { return state.y + lineHeight * static_cast<float>(count - 1); };
    float enough = heightLimit > 0 ? std::max(heightLimit, WholePageRoom(box.frame)) : 0;
    float startX = std::max(state.x, state.left);
    float room = state.right - startX;
    std::vector<std::vector<Word>> lines(1);
    std::vector<size_t> lineStarts { static_cast<size_t>(index) };
    float lineWidth = 0;
    auto startLine = [&](size_t piece) {
        lines.emplace_back();
        lineStarts.push_back(piece);
        lineWidth = 0;
        return !(enough > 0 && lastBottom(lines.size()) > enough);
    };
    for (size_t k = static_cast<size_t>(index); k < end; ++k) {
        const TextPiece& piece = pieces[k];
        if (endsLine(piece)) {
            if (piece.text == "\r" && k + 1 < end && pieces[k + 1].text == "\n")
                continue;
            if (!startLine(k + 1))
                break;
            continue;
        }
        std::string_view text = piece.text;
        if (wrappedStart && k == static_cast<size_t>(index) && !text.empty() && text[0] == ' ') {
            text.remove_prefix(1);
            if (text.empty())
                continue;
        }
        float width = text.empty() ? 0 : TextWidth(font, text);
        if (!lines.back().empty() && lineWidth + width > room) {
            if (!startLine(k))
                break;
            if (!text.empty() && text[0] == ' ') {
                text.remove_prefix(1);
                width = text.empty() ? 0 : TextWidth(font, text);
            }
            if (text.empty())
                continue;
        }
        lines.back().push_back({ k, text, width });
        lineWidth += width;
    }

    // A block that doesn't fit under the limit goes to the next page whole. One that is the
    // first thing of its continuation and taller than a whole page would find no more room
    // there, so it is cut instead: the lines that fit (at least its first) are laid out here
    // and the next continuation goes on at the line that didn't.
    size_t shown = lines.size();
    if (heightLimit > 0 && lastBottom(lines.size()) > heightLimit) {
        if (!firstInFlow || !(lastBottom(lines.size()) > WholePageRoom(box.frame)))
            return false;
        shown = 1;
        while (shown < lines.size() && !(lastBottom(shown + 1) > heightLimit))
            ++shown;
    }

    auto blankOnly = [](std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; };
    for (size_t n = 0; n < shown; ++n) {
        const std::vector<Word>& line = lines[n];
        // Blanks at a line's end don't count for its alignment.
        float width = 0;
        for (const Word& word : line)
            width += word.width;
        for (auto word = line.rbegin(); word != line.rend() && blankOnly(word->text); ++word)
            width -= word->width;
        float x = startX;
        if (opening.alignment == 2)
            x = startX + std::trunc(0.5f * (room - width));
        else if (opening.alignment == 3)
            x = state.right - width;
        float top = state.y - lineHeight;
        for (const Word& word : line) {
            if (!blankOnly(word.text))
                AddText(sink, x, top, font, state.colour, std::string(word.text));
            if (sink) {
                // The block is one tag: the caret goes before or after it, never inside.
                TextPiece whole = pieces[word.piece];
                whole.atomic = 1;
                sink->AddSpan(whole, x, top, word.width, lineHeight, font, std::string(word.text), false, false);
            }
            x += word.width;
        }
        state.y += lineHeight;
    }
    // The flow goes on on the block's last line, where it was before the block.
    state.y -= lineHeight;
    // Cut: the flow stops at the first line left over. The block's empty last line, with
    // nothing after it, leaves nothing over.
    if (shown < lines.size() && lineStarts[shown] < pieces.size()) {
        index = static_cast<std::int64_t>(lineStarts[shown]);
        return false;
    }
    index = static_cast<std::int64_t>(end) - 1;
    return true;
}

}
