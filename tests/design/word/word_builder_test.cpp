// The layout builder: which headings and table rows become the school's subjects, which
// tables become grids, the items each makes, the import's name, paper, header and footer,
// notes and pictures, and the remapping of new subjects after the upload. Records are built
// by hand for the rules; real documents written by pandoc and python-docx go the whole way
// from the .docx's bytes.
#include "design/word/word_builder.h"

#include "design/word/word_reader.h"
#include "page/grid_spec.h"
#include "page/page_part.h"
#include "support/docx_files.h"
#include "support/word_blocks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using qm::layout::Entry;
using namespace qm::wordlayout;
using qm::test::BoldLine;
using qm::test::CellOf;
using qm::test::Line;
using qm::test::Of;

// SubjectId's expected results rest on these names: "Arts>Music" is found by its last part, while
// "!Hidden" and "Arts>;Drama" are in the list so that lookups of "Hidden" and "Drama" can be seen
// to give 0.
const std::vector<qm::legacy::Subject> kSubjects = {
    { 1, "Mathematics", "", "" },
    { 2, "Design and Technology", "", "" },
    { 3, "English", "", "" },
    { 4, "Science", "", "" },
    { 5, "!Hidden", "", "" },
    { 6, "Arts>Music", "", "" },
    { 7, "Arts>;Drama", "", "" },
    { 8, "Physical Education", "", "" },
};

// The names match the last two headings of the subjects' table below. A grade is referred to by
// its position here, so a column holding both is written "0,1".
const std::vector<qm::page::Grade> kGrades = { { true, "Effort", "1,2,3" }, { true, "Attainment", "A,B,C" } };

// Compared whole with the note the builder adds, so a change of wording there has to be made here
// too.
const std::string kSurfaceNote = "Text on custom surfaces keeps its size and bold, in the school's title, subtitle and "
                                 "report fonts; paragraphs are text boxes that wrap on the page (the classic program "
                                 "doesn't show text boxes): check them on the preview.";

// A paragraph of merge fields only: markup in its text, no plain text.
Paragraph Fields(const std::string& markup)
{
    // Line("") leaves the plain text empty, and setting the text afterwards doesn't change that.
    // One field name is recorded whatever the markup holds, enough to mark the paragraph as having
    // merge fields.
    Paragraph paragraph = Line("");
    paragraph.text = markup;
    paragraph.fields.push_back("forename");
    return paragraph;
}

// A table block of rows of cell texts, each column 300 wide.
Block TableBlock(const std::vector<std::vector<std::string>>& rows, bool borders = true)
{
    Block block;
    block.isTable = true;
    block.borders = borders;
    // The widest row sets the number of columns; a shorter row keeps fewer cells and isn't padded.
    size_t columns = 0;
    for (const auto& row : rows)
        columns = std::max(columns, row.size());
    block.widths.assign(columns, 300);
    for (const auto& texts : rows) {
        Row row;
        for (const auto& text : texts)
            row.cells.push_back(CellOf(Line(text)));
        block.rows.push_back(row);
    }
    return block;
}

// The items' kinds, comma-separated.
std::string Kinds(const std::vector<Entry>& entries)
{
    std::string kinds;
    // Field 0 of an entry is its kind, written as a number. at() throws for an entry without
    // fields, so a malformed entry fails the test instead of reading past the end.
    for (const Entry& entry : entries)
        kinds += (kinds.empty() ? "" : ",") + entry.fields.at(0);
    return kinds;
}

// One builder over hand-made blocks, with a reader of an empty package for its settings.
struct Build {
    explicit Build(std::vector<Block> blocks, std::vector<qm::page::Grade> grades = { })
        : reader(package, state)
    {
        // The blocks go straight into the reader and Open() isn't called, so the sizes and fonts
        // are the reader's defaults: the heights expected below count on a body size of 11.
        reader.blocks = std::move(blocks);
        builder = std::make_unique<Builder>(reader, state, kSubjects, "Spring report", std::move(grades));
    }
    std::vector<Entry>& Run()
    {
        // Returns the state's own list by reference, so the Build has to outlive what a test does
        // with it.
        builder->Run();
        return state.entries;
    }

    // Members are made in the order they're declared: the reader takes the package and the state,
    // so both must come before it. The builder is destroyed first, while what it was given still
    // exists.
    Package package;
    ImportState state;
    Reader reader;
    std::unique_ptr<Builder> builder;
};

TEST(WordBuilder, SubjectLookupDropsSuffixesAndReadsAliasesAndAmpersands)
{
    // SubjectId needs no blocks: it works from the text and the school's subjects alone.
    Build build({ });
    // The groups of cases: a suffix or alias leading to a subject, "&" read as "and" ("D & T" is
    // 2), a subject found inside a longer name ("Science and technology" is 4), then names that
    // must give 0, among them a suffix with no subject before it.
    const struct {
        const char* text;
        int subject;
    } cases[] = {
        { "Maths comments", 1 }, { "  MATHEMATICS ", 1 }, { "Numeracy", 1 }, { "D & T", 2 }, { "DT", 2 },
        { "English report", 3 }, { "Literacy", 3 }, { "Science progress", 4 }, { "Science and technology", 4 },
        { "PE", 8 }, { "Music", 6 }, { "Hidden", 0 }, { "Drama", 0 }, { "History", 0 }, { "Comments", 0 },
        { "", 0 }, { "report", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(build.builder->SubjectId(c.text), c.subject) << c.text;
}

TEST(WordBuilder, TheSchoolsOwnSubjectComesBeforeABuiltInOneOfTheSameName)
{
    // Built-in subjects (negative ids) come first in the school's list.
    auto subject = [](int id, const char* name) {
        qm::legacy::Subject made;
        made.id = id;
        made.name = name;
        return made;
    };
    // The built-in English and Mathematics stand before the school's own, so taking the first
    // match would give -17 and -20. Art has no school version, so its built-in id is still the
    // answer.
    const std::vector<qm::legacy::Subject> subjects = {
        subject(-17, "English"), subject(-20, "Mathematics"), subject(-3, "Art"),
        subject(1, "English"), subject(2, "Mathematics"),
    };
    Package package;
    ImportState state;
    Reader reader(package, state);
    Builder builder(reader, state, subjects, "Spring report", {});
    EXPECT_EQ(builder.SubjectId("English"), 1);
    EXPECT_EQ(builder.SubjectId("Maths"), 2);
    EXPECT_EQ(builder.SubjectId("Art"), -3);
}

TEST(WordBuilder, HeadingsStandOutAndPupilDetailsNeverAre)
{
    Build build({ });
    Paragraph large = Line("Our term");
    large.size = 12.5f; // more than the body size + 1
    Paragraph styled = Line("Our term");
    styled.heading = true;
    // Bold and a known subject, yet not a heading: a merge field or a report field in the
    // paragraph makes it content for a box.
    Paragraph withField = BoldLine("English");
    withField.fields.push_back("forename");
    Paragraph reportField = BoldLine("English");
    reportField.reportField = true;
    // The limits are tested on both sides: six words pass and seven don't, 48 characters pass and
    // 49 don't. A closing full stop rules a line out, and pupil details are matched whatever their
    // case, inner blanks or closing colon.
    const struct {
        Paragraph paragraph;
        bool heading;
    } cases[] = {
        { BoldLine("English"), true },
        { Line("English"), false },
        { large, true },
        { styled, true },
        { BoldLine("Teacher comments:"), true },
        { BoldLine("Comments:"), false },
        { BoldLine("Name:"), false },
        { BoldLine("Date of birth"), false },
        { BoldLine("Signed"), false },
        { BoldLine("PUPIL  name"), false },
        { BoldLine("The end."), false },
        { BoldLine("one two three four five six"), true },
        { BoldLine("one two three four five six seven"), false },
        { BoldLine(std::string(49, 'a')), false },
        { BoldLine(std::string(48, 'a')), true },
        { BoldLine("   "), false },
        { withField, false },
        { reportField, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(build.builder->IsHeading(c.paragraph), c.heading) << c.paragraph.text;
}

TEST(WordBuilder, NewSubjectsAreNamedOnceWithoutTrailingColonsAndDashes)
{
    Build build({ });
    // An id is 1000000 plus the name's place in newSubjects, so the list's order must not change
    // once ids have been given out.
    EXPECT_EQ(build.builder->NewSubject("  French :- "), 1000000);
    // Names are compared without regard to case: no second entry is made, and the first spelling
    // is the one kept.
    EXPECT_EQ(build.builder->NewSubject("FRENCH"), 1000000);
    EXPECT_EQ(build.builder->NewSubject("Latin"), 1000001);
    EXPECT_EQ(build.state.newSubjects, (std::vector<std::string> { "French", "Latin" }));

    // Names sent to the school keep no control bytes and no leading marks of hidden subjects,
    // subjects without titles or sub-areas; nothing left is no subject.
    EXPECT_EQ(build.builder->NewSubject("! ;Se\x01" "cret"), 1000002);
    // The literal above is split after \x01 because a hex escape takes as many hex digits as
    // follow, and the "c" of "cret" would become part of it.
    EXPECT_EQ(build.state.newSubjects.back(), "Secret");
    EXPECT_EQ(build.builder->NewSubject(">Art"), 1000003);
    EXPECT_EQ(build.state.newSubjects.back(), "Art");
    // Once the marks, blanks and colon are gone nothing is left, so the result is 0 and the list
    // keeps its four names.
    EXPECT_EQ(build.builder->NewSubject(" !: "), 0);
    EXPECT_EQ(build.state.newSubjects.size(), 4u);
    // Four names are in the list already, so counting from 4 to 99 fills it to exactly 100 and
    // each id can be worked out from i.
    for (int i = 4; i < 100; ++i)
        EXPECT_EQ(build.builder->NewSubject("Subject " + std::to_string(i)), 1000000 + i);
    EXPECT_EQ(build.builder->NewSubject("One too many"), 0);
    // A full list refuses new names but still finds the old ones.
    EXPECT_EQ(build.builder->NewSubject("Latin"), 1000001);
    EXPECT_EQ(build.state.newSubjects.size(), kMostNewSubjects);
}

TEST(WordBuilder, AHeadingTakesItsShortLinesAndMergeFieldsAsOneReportBox)
{
    // The kinds show what became of the line: "0,6" is a title and a report box, "0,9,6" has the
    // line as pre text between them, and "0,6,11" has it on a surface after the box.
    const struct {
        std::string line;
        std::string kinds;
        std::string preText;
    } cases[] = {
        // A short label isn't kept; a longer line is the box's pre text; a long one is content.
        { "Comments:", "0,6", "" },
        { std::string(45, 'p'), "0,9,6", std::string(45, 'p') },
        { std::string(70, 'q'), "0,6,11", "" },
    };
    for (const auto& c : cases) {
        Build build({ Of(BoldLine("Maths comments")), Of(Line(c.line)), Of(Fields("[forename]")) });
        const auto& entries = build.Run();
        ASSERT_EQ(Kinds(entries), c.kinds) << c.line;
        // Where an entry keeps its subject depends on its kind: field 2 for titles and report
        // boxes, field 3 for pre texts.
        EXPECT_EQ(entries[0].Int(2), 1);
        if (!c.preText.empty()) {
            EXPECT_EQ(entries[1].Text(2), c.preText);
        }
        // The pre text, when there is one, moves the report box from place 1 to place 2.
        const Entry& report = entries[c.preText.empty() ? 1 : 2];
        EXPECT_EQ(report.Int(2), 1);
        // Body size 11: a line is trunc(52.8) = 52, and the box 3 lines at least.
        EXPECT_EQ(report.Int(3), 156);
        // After a line that counts as content the box is already closed, so the merge fields go to
        // the surface with the line and the box's own text stays empty.
        const bool longLine = c.line.size() > 60;
        EXPECT_EQ(report.Text(5), longLine ? "" : "[forename]");
        EXPECT_EQ(build.state.subjectCount, 1);
        EXPECT_EQ(build.state.notes.back(), kSurfaceNote);
    }
}

TEST(WordBuilder, ABorderedHeadingFramesItsBoxAndTallerContentGivesMoreLines)
{
    // The border adds entries 3 and 7 around the title and the report box, and the title's field 1
    // then holds frame 1.
    Paragraph heading = BoldLine("Science");
    heading.border = true;
    // Four lines of fields, one more than the least height of three lines, so the box grows to 4 x
    // 52 = 208 instead of staying at 156.
    Paragraph multi = Fields("[forename]\n[surname]\n[date]\n[class]");
    Build build({ Of(heading), Of(multi) });
    const auto& entries = build.Run();
    ASSERT_EQ(Kinds(entries), "3,0,6,7");
    EXPECT_EQ(entries[1].Int(1), 1);
    EXPECT_EQ(entries[2].Int(3), 52 * 4);
}

TEST(WordBuilder, AHeadingOverATickTableMakesATitleAndAGridAndASecondGridIsDrawn)
{
    // The marks already in the table don't reach the grid: the ticked, crossed and empty boxes
    // alike come out as the same "~!6" cell.
    const std::vector<std::vector<std::string>> ticks = {
        { "", "Good", "Fair" }, { "Reading", "", "\xE2\x9C\x93" }, { "Writing", "X", "" } };
    // The heading is used up by the first table. The second has no subject left to belong to, so
    // it becomes a surface (11) with a note.
    Build build({ Of(BoldLine("English")), TableBlock(ticks), TableBlock(ticks) });
    ASSERT_TRUE(build.builder->IsTickTable(build.reader.blocks[1]));
    const auto& entries = build.Run();
    ASSERT_EQ(Kinds(entries), "0,12,11");
    EXPECT_EQ(entries[0].Int(2), 3);
    const Entry& grid = entries[1];
    EXPECT_EQ(grid.Int(2), 3);
    // Field 4 holds the grid's settings and field 5 its cells; the settings are read back through
    // the layout's own parser rather than compared as text.
    const qm::layout::GridSpec spec = qm::layout::ParseGrid(grid.Text(4));
    EXPECT_EQ(spec.style, 3); // every later row is labelled: a heading row and column
    EXPECT_EQ(spec.columns, 3);
    EXPECT_EQ(spec.rows, 3);
    EXPECT_EQ(spec.lineWidth, 3);
    EXPECT_EQ(spec.headingColour, 0xEEEEEEu);
    // Column widths are written on the first row's cells alone, here the 300 that TableBlock gives
    // each column.
    EXPECT_EQ(grid.Text(5), "#300#\t#300#Good\t#300#Fair\r\nReading\t~!6\t~!6\r\nWriting\t~!6\t~!6");
    // Rows of one line: trunc(11 x 4 x 1.3) + 30 = 87 each.
    EXPECT_EQ(grid.Int(3), 3 * 87);
    const auto& notes = build.state.notes;
    EXPECT_NE(std::find(notes.begin(), notes.end(),
                  "A table of boxes to tick had no subject above it, so it's drawn as it is (its boxes can't be "
                  "clicked): give it a subject by adding a grid in the list."),
        notes.end());
}

TEST(WordBuilder, ATickTableTooLargeForAGridIsDrawnWhole)
{
    // With its heading row the table has 31 rows, more than a grid takes.
    std::vector<std::vector<std::string>> rows = { { "", "Yes", "No" } };
    for (int i = 0; i < 30; ++i)
        rows.push_back({ "Skill " + std::to_string(i), "", "" });
    Build build({ Of(BoldLine("English")), TableBlock(rows) });
    const auto& entries = build.Run();
    // English still gets its title and report box, and the table follows on a surface of its own.
    ASSERT_EQ(Kinds(entries), "0,6,11");
    // Looking for the last row shows that the table wasn't cut at the grid's limit.
    EXPECT_NE(entries[2].Text(3).find(":Skill 29\r\n"), std::string::npos);
}

TEST(WordBuilder, TickTablesNeedMostlyEmptyCellsLabelledRowsAndNoSubjectRows)
{
    Build build({ });
    // Boxes are counted without the heading row and the label column. One filled out of two is 50
    // per cent empty and not enough; one filled out of three is about 67 per cent and passes.
    const struct {
        std::vector<std::vector<std::string>> rows;
        bool tick;
    } cases[] = {
        { { { "Skill", "Yes", "No" }, { "Listening", "", "" } }, true },
        { { { "Skill", "Yes" }, { "Listening", "good" }, { "Speaking", "" } }, false }, // 50 per cent
        { { { "Skill", "Yes" }, { "Listening", "good" }, { "Speaking", "" }, { "Drawing", "" } }, true },
        { { { "Skill", "Yes" }, { "", "" }, { "", "" } }, false },     // no labels
        { { { "Skill", "Yes" }, { "English", "" } }, false },          // a subject row
        { { { "Skill", "" }, { "Listening", "" } }, false },           // one heading
        { { { "Skill", "Yes" } }, false },                             // one row
    };
    for (const auto& c : cases)
        EXPECT_EQ(build.builder->IsTickTable(TableBlock(c.rows)), c.tick) << c.rows[0][0] << c.rows.size();
}

TEST(WordBuilder, ASubjectsTableWithGradeHeadingsGivesColumnsPerRow)
{
    // The second column is the report's; the two after it carry the names of the school's grades.
    const std::vector<std::vector<std::string>> rows = {
        { "Subject", "Comment", "Effort", "Attainment" }, { "English", "", "", "" }, { "Maths", "", "", "" } };
    const struct {
        std::vector<qm::page::Grade> grades;
        std::string kinds;
        bool extraColumnsNote;
    } cases[] = {
        { kGrades, "14,3,0,11,7,15,3,6,7,15,3,17,11,7,16", false },
        { { }, "14,3,0,11,7,15,3,6,7,16", true },
    };
    for (const auto& c : cases) {
        // The same table is built with and without the school's grades: with them the last two
        // columns become a grade part (17), without them the columns are left out and a note says
        // so.
        Build build({ TableBlock(rows) }, c.grades);
        const auto& entries = build.Run();
        // Each subject row makes a complete run of its own from 14 to 16, so two subjects give the
        // same kinds twice over.
        ASSERT_EQ(Kinds(entries), c.kinds + "," + c.kinds);
        EXPECT_EQ(entries[2].Int(2), 3);
        EXPECT_EQ(entries[0].Text(2),
            c.grades.empty() ? "300,-1" : "300,-1,600"); // two grade columns of 300
        // Item 1 opens the first column's frame, 2 is the subject's title; the report box is item
        // 7 in both cases because the grade column comes after it.
        EXPECT_EQ(entries[1].Int(1), 1);
        if (!c.grades.empty()) {
            EXPECT_EQ(entries[11].Text(3), "0,1");
        }
        // The comment cell is empty, so the box gets the least height, three lines of 52.
        const Entry& report = entries[7];
        EXPECT_EQ(report.Int(0), qm::page::kReportPart);
        EXPECT_EQ(report.Int(3), 156);
        EXPECT_EQ(build.state.subjectCount, 2);
        const auto& notes = build.state.notes;
        const bool noted = std::find_if(notes.begin(), notes.end(), [](const std::string& note) {
            return note.starts_with("Extra columns in the subjects' table");
        }) != notes.end();
        EXPECT_EQ(noted, c.extraColumnsNote);
    }
}

TEST(WordBuilder, RowsOfASubjectsTableThatArentSubjectsAreDrawnInTheirPlaces)
{
    // Many stretches of other rows between subject rows: each is a table the builder keeps
    // for the surface drawn before the next subject.
    std::vector<std::vector<std::string>> rows;
    // Gives 80 rows, a note before each subject row, with Science and English taking turns.
    for (int i = 0; i < 40; ++i) {
        rows.push_back({ "Note " + std::to_string(i), "written here" });
        rows.push_back({ i % 2 ? "English" : "Science", "" });
    }
    Build build({ TableBlock(rows) });
    const auto& entries = build.Run();
    int surfaces = 0;
    for (const Entry& entry : entries) {
        // Skips items that aren't surfaces, and surfaces with 1 in field 2; what remains has to be
        // the stretches of note rows.
        if (entry.Int(0) != qm::page::kCustomSurfacePart || entry.Int(2) == 1)
            continue;
        // The running count doubles as the number expected in the text, so the order is checked
        // too. The line end in the search keeps "Note 1" from being found in "Note 10".
        EXPECT_NE(entry.Text(3).find("Note " + std::to_string(surfaces) + "\r\n"), std::string::npos)
            << surfaces << ": " << entry.Text(3);
        ++surfaces;
    }
    EXPECT_EQ(surfaces, 40);
    // Rows are counted, not different subjects: two names used twenty times each make 40.
    EXPECT_EQ(build.state.subjectCount, 40);
    EXPECT_NE(std::find_if(build.state.notes.begin(), build.state.notes.end(),
                  [](const std::string& note) { return note.starts_with("A subject had more than one"); }),
        build.state.notes.end());
}

TEST(WordBuilder, AnEmptyBoxUnderAReportSetsItsHeightAndIsntDrawn)
{
    // The rows' heights add up to 300 + 200 = 500, which is above the least height of 156 and so
    // shows in the report box.
    Block box = TableBlock({ { "" }, { "" } });
    box.rows[0].height = 300;
    box.rows[1].height = 200;
    Build build({ Of(BoldLine("English")), Of(Fields("[forename]")), box });
    const auto& entries = build.Run();
    ASSERT_EQ(Kinds(entries), "0,6");
    EXPECT_EQ(entries[1].Int(3), 500);
}

TEST(WordBuilder, AnUnknownHeadingIsANewSubjectOnlyInADocumentOfKnownSubjects)
{
    const std::string noSubjects = "No subjects were found: add report boxes for them in the list.";
    {
        // English is known, so the unknown bold heading Latin is taken for a subject as well; the
        // empty line after it adds nothing to its box.
        Build build({ Of(BoldLine("English")), Of(Fields("[forename]")), Of(BoldLine("Latin")), Of(Line("")) });
        const auto& entries = build.Run();
        ASSERT_EQ(Kinds(entries), "0,6,0,6");
        EXPECT_EQ(entries[2].Int(2), 1000000);
        EXPECT_EQ(build.state.newSubjects, std::vector<std::string> { "Latin" });
        // New subjects aren't in this count; they're listed in newSubjects.
        EXPECT_EQ(build.state.subjectCount, 1);
    }
    {
        // The same heading with no known subject in the document is plain text on a surface.
        Build build({ Of(BoldLine("Latin")), Of(Line("")) });
        const auto& entries = build.Run();
        ASSERT_EQ(Kinds(entries), "11");
        EXPECT_TRUE(build.state.newSubjects.empty());
        ASSERT_EQ(build.state.notes.size(), 2u);
        EXPECT_EQ(build.state.notes[0], noSubjects);
        EXPECT_EQ(build.state.notes[1], kSurfaceNote);
    }
}

TEST(WordBuilder, PageBreaksEndThePageBetweenItems)
{
    // pageBreak ends the page after the paragraph's own text, breakBefore ends it ahead of the
    // paragraph. Each break shows as the three items 2, 8, 1.
    Paragraph breaking = Line("Front page");
    breaking.pageBreak = true;
    Paragraph after = BoldLine("Science");
    after.breakBefore = true;
    Build build({ Of(breaking), Of(after), Of(Fields("[forename]")) });
    const auto& entries = build.Run();
    // The front page's surface, its page break, then the break before the heading (an empty
    // surface isn't added).
    EXPECT_EQ(Kinds(entries), "11,2,8,1,2,8,1,0,6");
}

TEST(WordBuilder, APageBreakInASubjectsHeadingStartsTheSubjectOnANewPage)
{
    // Unlike the break in the front page's text above, a break inside a subject's heading comes
    // before the title, so that title and report box stay together.
    Paragraph heading = BoldLine("English");
    heading.pageBreak = true;
    Build build({ Of(Line("Front page")), Of(heading), Of(Fields("[forename]")) });
    EXPECT_EQ(Kinds(build.Run()), "11,2,8,1,0,6");
}

TEST(WordBuilder, HeaderAndFooterLinesJoinAlignedParagraphs)
{
    // Covers the joining rules at once: a line break inside a paragraph becomes a blank, blank
    // paragraphs are dropped, the others are trimmed and joined by three blanks, and alignments 1
    // and 2 become [c] and [r].
    Paragraph centred = Line("Oakfield\nPrimary");
    centred.align = 1;
    Paragraph right = Line("  [date] ");
    right.align = 2;
    EXPECT_EQ(HeaderFooterText({ Line("Report"), Line("  "), centred, right }),
        "Report   [c]Oakfield Primary   [r][date]");
    EXPECT_EQ(HeaderFooterText({ }), "");
}

TEST(WordBuilder, NewSubjectsGetTheirNumbersOrBecomePlainText)
{
    std::vector<Entry> entries;
    // NewSubjectEntries puts the subject in the field that belongs to the kind, so one call serves
    // titles, texts, boxes and grids.
    const auto add = [&](int kind, int frame, int subject) {
        entries.push_back(qm::layout::NewSubjectEntries(kind, frame, subject));
    };
    add(qm::page::kTitlePart, 1, 1000000);
    add(qm::page::kPreTextPart, 1, 1000000);
    add(qm::page::kReportPart, 1, 1000000);
    add(qm::page::kGridPart, 0, 1000000);
    add(qm::page::kTitlePart, 0, 1000001);
    add(qm::page::kReportPart, 2, 1000001);
    add(qm::page::kGridPart, 0, 1000001);
    add(qm::page::kGradesPart, 0, 1000001);
    add(qm::page::kPostTextPart, 0, 1000001);
    add(qm::page::kTitlePart, 0, 3);
    // Id 1000007 is place 7 in lists of two, which must not be read past their ends.
    add(qm::page::kTitlePart, 0, 1000007); // beyond the names
    // An id's place is the id less 1000000: Latin, place 0, got number 41; Greek, place 1, got 0
    // and so has no subject to point to.
    RemapNewSubjects(entries, { 41, 0 }, { "Latin", "Greek" });
    // Eleven items went in and nine come out. Greek's grid and grades are dropped, its title and
    // report box turn into pre texts (9), and its post text stays with subject 0.
    ASSERT_EQ(Kinds(entries), "0,9,6,12,9,9,10,0,9");
    EXPECT_EQ(entries[0].Int(2), 41);
    EXPECT_EQ(entries[1].Int(3), 41);
    EXPECT_EQ(entries[2].Int(2), 41);
    EXPECT_EQ(entries[3].Int(2), 41);
    EXPECT_EQ(entries[4].Text(2), "[b]Greek[/b]");
    EXPECT_EQ(entries[4].Int(3), 0);
    // The report box leaves blank lines in its place and keeps its frame, 2.
    EXPECT_EQ(entries[5].Text(2), "\r\n\r\n\r\n");
    EXPECT_EQ(entries[5].Int(1), 2);
    EXPECT_EQ(entries[6].Int(3), 0);
    // Subject 3 is one the school already had, so it passes through unchanged.
    EXPECT_EQ(entries[7].Int(2), 3);
    EXPECT_EQ(entries[8].Text(2), "[b][/b]");
}

// [SECTION] Whole imports from a package

std::string Paper(int width, int height)
{
    // The section properties come last in the body, which is where the reader takes the page
    // set-up from.
    return "<w:p><w:r><w:t>Hello</w:t></w:r></w:p><w:sectPr><w:pgSz w:w=\"" + std::to_string(width) + "\" w:h=\""
        + std::to_string(height) + "\"/></w:sectPr>";
}

TEST(WordImport, ThePaperIsFoundEitherWayRoundWithin3mm)
{
    // 16951 is 2990 in tenths of a millimetre, 20 more than A4's 2970 and within the 30 allowed.
    // The last case is far from each paper, so A4 is used and a note gives its size.
    const struct {
        int width, height; // twentieths of a point
        const char* paper;
        const char* note;
    } cases[] = {
        { 12240, 15840, "Letter", nullptr },  // 2159 x 2794
        { 11906, 16951, "A4", nullptr },      // 2100 x 2990
        { 16838, 11906, "A4", nullptr },      // landscape
        { 14173, 19843, "A4", "The document's paper (250 x 350 mm) isn't one a layout can be on (A4, A5, A3, "
                              "Letter, Legal), so its contents were placed on A4." },
    };
    for (const auto& c : cases) {
        Package package { { "word/document.xml", qm::test::DocumentXml(Paper(c.width, c.height)) } };
        ImportState state = Import(package, kSubjects, "Template", kGrades);
        EXPECT_EQ(state.error, "");
        EXPECT_EQ(state.paper, c.paper);
        // The paper's note comes ahead of the one about missing subjects, so the first note tells
        // which case this was.
        if (c.note)
            EXPECT_EQ(state.notes.front(), c.note);
        else
            EXPECT_EQ(state.notes.front(), "No subjects were found: add report boxes for them in the list.");
        EXPECT_EQ(state.notes.back(), kSurfaceNote);
    }
}

TEST(WordImport, TheNameIsTheDocumentsTitleElseTheFileName)
{
    const std::string document = qm::test::DocumentXml(Paper(11906, 16838));
    // A title is found at any depth and trimmed, and the first one wins. An empty title,
    // properties that can't be parsed and a missing part each fall back to the name passed in,
    // without refusing the document.
    const struct {
        const char* core;
        const char* name;
    } cases[] = {
        { "<cp:coreProperties xmlns:cp=\"c\" xmlns:dc=\"d\"><dc:creator>Me</dc:creator><x><dc:title>  Year 6 "
          "report </dc:title></x><dc:title>Second</dc:title></cp:coreProperties>",
            "Year 6 report" },
        { "<cp:coreProperties xmlns:cp=\"c\"><dc:title xmlns:dc=\"d\"></dc:title></cp:coreProperties>", "Template" },
        { "<cp:coreProperties><title>unclosed", "Template" },
        { nullptr, "Template" },
    };
    for (const auto& c : cases) {
        Package package { { "word/document.xml", document } };
        if (c.core)
            package["docProps/core.xml"] = c.core;
        EXPECT_EQ(Import(package, kSubjects, "Template", kGrades).name, c.name);
    }
}

TEST(WordImport, RefusalsAndEmptyDocumentsSayWhy)
{
    EXPECT_EQ(Import({ }, kSubjects, "x", kGrades).error,
        "It isn't a Word document (.docx): there's no word/document.xml in it.");
    // The document can be read but has no content. Fonts and notes are filled in even though an
    // error is set, so the error is what tells a caller that there is no layout.
    ImportState empty = Import({ { "word/document.xml", qm::test::DocumentXml("") } }, kSubjects, "x", kGrades);
    EXPECT_EQ(empty.error, "Nothing in the document could be made into a layout.");
    EXPECT_TRUE(empty.fontsKnown);
    EXPECT_EQ(empty.notes.back(), kSurfaceNote);
}

TEST(WordImport, HeaderAndFooterPartsBecomeLinesAndHeaderPicturesANote)
{
    const std::string body = "<w:p><w:r><w:t>Hello</w:t></w:r></w:p><w:sectPr>"
                             "<w:headerReference w:type=\"default\" r:id=\"h1\"/>"
                             "<w:headerReference w:type=\"first\" r:id=\"h2\"/>"
                             "<w:footerReference r:id=\"f1\"/></w:sectPr>";
    // The picture's id has no relationship in this package; the note about header pictures doesn't
    // depend on the image being found.
    const std::string picture
        = "<w:drawing><wp:inline><wp:extent cx=\"914400\" cy=\"914400\"/><a:graphic><a:graphicData><pic:pic "
          "xmlns:pic=\"p\"><pic:blipFill><a:blip r:embed=\"img\"/></pic:blipFill></pic:pic></a:graphicData>"
          "</a:graphic></wp:inline></w:drawing>";
    Package package {
        { "word/document.xml", qm::test::DocumentXml(body) },
        { "word/_rels/document.xml.rels",
            "<Relationships><Relationship Id=\"h1\" Target=\"header1.xml\"/><Relationship Id=\"h2\" "
            "Target=\"header2.xml\"/><Relationship Id=\"f1\" Target=\"footer1.xml\"/></Relationships>" },
        { "word/header1.xml",
            std::string("<w:hdr ") + qm::test::kWordNamespaces
                + "><w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>Oakfield</w:t></w:r><w:r>" + picture
                + "</w:r></w:p></w:hdr>" },
        { "word/header2.xml", std::string("<w:hdr ") + qm::test::kWordNamespaces
                + "><w:p><w:r><w:t>First page</w:t></w:r></w:p></w:hdr>" },
        { "word/footer1.xml", std::string("<w:ftr ") + qm::test::kWordNamespaces
                + "><w:p><w:pPr><w:jc w:val=\"right\"/></w:pPr><w:r><w:t>Page </w:t></w:r></w:p></w:ftr>" },
    };
    // The header of type "first" is passed over, so "First page" doesn't appear. The footer's
    // reference has no type and counts as the default one.
    ImportState state = Import(package, kSubjects, "x", kGrades);
    EXPECT_EQ(state.header, "[c]Oakfield");
    EXPECT_EQ(state.footer, "[r]Page");
    ASSERT_GE(state.notes.size(), 2u);
    EXPECT_EQ(state.notes.back(), "A picture in the Word header wasn't kept (the page header is a line of text): put "
                                  "it on a custom surface if each page needs it.");
}

// [SECTION] Real documents

TEST(WordImport, APandocDocumentOfHeadingsAndATickTable)
{
    qm::test::DocxFiles files;
    const std::string docx = files.FromMarkdown("# Spring Report\n\n"
                                                "## English\n\n"
                                                "Reading and writing this term:\n\n"
                                                "## Maths\n\n"
                                                "| Skill | Secure | Developing |\n"
                                                "|---|---|---|\n"
                                                "| Number | | |\n"
                                                "| Shape | X | |\n\n"
                                                "Class teacher's signature and the date it was signed\n");
    // The maker returns an empty string when it fails, and LastFailure() then says why.
    ASSERT_FALSE(docx.empty()) << files.LastFailure();
    ImportState state = Import(qm::test::UnpackDocx(docx), kSubjects, "spring", kGrades);
    ASSERT_EQ(state.error, "");
    // The document's title goes on a surface, English gets a title and box, Maths a title and
    // grid, and the signature line a last surface. The short line ending in a colon under English
    // is dropped as a label.
    EXPECT_EQ(Kinds(state.entries), "11,0,6,0,12,11");
    EXPECT_EQ(state.entries[1].Int(2), 3);
    EXPECT_EQ(state.entries[3].Int(2), 1);
    EXPECT_EQ(state.entries[4].Int(2), 1);
    const std::string front = state.entries[0].Text(3);
    EXPECT_NE(front.find(":Spring Report"), std::string::npos) << front;
    EXPECT_NE(state.entries[4].Text(5).find("Number\t~!6\t~!6"), std::string::npos) << state.entries[4].Text(5);
    EXPECT_EQ(state.subjectCount, 2);
    EXPECT_TRUE(state.headingFont.bold);
    EXPECT_EQ(state.notes.back(), kSurfaceNote);
}

TEST(WordImport, APythonDocxDocumentOfHeadingStylesAndMergeFields)
{
    qm::test::DocxFiles files;
    const std::string docx = files.FromPythonDocx(R"(
from docx.oxml import OxmlElement
from docx.oxml.ns import qn
d = Document()
d.core_properties.title = 'Summer reports'
def field(paragraph, name):
    f = OxmlElement('w:fldSimple')
    f.set(qn('w:instr'), ' MERGEFIELD ' + name + ' ')
    r = OxmlElement('w:r')
    t = OxmlElement('w:t')
    t.text = '\u00ab' + name + '\u00bb'
    r.append(t)
    f.append(r)
    paragraph._p.append(f)
d.add_heading('Science comments', level=2)
field(d.add_paragraph(), 'Forename')
d.add_heading('Latin', level=2)
d.add_paragraph('')
field(d.add_paragraph(), 'House')
d.save(path)
)");
    ASSERT_FALSE(docx.empty()) << files.LastFailure();
    ImportState state = Import(qm::test::UnpackDocx(docx), kSubjects, "summer", kGrades);
    ASSERT_EQ(state.error, "");
    // The document's own title wins over the "summer" passed as the file's name.
    EXPECT_EQ(state.name, "Summer reports");
    ASSERT_EQ(Kinds(state.entries), "0,6,0,6");
    // "Science comments" finds Science once its suffix is dropped, and having one known subject is
    // what lets Latin become a new one.
    EXPECT_EQ(state.entries[0].Int(2), 4);
    EXPECT_EQ(state.entries[1].Text(5), "[forename]");
    EXPECT_EQ(state.entries[2].Int(2), 1000000);
    EXPECT_EQ(state.newSubjects, std::vector<std::string> { "Latin" });
    ASSERT_FALSE(state.notes.empty());
    // House is no field the layout knows, so it's named in a note, while Forename became
    // [forename] without one.
    EXPECT_EQ(state.notes.front(), "Merge fields with no Quillmark equivalent were kept as written: House.");
}

}
