// The demonstration school's header and class.
#include "school/demo_school.h"

#include "page/grid_cell.h"

#include <gtest/gtest.h>

namespace {

using namespace qm;

TEST(DemoSchool, Header)
{
    const SchoolInfo school = demo::MakeSchool();
    EXPECT_EQ(school.code, "Demonstration school");
    ASSERT_EQ(school.teachers.size(), 5u);
    for (size_t i = 0; i < school.teachers.size(); ++i)
        EXPECT_EQ(school.teachers[i].administrator, i == 0);
    EXPECT_EQ(school.headName, school.teachers[0].fullName);
    EXPECT_EQ(school.deputyName, school.teachers[2].fullName);
    EXPECT_EQ(school.reportSets, (std::vector<std::string> { "Summer 2027", "Spring 2027", "Winter 2026" }));
}

TEST(DemoSchool, Sections)
{
    const ClassData data = demo::MakeClassData();
    ASSERT_EQ(data.pupils.size(), 24u);
    ASSERT_EQ(data.layout.sections.size(), 7u);
    int genders[3] = {};
    int knownAs = 0;
    for (const Pupil& pupil : data.pupils) {
        ++genders[pupil.gender];
        knownAs += !pupil.knownAs.empty();
    }
    EXPECT_EQ(genders[0], 10);
    EXPECT_EQ(genders[1], 12);
    EXPECT_EQ(genders[2], 2);
    EXPECT_EQ(knownAs, 5);
    for (size_t i = 1; i < data.pupils.size(); ++i)
        EXPECT_LT(data.pupils[i - 1].surname, data.pupils[i].surname);

    struct Case {
        int pupil;
        int subject;
        int state;
        int assessment;
        bool text;
    } cases[] = {
        { 0, 0, kFinished, 0, true },
        { 0, 1, kFinished, 1, true },
        { 0, 2, kStarted, -1, true },
        { 0, 3, kNotStarted, -1, false },
        { 0, 4, kFinished, 1, true },
        { 1, 0, kStarted, -1, true },
        { 1, 1, kFinished, 2, true },
        { 1, 2, kFinished, 0, true },
        { 1, 3, kStarted, -1, false },
        { 1, 4, kNotStarted, -1, false },
        { 2, 0, kFinished, 2, true },
        { 2, 1, kStarted, -1, true },
        { 2, 3, kNotStarted, -1, false },
    };
    for (const Case& c : cases) {
        const Section& section = data.reports[size_t(c.pupil)].sections[size_t(c.subject)];
        EXPECT_EQ(section.state, c.state) << c.pupil << " " << c.subject;
        EXPECT_EQ(section.assessment, c.assessment) << c.pupil << " " << c.subject;
        EXPECT_EQ(!section.text.empty(), c.text) << c.pupil << " " << c.subject;
        EXPECT_FALSE(section.IsChanged() && c.state == kNotStarted);
    }
    const Section& behaviour = data.reports[0].sections[5];
    const Section& qualities = data.reports[0].sections[6];
    EXPECT_EQ(grid::ParseRows(behaviour.text).size(), 5u);
    EXPECT_EQ(grid::ParseRows(behaviour.text)[0].size(), 5u);
    EXPECT_EQ(grid::ParseRows(qualities.text).size(), 7u);
    EXPECT_EQ(grid::ParseRows(qualities.text)[6][0], "Target");
    EXPECT_FALSE(behaviour.IsChanged());
    EXPECT_EQ(demo::MakeClassData().reports[7].sections[2].text, data.reports[7].sections[2].text);
}

}
