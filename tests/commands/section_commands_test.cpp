// The section commands against the test class: what each stores, its undo step, its answer
// and its refusals.
#include "app/section_fixture.h"

#include "page/grid_cell.h"

#include <gtest/gtest.h>

namespace {

using namespace qm;
using qm::test::SignedInTest;

// SectionOf counts pupils and sections from 0, while the commands' settings count from 1: pupil 2,
// section 2 is SectionOf(1, 1). The first pupil's sections 1 and 2 hold text and section 3 a grid.
// A command without pupil or section acts on the current ones.
class SectionCommands : public SignedInTest { };

TEST_F(SectionCommands, RangeAndReadOnlyRefusals)
{
    const char* commands[] = { "section.assess", "section.result", "section.size", "section.set_text",
        "section.append", "section.grid", "section.grade" };
    for (const char* name : commands) {
        // One set of values serves all seven commands. Pupil 4's report has two sections, so
        // section 3 is out of range and is what gets refused.
        cmd::SettingMap settings = { { "pupil", "4" }, { "section", "3" }, { "level", "at" }, { "text", "x" },
            { "row", "1" }, { "column", "1" }, { "grade", "1" } };
        // A command refuses settings it doesn't declare, which would hide the range message, so
        // those are taken out first. erase returns the following iterator, so the loop must not
        // step once more after it.
        for (auto it = settings.begin(); it != settings.end();) {
            const cmd::Command* command = app.registry.Find(name);
            const bool has = std::any_of(command->params.begin(), command->params.end(),
                [&](const cmd::Param& p) { return p.name == it->first; });
            it = has ? std::next(it) : settings.erase(it);
        }
        const cmd::Result result = Run(name, settings);
        EXPECT_FALSE(result.ok) << name;
        EXPECT_EQ(result.message, "Use section 1 to 2 of this pupil's report.") << name;
    }

    // In a past report set nothing is changed and the commands say why.
    app.openClass.past = true;
    struct Case {
        const char* name;
        cmd::SettingMap settings;
        // The grid and grade commands answer with a more general sentence than the other five,
        // though the cause is the same.
        const char* message;
    } cases[] = {
        { "section.assess", { { "level", "above" } }, "Past report sets are read-only." },
        { "section.result", { { "result", "EXS" } }, "Past report sets are read-only." },
        { "section.size", {}, "Past report sets are read-only." },
        { "section.set_text", { { "text", "x" } }, "Past report sets are read-only." },
        { "section.append", { { "text", "x" } }, "Past report sets are read-only." },
        { "section.grid", { { "section", "3" }, { "row", "2" }, { "column", "2" } }, "That section can't be changed here." },
        { "section.grade", { { "grade", "Effort" }, { "value", "Good" } }, "That section can't be changed here." },
    };
    const std::vector<Section> before = app.openClass.reports[0].sections;
    for (const Case& c : cases) {
        const cmd::Result result = Run(c.name, c.settings);
        EXPECT_FALSE(result.ok) << c.name;
        EXPECT_EQ(result.message, c.message) << c.name;
    }
    EXPECT_TRUE(app.undo.done.empty());
    EXPECT_EQ(app.openClass.reports[0].sections[0].text, before[0].text);
    EXPECT_EQ(app.openClass.reports[0].sections[0].assessment, before[0].assessment);
}

TEST_F(SectionCommands, AssessAndResult)
{
    EXPECT_TRUE(Run("section.assess", { { "level", "at" } }).ok); // already at
    EXPECT_TRUE(app.undo.done.empty());
    EXPECT_TRUE(Run("section.assess", { { "level", "none" } }).ok);
    EXPECT_EQ(SectionOf(0, 0).assessment, kNoAssessment);
    EXPECT_TRUE(Run("section.assess", { { "pupil", "2" }, { "section", "2" }, { "level", "ABOVE" } }).ok);
    EXPECT_EQ(SectionOf(1, 1).assessment, kAbove);

    EXPECT_TRUE(Run("section.result", { { "result", "EXS" } }).ok);
    EXPECT_EQ(SectionOf(0, 0).assessText, "EXS");
    // Left out, the result counts as empty, so this clears the text, and clearing is an undo step
    // just as setting it is.
    EXPECT_TRUE(Run("section.result").ok);
    EXPECT_EQ(SectionOf(0, 0).assessText, "");
    // Five runs but four steps: setting the level it already had added none. Index 2 is therefore
    // the EXS run.
    ASSERT_EQ(app.undo.done.size(), 4u);
    EXPECT_EQ(app.undo.done[0].name, "Assessment");
    EXPECT_EQ(app.undo.done[2].name, "Assessment result");
}

TEST_F(SectionCommands, Size)
{
    app.currentSection = 1;
    // Each stored size is held to -100 to 100, changed by 10 unless change says otherwise, and
    // held to the range again: 95 becomes 105 and then 100. Holding it before the change matters
    // for 150, which gives 100 - 10 = 90 and not 140 cut to 100. reset wins over change and gives
    // 0.
    struct Case {
        // Kept as text, so it may not be a number: big counts as 0, and " -7x" as -7, with the
        // leading space skipped and the tail ignored.
        const char* scaler;
        cmd::SettingMap settings;
        const char* expected;
    } cases[] = {
        { "0", {}, "10" },
        { "95", {}, "100" },
        { "50", { { "change", "-200" } }, "-100" },
        { "40", { { "reset", "true" }, { "change", "30" } }, "0" },
        { "big", { { "change", "5" } }, "5" },
        { " -7x", { { "change", "-3" } }, "-10" },
        // A stored size past what a whole number holds counts as the largest size shown.
        { "99999999999", { { "change", "200" } }, "100" },
        { "99999999999", { { "change", "-200" } }, "-100" },
        { "-99999999999", { { "change", "-200" } }, "-100" },
        { "150", { { "change", "-10" } }, "90" },
    };
    for (const Case& c : cases) {
        SectionOf(0, 1).scaler = c.scaler;
        EXPECT_TRUE(Run("section.size", c.settings).ok);
        EXPECT_EQ(SectionOf(0, 1).scaler, c.expected) << c.scaler;
    }
    // Already at the top, so adding 10 changes nothing: the command still succeeds but leaves no
    // undo step.
    SectionOf(0, 1).scaler = "100";
    const size_t steps = app.undo.done.size();
    EXPECT_TRUE(Run("section.size").ok);
    EXPECT_EQ(app.undo.done.size(), steps);
}

TEST_F(SectionCommands, SetTextAndAppend)
{
    app.currentSection = 1;
    EXPECT_TRUE(Run("section.set_text", { { "text", "[He/She] counts." } }).ok);
    EXPECT_EQ(SectionOf(0, 1).text, "[He/She] counts.");
    EXPECT_EQ(app.undo.done.back().name, "Set text");

    struct Case {
        const char* text;
        // In these cases the setting only matters after a full stop: "Good." gets two spaces,
        // "Good" one. Spaces already at the end are dropped before joining, and after a line break
        // or in an empty section nothing is put between.
        bool twoSpaces;
        const char* expected;
    } cases[] = {
        { "Good.  ", false, "Good. More" },
        { "Good.  ", true, "Good.  More" },
        { "Good", true, "Good More" },
        { "Good\n", true, "Good\nMore" },
        { "", true, "More" },
    };
    for (const Case& c : cases) {
        SectionOf(0, 1).text = c.text;
        app.settings.two_spaces = c.twoSpaces;
        EXPECT_TRUE(Run("section.append", { { "text", "More" } }).ok);
        EXPECT_EQ(SectionOf(0, 1).text, c.expected) << c.text;
    }
    EXPECT_EQ(app.undo.done.back().name, "Add text");

    // A grid takes set_text as its grid text, but nothing appended.
    const cmd::Result grid = Run("section.append", { { "section", "3" }, { "text", "x" } });
    EXPECT_FALSE(grid.ok);
    EXPECT_EQ(grid.message, "That section is a grid: change its boxes with section.grid.");
    EXPECT_TRUE(Run("section.set_text", { { "section", "3" }, { "text", "a\tb" } }).ok);
    EXPECT_EQ(SectionOf(0, 2).text, "a\tb");
}

TEST_F(SectionCommands, Grid)
{
    // Takes the map by value, so adding the section doesn't touch the caller's copy, such as
    // r.settings below.
    auto grid = [&](cmd::SettingMap settings) {
        settings["section"] = "3";
        return Run("section.grid", settings);
    };
    cmd::Result result = grid({ { "row", "2" }, { "column", "2" } });
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "");
    EXPECT_EQ(app.undo.done.back().name, "Tick");
    // Row 2, column 2 is cell 1, 1, as CellAt counts from 0. = marks a ticked box and ~ one that
    // is unticked.
    EXPECT_EQ(grid::CellAt(SectionOf(0, 2).text, 1, 1).text, "=");
    result = grid({ { "row", "2" }, { "column", "3" } }); // the row's other tick goes
    EXPECT_EQ(grid::CellAt(SectionOf(0, 2).text, 1, 1).text, "~");
    EXPECT_EQ(grid::CellAt(SectionOf(0, 2).text, 1, 2).text, "=");
    result = grid({ { "row", "2" }, { "column", "3" } });
    EXPECT_EQ(app.undo.done.back().name, "Untick");

    // The answer is the choice now showing. The undo step is called Next choice even when going
    // back.
    result = grid({ { "row", "3" }, { "column", "2" }, { "back", "true" } });
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "a");
    EXPECT_EQ(app.undo.done.back().name, "Next choice");

    result = grid({ { "row", "3" }, { "column", "3" }, { "text", "Tries hard" } });
    EXPECT_EQ(result.message, "Tries hard");
    EXPECT_EQ(app.undo.done.back().name, "Grid text");
    // The key holds the pupil and the section counted from 0, here pupil 1 and section 3, and not
    // the box.
    EXPECT_EQ(app.undo.done.back().keys, std::vector<std::string> { "0:2" });

    // A row past the end, such as 30, gets the same answer as a heading. The count taken below
    // shows that none of these refusals leaves an undo step.
    struct Refusal {
        cmd::SettingMap settings;
        const char* message;
    } refusals[] = {
        { { { "row", "3" }, { "column", "3" } }, "That box is for text: give text=\"...\"." },
        { { { "row", "2" }, { "column", "2" }, { "text", "x" } }, "That box isn't one for text." },
        { { { "row", "1" }, { "column", "2" } }, "That box can't be changed (a heading or fixed text)." },
        { { { "row", "30" }, { "column", "1" } }, "That box can't be changed (a heading or fixed text)." },
    };
    const size_t steps = app.undo.done.size();
    for (const Refusal& r : refusals) {
        result = grid(r.settings);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, r.message);
    }
    EXPECT_EQ(Run("section.grid", { { "section", "1" }, { "row", "1" }, { "column", "1" } }).message,
        "That section isn't a grid.");
    EXPECT_EQ(app.undo.done.size(), steps);

    // A blank grid text reads as the layout's grid.
    SectionOf(1, 2).text = "  ";
    result = Run("section.grid", { { "pupil", "2" }, { "section", "3" }, { "row", "2" }, { "column", "2" } });
    EXPECT_TRUE(result.ok);
    // Three rows show that the tick was stored together with the whole layout grid and not alone
    // in an otherwise blank text.
    EXPECT_EQ(grid::ParseRows(SectionOf(1, 2).text).size(), 3u);
}

TEST_F(SectionCommands, Grade)
{
    // The cases run in order on one section, each starting from what the previous one stored.
    // Effort's choices are Excellent, Good and Fair, given by name or by number from 1 but stored
    // from 0: value 3 is Fair, stored as 2. Steps go round through none: after Fair comes none,
    // then Excellent, and back from none is Fair.
    struct Case {
        cmd::SettingMap settings;
        bool ok;
        const char* message;
        const char* stored; // field 0 or 1 of the section's grade text afterwards
    } cases[] = {
        { { { "grade", "effort" }, { "value", "Good" } }, true, "Effort: Good", "1" },
        { { { "grade", "1" }, { "value", "3" } }, true, "Effort: Fair", "2" },
        { { { "grade", "1" }, { "value", "0" } }, false, "\"0\" isn't one of Effort's choices.", "2" },
        { { { "grade", "1" }, { "value", "" } }, true, "Effort: none", "" },
        { { { "grade", "1" }, { "step", "next" } }, true, "Effort: Excellent", "0" },
        { { { "grade", "1" }, { "step", "next" } }, true, "Effort: Good", "1" },
        { { { "grade", "1" }, { "step", "next" } }, true, "Effort: Fair", "2" },
        { { { "grade", "1" }, { "step", "next" } }, true, "Effort: none", "" },
        { { { "grade", "1" }, { "step", "back" } }, true, "Effort: Fair", "2" },
        { { { "grade", "0" }, { "value", "1" } }, false, "There's no grade \"0\" (School details > Grades).", "2" },
        { { { "grade", "Effort" } }, false, "Give a value, or step=next or back.", "2" },
    };
    for (const Case& c : cases) {
        const cmd::Result result = Run("section.grade", c.settings);
        EXPECT_EQ(result.ok, c.ok) << c.message;
        EXPECT_EQ(result.message, c.message);
        EXPECT_EQ(CommaField(SectionOf(0, 0).grade, 0), c.stored) << c.message;
    }

    // Typed grades.
    cmd::Result result = Run("section.grade", { { "grade", "SCORE" }, { "value", "8,5" } });
    EXPECT_EQ(result.message, "Score: 85%");
    EXPECT_EQ(CommaField(SectionOf(0, 0).grade, 1), "85");
    result = Run("section.grade", { { "grade", "Score" }, { "step", "next" } });
    EXPECT_EQ(result.message, "Score is typed, not chosen: give a value.");

    // A stored number past the choices shows as none, so the next step is the first choice.
    SectionOf(0, 0).grade = "7";
    result = Run("section.grade", { { "grade", "Effort" }, { "step", "next" } });
    EXPECT_EQ(result.message, "Effort: Excellent");

    // Grades past the 49th can't be stored, and the command says so.
    app.openClass.grades.resize(50, app.openClass.grades[0]);
    app.openClass.grades[49].name = "Late";
    result = Run("section.grade", { { "grade", "50" }, { "value", "1" } });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Late can't be set: a section keeps only the first 49 grades of the school's list.");
}

TEST_F(SectionCommands, GradeItAlreadyHasChangesNothing)
{
    // As the school server keeps it: one field for each grade in use.
    SectionOf(0, 0).grade = "1,85";
    // The stored grades given in three forms: Good by name, Good as choice 2, which is the stored
    // 1, and the typed 85. Comparing the whole text catches a rewrite that keeps the values but
    // alters the number of fields.
    for (const cmd::SettingMap& settings : { cmd::SettingMap { { "grade", "Effort" }, { "value", "Good" } },
             cmd::SettingMap { { "grade", "Effort" }, { "value", "2" } },
             cmd::SettingMap { { "grade", "Score" }, { "value", "85" } } }) {
        const cmd::Result result = Run("section.grade", settings);
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_EQ(SectionOf(0, 0).grade, "1,85") << result.message;
    }
    EXPECT_TRUE(app.undo.done.empty());
    EXPECT_EQ(Run("section.grade", { { "grade", "Effort" }, { "value", "Good" } }).message, "Effort: Good");
    EXPECT_TRUE(app.undo.done.empty());

    // A new value is one step, and undo puts the text back exactly.
    EXPECT_EQ(Run("section.grade", { { "grade", "Effort" }, { "value", "Fair" } }).message, "Effort: Fair");
    EXPECT_EQ(CommaField(SectionOf(0, 0).grade, 0), "2");
    EXPECT_EQ(CommaField(SectionOf(0, 0).grade, 1), "85");
    ASSERT_EQ(app.undo.done.size(), 1u);
    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(SectionOf(0, 0).grade, "1,85");
}

}
