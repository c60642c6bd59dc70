// The editor's text model: reading and writing text, edits, the character rules and moving
// by character and by word.
#include "editor/text_editor.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using DocPos = TextEditor::DocPos;

namespace {

// Reads the glyphs rather than getText, so a decoding error can't be cancelled out by an opposite
// one in the encoder.
std::vector<char32_t> codepoints(TextEditor const& editor, uint64_t line)
{
    std::vector<char32_t> out;
    for (auto const& glyph : editor.document().lines[line].glyphs)
        out.push_back(glyph.codepoint);
    return out;
}

}

// Both flags start set, so the first colouring and layout passes have this line to work on. Fold
// state 2 is that of a plain visible line.
TEST(TextDocument, NewDocumentHasOneEmptyLine)
{
    TextEditor editor;
    auto const& line = editor.document().lines.at(0);
    EXPECT_EQ(editor.document().lines.size(), 1u);
    EXPECT_TRUE(line.glyphs.empty());
    EXPECT_TRUE(line.needsColouring);
    EXPECT_TRUE(line.needsLayout);
    EXPECT_EQ(line.foldState, 2);
    EXPECT_EQ(line.startState, 0);
}

// Bytes that can't be decoded become U+FFFD. A sequence cut short gives one for its whole valid
// start: "\xE4\xB8" followed by "z" is one U+FFFD and the "z". A sequence that is complete in form
// but not allowed gives one per byte: "\xED\xA0\x80" would be the surrogate U+D800 and becomes
// three, and "\xF4\x90\x80\x80" would be U+110000 and becomes four.
TEST(TextDocument, DecodesTextIntoGlyphs)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<char32_t> glyphs;
    };
    const Case cases[] = {
        { "ascii", "ab", { 'a', 'b' } },
        { "two bytes", "\xC3\xA9", { 0xE9 } },
        { "three bytes", "\xE4\xB8\xAD", { 0x4E2D } },
        // Kept whole, so a script with an emoji is saved as it was written.
        { "four bytes", "\xF0\x9F\x98\x80", { 0x1F600 } },
        { "lone continuation byte", "\x80", { 0xFFFD } },
        // An overlong form would re-encode to other bytes, so it is not read as "i".
        { "overlong pair", "\xC1\xA9", { 0xFFFD, 0xFFFD } },
        { "overlong three bytes", "\xE0\x80\xAF", { 0xFFFD, 0xFFFD, 0xFFFD } },
        { "encoded surrogate", "\xED\xA0\x80", { 0xFFFD, 0xFFFD, 0xFFFD } },
        { "past U+10FFFF", "\xF4\x90\x80\x80", { 0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD } },
        { "cut short by the end", "a\xE4\xB8", { 'a', 0xFFFD } },
        { "cut short by ascii", "\xE4\xB8z", { 0xFFFD, 'z' } },
        { "bytes F8 to FF", "\xF8\xFF", { 0xFFFD, 0xFFFD } },
        { "carriage return dropped", "a\rb", { 'a', 'b' } },
        { "tab kept", "\tx", { '\t', 'x' } },
    };
    for (auto const& c : cases) {
        TextEditor editor;
        editor.setText(c.bytes);
        EXPECT_EQ(codepoints(editor, 0), c.glyphs) << c.name;
    }
}

TEST(TextDocument, ValidTextReadsAndWritesBackByteForByte)
{
    // The seed is part of the failure message, since the failing text depends on it.
    auto seed = qm::test::TestSeed();
    std::mt19937_64 random(seed);
    // Code points from every length of UTF-8, surrogates left out; no carriage returns,
    // which the editor drops.
    auto pick = [&]() -> char32_t {
        // The cases stand for the lengths of UTF-8: 0 and 1 give one byte, 2 gives two, 3 gives
        // three and the default four. Equal odds keep the long forms as frequent as ASCII, which a
        // plain draw over all code points would not.
        switch (random() % 5) {
        case 0: {
            char32_t c = 0x20 + random() % 0x5F;
            return c;
        }
        case 1: return random() % 8 == 0 ? U'\n' : U'\t';
        case 2: return 0x80 + random() % (0x800 - 0x80);
        case 3: {
            // The range holds the surrogates D800 to DFFF, which have no valid UTF-8 form and
            // would come back as U+FFFD, so "x" takes their place.
            char32_t c = 0x800 + random() % (0x10000 - 0x800);
            return c >= 0xD800 && c <= 0xDFFF ? U'x' : c;
        }
        default: return 0x10000 + random() % (0x110000 - 0x10000);
        }
    };
    for (int round = 0; round < 200; ++round) {
        std::string text;
        // The length is 0 to 199 characters, so the empty text is tried as well.
        for (int i = random() % 200; i > 0; --i) {
            char bytes[4];
            text.append(bytes, TextEditor::encodeUtf8(pick(), bytes));
        }
        TextEditor editor;
        editor.setText(text);
        ASSERT_EQ(editor.getText(), text) << "seed " << seed;
    }
}

// Also requires the sources to be valid UTF-8, because a bad byte would be read as U+FFFD and
// written back as that character's three bytes.
TEST(TextDocument, ProjectSourcesReadAndWriteBackByteForByte)
{
    size_t files = 0;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(QM_SOURCE_DIR "/src")) {
        if (!entry.is_regular_file())
            continue;
        // Binary mode keeps the bytes as they are on disk; text mode may translate line ends on
        // some platforms.
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string text = bytes.str();
        // The editor drops carriage returns, so such a file could never compare equal.
        if (text.find('\r') != std::string::npos)
            continue;
        TextEditor editor;
        editor.setText(text);
        ASSERT_EQ(editor.getText(), text) << entry.path();
        ++files;
    }
    // Keeps the test from passing when the walk finds few or no files.
    EXPECT_GT(files, 100u);
}

// The returned position is just after the inserted text. With insertSpaces a tab is filled up to
// the next stop, counted in cells: after "ab" that is 4 - 2 = 2 spaces. One wide character also
// takes two cells, so it gets two spaces too, but the end is column 1 + 2 = 3 because columns
// count glyphs.
TEST(TextDocument, InsertText)
{
    struct Case {
        const char* name;
        std::string before;
        DocPos at;
        std::string inserted;
        bool insertSpaces;
        std::string after;
        DocPos end;
    };
    const Case cases[] = {
        { "CR LF is one break", "", { 0, 0 }, "a\r\nb", false, "a\nb", { 1, 1 } },
        { "lone CR adds nothing", "xy", { 0, 1 }, "\r", false, "xy", { 0, 1 } },
        { "tab after ab is two spaces", "ab", { 0, 2 }, "\t", true, "ab  ", { 0, 4 } },
        { "tab after abcd is four spaces", "abcd", { 0, 4 }, "\t", true, "abcd    ", { 0, 8 } },
        { "tab kept without insertSpaces", "ab", { 0, 2 }, "\t", false, "ab\t", { 0, 3 } },
        { "tab after a wide character", "\xE4\xB8\xAD", { 0, 1 }, "\t", true, "\xE4\xB8\xAD  ", { 0, 3 } },
        { "line break moves the tail", "abcd", { 0, 2 }, "X\nY", false, "abX\nYcd", { 1, 1 } },
        { "into a middle line", "1\n2\n3", { 1, 1 }, "\n\n", false, "1\n2\n\n\n3", { 3, 0 } },
        { "four-byte character", "ab", { 0, 1 }, "\xF0\x9F\x98\x80", false, "a\xF0\x9F\x98\x80" "b", { 0, 2 } },
    };
    for (auto const& c : cases) {
        TextEditor editor;
        editor.setInsertSpaces(c.insertSpaces);
        editor.setText(c.before);
        auto& doc = editor.document();
        // setText leaves the lines marked for colouring and layout. The marks are cleared here so
        // that the ones found later can only come from the insertion.
        for (auto& line : doc.lines)
            line.needsColouring = line.needsLayout = false;
        doc.modified = false;
        DocPos end = doc.insertText(editor, c.at, c.inserted);
        EXPECT_EQ(editor.getText(), c.after) << c.name;
        EXPECT_EQ(end, c.end) << c.name;
        // Holds for the lone carriage return too: the call sets modified even when no character is
        // added.
        EXPECT_TRUE(doc.modified) << c.name;
        // Every line from the insertion point to the returned end must be marked, both the line
        // that was split and the ones that were added.
        for (uint64_t line = c.at.line; line <= end.line; ++line)
            EXPECT_TRUE(doc.lines[line].needsColouring && doc.lines[line].needsLayout) << c.name << " line " << line;
    }
}

// The width is that of the leading blanks in cells. In " \tx" the space takes one cell and the tab
// only the three up to the stop at 4, so the result is 4 and not 5. Blanks after the first other
// character don't count, and a line of blanks counts whole.
TEST(TextDocument, IndentWidth)
{
    struct Case {
        std::string line;
        uint64_t tabSize;
        uint64_t width;
    };
    const Case cases[] = {
        { "\t  x", 4, 6 },
        { "   ", 4, 3 },
        { "", 4, 0 },
        { " \tx", 4, 4 },
        { "\t\t", 2, 4 },
        { "x\t", 4, 0 },
        // A tab size of 0 has no tab stops; it counts as 1.
        { "\t\tx", 0, 2 },
    };
    for (auto const& c : cases) {
        TextEditor editor;
        // Set before the text, so that the indent is measured with this tab size.
        editor.setTabSize(c.tabSize);
        editor.setText(c.line);
        EXPECT_EQ(editor.document().lines[0].indentWidth, c.width) << c.line << " tab " << c.tabSize;
    }
}

// The first line of the range survives with its user value, while the lines after it, up to and
// including the last, are reported removed. What is left of the last line, "yz", is joined to
// "ab".
TEST(TextDocument, DeleteAcrossLinesJoinsThemAndReportsRemovedLines)
{
    TextEditor editor;
    auto& doc = editor.document();
    uint64_t added = 0;
    // The value returned here is stored as the new line's userValue, so the seven lines get 100 to
    // 106 and can be told apart after the deletion.
    doc.onLineAdded = [&](uint64_t) { return 100 + added++; };
    editor.setText("l0\nl1\nabcd\nl3\nl4\nwxyz\nl6");
    std::vector<std::pair<uint64_t, uint64_t>> removed;
    // Installed after setText, which would otherwise report the document's first empty line as
    // removed.
    doc.onLineRemoved = [&](uint64_t line, uint64_t value) { removed.emplace_back(line, value); };
    doc.lines[2].markerRef = 5;
    doc.deleteText({ 2, 2 }, { 5, 2 });
    EXPECT_EQ(editor.getText(), "l0\nl1\nabyz\nl6");
    // The numbers are those from before the deletion, so they run 3, 4, 5 rather than repeating 3
    // as the lines close up.
    EXPECT_EQ(removed, (std::vector<std::pair<uint64_t, uint64_t>> { { 3, 103 }, { 4, 104 }, { 5, 105 } }));
    // The joined line loses its marker but keeps its user value.
    EXPECT_EQ(doc.lines[2].markerRef, 0u);
    EXPECT_EQ(doc.lines[2].userValue, 102u);
    EXPECT_EQ(doc.lines[3].userValue, 106u);
}

TEST(TextDocument, JoinedLineTakesTheIndentOfItsNewStart)
{
    TextEditor editor;
    editor.setTabSize(8);
    editor.setText("x\n\t\ty");
    editor.document().deleteText({ 0, 0 }, { 1, 0 });
    EXPECT_EQ(editor.document().lines[0].indentWidth, 16u);
}

// Ranges include their start and leave out their end. A line break lies between the end of one
// line and column 0 of the next, so {0, 2} to {1, 0} is "\n" alone. forEachGlyph passes over
// breaks, as they are not glyphs.
TEST(TextDocument, GetTextAndForEachGlyph)
{
    TextEditor editor;
    editor.setText("ab\nc");
    auto& doc = editor.document();
    EXPECT_EQ(doc.getText({ 0, 0 }, { 1, 1 }), "ab\nc");
    EXPECT_EQ(doc.getText({ 0, 1 }, { 0, 1 }), "");
    EXPECT_EQ(doc.getText({ 0, 2 }, { 1, 0 }), "\n");
    std::string seen;
    doc.forEachGlyph({ 0, 1 }, { 1, 1 }, [&](TextEditor::Glyph& g) { seen += char(g.codepoint); });
    EXPECT_EQ(seen, "bc");
}

// As with a deletion, lines are reported under their old numbers, here 0 and 1. No line is kept,
// not even the first.
TEST(TextDocument, SetTextReportsEveryOldLineRemoved)
{
    TextEditor editor;
    auto& doc = editor.document();
    editor.setText("a\nb");
    std::vector<uint64_t> removed;
    doc.onLineRemoved = [&](uint64_t line, uint64_t) { removed.push_back(line); };
    editor.setText("c");
    EXPECT_EQ(removed, (std::vector<uint64_t> { 0, 1 }));
}

TEST(TextDocument, IdentifiersAreRunsOfIdentifierColours)
{
    TextEditor editor;
    editor.setText("local x = y.z");
    // The colours are set by hand, one for each glyph, so the test needs no colouring pass. Both 7
    // and 8 count as identifiers, and the "." with colour 0 separates "y" from "z".
    auto& glyphs = editor.document().lines[0].glyphs;
    // As the Lua colouring marks them: a keyword, then identifiers.
    const uint8_t colours[] = { 4, 4, 4, 4, 4, 0, 7, 0, 0, 0, 7, 0, 8 };
    for (size_t i = 0; i < glyphs.size(); ++i)
        glyphs[i].colour = colours[i];
    std::vector<std::string> names;
    editor.document().forEachIdentifier([&](std::string const& name) { names.push_back(name); });
    EXPECT_EQ(names, (std::vector<std::string> { "x", "y", "z" }));
}

// Widths are the editor's own rule: U+4E2D takes two cells, but the fullwidth letter U+FF21 and
// the ideographic space U+3000 take one. toLower leaves the titlecase letter U+01C5 and the Roman
// numeral U+2160 alone. The zero width space U+200B and U+FEFF are not whitespace. Letters beyond
// ASCII are word characters, while the multiplication sign U+00D7 is not.
TEST(TextDocument, CharacterRules)
{
    EXPECT_EQ(TextEditor::columnsOf(0x4E2D), 2);
    EXPECT_EQ(TextEditor::columnsOf(0xFF21), 1);
    EXPECT_EQ(TextEditor::columnsOf(0x1100), 2);
    EXPECT_EQ(TextEditor::columnsOf(0x3000), 1);
    EXPECT_EQ(TextEditor::columnsOf('a'), 1);
    EXPECT_EQ(TextEditor::toLower(0x3A3), 0x3C3u);
    EXPECT_EQ(TextEditor::toLower(0x1C5), 0x1C5u);
    EXPECT_EQ(TextEditor::toLower('Q'), U'q');
    EXPECT_EQ(TextEditor::toLower(0x2160), 0x2160u);
    for (char32_t c : { 9, 10, 11, 12, 13, 32, 0x85, 0xA0, 0x1680, 0x2000, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000 })
        EXPECT_TRUE(TextEditor::isWhitespace(c)) << std::hex << uint32_t(c);
    for (char32_t c : { 0, 8, 14, 31, 127, 0x200B, 0xFEFF, 0x61 })
        EXPECT_FALSE(TextEditor::isWhitespace(c)) << std::hex << uint32_t(c);
    EXPECT_TRUE(TextEditor::isWordChar('_'));
    EXPECT_TRUE(TextEditor::isWordChar(0xE9));
    EXPECT_TRUE(TextEditor::isWordChar(0x4E2D));
    EXPECT_FALSE(TextEditor::isWordChar('.'));
    EXPECT_FALSE(TextEditor::isWordChar(0xD7));
}

// Tests whether the range begins with the given text, so the empty text matches and glyphs left
// over don't matter. The comparison must stop at the range's end: with only "a" in it, "é" fails
// although the line goes on with it.
TEST(TextDocument, Utf8Matches)
{
    TextEditor editor;
    editor.setText("a\xC3\xA9z");
    auto const& line = editor.document().lines[0];
    auto begin = TextEditor::lineBegin(line), end = TextEditor::lineEnd(line);
    EXPECT_TRUE(TextEditor::utf8Matches(begin, end, "a\xC3\xA9"));
    EXPECT_TRUE(TextEditor::utf8Matches(begin, end, ""));
    EXPECT_FALSE(TextEditor::utf8Matches(begin, end, "a\xC3\xA9z!"));
    EXPECT_FALSE(TextEditor::utf8Matches(begin, begin + 1, "a\xC3\xA9"));
}

// Moving left by word first passes the blanks and then the word, so {0, 3} in "ab cd" goes to 0.
// Moving right stops at the end of a word, at 2, and not at the start of the next. A run of
// punctuation counts as a word. At either end of the text the position stays as it is.
TEST(TextDocument, MovesByCharacterAndWord)
{
    struct Case {
        const char* name;
        std::string text;
        DocPos from;
        bool right;
        bool word;
        DocPos to;
    };
    const Case cases[] = {
        { "word left from the end", "ab cd", { 0, 5 }, false, true, { 0, 3 } },
        { "word left from before cd", "ab cd", { 0, 3 }, false, true, { 0, 0 } },
        { "word right from the start", "ab cd", { 0, 0 }, true, true, { 0, 2 } },
        { "word right over punctuation", "a.,b", { 0, 1 }, true, true, { 0, 3 } },
        { "character left at a line start", "ab\ncd", { 1, 0 }, false, false, { 0, 2 } },
        { "character right at a line end", "ab\ncd", { 0, 2 }, true, false, { 1, 0 } },
        { "start stays", "ab", { 0, 0 }, false, false, { 0, 0 } },
        { "end stays", "ab", { 0, 2 }, true, false, { 0, 2 } },
    };
    for (auto const& c : cases) {
        TextEditor editor;
        editor.setText(c.text);
        auto const& doc = editor.document();
        DocPos to = c.right ? doc.nextPosition(c.from, c.word) : doc.prevPosition(c.from, c.word);
        EXPECT_EQ(to, c.to) << c.name;
    }
}

TEST(TextDocument, MovesAcrossLinesSkipHiddenLines)
{
    TextEditor editor;
    editor.setText("top\nh1\nh2\nend");
    auto& doc = editor.document();
    doc.lines[1].foldState = doc.lines[2].foldState = 3;
    EXPECT_EQ(doc.prevPosition({ 3, 0 }, false), (DocPos { 0, 3 }));
    EXPECT_EQ(doc.nextPosition({ 0, 3 }, false), (DocPos { 3, 0 }));
    EXPECT_EQ(doc.prevLineEnd({ 3, 2 }), (DocPos { 0, 3 }));
    // With no line above, prevLineEnd returns the position it was given and not the end of the
    // line.
    EXPECT_EQ(doc.prevLineEnd({ 0, 2 }), (DocPos { 0, 2 }));
    // Now every line below the first is hidden. The search still ends on the last line, so the
    // result is {3, 0} as before.
    doc.lines[3].foldState = 3;
    EXPECT_EQ(doc.nextPosition({ 0, 3 }, false), (DocPos { 3, 0 }));
}

TEST(TextDocument, WordBoundaries)
{
    // "ab  .+ cd": a word, blanks, punctuation, a blank, a word.
    TextEditor editor;
    editor.setText("ab  .+ cd\n");
    auto const& doc = editor.document();
    struct Case {
        uint64_t column;
        bool identifiersOnly;
        bool start;
        bool end;
        uint64_t runFrom;
        uint64_t runTo;
    };
    // A position between two runs is the end of one and the start of the other: column 2 ends "ab"
    // and starts the blanks. With identifiersOnly, only runs of word characters count, so column 2
    // is just an end.
    const Case cases[] = {
        { 0, false, true, false, 0, 2 },
        { 0, true, true, false, 0, 2 },
        { 1, false, false, false, 0, 2 },
        { 2, false, true, true, 2, 4 },
        { 2, true, false, true, 2, 2 },
        { 4, false, true, true, 4, 6 },
        // Inside a line on a glyph that isn't a word character: nothing.
        { 4, true, false, false, 4, 4 },
        { 6, false, true, true, 6, 7 },
        { 9, false, false, true, 7, 9 },
        { 9, true, false, true, 7, 9 },
    };
    for (auto const& c : cases) {
        DocPos at { 0, c.column };
        EXPECT_EQ(doc.isWordStart(at, c.identifiersOnly), c.start) << c.column << " " << c.identifiersOnly;
        EXPECT_EQ(doc.isWordEnd(at, c.identifiersOnly), c.end) << c.column << " " << c.identifiersOnly;
        // The run is the one holding the glyph right of the position, which is why column 2 with
        // identifiersOnly gives an empty range and not "ab". At the line's end, column 9, there is
        // no such glyph and the run before it is taken.
        auto [from, to] = doc.wordAt(at, c.identifiersOnly);
        EXPECT_EQ(from, (DocPos { 0, c.runFrom })) << c.column << " " << c.identifiersOnly;
        EXPECT_EQ(to, (DocPos { 0, c.runTo })) << c.column << " " << c.identifiersOnly;
    }
    // An empty line has no run that could start or end there.
    EXPECT_FALSE(doc.isWordStart({ 1, 0 }, false));
    EXPECT_FALSE(doc.isWordEnd({ 1, 0 }, false));
}
