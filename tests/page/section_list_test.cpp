// Section lists: simple lists expanded into layout text, and the parts of layout records.
#include "page/section_list.h"

#include "foundation/base64.h"
#include "page/layout_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qm::legacy::ExpandSectionList;
using qm::legacy::Profile;
using qm::legacy::ProfileEntries;
using qm::legacy::Subject;
using qm::page::Part;

std::string Url(std::string_view text)
{
    return qm::Base64EncodeWith(text, qm::base64UrlAlphabet, qm::Base64Padding::No);
}

const std::vector<Subject>& School()
{
    static const std::vector<Subject> subjects = {
        { 1, "English", "English", "" },
        { 2, "Mathematics", "Mathematics", "" },
        { 3, "Science>Working scientifically", "Science", "" },
        { 4, ";Comments", "", "" },
        { 6, " ;Notes", "", "" },
        { 5, "Science", "Science", "" },
        { -7, "Attendance", "", "" },
    };
    return subjects;
}

std::vector<int> Kinds(const std::vector<Part>& parts)
{
    std::vector<int> kinds;
    for (const Part& part : parts)
        kinds.push_back(part.kind);
    return kinds;
}

const std::string kReport = Url("Good work, [forename].");
const std::string kPre = Url("Before:");
const std::string kPost = Url("After");
const std::string kNoReport = Url(";no box");

// An S entry for `id` with the report text and nothing else.
std::string S(const std::string& id)
{
    return "S," + id + ",," + kReport + ",,0,0,0,0";
}

// The report item an S entry of `S()` expands to.
std::string Report(const std::string& box, const std::string& id)
{
    return "6," + box + "," + id + ",0,0," + kReport + ",0,0";
}

TEST(SectionList, Expands)
{
    struct Case {
        std::string simple;
        std::string expected;
    } cases[] = {
        // Nothing but the page header.
        { "", "1" },
        { "0", "1" },
        { "1", "1" },
        // One subject, unboxed and boxed.
        { "0" + S("1"), "1:0,0,1:" + Report("0", "1") },
        { "1" + S("1"), "1:3,1:0,1,1:" + Report("1", "1") + ":7,1" },
        // Frame digits above 2 are round boxes; anything but a digit is no box.
        { "7" + S("1"), "1:3,2:0,2,1:" + Report("2", "1") + ":7,2" },
        { "3" + S("1"), "1:3,2:0,2,1:" + Report("2", "1") + ":7,2" },
        { "9" + S("1"), "1:3,2:0,2,1:" + Report("2", "1") + ":7,2" },
        { "2" + S("1"), "1:3,2:0,2,1:" + Report("2", "1") + ":7,2" },
        { "x" + S("1"), "1:0,0,1:" + Report("0", "1") },
        // Pre and post texts round the report; a report text beginning with ";" has no box.
        { "0S,1," + kPre + "," + kReport + "," + kPost + ",5,-3,10,200",
            "1:0,0,1:9,0," + kPre + ",1:6,0,1,5,-3," + kReport + ",10,200:10,0," + kPost + ",1" },
        { "0S,1," + kPre + "," + kNoReport + "," + kPost, "1:0,0,1:9,0," + kPre + ",1:10,0," + kPost + ",1" },
        // "null" is an old list's empty pre or post text.
        { "0S,1,null," + kReport + ",null,0,0,0,0", "1:0,0,1:" + Report("0", "1") },
        // So is one that holds nothing once decoded: blanks, padding, or damage.
        { "0S,1,  ," + kReport + ",!!!,0,0,0,0", "1:0,0,1:" + Report("0", "1") },
        { "0S,1,==," + kReport + ", null ,0,0,0,0", "1:0,0,1:" + Report("0", "1") },
        // Numbers are read as whole numbers and written back.
        { "0S,1,," + kReport + ",, 12x,-3,abc,99999999999", "1:0,0,1:6,0,1,12,-3," + kReport + ",0,2147483647" },
        // A subject the school doesn't have leaves no trace, and doesn't close the open box.
        { "1" + S("1") + ":" + S("99"), "1:3,1:0,1,1:" + Report("1", "1") + ":7,1" },
        { "1" + S("1") + ":<,99," + kPre, "1:3,1:0,1,1:" + Report("1", "1") + ":7,1" },
        // Subject id 0 closes the box; pre and post texts and grids still come, S adds no more.
        { "1" + S("1") + ":<,0," + kPre, "1:3,1:0,1,1:" + Report("1", "1") + ":7,1:9,1," + kPre + ",0" },
        { "1" + S("1") + ":S,0,," + kReport, "1:3,1:0,1,1:" + Report("1", "1") + ":7,1" },
        { "0G,0," + Url("a\tb") + ",300," + Url("1,2,1"), "1:12,0,0,300," + Url("1,2,1") + "," + Url("a\tb") },
        { "1>,2," + kPost, "1:3,1:0,1,2:10,1," + kPost + ",2:7,1" },
        // Two subjects: the first box closes before the second opens.
        { "1" + S("1") + ":" + S("2"), "1:3,1:0,1,1:" + Report("1", "1") + ":7,1:3,1:0,1,2:" + Report("1", "2") + ":7,1" },
        // A sub-subject continues the open box with a sub title, or opens one of its own.
        { "1" + S("5") + ":" + S("3"), "1:3,1:0,1,5:" + Report("1", "5") + ":5,1,3:" + Report("1", "3") + ":7,1" },
        { "1" + S("3"), "1:3,1:5,1,3:" + Report("1", "3") + ":7,1" },
        { "0" + S("3"), "1:5,0,3:" + Report("0", "3") },
        // A subject whose name begins with ";" has no title; built-in subjects have negative ids.
        { "1" + S("4"), "1:3,1:" + Report("1", "4") + ":7,1" },
        { "0" + S("6"), "1:" + Report("0", "6") },
        { "0" + S("-7"), "1:0,0,-7:" + Report("0", "-7") },
        // Page breaks, and a front page with one, close the open box first.
        { "1" + S("1") + ":B:" + S("2"), "1:3,1:0,1,1:" + Report("1", "1") + ":7,1:2:8:1:3,1:0,1,2:" + Report("1", "2") + ":7,1" },
        { "1" + S("1") + ":F," + Url("box 0,0,10,10") + ",2500,1:" + S("2"),
            "1:3,1:0,1,1:" + Report("1", "1") + ":7,1:11,0,2500," + Url("box 0,0,10,10") + ":2:8:1:3,1:0,1,2:" + Report("1", "2") + ":7,1" },
        { "2F,,1200,0", "1:11,0,1200," },
        { "0B", "1:2:8:1" },
        // Switched-off entries, blank pieces and unknown letters add nothing; letters may be small.
        { "0*" + S("1") + ":" + S("2"), "1:0,0,2:" + Report("0", "2") },
        { "1" + S("1") + ": :Q,2:" + S("5"), "1:3,1:0,1,1:" + Report("1", "1") + ":7,1:3,1:0,1,5:" + Report("1", "5") + ":7,1" },
        { "1" + S("1") + ":Q,2", "1:3,1:0,1,1:" + Report("1", "1") + ":7,1" },
        { "0s,1,," + kReport + ":b", "1:0,0,1:6,0,1,0,0," + kReport + ",0,0:2:8:1" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExpandSectionList(c.simple, School()), c.expected) << c.simple;
}

TEST(SectionList, SimpleRecordsGiveBoxedParts)
{
    Profile profile;
    profile.advanced = 0;
    profile.sectionList = "";
    EXPECT_EQ(Kinds(ProfileEntries(profile, School())), (std::vector<int> { 1, 2 }));

    profile.sectionList = "0" + S("1");
    std::vector<Part> parts = ProfileEntries(profile, School());
    EXPECT_EQ(Kinds(parts), (std::vector<int> { 1, 0, 6, 2 }));
    EXPECT_EQ(parts[1].text, "English");
    EXPECT_EQ(parts[2].text, "Good work, [forename].");

    profile.sectionList = "1" + S("1");
    parts = ProfileEntries(profile, School());
    ASSERT_EQ(Kinds(parts), (std::vector<int> { 1, 3, 0, 6, 7, 2 }));
    for (size_t i = 1; i < 5; ++i)
        EXPECT_EQ(parts[i].frame, 1) << i;
    EXPECT_EQ(parts[0].frame, 0);
    EXPECT_EQ(parts[2].subject, 1);
    EXPECT_EQ(parts[3].subject, 1);
}

TEST(SectionList, AdvancedRecordsAreReadAsTheyAre)
{
    Profile profile;
    profile.advanced = 1;
    // Read as a simple list, the leading "1" would be the frame digit.
    profile.sectionList = "1:0,2,3:6,2,3:5,0,1:0,0,4:0,0,99:5,1,2";
    const std::vector<Part> parts = ProfileEntries(profile, School());
    ASSERT_EQ(Kinds(parts), (std::vector<int> { 1, 0, 6, 5, 0, 0, 5, 2 }));
    EXPECT_EQ(parts[1].text, "Working scientifically");
    EXPECT_EQ(parts[1].frame, 2);
    EXPECT_EQ(parts[2].text, "");
    EXPECT_EQ(parts[3].text, "English");
    EXPECT_EQ(parts[4].text, "");    // a name beginning with ";"
    EXPECT_EQ(parts[5].text, "- - -"); // no such subject
    EXPECT_EQ(parts[6].text, "Mathematics");
}

TEST(SectionList, ListNamingSubjectsInsteadOfEntries)
{
    // A list of subject names rather than entries, as a hand-edited layout may hold: "f"
    // reads as a front page whose commands are "English & Literacy" (no base64,
    // so no commands) and whose height is the number "Mathematics" reads as, 0.
    const std::string list = "0f,English & Literacy,Mathematics,Science";
    EXPECT_EQ(ExpandSectionList(list, School()), "1:11,0,0,English & Literacy");
    Profile profile;
    profile.advanced = 0;
    profile.sectionList = list;
    const std::vector<Part> parts = ProfileEntries(profile, School());
    ASSERT_EQ(Kinds(parts), (std::vector<int> { 1, 11, 2 }));
    EXPECT_EQ(parts[1].size, 0);
    EXPECT_EQ(parts[1].text, "");
}

}
