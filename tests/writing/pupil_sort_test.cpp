// The names of the pupils list's sort orders, and stored values outside the fourteen.

#include "writing/pupil_sort.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

using namespace qm;

// Runs one table of stored sort values through PupilSortName and ClampPupilSort, so that the label
// shown and the number kept agree for values in range and beyond either end.
TEST(PupilSort, EachOrderHasItsName)
{
    struct Case {
        // Orders come in pairs, the even one forename first and the odd one surname first: 12 and
        // 13 are both Year.
        int sort;
        const char* name;
    } cases[] = {
        { 0, "Forename, Surname" },
        { 1, "Surname, Forename" },
        { 2, "Reading, then forename, surname" },
        { 3, "Reading, then surname, forename" },
        { 4, "Writing, then forename, surname" },
        { 5, "Writing, then surname, forename" },
        { 6, "Spelling, then forename, surname" },
        { 7, "Spelling, then surname, forename" },
        { 8, "Mathematics, then forename, surname" },
        { 9, "Mathematics, then surname, forename" },
        { 10, "Class, then forename, surname" },
        { 11, "Class, then surname, forename" },
        { 12, "Year, then forename, surname" },
        { 13, "Year, then surname, forename" },
        // Outside the fourteen: the nearer end.
        { 14, "Year, then surname, forename" },
        { INT_MAX, "Year, then surname, forename" },
        { -1, "Forename, Surname" },
        { INT_MIN, "Forename, Surname" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PupilSortName(c.sort), c.name) << c.sort;
        // The expected number is worked out here, apart from the names: -1 gives 0, 13 stays 13
        // and 14 gives 13. A failure prints the sort value, and the loop goes on to the remaining
        // rows.
        EXPECT_EQ(ClampPupilSort(c.sort), c.sort < 0 ? 0 : c.sort > 13 ? 13 : c.sort) << c.sort;
    }
}

}
