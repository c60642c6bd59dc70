/*
 * Runs grid entries through a read, change and write cycle and compares the stored text with what
 * comes back. Each entry keeps a definition (style, columns, rows, gaps, line and colours) apart
 * from a table of cell texts, and ReadGridDesign joins the two into one GridDesign. The tests
 * alter that copy in memory, and the entry changes when WriteGridDesign is called with flags
 * telling which half was edited: the first for the definition, the second for the cells. Presets
 * are checked both as a table of expected contents and by applying one over an existing look.
 */
#include "design/grid_design.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::layout {
namespace {

// Field 4 takes the definition and field 5 the cell table, both through SetEncoded, so tests must
// read them back with Text(). The index 5 handed to ReadGridDesign and WriteGridDesign in these
// tests is the place of that cell table.
Entry AdvancedGrid(std::string_view definition, std::string_view cells)
{
    // Kind 12 is the advanced grid, 1 its square box and 3 its subject.
    Entry entry = NewSubjectEntries(12, 1, 3);
    entry.SetEncoded(4, definition);
    entry.SetEncoded(5, cells);
    return entry;
}

// The defaults filled in by the read live in the GridDesign alone. A grid that was merely looked
// at must keep its blank fields, which is why the entry is compared as a whole at the end.
TEST(GridDesign, BlankDefinitionReadsAsTheDefaultsAndNothingIsWrittenUntilAChange)
{
    Entry entry = AdvancedGrid("", "");
    const Entry before = entry;
    GridDesign design = ReadGridDesign(entry, 5);
    EXPECT_EQ(design.spec.style, 1);
    EXPECT_EQ(design.spec.columns, 3);
    EXPECT_EQ(design.spec.rows, 2);
    EXPECT_EQ(design.spec.outerGap, 0);
    EXPECT_EQ(design.spec.innerGap, 0);
    EXPECT_EQ(design.spec.lineWidth, 3);
    EXPECT_EQ(design.spec.lineColour, 0u);
    EXPECT_EQ(design.spec.headingColour, 0xEEEEEEu);
    EXPECT_EQ(design.spec.cellColour, 0xFFFFFFu);
    EXPECT_FALSE(design.spec.fitPictures);
    // These two are assertions because the row is indexed straight after. The table has its full 2
    // by 3 size although the stored cell text is empty.
    ASSERT_EQ(design.table.size(), 2u);
    ASSERT_EQ(design.table[0].size(), 3u);
    // Both flags are false, so the write has nothing to store even though design now holds
    // explicit values.
    WriteGridDesign(entry, 5, design, false, false);
    EXPECT_EQ(entry, before);
}

// Counts outside 1 to 30 are brought to the nearest limit by the time the entry has been written
// and read again: 45 columns become 30, and -4 rows become 1. The count that was in range stays as
// it was, so one bad value does not disturb the other.
TEST(GridDesign, CountsAreLimitedAndTheTableFollowsThem)
{
    struct Case {
        int columns, rows, wantColumns, wantRows;
    };
    for (const Case& c : std::vector<Case> { { 0, 2, 1, 2 }, { 45, 2, 30, 2 }, { 3, -4, 3, 1 }, { 3, 99, 3, 30 } }) {
        // Style 1, 3 columns, 2 rows, with a cell text that fills the grid exactly.
        Entry entry = AdvancedGrid("1,3,2", "a\tb\tc\r\nd\te\tf");
        GridDesign design = ReadGridDesign(entry, 5);
        design.spec.columns = c.columns;
        design.spec.rows = c.rows;
        // The cell flag is false, yet the table must still fit the new counts. Resizing is part of
        // a definition change and doesn't wait for a cell edit.
        WriteGridDesign(entry, 5, design, true, false);
        GridDesign after = ReadGridDesign(entry, 5);
        EXPECT_EQ(after.spec.columns, c.wantColumns) << c.columns;
        EXPECT_EQ(after.spec.rows, c.wantRows) << c.rows;
        EXPECT_EQ(after.table.size(), size_t(c.wantRows));
        // The top left cell exists at the smallest size too, so its text has to survive in the
        // four cases.
        EXPECT_EQ(after.table[0][0], "a");
    }
}

// Shrinking loses text for good once it is written: with 5 rows cut to 3, r4 and r5 leave the
// stored table, and going back to 5 can't recover them.
TEST(GridDesign, LoweringTheRowsDropsTheirTextsAndRaisingThemBringsThemBackEmpty)
{
    Entry entry = AdvancedGrid("1,2,5", "r1\tx\r\nr2\tx\r\nr3\tx\r\nr4\tx\r\nr5\tx");
    GridDesign design = ReadGridDesign(entry, 5);
    design.spec.rows = 3;
    WriteGridDesign(entry, 5, design, true, false);
    // The stored text ends with the last kept row, without a closing line break.
    EXPECT_EQ(entry.Text(5), "r1\tx\r\nr2\tx\r\nr3\tx");
    design = ReadGridDesign(entry, 5);
    design.spec.rows = 5;
    WriteGridDesign(entry, 5, design, true, false);
    design = ReadGridDesign(entry, 5);
    // New rows are as wide as the grid, here two empty cells, and not zero cells long.
    EXPECT_EQ(design.table[3], (std::vector<std::string> { "", "" }));
    EXPECT_EQ(design.table[4], (std::vector<std::string> { "", "" }));
    EXPECT_EQ(design.table[2][0], "r3");
}

// The simple form keeps its cell table in field 2 where the advanced form uses field 5, so the
// caller has to pass the right index. The raw definition field is saved first and must be the same
// string afterwards.
TEST(GridDesign, ACellEditWritesTheTableFieldOnlyInTheSimpleForm)
{
    Entry entry = NewGridEntry();
    const std::string definition = entry.fields[4];
    GridDesign design = ReadGridDesign(entry, 2);
    design.table[1][2] = "=!8";
    WriteGridDesign(entry, 2, design, false, true);
    EXPECT_EQ(entry.fields[4], definition);
    // Empty cells keep their tabs and empty rows their line break. Row 0 is two tabs, and row 1 is
    // two tabs and then the text, which puts it back at column 2.
    EXPECT_EQ(entry.Text(2), "\t\t\r\n\t\t=!8");
}

TEST(GridDesign, APresetKeepsTheLookButTakesItsStyleSizeAndTexts)
{
    // Gaps 12 and 7, line 5, red lines, green headings, blue cells, pictures fitted.
    GridSpec mine;
    // The values set here differ from the defaults in the first test, so a preset that reset part
    // of the look would show up in the comparison.
    mine.style = 0;
    mine.outerGap = 12;
    mine.innerGap = 7;
    mine.lineWidth = 5;
    mine.lineColour = 0xFF0000;
    mine.headingColour = 0x00FF00;
    mine.cellColour = 0x0000FF;
    mine.fitPictures = true;
    Entry entry = AdvancedGrid(GridText(mine), "old\ttext");
    // The last preset has style 3 with 3 columns and 5 rows, as the template list below expects.
    const GridPreset& key = GridPresets().back();
    ApplyGridPreset(entry, 5, key);
    GridSpec after = ParseGrid(entry.Text(4));
    // Starting from mine and changing three members makes one comparison cover both halves: these
    // three come from the preset, the rest from the old look.
    GridSpec want = mine;
    want.style = 3;
    want.columns = 3;
    want.rows = 5;
    EXPECT_EQ(after, want);
    EXPECT_EQ(entry.Text(5), key.cells);
    EXPECT_TRUE(TableHasText(ReadGridDesign(entry, 5).table));
    // Tabs and line breaks alone don't count as text. This table has two rows of two cells, all
    // empty.
    EXPECT_FALSE(TableHasText(ReadGridDesign(AdvancedGrid("", "\t\r\n\t"), 5).table));
}

TEST(GridDesign, PureRedPrintsRed)
{
    // A colour picked as pure red goes into the definition as red, whatever byte order the
    // stored text keeps, and is read back as red by the one reader page layout uses too.
    Entry entry = AdvancedGrid("", "");
    GridDesign design = ReadGridDesign(entry, 5);
    design.spec.lineColour = 0xFF0000;
    WriteGridDesign(entry, 5, design, true, false);
    EXPECT_EQ(ParseGrid(entry.Text(4), GridDefaults::Page).lineColour, 0xFF0000u);
    EXPECT_EQ(page::GridSpecColour(entry.Text(4), 7, 0), 0xFF0000u);
}

// Pins the presets by position, so inserting, removing or reordering one means changing this table
// and the indexes used below it.
TEST(GridDesign, TheTwentySevenTemplates)
{
    struct Want {
        const char* name;
        int style, columns, rows;
        const char* firstRow; // its cells joined by tabs
        // It can be smaller than rows: "Outcomes - Single subject" is a 4 row grid whose text
        // holds 2.
        size_t tableRows;     // rows the table text holds
    };
    const std::vector<Want> want = {
        { "Effort & attainment - Single subject", 1, 2, 2, "Effort\tAttainment", 2 },
        { "Effort & attainment - English", 3, 3, 5, "#300#\t#500#Effort\tAttainment", 5 },
        { "Effort & attainment - Other subjects", 1, 3, 12, "Subject\t#250#Effort\tAttainment", 12 },
        { "Effort & attainment - EYFS communication & language development", 1, 3, 4, "#900#Aspect\tEffort\tAttainment", 4 },
        { "Effort & attainment - EYFS physical development", 1, 3, 3, "#900#Aspect\tEffort\tAttainment", 3 },
        { "Effort & attainment - EYFS personal, social and emotional development", 1, 3, 4, "#900#Aspect\tEffort\tAttainment", 4 },
        { "Effort & attainment - EYFS literacy development", 1, 3, 5, "#900#Aspect\tEffort\tAttainment", 5 },
        { "Effort & attainment - EYFS mathematical development", 1, 3, 3, "#900#Aspect\tEffort\tAttainment", 3 },
        { "Effort & attainment - EYFS understanding the World", 1, 3, 4, "#900#Aspect\tEffort\tAttainment", 4 },
        { "Effort & attainment - EYFS expressive arts & design", 1, 3, 3, "#900#Aspect\tEffort\tAttainment", 3 },
        { "Attainment - EYFS communication & language development", 1, 4, 4, "#800#Aspect\tExceeding\tExpected\tEmerging", 4 },
        { "Attainment - EYFS physical development", 1, 4, 3, "#800#Aspect\tExceeding\tExpected\tEmerging", 3 },
        { "Attainment - EYFS personal, social and emotional development", 1, 4, 4, "#800#Aspect\tExceeding\tExpected\tEmerging", 4 },
        { "Attainment - EYFS literacy development", 1, 4, 5, "#800#Aspect\tExceeding\tExpected\tEmerging", 5 },
        { "Attainment - EYFS mathematical development", 1, 4, 3, "#800#Aspect\tExceeding\tExpected\tEmerging", 3 },
        { "Attainment - EYFS understanding the World", 1, 4, 4, "#800#Aspect\tExceeding\tExpected\tEmerging", 4 },
        { "Attainment - EYFS expressive arts & design", 1, 4, 3, "#800#Aspect\tExceeding\tExpected\tEmerging", 3 },
        { "Attainment & effort - Core subjects", 1, 6, 6, "#550#Subject\tSecure\tWithin\tBeginning\tBelow\tEffort", 6 },
        { "Attainment & effort - Other subjects", 1, 6, 9, "#550#Subject\tSecure\tWithin\tBeginning\tBelow\tEffort", 9 },
        { "Outcomes - Single subject", 1, 4, 4, "#600#|End of Year Outcomes\tAbove Age-Related|Expectations\tIn Line with Age-Related|Expectations\tBelow Age-Related|Expectations", 2 },
        { "Outcomes - English", 1, 4, 4, "#600#|End of Year Outcomes\tAbove Age-Related|Expectations\tIn Line with Age-Related|Expectations\tBelow Age-Related|Expectations", 4 },
        { "Outcomes - Other subjects", 1, 4, 12, "#600#|End of Year Outcomes\tAbove Age-Related|Expectations\tIn Line with Age-Related|Expectations\tBelow Age-Related|Expectations", 12 },
        { "Outcomes - EYFS", 1, 4, 8, "#600#\tAbove Age Related|Expectations\tIn Line With Age|Related Expectations\tBelow Age Related|Expectations", 8 },
        { "Behaviour for learning", 1, 5, 5, "#600#Behaviour for Learning\tExcellent\tGood\tSatisfactory\tUnsatisfactory", 5 },
        { "Personal qualities - Three terms", 1, 4, 6, "#700#\tAutumn Term\tSpring Term\tSummer Term", 6 },
        { "Behaviour & attitude", 1, 4, 7, "#850#Behaviour & Attitude\tAlways\tUsually\tSometimes", 7 },
        { "Key - Attainment and attitude to learning", 3, 3, 5, "#150#\t#1000#Attainment\tAttitude To Learning", 5 },
    };
    const std::vector<GridPreset>& presets = GridPresets();
    // The loop indexes both vectors by the same i, so differing lengths have to stop the test
    // here.
    ASSERT_EQ(presets.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(presets[i].name, want[i].name);
        EXPECT_EQ(presets[i].style, want[i].style);
        EXPECT_EQ(presets[i].columns, want[i].columns);
        EXPECT_EQ(presets[i].rows, want[i].rows);
        // Rows end in CR LF but the split is on LF, which leaves a CR on the rows before the last.
        // It is stripped so that the first row compares equal.
        std::vector<std::string> lines = SplitFields(presets[i].cells, '\n');
        for (std::string& line : lines) {
            // The empty check has to come first, since back() on an empty string is undefined.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
        }
        EXPECT_EQ(lines.size(), want[i].tableRows);
        EXPECT_EQ(lines[0], want[i].firstRow);
    }
    const std::string egsp = "Excellent/=Good/Satisfactory/Poor";
    const std::string nat = "Working above national expectations/=Working at national expectations/"
                            "Working towards national expectations/Working below national expectations";
    EXPECT_EQ(presets[0].cells, "Effort\tAttainment\r\n" + egsp + "\t" + nat);
    // Cut from the first line break, so the heading row is left out. What remains is a single row
    // with an empty first cell, which agrees with the 2 table rows expected above.
    EXPECT_EQ(presets[19].cells.substr(presets[19].cells.find("\r\n")), "\r\n\t~!7\t=!8\t~!9");
    // The line breaks at both ends make this match a whole row in the middle of the table and not
    // part of a longer one.
    EXPECT_NE(presets[24].cells.find("\r\nEnthusiasm & Effort\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\r\n"), std::string::npos);
    EXPECT_NE(presets[26].cells.find("\r\nD\tBelow age related expectation\tUnsatisfactory effort"), std::string::npos);
}

}
}
