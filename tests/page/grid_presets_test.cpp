// The ready-made grids and the text of a grid definition.
#include "page/grid_presets.h"
#include "page/grid_spec.h"

#include "page/grid_cell.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qm;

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
    ASSERT_EQ(presets.size(), std::size(expected));
    for (size_t i = 0; i < presets.size(); ++i) {
        EXPECT_EQ(presets[i].name, expected[i].name) << i;
        EXPECT_EQ(presets[i].style, expected[i].style) << expected[i].name;
        EXPECT_EQ(presets[i].columns, expected[i].columns) << expected[i].name;
        EXPECT_EQ(presets[i].rows, expected[i].rows) << expected[i].name;
    }
    // Built once: every call gives the same table.
    EXPECT_EQ(&layout::GridPresets(), &presets);
}

TEST(GridPresets, EveryTableFillsItsGrid)
{
    for (const layout::GridPreset& preset : layout::GridPresets()) {
        const grid::Rows rows = grid::ParseRows(preset.cells);
        // Only the single-subject outcomes leave rows to fill in; every other table has
        // exactly its rows written.
        const size_t written = preset.name == "Outcomes - Single subject" ? 2 : size_t(preset.rows);
        EXPECT_EQ(rows.size(), written) << preset.name;
        for (size_t r = 0; r < rows.size(); ++r)
            EXPECT_EQ(rows[r].size(), size_t(preset.columns)) << preset.name << " row " << r;
        // Rows end in CR LF.
        for (size_t at = preset.cells.find('\n'); at != std::string::npos; at = preset.cells.find('\n', at + 1))
            EXPECT_EQ(preset.cells[at - 1], '\r') << preset.name;
    }
}

TEST(GridPresets, TablesOfEachKind)
{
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
        const layout::GridPreset* found = nullptr;
        for (const layout::GridPreset& preset : layout::GridPresets())
            if (preset.name == c.name)
                found = &preset;
        ASSERT_NE(found, nullptr) << c.name;
        EXPECT_EQ(found->cells, c.cells) << c.name;
    }
}

TEST(GridText, FieldsInOrder)
{
    struct Case {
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

}
