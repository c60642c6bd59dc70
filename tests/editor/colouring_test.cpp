// Colouring text by the Lua definition, line by line and after edits, and bracket matching.
#include "editor/text_editor.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// One letter per glyph's colour class: . plain, k keyword, b built-in, n number, s string,
// p punctuation, i identifier, c comment, _ blank, 0 1 2 bracket levels, ! unmatched.
std::string colours(TextEditor::Line const& line)
{
    // A glyph's colour value is the index into this string, so 0 gives '.', 13 gives '_' and 19
    // gives '!'. The spaces hold the places of values that have no letter here.
    static const char letters[] = ".kbnsp#ixc   _  012!";
    std::string out;
    // The bound is the array size less its terminating null, 20 here. A larger value becomes '?',
    // which no expected string contains, so it shows as a mismatch instead of a read past the
    // table.
    for (auto const& glyph : line.glyphs)
        out += glyph.colour < sizeof letters - 1 ? letters[glyph.colour] : '?';
    return out;
}

struct Coloured {
    TextEditor editor;
    // Kept beside the editor so that successive refreshes pass the same variable to colourise.
    TextEditor::Language const* cached = nullptr;

    explicit Coloured(std::string const& text)
    {
        editor.setLanguage(&TextEditor::Language::Lua());
        editor.setText(text);
        refresh();
    }
    void refresh()
    {
        // Colouring comes before the brackets, because a bracket inside a string or comment must
        // not count and the bracket levels replace the plain punctuation colour.
        TextEditor::colourise(cached, editor, editor.document());
        editor.brackets().update(editor, editor.document());
        editor.document().modified = false;
    }
    std::string line(size_t i) { return colours(editor.document().lines.at(i)); }
    uint8_t state(size_t i) { return editor.document().lines.at(i).startState; }
};

}

TEST(Colouring, LuaLines)
{
    struct Case {
        std::string text;
        std::string colours;
        uint8_t nextState;
    };
    // State 0 means nothing is left open. In these cases an open long comment gives 1 plus its
    // number of equals signs (two give 3), a quoted string 9 or 10 by its quote, and a long string
    // 13 plus its equals signs (one gives 14). A malformed number splits: "0x" is the number 0 and
    // then an identifier.
    const Case cases[] = {
        { "x = 1 -- note", "i_p_n_ccccccc", 0 },
        { "--[==[ a ]] b", "ccccccccccccc", 3 },
        { "--[==[ a ]==] b", "ccccccccccccc_i", 0 },
        { "--[[ x", "cccccc", 1 },
        { "--[ x", "ccccc", 0 },
        { "s = 'a\\'b'", "i_p_ssssss", 0 },
        { "s = \"open", "i_p_sssss", 10 },
        { "s = 'open\\", "i_p_ssssss", 9 },
        { "t = [=[ a", "i_p_sssss", 14 },
        { "local print report", "kkkkk_bbbbb_iiiiii", 0 },
        { "0x1F 0x .5e-3 1e5 1E+2 1.5e 1.2.3 0x1p 3.", "nnnn_ni_nnnnn_nnn_nnnn_nnni_nnnnn_nnnn_nn", 0 },
        { "\xC3\xA9t\xC3\xA9 = 1", "iii_p_n", 0 },
    };
    for (auto const& c : cases) {
        Coloured text(c.text + "\n");
        EXPECT_EQ(text.line(0), c.colours) << c.text;
        EXPECT_EQ(text.state(1), c.nextState) << c.text;
    }
}

TEST(Colouring, StatesCarryToTheNextLine)
{
    Coloured text("--[[ one\ntwo ]] x\ns = \"a\nb\" y\nz = [==[\n]=] ]==]");
    EXPECT_EQ(text.line(1), "cccccc_i");
    EXPECT_EQ(text.line(3), "ss_i");
    EXPECT_EQ(text.state(3), 10);
    EXPECT_EQ(text.state(5), 15);
    EXPECT_EQ(text.line(5), "ssssssss");
}

TEST(Colouring, IncrementalColouringEqualsColouringFromScratch)
{
    auto seed = qm::test::TestSeed();
    std::mt19937_64 random(seed);
    // Most pieces open or close something, so one small edit can change the colours of many lines
    // below it.
    const char* pieces[] = { "--[[", "]]", "--", "\"", "'", "\\", "[==[", "]==]", "\n", "x", "local", "1e5", "(", ")",
        "{", "]", " ", "0x" };
    for (int round = 0; round < 30; ++round) {
        Coloured text("local x = 1\nprint('a')\n--[[ c ]]\nreturn x");
        auto& doc = text.editor.document();
        for (int step = 0; step < 30; ++step) {
            uint64_t line = random() % doc.lines.size();
            // The extra 1 lets the column fall after the last glyph, where text can be appended.
            uint64_t column = random() % (doc.lines[line].glyphs.size() + 1);
            // The end stays within the line: with 5 glyphs and column 2, it falls between 3 and 5.
            // The size check also keeps the modulus from being zero.
            if (random() % 3 == 0 && doc.lines[line].glyphs.size() > column)
                doc.deleteText({ line, column }, { line, column + 1 + random() % (doc.lines[line].glyphs.size() - column) });
            else
                doc.insertText(text.editor, { line, column }, pieces[random() % std::size(pieces)]);
            text.refresh();
            Coloured fresh(text.editor.getText());
            auto const& freshDoc = fresh.editor.document();
            // The line counts must agree first, since the loop uses one index for both documents.
            ASSERT_EQ(doc.lines.size(), freshDoc.lines.size());
            for (size_t i = 0; i < doc.lines.size(); ++i) {
                ASSERT_EQ(text.line(i), fresh.line(i)) << "seed " << seed << " line " << i << ": " << fresh.editor.getText();
                ASSERT_EQ(text.state(i), fresh.state(i)) << "seed " << seed << " line " << i;
            }
            ASSERT_EQ(text.editor.brackets().pairs.size(), fresh.editor.brackets().pairs.size()) << "seed " << seed;
        }
    }
}

TEST(Colouring, NoLanguageClearsTheColours)
{
    Coloured text("local x\n--[[\n]]");
    text.editor.setLanguage(nullptr);
    text.refresh();
    EXPECT_EQ(text.line(0), ".......");
    EXPECT_EQ(text.state(2), 0);
}

TEST(Brackets, LevelsPairsAndMismatches)
{
    struct Case {
        std::string text;
        std::string colours;
        size_t pairs;
    };
    // Levels cycle through three colours, so a fourth nested bracket is 0 again. A mismatched
    // outer bracket doesn't spoil the pair inside it.
    const Case cases[] = {
        { "( [ ] )", "0_1_1_0", 2 },
        { "( ]", "!_!", 0 },
        { "( [ ] }", "!_1_1_!", 1 },
        { "((()))", "012210", 3 },
        { "(((())))", "01200210", 4 },
        { ") (", "!_!", 0 },
        // The closer inside the comment doesn't count, so the first bracket stays open.
        { "('(' --[[ ) ]]", "!sss_ccccccccc", 0 },
    };
    for (auto const& c : cases) {
        Coloured text(c.text);
        EXPECT_EQ(text.line(0), c.colours) << c.text;
        EXPECT_EQ(text.editor.brackets().pairs.size(), c.pairs) << c.text;
    }
}

TEST(Brackets, PairsAcrossLinesAndSwitchingOff)
{
    Coloured text("f(a, {\n  b })");
    auto const& pairs = text.editor.brackets().pairs;
    ASSERT_EQ(pairs.size(), 2u);
    // Pairs are ordered by their opening bracket: the round pair comes first although the curly
    // one closes before it.
    EXPECT_EQ(pairs[0].openChar, U'(');
    EXPECT_EQ(pairs[0].closeLine, 1u);
    EXPECT_EQ(pairs[0].closeColumn, 5u);
    EXPECT_EQ(pairs[1].level, 1u);
    EXPECT_TRUE(text.editor.brackets().changed);
    text.editor.setShowMatchingBrackets(false);
    text.refresh();
    EXPECT_TRUE(text.editor.brackets().pairs.empty());
    EXPECT_EQ(text.line(0), "ipip_p");
    EXPECT_EQ(text.line(1), "__i_pp");
}

TEST(Brackets, InnerPair)
{
    //          0123456789012
    Coloured text("a(b[c](d)e)f");
    auto& brackets = text.editor.brackets();
    // Columns 2 to 10 are exactly the inside of the outer pair, and of the two pairs there the
    // first, at column 3, is expected. The whole text, 0 to 12, isn't the inside of a pair, and 4
    // to 5 holds no further pair.
    auto inner = brackets.innerPair({ 0, 2 }, { 0, 10 });
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->openColumn, 3u);
    EXPECT_FALSE(brackets.innerPair({ 0, 0 }, { 0, 12 }));
    EXPECT_FALSE(brackets.innerPair({ 0, 4 }, { 0, 5 }));
}

TEST(Brackets, IndentBlocks)
{
    // A copy, so that switching on indentBlocks doesn't alter the shared Lua definition. It is
    // declared before the editor and so outlives it.
    TextEditor::Language language = TextEditor::Language::Lua();
    language.indentBlocks = true;
    TextEditor editor;
    editor.setLanguage(&language);
    editor.setText("a\n  b\n\n  c\nd\n  e");
    TextEditor::Language const* cached = nullptr;
    TextEditor::colourise(cached, editor, editor.document());
    editor.brackets().update(editor, editor.document());
    auto const& pairs = editor.brackets().pairs;
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_FALSE(pairs[0].isBracket);
    EXPECT_EQ(pairs[0].openLine, 0u);
    EXPECT_EQ(pairs[0].closeLine, 3u);
    EXPECT_EQ(pairs[0].closeColumn, 3u);
    EXPECT_EQ(pairs[1].openLine, 4u);
}

TEST(Palette, StyleAlphaScalesDrawingColours)
{
    TextEditor editor;
    EXPECT_EQ(editor.palette()[1], 0xFFC086C5u);
    editor.updatePalette(0.5f);
    // Alpha is the top byte and is cut down, not rounded: 8 halves to 4, 3 to 1, and 255 to 0x7F.
    EXPECT_EQ(editor.drawingColours()[22] >> 24, 4u);
    EXPECT_EQ(editor.drawingColours()[24 + 22] >> 24, 1u);
    EXPECT_EQ(editor.drawingColours()[0], 0x7FE0E0E0u);
    // Going back to full alpha must restore 8 and 3, so scaling has to start from the unscaled
    // colours and not from the last result.
    editor.updatePalette(1.0f);
    EXPECT_EQ(editor.drawingColours()[22], 0x08FFFFFFu);
    EXPECT_EQ(editor.drawingColours()[24 + 22] >> 24, 3u);
}
