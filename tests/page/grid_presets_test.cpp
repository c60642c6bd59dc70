// The ready-made grids and the text of a grid definition.
#include "page/grid_presets.h"
#include "page/grid_spec.h"

#include "page/grid_cell.h"
#include "page/layout_entries.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

using namespace qm;

// The expected list is compared entry by entry at the same index, so it fixes the order of the
// presets as well as their contents. Adding, removing or moving a preset means changing this list
// at the same place.
TEST(GridPresets, NamesStylesAndSizesInOrder)
{
    struct Expected {
        const char* name;
        int style;
        int columns;
        int rows;
    } const expected[] = {
        { "Effort & attainment - Single subject", 1, 2, 2 },
        { "Effort & attainment - English", 3, 3, 5 },
        { "Effort & attainment - Other subjects", 1, 3, 12 },
        { "Effort & attainment - EYFS communication & language development", 1, 3, 4 },
        { "Effort & attainment - EYFS physical development", 1, 3, 3 },
        { "Effort & attainment - EYFS personal, social and emotional development", 1, 3, 4 },
        { "Effort & attainment - EYFS literacy development", 1, 3, 5 },
        { "Effort & attainment - EYFS mathematical development", 1, 3, 3 },
        { "Effort & attainment - EYFS understanding the World", 1, 3, 4 },
        { "Effort & attainment - EYFS expressive arts & design", 1, 3, 3 },
        { "Attainment - EYFS communication & language development", 1, 4, 4 },
        { "Attainment - EYFS physical development", 1, 4, 3 },
        { "Attainment - EYFS personal, social and emotional development", 1, 4, 4 },
        { "Attainment - EYFS literacy development", 1, 4, 5 },
        { "Attainment - EYFS mathematical development", 1, 4, 3 },
        { "Attainment - EYFS understanding the World", 1, 4, 4 },
        { "Attainment - EYFS expressive arts & design", 1, 4, 3 },
        { "Attainment & effort - Core subjects", 1, 6, 6 },
        { "Attainment & effort - Other subjects", 1, 6, 9 },
        { "Outcomes - Single subject", 1, 4, 4 },
        { "Outcomes - English", 1, 4, 4 },
        { "Outcomes - Other subjects", 1, 4, 12 },
        { "Outcomes - EYFS", 1, 4, 8 },
        { "Behaviour for learning", 1, 5, 5 },
        { "Personal qualities - Three terms", 1, 4, 6 },
        { "Behaviour & attitude", 1, 4, 7 },
        { "Key - Attainment and attitude to learning", 3, 3, 5 },
    };
    const std::vector<layout::GridPreset>& presets = layout::GridPresets();
    // The loop below indexes both lists with one counter, so the sizes must be equal before it
    // starts. ASSERT ends the test here, where EXPECT would go on and could read past the end of
    // the expected array.
    ASSERT_EQ(presets.size(), std::size(expected));
    for (size_t i = 0; i < presets.size(); ++i) {
        // The index is the message here because the name itself is in doubt; the checks after it
        // can name the preset they were meant for.
        EXPECT_EQ(presets[i].name, expected[i].name) << i;
        EXPECT_EQ(presets[i].style, expected[i].style) << expected[i].name;
        EXPECT_EQ(presets[i].columns, expected[i].columns) << expected[i].name;
        EXPECT_EQ(presets[i].rows, expected[i].rows) << expected[i].name;
    }
    // Built once: every call gives the same table.
    EXPECT_EQ(&layout::GridPresets(), &presets);
}

// Splits the cells of each preset with ParseRows and holds the result against the size the preset
// declares, so a tab or line break lost while editing a table shows up as a wrong count of cells
// or rows.
TEST(GridPresets, EveryTableFillsItsGrid)
{
    for (const layout::GridPreset& preset : layout::GridPresets()) {
        const grid::Rows rows = grid::ParseRows(preset.cells);
        // Only the single-subject outcomes leave rows to fill in; every other table has
        // exactly its rows written.
        const size_t written = preset.name == "Outcomes - Single subject" ? 2 : size_t(preset.rows);
        // "Outcomes - Single subject" declares 4 rows but has text for 2, a heading row and one
        // row of ticks. A preset that declares 5 rows must have all 5 in its text.
        EXPECT_EQ(rows.size(), written) << preset.name;
        // Empty cells count too: a row written as "\t~!7\t=!8\t~!9" has three tabs and so four
        // cells, the first of them empty, which fills a grid of four columns.
        for (size_t r = 0; r < rows.size(); ++r)
            EXPECT_EQ(rows[r].size(), size_t(preset.columns)) << preset.name << " row " << r;
        // Rows end in CR LF.
        for (size_t at = preset.cells.find('\n'); at != std::string::npos; at = preset.cells.find('\n', at + 1))
            EXPECT_EQ(preset.cells[at - 1], '\r') << preset.name;
    }
}

// Compares the whole cell text of some presets character by character, one or more for each way of
// writing cells. The test before this one only counts cells, so a wrong mark or a misspelt heading
// would pass there.
TEST(GridPresets, TablesOfEachKind)
{
    // Presets are looked up by name, so the order of these cases is free. The texts are adjacent
    // literals joined into one string, with each row break written out as \r\n.
    struct Case {
        const char* name;
        const char* cells;
    } const cases[] = {
        // Choices.
        { "Effort & attainment - Single subject",
            "Effort\tAttainment\r\nExcellent/=Good/Satisfactory/Poor\tWorking above national expectations/=Working at "
            "national expectations/Working towards national expectations/Working below national expectations" },
        // Ticks.
        { "Attainment - EYFS physical development",
            "#800#Aspect\tExceeding\tExpected\tEmerging\r\nMoving & handling\t~!7\t=!8\t~!9\r\nHealth & self care\t~!7\t=!8\t~!9" },
        { "Behaviour for learning",
            "#600#Behaviour for Learning\tExcellent\tGood\tSatisfactory\tUnsatisfactory\r\n"
            "Effort in Class\t~!7\t=!6\t~!8\t~!9\r\n"
            "Homework\t~!7\t=!6\t~!8\t~!9\r\n"
            "Behaviour in Lesson\t~!7\t=!6\t~!8\t~!9\r\n"
            "Behaviour in the Playground\t~!7\t=!6\t~!8\t~!9" },
        // Symbol choices.
        { "Personal qualities - Three terms",
            "#700#\tAutumn Term\tSpring Term\tSummer Term\r\n"
            "Enthusiasm & Effort\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\r\n"
            "Behaviour, Attitude & Manners\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\r\n"
            "Social Skills & Teamwork\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\r\n"
            "Independence & Organisation\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\r\n"
            "Application of Skills\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5\t!1/!2/=!3/!4/!5" },
        // Line breaks inside headings, and a row with an empty first cell.
        { "Outcomes - Single subject",
            "#600#|End of Year Outcomes\tAbove Age-Related|Expectations\tIn Line with Age-Related|Expectations\t"
            "Below Age-Related|Expectations\r\n\t~!7\t=!8\t~!9" },
        // Every cell written out.
        { "Key - Attainment and attitude to learning",
            "#150#\t#1000#Attainment\tAttitude To Learning\r\n"
            "A\tAdvanced, within age related expectation\tExcellent effort\r\n"
            "B\tSecure, at age related expectation\tGood effort\r\n"
            "C\tDeveloping, within age related expectation\tSatisfactory effort\r\n"
            "D\tBelow age related expectation\tUnsatisfactory effort" },
    };
    for (const Case& c : cases) {
        // Stays null when no preset has the name. The loop variable below is a reference, so the
        // pointer leads to the entry in the table itself and is still good after the loop has
        // ended.
        const layout::GridPreset* found = nullptr;
        for (const layout::GridPreset& preset : layout::GridPresets())
            if (preset.name == c.name)
                found = &preset;
        // Must be an ASSERT, as the next line reads through the pointer.
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->cells, c.cells) << c.name;
    }
}

// GridText writes ten fields with commas between them and a flag as 0 or 1. Numbers are written in
// decimal, colours in hexadecimal with their outer bytes exchanged: 0x123ABC has the bytes 12, 3A,
// BC and is written BC3A12, while 0x010000 turns into 000001 and is written as just 1.
TEST(GridText, FieldsInOrder)
{
    struct Case {
        // Filled in the order of the members of GridSpec, so reordering them would change what
        // these cases mean. An empty pair of braces gives the defaults, which the first case
        // spells out as text.
        layout::GridSpec spec;
        const char* text;
    } const cases[] = {
        { {}, "1,3,2,0,0,3,0,EEEEEE,FFFFFF,0" },
        { { 1, 5, 5, 0, 6, 2, 0, 0xEEEEEE, 0xFFFFFF, false }, "1,5,5,0,6,2,0,EEEEEE,FFFFFF,0" },
        { { 4, 30, 1, -20, 15, 0, 0x000000, 0x000000, 0x000000, true }, "4,30,1,-20,15,0,0,0,0,1" },
        // Red and blue change places; no leading zeros, capital letters.
        { { 0, 1, 1, 0, 0, 3, 0xFF0000, 0x0000FF, 0x123ABC, false }, "0,1,1,0,0,3,FF,FF0000,BC3A12,0" },
        { { 0, 1, 1, 0, 0, 3, 0x00FF00, 0x0000AB, 0x010000, false }, "0,1,1,0,0,3,FF00,AB0000,1,0" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout::GridText(c.spec), c.text);
}

// Blank text gives the defaults as a whole, but once anything is written each number is limited by
// itself. In "0,0,99,5" the style stays 0, columns rise from 0 to 1, rows drop from 99 to 30 and
// the gap stays 5. "9" gives style 4 with one column and one row, not the 3 by 2 of the default
// grid.
TEST(ParseGrid, FieldsLimitsAndDefaults)
{
    using layout::GridSpec;
    struct Case {
        const char* text;
        // Compared as a whole, so a case also fails when a field it isn't about comes out wrong.
        // The last field is true for 7 and false for "x", which has no number in it.
        GridSpec spec;
    } const cases[] = {
        { "", {} },
        { " \t ", {} },
        { "1,3,2,0,0,3,0,EEEEEE,FFFFFF,0", {} },
        // Short definitions: what is missing reads as empty, so 0 before limiting.
        { "0,0,99,5", { 0, 1, 30, 5, 0, 3, 0, 0xEEEEEE, 0xFFFFFF, false } },
        { "9", { 4, 1, 1, 0, 0, 3, 0, 0xEEEEEE, 0xFFFFFF, false } },
        { "-3,31,-1", { 0, 30, 1, 0, 0, 3, 0, 0xEEEEEE, 0xFFFFFF, false } },
        { " 2 , 4 , 6 , -20 , 15 , 0 , FF , FF00 , 0 , 7 ", { 2, 4, 6, -20, 15, 0, 0xFF0000, 0x00FF00, 0, true } },
        // Empty fields take their defaults; an empty width is 3, a written 0 stays 0.
        { "1,2,2,,,,,,,", { 1, 2, 2, 0, 0, 3, 0, 0xEEEEEE, 0xFFFFFF, false } },
        { "1,2,2,1,1,0,BC3A12,ab,1,x", { 1, 2, 2, 1, 1, 0, 0x123ABC, 0xAB0000, 0x010000, false } },
    };
    // The quotes in the message make the empty and the blank definition visible when one of them
    // fails.
    for (const Case& c : cases)
        EXPECT_EQ(layout::ParseGrid(c.text), c.spec) << '"' << c.text << '"';
}

TEST(ParseGrid, OneColourReader)
{
    // A colour is its leading hexadecimal digits only: no sign, no "0x" (which reads as the
    // 0 before it), nothing above FFFFFF. Designers and page layout read the same colour.
    struct Case {
        // Put in as the seventh field of an otherwise default definition. "12G4" stops at the G,
        // leaving 12, and exchanging the outer bytes gives 0x120000. The limit is on the value and
        // not on the count of digits: "1000000" is cut to FFFFFF, while a long run of zeros before
        // FF still reads as FF.
        const char* field;
        std::uint32_t colour;
    } const cases[] = {
        { "FF", 0xFF0000 },
        { "ff", 0xFF0000 },
        { "FF00", 0x00FF00 },
        { "FF0000", 0x0000FF },
        { "0xFF", 0 },
        { "-FF", 0 },
        { "+FF", 0 },
        { "zz", 0 },
        { "12G4", 0x120000 },
        { "FFFFFFFF", 0xFFFFFF },
        { "1000000", 0xFFFFFF },
        { "00000000000000000000000FF", 0xFF0000 },
    };
    for (const Case& c : cases) {
        // The first operand has to be a std::string, since two plain character pointers can't be
        // added.
        const std::string text = std::string("1,3,2,0,0,3,") + c.field + ",EEEEEE,FFFFFF,0";
        EXPECT_EQ(layout::ParseGrid(text).lineColour, c.colour) << c.field;
    }
}

// Writes 500 made-up definitions and reads each back. This only holds for values within the limits
// of ParseGrid, so the ranges below must follow those limits if they change.
TEST(ParseGrid, ReadsWhatIsWritten)
{
    // A fixed start gives the same 500 definitions on every run, so a failure can be repeated.
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    // Moves the shared state on by one step and gives a number from 0 to below - 1, so below must
    // not be 0. The multiplication is meant to overflow, which is well defined for unsigned
    // numbers. The shift keeps the upper 31 bits, because the low bits of such a generator repeat
    // after few steps.
    auto next = [&](std::uint32_t below) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return std::uint32_t(state >> 33) % below;
    };
    for (int i = 0; i < 500; ++i) {
        layout::GridSpec spec;
        // Gives 0 to 4; a 5 would be read back as 4 and fail the comparison.
        spec.style = std::int32_t(next(5));
        // The 1 is added because a grid has at least one column and one row: next(30) gives 0 to
        // 29, so this gives 1 to 30.
        spec.columns = std::int32_t(next(30) + 1);
        spec.rows = std::int32_t(next(30) + 1);
        // The subtraction is done after the conversion to a signed number, so the gap runs from
        // -1000 to 1000 instead of wrapping round.
        spec.outerGap = std::int32_t(next(2001)) - 1000;
        spec.innerGap = std::int32_t(next(2001)) - 1000;
        spec.lineWidth = std::int32_t(next(50));
        // Below 0x1000000, so at most FFFFFF, the largest colour ParseGrid lets through.
        spec.lineColour = next(0x1000000);
        spec.headingColour = next(0x1000000);
        spec.cellColour = next(0x1000000);
        spec.fitPictures = next(2) == 1;
        EXPECT_EQ(layout::ParseGrid(layout::GridText(spec)), spec) << layout::GridText(spec);
    }
    // The definition of a new grid item reads back as the defaults.
    EXPECT_EQ(layout::ParseGrid(layout::GridText({})), layout::GridSpec {});
}

TEST(GridPresets, EachStartsAGridItem)
{
    // A preset becomes a grid item's definition and cells; both read back as the preset.
    for (const layout::GridPreset& preset : layout::GridPresets()) {
        layout::Entry entry = layout::NewGridEntry();
        // Starts from the definition the new entry already has, so the gaps, line width and
        // colours keep their defaults and only style and size come from the preset.
        layout::GridSpec spec = layout::ParseGrid(entry.Text(4));
        spec.style = preset.style;
        spec.columns = preset.columns;
        spec.rows = preset.rows;
        // The definition is full of commas, which separate fields in an entry, so it has to be
        // stored encoded. The cells need the same, as in "Behaviour, Attitude & Manners".
        entry.SetEncoded(4, layout::GridText(spec));
        entry.SetEncoded(2, preset.cells);

        // ParseEntries returns a temporary list; read is a copy of its first entry and so outlives
        // it.
        const layout::Entry read = layout::ParseEntries(layout::JoinFields({ entry }))[0];
        const layout::GridSpec back = layout::ParseGrid(read.Text(4));
        EXPECT_EQ(back.style, preset.style) << preset.name;
        EXPECT_EQ(back.columns, preset.columns) << preset.name;
        EXPECT_EQ(back.rows, preset.rows) << preset.name;
        EXPECT_EQ(read.Text(2), preset.cells) << preset.name;
        // Rows the preset leaves out start empty.
        const layout::Table table = layout::ParseTable(read.Text(2), back.rows, back.columns);
        const grid::Rows written = grid::ParseRows(preset.cells);
        // For "Outcomes - Single subject" the table has 4 rows: 0 and 1 must equal the written
        // ones, 2 and 3 must be four empty cells each.
        for (size_t r = 0; r < table.size(); ++r)
            EXPECT_EQ(table[r], r < written.size() ? written[r] : std::vector<std::string>(size_t(back.columns))) << preset.name;
        // The filled-up table must also survive being written and read again, including its empty
        // rows.
        EXPECT_EQ(layout::ParseTable(layout::TableText(table), back.rows, back.columns), table) << preset.name;
    }
}

}
