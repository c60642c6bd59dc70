// The Teachers and All pupils windows' rules without a window: the user name a typed one
// becomes and Save's checks in their order; the list's time and version texts; ticking a
// teacher's classes; what a find text keeps and the order of the pupils' list, and the list
// kept between frames until what it shows from changes; the dates of the list.

#include "admin/people_rules.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

using namespace qm;

namespace {

using Strings = std::vector<std::string>;

TEST(TeacherRules, SaveChecksInTheirOrder)
{
    struct Case {
        const char* login;
        const char* full;
        const char* password;
        const char* again;
        bool adding;
        const char* user;
        const char* problem;
    };
    const Case cases[] = {
        // A typed name loses its blanks and capitals; one of blanks only is made from the name.
        { "J.Smith 2", "Jane Smith", "Sunny42Otter", "Sunny42Otter", true, "j.smith2", "" },
        { "   ", "Mrs K. Lee", "Sunny42Otter", "Sunny42Otter", true, "klee1", "" },
        { "a+b@c!", "X", "", "", false, "abc", "" },
        // Short names: refused for a new teacher, kept for a chosen one.
        { "abcd", "Ann", "Sunny42Otter", "Sunny42Otter", true, "abcd", "The username needs at least five letters or numbers." },
        { "abcd", "Ann", "", "", false, "abcd", "" },
        { "", "Mr", "Sunny42Otter", "Sunny42Otter", true, "", "The username needs at least five letters or numbers." },
        { "klee1", "K Lee", "Sunny42Otter", "Sunny42otter", true, "klee1", "The two passwords aren't the same." },
        { "klee1", "K Lee", "", "x", false, "klee1", "The two passwords aren't the same." },
        { "klee1", "K Lee", "", "", true, "klee1", "A new teacher needs a password: type one, or Generate." },
        // The password rules, with the user name that will be sent.
        { "K.Lee1", "K Lee", "k.lee1", "k.lee1", false, "k.lee1", "The username and password must be different." },
        { "klee1", "K Lee", "short1", "short1", false, "klee1", "The password must be at least 8 characters long." },
        { "klee1", "K Lee", "Quolls999", "Quolls999", true, "klee1", "That password isn't allowed." },
    };
    for (const Case& c : cases) {
        const TeacherSave save = CheckTeacherSave(c.login, c.full, c.password, c.again, c.adding);
        EXPECT_EQ(save.userName, c.user) << c.login;
        EXPECT_EQ(save.problem, c.problem) << c.login << " / " << c.password;
    }
}

TEST(TeacherRules, TimesAndVersionsOfTheList)
{
    std::tm local {};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 8;
    local.tm_mday = 1;
    local.tm_hour = 8;
    local.tm_min = 10;
    local.tm_isdst = -1;
    const std::time_t now = std::mktime(&local);
    EXPECT_EQ(AccountTimeText("", now), "Never");
    EXPECT_EQ(AccountTimeText("0000-00-00 00:00:00", now), "Never");
    EXPECT_EQ(AccountTimeText("1970-01-01 00:00:00", now), "Never");
    EXPECT_EQ(AccountTimeText("2026-09", now), "Never");
    EXPECT_EQ(AccountTimeText("2026-09-01 08:09:30", now), "just now");
    EXPECT_EQ(AccountTimeText("2026-09-01 08:00:00", now), "10 minutes ago");
    EXPECT_EQ(AccountTimeText("2026-08-31 22:50:00", now), "yesterday 22:50");
    EXPECT_EQ(AccountVersionText("_0.9"), "0.9 (classic)");
    EXPECT_EQ(AccountVersionText("SLW-0.1.0"), "SLW-0.1.0");
    // The pupils' "Changed" leaves its cell empty where the teachers' list says "Never".
    EXPECT_EQ(PupilChangedText("0000-00-00 00:00:00", now), "");
    EXPECT_EQ(PupilChangedText("", now), "");
    // Its seconds are ignored: 08:09:59 is 08:09.
    EXPECT_EQ(PupilChangedText("2026-09-01 08:09:59", now), "1 minute ago");
}

TEST(TeacherRules, CanOpenAndNamedAsTeacherTickTogether)
{
    ClassAccess access;
    SetClassNamed(access, "Class 3", true);
    EXPECT_EQ(access.classes, Strings { "Class 3" });
    EXPECT_EQ(access.teaches, Strings { "Class 3" });
    SetClassCanOpen(access, "Class 4", true);
    SetClassCanOpen(access, "class 4", true);
    EXPECT_EQ(access.classes, (Strings { "Class 3", "Class 4" }));
    SetClassNamed(access, "Class 3", false);
    EXPECT_EQ(access.classes, (Strings { "Class 3", "Class 4" }));
    EXPECT_TRUE(access.teaches.empty());
    SetClassNamed(access, "Class 4", true);
    // Unticking "Can open" unticks both, whatever the letter case.
    SetClassCanOpen(access, "CLASS 4", false);
    EXPECT_EQ(access.classes, Strings { "Class 3" });
    EXPECT_TRUE(access.teaches.empty());
    EXPECT_EQ(EncodeClassAccess(access), "Class 3|*");
}

legacy::Student Pupil(std::int32_t id, const char* fore, const char* known, const char* sur, const char* upn, std::int32_t form)
{
    legacy::Student s;
    s.id = id;
    s.forename = fore;
    s.knownAs = known;
    s.surname = sur;
    s.upn = upn;
    s.form = form;
    return s;
}

Strings Ids(const std::vector<const legacy::Student*>& rows)
{
    Strings ids;
    for (const legacy::Student* row : rows)
        ids.push_back(std::to_string(row->id));
    return ids;
}

TEST(PupilRules, FindKeepsMatchesAcrossTheNamesAndSortsBySurnameThenForename)
{
    const std::vector<legacy::Student> pupils = {
        Pupil(1, "Ann", "", "Smith", "A123", 1),
        Pupil(2, "Alexander", "Alex", "Brown", "B456", 2),
        Pupil(3, "Zoe", "", "smith", "", 1),
        Pupil(4, "Bea", "Bee", "Smith", "", 0),
        Pupil(5, "ann", "", "Adams", "", 2),
    };
    struct Case {
        std::int32_t form;
        const char* find;
        Strings ids;
    };
    const Case cases[] = {
        { 0, "", { "5", "2", "1", "4", "3" } },
        // The empty known-as name still leaves its blank: "ann smith" finds nothing.
        { 0, "ann smith", {} },
        { 0, "ann  smith", { "1" } },
        { 0, "smith", { "1", "4", "3" } },
        { 0, "ANN", { "5", "1" } },
        { 0, "alex", { "2" } },
        { 0, "bee smith", { "4" } },
        { 0, "b456", { "2" } },
        { 0, "smith a1", { "1" } },
        { 1, "", { "1", "3" } },
        { 2, "ann", { "5" } },
        { 7, "", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Ids(ListPupils(pupils, c.form, c.find)), c.ids) << c.form << " \"" << c.find << "\"";
}

TEST(PupilRules, TheListIsMadeAgainOnlyWhenWhatItShowsChanges)
{
    std::vector<legacy::Student> pupils = { Pupil(1, "Ann", "", "Smith", "", 1), Pupil(2, "Bob", "", "Adams", "", 1) };
    PupilListing listing;
    EXPECT_EQ(Ids(listing.Get(pupils, 0, "")), (Strings { "2", "1" }));
    const auto* first = &listing.Get(pupils, 0, "");
    EXPECT_EQ(first, &listing.Get(pupils, 0, ""));
    // A rename in place, the find text and the class filter each make it again.
    pupils[0].surname = "Aaron";
    EXPECT_EQ(Ids(listing.Get(pupils, 0, "")), (Strings { "1", "2" }));
    EXPECT_EQ(Ids(listing.Get(pupils, 0, "bob")), (Strings { "2" }));
    pupils[1].form = 2;
    EXPECT_EQ(Ids(listing.Get(pupils, 1, "")), (Strings { "1" }));
    pupils.push_back(Pupil(3, "Cy", "", "Able", "", 1));
    EXPECT_EQ(Ids(listing.Get(pupils, 1, "")), (Strings { "1", "3" }));
}

TEST(PupilRules, DatesAndYearNames)
{
    EXPECT_EQ(PupilBirthdayText("2018-03-21 00:00:00"), "21/03/2018");
    EXPECT_EQ(PupilBirthdayText("2018-03-21"), "21/03/2018");
    EXPECT_EQ(PupilBirthdayText("2018-03"), "");
    EXPECT_TRUE(DateOfBirthReads(""));
    EXPECT_TRUE(DateOfBirthReads("2018-03-21"));
    EXPECT_FALSE(DateOfBirthReads("soon"));
    EXPECT_FALSE(DateOfBirthReads("21/03/2018"));
    EXPECT_FALSE(DateOfBirthReads("2018-03-21 00:00:00"));
    const std::pair<int, const char*> years[] = { { -1, "Use the class's" }, { 0, "Use the class's" }, { 1, "Nursery 1" },
        { 2, "Nursery 2" }, { 3, "Reception" }, { 4, "Year 1" }, { 17, "Year 14" } };
    for (const auto& [index, name] : years)
        EXPECT_EQ(PupilYearName(index), name) << index;
}

}
