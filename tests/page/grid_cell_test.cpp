// Grid cell text: rows and cells read and written, one cell's size tag, alignment and kind,
// what a cell shows, ticking, choosing and typing into cells, and a grid described in words.
#include "page/grid_cell.h"

#include "foundation/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using namespace qm::grid;

TEST(GridCell, SplitAndTrim)
{
    struct Case {
        std::string text;
        std::vector<std::string> pieces;
    } const splits[] = {
        { "", { "" } },
        { "/", { "", "" } },
        { "a//b/", { "a", "", "b", "" } },
        { "abc", { "abc" } },
    };
    for (const Case& c : splits)
        EXPECT_EQ(Split(c.text, '/'), c.pieces) << c.text;

    struct Trimmed {
        const char* text;
        const char* trimmed;
    } const trims[] = {
        { " \t a b\t ", "a b" },
        { " \t ", "" },
        { "", "" },
        { "\ra\n", "\ra\n" }, // only blanks and tabs go
    };
    for (const Trimmed& c : trims)
        EXPECT_EQ(Trim(c.text), c.trimmed) << '"' << c.text << '"';
}

TEST(GridCell, RowsReadAndWritten)
{
    struct Read {
        std::string text;
        Rows rows;
    } const reads[] = {
        { "", { { "" } } },
        { "a\r\nb", { { "a" }, { "b" } } },
        { "a\rb", { { "a" }, { "b" } } },
        { "a\nb", { { "ab" } } },
        { "a\r", { { "a" }, { "" } } },
        { "a\tb\r\tc\t", { { "a", "b" }, { "", "c", "" } } },
    };
    for (const Read& c : reads)
        EXPECT_EQ(ParseRows(c.text), c.rows) << c.text;

    struct Written {
        Rows rows;
        std::string text;
    } const writes[] = {
        { {}, "" },
        { { { "a" }, { "" } }, "a" },
        { { { "a" }, { "" }, { "" } }, "a" },
        { { { "a", "b" }, { "c" } }, "a\tb\rc" },
        { { { "" }, { "b" } }, "\rb" },
        { { { "a" }, { "", "" } }, "a\r\t" }, // a row of two empty cells is not an empty row
    };
    for (const Written& c : writes)
        EXPECT_EQ(JoinRows(c.rows), c.text) << c.text;

    // A text without line feeds or CRs at its end is written back as it was read.
    for (const char* text : { "", "a", "\tGood\tFair\rReading\t=\t~", "\r\rx", "a\t\t" })
        EXPECT_EQ(JoinRows(ParseRows(text)), text);
}

TEST(GridCell, CellPartsAndKinds)
{
    struct Case {
        const char* text;
        const char* size;
        char align;
        const char* content;
        int kind;
    } const cases[] = {
        { "#40,20#>Total", "#40,20#", '>', "Total", kFixed },
        { "#Total", "", 0, "#Total", kFixed },
        { "#", "", 0, "#", kFixed },
        { "##", "##", 0, "", kFixed },
        { "#300,#<", "#300,#", '<', "", kFixed },
        { "<=yes", "", '<', "=yes", kTick },
        { "<>x", "", '<', ">x", kFixed },
        { "~", "", 0, "~", kTick },
        { "=", "", 0, "=", kTick },
        { "$", "", 0, "$", kText },
        { "/", "", 0, "/", kChoice },
        { "$a/b", "", 0, "$a/b", kText },
        { "=a/b", "", 0, "=a/b", kChoice },
        { "~!7", "", 0, "~!7", kTick },
        { "!1/!2/=!3", "", 0, "!1/!2/=!3", kChoice },
        { " =yes", "", 0, " =yes", kFixed },
        { "", "", 0, "", kFixed },
        { "#9#>$SGk=", "#9#", '>', "$SGk=", kText },
    };
    for (const Case& c : cases) {
        const Cell cell(c.text);
        EXPECT_EQ(cell.size, c.size) << c.text;
        EXPECT_EQ(cell.align, c.align) << c.text;
        EXPECT_EQ(cell.text, c.content) << c.text;
        EXPECT_EQ(cell.Kind(), c.kind) << c.text;
        EXPECT_EQ(cell.ToText(), c.text);
    }

    const char* grid = "a\tb\r=c";
    EXPECT_EQ(CellAt(grid, 1, 0).ToText(), "=c");
    EXPECT_EQ(CellAt(grid, 0, 1).ToText(), "b");
    const std::pair<int, int> outsidePlaces[] = { { -1, 0 }, { 0, -1 }, { 2, 0 }, { 1, 1 }, { 0, 2 } };
    for (auto [row, column] : outsidePlaces) {
        const Cell outside = CellAt(grid, row, column);
        EXPECT_EQ(outside.ToText(), "") << row << ',' << column;
        EXPECT_EQ(outside.Kind(), kFixed);
    }
}

TEST(GridCell, ChoicesAndShownValues)
{
    struct Choices {
        const char* text;
        std::vector<std::string> choices;
        int chosen;
    } const lists[] = {
        { "a/=b /c", { "a", "b", "c" }, 1 },
        { "=a/=b", { "a", "b" }, 0 },            // only the first marked one counts
        { " =b/a", { "=b", "a" }, -1 },          // "=" is looked for before trimming
        { "/", { "", "" }, -1 },
        { "a//=", { "a", "", "" }, 2 },
        { "=yes", {}, -1 },                      // a tick box has no choices
        { "$a/b", {}, -1 },
        { "#5#<x/=\ty\t", { "x", "y" }, 1 },
    };
    for (const Choices& c : lists) {
        int chosen = 99;
        EXPECT_EQ(CellChoices(Cell(c.text), &chosen), c.choices) << c.text;
        EXPECT_EQ(chosen, c.chosen) << c.text;
        EXPECT_EQ(CellChoices(Cell(c.text), nullptr), c.choices);
    }

    struct Shown {
        const char* text;
        const char* value;
    } const shown[] = {
        { "~Yes", "" },
        { "=Yes", "Yes" },
        { "#40,#>=Yes", "Yes" },
        { "a/b", "" },
        { "a/=b /c", "b" },
        { "$SGk=", "Hi" },
        { "$S Gk\r\n=", "Hi" },   // white space inside base64 is skipped
        { "$SG*k", "H" },         // what was decoded before a bad character
        { "$", "" },
        { "#10#<Total", "Total" },
        { "", "" },
    };
    for (const Shown& c : shown)
        EXPECT_EQ(CellText(Cell(c.text)), c.value) << c.text;
}

TEST(GridCell, SetCellTicksAndChooses)
{
    struct Case {
        const char* grid;
        int row;
        int column;
        bool back;
        const char* expected;
    } const cases[] = {
        // Choice lists go round both ways.
        { "a/=b/c", 0, 0, false, "a/b/=c" },
        { "a/b/=c", 0, 0, false, "=a/b/c" },
        { "a/b/c", 0, 0, false, "=a/b/c" },
        { "a/b/c", 0, 0, true, "a/b/=c" },
        { "=a/b/c", 0, 0, true, "a/b/=c" },
        { "=a/=b/c", 0, 0, false, "a/=b/c" },     // every mark goes, the first one counts
        { "a/ =b", 0, 0, false, "=a/ =b" },       // a blank before "=" is no mark
        { " a / =b / c", 0, 0, true, " a / =b /= c" }, // pieces keep their blanks
        { "#40,#>x/=y", 0, 0, false, "#40,#>=x/y" },
        // A tick box: ticking it unticks the others in its row only.
        { "=yes\t=no", 0, 0, false, "~yes\t=no" },
        { "~yes\t=no", 0, 0, false, "=yes\t~no" },
        { "~a\t#10#<=b\t=c/d\r=e", 0, 0, false, "=a\t#10#<~b\t=c/d\r=e" },
        { ">~x", 0, 0, false, ">=x" },
        // Empty cells at the end of the changed row go, down to one cell.
        { "x\t~\t\t", 0, 1, false, "x\t=" },
        { "~\t", 0, 0, false, "=" },
        { "\t\r~\t", 1, 0, false, "\t\r=" },
        { "h\t\t\r\nx\t~\t", 1, 1, false, "h\t\t\rx\t=" },
        // Nothing else changes.
        { "Effort\t$SGk=", 0, 1, false, "Effort\t$SGk=" },
        { "Effort\t~", 0, 0, false, "Effort\t~" },
        { "Effort", 0, 3, false, "Effort" },
        { "Effort\r\n~", 2, 0, false, "Effort\r\n~" },
        { "~", -1, 0, false, "~" },
        { "~", 0, -1, false, "~" },
        { "", 0, 0, false, "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetCell(c.grid, c.row, c.column, c.back), c.expected) << c.grid << " at " << c.row << ',' << c.column;
}

TEST(GridCell, SetCellPictureStoresBase64)
{
    const std::string words = "Tab\there, line\r\nend / \"=\" ~";
    const std::string encoded = "$" + qm::Base64EncodeWith(words, qm::base64StandardAlphabet, qm::Base64Padding::Yes);
    struct Case {
        std::string grid;
        int row;
        int column;
        std::string expected;
    } const cases[] = {
        { "a\t", 0, 1, "a\t" + encoded },
        { "a\t\t\t", 0, 1, "a\t" + encoded + "\t\t" }, // empty cells after it stay
        { "#5,9#<", 0, 0, "#5,9#<" + encoded },
        { "$SGk=", 0, 0, encoded },
        { "h\r\n$", 1, 0, "h\r" + encoded },
        { "Effort", 0, 0, "Effort" },
        { "~Yes", 0, 0, "~Yes" },
        { "a/b", 0, 0, "a/b" },
        { "a", 0, 1, "a" },
        { "a", 1, 0, "a" },
        { "a", -1, 0, "a" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetCellPicture(c.grid, c.row, c.column, words), c.expected) << c.grid;

    // The words come back exactly, and the rows and cells round them stay as they were.
    const std::string grid = SetCellPicture("Comment\t\r\nx\ty", 0, 1, words);
    EXPECT_EQ(CellText(CellAt(grid, 0, 1)), words);
    EXPECT_EQ(ParseRows(grid), (Rows { { "Comment", encoded }, { "x", "y" } }));
    EXPECT_EQ(SetCellPicture("a\t", 0, 1, ""), "a\t$");
}

// A preset-like grid changed as the page does it: a choice moved on, a tick moved along its
// row, words typed, each read back and the grid described.
TEST(GridCell, ChangesReadBack)
{
    std::string grid = "#800#Aspect\tExceeding\tExpected\tEmerging\tComment\r\n"
                       "Moving & handling\t~!7\t=!8\t~!9\t\r\n"
                       "Effort\tExcellent/=Good/Poor";
    grid = SetCellPicture(grid, 1, 4, "Runs, hops");
    EXPECT_EQ(CellText(CellAt(grid, 1, 4)), "Runs, hops");
    grid = SetCell(grid, 1, 1, false);
    EXPECT_EQ(CellText(CellAt(grid, 1, 1)), "!7");
    EXPECT_EQ(CellText(CellAt(grid, 1, 2)), "");
    grid = SetCell(grid, 2, 1, true);
    EXPECT_EQ(CellText(CellAt(grid, 2, 1)), "Excellent");
    EXPECT_EQ(CellAt(grid, 0, 0).size, "#800#");
    EXPECT_EQ(DescribeTicked(grid), "Moving & handling: Exceeding, Comment: Runs, hops\nEffort: Exceeding: Excellent\n");
}

TEST(GridCell, SymbolNames)
{
    struct Case {
        const char* value;
        const char* words;
    } const cases[] = {
        { "!1", "face 1" },
        { "!5", "face 5" },
        { "!6", "tick 1" },
        { "!7", "tick 2" },
        { "!9", "tick 4" },
        { "!10", "cross 1" },
        { "!13", "cross 4" },
        { "! 7", "tick 2" },
        { "!+7", "tick 2" },
        { "!7|", "tick 2" }, // reading stops at the first non-digit
        { "!0", "!0" },
        { "!14", "!14" },
        { "!-7", "!-7" },
        { "!x", "!x" },
        { "!99999999999999999999", "!99999999999999999999" },
        { "!", "!" },
        { " a|b ", "a b" },
        { "|Good|", "Good" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(TickSymbolName(c.value), c.words) << c.value;
}

TEST(GridCell, Description)
{
    struct Case {
        const char* grid;
        const char* described;
    } const cases[] = {
        { "\tGood\tFair\r\nReading\t=\t~\r\nEffort\t~\t=", "Reading: Good\nEffort: Fair\n" },
        { "\t\r\nRow\t=x", "Row: ticked\n" },                  // no heading: "ticked"
        { "\tA\r\nRow\t~\t=", "Row: ticked\n" },               // the heading row is shorter
        { "Row\ta/=b", "Row: b\n" },                           // row 0: no heading before values
        { "Term\tSpring\r\nRow\ta/=b", "Row: Spring: b\n" },
        { "\tComment\r\nMaths\t$SGk=", "Maths: Comment: Hi\n" },
        { "\tFeel\r\nMe\t!1/=!3", "Me: Feel: face 3\n" },
        { "\t!7\r\nRow\t=", "Row: tick 2\n" },
        { "\tGood\r\n\t=", "Good\n" },                          // no label: the items alone
        { "\tA\r\n=Top\t~", "Top: ticked\n" },                  // a ticked first cell is its label too
        { "\tA\tB\r\nR\t=\ta/=b\t$\t~", "R: A, B: b\n" },       // empty values give no item
        { "\tA\r\nRow|one\t=", "Row one: A\n" },
        { "a\tb", "" },
        { "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(DescribeTicked(c.grid), c.described) << c.grid;
}

}
