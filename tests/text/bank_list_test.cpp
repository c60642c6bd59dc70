// The school's bank list: parsing with the subjects' banks, offering and taking away.
#include "text/bank_list.h"

#include <gtest/gtest.h>

namespace {

using namespace qm;

legacy::Subject SubjectWithBank(const std::string& name, const std::string& bank)
{
    legacy::Subject subject;
    subject.name = name;
    subject.bank = bank;
    return subject;
}

const std::string kList = "Maths\r\n!Science\nArt|Drawing,Painting";

std::vector<legacy::Subject> Subjects()
{
    return { SubjectWithBank("Science", "Science"), SubjectWithBank("Humanities", " History , Geography"),
        SubjectWithBank("Number", "maths"), SubjectWithBank("", "Music"), SubjectWithBank("!Old", "Drama"),
        SubjectWithBank("PE", "  ") };
}

std::string Shape(const std::vector<BankListEntry>& entries)
{
    std::string shape;
    for (const BankListEntry& e : entries)
        shape += e.name + "[" + e.combines + "]" + std::to_string(e.kind) + ";";
    return shape;
}

TEST(BankList, Parsing)
{
    EXPECT_EQ(Shape(ParseBankList(kList, Subjects())), "Art[Drawing,Painting]1;History[]2;Maths[]0;");
    EXPECT_EQ(Shape(ParseBankList(kList, {})), "Art[Drawing,Painting]1;Maths[]0;");
    EXPECT_EQ(Shape(ParseBankList("", Subjects())), "History[]2;maths[]2;Science[]2;");
    // A name is everything before the first bar; the rest is kept as it stands.
    EXPECT_EQ(Shape(ParseBankList("  Art |a|b \r\r\t\r", {})), "  Art [a|b ]1;");
    // A bar with nothing after it is a plain listing.
    EXPECT_EQ(Shape(ParseBankList("Art|", {})), "Art[]0;");
}

TEST(BankList, Matching)
{
    EXPECT_TRUE(BankListMatches("maths", BankListEntry { "Maths", "", 0 }));
    EXPECT_TRUE(BankListMatches("maths", BankListEntry { "!MATHS", "", 0 }));
    EXPECT_FALSE(BankListMatches("maths", BankListEntry { "!!maths", "", 0 }));
    EXPECT_FALSE(BankListMatches("maths", BankListEntry { "Maths 2", "", 0 }));
    EXPECT_FALSE(BankListMatches("math", BankListEntry { "Maths", "", 0 }));

    EXPECT_TRUE(CompareNoCase("apple", "Banana"));
    EXPECT_FALSE(CompareNoCase("Banana", "apple"));
    EXPECT_TRUE(CompareNoCase("Art", "art history"));
    EXPECT_FALSE(CompareNoCase("ART", "art"));
    EXPECT_FALSE(CompareNoCase("art", "ART"));
    EXPECT_TRUE(CompareNoCase("Zoo", "\xc3\x89t\xc3\xa9")); // bytes from 0x80 sort after ASCII
    EXPECT_TRUE(CompareNoCase("[", "a")); // "[" comes before "a" once "A" is "a"
}

TEST(BankList, OfferingAndTakingAway)
{
    EXPECT_EQ(BankListOffer(kList, "Science"), "Maths\rArt|Drawing,Painting\rScience\r");
    EXPECT_EQ(BankListOffer(kList, "maths"), "Maths\r!Science\rArt|Drawing,Painting\r");
    EXPECT_EQ(BankListOffer(kList, "ART"), "Maths\r!Science\rArt|Drawing,Painting\r");
    EXPECT_EQ(BankListOffer("", "Music"), "Music\r");

    const BankListEntry history { "History", "", 2 };
    EXPECT_EQ(BankListTakeAway(kList, history), "Maths\r!Science\rArt|Drawing,Painting\r!History\r");

    // A listed bank that a subject also names comes back as the subject's bank; taking it away
    // again hides it.
    std::string list = BankListTakeAway(kList, BankListEntry { "Maths", "", 0 });
    EXPECT_EQ(list, "!Science\rArt|Drawing,Painting\r");
    auto entries = ParseBankList(list, Subjects());
    EXPECT_EQ(Shape(entries), "Art[Drawing,Painting]1;History[]2;maths[]2;");
    list = BankListTakeAway(list, entries[2]);
    EXPECT_EQ(list, "!Science\rArt|Drawing,Painting\r!maths\r");
    EXPECT_EQ(Shape(ParseBankList(list, Subjects())), "Art[Drawing,Painting]1;History[]2;");
    // Offering a hidden bank lists it.
    list = BankListOffer(list, "Maths");
    EXPECT_EQ(list, "!Science\rArt|Drawing,Painting\rMaths\r");
    EXPECT_EQ(Shape(ParseBankList(list, Subjects())), "Art[Drawing,Painting]1;History[]2;Maths[]0;");

    // Taking away a bank that has no name drops the lines with no name.
    EXPECT_EQ(BankListTakeAway("|x\rArt\r", BankListEntry { "", "x", 1 }), "Art\r");
}

TEST(BankList, ALineBreakInANameAddsNoLines)
{
    // A bank name reaches the list from the bank files and from commands: a line break in it
    // would add a line of its own, such as "!" and another bank.
    EXPECT_EQ(BankListOffer("Art\r", "Music\r!Art"), "Art\rMusic!Art\r");
    EXPECT_EQ(BankListOffer("Art\r", "\r\n\t"), "Art\r");
    EXPECT_EQ(BankListTakeAway("Art\r", BankListEntry { "Drama\rMaths", "", 2 }), "Art\r!DramaMaths\r");
    EXPECT_EQ(BankListName("  Ma\tths\x7f \n"), "Maths");
    // Subjects' banks are read as written: a line break there stays inside the one entry.
    auto entries = ParseBankList("", { SubjectWithBank("Maths", "Num\rber") });
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, "Num\rber");
}

}

namespace {

using namespace qm;

TEST(BankList, MovingABankAndBackGivesTheSameTextOnlyWhenItsBytesComeBack)
{
    // The administrator's window saves only a text that differs from the school's list, byte
    // for byte: a list already in the written form comes back after a move and a move back;
    // one written otherwise (CR LF, a hidden subject's bank offered) does not.
    const std::string written = "Maths\r";
    const std::string moved = BankListOffer(written, "Art");
    EXPECT_NE(moved, written);
    EXPECT_EQ(BankListTakeAway(moved, BankListEntry { "Art", "", 0 }), written);

    const std::string school = "Maths\r\n!Science\nArt|Drawing,Painting";
    const std::vector<legacy::Subject> subjects = { legacy::Subject { 1, "Science", "Science", "" } };
    std::string text = BankListOffer(school, "Science");
    EXPECT_EQ(text, "Maths\rArt|Drawing,Painting\rScience\r");
    // Offered, it is listed (kind 0); taken away again, the subject's bank comes back instead.
    auto entries = ParseBankList(text, subjects);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].name, "Science");
    EXPECT_EQ(entries[2].kind, 0);
    text = BankListTakeAway(text, entries[2]);
    EXPECT_EQ(text, "Maths\rArt|Drawing,Painting\r");
    EXPECT_NE(text, school);
    entries = ParseBankList(text, subjects);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[2].kind, 2);
}

}
