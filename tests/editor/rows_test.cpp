// Folding, word wrap and the visual rows: what is hidden, where lines wrap, and converting
// between positions and (row, cell).
#include "editor/text_editor.h"

#include <gtest/gtest.h>

using DocPos = TextEditor::DocPos;

namespace {

struct Laid {
    TextEditor editor;
    TextEditor::Language const* cached = nullptr;

    // A wrapWidth of 0 turns wrapping off. The options are set before the text, so the one update
    // at the end lays it out with them.
    Laid(std::string const& text, uint64_t wrapWidth, bool folding = false)
    {
        editor.setLanguage(&TextEditor::Language::Lua());
        editor.setWordWrap(wrapWidth > 0);
        editor.setWrapWidth(wrapWidth);
        editor.setFolding(folding);
        editor.setText(text);
        update();
    }
    // The frame's passes in their order.
    void update()
    {
        // Each later pass reads what an earlier one produced: folds need the brackets, rows need
        // the folds and the minimap needs the rows.
        auto& doc = editor.document();
        TextEditor::colourise(cached, editor, doc);
        editor.brackets().update(editor, doc);
        editor.folds().update(editor, doc, editor.brackets());
        editor.rows().update(editor, doc, editor.folds());
        editor.minimapRows().update(editor, doc, editor.rows());
        // Cleared only after the last pass, so that all of them see the flags, and the next update
        // starts from the changes made after this one.
        doc.modified = false;
        editor.brackets().changed = editor.folds().changed = editor.rows().changed = false;
    }
    // Gives an unwrapped line, which stores no sections, as a single section over all its glyphs,
    // so both kinds of line compare alike. Each tuple is start, end, width in cells and indent.
    std::vector<std::tuple<uint64_t, uint64_t, uint64_t, uint64_t>> sections(uint64_t line)
    {
        std::vector<std::tuple<uint64_t, uint64_t, uint64_t, uint64_t>> out;
        auto const& l = editor.document().lines.at(line);
        if (!l.sections)
            out.emplace_back(0, l.glyphs.size(), l.maxWidth, 0);
        else
            for (auto const& s : *l.sections)
                out.emplace_back(s.start, s.end, s.width, s.indent);
        return out;
    }
};

using Sections = std::vector<std::tuple<uint64_t, uint64_t, uint64_t, uint64_t>>;

}

// Starts and ends count glyphs, widths count cells. In "ab\tcdefghi" the tab runs from cell 2 to
// 4, so 10 glyphs take 11 cells. With a blank to break at, a row must stay below the wrap width: 9
// cells fit in 10, but 10 do not. A continuation row's width includes its indent, as in 4 + 5 = 9.
TEST(Rows, Wrapping)
{
    struct Case {
        const char* name;
        std::string line;
        uint64_t wrapWidth;
        Sections sections;
    };
    const Case cases[] = {
        { "unwrapped tab", "ab\tcdefghi", 0, { { 0, 10, 11, 0 } } },
        { "at a blank", "aaaa bbbb cccc", 10, { { 0, 5, 5, 0 }, { 5, 14, 9, 0 } } },
        { "exactly the width wraps", "aaaa bbbbb", 10, { { 0, 5, 5, 0 }, { 5, 10, 5, 0 } } },
        { "fits below the width", "aaaa bbbb", 10, { { 0, 9, 9, 0 } } },
        { "long word cut where it overflows", "abcdefghijkl", 5, { { 0, 5, 5, 0 }, { 5, 10, 5, 0 }, { 10, 12, 2, 0 } } },
        { "continuation rows indented", "    aaaa bbbb cccc", 12, { { 0, 9, 9, 0 }, { 9, 14, 9, 4 }, { 14, 18, 8, 4 } } },
        { "before a dot and after a bracket", "abc.def(ghi", 6, { { 0, 3, 3, 0 }, { 3, 8, 5, 0 }, { 8, 11, 3, 0 } } },
        { "wide characters", "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD", 4, { { 0, 2, 4, 0 }, { 2, 3, 2, 0 } } },
    };
    for (auto const& c : cases) {
        Laid laid(c.line, c.wrapWidth);
        EXPECT_EQ(laid.sections(0), c.sections) << c.name;
        EXPECT_EQ(laid.editor.rows().rowCount, c.sections.size()) << c.name;
    }
}

TEST(Rows, OnlyChangedLinesAreLaidOutAgain)
{
    Laid laid("aaaa bbbb cccc\nshort", 10);
    auto& doc = laid.editor.document();
    doc.insertText(laid.editor, { 1, 5 }, " and longer now");
    EXPECT_FALSE(doc.lines[0].needsLayout);
    laid.update();
    EXPECT_EQ(laid.editor.rows().rowCount, 6u);
    EXPECT_EQ(doc.lines[1].firstRow, 2u);
    laid.editor.setWrapWidth(40);
    laid.update();
    EXPECT_EQ(laid.editor.rows().rowCount, 2u);
}

// The digits are fold states: 0 opens a fold that is expanded, 1 one that is closed, 2 is a plain
// visible line and 3 a hidden one.
TEST(Rows, FoldedRangesHideTheirLinesClosingLineIncluded)
{
    Laid laid("f(\n  a,\n  b\n)\nx = {\n}", 0, true);
    auto& doc = laid.editor.document();
    auto states = [&] {
        std::string out;
        for (auto const& line : doc.lines)
            out += char('0' + line.foldState);
        return out;
    };
    EXPECT_EQ(states(), "022202");
    doc.lines[0].foldState = 1;
    // The state was written straight into the line, so the fold pass is told to work out the
    // hidden lines again.
    laid.editor.folds().recompute = true;
    laid.update();
    EXPECT_EQ(states(), "133302");
    auto const& rows = laid.editor.rows().rows;
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].line, 4u);
    EXPECT_EQ(doc.lines[2].firstRow, 1u);
    EXPECT_EQ(doc.lines[3].firstRow, doc.lines[4].firstRow);
    EXPECT_EQ(doc.nextPosition({ 0, 2 }, false), (DocPos { 4, 0 }));
    // An edit keeps the fold.
    doc.insertText(laid.editor, { 5, 0 }, "y ");
    laid.update();
    EXPECT_EQ(states(), "133302");
    // Turning folding off resets every state to 2, so all six lines show again.
    laid.editor.setFolding(false);
    laid.update();
    EXPECT_EQ(states(), "222222");
    EXPECT_EQ(laid.editor.rows().rowCount, 6u);
}

TEST(Rows, PositionAtRowsAndCells)
{
    Laid laid("aaaa bbbb cccc\n    aaaa bbbb cccc\nx", 10);
    auto const& doc = laid.editor.document();
    auto const& rows = laid.editor.rows();
    // Rows: line 0 in two, line 1 in three (indented continuations), line 2.
    ASSERT_EQ(rows.rowCount, 6u);
    EXPECT_EQ(rows.positionAt(doc, 1.5, 2.7).glyph, (DocPos { 1, 1 }));
    // Left of a continuation row's text: the start of that row, not of the line.
    EXPECT_EQ(rows.positionAt(doc, 1.0, 3.2).nearest, (DocPos { 1, 9 }));
    // A y above the first row or below the last is taken as that row, and an x past the text as
    // the row's end.
    EXPECT_EQ(rows.positionAt(doc, 0.0, -1.0).nearest, (DocPos { 0, 0 }));
    EXPECT_EQ(rows.positionAt(doc, 3.0, 60.0).nearest, (DocPos { 2, 1 }));
    EXPECT_EQ(rows.positionAt(doc, 99.0, 0.5).nearest, (DocPos { 0, 5 }));
    // Cell 2.6 lies in glyph 2, but the boundary at 3 is nearer than the one at 2, and 3 - 2.6
    // leaves a distance of 0.4.
    auto hit = rows.positionAt(doc, 2.6, 0.5);
    EXPECT_EQ(hit.glyph, (DocPos { 0, 2 }));
    EXPECT_EQ(hit.nearest, (DocPos { 0, 3 }));
    EXPECT_DOUBLE_EQ(hit.distance, 0.4);
}

// Turns every visible position into a row and x and back. This includes line ends and the places
// where a line wraps, where one position could belong to two rows.
TEST(Rows, PositionsAndCellsRoundTrip)
{
    struct Case {
        const char* name;
        std::string text;
        uint64_t wrapWidth;
        bool foldFirst;
    };
    const Case cases[] = {
        { "plain", "local x = 1\n\nprint(x)", 0, false },
        { "wrapped", "aaaa bbbb cccc dddd eeee\n    indented words wrap here\nabcdefghijklmnopqrstuvwxyz", 10, false },
        { "tabs", "\tx\t y\n\t\t\tz", 0, false },
        { "tabs wrapped", "\ta b\tc d\te f g h i j", 7, false },
        { "wide characters", "\xE4\xB8\xAD\xE4\xB8\xAD x \xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD", 5, false },
        { "folded", "f(\n a\n)\nlast line here", 0, true },
        { "folded and wrapped", "f(aaaa bbbb\n a\n) cccc dddd\nlast line here and more", 8, true },
    };
    for (auto const& c : cases) {
        Laid laid(c.text, c.wrapWidth, true);
        auto& doc = laid.editor.document();
        if (c.foldFirst) {
            doc.lines[0].foldState = 1;
            laid.editor.folds().recompute = true;
            laid.update();
        }
        auto const& rows = laid.editor.rows();
        for (uint64_t line = 0; line < doc.lines.size(); ++line) {
            // Hidden lines are skipped, as they have no row that could lead back to them.
            if (doc.lines[line].foldState == 3)
                continue;
            for (uint64_t column = 0; column <= doc.lines[line].glyphs.size(); ++column) {
                DocPos at { line, column };
                auto [row, x] = rows.rowAndX(doc, at);
                ASSERT_LT(row, rows.rowCount) << c.name;
                // The half row aims at the middle of the row, away from the border with its
                // neighbours.
                EXPECT_EQ(rows.positionAt(doc, double(x), double(row) + 0.5).nearest, at)
                    << c.name << " at " << line << ":" << column << " row " << row << " x " << x;
            }
        }
    }
}

// A run is first column, column past the end, and colour. The blanks at columns 5, 7 and 9 belong
// to no run, so the gaps between runs show where they are.
TEST(Rows, MinimapRunsLeaveOutBlanks)
{
    Laid laid("local x = 12", 0);
    laid.editor.setShowMiniMap(true);
    laid.update();
    auto const& entries = laid.editor.minimapRows().entries;
    ASSERT_EQ(entries.size(), 1u);
    using Run = TextEditor::ColourRun;
    EXPECT_EQ(entries[0].runs, (std::vector<Run> { { 0, 5, 1 }, { 6, 7, 7 }, { 8, 9, 5 }, { 10, 12, 3 } }));
}
