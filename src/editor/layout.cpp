// Folding, word wrap and the visual rows between the document and the screen.
//
// Per frame, after bracket matching:
// Folds::update()        fold ranges from the bracket pairs that span lines; hidden lines get 3
// Rows::update()         lays out the lines marked needsLayout (all of them when tab size, wrap
// |                      or wrap width changed), then rebuilds the row list in one pass
// MinimapRows::update()  colour runs per row, when the rows or the option changed

#include "editor/text_editor.h"

#include <algorithm>
#include <array>
#include <cmath>

// Rebuilds the fold ranges and each line's foldState: 0 starts a range that is open, 1 starts one
// that is folded, 2 starts none and 3 is hidden. It raises changed but does not lower it, and
// Rows::update() reads the flag to decide whether the row list must be rebuilt, so this has to run
// first.
bool TextEditor::Folds::update(TextEditor const& editor, Document& document, Brackets const& brackets)
{
    auto& lines = document.lines;
    if (recompute) {
        changed = true;
        recompute = false;
    }
    if (editor.folding() != enabledWhenBuilt) {
        enabledWhenBuilt = editor.folding();
        // Switching folding off puts each line back to 2, which brings hidden lines back into
        // view. Switching it on needs no work here, as raising changed leads into the rebuild
        // below.
        if (!enabledWhenBuilt) {
            ranges.clear();
            for (Line& line : lines)
                line.foldState = 2;
        }
        changed = true;
    }
    if (brackets.changed)
        changed = true;
    if (editor.folding() && changed) {
        // The folded lines are noted before the states are reset, since foldState is the only
        // record of what the user has folded and the loop below overwrites it.
        std::vector<bool> folded(lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
            folded[i] = lines[i].foldState == 1;
        ranges.clear();
        // Pairs within one line are of no use for folding. The test against lines.size() keeps the
        // loops below inside the document.
        for (BracketPair const& pair : brackets.pairs)
            if (pair.openLine != pair.closeLine && pair.closeLine < lines.size())
                ranges.emplace_back(pair.openLine, pair.closeLine);
        for (Line& line : lines)
            line.foldState = 2;
        for (auto [first, last] : ranges) {
            if (folded[first]) {
                lines[first].foldState = 1;
                for (uint64_t k = first + 1; k <= last; ++k)
                    lines[k].foldState = 3;
            } else if (lines[first].foldState != 3) {
                lines[first].foldState = 0;
            }
        }
    }
    return changed;
}

// [SECTION] Line-break opportunities

void TextEditor::LineBreakRules::apply(Line& line)
{
    // The result is one mark per glyph for the boundary after it: 0 must break, 1 may break, 2
    // must not. splitLine() reads these marks, so they have to be up to date before it runs.
    if (line.glyphs.empty())
        return;
    if (line.glyphs.size() == 1) {
        line.glyphs[0].breakAfter = 2;
        return;
    }
    if (unicodeMode)
        applyUnicode(line);
    else
        applySimple(line);
    // Nothing follows the last glyph, so its mark is fixed here for both modes: applyUnicode()
    // does not write it, and applySimple() may have left a 1.
    line.glyphs.back().breakAfter = 2;
}

void TextEditor::LineBreakRules::applySimple(Line& line)
{
    auto& glyphs = line.glyphs;
    // The two character lists are decoded only after they have changed. Code that alters
    // breakAfterChars or breakBeforeChars must set setsStale, or lines go on being split by the
    // old sets.
    if (setsStale) {
        auto fill = [](std::unordered_set<char32_t>& set, std::string_view chars) {
            set.clear();
            // A leading UTF-8 byte order mark is skipped, so that it does not become a break
            // character itself.
            if (chars.substr(0, 3) == "\xEF\xBB\xBF")
                chars.remove_prefix(3);
            for (size_t at = 0; at < chars.size();) {
                auto [c, length] = decodeUtf8(chars, at);
                set.insert(c);
                at += length;
            }
        };
        fill(breakAfterSet, breakAfterChars);
        fill(breakBeforeSet, breakBeforeChars);
        // Bit 1 stands for a break after the character and bit 2 for a break before it, so a
        // character in both sets has the value 3. The table spares the set lookups for code points
        // below 256.
        for (char32_t c = 0; c < 256; ++c)
            latin1[c] = uint8_t((breakAfterSet.contains(c) ? 1 : 0) | (breakBeforeSet.contains(c) ? 2 : 0));
        setsStale = false;
    }
    auto rule = [&](char32_t c) {
        if (c < 256)
            return latin1[c];
        return uint8_t((breakAfterSet.contains(c) ? 1 : 0) | (breakBeforeSet.contains(c) ? 2 : 0));
    };
    for (size_t i = 0; i < glyphs.size(); ++i) {
        uint8_t r = rule(glyphs[i].codepoint);
        if (r & 1) {
            glyphs[i].breakAfter = 1;
        } else if (i > 0 && (r & 2)) {
            // A break before this glyph is a mark on the previous one, which the loop has already
            // passed. In "a+b" with '+' in the before set, 'a' first gets 2 and is then changed to
            // 1, while '+' gets 2. The first glyph has nothing before it, and a character in both
            // sets takes the branch above.
            glyphs[i - 1].breakAfter = 1;
            glyphs[i].breakAfter = 2;
        } else {
            glyphs[i].breakAfter = 2;
        }
    }
}

namespace {

using C = TextEditor::LineBreakClass;
using R = TextEditor::LineBreakRule;

// Opening and closing quotes share the class QU, so the quote rules need the code point to tell
// them apart. The straight quote is in neither list, and LB19 therefore allows no break on either
// side of it.
bool isOpeningQuote(char32_t c)
{
    switch (c) {
    case 0x00AB: case 0x2018: case 0x201B: case 0x201C: case 0x201F: case 0x2039: case 0x2E02: case 0x2E04: case 0x2E09:
    case 0x2E0C: case 0x2E1C: case 0x2E20:
        return true;
    default:
        return false;
    }
}

bool isClosingQuote(char32_t c)
{
    switch (c) {
    case 0x00BB: case 0x2019: case 0x201D: case 0x203A: case 0x2E03: case 0x2E05: case 0x2E0A: case 0x2E0D: case 0x2E1D:
    case 0x2E21:
        return true;
    default:
        return false;
    }
}

template<typename... Classes>
bool oneOf(C c, Classes... classes)
{
    return ((c == classes) || ...);
}

// LB28a accepts this character as a base on the strength of its code point, whatever its class is.
constexpr char32_t kDottedCircle = 0x25CC;

}

void TextEditor::LineBreakRules::applyUnicode(Line& line)
{
    auto& glyphs = line.glyphs;
    // The classes, then the units: with LB9 a mark (CM, ZWJ) joins the glyph before it unless
    // that one is a break or a space; with LB10 a mark left over counts as a letter.
    rawScratch.resize(glyphs.size());
    // Two views of the line are kept: rawScratch has a class for each glyph, and unitScratch has
    // one entry for each glyph together with the marks joined to it. For 'e', U+0301, 'x' there
    // are three raw classes but two units, and inside is 0, 1, 0.
    unitScratch.clear();
    std::vector<uint8_t>& inside = insideScratch;
    inside.assign(glyphs.size(), 0);
    bool joinMarks = rules[LB9], marksAsLetters = rules[LB10];
    // Latin-1 is most of what is classified: a table of its own here, read without a call.
    static std::array<C, 256> const latin1Classes = [] {
        std::array<C, 256> table {};
        for (char32_t k = 0; k < 256; ++k)
            table[k] = lineBreakClass(k);
        return table;
    }();
    for (size_t i = 0; i < glyphs.size(); ++i) {
        char32_t cp = glyphs[i].codepoint;
        C cls = cp < 256 ? latin1Classes[cp] : lineBreakClass(cp);
        rawScratch[i] = cls;
        bool mark = cls == CM || cls == ZWJ;
        if (mark && joinMarks && !unitScratch.empty()) {
            // The base is judged by the raw class of the unit's first glyph. A mark after a space
            // or a line break starts its own unit, and with LB10 that unit counts as AL.
            C base = rawScratch[unitScratch.back().first];
            if (!oneOf(base, BK, CR, LF, NL, SP, ZW)) {
                inside[i] = 1;
                continue;
            }
        }
        unitScratch.push_back({ uint32_t(i), cp, mark && marksAsLetters ? AL : cls });
    }
    Walk walk;
    walk.units = &unitScratch;
    walk.raw = &rawScratch;
    size_t unit = 0;
    for (size_t i = 1; i < glyphs.size(); ++i) {
        walk.glyph = i;
        walk.insideUnit = inside[i] != 0;
        // unit is the index of the unit that holds glyph i, the one after the boundary. It stays
        // put for a joined mark and moves on when a new unit starts. Glyph 0 opens unit 0 in any
        // case, because there is nothing for it to join.
        if (!walk.insideUnit)
            ++unit;
        walk.unit = unit;
        glyphs[i - 1].breakAfter = pairRule(walk);
    }
}

// Decides the boundary between glyph i - 1 and glyph i by the Unicode line breaking rules. They
// are tried in order and the first that applies settles it, so moving a rule changes results even
// if its condition stays the same. Each rule has its own switch.
uint8_t TextEditor::LineBreakRules::pairRule(Walk const& walk) const
{
    constexpr uint8_t Must = 0, May = 1, Never = 2;
    auto const& raw = *walk.raw;
    auto const& units = *walk.units;
    auto on = [&](R rule) { return rules[rule]; };
    size_t i = walk.glyph;
    C rawBefore = raw[i - 1], rawAfter = raw[i];

    // Between two letters (most of prose) no rule before LB28 can decide, whatever the switches:
    // straight to it.
    if (!walk.insideUnit && rules[LB28] && oneOf(rawAfter, AL, HL) && units[walk.unit].cls == rawAfter
        && oneOf(units[walk.unit - 1].cls, AL, HL) && oneOf(rawBefore, AL, HL, CM, ZWJ))
        return Never;

    // The rules before the marks join: they see the glyphs as they are.
    if (on(LB4) && rawBefore == BK)
        return Must;
    if (on(LB5)) {
        // A carriage return with its line feed is one break, so this test must come before the one
        // that breaks after a lone CR.
        if (rawBefore == CR && rawAfter == LF)
            return Never;
        if (oneOf(rawBefore, CR, LF, NL))
            return Must;
    }
    if (on(LB6) && oneOf(rawAfter, BK, CR, LF, NL))
        return Never;
    if (on(LB7) && oneOf(rawAfter, SP, ZW))
        return Never;
    if (on(LB8)) {
        // A zero width space allows a break even when spaces follow it. For ZW SP SP AL at i = 3,
        // k goes back to 1 and raw[0] is ZW.
        size_t k = i;
        while (k > 0 && raw[k - 1] == SP)
            --k;
        if (k > 0 && raw[k - 1] == ZW)
            return May;
    }
    if (on(LB8a) && rawBefore == ZWJ)
        return Never;
    // A joined mark is not parted from its base. The rules further down can therefore take it that
    // glyph i starts a unit.
    if (walk.insideUnit)
        return Never;

    // From here on the units: u is the one after the boundary.
    size_t u = walk.unit;
    // Beyond either end this gives SOT or EOT, so the rules can look at a - 1 or b + 2 without a
    // bounds check of their own.
    auto cls = [&](ptrdiff_t k) -> C {
        if (k < 0)
            return SOT;
        if (size_t(k) >= units.size())
            return EOT;
        return units[size_t(k)].cls;
    };
    auto cp = [&](ptrdiff_t k) -> char32_t { return k < 0 || size_t(k) >= units.size() ? 0 : units[size_t(k)].codepoint; };
    auto eastAsian = [&](ptrdiff_t k) { return k >= 0 && size_t(k) < units.size() && isEastAsianWide(units[size_t(k)].codepoint); };
    ptrdiff_t b = ptrdiff_t(u), a = b - 1;
    C A = cls(a), B = cls(b);
    // The unit before a run of spaces that ends at a.
    auto beforeSpaces = [&] {
        // Gives a itself when no space stands there, and -1 when the line has only spaces up to a,
        // for which cls() returns SOT. For OP SP SP AL with a = 2 it gives 0.
        ptrdiff_t k = a;
        while (k >= 0 && cls(k) == SP)
            --k;
        return k;
    };

    if (on(LB11) && (B == WJ || A == WJ))
        return Never;
    if (on(LB12) && A == GL)
        return Never;
    if (on(LB12a) && B == GL && !oneOf(A, SP, BA, HY, HH))
        return Never;
    if (on(LB13) && oneOf(B, CL, CP, EX, SY))
        return Never;
    // The opening bracket is looked for beyond the spaces, so "( a" does not break after the space
    // either.
    if (on(LB14) && cls(beforeSpaces()) == OP)
        return Never;
    if (on(LB15a)) {
        ptrdiff_t k = beforeSpaces();
        if (cls(k) == QU && isOpeningQuote(cp(k)) && oneOf(cls(k - 1), SOT, BK, CR, LF, NL, OP, QU, GL, SP, ZW))
            return Never;
    }
    if (on(LB15b) && B == QU && isClosingQuote(cp(b))
        && oneOf(cls(b + 1), SP, GL, WJ, CL, QU, CP, EX, IS, SY, BK, CR, LF, NL, ZW, EOT))
        return Never;
    // Has to stand before LB15d, which forbids a break before any IS. In "a .5" the break after
    // the space is kept because a digit follows the point.
    if (on(LB15c) && A == SP && B == IS && cls(b + 1) == NU)
        return May;
    if (on(LB15d) && B == IS)
        return Never;
    if (on(LB16) && B == NS && oneOf(cls(beforeSpaces()), CL, CP))
        return Never;
    if (on(LB17) && B == B2 && cls(beforeSpaces()) == B2)
        return Never;
    // The rules above may hold a line together across spaces. Once this has passed a space as a
    // break, those below meet no space in A, so a run of spaces breaks after its last one.
    if (on(LB18) && A == SP)
        return May;
    if (on(LB19) && ((B == QU && !isOpeningQuote(cp(b))) || (A == QU && !isClosingQuote(cp(a)))))
        return Never;
    if (on(LB19a)) {
        // eastAsian() is false beyond the ends, so a quote at the start or end of the line counts
        // as having a neighbour that is not wide, and no break is allowed there.
        if (B == QU && (!eastAsian(a) || !eastAsian(b + 1)))
            return Never;
        if (A == QU && (!eastAsian(b) || !eastAsian(a - 1)))
            return Never;
    }
    if (on(LB20) && (B == CB || A == CB))
        return May;
    if (on(LB20a) && oneOf(A, HY, HH) && oneOf(B, AL, HL) && oneOf(cls(a - 1), SOT, BK, CR, LF, NL, SP, ZW, CB, GL))
        return Never;
    if (on(LB21) && (oneOf(B, BA, HH, HY, NS) || A == BB))
        return Never;
    if (on(LB21a) && oneOf(A, HY, HH) && cls(a - 1) == HL && B != HL)
        return Never;
    if (on(LB21b) && A == SY && B == HL)
        return Never;
    if (on(LB22) && B == IN)
        return Never;
    if (on(LB23) && ((oneOf(A, AL, HL) && B == NU) || (A == NU && oneOf(B, AL, HL))))
        return Never;
    if (on(LB23a) && ((A == PR && oneOf(B, ID, EB, EM)) || (oneOf(A, ID, EB, EM) && B == PO)))
        return Never;
    if (on(LB24) && ((oneOf(A, PR, PO) && oneOf(B, AL, HL)) || (oneOf(A, AL, HL) && oneOf(B, PR, PO))))
        return Never;
    if (on(LB25)) {
        // NU (SY | IS)* ending at k: whether the run reaches back to a number.
        auto numberBefore = [&](ptrdiff_t k) {
            // Steps back over separators to the digits. In "1,234", at the boundary before '2', k
            // moves from the comma to '1', which is NU, so the number stays whole.
            while (k >= 0 && oneOf(cls(k), SY, IS))
                --k;
            return cls(k) == NU;
        };
        // The second half covers a closing bracket after a number: in "(1)%" the sign stays with
        // the bracket because the number is found at a - 1.
        if (oneOf(B, PO, PR) && (numberBefore(a) || (oneOf(A, CL, CP) && numberBefore(a - 1))))
            return Never;
        if (B == NU && numberBefore(a))
            return Never;
        if (oneOf(A, PR, PO) && B == NU)
            return Never;
        if (oneOf(A, PR, PO) && B == OP && (cls(b + 1) == NU || (cls(b + 1) == IS && cls(b + 2) == NU)))
            return Never;
        if (oneOf(A, HY, IS) && B == NU)
            return Never;
    }
    if (on(LB26)
        && ((A == JL && oneOf(B, JL, JV, H2, H3)) || (oneOf(A, JV, H2) && oneOf(B, JV, JT)) || (oneOf(A, JT, H3) && B == JT)))
        return Never;
    if (on(LB27) && ((oneOf(A, JL, JV, JT, H2, H3) && B == PO) || (A == PR && oneOf(B, JL, JV, JT, H2, H3))))
        return Never;
    if (on(LB28) && oneOf(A, AL, HL) && oneOf(B, AL, HL))
        return Never;
    if (on(LB28a)) {
        auto base = [&](ptrdiff_t k) { return oneOf(cls(k), AK, AS) || cp(k) == kDottedCircle; };
        if (A == AP && base(b))
            return Never;
        if (base(a) && oneOf(B, VF, VI))
            return Never;
        if (A == VI && base(a - 1) && (B == AK || cp(b) == kDottedCircle))
            return Never;
        if (base(a) && base(b) && cls(b + 1) == VF)
            return Never;
    }
    if (on(LB29) && A == IS && oneOf(B, AL, HL))
        return Never;
    if (on(LB30)
        && ((oneOf(A, AL, HL, NU) && B == OP && !eastAsian(b)) || (A == CP && !eastAsian(a) && oneOf(B, AL, HL, NU))))
        return Never;
    if (on(LB30a) && A == RI && B == RI) {
        // Regional indicators pair up into flags, counted from the start of their run. With four
        // in a row the counts at the three inner boundaries are 1, 2 and 3, so only the middle
        // one, between the two flags, may break.
        size_t run = 0;
        for (ptrdiff_t k = a; k >= 0 && cls(k) == RI; --k)
            ++run;
        if (run % 2 == 1)
            return Never;
    }
    if (on(LB30b) && A == EB && B == EM)
        return Never;
    // Where no rule has spoken, a break is allowed.
    return May;
}

void TextEditor::Rows::layoutLine(Line& line, uint64_t tabSize, bool wrap, uint64_t wrapWidth)
{
    // A tab size of 0 would make the remainder below divide by zero.
    tabSize = std::max<uint64_t>(tabSize, 1);
    uint64_t width = 0;
    for (Glyph& glyph : line.glyphs) {
        char32_t c = glyph.codepoint;
        // A tab reaches to the next stop: with tab size 4 it takes 2 columns at width 6 and 4 at
        // width 8. The count is capped at 255 because it is kept in a byte. Widths run from the
        // start of the line, so a tab keeps its size when wrapping moves it to another row.
        if (c == '\t')
            glyph.columns = uint8_t(std::min<uint64_t>(tabSize - width % tabSize, 255));
        else
            glyph.columns = c <= 0x10FF ? 1 : columnsOf(c);
        width += glyph.columns;
    }
    if (!wrap) {
        line.maxWidth = width;
        line.rowCount = 1;
        line.sections.reset();
    } else {
        // splitLine() needs both the break marks and the column counts, so it comes after the loop
        // above and after apply().
        breaks.apply(line);
        splitLine(line, wrapWidth);
    }
    line.needsLayout = false;
}

void TextEditor::Rows::splitLine(Line& line, uint64_t wrapWidth)
{
    auto const& glyphs = line.glyphs;
    // Most lines fit on one row and keep no sections: their rows are gathered in a buffer that
    // is reused from line to line.
    thread_local std::vector<LineSection> sections;
    sections.clear();
    uint64_t start = 0, width = 0, leading = 0;
    bool firstRow = true, inLeading = true;
    uint64_t opportunity = 0, opportunityWidth = 0;
    // Closes the row before end and begins the next one there. Rows that continue a segment are
    // indented by its leading blanks, so width starts at leading and not at 0. The opportunity is
    // cleared because it belongs to the row just closed.
    auto endRow = [&](uint64_t end, uint64_t rowWidth) {
        sections.push_back({ start, end, rowWidth, firstRow ? 0 : leading });
        start = end;
        firstRow = false;
        width = leading;
        opportunity = 0;
    };
    for (uint64_t i = 0; i < glyphs.size();) {
        Glyph const& glyph = glyphs[i];
        if (glyph.breakAfter == 0) {
            // A mandatory break: the row ends before the glyph and a new segment starts after it.
            endRow(i, width);
            // The breaking glyph itself lies in neither row. The new segment measures its own
            // leading blanks, so the indentation of the one before does not carry over.
            start = i + 1;
            width = leading = 0;
            firstRow = inLeading = true;
            ++i;
            continue;
        }
        width += glyph.columns;
        if (inLeading) {
            if (isWhitespace(glyph.codepoint))
                leading += glyph.columns;
            else
                inLeading = false;
        }
        // A row is closed when its width reaches wrapWidth. With wrapWidth 10 and "hello world",
        // the space sets the opportunity at 6, and the 'l' brings the width to 10: the row becomes
        // 0 to 6, and i goes back to 6 so that "worl" is measured again on the next row.
        if (width < wrapWidth) {
            if (glyph.breakAfter == 1) {
                opportunity = i + 1;
                opportunityWidth = width;
            }
            ++i;
        } else if (opportunity > start) {
            uint64_t at = opportunity;
            endRow(at, opportunityWidth);
            i = at;
        } else {
            // With no opportunity in the row the cut comes right after this glyph. Each row so
            // takes at least one glyph, and the loop moves on even when the indentation or a
            // single glyph is wider than wrapWidth.
            endRow(i + 1, width);
            ++i;
        }
    }
    sections.push_back({ start, glyphs.size(), width, firstRow ? 0 : leading });
    if (sections.size() == 1) {
        line.sections.reset();
        line.rowCount = 1;
        line.maxWidth = sections[0].width;
        return;
    }
    line.rowCount = sections.size();
    line.maxWidth = 0;
    for (auto const& section : sections)
        line.maxWidth = std::max(line.maxWidth, section.width);
    // A fresh vector is made each time, so a holder of the previous one does not see its sections
    // change.
    line.sections = std::make_shared<std::vector<LineSection>>(sections);
}

bool TextEditor::Rows::update(TextEditor const& editor, Document& document, Folds const& folds)
{
    auto& lines = document.lines;
    bool wrap = editor.wordWrap();
    // The wrap width counts only while wrapping is on, so resizing the window without it lays out
    // nothing again.
    if (!built || editor.tabSize() != tabSizeWhenBuilt || wrap != wrapWhenBuilt
        || (wrap && editor.wrapWidth() != wrapWidthWhenBuilt)) {
        built = true;
        tabSizeWhenBuilt = editor.tabSize();
        wrapWhenBuilt = wrap;
        wrapWidthWhenBuilt = editor.wrapWidth();
        for (Line& line : lines)
            layoutLine(line, tabSizeWhenBuilt, wrap, wrapWidthWhenBuilt);
    } else if (document.modified) {
        for (Line& line : lines)
            if (line.needsLayout)
                layoutLine(line, tabSizeWhenBuilt, wrap, wrapWidthWhenBuilt);
    } else if (!folds.changed) {
        // Neither text, options nor folds have changed, so the row list still holds. When only the
        // folds have changed, the list is rebuilt below but the lines keep their layout.
        changed = false;
        return false;
    }
    changed = true;
    rows.clear();
    rowCount = 0;
    widestRow = 0;
    for (uint64_t i = 0; i < lines.size(); ++i) {
        Line& line = lines[i];
        line.firstRow = rowCount;
        if (line.foldState == 3)
            continue;
        rowCount += line.rowCount;
        widestRow = std::max(widestRow, line.maxWidth);
        if (line.sections)
            for (uint64_t k = 0; k < line.sections->size(); ++k)
                rows.push_back({ i, k, (*line.sections)[k].width });
        else
            rows.push_back({ i, 0, line.maxWidth });
    }
    return true;
}

std::pair<uint64_t, uint64_t> TextEditor::Rows::rowAndX(Document const& document, DocPos at) const
{
    if (rows.empty())
        return { 0, 0 };
    Line const& line = document.lines[at.line];
    auto columnsBetween = [&](uint64_t from, uint64_t to) {
        uint64_t x = 0;
        // Stops at the last glyph, so a column beyond the end gives the width up to the end of the
        // line.
        for (uint64_t k = from; k < to && k < line.glyphs.size(); ++k)
            x += line.glyphs[k].columns;
        return x;
    };
    if (line.foldState == 3) {
        // Hidden lines at the end of the document have a firstRow equal to rows.size(), so the
        // index is clamped.
        uint64_t row = std::min<uint64_t>(line.firstRow, rows.size() - 1);
        return { line.firstRow, rows[row].width };
    }
    if (line.sections) {
        auto const& sections = *line.sections;
        // A column where two rows meet belongs to both, and the first match wins. With rows 0 to 6
        // and 6 to 11, column 6 is placed at the end of the first row.
        for (uint64_t k = 0; k < sections.size(); ++k)
            if (sections[k].start <= at.column && at.column <= sections[k].end)
                return { line.firstRow + k, sections[k].indent + columnsBetween(sections[k].start, at.column) };
        return { line.firstRow + sections.size(), 0 };
    }
    return { line.firstRow, columnsBetween(0, at.column) };
}

TextEditor::PointHit TextEditor::Rows::positionAt(Document const& document, double x, double y) const
{
    // Turns a point in columns and rows into a document position. A point above the text gives a
    // default hit and one below the last row gives the document's end.
    if (y <= 0 || rows.empty())
        return {};
    auto r = uint64_t(std::floor(y));
    if (r >= rows.size()) {
        DocPos end = document.end();
        return { end, end, 0 };
    }
    Row const& row = rows[r];
    Line const& line = document.lines[row.line];
    uint64_t start = 0, stop = line.glyphs.size(), indent = 0;
    if (line.sections) {
        auto const& section = (*line.sections)[row.section];
        start = section.start;
        stop = section.end;
        indent = section.indent;
    }
    DocPos rowStart { row.line, start }, rowEnd { row.line, stop };
    // The indentation of a wrapped row holds no glyphs, so a point in it means the start of the
    // row.
    if (x <= double(indent))
        return { rowStart, rowStart, 0 };
    if (x > double(row.width))
        return { rowEnd, rowEnd, 0 };
    double left = double(indent);
    for (uint64_t k = start; k < stop; ++k) {
        double right = left + line.glyphs[k].columns;
        if (x < right || k + 1 == stop) {
            DocPos glyph { row.line, k };
            // glyph is the one under the point, and nearest is the closer of its two edges, the
            // left one on a tie. For a glyph from 4 to 5, x = 4.3 gives its own column and x = 4.7
            // the next. The third value is the distance to the right edge.
            DocPos nearest = x - left <= right - x ? glyph : DocPos { row.line, k + 1 };
            return { glyph, nearest, right - x };
        }
        left = right;
    }
    return { rowEnd, rowEnd, 0 };
}

bool TextEditor::MinimapRows::update(TextEditor const& editor, Document const& document, Rows const& rows)
{
    // Relies on rows.changed, so Rows::update() must have run earlier in the same frame.
    if (editor.showMiniMap() == minimapWhenBuilt && !rows.changed)
        return false;
    minimapWhenBuilt = editor.showMiniMap();
    // Nothing is kept while the minimap is off: a keystroke then costs no pass over the rows.
    if (!minimapWhenBuilt) {
        entries.clear();
        return true;
    }
    // The entries are reused, so that each row's runs keep their room from the last time.
    entries.resize(rows.rows.size());
    for (auto& entry : entries) {
        entry.runs.clear();
        entry.background = 0;
    }
    for (size_t r = 0; r < rows.rows.size(); ++r) {
        Row const& row = rows.rows[r];
        Line const& line = document.lines[row.line];
        uint64_t start = 0, stop = line.glyphs.size(), x = 0;
        if (line.sections) {
            start = (*line.sections)[row.section].start;
            stop = (*line.sections)[row.section].end;
            x = (*line.sections)[row.section].indent;
        }
        auto& runs = entries[r].runs;
        for (uint64_t k = start; k < stop; ++k) {
            Glyph const& glyph = line.glyphs[k];
            uint64_t next = x + glyph.columns;
            if (glyph.colour != 13) {
                // Neighbours of one colour are merged, but only when they touch. Glyphs of colour
                // 13 get no run and leave a gap: if the blank in "ab cd" has that colour and the
                // letters share another, the runs are 0 to 2 and 3 to 5.
                if (!runs.empty() && runs.back().colour == glyph.colour && runs.back().endX == x)
                    runs.back().endX = next;
                else
                    runs.push_back({ x, next, glyph.colour });
            }
            x = next;
        }
    }
    return true;
}
