// Page ranges: which pages of a report a page-range text prints, in which order, with blank
// pages; and the bounded integer reader the ranges are read with.
#include "page/page_ranges.h"

#include "page/composer_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using qm::page::ParsePageRanges;
using qm::page::ReadInt;

TEST(PageRanges, Cases)
{
    struct Case {
        const char* text;
        std::int32_t lastPage;
        std::vector<std::int32_t> pages;
    } const cases[] = {
        // every page
        { "", 3, { 0, 1, 2, 3 } },
        { "all", 3, { 0, 1, 2, 3 } },
        { " A l L ", 3, { 0, 1, 2, 3 } },
        { "ALL", 3, { 0, 1, 2, 3 } },
        // odd and even pages; index 0 is even
        { "odd", 4, { 1, 3 } },
        { "even", 4, { 0, 2, 4 } },
        { " Even ", 4, { 0, 2, 4 } },
        // descending and open ranges
        { "3-1", 3, { 3, 2, 1 } },
        { "2-", 3, { 2, 1, 0 } },
        { "-2", 3, { 0, 1, 2 } },
        { "1-1", 3, { 1 } },
        // blank pages
        { "0,blank,1", 3, { 0, -1, 1 } },
        { "spare", 3, { -1 } },
        { "-", 3, { -1 } },
        { "0,-,SPARE,0", 3, { 0, -1, -1, 0 } },
        // the filter applies to ranges, not to single pages
        { "odd,0-3,2", 3, { 1, 3, 2 } },
        { "even,0-3,all,0-1", 3, { 0, 2, 0, 1 } },
        { "odd,3-0", 3, { 3, 1 } },
        // past the last page
        { "2-9", 3, { 2, 3 } },
        { "9-2", 3, { 3, 2 } },
        { "4", 3, {} },
        { "3", 3, { 3 } },
        { "1-100000000000", 2, { 1, 2 } },
        // what can't be read is ignored
        { "x5", 3, {} },
        { "pages,two", 3, {} },
        { "5x", 9, { 5 } },
        { "1,,2", 3, { 1, 2 } },
        { ",", 3, {} },
        { "1 2", 20, { 12 } },
        // a document with no pages gives only its blank pages
        { "", -1, {} },
        { "0-3,odd,0-5,3-0,0", -1, {} },
        { "blank,1,spare", -1, { -1, -1 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParsePageRanges(c.text, c.lastPage), c.pages) << '"' << c.text << "\" up to " << c.lastPage;
}

// A second minus sign makes the end of a range negative; the range still stops at the first
// page, since -1 would be taken for a blank page.
TEST(PageRanges, NeverBelowTheFirstPage)
{
    EXPECT_EQ(ParsePageRanges("2--3", 5), (std::vector<std::int32_t> { 2, 1, 0 }));
    EXPECT_EQ(ParsePageRanges("0--1", 5), (std::vector<std::int32_t> { 0 }));
    EXPECT_EQ(ParsePageRanges("odd,5--9", 5), (std::vector<std::int32_t> { 5, 3, 1 }));
}

TEST(ReadInt, Cases)
{
    struct Case {
        const char* text;
        std::int64_t value;
    } const cases[] = {
        { "", 0 },
        { " -12a", -12 },
        { "\t+7", 7 },
        { "12", 12 },
        { "x12", 0 },
        { "-", 0 },
        { "--3", 0 },
        { "999999999999", 100000000 },
        { "-999999999999", -100000000 },
        { "100000000", 100000000 },
        { "99999999", 99999999 },
        { "007", 7 },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadInt(c.text), c.value) << '"' << c.text << '"';
}

}
