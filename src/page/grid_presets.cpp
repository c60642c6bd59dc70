// The ready-made grids. Most are a heading row and then one row per aspect or subject, every
// such row ending in the same cells (choices, ticks or symbols), so the table is written as
// the heading row, the first cells of the rows and the cells that follow each of them.

#include "page/grid_presets.h"

#include <initializer_list>

namespace qm::layout {

namespace {

using Cells = std::vector<std::string>;

// Choice cells: "/" between choices, "=" before the one a new grid starts with.
const char* const kEffort = "Excellent/=Good/Satisfactory/Poor";
// The two literals join into one string, so the "/" that ends the first is the separator between
// the second and third of its four choices. Without it those two would run together into one
// choice.
const char* const kNational = "Working above national expectations/=Working at national expectations/"
                              "Working towards national expectations/Working below national expectations";
const char* const kEarlyYears = "Exceeding/=Expected/=Emerging";
const char* const kEffortFive = "Excellent/Above/=Average/Below/Poor";
const char* const kFaces = "!1/!2/=!3/!4/!5";

// Tick cells: "~" unticked, "=" ticked, then the tick symbol.
const Cells kThreeTicks = { "~!7", "=!8", "~!9" };
// One cell more than kThreeTicks, so a heading used with it needs five cells: one over the row
// heads and four over the ticks. The second tick is the one a new grid starts with.
const Cells kFourTicks = { "~!7", "=!6", "~!8", "~!9" };

// Joins the cells with tabs and adds no line end, which is left to the caller. An empty cell still
// keeps its place: { "#300#", "", "x" } gives two tabs with nothing between them.
std::string Row(const Cells& cells)
{
    std::string row;
    for (size_t i = 0; i < cells.size(); ++i) {
        // The tab goes before each cell but the first. One after the last cell would be read back
        // by ParseRows as an extra empty cell.
        if (i > 0)
            row += '\t';
        row += cells[i];
    }
    return row;
}

// The heading row, then a row for each of `heads` made of the head and `tail`.
std::string Table(const Cells& heading, std::initializer_list<const char*> heads, const Cells& tail)
{
    // The heading has no line break before it and each later row brings its own, so the text
    // neither starts nor ends with an empty row. Four heads give five rows.
    std::string table = Row(heading);
    for (const char* head : heads) {
        // The head fills one cell, so `tail` must hold one cell fewer than `heading` for the
        // columns to line up. Nothing here compares the two.
        Cells row { head };
        row.insert(row.end(), tail.begin(), tail.end());
        // ParseRows drops the line feed and splits at the carriage return, so the pair counts as
        // one row break.
        table += "\r\n" + Row(row);
    }
    return table;
}

// Takes the cells last, so that the short numbers stand beside the name in the list below, whereas
// GridPreset holds them second. The braces fill the struct by position, so a change to its field
// order must be followed here.
GridPreset Preset(const char* name, std::int32_t style, std::int32_t columns, std::int32_t rows, std::string cells)
{
    return GridPreset { name, std::move(cells), style, columns, rows };
}

// The order of the push_back calls is the order in which the presets are offered. The numbers
// after each name are style, columns and rows, written by hand: when a row or column is added to a
// table, its number must be changed too, or the size no longer fits the cells.
std::vector<GridPreset> MakePresets()
{
    const Cells effortAttainment = { kEffort, kNational };
    const Cells effortEarlyYears = { kEffort, kEarlyYears };
    // The part between the two "#" is the size tag that Cell splits off, so the first cell's
    // content is just "Aspect".
    const Cells effortHeading = { "#900#Aspect", "Effort", "Attainment" };
    const Cells attainmentHeading = { "#800#Aspect", "Exceeding", "Expected", "Emerging" };
    const Cells coreHeading = { "#550#Subject", "Secure", "Within", "Beginning", "Below", "Effort" };
    // A copy, because kFourTicks is shared and also serves "Behaviour for learning" as it is. With
    // the effort choices added the tail has five cells, which with the head fill the six of
    // coreHeading.
    Cells fourTicksAndEffort = kFourTicks;
    fourTicksAndEffort.push_back(kEffortFive);
    const Cells outcomesHeading = { "#600#|End of Year Outcomes", "Above Age-Related|Expectations",
        "In Line with Age-Related|Expectations", "Below Age-Related|Expectations" };

    // Each list here is an initializer_list of literals that lives until the function ends, so two
    // tables can share it, one with choices and one with ticks. A head must not contain "/", as
    // Cell::Kind would then take it for a choice list.
    const auto communication = { "Listening & attention", "Understanding", "Speaking" };
    const auto physical = { "Moving & handling", "Health & self care" };
    const auto literacy = { "Reading", "Writing", "Speaking", "Listening" };
    const auto mathematical = { "Numbers", "Shape, space & measures" };
    const auto world = { "People & communities", "The World", "Technology" };
    const auto arts = { "Exploring & using media & materials", "Being imaginative" };

    std::vector<GridPreset> presets;
    // There is no column of row heads here, so the two rows are joined directly instead of through
    // Table.
    presets.push_back(Preset("Effort & attainment - Single subject", 1, 2, 2,
        Row({ "Effort", "Attainment" }) + "\r\n" + Row(effortAttainment)));
    // Style 3 makes both the first row and the first column headings. The first cell holds a size
    // tag and no content, leaving the corner blank.
    presets.push_back(Preset("Effort & attainment - English", 3, 3, 5,
        Table({ "#300#", "#500#Effort", "Attainment" }, { "Reading", "Writing", "Speaking", "Listening" }, effortAttainment)));
    // Eleven subjects and the heading make the 12 rows.
    presets.push_back(Preset("Effort & attainment - Other subjects", 1, 3, 12,
        Table({ "Subject", "#250#Effort", "Attainment" },
            { "Science", "Computing", "Design & Technology", "History", "Geography", "Art & Design", "Music",
                "Physical Education", "Religious Education", "PSHE & Citizenship", "Languages" },
            effortAttainment)));
    presets.push_back(Preset("Effort & attainment - EYFS communication & language development", 1, 3, 4,
        Table(effortHeading, communication, effortEarlyYears)));
    presets.push_back(Preset("Effort & attainment - EYFS physical development", 1, 3, 3,
        Table(effortHeading, physical, effortEarlyYears)));
    presets.push_back(Preset("Effort & attainment - EYFS personal, social and emotional development", 1, 3, 4,
        Table(effortHeading, { "Self-confidence & self awareness", "Managing feelings and behaviour", "Making relationships" },
            effortEarlyYears)));
    presets.push_back(Preset("Effort & attainment - EYFS literacy development", 1, 3, 5,
        Table(effortHeading, literacy, effortEarlyYears)));
    presets.push_back(Preset("Effort & attainment - EYFS mathematical development", 1, 3, 3,
        Table(effortHeading, mathematical, effortEarlyYears)));
    presets.push_back(Preset("Effort & attainment - EYFS understanding the World", 1, 3, 4,
        Table(effortHeading, world, effortEarlyYears)));
    presets.push_back(Preset("Effort & attainment - EYFS expressive arts & design", 1, 3, 3,
        Table(effortHeading, arts, effortEarlyYears)));
    // From here the tail is three ticks instead of two choices, so the grids have four columns.
    // The ticked cell is the second of the tail, which puts a new grid's tick under "Expected".
    presets.push_back(Preset("Attainment - EYFS communication & language development", 1, 4, 4,
        Table(attainmentHeading, communication, kThreeTicks)));
    presets.push_back(Preset("Attainment - EYFS physical development", 1, 4, 3,
        Table(attainmentHeading, physical, kThreeTicks)));
    // NOTE: this one has always read "And", unlike its effort version; grids made from it keep it.
    presets.push_back(Preset("Attainment - EYFS personal, social and emotional development", 1, 4, 4,
        Table(attainmentHeading, { "Self-confidence & self awareness", "Managing feelings And behaviour", "Making relationships" },
            kThreeTicks)));
    presets.push_back(Preset("Attainment - EYFS literacy development", 1, 4, 5,
        Table(attainmentHeading, literacy, kThreeTicks)));
    presets.push_back(Preset("Attainment - EYFS mathematical development", 1, 4, 3,
        Table(attainmentHeading, mathematical, kThreeTicks)));
    presets.push_back(Preset("Attainment - EYFS understanding the World", 1, 4, 4,
        Table(attainmentHeading, world, kThreeTicks)));
    presets.push_back(Preset("Attainment - EYFS expressive arts & design", 1, 4, 3,
        Table(attainmentHeading, arts, kThreeTicks)));
    // Six columns: the subject, four ticks and the effort choices. The tick starts under "Within"
    // and the effort on "Average".
    presets.push_back(Preset("Attainment & effort - Core subjects", 1, 6, 6,
        Table(coreHeading, { "Reading", "Writing", "Mathematics", "Science", "Computing" }, fourTicksAndEffort)));
    presets.push_back(Preset("Attainment & effort - Other subjects", 1, 6, 9,
        Table(coreHeading,
            { "Art & Design", "Design & Technology", "Geography", "History", "Music", "Physical Education",
                "PSHE & Citizenship", "Languages" },
            fourTicksAndEffort)));
    // Two rows of text in four: the rows below start empty.
    presets.push_back(Preset("Outcomes - Single subject", 1, 4, 4, Table(outcomesHeading, { "" }, kThreeTicks)));
    presets.push_back(Preset("Outcomes - English", 1, 4, 4,
        Table(outcomesHeading, { "Speaking & Listening", "Reading", "Writing" }, kThreeTicks)));
    presets.push_back(Preset("Outcomes - Other subjects", 1, 4, 12,
        Table(outcomesHeading,
            { "Science", "Computing", "History", "Geography", "Design & Technology", "Art & Design", "Music",
                "Religious Education", "PSHE & Citizenship", "Physical Education", "Languages" },
            kThreeTicks)));
    // Has a heading row of its own, since its wording and the places of the "|" differ from
    // outcomesHeading. Seven areas and the heading make 8 rows.
    presets.push_back(Preset("Outcomes - EYFS", 1, 4, 8,
        Table({ "#600#", "Above Age Related|Expectations", "In Line With Age|Related Expectations", "Below Age Related|Expectations" },
            { "Communication & Language", "Physical Development", "Personal, Social And Emotional", "Literacy", "Mathematics",
                "Understanding the World", "Expressive Arts & Design" },
            kThreeTicks)));
    // The four ticks stand under the four ratings, and a new grid starts with "Good" ticked in
    // each row.
    presets.push_back(Preset("Behaviour for learning", 1, 5, 5,
        Table({ "#600#Behaviour for Learning", "Excellent", "Good", "Satisfactory", "Unsatisfactory" },
            { "Effort in Class", "Homework", "Behaviour in Lesson", "Behaviour in the Playground" }, kFourTicks)));
    // Each term gets its own copy of the same five choices, starting on the third, so the terms
    // can be set independently.
    presets.push_back(Preset("Personal qualities - Three terms", 1, 4, 6,
        Table({ "#700#", "Autumn Term", "Spring Term", "Summer Term" },
            { "Enthusiasm & Effort", "Behaviour, Attitude & Manners", "Social Skills & Teamwork", "Independence & Organisation",
                "Application of Skills" },
            { kFaces, kFaces, kFaces })));
    presets.push_back(Preset("Behaviour & attitude", 1, 4, 7,
        Table({ "#850#Behaviour & Attitude", "Always", "Usually", "Sometimes" },
            { "Shows concern For others", "Cooperates well With others", "Demonstrates self discipline", "Is a good listener",
                "Is well behaved in class", "Is well behaved in the playground" },
            kThreeTicks)));
    // A key with fixed text alone. Its rows differ in more than their first cell, so Table cannot
    // build them and they are joined by hand. The commas are plain text, as cells are split at
    // tabs.
    presets.push_back(Preset("Key - Attainment and attitude to learning", 3, 3, 5,
        Row({ "#150#", "#1000#Attainment", "Attitude To Learning" }) + "\r\n"
            + Row({ "A", "Advanced, within age related expectation", "Excellent effort" }) + "\r\n"
            + Row({ "B", "Secure, at age related expectation", "Good effort" }) + "\r\n"
            + Row({ "C", "Developing, within age related expectation", "Satisfactory effort" }) + "\r\n"
            + Row({ "D", "Below age related expectation", "Unsatisfactory effort" })));
    return presets;
}

}

// The returned reference stays valid until the program ends, and the list is const, so a caller
// that wants to change a preset must copy it first.
const std::vector<GridPreset>& GridPresets()
{
    // The language runs this initialiser once, on the first call, even when threads race for it.
    // That first call should not come from another file's global initialiser, which could run
    // before kThreeTicks and kFourTicks are built.
    static const std::vector<GridPreset> presets = MakePresets();
    return presets;
}

}
