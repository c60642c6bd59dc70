// A teacher's rights: the class access text, the subject lists and their normal form, and the
// program object's answers to who is the administrator, head or deputy, which classes may be
// opened and who may add or change pupils.
#include "admin/access_rules.h"

#include "app/section_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qm;
using Strings = std::vector<std::string>;

TEST(AccessAllows, CurrentAndPastPartsOwnClassItemsAndCase)
{
    struct Case {
        const char* access;
        bool current;
        const char* own;
        const char* name;
        bool allowed;
    };
    const Case cases[] = {
        // Empty: only the own class in the current report set; every class in a past one.
        { "", true, "7A", "7A", true },
        { "", true, "7A", "7B", false },
        { "", true, "", "7B", false },
        { "", false, "7A", "7B", true },
        // The past part is empty: every past report set refused, the own class too.
        { "7A,7B|", true, "", "7B", true },
        { "7A,7B|", false, "", "7A", false },
        { "7A,7B|", false, "7A", "7A", false },
        // Only a past part.
        { "|7A", true, "8C", "8C", true },
        { "|7A", true, "8C", "7A", false },
        { "|7A", false, "8C", "7A", true },
        { "|7A", false, "8C", "7B", false },
        { "|7A", false, "8C", "8C", false },
        { "7A|*", false, "", "12Z", true },
        { "7A|7B,*", false, "", "12Z", true },
        { "7A|*7B", false, "", "7B", true },
        // "*" is every class, even one the school doesn't have (an empty name).
        { "*", true, "", "7Z", true },
        { "*", true, "", "", true },
        { " * ", true, "", "7Z", true },
        { "7A,*", true, "", "7Z", true },
        // A class the teacher is named as teacher of; stars and blanks around it.
        { " *7a ", true, "", "7A", true },
        { "* 7A", true, "", "7A", true },
        { "***7A", true, "", "7A", true },
        { "**", true, "", "7A", false },
        { "**", true, "", "", false },
        // Names are compared whole, trimmed and without case; AccessKey isn't applied.
        { "7A", true, "", "7A1", false },
        { "7A", true, "", "7 A", false },
        { "7a", true, "", "7A", true },
        { "\t7A ", true, "", " 7a\n", true },
        { "Year 5 Ash", true, "", "YEAR 5 ASH", true },
        { "7A [c]", true, "", "7A", false },
        // Blank items are ignored: they never stand for a class the school doesn't have.
        { "7A,, ,7B", true, "", "7B", true },
        { "7A,, ,7B", true, "", "", false },
        { "", true, "", "", false },
        { ",", true, "", "", false },
        { ",|,", false, "", "", false },
        // The own class is the whole name, whatever it holds.
        { "", true, "Year 7, Set 1", "Year 7, Set 1", true },
        { "", true, "Year 7, Set 1", "Set 1", false },
        { "", true, "*", "7B", false },
        { "", true, "  ", "", false },
        { "", true, " 7a ", "7A", true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AccessAllows(c.access, c.current, c.own, c.name), c.allowed)
            << "access '" << c.access << "', " << (c.current ? "current" : "past") << ", own '" << c.own
            << "', class '" << c.name << "'";
    }
}

TEST(AccessKey, NormalForms)
{
    const std::pair<const char*, const char*> cases[] = {
        { "Maths [Set 2]", "maths" },
        { "French [c]", "french" },
        { "Art, Design", "artdesign" },
        { "Maths [c] Set 2", "mathsset2" },   // the marker goes before the cut
        { "FRENCH [C]", "french" },           // lower-cased first
        { "Science [ c ] Physics", "sciencephysics" }, // blanks go before the marker
        { "Maths[c][c]", "maths" },
        { "[Set 2]", "" },
        { "Tab\tName", "tab\tname" },         // only spaces are blanks here
        { "Cymraeg Ŵ", "cymraegŴ" },          // bytes beyond ASCII unchanged
        { "English>Reading", "english>reading" },
        { "", "" },
    };
    for (const auto& [name, key] : cases)
        EXPECT_EQ(AccessKey(name), key) << "'" << name << "'";
}

TEST(SubjectLists, SplitAndJoin)
{
    const std::pair<const char*, Strings> splits[] = {
        { " a, ,b,", { "a", "b" } },
        { "", {} },
        { ",,,", {} },
        { "one", { "one" } },
        { "\ta\n,b c\r", { "a", "b c" } },
        { "Maths [Set 2],French", { "Maths [Set 2]", "French" } },
    };
    for (const auto& [text, items] : splits)
        EXPECT_EQ(SplitList(text), items) << "'" << text << "'";

    const std::pair<Strings, const char*> joins[] = {
        { { "Art, Design", " ", "Music " }, "Art Design,Music" },
        { {}, "" },
        { { ",", "", "a" }, "a" },
        { { " , b ,", "c" }, "b,c" },     // commas go first, then the trim
        { { "Maths", "Maths" }, "Maths,Maths" },
        { { "\tHistory\n" }, "History" },
    };
    for (const auto& [items, text] : joins)
        EXPECT_EQ(JoinList(items), text) << "'" << text << "'";

    // What JoinList writes, SplitList reads back, but for the commas and the empty items.
    EXPECT_EQ(SplitList(JoinList({ "Art, Design", "", " Music" })), (Strings{ "Art Design", "Music" }));
}

TEST(ClassAccessText, Decode)
{
    struct Case {
        const char* text;
        bool all;
        Strings classes;
        Strings teaches;
        const char* past;
    };
    const Case cases[] = {
        { "*,7A,*7B,7A|", true, { "7A", "7B" }, { "7B" }, "" },
        { "", false, {}, {}, "*" },
        { "|", false, {}, {}, "" },
        { "7A|*", false, { "7A" }, {}, "*" },
        { " 7A , *7B ,*7A|7C", false, { "7A", "7B" }, { "7B", "7A" }, "7C" },
        { "* 7B", false, { "7B" }, { "7B" }, "*" },
        { " * ,,", true, {}, {}, "*" },
        { "**", false, { "*" }, { "*" }, "*" },
        { "7A|x|y", false, { "7A" }, {}, "x|y" },          // the past part as written
        { "7a,7A", false, { "7a", "7A" }, {}, "*" },       // exact comparison
        { "*8C,*8C", false, { "8C" }, { "8C", "8C" }, "*" },
    };
    for (const Case& c : cases) {
        const ClassAccess access = DecodeClassAccess(c.text);
        EXPECT_EQ(access.all, c.all) << "'" << c.text << "'";
        EXPECT_EQ(access.classes, c.classes) << "'" << c.text << "'";
        EXPECT_EQ(access.teaches, c.teaches) << "'" << c.text << "'";
        EXPECT_EQ(access.past, c.past) << "'" << c.text << "'";
    }
}

TEST(ClassAccessText, EncodeAndReadBack)
{
    struct Case {
        ClassAccess access;
        const char* text;
    };
    const Case cases[] = {
        { { false, { "7A", "7B" }, { "7B" }, "*" }, "7A,*7B|*" },
        { { false, {}, {}, "*" }, "|*" },
        { { true, { "7A", "7B" }, { "7B" }, "" }, "*,7A,*7B|" },
        { { false, {}, { "8C" }, "*" }, "*8C|*" },
        { { true, {}, { "8C" }, "*" }, "*,*8C|*" },
        { { false, { "7A" }, { "8C", "9D" }, "7A,7B" }, "7A,*8C,*9D|7A,7B" },
        { { true, {}, {}, "" }, "*|" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeClassAccess(c.access), c.text);
        // Reading the text back lists every class of `teaches` among the classes, and what
        // that writes is the same text again.
        const ClassAccess back = DecodeClassAccess(c.text);
        EXPECT_EQ(back.all, c.access.all) << c.text;
        EXPECT_EQ(back.teaches, c.access.teaches) << c.text;
        EXPECT_EQ(back.past, c.access.past) << c.text;
        EXPECT_EQ(EncodeClassAccess(back), c.text);
    }
    // A decoded text with repeats and blanks is written in its normal form.
    EXPECT_EQ(EncodeClassAccess(DecodeClassAccess(" 7A, ,*7B ,7A,*")), "*,7A,*7B|*");
}

// A teacher of Oakfield (user id 12) signed in online, with the school's classes 7A, 7B and
// 8C and report set 5 current.
class AccessApp : public ::testing::Test {
protected:
    App app;

    void SetUp() override { Reset(); }

    // Puts every input of the rules back as described above, for the next case of a table.
    void Reset()
    {
        app.screen = 4;
        app.signedInToSchool = true;
        app.offline = false;
        app.credentials = legacy::Credentials();
        app.credentials.schoolCode = "oakfield";
        app.credentials.userName = "jsmith";
        app.currentUser = legacy::User();
        app.currentUser.id = 12;
        app.currentUser.login = "jsmith";
        app.currentUser.form = 1;
        app.schoolRecord = legacy::SchoolRecord();
        app.schoolRecord.details.report = 5;
        app.schoolRecord.forms = { Form(1, "7A"), Form(2, "7B"), Form(3, "8C") };
    }

    static legacy::Form Form(std::int32_t id, const char* name)
    {
        legacy::Form form;
        form.id = id;
        form.name = name;
        return form;
    }

    void BeAdministrator()
    {
        app.currentUser.login = "Oakfield";
        app.credentials.userName = "Oakfield";
    }
};

TEST_F(AccessApp, TheAdministratorIsTheUserNamedAfterTheSchoolCode)
{
    EXPECT_FALSE(app.IsAdministrator());
    BeAdministrator();
    EXPECT_TRUE(app.IsAdministrator());
    app.credentials.schoolCode = "OAKFIELD";
    EXPECT_TRUE(app.IsAdministrator());
    app.currentUser.login = "oakfield2";
    EXPECT_FALSE(app.IsAdministrator());

    // Offline, not signed in, or with no school code, nobody is.
    BeAdministrator();
    app.offline = true;
    EXPECT_FALSE(app.IsAdministrator());
    EXPECT_FALSE(app.IsHeadOrAdministrator());
    app.offline = false;
    app.signedInToSchool = false;
    EXPECT_FALSE(app.IsAdministrator());
    app.signedInToSchool = true;
    app.credentials.schoolCode.clear();
    app.currentUser.login.clear();
    EXPECT_FALSE(app.IsAdministrator());
}

TEST_F(AccessApp, HeadAndDeputyAreNamedByTheirIdAsWritten)
{
    struct Case {
        std::int32_t id;
        const char* head;
        const char* deputy;
        bool headOrAdministrator;
    };
    const Case cases[] = {
        { 12, "12", "", true },
        { 12, "", "12", true },
        { 12, " 12", "", false },
        { 12, "12 ", "012", false },
        { 12, "13", "", false },
        { 0, "0", "0", false },  // no user id: never head or deputy
        { -3, "-3", "", true },
    };
    for (const Case& c : cases) {
        app.currentUser.id = c.id;
        app.schoolRecord.details.headTeacher = c.head;
        app.schoolRecord.details.deputyHead = c.deputy;
        EXPECT_EQ(app.IsHeadOrAdministrator(), c.headOrAdministrator)
            << "id " << c.id << ", head '" << c.head << "', deputy '" << c.deputy << "'";
        EXPECT_FALSE(app.IsAdministrator());
    }
    app.currentUser.id = 0;
    BeAdministrator();
    EXPECT_TRUE(app.IsHeadOrAdministrator());
}

TEST_F(AccessApp, TheDemonstrationSchoolIsUnrestricted)
{
    app.signedInToSchool = false;
    app.currentUser = legacy::User();
    app.currentUser.access = "7A|";
    EXPECT_FALSE(app.IsAdministrator());
    EXPECT_TRUE(app.IsHeadOrAdministrator());
    for (std::int32_t classId : { -2, -1, 1, 2, 3, 99 })
        for (std::int32_t reportSet : { 4, 5 })
            EXPECT_TRUE(app.MayOpenClass(classId, reportSet)) << classId << " in " << reportSet;
    EXPECT_TRUE(app.CanChangePupils(1));
    EXPECT_TRUE(app.CanChangePupils(2));
    app.offline = true; // the demonstration never works from an offline copy, but if it did
    EXPECT_TRUE(app.CanChangePupils(1));
}

TEST_F(AccessApp, WhoMayOpenWhichClass)
{
    enum Who { Teacher, Head, Deputy, Administrator };
    struct Case {
        Who who;
        const char* access;
        std::int32_t classId;
        std::int32_t reportSet;
        bool allowed;
    };
    const Case cases[] = {
        // "Not in a class" is the administrator's only; "All classes" is filtered later.
        { Teacher, "*", -2, 5, false },
        { Head, "", -2, 5, false },
        { Deputy, "", -2, 5, false },
        { Administrator, "", -2, 5, true },
        { Teacher, "", -1, 5, true },
        { Teacher, "|", -1, 4, true },
        // Head, deputy and administrator open every class of every report set.
        { Head, "|", 2, 4, true },
        { Deputy, "|", 3, 5, true },
        { Administrator, "|", 99, 4, true },
        // The teacher: own class 7A, access "|7B".
        { Teacher, "|7B", 1, 5, true },
        { Teacher, "|7B", 2, 5, false },
        { Teacher, "|7B", 2, 4, true },
        { Teacher, "|7B", 1, 4, false },
        { Teacher, "8c", 3, 5, true },
        { Teacher, "8c", 3, 4, true },
        // A class the school doesn't have has an empty name: only "*" opens it.
        { Teacher, "7B", 99, 5, false },
        { Teacher, "*", 99, 5, true },
        { Teacher, "*", 0, 5, true },
    };
    for (const Case& c : cases) {
        Reset();
        app.currentUser.access = c.access;
        if (c.who == Head)
            app.schoolRecord.details.headTeacher = "12";
        if (c.who == Deputy)
            app.schoolRecord.details.deputyHead = "12";
        if (c.who == Administrator)
            BeAdministrator();
        EXPECT_EQ(app.MayOpenClass(c.classId, c.reportSet), c.allowed)
            << "who " << c.who << ", access '" << c.access << "', class " << c.classId << " in " << c.reportSet;
    }

    // The own class is looked up by the user's class id; none when no class has it.
    Reset();
    app.currentUser.form = 0;
    EXPECT_FALSE(app.MayOpenClass(1, 5));
    app.currentUser.form = 42;
    EXPECT_FALSE(app.MayOpenClass(1, 5));
    EXPECT_FALSE(app.MayOpenClass(99, 5));
    app.currentUser.form = 3;
    EXPECT_TRUE(app.MayOpenClass(3, 5));
}

TEST_F(AccessApp, SchoolSwitches)
{
    std::map<std::string, std::string>& variables = app.schoolRecord.details.variables;
    variables = { { "studentadd", "0" }, { "a", "00" }, { "b", "no" }, { "c", "" }, { "d", " " }, { "e", "1" } };
    EXPECT_FALSE(app.SchoolSwitchOn("studentadd"));
    EXPECT_TRUE(app.SchoolSwitchOn("a"));
    EXPECT_TRUE(app.SchoolSwitchOn("b"));
    EXPECT_FALSE(app.SchoolSwitchOn("c"));
    EXPECT_TRUE(app.SchoolSwitchOn("d"));
    EXPECT_TRUE(app.SchoolSwitchOn("e"));
    EXPECT_FALSE(app.SchoolSwitchOn("studentedit"));
    EXPECT_FALSE(app.SchoolSwitchOn("E")); // keys are looked up as given
}

TEST_F(AccessApp, WhoMayAddAndChangePupils)
{
    struct Case {
        const char* what;
        bool head;
        bool offline;
        std::int32_t students;
        const char* studentAdd;
        const char* studentEdit;
        bool add;
        bool change;
    };
    const Case cases[] = {
        { "a teacher without rights", false, false, 0, nullptr, nullptr, false, false },
        { "the head", true, false, 0, nullptr, nullptr, true, true },
        { "the head, offline", true, true, 7, "1", "1", false, false },
        { "a teacher, offline", false, true, 7, "1", "1", false, false },
        { "may add", false, false, 1, nullptr, nullptr, true, false },
        { "may change", false, false, 2, nullptr, nullptr, false, true },
        { "may delete only", false, false, 4, nullptr, nullptr, false, false },
        { "everyone may add", false, false, 0, "1", "0", true, false },
        { "everyone may change", false, false, 0, "", "yes", false, true },
        { "switches set to 0", false, false, 0, "0", "0", false, false },
    };
    for (const Case& c : cases) {
        Reset();
        app.offline = c.offline;
        app.currentUser.students = c.students;
        if (c.head)
            app.schoolRecord.details.headTeacher = "12";
        if (c.studentAdd)
            app.schoolRecord.details.variables["studentadd"] = c.studentAdd;
        if (c.studentEdit)
            app.schoolRecord.details.variables["studentedit"] = c.studentEdit;
        EXPECT_EQ(app.CanChangePupils(1), c.add) << c.what;
        EXPECT_EQ(app.CanChangePupils(2), c.change) << c.what;
    }

    // The administrator, online only.
    Reset();
    BeAdministrator();
    EXPECT_TRUE(app.CanChangePupils(1));
    EXPECT_TRUE(app.CanChangePupils(2));
    app.offline = true;
    EXPECT_FALSE(app.CanChangePupils(1));

    // Other kinds: only the head, the administrator or the matching right.
    Reset();
    app.schoolRecord.details.variables = { { "studentadd", "1" }, { "studentedit", "1" } };
    EXPECT_FALSE(app.CanChangePupils(4));
    EXPECT_FALSE(app.CanChangePupils(0));
    app.currentUser.students = 4;
    EXPECT_TRUE(app.CanChangePupils(4));
}

// The pupil commands ask the same rules.
TEST(AccessCommands, PupilCommandsFollowThePupilRights)
{
    App app;
    app.openClass = qm::test::MakeTestClass();
    app.screen = 4;
    app.signedInToSchool = true;
    app.credentials.schoolCode = "oakfield";
    app.currentUser.id = 12;
    app.currentUser.login = "jsmith";
    app.RegisterCommands();
    const cmd::Command* add = app.registry.Find("pupil.add");
    const cmd::Command* change = app.registry.Find("pupil.edit");
    ASSERT_TRUE(add && change);
    EXPECT_EQ(add->available(), "You may not add pupils: ask the administrator.");
    EXPECT_EQ(change->available(), "You may not change pupils' details: ask the administrator.");
    app.currentUser.students = 1;
    EXPECT_EQ(add->available(), "");
    app.schoolRecord.details.variables["studentedit"] = "1";
    EXPECT_EQ(change->available(), "");
    app.currentUser.students = 0;
    app.schoolRecord.details.variables.clear();
    app.currentUser.login = "OakField";
    EXPECT_EQ(add->available(), "");
    EXPECT_EQ(change->available(), "");
}

}
