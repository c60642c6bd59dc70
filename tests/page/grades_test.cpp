// Grades: the school's grades text, choices, what a stored value prints as, comma fields and
// the grades a Grades item shows.
#include "page/grades.h"

#include "school/class_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qm;
using page::Grade;

TEST(Grades, ReadFromTheSchoolsText)
{
    struct Expected {
        bool on;
        const char* name;
        const char* values;
    };
    struct Case {
        const char* text;
        std::vector<Expected> grades;
    } const cases[] = {
        { "", {} },
        { "1Effort=Poor,Fair,Good\r0Attainment=$%\r",
            { { true, "Effort", "Poor,Fair,Good" }, { false, "Attainment", "$%" } } },
        // A final empty line adds nothing; CR LF leaves an empty record between the lines.
        { "1Effort=Poor,Fair,Good\r\n1Attainment=$%\r\n",
            { { true, "Effort", "Poor,Fair,Good" }, { false, "", "" }, { true, "Attainment", "$%" } } },
        // Any flag but "1" is off, and is never part of the name.
        { "0Effort=A,B\rxHomework=C,D", { { false, "Effort", "A,B" }, { false, "Homework", "C,D" } } },
        // No "=": all values; "=" first: no name; only the first "=" cuts; nothing is trimmed.
        { "1A,B\r1=C\r1 Key = a=b ", { { true, "", "A,B" }, { true, "", "C" }, { true, " Key ", " a=b " } } },
        // Only the records that are off and empty at the end are dropped.
        { "0\r1Effort=A\r0Name=\r0\r\r", { { false, "", "" }, { true, "Effort", "A" } } },
        { "0Name=\r", {} },
        { "1\r", { { true, "", "" } } },
    };
    for (const Case& c : cases) {
        const std::vector<Grade> grades = ParseKeyValueLines(c.text);
        ASSERT_EQ(grades.size(), c.grades.size()) << c.text;
        for (size_t i = 0; i < grades.size(); ++i) {
            EXPECT_EQ(grades[i].on, c.grades[i].on) << c.text << " #" << i;
            EXPECT_EQ(grades[i].name, c.grades[i].name) << c.text << " #" << i;
            EXPECT_EQ(grades[i].values, c.grades[i].values) << c.text << " #" << i;
        }
    }
}

TEST(Grades, ChoicesAndWhatValuesPrint)
{
    const Grade effort { true, "Effort", " Poor , Fair,Good " };
    EXPECT_EQ(layout::ChoiceList(effort), (std::vector<std::string> { "Poor", "Fair", "Good" }));
    EXPECT_EQ(layout::ChoiceList({ true, "Gaps", "A,,C" }), (std::vector<std::string> { "A", "", "C" }));
    EXPECT_EQ(layout::ChoiceList({ true, "Pattern", "A,$,C" }), std::vector<std::string> {});
    EXPECT_EQ(layout::ChoiceList({ true, "Blank", " \t " }), std::vector<std::string> {});
    EXPECT_EQ(layout::ChoiceList({ true, "One", "Only" }), std::vector<std::string> { "Only" });

    struct Case {
        Grade grade;
        const char* value;
        const char* printed;
    } const cases[] = {
        { effort, "0", "Poor" },
        { effort, "1", "Fair" },
        { effort, " 2", "Good" },
        { effort, "3", "" },
        { effort, "-1", "" },
        { effort, "", "" },
        { effort, " \t", "" },
        { effort, "x", "Poor" },    // not a number: the first choice
        { effort, "1st", "Fair" },  // the leading number
        { { true, "Gaps", "A,,C" }, "2", "C" },
        { { true, "Gaps", "A,,C" }, "1", "" },
        { { true, "Score", "$/20" }, "15", "15/20" },
        { { true, "Score", "$/20" }, " 15 ", " 15 /20" }, // the value as given
        { { true, "Two", "$ of $" }, "3", "3 of $" },
        { { true, "Score", "$/20" }, "", "" },
        { { true, "Blank", "  " }, "0", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout::ChoiceText(c.grade, c.value), c.printed) << c.grade.values << " / '" << c.value << "'";
}

TEST(Grades, CommaFields)
{
    const char* const list = "3, 1,,2";
    EXPECT_EQ(CommaField(list, 0), "3");
    EXPECT_EQ(CommaField(list, 1), "1");
    EXPECT_EQ(CommaField(list, 2), "");
    EXPECT_EQ(CommaField(list, 3), "2");
    EXPECT_EQ(CommaField(list, 4), "");
    EXPECT_EQ(CommaField(list, -1), "");
    EXPECT_EQ(CommaField("", 0), "");
    EXPECT_EQ(CommaField(" \tx\r\n", 0), "x");
}

TEST(Grades, GradesShownByAGradesItem)
{
    std::vector<Grade> school = {
        { true, "Effort", "Poor,Fair,Good" },
        { false, "Homework", "A,B" },
        { true, "Attainment", "$%" },
        { true, "Empty", " " },
        { true, "Behaviour", "1,2,3" },
    };
    struct Case {
        const char* list;
        std::vector<int> shown;
    } const cases[] = {
        { "2,0,9", { 2, 0 } },
        { "", { 0, 2, 4 } },
        { " \t", { 0, 2, 4 } },
        { "1, 1 ,,-1,4,x", { 1, 1, 4, 0 } }, // repeats kept; a non-number reads 0
        { ",,", {} },
        { "5", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(layout::ChoiceIndices(school, c.list), c.shown) << '"' << c.list << '"';
    EXPECT_EQ(layout::ChoiceIndices({}, ""), std::vector<int> {});
    EXPECT_EQ(layout::ChoiceIndices({}, "0"), std::vector<int> {});
}

TEST(Grades, AnUngradedSectionPrintsNoGrade)
{
    // A section nobody has graded holds no values: it prints nothing, not the first choice
    // of each grade. The server's records and the files on this computer leave it empty too.
    const Section section;
    EXPECT_EQ(section.grade, "");
    const Grade effort { true, "Effort", "Poor,Fair,Good" };
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(layout::ChoiceText(effort, CommaField(section.grade, k)), "") << k;
    // A section graded in a later grade only keeps the earlier ones unset.
    EXPECT_EQ(layout::ChoiceText(effort, CommaField(",,2", 0)), "");
    EXPECT_EQ(layout::ChoiceText(effort, CommaField(",,2", 2)), "Good");
}

}
