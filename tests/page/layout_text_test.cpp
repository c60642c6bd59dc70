// Layout text: reading items into page parts, the page-structure repairs, and column ranges.
#include "page/layout_text.h"

#include "foundation/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qm::layout::ParseParts;
using qm::page::Part;

std::string Url(std::string_view text)
{
    return qm::Base64EncodeWith(text, qm::base64UrlAlphabet, qm::Base64Padding::No);
}

std::vector<int> Kinds(const std::vector<Part>& parts)
{
    std::vector<int> kinds;
    for (const Part& part : parts)
        kinds.push_back(part.kind);
    return kinds;
}

Part Made(int kind)
{
    Part part;
    part.kind = kind;
    return part;
}

TEST(LayoutText, PageStructureIsRepaired)
{
    struct Case {
        const char* text;
        std::vector<int> kinds;
    } cases[] = {
        // Nothing to lay out: no header or footer is added.
        { "", {} },
        { " \t\r\n ", {} },
        { ":: : ", {} },
        // Switched-off items and unknown kinds leave no trace and cause no repair.
        { "*6,0,1:13,0:18,1:-1,2", {} },
        { "1:*6:13:18:-1:2", { 1, 2 } },
        // Content with no page open gets a header before it and a footer at the end.
        { "6,0,1", { 1, 6, 2 } },
        { "1", { 1, 2 } },
        { "2", { 1, 2 } },
        // After a footer, content starts a new page with a gap between.
        { "1:6:2:6", { 1, 6, 2, 8, 1, 6, 2 } },
        // A header inside an open page ends that page first.
        { "1:6:1:6", { 1, 6, 2, 8, 1, 6, 2 } },
        { "6:1:6", { 1, 6, 2, 8, 1, 6, 2 } },
        // A header after a footer gets the gap; a gap written in the text isn't doubled.
        { "1:6:2:1:6:2", { 1, 6, 2, 8, 1, 6, 2 } },
        { "1:6:2:8:1:6:2", { 1, 6, 2, 8, 1, 6, 2 } },
        { "6:2:8:6", { 1, 6, 2, 8, 1, 6, 2 } },
        // A footer with no page open gets a header but no gap.
        { "1:6:2:2", { 1, 6, 2, 1, 2 } },
        // A leading gap stays first; a gap inside a page stays where it is.
        { "8:6", { 8, 1, 6, 2 } },
        { "6:8:6", { 1, 6, 8, 6, 2 } },
        // A gap after the last footer is kept, and no footer-only page follows it.
        { "1:6:2:8", { 1, 6, 2, 8 } },
        { "8", { 8 } },
        { "6:8", { 1, 6, 8, 2 } },
        // Items are trimmed, fields are not (numbers still skip leading blanks).
        { "  1  :\r\n 6, 0, 3 \n: 2 ", { 1, 6, 2 } },
        // Columns and their ends are content like any other.
        { "14:6:15:6:16", { 1, 14, 6, 15, 6, 16, 2 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kinds(ParseParts(c.text)), c.kinds) << '"' << c.text << '"';
}

TEST(LayoutText, RepairPartsCarryNothing)
{
    // The item's own header keeps its settings; the made ones are bare.
    const std::vector<Part> parts = ParseParts("6,1,2:1," + Url("top=300") + ":6,1,2");
    ASSERT_EQ(Kinds(parts), (std::vector<int> { 1, 6, 2, 8, 1, 6, 2 }));
    EXPECT_EQ(parts[0], Made(1));
    EXPECT_EQ(parts[2], Made(2));
    EXPECT_EQ(parts[3], Made(8));
    EXPECT_EQ(parts[4].text, "top=300");
    EXPECT_EQ(parts[6], Made(2));
}

TEST(LayoutText, FieldsOfEachKind)
{
    auto part = [](int kind, int frame, int subject, std::string text, int minHeight = 0, int maxHeight = 0,
                    int size = 0, std::string grid = "", int minWords = 0, int maxWords = 0) {
        return Part { kind, frame, subject, std::move(text), minHeight, maxHeight, size, std::move(grid), minWords, maxWords };
    };
    struct Case {
        std::string item;
        Part expected;
    } cases[] = {
        // A title's text is the subject's name, which only the subject list gives.
        { "0,2,17,extra", part(0, 2, 17, "") },
        { "S,1,5", part(0, 1, 5, "") },
        { "5,1,-3", part(5, 1, -3, "") },
        { "1," + Url("top=300\rpaper=A5"), part(1, 0, 0, "top=300\rpaper=A5") },
        { "1,SGk,3", part(1, 0, 0, "Hi") },
        { "3,2", part(3, 2, 0, "") },
        { "4,1,9", part(4, 1, 0, "") },
        { "7,2", part(7, 2, 0, "") },
        { "6,1,12,-3,900," + Url("Dear [forename],") + ",20,150", part(6, 1, 12, "Dear [forename],", -3, 900, 0, "", 20, 150) },
        { "6", part(6, 0, 0, "") },
        { "9,1," + Url("Targets:") + ",4", part(9, 1, 4, "Targets:") },
        { "10,2," + Url("Signed") + ",4", part(10, 2, 4, "Signed") },
        { "11,1,2500," + Url("text 10,10,Hello\nline 0,0,100,0"), part(11, 1, 0, "text 10,10,Hello\nline 0,0,100,0", 0, 0, 2500) },
        { "12,2,8,400," + Url("1,3,2,0,0,3,0,EEEEEE,FFFFFF,0") + "," + Url("a\tb\r\nc"),
            part(12, 2, 8, "a\tb\r\nc", 400, 400, 400, "1,3,2,0,0,3,0,EEEEEE,FFFFFF,0") },
        { "14,40," + Url("600,-1"), part(14, 0, 0, "600,-1", 0, 0, 40) },
        { "15,3", part(15, 0, 0, "") },
        { "16,3", part(16, 0, 0, "") },
        { "17,1,6," + Url("0,2") + ",1", part(17, 1, 6, "0,2", 0, 0, 1) },
        { "2,1,2", part(2, 0, 0, "") },
    };
    for (const Case& c : cases) {
        const std::vector<Part> parts = ParseParts(c.item);
        // The item's own part follows the header made for it, unless it is the header.
        ASSERT_GE(parts.size(), 2u) << c.item;
        const Part& got = c.expected.kind == qm::page::kPageHeaderPart ? parts[0] : parts[1];
        EXPECT_EQ(got.kind, c.expected.kind) << c.item;
        EXPECT_EQ(got.frame, c.expected.frame) << c.item;
        EXPECT_EQ(got.subject, c.expected.subject) << c.item;
        EXPECT_EQ(got.text, c.expected.text) << c.item;
        EXPECT_EQ(got.minHeight, c.expected.minHeight) << c.item;
        EXPECT_EQ(got.maxHeight, c.expected.maxHeight) << c.item;
        EXPECT_EQ(got.size, c.expected.size) << c.item;
        EXPECT_EQ(got.grid, c.expected.grid) << c.item;
        EXPECT_EQ(got.minWords, c.expected.minWords) << c.item;
        EXPECT_EQ(got.maxWords, c.expected.maxWords) << c.item;
    }
}

TEST(LayoutText, ColumnsDefaults)
{
    struct Case {
        const char* item;
        int gap;
        const char* widths;
    } cases[] = {
        { "14", 80, "-1,-1" },
        { "14,", 80, "-1,-1" },
        { "14,0", 0, "-1,-1" },
        { "14,120,", 120, "-1,-1" },
        { "14,120,!!!", 120, "-1,-1" },  // doesn't decode
        { "14,120,ICAg", 120, "-1,-1" }, // three blanks
        { "14,120,LTIsMzAw", 120, "-2,300" },
    };
    for (const Case& c : cases) {
        const std::vector<Part> parts = ParseParts(c.item);
        ASSERT_EQ(Kinds(parts), (std::vector<int> { 1, 14, 2 })) << c.item;
        EXPECT_EQ(parts[1].size, c.gap) << c.item;
        EXPECT_EQ(parts[1].text, c.widths) << c.item;
    }
}

TEST(LayoutText, Base64Fields)
{
    struct Case {
        std::string field;
        std::string text;
    } cases[] = {
        { Url("a,b:c?>"), "a,b:c?>" },
        { "YSxiOmM/Pg==", "a,b:c?>" }, // the standard alphabet, padded
        { "YSxiOmM_Pg", "a,b:c?>" },   // the URL-safe one, unpadded
        { "  SGk= \t", "Hi" },         // trimmed first
        { "", "" },
        { "null", "" },                // an old layout's word for no text
        { " null ", "" },
        { "SGk$SGk", "" },             // damage gives nothing, not the part before it
        { "SGk=", "Hi" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qm::layout::DecodeField(c.field), c.text) << c.field;
        const std::vector<Part> parts = ParseParts("9,0," + c.field + ",3");
        ASSERT_EQ(parts.size(), 3u) << c.field;
        EXPECT_EQ(parts[1].text, c.text) << c.field;
    }
}

TEST(LayoutText, NumbersReadAsLeadingIntegers)
{
    const std::vector<Part> parts = ParseParts("6,1x,  7,99999999999,-99999999999,,abc,+5");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1].frame, 1);
    EXPECT_EQ(parts[1].subject, 7);
    EXPECT_EQ(parts[1].minHeight, qm::layout::kMostPartHeight);
    EXPECT_EQ(parts[1].maxHeight, qm::layout::kLeastPartHeight);
    EXPECT_EQ(parts[1].minWords, 0);
    EXPECT_EQ(parts[1].maxWords, 5);
    // A kind that is no number reads as 0, a title.
    EXPECT_EQ(Kinds(ParseParts("x,1,2")), (std::vector<int> { 1, 0, 2 }));
    EXPECT_EQ(Kinds(ParseParts("6x:12.5")), (std::vector<int> { 1, 6, 12, 2 }));
}

TEST(LayoutText, HeightsAndGapsAreLimited)
{
    // One item of a layout must not ask for a box that page layout would carry over pages
    // for ever: heights stay within 4.2 m, or 1000 lines for a report, and so do gaps.
    struct Case {
        std::string item;
        int minHeight, maxHeight, size;
    } cases[] = {
        { "6,0,0,42000,-1000", 42000, -1000, 0 },
        { "6,0,0,42001,-1001", 42000, -1000, 0 },
        { "6,0,0,2147483647,-2147483647", 42000, -1000, 0 },
        { "6,0,0,-2147483647,2147483647", -1000, 42000, 0 },
        { "6,0,0,-12,900", -12, 900, 0 },
        { "11,0,99999999", 0, 0, 42000 },
        { "11,0,-99999999", 0, 0, -1000 },
        { "11,0,2500", 0, 0, 2500 },
        { "12,0,0,99999999", 42000, 42000, 42000 },
        { "12,0,0,-5", -5, -5, -5 },
        { "14,99999999", 0, 0, 42000 },
        { "14,-99999999", 0, 0, -42000 },
        { "14,-40", 0, 0, -40 },
    };
    for (const Case& c : cases) {
        const std::vector<Part> parts = ParseParts(c.item);
        ASSERT_EQ(parts.size(), 3u) << c.item;
        EXPECT_EQ(parts[1].minHeight, c.minHeight) << c.item;
        EXPECT_EQ(parts[1].maxHeight, c.maxHeight) << c.item;
        EXPECT_EQ(parts[1].size, c.size) << c.item;
    }
    // Word limits are only compared with a count, and are kept as read.
    const std::vector<Part> parts = ParseParts("6,0,0,0,0,,99999999999,99999999999");
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[1].minWords, 2147483647);
    EXPECT_EQ(parts[1].maxWords, 2147483647);
}

TEST(ColumnRanges, SharesFixedWidthsAndLimits)
{
    using Ranges = std::vector<std::pair<float, float>>;
    struct Case {
        const char* widths;
        float left, right, gap;
        Ranges expected;
    } cases[] = {
        { "-1,-1", 100, 2000, 80, { { 100, 1010 }, { 1090, 2000 } } },
        { "", 100, 2000, 80, { { 100, 1010 }, { 1090, 2000 } } },
        { " , ,", 100, 2000, 80, { { 100, 1010 }, { 1090, 2000 } } },
        { "600,-1", 0, 1000, 0, { { 0, 600 }, { 600, 1000 } } },
        { "1500,1500", 0, 1000, 0, { { 0, 500 }, { 500, 1000 } } },
        // -2 is two shares, 0 one.
        { "-2,0", 0, 900, 0, { { 0, 600 }, { 600, 900 } } },
        { " 300 , -1 ", 0, 1000, 100, { { 0, 300 }, { 400, 1000 } } },
        // Fixed widths that fill the room leave the shares their least width.
        { "1000,-1", 0, 1000, 0, { { 0, 1000 }, { 1000, 1100 } } },
        // A room below 100 counts as 100.
        { "-1", 0, 50, 0, { { 0, 100 } } },
        { "-1,-1", 0, 100, 80, { { 0, 100 }, { 180, 280 } } },
        { "-1", 500, 0, 0, { { 500, 600 } } },
    };
    for (const Case& c : cases) {
        const Ranges got = qm::page::ColumnRanges(c.widths, c.left, c.right, c.gap);
        ASSERT_EQ(got.size(), c.expected.size()) << c.widths;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_FLOAT_EQ(got[i].first, c.expected[i].first) << c.widths << " column " << i;
            EXPECT_FLOAT_EQ(got[i].second, c.expected[i].second) << c.widths << " column " << i;
        }
    }
}

TEST(ColumnRanges, AtMostEightColumns)
{
    const auto ranges = qm::page::ColumnRanges("100,100,100,100,100,100,100,100,900", 0, 2000, 0);
    ASSERT_EQ(ranges.size(), 8u);
    EXPECT_FLOAT_EQ(ranges[7].first, 700);
    EXPECT_FLOAT_EQ(ranges[7].second, 800);
    // Blank fields don't count towards the eight.
    EXPECT_EQ(qm::page::ColumnRanges(",,1,1,1,1,1,1,1,1,1", 0, 2000, 0).size(), 8u);
}

TEST(ColumnRanges, ExtremeWidthsStayFinite)
{
    const auto ranges = qm::page::ColumnRanges("2147483647,2147483647,-2147483647,-2147483647", 0, 2000, 10);
    ASSERT_EQ(ranges.size(), 4u);
    float x = 0;
    for (const auto& [left, right] : ranges) {
        EXPECT_GE(left, x);
        EXPECT_GE(right - left, 100 - 0.01f);
        x = right;
    }
    EXPECT_LT(ranges.back().second, 2500);
}

}
