// The editor's text model and its undo history.
//
// Every edit goes through Document::insertText and Document::deleteText; the editor's own
// edits wrap those in a Transaction that records each change with both its ends and its text:
//
//   beginTransaction()            copies the cursors into `before`
//   | insertTextAt() / deleteRange()   one change each, in the order applied
//   endTransaction()              drops an empty transaction, else `after` and Transactions::add
//
// Undo replays a transaction's changes backwards and redo forwards, at the positions they
// were recorded with: those stay valid because replay keeps the recorded order.

#include "editor/text_editor.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <string_view>

// [SECTION] Character rules

namespace {

// A run of code points from first to last in strides of step. A step of 2 lets one entry hold
// every other code point, as where upper and lower case alternate.
struct CharRange {
    char32_t first;
    char32_t last;
    uint32_t step;
};

// A CharRange whose members share one offset to their lowercase form. The delta is signed because
// the lowercase form can lie below the uppercase one.
struct LowerRange {
    char32_t first;
    char32_t last;
    uint32_t step;
    int32_t delta;
};

// There is no step here, so findRange does not compile for this type and resolvedClass runs its
// own search.
struct LineBreakRange {
    char32_t first;
    char32_t last;
    uint8_t lineBreakClass;
};

#include "editor/unicode_tables.inc"

// The entry whose range holds c, by binary search on the first code points.
template<typename Range, size_t N>
Range const* findRange(Range const (&table)[N], char32_t c)
{
    // upper_bound gives the first entry that starts after c, so the entry before it is the one
    // candidate. This needs a table sorted by first whose ranges don't overlap.
    auto after = std::upper_bound(std::begin(table), std::end(table), c, [](char32_t v, Range const& r) { return v < r.first; });
    if (after == std::begin(table))
        return nullptr;
    Range const* range = after - 1;
    // A code point inside the bounds can still fall between two strides. With first 0x100, last
    // 0x12E and step 2, 0x101 leaves remainder 1 and is refused, while 0x102 is found.
    if (c > range->last || (c - range->first) % range->step != 0)
        return nullptr;
    return range;
}

}

bool TextEditor::isWhitespace(char32_t c)
{
    // ASCII is answered without a table search here and in the tests below. U+007F is not covered
    // by the shortcut and goes to the table.
    if (c < 127)
        return (c >= 9 && c <= 13) || c == 32;
    return findRange(whiteSpaceRanges, c);
}

bool TextEditor::isLetter(char32_t c)
{
    if (c < 127)
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return findRange(letterRanges, c);
}

bool TextEditor::isDigit(char32_t c)
{
    if (c < 127)
        return c >= '0' && c <= '9';
    return findRange(digitRanges, c);
}

bool TextEditor::isXidStart(char32_t c)
{
    if (c < 127)
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    return findRange(xidStartRanges, c);
}

bool TextEditor::isXidContinue(char32_t c)
{
    if (c < 127)
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    return findRange(xidContinueRanges, c);
}

// Decides what the navigation code treats as part of a word. The underscore is accepted by name in
// the ASCII branch; above that the letter and digit tables decide, not the XID tables.
bool TextEditor::isWordChar(char32_t c)
{
    if (c <= 126)
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    return isLetter(c) || isDigit(c);
}

char32_t TextEditor::toLower(char32_t c)
{
    if (c <= 126)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    // Only uppercase letters (Lu) are in the table: titlecase letters, Roman numerals and
    // circled letters stay as they are.
    LowerRange const* range = findRange(lowerRanges, c);
    // The sum is done in 64 signed bits so that a negative delta subtracts instead of wrapping as
    // unsigned arithmetic.
    return range ? char32_t(int64_t(c) + range->delta) : c;
}

uint8_t TextEditor::columnsOf(char32_t c)
{
    if (c <= 0x10FF)
        return 1;
    // Fullwidth (F) forms such as U+3000 and U+FF21 take one cell; only Wide (W) takes two.
    if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || findRange(wideRanges, c))
        return 2;
    return 1;
}

namespace {

// The generated table's class order is the enumeration's.
constexpr bool classOrderHolds()
{
    constexpr std::string_view names[] = { "AI", "AK", "AL", "AP", "AS", "B2", "BA", "BB", "BK", "CB", "CJ", "CL", "CM", "CP",
        "CR", "EB", "EM", "EX", "GL", "H2", "H3", "HL", "HY", "ID", "IN", "IS", "JL", "JT", "JV", "LF", "NL", "NS", "NU", "OP",
        "PO", "PR", "QU", "RI", "SA", "SG", "SP", "SY", "VF", "VI", "WJ", "XX", "ZW", "ZWJ" };
    // The sizes are compared first so that the loop can index both arrays with the same k.
    if (std::size(names) != std::size(lineBreakClassNames))
        return false;
    for (size_t k = 0; k < std::size(names); ++k)
        if (names[k] != std::string_view(lineBreakClassNames[k]))
            return false;
    return true;
}
// resolvedClass casts the table's stored number straight to the enumeration, so a regenerated
// table in another order would misclassify characters without any error at run time. The names
// listed above have to follow the enumeration by hand.
static_assert(classOrderHolds(), "the Line_Break table's classes are in the order of TextEditor::LineBreakClass");

// Looks up the class and then replaces those that line breaking does not use directly: AI, SG, XX
// and SA become AL, and CJ becomes NS. Code points in no table entry get a default by block: ID
// for the three ideograph blocks, PR for U+20A0 to U+20CF, AL elsewhere.
TextEditor::LineBreakClass resolvedClass(char32_t c)
{
    using C = TextEditor::LineBreakClass;
    auto after = std::upper_bound(std::begin(lineBreakRanges), std::end(lineBreakRanges), c,
        [](char32_t v, LineBreakRange const& r) { return v < r.first; });
    C cls;
    if (after != std::begin(lineBreakRanges) && c <= (after - 1)->last)
        cls = C((after - 1)->lineBreakClass);
    else if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF))
        cls = C::ID;
    else if (c >= 0x20A0 && c <= 0x20CF)
        cls = C::PR;
    else
        cls = C::AL;
    switch (cls) {
    case C::AI:
    case C::SG:
    case C::XX:
    case C::SA:
        return C::AL;
    case C::CJ:
        return C::NS;
    default:
        return cls;
    }
}

}

TextEditor::LineBreakClass TextEditor::lineBreakClass(char32_t c)
{
    // Built once, on the first call, and already resolved, so a character below 256 costs one
    // array read afterwards.
    static std::array<LineBreakClass, 256> const latin1 = [] {
        std::array<LineBreakClass, 256> table {};
        for (char32_t k = 0; k < 256; ++k)
            table[k] = resolvedClass(k);
        return table;
    }();
    if (c < 256)
        return latin1[c];
    return resolvedClass(c);
}

// Searches a different table from columnsOf, so the two can disagree on a character. Column widths
// in the document come from columnsOf, not from here.
bool TextEditor::isEastAsianWide(char32_t c)
{
    if (c < 0x1100)
        return false;
    if ((c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF))
        return true;
    return findRange(eastAsianRanges, c);
}

// Writes one to four bytes without a terminator and returns how many, so out needs room for four.
// U+20AC takes the three-byte branch and gives E2 82 AC.
size_t TextEditor::encodeUtf8(char32_t c, char* out)
{
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = char(0xE0 | (c >> 12));
        out[1] = char(0x80 | ((c >> 6) & 0x3F));
        out[2] = char(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = char(0xF0 | (c >> 18));
    out[1] = char(0x80 | ((c >> 12) & 0x3F));
    out[2] = char(0x80 | ((c >> 6) & 0x3F));
    out[3] = char(0x80 | (c & 0x3F));
    return 4;
}

// Returns the code point and the number of bytes it took, which is at least 1, so a loop that adds
// it to its offset moves on even through malformed input. The offset must be below text.size(),
// since the first byte is read unchecked.
std::pair<char32_t, size_t> TextEditor::decodeUtf8(std::string_view text, size_t at)
{
    auto byte = [&](size_t i) { return uint8_t(text[i]); };
    uint8_t b0 = byte(at);
    if (b0 < 0x80)
        return { b0, 1 };
    size_t length;
    char32_t value;
    // The range the second byte must fall in keeps out overlong forms, surrogates and values
    // past U+10FFFF, as Unicode's table of well-formed sequences says.
    uint8_t low = 0x80, high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        value = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        value = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0;
        else if (b0 == 0xED)
            high = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        value = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F;
    } else {
        // A continuation byte, C0, C1 or anything from F5 up cannot begin a sequence, so that
        // single byte is replaced by U+FFFD.
        return { 0xFFFD, 1 };
    }
    for (size_t i = 1; i < length; ++i) {
        if (at + i >= text.size())
            return { 0xFFFD, i };
        uint8_t b = byte(at + i);
        // The narrowed range applies to the second byte alone. On a mismatch the bytes accepted so
        // far are consumed and the offending one is left for the next call: E2 82 41 gives U+FFFD
        // with length 2, then 'A'.
        if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF))
            return { 0xFFFD, i };
        value = (value << 6) | (b & 0x3F);
    }
    return { value, length };
}

// Tests for a prefix: the glyphs may continue after the text has run out, and an empty text
// matches anywhere. Running out of glyphs first is a mismatch.
bool TextEditor::utf8Matches(Iterator first, Iterator last, std::string_view text)
{
    size_t at = 0;
    while (at < text.size()) {
        auto [c, length] = decodeUtf8(text, at);
        if (first == last || *first != c)
            return false;
        ++first;
        at += length;
    }
    return true;
}

static void appendGlyphUtf8(std::string& out, char32_t c)
{
    char bytes[4];
    out.append(bytes, TextEditor::encodeUtf8(c, bytes));
}

// [SECTION] Document

TextEditor::Document::Document() { lines.emplace_back(); }

static uint64_t widthOf(std::vector<TextEditor::Glyph> const& glyphs, size_t count)
{
    uint64_t width = 0;
    for (size_t i = 0; i < count; ++i)
        width += TextEditor::columnsOf(glyphs[i].codepoint);
    return width;
}

static TextEditor::Glyph newGlyph(char32_t c)
{
    TextEditor::Glyph glyph;
    glyph.codepoint = c;
    return glyph;
}

void TextEditor::Document::appendLine()
{
    lines.emplace_back();
    if (onLineAdded)
        lines.back().userValue = onLineAdded(lines.size() - 1);
}

void TextEditor::Document::setText(TextEditor const& editor, std::string_view text)
{
    // The callbacks get the old indexes and user values, so they have to run before the lines are
    // cleared.
    if (onLineRemoved)
        for (size_t i = 0; i < lines.size(); ++i)
            onLineRemoved(i, lines[i].userValue);
    lines.clear();
    // One line is added before any text is read, so an empty text still leaves a line for a cursor
    // to stand on. For the same reason "a\n" becomes two lines, the second empty.
    appendLine();
    uint64_t tab = lastTabSize = editor.tabSize();
    for (size_t at = 0; at < text.size();) {
        auto [c, length] = decodeUtf8(text, at);
        at += length;
        if (c == '\n') {
            appendLine();
        } else if (c == '\r') {
        } else if (c == '\t' && editor.insertSpaces()) {
            auto& glyphs = lines.back().glyphs;
            // Fills up to the next tab stop. With a tab size of 4 and a width of 6 that is 4 - 2 =
            // 2 spaces; at width 8, already on a stop, it is a full 4.
            uint64_t count = tab - widthOf(glyphs, glyphs.size()) % tab;
            glyphs.insert(glyphs.end(), count, newGlyph(' '));
        } else {
            lines.back().glyphs.push_back(newGlyph(c));
        }
    }
    updateIndent(tab, 0, lines.size() - 1);
    modified = true;
}

TextEditor::DocPos TextEditor::Document::insertText(TextEditor const& editor, DocPos at, std::string_view text)
{
    return insertTextWith(editor.tabSize(), editor.insertSpaces(), at, text);
}

// Used by undo and redo, whose text was read back from the document. A tab in it was a real tab
// there and must return as one glyph, or the positions recorded after it would no longer fit.
TextEditor::DocPos TextEditor::Document::insertTextAsIs(uint64_t tabSize, DocPos at, std::string_view text)
{
    return insertTextWith(tabSize, false, at, text);
}

// Returns the position just after the inserted text. Inserting "x\ny" at column 2 of "abcd" leaves
// "abx" and "ycd" and returns column 1 of the second line. Carriage returns are dropped, so CRLF
// counts as one line break.
TextEditor::DocPos TextEditor::Document::insertTextWith(uint64_t tab, bool insertSpaces, DocPos at, std::string_view text)
{
    assert(at.line < lines.size() && at.column <= lines[at.line].glyphs.size());
    // The tab size is a divisor below, so 0 is raised to 1. It is also remembered for deleteText,
    // which is given no editor.
    tab = lastTabSize = std::max<uint64_t>(tab, 1);
    DocPos point = at;
    // Glyphs are gathered per line and spliced in once, so that a long paste into a long line
    // moves the line's tail once rather than once per character.
    std::vector<Glyph> pending;
    // Looks the line up afresh through point, because splitting a line inserts into lines and can
    // move them all. Advancing point.column keeps it at the end of what has been inserted.
    auto flush = [&] {
        auto& glyphs = lines[point.line].glyphs;
        glyphs.insert(glyphs.begin() + point.column, pending.begin(), pending.end());
        point.column += pending.size();
        pending.clear();
    };
    for (size_t i = 0; i < text.size();) {
        auto [c, length] = decodeUtf8(text, i);
        i += length;
        if (c == '\n') {
            // The gathered glyphs belong before the break, so they go in first; the split at
            // point.column then moves just the original tail to the new line.
            flush();
            auto& glyphs = lines[point.line].glyphs;
            Line moved;
            moved.glyphs.assign(glyphs.begin() + point.column, glyphs.end());
            glyphs.erase(glyphs.begin() + point.column, glyphs.end());
            // The insertion may reallocate lines, so the glyphs reference above must not be used
            // after this point.
            lines.insert(lines.begin() + point.line + 1, std::move(moved));
            ++point.line;
            point.column = 0;
            if (onLineAdded)
                lines[point.line].userValue = onLineAdded(point.line);
        } else if (c == '\r') {
        } else if (c == '\t' && insertSpaces) {
            auto const& glyphs = lines[point.line].glyphs;
            // The pending glyphs are not in the line yet but do shift the tab stop. With 3 columns
            // in the line, 2 pending and a tab size of 4, the width is 5 and 3 spaces are added.
            uint64_t width = widthOf(glyphs, point.column) + widthOf(pending, pending.size());
            pending.insert(pending.end(), tab - width % tab, newGlyph(' '));
        } else {
            pending.push_back(newGlyph(c));
        }
    }
    flush();
    for (uint64_t line = at.line; line <= point.line; ++line) {
        lines[line].needsColouring = true;
        lines[line].needsLayout = true;
    }
    updateIndent(tab, at.line, point.line);
    modified = true;
    return point;
}

// Removes the half-open range from..to. Across lines, what follows to on the last line is joined
// to what precedes from on the first, and the lines between go.
void TextEditor::Document::deleteText(DocPos from, DocPos to)
{
    assert(from <= to && to.line < lines.size());
    auto& first = lines[from.line].glyphs;
    if (from.line == to.line) {
        first.erase(first.begin() + from.column, first.begin() + to.column);
    } else {
        auto& last = lines[to.line].glyphs;
        first.erase(first.begin() + from.column, first.end());
        first.insert(first.end(), last.begin() + to.column, last.end());
        // Reported before the erase, while the indexes and user values still refer to the lines
        // being removed. The first line survives and is not reported.
        if (onLineRemoved)
            for (uint64_t line = from.line + 1; line <= to.line; ++line)
                onLineRemoved(line, lines[line].userValue);
        lines.erase(lines.begin() + from.line + 1, lines.begin() + to.line + 1);
    }
    Line& line = lines[from.line];
    // Reset by any deletion, including one that stays inside the line; insertTextWith leaves the
    // field alone on the line it starts in.
    line.markerRef = 0;
    line.needsColouring = true;
    line.needsLayout = true;
    updateIndent(lastTabSize, from.line, from.line);
    modified = true;
}

// Reads the half-open range as UTF-8 with '\n' for each line end crossed. In the lines "ab" and
// "cd", from column 1 of the first to column 1 of the second gives "b\nc".
std::string TextEditor::Document::getText(DocPos from, DocPos to) const
{
    std::string out;
    DocPos at = from;
    while (at.line < to.line || (at.line == to.line && at.column < to.column)) {
        auto const& glyphs = lines[at.line].glyphs;
        if (at.column < glyphs.size()) {
            appendGlyphUtf8(out, glyphs[at.column].codepoint);
            ++at.column;
        } else {
            out += '\n';
            ++at.line;
            at.column = 0;
        }
    }
    return out;
}

// The range is half-open and visit may change the glyphs in place. Nothing is marked for colouring
// or layout here, and to.column must not exceed its line's length.
void TextEditor::Document::forEachGlyph(DocPos from, DocPos to, std::function<void(Glyph&)> const& visit)
{
    for (uint64_t line = from.line; line <= to.line; ++line) {
        auto& glyphs = lines[line].glyphs;
        uint64_t start = line == from.line ? from.column : 0;
        uint64_t stop = line == to.line ? to.column : glyphs.size();
        for (uint64_t i = start; i < stop; ++i)
            visit(glyphs[i]);
    }
}

// Measures leading spaces and tabs in columns, not glyphs: with a tab size of 4, two spaces and a
// tab give 2 + 2 = 4. lastLine is included, and lines past the end of the document are ignored.
void TextEditor::Document::updateIndent(uint64_t tabSize, uint64_t firstLine, uint64_t lastLine)
{
    tabSize = std::max<uint64_t>(tabSize, 1);
    for (uint64_t line = firstLine; line <= lastLine && line < lines.size(); ++line) {
        uint64_t width = 0;
        for (Glyph const& glyph : lines[line].glyphs) {
            if (glyph.codepoint == ' ')
                width += 1;
            else if (glyph.codepoint == '\t')
                width += tabSize - width % tabSize;
            else
                break;
        }
        lines[line].indentWidth = width;
    }
}

// Finds names by glyph colour, not by spelling, so the result is as current as the colouring.
// Neighbouring glyphs of colours 7 and 8 run together into one name, a line end closes a name, and
// a repeated name is visited again.
void TextEditor::Document::forEachIdentifier(std::function<void(std::string const&)> const& visit) const
{
    for (Line const& line : lines) {
        std::string name;
        for (Glyph const& glyph : line.glyphs) {
            if (glyph.colour == 7 || glyph.colour == 8) {
                appendGlyphUtf8(name, glyph.codepoint);
            } else if (!name.empty()) {
                visit(name);
                name.clear();
            }
        }
        if (!name.empty())
            visit(name);
    }
}

// [SECTION] Navigation

namespace {

// Navigation treats a run of characters of one kind as a unit, so "+=" is stepped over as a whole
// just like an identifier.
enum class Kind { Word, Blank, Other };

Kind kindOf(char32_t c)
{
    if (TextEditor::isWordChar(c))
        return Kind::Word;
    return TextEditor::isWhitespace(c) ? Kind::Blank : Kind::Other;
}

}

TextEditor::DocPos TextEditor::Document::prevLineEnd(DocPos at) const
{
    if (at.line == 0)
        return at;
    uint64_t line = at.line - 1;
    while (line > 0 && lines[line].foldState == 3)
        --line;
    return { line, lines[line].glyphs.size() };
}

TextEditor::DocPos TextEditor::Document::prevPosition(DocPos at, bool word) const
{
    DocPos p = at;
    if (p.column > 0)
        --p.column;
    else if (p.line > 0)
        p = prevLineEnd(p);
    if (!word)
        return p;
    auto const& glyphs = lines[p.line].glyphs;
    // Blanks are skipped within the line the step above landed on, so one move crosses at most one
    // run of hidden lines and one line end.
    while (p.column > 0 && isWhitespace(glyphs[p.column - 1].codepoint))
        --p.column;
    return wordStart(p, false);
}

TextEditor::DocPos TextEditor::Document::nextPosition(DocPos at, bool word) const
{
    DocPos p = at;
    if (p.column < lines[p.line].glyphs.size()) {
        ++p.column;
    } else if (p.line + 1 < lines.size()) {
        uint64_t line = p.line + 1;
        // Passes lines hidden inside a fold but stops at the last line, so the index stays valid.
        while (line + 1 < lines.size() && lines[line].foldState == 3)
            ++line;
        p = { line, 0 };
    }
    if (!word)
        return p;
    auto const& glyphs = lines[p.line].glyphs;
    while (p.column < glyphs.size() && isWhitespace(glyphs[p.column].codepoint))
        ++p.column;
    return wordEnd(p, false);
}

// Walks left over the run that the character before the position belongs to. With identifiersOnly
// the position comes back unchanged when that character is not a word character. wordEnd mirrors
// this with the character after the position.
TextEditor::DocPos TextEditor::Document::wordStart(DocPos at, bool identifiersOnly) const
{
    auto const& glyphs = lines[at.line].glyphs;
    if (at.column == 0)
        return at;
    Kind kind = kindOf(glyphs[at.column - 1].codepoint);
    if (identifiersOnly && kind != Kind::Word)
        return at;
    while (at.column > 0 && kindOf(glyphs[at.column - 1].codepoint) == kind)
        --at.column;
    return at;
}

TextEditor::DocPos TextEditor::Document::wordEnd(DocPos at, bool identifiersOnly) const
{
    auto const& glyphs = lines[at.line].glyphs;
    if (at.column >= glyphs.size())
        return at;
    Kind kind = kindOf(glyphs[at.column].codepoint);
    if (identifiersOnly && kind != Kind::Word)
        return at;
    while (at.column < glyphs.size() && kindOf(glyphs[at.column].codepoint) == kind)
        ++at.column;
    return at;
}

// True where the run to the right begins. A line's end has no character to the right and is no
// start. Without identifiersOnly, runs of blanks and of punctuation have starts too.
bool TextEditor::Document::isWordStart(DocPos at, bool identifiersOnly) const
{
    auto const& glyphs = lines[at.line].glyphs;
    if (at.column >= glyphs.size())
        return false;
    Kind next = kindOf(glyphs[at.column].codepoint);
    if (at.column == 0)
        return !identifiersOnly || next == Kind::Word;
    Kind prev = kindOf(glyphs[at.column - 1].codepoint);
    if (identifiersOnly)
        return prev != Kind::Word && next == Kind::Word;
    if (next == Kind::Other)
        return prev != Kind::Other;
    return prev != next;
}

// The mirror of isWordStart: column 0 is no end, while the end of a non-empty line is one,
// provided with identifiersOnly that a word character stands before it.
bool TextEditor::Document::isWordEnd(DocPos at, bool identifiersOnly) const
{
    auto const& glyphs = lines[at.line].glyphs;
    if (at.column == 0)
        return false;
    Kind prev = kindOf(glyphs[at.column - 1].codepoint);
    if (at.column == glyphs.size())
        return !identifiersOnly || prev == Kind::Word;
    Kind next = kindOf(glyphs[at.column].codepoint);
    if (identifiersOnly)
        return prev == Kind::Word && next != Kind::Word;
    if (prev == Kind::Other)
        return next != Kind::Other;
    return prev != next;
}

std::pair<TextEditor::DocPos, TextEditor::DocPos> TextEditor::Document::wordAt(DocPos at, bool identifiersOnly) const
{
    auto const& glyphs = lines[at.line].glyphs;
    // Pointing straight at a non-word character gives an empty range, even with an identifier just
    // to the left. At the end of the line there is no such character, so an identifier ending
    // there is still found.
    if (identifiersOnly && at.column > 0 && at.column < glyphs.size() && !isWordChar(glyphs[at.column].codepoint))
        return { at, at };
    // The start is tested before the end, so on a border between two runs the right one wins: in
    // "foo+bar" at column 3, without identifiersOnly, the result is 3..4, the plus sign.
    if (isWordStart(at, identifiersOnly))
        return { at, wordEnd(at, identifiersOnly) };
    if (isWordEnd(at, identifiersOnly))
        return { wordStart(at, identifiersOnly), at };
    return { wordStart(at, identifiersOnly), wordEnd(at, identifiersOnly) };
}

// [SECTION] Cursors

void TextEditor::Cursors::normalize(Document const& document)
{
    // An end on a line hidden inside a fold goes to the end of the nearest shown line above.
    auto unhide = [&](DocPos& at, bool& changed) {
        if (at.line >= document.lines.size() || document.lines[at.line].foldState != 3)
            return;
        uint64_t line = at.line;
        while (line > 0 && document.lines[line].foldState == 3)
            --line;
        at = { line, document.lines[line].glyphs.size() };
        changed = true;
    };
    for (Cursor& cursor : cursors) {
        unhide(cursor.anchor, cursor.changed);
        unhide(cursor.caret, cursor.changed);
    }
    // Sorting and merging happen only if some cursor is flagged, so code that moves a cursor has
    // to set changed for overlaps to be looked at.
    if (std::none_of(cursors.begin(), cursors.end(), [](Cursor const& c) { return c.changed; }))
        return;
    for (Cursor& cursor : cursors)
        cursor.changed = false;
    if (cursors.size() > 1) {
        std::stable_sort(cursors.begin(), cursors.end(),
            [](Cursor const& a, Cursor const& b) { return a.selectionStart() < b.selectionStart(); });
        // From the end towards the start, each cursor against the one before it.
        for (size_t i = cursors.size() - 1; i > 0; --i) {
            Cursor& p = cursors[i - 1];
            Cursor const c = cursors[i];
            bool removed = false;
            // After the sort c starts no earlier than p, so ending no later means it lies inside p
            // and can go. An empty cursor at the end of p's selection is dropped this way too.
            if (c.selectionEnd() <= p.selectionEnd()) {
                removed = true;
            } else if (p.selectionEnd() > c.selectionStart() || c.selectionStart() == p.selectionStart()) {
                // Overlapping, or two cursors starting at one place (one of them empty).
                DocPos start = p.selectionStart();
                // The merged selection takes its direction from c. With p at 0..5 and c at 3..8
                // the result is 0..8, its caret at 0 if c was selected backwards. Selections that
                // merely touch, 0..3 and 3..6, stay separate.
                if (c.caret < c.anchor) {
                    p.caret = start;
                    p.anchor = c.selectionEnd();
                } else {
                    p.anchor = start;
                    p.caret = c.selectionEnd();
                }
                p.changed = true;
                removed = true;
            }
            if (removed) {
                // The survivor inherits the flags, so the main and current cursors are not lost
                // with the erased entry.
                p.main = p.main || c.main;
                p.current = p.current || c.current;
                cursors.erase(cursors.begin() + ptrdiff_t(i));
            }
        }
    }
    // Sorting and erasing have moved the entries, so the indexes are found again from the flags;
    // with no flag set they stay 0.
    mainIndex = currentIndex = 0;
    for (size_t i = 0; i < cursors.size(); ++i) {
        if (cursors[i].main)
            mainIndex = i;
        if (cursors[i].current)
            currentIndex = i;
    }
}

// [SECTION] Undo transactions

void TextEditor::setText(std::string_view text)
{
    doc.setText(*this, text);
    cursorState = Cursors {};
    // Recorded changes hold positions in the old text and cannot be replayed on the new one.
    history.list.clear();
    history.next = 0;
    history.version = 0;
    markerList.clear();
    squiggleList.clear();
    compactionRequested = false;
    keepVisible.reset();
    scrollLine.reset();
    viewState.firstRow = viewState.lastRow = viewState.firstColumn = viewState.lastColumn = 0;
    pendingCloser = {};
    verticalMove = false;
    blinkTimer = -0.3f;
    scrollReset = true;
}

std::shared_ptr<TextEditor::Transaction> TextEditor::beginTransaction(bool closesPopup)
{
    if (closesPopup)
        autoComplete.close();
    auto transaction = std::make_shared<Transaction>();
    // Has to be copied before the edit moves any cursor, because undo restores exactly this state,
    // selections included.
    transaction->before = cursorState;
    return transaction;
}

TextEditor::DocPos TextEditor::insertTextAt(Transaction& transaction, DocPos at, std::string_view text)
{
    DocPos end = doc.insertText(*this, at, text);
    // Records the text as the document now holds it, not the argument: tabs may have become spaces
    // and carriage returns are gone. With a tab size of 4, a tab inserted as spaces at column 0 is
    // recorded as four spaces ending at column 4, and redo reproduces that range.
    transaction.changes.push_back({ false, at, end, doc.getText(at, end) });
    onCursorMoved();
    return end;
}

void TextEditor::deleteRange(Transaction& transaction, DocPos from, DocPos to)
{
    if (from == to)
        return;
    // The text has to be read before it is deleted, since undo has no other source for it.
    std::string removed = doc.getText(from, to);
    doc.deleteText(from, to);
    transaction.changes.push_back({ true, from, to, std::move(removed) });
    onCursorMoved();
    compactionRequested = true;
}

bool TextEditor::endTransaction(std::shared_ptr<Transaction> const& transaction)
{
    // Returning here leaves the history untouched, so an edit that changed nothing does not
    // discard what could be redone.
    if (transaction->changes.empty())
        return false;
    // An edit moves the carets sideways: the next Up or Down starts from where they now are.
    verticalMove = false;
    // Normalized before the copy, so redo restores the cursors as merged and moved out of folds.
    cursorState.normalize(doc);
    transaction->after = cursorState;
    history.add(transaction);
    return true;
}

void TextEditor::undo()
{
    if (history.next > 0) {
        history.undo(*this, doc, cursorState);
        compactionRequested = true;
        onCursorMoved();
    }
}

void TextEditor::redo()
{
    if (history.next < history.list.size()) {
        history.redo(*this, doc, cursorState);
        compactionRequested = true;
        onCursorMoved();
    }
}

// Describes a transaction to the change listener. The first value is true when text went into the
// document, so undoing a deletion reports an insertion and undoing an insertion a deletion.
static std::vector<TextEditor::AppliedChange> appliedChanges(TextEditor::Transaction const& transaction, bool undone)
{
    std::vector<TextEditor::AppliedChange> applied;
    for (auto const& change : transaction.changes)
        applied.push_back({ undone ? change.isDelete : !change.isDelete, change.from, change.to, change.text });
    return applied;
}

void TextEditor::Transactions::add(std::shared_ptr<Transaction> transaction)
{
    // Entries below next can be undone and those from next on redone; a new edit drops the latter.
    // With five entries and two undone, next is 3: the list shrinks to 3, grows to 4, and next
    // becomes 4.
    list.resize(next);
    list.push_back(std::move(transaction));
    ++next;
    // The version goes up on undo and redo as well, so it marks that the text changed; the place
    // in the history is next.
    ++version;
    if (onChange)
        onChange(appliedChanges(*list.back(), false));
}

void TextEditor::Transactions::undo(TextEditor& editor, Document& document, Cursors& cursors)
{
    assert(next > 0);
    --next;
    Transaction const& transaction = *list[next];
    // Later positions count on the earlier changes being in place. Insert "ab" at column 0 of an
    // empty line, then "c" at 1, giving "acb": undo removes 1..2 and then 0..2. Forwards, removing
    // 0..2 first would leave just "b".
    for (auto change = transaction.changes.rbegin(); change != transaction.changes.rend(); ++change) {
        if (change->isDelete)
            document.insertTextAsIs(editor.tabSize(), change->from, change->text);
        else
            document.deleteText(change->from, change->to);
    }
    cursors = transaction.before;
    ++version;
    if (onChange)
        onChange(appliedChanges(transaction, true));
}

void TextEditor::Transactions::redo(TextEditor& editor, Document& document, Cursors& cursors)
{
    assert(next < list.size());
    Transaction const& transaction = *list[next];
    ++next;
    for (auto const& change : transaction.changes) {
        // Since the recorded text goes in without tab expansion, an insertion ends at change.to
        // again and the changes after it find their places.
        if (change.isDelete)
            document.deleteText(change.from, change.to);
        else
            document.insertTextAsIs(editor.tabSize(), change.from, change.text);
    }
    cursors = transaction.after;
    ++version;
    if (onChange)
        onChange(appliedChanges(transaction, false));
}
