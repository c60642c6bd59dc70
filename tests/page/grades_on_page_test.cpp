// Grades on the page: grades boxes in rows and across, their value boxes and grade zones, the
// "No grades" line, the section a grades box takes its values from, and the one-line summary
// of a grades tag, alone and in a report's text. Measured with fixed figures.
#include "page/composer.h"

#include "support/fixed_metrics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qm::page;
using qm::test::FixedMetrics;

// Leaves the fields it does not set at their defaults. For a grades part, the tests below use text
// as the list of grades to show and size 1 to set the grades across instead of in rows.
Part PartOf(std::int32_t kind, std::int32_t subject = 0, std::string text = {}, std::int32_t size = 0)
{
    Part part;
    part.kind = kind;
    part.subject = subject;
    part.text = std::move(text);
    part.size = size;
    return part;
}

// The grades font at 5 points: 20 per em, 10 a byte, a line (H) 25 high.
struct GradesOnPage : ::testing::Test {
    Style style;
    // Part 0 is the report and part 1 the grades box. They share subject 4, which ties the grades
    // box to the report that sections[0] belongs to.
    std::vector<Part> parts { PartOf(kReportPart, 4), PartOf(kGradesPart, 4) };
    std::vector<qm::Section> sections { qm::Section {} };
    qm::Pupil pupil;
    Input input;
    FixedMetrics metrics;
    std::vector<Piece> pieces;

    GradesOnPage()
    {
        style.fonts[kGradesFont].size = 5;
        style.fonts[kGradesFont].colour = 0x123456;
        style.fonts[kReportFont].size = 5;
        // A list with commas holds choices that a stored number picks from, counted from 0. A "$"
        // stands for the stored value itself.
        style.grades = { { true, "Effort", "Poor,Fair,Good" }, { true, "Attainment", "$/10" } };
        // One value per grade, in the order of style.grades: "2" prints as "Good" and "7" as
        // "7/10".
        sections[0].grade = "2,7";
        // The input holds pointers to the fixture's own members, so a test can change or reassign
        // style, parts and sections after this and the next run works from the new contents.
        input.style = &style;
        input.parts = &parts;
        input.sections = &sections;
        input.onScreen = true;
        pupil.forename = "Ann";
        input.context.pupil = &pupil;
    }

    // Lays the grades box (part 1) out between left and right; the box sits at y 500.
    float Run(Box& box, float left, float right, bool withSink = true)
    {
        // Emptied first, so that the checks after a run see that run's pieces and none from an
        // earlier one.
        pieces.clear();
        box.kind = kGradesPart;
        box.part = 1;
        box.y = 500;
        // A new composer for each run, so changes a test makes to the style or the input between
        // runs are taken into account.
        Composer composer(input, style, metrics);
        PieceSink sink { &pieces, nullptr, 1, 0 };
        // Without a sink the box is only measured; the height comes back either way.
        return composer.LayOutGrades(box, left, right, withSink ? &sink : nullptr);
    }

    // Keeps the order in which the pieces were drawn. The pointers lead into pieces, so they must
    // not be used after the next Run, which clears it.
    std::vector<const Piece*> OfKind(std::uint8_t kind) const
    {
        std::vector<const Piece*> found;
        for (const Piece& piece : pieces) {
            if (piece.kind == kind)
                found.push_back(&piece);
        }
        return found;
    }

    // Labels are drawn in the bold font and values in the plain one, both of the grades font's
    // family.
    int BoldFont() { return metrics.FindFont(style.fonts[kGradesFont].family, true, false); }
    int PlainFont() { return metrics.FindFont(style.fonts[kGradesFont].family, false, false); }
};

struct Text {
    std::string text;
    float x;
    float y;
    std::uint32_t colour;
};

// Compares in drawing order and exactly. Exact floats work here because the fixed figures give
// positions that a float holds without rounding.
void ExpectTexts(const std::vector<const Piece*>& got, const std::vector<Text>& expected, const char* what)
{
    // A wrong count leaves this helper before the loop can index past the shorter list. It does
    // not end the test that called it.
    ASSERT_EQ(got.size(), expected.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(got[i]->text, expected[i].text) << what << " #" << i;
        EXPECT_EQ(got[i]->x, expected[i].x) << what << " #" << i;
        EXPECT_EQ(got[i]->y, expected[i].y) << what << " #" << i;
        EXPECT_EQ(got[i]->colour, expected[i].colour) << what << " #" << i;
    }
}

TEST_F(GradesOnPage, RowsLineTheValueBoxesUpAfterTheWidestLabel)
{
    // "Satisfactory" (120) is wider than every choice and value: value boxes are 144 wide.
    // The widest label, "Attainment" (100), puts them at 12 + 100 + 30.
    Box box;
    // 12 above the rows, then 41 for each: a line of 25 and 16 between lines. Two rows make 94.
    EXPECT_EQ(Run(box, 0, 1000), 12 + 2 * (25 + 16));
    // Each row gives its label, then its value. The value's text starts 12 inside its box, so 142
    // + 12 = 154, and the second row is at 12 + 41 = 53.
    ExpectTexts(OfKind(kTextPiece),
        { { "Effort", 12, 12, 0x123456 }, { "Good", 154, 12, 0x123456 }, { "Attainment", 12, 53, 0x123456 },
            { "7/10", 154, 53, 0x123456 } },
        "rows");
    std::vector<const Piece*> texts = OfKind(kTextPiece);
    EXPECT_EQ(texts[0]->font, BoldFont());
    EXPECT_EQ(texts[1]->font, PlainFont());
    EXPECT_EQ(texts[1]->scale, 20);
    std::vector<const Piece*> outlines = OfKind(kRectanglePiece);
    ASSERT_EQ(outlines.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(outlines[i]->x, 142);
        // The outline starts 4 above the text and ends 4 below it: tops at 8 and 49, and a height
        // of 4 + 25 + 4 = 33.
        EXPECT_EQ(outlines[i]->y, 12 + 41 * static_cast<float>(i) - 4);
        EXPECT_EQ(outlines[i]->a, 144);
        EXPECT_EQ(outlines[i]->b, 33);
        EXPECT_EQ(outlines[i]->thickness, 2.0f);
        EXPECT_EQ(outlines[i]->colour, 0x404040u);
    }
    // The grade zones are on the page: the box's y is added.
    ASSERT_EQ(box.gradeZones.size(), 2u);
    EXPECT_EQ(box.gradeZones[1].x, 142);
    EXPECT_EQ(box.gradeZones[1].y, 500 + 53 - 4);
    EXPECT_EQ(box.gradeZones[1].width, 144);
    EXPECT_EQ(box.gradeZones[1].height, 33);
    // The zone carries the index of its grade in the school's list, here 1 for "Attainment".
    EXPECT_EQ(box.gradeZones[1].grade, 1);
}

TEST_F(GradesOnPage, ValueBoxesAndLabelsInNarrowBoxesAndWithLongChoices)
{
    // The widths follow from 10 a byte and 12 of padding at each side. "Outstanding work" is 160 +
    // 24 = 184. With the right edge at 100, the boxes can reach 88; starting no further left than
    // 12, they shrink to 88 - 12 = 76.
    struct Case {
        const char* what;
        const char* effort;
        float right;
        float valueX;
        float valueWidth;
    } const cases[] = {
        // A choice wider than "Satisfactory" widens every value box: "Outstanding work" is 160.
        { "long choice", "Poor,Outstanding work,Good", 1000, 142, 184 },
        // The value boxes move left to fit (R - B), but never before the labels' start.
        { "narrow", "Poor,Fair,Good", 250, 238 - 144, 144 },
        { "narrower than a value box", "Poor,Fair,Good", 100, 12, 76 },
    };
    for (const Case& c : cases) {
        // Only the first grade's choices change, yet they set the width for both rows, since the
        // value boxes of a grades box share one width.
        style.grades[0].values = c.effort;
        Box box;
        Run(box, 0, c.right);
        std::vector<const Piece*> outlines = OfKind(kRectanglePiece);
        ASSERT_EQ(outlines.size(), 2u) << c.what;
        EXPECT_EQ(outlines[0]->x, c.valueX) << c.what;
        EXPECT_EQ(outlines[0]->a, c.valueWidth) << c.what;
        EXPECT_EQ(box.gradeZones[0].width, c.valueWidth) << c.what;
    }
}

TEST_F(GradesOnPage, AcrossWrapsWhatDoesNotFitOntoTheNextLine)
{
    style.grades.push_back({ true, "Homework", "A,B" });
    // Size 1 sets the grades across, where labels take a colon and each value box follows its own
    // label instead of a shared column.
    parts[1].size = 1;
    sections[0].grade = "2,7,1";
    // Effort: 80 + 144, then 30; Attainment: 120 + 144 ends at 530; Homework would end at 804.
    Box box;
    // The last line's text is at 53 and 25 high; its outline reaches 4 lower, and 12 is left
    // below: 94 in all.
    EXPECT_EQ(Run(box, 0, 600), 12 + 53 + 25 + 4);
    // "Effort:" is 70 and a gap of 10 follows, so its box runs from 92 to 236 with text at 104.
    // After 30 more, "Attainment:" starts at 266. "Homework:" would end beyond 600 - 12 = 588, so
    // it starts again at 12, one line of 41 lower.
    ExpectTexts(OfKind(kTextPiece),
        { { "Effort:", 12, 12, 0x123456 }, { "Good", 104, 12, 0x123456 }, { "Attainment:", 266, 12, 0x123456 },
            { "7/10", 398, 12, 0x123456 }, { "Homework:", 12, 53, 0x123456 }, { "B", 124, 53, 0x123456 } },
        "across");
    ASSERT_EQ(box.gradeZones.size(), 3u);
    // 12 for the left padding, 90 for "Homework:" and the gap of 10.
    EXPECT_EQ(box.gradeZones[2].x, 112);
    EXPECT_EQ(box.gradeZones[2].y, 500 + 53 - 4);
    EXPECT_EQ(box.gradeZones[2].width, 144);

    // A first item never wraps, however narrow the box.
    Box narrow;
    // One grade to a line: the lines are at 12, 53 and 94, which makes 94 + 25 + 4 + 12 = 135. Had
    // the first grade wrapped too, there would be an empty line on top.
    EXPECT_EQ(Run(narrow, 0, 100), 12 + 12 + 2 * 41 + 25 + 4);
    ASSERT_EQ(narrow.gradeZones.size(), 3u);
    EXPECT_EQ(narrow.gradeZones[0].y, 500 + 12 - 4);
}

TEST_F(GradesOnPage, NoSchoolGradesShowAMessageOnScreenOnly)
{
    style.grades.clear();
    for (bool onScreen : { true, false }) {
        input.onScreen = onScreen;
        Box box;
        // The height is one line and 12 above and below, 49, in both modes, so the layout does not
        // shift between screen and print even though print draws nothing.
        EXPECT_EQ(Run(box, 100, 1000), 25 + 24) << onScreen;
        if (onScreen) {
            ExpectTexts(OfKind(kTextPiece),
                { { "No grades: the school's grades are set in School details.", 112, 12, 0x404040 } }, "screen");
        } else {
            EXPECT_TRUE(pieces.empty());
        }
        EXPECT_TRUE(box.gradeZones.empty());
    }
}

TEST_F(GradesOnPage, EmptyValuesHiddenNamesAndPrint)
{
    // The part of a name before ";" is the label. Here it is blank, so no label is drawn, but the
    // value stays in the column that "Attainment" sets.
    style.grades[0].name = " ;Private";
    // Only the first grade has a value; the second is missing and counts as empty.
    sections[0].grade = "1";
    Box screen;
    Run(screen, 0, 1000);
    // No label, but the value still shows; the empty value shows "-" on screen.
    ExpectTexts(OfKind(kTextPiece),
        { { "Fair", 154, 12, 0x123456 }, { "Attainment", 12, 53, 0x123456 }, { "-", 154, 53, 0x404040 } },
        "screen");

    input.onScreen = false;
    Box print;
    Run(print, 0, 1000);
    // Print leaves out the "-" as well as the outlines and zones, while the other texts stay where
    // they were on screen.
    ExpectTexts(OfKind(kTextPiece), { { "Fair", 154, 12, 0x123456 }, { "Attainment", 12, 53, 0x123456 } }, "print");
    EXPECT_TRUE(OfKind(kRectanglePiece).empty());
    EXPECT_TRUE(print.gradeZones.empty());

    // Places kept in print record the zones, and a read-only screen greys the text.
    input.keepPlaces = true;
    // Still in print mode: the zones come from keepPlaces alone.
    Box kept;
    Run(kept, 0, 1000);
    EXPECT_EQ(kept.gradeZones.size(), 2u);
    input.onScreen = true;
    input.readOnly = true;
    Box greyed;
    Run(greyed, 0, 1000);
    // The first text is the value "Fair", as the first grade has no label.
    EXPECT_EQ(OfKind(kTextPiece)[0]->colour, Grey(0x123456));
}

TEST_F(GradesOnPage, ZonesOnlyWithASinkAndForBoxesShownToTheTeacher)
{
    Box box;
    // A made-up zone standing for an earlier drawing, to show which runs leave it and which
    // replace it.
    box.gradeZones.push_back({ 1, 2, 3, 4, 9 });
    Run(box, 0, 1000, false);
    ASSERT_EQ(box.gradeZones.size(), 1u); // measuring leaves the zones of the last drawing
    Run(box, 0, 1000);
    EXPECT_EQ(box.gradeZones.size(), 2u); // drawing again starts them afresh
    Box hidden;
    // A hidden box gets neither outlines nor zones, even on an editable screen.
    hidden.hidden = true;
    Run(hidden, 0, 1000);
    EXPECT_TRUE(hidden.gradeZones.empty());
    EXPECT_TRUE(OfKind(kRectanglePiece).empty());

    // Run would set the part, so the composer is called directly here and pieces has to be cleared
    // by hand. A box without a part takes no height and draws nothing.
    Box noPart;
    noPart.kind = kGradesPart;
    Composer composer(input, style, metrics);
    PieceSink sink { &pieces, nullptr, 1, 0 };
    pieces.clear();
    EXPECT_EQ(composer.LayOutGrades(noPart, 0, 1000, &sink), 0);
    EXPECT_TRUE(pieces.empty());
}

TEST_F(GradesOnPage, TheItemListChoosesAndOrdersTheGrades)
{
    // Indices into the school's grades: "Attainment" comes first, then "Effort". 7 is past the two
    // grades there are and adds no row, so the height is still that of two rows.
    parts[1].text = "1,0,7";
    Box box;
    EXPECT_EQ(Run(box, 0, 1000), 12 + 2 * 41);
    ASSERT_EQ(box.gradeZones.size(), 2u);
    // Zones follow the order shown, but their grade stays the index in the school's list, so a
    // click on the first row still means grade 1.
    EXPECT_EQ(box.gradeZones[0].grade, 1);
    EXPECT_EQ(box.gradeZones[1].grade, 0);
}

TEST_F(GradesOnPage, TheSectionAGradesBoxTakesItsValuesFrom)
{
    // Sections belong to the report and grid parts in order: parts 0, 1 and 2 have sections 0, 1
    // and 2. The grades boxes, parts 3 to 5, look for subjects 3, 9 and 2.
    parts = { PartOf(kReportPart, 1), PartOf(kGridPart, 2), PartOf(kReportPart, 3), PartOf(kGradesPart, 3),
        PartOf(kGradesPart, 9), PartOf(kGradesPart, 2) };
    sections = { qm::Section {}, qm::Section {}, qm::Section {} };
    sections[0].grade = "0";
    sections[1].grade = "1";
    sections[2].grade = "2";
    // A section within range wins over the subject: part 3 with section 0 gives "0", though its
    // subject leads to section 2. With -1 or 7 the subject decides, and a match whose section does
    // not exist gives an empty text.
    struct Case {
        const char* what;
        std::int32_t part;
        std::int32_t section;
        size_t sectionCount;
        const char* expected;
    } const cases[] = {
        { "its own section", 3, 0, 3, "0" },
        { "the second report of its subject", 3, -1, 3, "2" },
        { "a grid of its subject counts", 5, -1, 3, "1" },
        { "no report of its subject", 4, -1, 3, "" },
        { "the matching section is missing", 3, -1, 2, "" },
        { "a section number out of range looks for its subject", 5, 7, 3, "1" },
        { "no part", -1, -1, 3, "" },
    };
    for (const Case& c : cases) {
        std::vector<qm::Section> some(sections.begin(), sections.begin() + static_cast<long>(c.sectionCount));
        // This copy lasts for one pass of the loop, so input.sections must be pointed elsewhere
        // before it is used again, as happens after the loop.
        input.sections = &some;
        Composer composer(input, style, metrics);
        Box box;
        box.part = c.part;
        box.section = c.section;
        EXPECT_EQ(composer.SectionGrades(box), c.expected) << c.what;
    }
    input.sections = nullptr;
    Composer composer(input, style, metrics);
    Box box;
    box.part = 3;
    EXPECT_EQ(composer.SectionGrades(box), "");
}

TEST_F(GradesOnPage, TheSecondReportsGradesShowInAGradesBoxOfItsSubject)
{
    parts = { PartOf(kReportPart, 1), PartOf(kReportPart, 2), PartOf(kGradesPart, 2) };
    sections = { qm::Section {}, qm::Section {} };
    // The two sections hold different values, so the texts show which was used: "1,9" gives "Fair"
    // and "9/10", while "0,1" would give "Poor" and "1/10".
    sections[0].grade = "0,1";
    sections[1].grade = "1,9";
    input.onScreen = false;
    Document document = LayOut(input, metrics);
    ASSERT_EQ(document.boxes.size(), 3u);
    std::vector<std::string> texts;
    for (const Piece& piece : document.pages.at(0).pieces) {
        // Pieces name their box by its index in document.boxes; 2 is the grades box here, which
        // keeps the reports' texts out.
        if (piece.kind == kTextPiece && piece.box == 2)
            texts.push_back(piece.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string> { "Effort", "Fair", "Attainment", "9/10" }));
    EXPECT_EQ(document.boxes[2].height, 12 + 2 * 41);
}

TEST_F(GradesOnPage, ZonesOfALaidOutReportAreOnItsPage)
{
    input.onScreen = true;
    Document document = LayOut(input, metrics);
    ASSERT_EQ(document.boxes.size(), 2u);
    const Box& grades = document.boxes[1];
    ASSERT_EQ(grades.gradeZones.size(), 2u);
    // The same offsets as when the box is laid out alone: 4 above the first text line, and 142
    // from where the box's text begins rather than from the page's edge.
    EXPECT_EQ(grades.gradeZones[0].y, grades.y + 12 - 4);
    EXPECT_EQ(grades.gradeZones[0].x, grades.textLeft + 142);
}

TEST_F(GradesOnPage, Summary)
{
    // In a tag, the fields after "grades" are defaults, one per grade in order. "grades,0" with
    // ",7" takes "Poor" from the default and 7 from the values. A grade with neither is left out,
    // but one whose number picks no choice keeps its label with nothing after it.
    struct Case {
        const char* what;
        const char* tag;
        const char* values;
        const char* expected;
    } const cases[] = {
        { "both values", "grades", "2,7", "Effort:Good   Attainment:7/10" },
        { "no values and no defaults", "grades", "", "" },
        { "defaults for missing values", "grades, 1 ,5", "", "Effort:Fair   Attainment:5/10" },
        { "a default for one", "grades,0", ",7", "Effort:Poor   Attainment:7/10" },
        { "a value comes before its default", "grades,0,3", "2,7", "Effort:Good   Attainment:7/10" },
        { "\"!\" leaves a grade out even with a value", "grades,!", "2,7", "Attainment:7/10" },
        { "\"!\" for the second", "grades,,!", "2,7", "Effort:Good" },
        { "a number past the choices", "grades", "9,7", "Effort:   Attainment:7/10" },
        { "a huge number", "grades", "99999999999,", "Effort:" },
        { "a negative number", "grades", "-1", "Effort:" },
        { "a value is read as it stands", "grades", " 1, 8 ", "Effort:Fair   Attainment: 8 /10" },
    };
    Composer composer(input, style, metrics);
    for (const Case& c : cases)
        EXPECT_EQ(composer.GradesSummary(c.tag, c.values), c.expected) << c.what;

    // Grades that are off or have no values are left out; a ";" name prints only the value.
    style.grades = { { false, "Off", "A,B" }, { true, "Blank", "  " }, { true, ";Quiet", "X, Y ,Z" },
        { true, "Last", "1,2" } };
    Composer other(input, style, metrics);
    // Values are matched by place in the full list, including the grades left out: the third
    // value, 1, picks "Y" and the fourth, 0, picks "1". The comparison is exact, blanks between
    // the items included.
    EXPECT_EQ(other.GradesSummary("grades", "1,1,1,0"), "Y    Last:1");
}

TEST_F(GradesOnPage, ATagInAReportWritesTheSummaryInTheGradesFont)
{
    style.fonts[kGradesFont].size = 4; // a line of 20 in a report line of 25: 2.5 lower
    // The empty first field gives no default for "Effort", which has its value 1; "Attainment" has
    // no value and takes 4.
    sections[0].text = "Marks [grades,,4]";
    sections[0].grade = "1";
    input.onScreen = false;
    Document document = LayOut(input, metrics);
    const Piece* summary = nullptr;
    const Piece* word = nullptr;
    for (const Piece& piece : document.pages.at(0).pieces) {
        // The whole summary is one piece, which tells it apart from the grades box on the same
        // page, where labels and values are separate pieces.
        if (piece.kind == kTextPiece && piece.text == "Effort:Fair   Attainment:4/10")
            summary = &piece;
        if (piece.kind == kTextPiece && piece.text == "Marks")
            word = &piece;
    }
    ASSERT_NE(summary, nullptr);
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(summary->colour, 0x123456u);
    EXPECT_EQ(summary->scale, 16);
    EXPECT_EQ(summary->font, PlainFont());
    // The smaller line is centred in the report's line: (25 - 20) / 2 = 2.5.
    EXPECT_EQ(summary->y, word->y + 2.5f);
    // Six bytes at the report font's 10 each; that font is still at size 5.
    EXPECT_EQ(summary->x, word->x + 60); // after "Marks" and the blank before the tag
}

}
