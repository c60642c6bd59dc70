// Colouring the editor's text by a language definition, bracket matching, the palette, and
// the built-in Lua definition.
//
// colourise()                         once per frame, before drawing
// | colouriseLine()                   per marked line, from its startState; the state at its end
// |                                   becomes the next line's, which is recoloured when it differs
// Brackets::update()                  one pass over the glyphs coloured as punctuation
//
// Colour states carried from line to line: 0 code; 1 block comment or long comment of level 0;
// 2 to 8 long comments of levels 1 to 7; 9 and 10 quoted strings; 11 and 12 block strings;
// 13 to 20 long strings of levels 0 to 7 (deeper levels count as 7).

#include "editor/text_editor.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <tuple>

namespace {

// These values are stored in Glyph::colour and index the palette. Bracket0 to Bracket0 + 2 (16 to
// 18) are the three nesting colours, and Brackets::update treats the range 16 to 19 as its own, so
// another use for a value in it would be reset to Punctuation.
constexpr uint8_t Plain = 0, Keyword = 1, Builtin = 2, Number = 3, String = 4, Punctuation = 5,
                  Preprocessor = 6, Identifier = 7, Extra = 8, Comment = 9, Blank = 13, Bracket0 = 16,
                  Unmatched = 19;

// In the order of the indexes above, with the opacity in the top byte: entry 9, Comment, is
// 0xFF55996A, fully opaque.
constexpr uint32_t defaultPalette[TextEditor::paletteSize] = {
    0xFFE0E0E0, 0xFFC086C5, 0xFF9BB35A, 0xFFA8CEB5, 0xFF7891CE, 0xFF99FFFF, 0xFF80C040, 0xFFFEDC9C,
    0xFFFFC14F, 0xFF55996A, 0xFF1E1E1E, 0xFFE0E0E0, 0xFFA06020, 0xFF505050, 0xFF464646, 0xFF8C8C8C,
    0xFF24DEF6, 0xFFC67842, 0xFFD560D5, 0xFF2008C6, 0xFF908080, 0xFFF0E0E0, 0x08FFFFFF, 0x10FFFFFF,
};

using Iterator = TextEditor::Iterator;

// The number of code points of a marker, and whether it stands at `at`.
size_t markerLength(std::string_view marker)
{
    // Counted in code points because a line holds one glyph per code point: adding the marker's
    // byte length to a glyph index would go too far after a non-ASCII marker.
    size_t count = 0;
    for (size_t at = 0; at < marker.size(); ++count)
        at += TextEditor::decodeUtf8(marker, at).second;
    return count;
}

// A marker with its first code point, which is compared before the whole marker is.
struct DelimiterText {
    // A reference, so the marker must outlive this object; a temporary string would leave it
    // dangling.
    std::string const& text;
    char32_t first;
    explicit DelimiterText(std::string const& marker)
        : text(marker)
        , first(marker.empty() ? 0 : TextEditor::decodeUtf8(marker, 0).first)
    {
    }
    bool at(Iterator where, Iterator end) const
    {
        // An empty marker means the language lacks the construct and never matches. The end is
        // tested before `where` is read, and the first code point rejects most places before the
        // whole marker is compared.
        return !text.empty() && where != end && *where == first && TextEditor::utf8Matches(where, end, text);
    }
};

// Folds a level into its state: level 2 gives 3 for a comment (base 1) and 15 for a string (base
// 13). The cap keeps the results within 1 to 8 and 13 to 20, so a deep comment can't run into the
// states of quoted strings.
uint8_t levelState(uint8_t base, int level) { return uint8_t(base + std::min(level, 7)); }

}

TextEditor::TextEditor()
{
    // The palette has to be filled first, since updatePalette() derives the drawing colours from
    // it.
    std::copy(std::begin(defaultPalette), std::end(defaultPalette), paletteColours.begin());
    updatePalette(1.0f);
}

// Fills two halves of drawColours: the palette at the style's opacity, then the same colours at
// 45% of it. At full opacity an alpha of 255 becomes 114 in the second half.
void TextEditor::updatePalette(float styleAlpha)
{
    auto scaled = [](uint32_t colour, float factor) {
        // A factor of 1 or more keeps the colour as it is, so the alpha can't grow beyond its
        // byte.
        if (factor >= 1.0f)
            return colour;
        auto alpha = uint32_t(float(colour >> 24) * factor);
        return (colour & 0x00FFFFFF) | (alpha << 24);
    };
    for (size_t i = 0; i < paletteSize; ++i) {
        drawColours[i] = scaled(paletteColours[i], styleAlpha);
        drawColours[paletteSize + i] = scaled(paletteColours[i], styleAlpha * 0.45f);
    }
}

// Walks the line once as a state machine, giving each glyph a colour and collecting the bracket
// columns. It neither clears needsColouring nor touches the next line: colourise() passes the
// returned state on.
uint8_t TextEditor::colouriseLine(Language const& language, Line& line)
{
    auto& glyphs = line.glyphs;
    uint8_t state = line.startState;
    // Set by the first visible code glyph that isn't the preprocessor character, so that character
    // counts only when no other code stands before it on the line.
    bool notPreprocessor = false;
    size_t i = 0;
    Iterator const begin = lineBegin(line), end = lineEnd(line);
    auto colourRange = [&](size_t from, size_t to, uint8_t colour) {
        // The bound on glyphs.size() matters for an escape at the end of a line, where the range
        // asked for reaches one glyph too far.
        for (size_t k = from; k < to && k < glyphs.size(); ++k)
            glyphs[k].colour = colour;
    };
    // Colours the glyphs from i to `to` and moves past them.
    auto take = [&](Iterator to, uint8_t colour) {
        size_t stop = size_t(to - begin);
        colourRange(i, stop, colour);
        i = stop;
    };
    std::string word;
    DelimiterText const blockCommentStart(language.blockCommentStart), blockCommentEnd(language.blockCommentEnd),
        lineComment(language.lineComment), altLineComment(language.altLineComment),
        blockStringStart(language.blockStringStart), altBlockStringStart(language.altBlockStringStart),
        blockStringEnd(language.blockStringEnd), altBlockStringEnd(language.altBlockStringEnd);
    auto takeMarker = [&](std::string const& marker, uint8_t colour) { take(begin + ptrdiff_t(i + markerLength(marker)), colour); };

    while (i < glyphs.size()) {
        Iterator at = begin + ptrdiff_t(i);
        char32_t c = glyphs[i].codepoint;
        // Reset for each glyph, as the language's functions write their result here: the number of
        // "=" signs for long brackets, or a colour for matchToken.
        int level = 0;
        if (state == 0) {
            if (!notPreprocessor && language.preprocessorChar && c != language.preprocessorChar && !isWhitespace(c))
                notPreprocessor = true;
            // Long comments come before line comments: in Lua both begin with "--", and the line
            // comment would otherwise swallow "--[[" and leave the next line as code. For "--[==["
            // the level is 2, the state becomes 3 and six glyphs are coloured.
            if (language.longCommentStart) {
                Iterator to = language.longCommentStart(at, end, level);
                // A matching function returns its starting place when nothing matches; anything
                // else is the place just after the match.
                if (to != at) {
                    state = levelState(1, level);
                    take(to, Comment);
                    continue;
                }
            }
            // Tried before punctuation, or the "[[" that opens a string would be read as two
            // brackets.
            if (language.longStringStart) {
                Iterator to = language.longStringStart(at, end, level);
                if (to != at) {
                    state = levelState(13, level);
                    take(to, String);
                    continue;
                }
            }
            if (isWhitespace(c)) {
                glyphs[i++].colour = Blank;
            } else if (blockCommentStart.at(at, end)) {
                state = 1;
                takeMarker(language.blockCommentStart, Comment);
            } else if (lineComment.at(at, end) || altLineComment.at(at, end)) {
                // The state stays 0, so the comment ends with the line.
                take(end, Comment);
            } else if (blockStringStart.at(at, end)) {
                state = 11;
                takeMarker(language.blockStringStart, String);
            } else if (altBlockStringStart.at(at, end)) {
                state = 12;
                takeMarker(language.altBlockStringStart, String);
            } else if (language.singleQuoteStrings && c == '\'') {
                state = 9;
                glyphs[i++].colour = String;
            } else if (language.doubleQuoteStrings && c == '"') {
                state = 10;
                glyphs[i++].colour = String;
            } else if (language.preprocessorChar && !notPreprocessor && c == language.preprocessorChar) {
                // Colours the whole line, the blanks already passed included, and stops reading
                // it. The state is still 0, so nothing on this line can open a comment or string
                // that runs into the next.
                colourRange(0, glyphs.size(), Preprocessor);
                break;
            } else if (Iterator to = language.matchToken ? language.matchToken(at, end, level) : at; to != at) {
                // Here `level` carries the colour chosen by matchToken, of which the low byte is
                // kept.
                take(to, uint8_t(level & 0xFF));
            } else if (Iterator to = language.matchIdentifier ? language.matchIdentifier(at, end) : at; to != at) {
                // The glyphs are turned back into UTF-8 to look the word up in the sets. When the
                // language ignores case the word is lowered first, so its sets must hold
                // lower-case names to be found.
                word.clear();
                for (Iterator k = at; k != to; ++k) {
                    char32_t w = language.caseSensitive ? *k : toLower(*k);
                    if (w < 0x80) {
                        word += char(w);
                    } else {
                        char bytes[4];
                        word.append(bytes, encodeUtf8(w, bytes));
                    }
                }
                auto in = [&](std::unordered_set<std::string> const& set) { return !set.empty() && set.contains(word); };
                // The first set that holds the word decides: a name in both keywords and
                // builtinNames is coloured as a keyword.
                uint8_t colour = in(language.keywords) ? Keyword
                    : in(language.builtinNames)        ? Builtin
                    : in(language.extraNames)          ? Extra
                                                       : Identifier;
                take(to, colour);
            } else if (Iterator to = language.matchNumber ? language.matchNumber(at, end) : at; to != at) {
                take(to, Number);
            } else {
                // Punctuation matters beyond its colour: a bracket the language doesn't count as
                // punctuation is never matched.
                glyphs[i++].colour = language.isPunctuation && language.isPunctuation(c) ? Punctuation : Plain;
            }
        } else if (state <= 8) {
            // A long closer must have the level of the opener. In state 3 (level 2), "]]" gives
            // state 1 and stays comment text, while "]==]" gives 3 and closes. A failed try moves
            // on by one glyph only, so the closer in "]]==]" is still found at the second bracket.
            Iterator to = at;
            if (blockCommentEnd.at(at, end)) {
                state = 0;
                takeMarker(language.blockCommentEnd, Comment);
            } else if (language.longCommentEnd && (to = language.longCommentEnd(at, end, level)) != at
                && levelState(1, level) == state) {
                state = 0;
                take(to, Comment);
            } else {
                glyphs[i++].colour = Comment;
            }
        } else if (state <= 10) {
            glyphs[i].colour = String;
            // The escape and the glyph after it are taken together, so an escaped quote doesn't
            // close the string. With the escape last on the line, i ends one past the size, which
            // stops the loop with the string still open.
            if (language.escapeChar && c == language.escapeChar) {
                if (i + 1 < glyphs.size())
                    glyphs[i + 1].colour = String;
                i += 2;
                continue;
            }
            // The glyph was coloured above, before the state changes, so the closing quote belongs
            // to the string.
            if (c == (state == 9 ? U'\'' : U'"'))
                state = 0;
            ++i;
        } else if (state <= 12) {
            DelimiterText const& endMarker = state == 11 ? blockStringEnd : altBlockStringEnd;
            if (language.escapeChar && c == language.escapeChar) {
                colourRange(i, i + 2, String);
                i += 2;
            } else if (endMarker.text.empty() || endMarker.at(at, end)) {
                // Also reached when the language names no end marker: nothing is taken then, and
                // the same glyph is read again as code on the next turn.
                state = 0;
                takeMarker(endMarker.text, String);
            } else {
                glyphs[i++].colour = String;
            }
        } else {
            // Long strings know no escapes; only a closer of the opener's level ends them, as for
            // long comments.
            Iterator to = at;
            if (language.longStringEnd && (to = language.longStringEnd(at, end, level)) != at
                && levelState(13, level) == state) {
                state = 0;
                take(to, String);
            } else {
                glyphs[i++].colour = String;
            }
        }
    }
    // Where the line's brackets are, so that bracket matching visits them without walking
    // every glyph of every line after each keystroke.
    line.bracketColumns.clear();
    for (size_t k = 0; k < glyphs.size(); ++k) {
        char32_t c = glyphs[k].codepoint;
        // Testing the colour leaves out brackets inside strings and comments.
        if (glyphs[k].colour == Punctuation && (c == '(' || c == '[' || c == '{' || c == ')' || c == ']' || c == '}'))
            line.bracketColumns.push_back(uint32_t(k));
    }
    return state;
}

// `cached` is the language of the last full colouring. The result is true only when a change of
// language recoloured the whole document, not when single lines were coloured.
bool TextEditor::colourise(Language const*& cached, TextEditor const& editor, Document& document)
{
    Language const* language = editor.language();
    auto& lines = document.lines;
    auto clear = [](Line& line) {
        for (Glyph& glyph : line.glyphs)
            glyph.colour = 0;
        line.bracketColumns.clear();
        line.needsColouring = false;
        // Plain text ends in state 0, so a language chosen later doesn't start in an old comment
        // or string.
        line.startState = 0;
    };
    if (language != cached) {
        cached = language;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (!language) {
                clear(lines[i]);
                continue;
            }
            if (i == 0)
                lines[i].startState = 0;
            uint8_t state = colouriseLine(*language, lines[i]);
            lines[i].needsColouring = false;
            // Passed on without a comparison: every line is coloured in this pass anyway, and
            // states left by the former language mean nothing now.
            if (i + 1 < lines.size())
                lines[i + 1].startState = state;
        }
        return true;
    }
    // Marked lines are looked at only while the document counts as modified, so code that sets
    // needsColouring must see to that flag too.
    if (!document.modified)
        return false;
    // One forward pass is enough, because a line only ever marks the one after it. Typing "--[["
    // changes the next line's start state from 0 to 1, and recolouring runs on until a line ends
    // in the state its successor already had.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].needsColouring)
            continue;
        if (!language) {
            clear(lines[i]);
            continue;
        }
        uint8_t state = colouriseLine(*language, lines[i]);
        lines[i].needsColouring = false;
        if (i + 1 < lines.size() && lines[i + 1].startState != state) {
            lines[i + 1].startState = state;
            lines[i + 1].needsColouring = true;
        }
    }
    return false;
}

// [SECTION] Brackets

static char32_t openerOf(char32_t close) { return close == ')' ? '(' : close == ']' ? '[' : '{'; }

// Pairs brackets with a stack, colours them by depth and records in `changed` whether the pairs
// moved. It relies on the colours and bracketColumns that colourise() leaves, so it has to run
// after it.
void TextEditor::Brackets::update(TextEditor const& editor, Document& document)
{
    bool enabled = editor.showMatchingBrackets();
    Language const* language = editor.language();
    // While matching is off, edits don't matter. On this early return the pairs and `changed` keep
    // their last values.
    if (built && enabled == enabledWhenBuilt && language == languageWhenBuilt && !(enabled && document.modified))
        return;
    built = true;
    enabledWhenBuilt = enabled;
    languageWhenBuilt = language;
    auto& lines = document.lines;
    std::vector<BracketPair> old = std::move(pairs);
    pairs.clear();
    if (!enabled) {
        // Gives the glyphs their ordinary colour back, since lines that aren't recoloured would
        // keep the bracket colours.
        for (Line& line : lines)
            for (Glyph& glyph : line.glyphs)
                if (glyph.colour >= Bracket0 && glyph.colour <= Unmatched)
                    glyph.colour = Punctuation;
        changed = !old.empty();
        return;
    }
    // Holds indexes into `pairs`, not pointers, because the vector may move its elements as it
    // grows.
    std::vector<size_t> stack;
    std::vector<bool> dropped;
    auto drop = [&](size_t index) {
        // Only marked here and removed after the walk: erasing now would shift the indexes still
        // on the stack.
        dropped[index] = true;
        lines[pairs[index].openLine].glyphs[pairs[index].openColumn].colour = Unmatched;
    };
    for (uint64_t l = 0; l < lines.size(); ++l) {
        auto& glyphs = lines[l].glyphs;
        for (uint32_t col : lines[l].bracketColumns) {
            if (col >= glyphs.size())
                continue;
            Glyph& glyph = glyphs[col];
            // Freshly coloured lines have Punctuation here, untouched lines the bracket colours of
            // the last run; both take part.
            if (glyph.colour != Punctuation && (glyph.colour < Bracket0 || glyph.colour > Unmatched))
                continue;
            char32_t c = glyph.codepoint;
            if (c == '(' || c == '[' || c == '{') {
                uint64_t depth = stack.size();
                pairs.push_back({ c, l, col, 0, 0, 0, depth, true });
                dropped.push_back(false);
                stack.push_back(pairs.size() - 1);
                // The three colours repeat with depth: "([{(" gets 16, 17, 18 and 16 again.
                glyph.colour = uint8_t(Bracket0 + depth % 3);
            } else if (c == ')' || c == ']' || c == '}') {
                if (stack.empty()) {
                    glyph.colour = Unmatched;
                    continue;
                }
                size_t index = stack.back();
                // The opener is used up even when the kinds differ. In "([)" the ")" takes the
                // "[", both become unmatched, and the "(" left on the stack follows at the end.
                stack.pop_back();
                BracketPair& pair = pairs[index];
                if (pair.openChar == openerOf(c)) {
                    // After the pop the stack is as deep as when the opener was met, so both ends
                    // get the same colour.
                    glyph.colour = uint8_t(Bracket0 + stack.size() % 3);
                    pair.closeChar = c;
                    pair.closeLine = l;
                    pair.closeColumn = col;
                } else {
                    glyph.colour = Unmatched;
                    drop(index);
                }
            }
        }
    }
    // What is still on the stack was never closed.
    for (size_t index : stack)
        drop(index);
    // Closes the gaps in place, which keeps the pairs in the order of their openers.
    size_t kept = 0;
    for (size_t i = 0; i < pairs.size(); ++i)
        if (!dropped[i])
            pairs[kept++] = pairs[i];
    pairs.resize(kept);

    // Each line followed by deeper-indented ones gets a pair with no bracket characters, reaching
    // to the end of the last deeper line. With indents 0, 4, 4, 0 the first line's pair ends on
    // the third. Empty lines neither start nor end a block.
    if (language && language->indentBlocks) {
        for (uint64_t i = 0; i < lines.size(); ++i) {
            if (lines[i].glyphs.empty())
                continue;
            uint64_t last = i;
            for (uint64_t k = i + 1; k < lines.size(); ++k) {
                if (lines[k].glyphs.empty())
                    continue;
                if (lines[k].indentWidth <= lines[i].indentWidth)
                    break;
                last = k;
            }
            if (last > i)
                pairs.push_back({ 0, i, 0, 0, last, lines[last].glyphs.size(), 0, false });
        }
        // innerPair() stops at the first pair opening after its position, so the order must hold
        // again after the additions. Being stable, the sort keeps a bracket pair ahead of a block
        // that starts in the same place.
        std::stable_sort(pairs.begin(), pairs.end(), [](BracketPair const& a, BracketPair const& b) {
            return std::tie(a.openLine, a.openColumn) < std::tie(b.openLine, b.openColumn);
        });
    }
    auto samePlaces = [](BracketPair const& a, BracketPair const& b) {
        return a.openLine == b.openLine && a.openColumn == b.openColumn && a.closeLine == b.closeLine
            && a.closeColumn == b.closeColumn;
    };
    // With both ends given, std::equal also reports lists of different lengths as unequal.
    changed = !std::equal(pairs.begin(), pairs.end(), old.begin(), old.end(), samePlaces);
}

// Finds the innermost pair around both positions, then the first pair directly inside it that lies
// wholly between them. In "f(a, [b], c)" with a at column 2 and b at 10, the parent spans 1 to 11
// and the result is the pair at 5 and 7.
std::optional<TextEditor::BracketPair> TextEditor::Brackets::innerPair(DocPos a, DocPos b) const
{
    auto open = [](BracketPair const& p) { return DocPos { p.openLine, p.openColumn }; };
    auto close = [](BracketPair const& p) { return DocPos { p.closeLine, p.closeColumn }; };
    std::optional<size_t> outer;
    size_t i = 0;
    // The pairs are sorted by opener, so the last one that encloses both positions is the
    // innermost.
    for (; i < pairs.size() && open(pairs[i]) <= a; ++i)
        if (open(pairs[i]) < a && open(pairs[i]) < b && a <= close(pairs[i]) && b <= close(pairs[i]))
            outer = i;
    if (!outer)
        return std::nullopt;
    BracketPair const& parent = pairs[*outer];
    // A level no deeper than the parent's means its contents are over.
    for (size_t k = *outer + 1; k < pairs.size() && pairs[k].level > parent.level; ++k) {
        BracketPair const& child = pairs[k];
        if (child.level != parent.level + 1 || open(child) <= a || !(close(child) < b))
            continue;
        return child;
    }
    return std::nullopt;
}

// [SECTION] The Lua definition

namespace {

bool isAsciiDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char32_t c) { return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "[", any number of "=", then `last`: its end and the number of "=" signs.
Iterator matchLevelBracket(Iterator at, Iterator end, char32_t first, char32_t last, int& level)
{
    // On failure the start is returned and `level` stays as it was. "[==[" gives the place four
    // glyphs on and level 2; "[=x" gives the start.
    if (at == end || *at != first)
        return at;
    Iterator k = at + 1;
    int n = 0;
    for (; k != end && *k == '='; ++k)
        ++n;
    if (k == end || *k != last)
        return at;
    level = n;
    return k + 1;
}

// Digits, then optionally an exponent: "e" or "E", an optional sign and at least one digit.
Iterator matchExponent(Iterator at, Iterator end)
{
    if (at == end || (*at != 'e' && *at != 'E'))
        return at;
    Iterator k = at + 1;
    if (k != end && (*k == '+' || *k == '-'))
        ++k;
    // Without a digit the "e" isn't taken: in "1e+" the number is just "1".
    if (k == end || !isAsciiDigit(*k))
        return at;
    while (k != end && isAsciiDigit(*k))
        ++k;
    return k;
}

// Reads the first code point unchecked, so `at` must not be the end; colouriseLine() calls it only
// on a glyph that exists.
Iterator matchLuaNumber(Iterator at, Iterator end)
{
    auto digits = [&](Iterator k, auto isDigitOf) {
        while (k != end && isDigitOf(*k))
            ++k;
        return k;
    };
    auto fraction = [&](Iterator dot) { return matchExponent(digits(dot + 1, isAsciiDigit), end); };
    char32_t c0 = *at;
    // A leading dot needs a digit after it, which leaves "." and ".." as punctuation.
    if (c0 == '.' && at + 1 != end && isAsciiDigit(*(at + 1)))
        return fraction(at);
    // At least one hexadecimal digit must follow the "x"; a bare "0x" gives the number "0" and
    // then a name. "0xA.8p1" is taken whole.
    if (c0 == '0' && at + 1 != end && (*(at + 1) == 'x' || *(at + 1) == 'X') && at + 2 != end && isHexDigit(*(at + 2))) {
        Iterator k = digits(at + 2, isHexDigit);
        if (k != end && *k == '.')
            k = digits(k + 1, isHexDigit);
        if (k != end && (*k == 'p' || *k == 'P')) {
            ++k;
            if (k != end && (*k == '+' || *k == '-'))
                ++k;
            k = digits(k, isHexDigit);
        }
        return k;
    }
    if (!isAsciiDigit(c0))
        return at;
    Iterator k = digits(at, isAsciiDigit);
    // No digit is required after this dot, so "3." is a number too.
    if (k != end && *k == '.')
        return fraction(k);
    // Lua reads 1e5 as one number, exponent and all.
    return matchExponent(k, end);
}

Iterator matchLuaIdentifier(Iterator at, Iterator end)
{
    auto start = [](char32_t c) { return c == '_' || TextEditor::isXidStart(c); };
    auto rest = [](char32_t c) { return TextEditor::isXidContinue(c); };
    if (!start(*at))
        return at;
    Iterator k = at + 1;
    while (k != end && rest(*k))
        ++k;
    return k;
}

TextEditor::Language makeLua()
{
    TextEditor::Language lua;
    lua.name = "Lua";
    lua.lineComment = "--";
    lua.longCommentStart = [](Iterator at, Iterator end, int& level) {
        if (end - at < 2 || *at != '-' || *(at + 1) != '-')
            return at;
        Iterator to = matchLevelBracket(at + 2, end, '[', '[', level);
        // Returns the very start when no long bracket follows, not the place after "--", so that
        // colouriseLine() goes on to treat "--[x" as a line comment.
        return to == at + 2 ? at : to;
    };
    lua.longCommentEnd = [](Iterator at, Iterator end, int& level) { return matchLevelBracket(at, end, ']', ']', level); };
    lua.longStringStart = [](Iterator at, Iterator end, int& level) { return matchLevelBracket(at, end, '[', '[', level); };
    // Comments and strings close alike; the state tells colouriseLine() which of the two is open.
    lua.longStringEnd = lua.longCommentEnd;
    lua.singleQuoteStrings = lua.doubleQuoteStrings = true;
    lua.escapeChar = '\\';
    lua.keywords = { "and", "break", "do", "else", "elseif", "end", "false", "for", "function", "goto", "if", "in",
        "local", "nil", "not", "or", "repeat", "return", "then", "true", "until", "while" };
    // Looked up one identifier at a time, so library members are listed without their table: in
    // "table.insert" both words are found separately.
    lua.builtinNames = { "_G", "_VERSION", "abs", "acos", "asin", "assert", "atan", "atan2", "byte", "ceil", "char",
        "clock", "close", "collectgarbage", "concat", "coroutine", "cos", "cosh", "cpath", "create", "date", "debug",
        "deg", "difftime", "dofile", "dump", "error", "execute", "exit", "exp", "find", "floor", "flush", "fmod",
        "format", "frexp", "getenv", "getfenv", "gethook", "getinfo", "getlocal", "getmetatable", "getregistry",
        "getupvalue", "gmatch", "gsub", "huge", "input", "insert", "io", "ipairs", "ldexp", "len", "lines", "load",
        "loaded", "loaders", "loadfile", "loadlib", "loadstring", "log", "log10", "lower", "match", "math", "max",
        "maxn", "min", "modf", "module", "next", "open", "os", "output", "package", "pairs", "path", "pcall", "pi",
        "popen", "pow", "preload", "print", "rad", "random", "randomseed", "rawequal", "rawget", "rawset", "read",
        "remove", "rename", "rep", "require", "resume", "reverse", "running", "seeall", "seek", "select", "setfenv",
        "sethook", "setlocal", "setlocale", "setmetatable", "setupvalue", "setvbuf", "sin", "sinh", "sort", "sqrt",
        "status", "stderr", "stdin", "stdout", "string", "sub", "table", "tan", "tanh", "time", "tmpfile", "tmpname",
        "tonumber", "tostring", "traceback", "type", "unpack", "upper", "wrap", "write", "xpcall", "yield" };
    lua.isPunctuation = [](char32_t c) {
        // The range test comes before the cast to char, so a larger code point can't be cut down
        // to one of these characters. The six brackets must stay in the list for bracket matching
        // to work.
        return c < 127 && c != 0 && std::string_view("!#%&()*+,-./:;<=>?[]^{|}~").find(char(c)) != std::string_view::npos;
    };
    lua.matchIdentifier = matchLuaIdentifier;
    lua.matchNumber = matchLuaNumber;
    return lua;
}

}

TextEditor::Language const& TextEditor::Language::Lua()
{
    // Built on the first call and kept for the whole run. The stable address matters, because
    // colourise() and Brackets::update() compare languages by pointer.
    static Language const lua = makeLua();
    return lua;
}
