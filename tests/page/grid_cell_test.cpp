// Grid cell text: reading, ticking, choosing, typing and describing.
#include "page/grid_cell.h"

#include <gtest/gtest.h>

namespace {

using namespace qm::grid;

TEST(GridCell, RowsAndCells)
{
    EXPECT_EQ(ParseRows(""), (Rows { { "" } }));
    EXPECT_EQ(ParseRows("a\r\nb"), (Rows { { "a" }, { "b" } }));
    EXPECT_EQ(ParseRows("a\nb"), (Rows { { "ab" } }));
    EXPECT_EQ(JoinRows({ { "a" }, { "" } }), "a");

    Cell sized("#40,20#>Total");
    EXPECT_EQ(sized.size, "#40,20#");
    EXPECT_EQ(sized.align, '>');
    EXPECT_EQ(sized.text, "Total");
    EXPECT_EQ(sized.Kind(), kFixed);
    EXPECT_EQ(sized.ToText(), "#40,20#>Total");
    EXPECT_EQ(Cell("#Total").text, "#Total");
    EXPECT_EQ(Cell("$").Kind(), kText);
    EXPECT_EQ(Cell("/").Kind(), kChoice);
    EXPECT_EQ(Cell("$a/b").Kind(), kText);
    EXPECT_EQ(Cell("=a/b").Kind(), kChoice);
    EXPECT_EQ(CellText(Cell("~Yes")), "");
    EXPECT_EQ(CellText(Cell("=Yes")), "Yes");
    EXPECT_EQ(CellText(Cell("a/b")), "");
    EXPECT_EQ(CellText(Cell("a/=b /c")), "b");
}

TEST(GridCell, SetCellTicksAndChooses)
{
    struct Case {
        const char* grid;
        int column;
        bool back;
        const char* expected;
    } cases[] = {
        { "a/=b/c", 0, false, "a/b/=c" },
        { "a/b/=c", 0, false, "=a/b/c" },
        { "a/b/c", 0, true, "a/b/=c" },
        { "=yes\t=no", 0, false, "~yes\t=no" },
        { "~yes\t=no", 0, false, "=yes\t~no" },
        { "x\t~\t\t", 1, false, "x\t=" },
        { "Effort\t$", 0, false, "Effort\t$" },
        { "Effort", 3, false, "Effort" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(SetCell(c.grid, 0, c.column, c.back), c.expected) << c.grid;
    EXPECT_EQ(SetCell("", 0, 0, false), "");
}

TEST(GridCell, SetCellPictureStoresBase64)
{
    EXPECT_EQ(SetCellPicture("a\t", 0, 1, "Hi"), "a\t$SGk=");
    EXPECT_EQ(SetCellPicture("Effort", 0, 0, "Hi"), "Effort");
    EXPECT_EQ(CellText(CellAt("a\t$SGk=", 0, 1)), "Hi");
}

TEST(GridCell, Description)
{
    EXPECT_EQ(TickSymbolName("!7"), "tick 2");
    EXPECT_EQ(TickSymbolName("!3"), "face 3");
    EXPECT_EQ(TickSymbolName("!13"), "cross 4");
    EXPECT_EQ(TickSymbolName("!14"), "!14");
    EXPECT_EQ(TickSymbolName(" a|b "), "a b");
    EXPECT_EQ(DescribeTicked("\tGood\tFair\r\nReading\t=\t~\r\nEffort\t~\t="), "Reading: Good\nEffort: Fair\n");
    EXPECT_EQ(DescribeTicked("\t\r\nRow\t=x"), "Row: ticked\n");
    EXPECT_EQ(DescribeTicked("Row\ta/=b"), "Row: b\n");
    EXPECT_EQ(DescribeTicked("a\tb"), "");
}

}
