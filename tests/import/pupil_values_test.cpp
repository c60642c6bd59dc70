// The date reader of pupil records: the ways people write a date, two-digit years, and what
// isn't a date.

#include "import/pupil_values.h"

#include <gtest/gtest.h>

namespace {

TEST(ParseDate, ReadsDatesAsPeopleWriteThem)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        { "21/03/2018", "2018-03-21" },
        { "21.3.18", "2018-03-21" },
        { "21-Mar-2018", "2018-03-21" },
        { "21 March 2018", "2018-03-21" },
        { "2018-03-21", "2018-03-21" },
        { "  2018-03-21 00:00:00", "2018-03-21" },
        { "21 sep 2018", "2018-09-21" },
        { "3/4/61", "1961-04-03" },
        { "3/4/60", "2060-04-03" },
        { "31/02/2019", "2019-02-31" },          // only the ranges are checked
        { "21/03/2018 09:00", "2018-03-21" },    // the year from the third piece's first four
        { "2018-3-21", "" },                     // not ISO by its length: day 2018
        { "03/21/2018", "" },                    // month 21
        { "soon", "" },
        { "", "" },
        { "   ", "" },
        { "1/1/1899", "" },
        { "1/1", "" },
        { "99999999999999/1/2000", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(qm::import::ParseDate(c.text), c.expected) << c.text;
}

}
