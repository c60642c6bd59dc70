// The quickstart and new-report-set wizard, headless against the stand-in school server: the
// season and name by month, the checks of its entries as a table, the chain of requests in its
// order for a new school and for a new term, a failure at each step and the retry that carries
// on with the set already made, and the administrator's own record kept whole by step 4.

#include "admin/quickstart.h"
#include "app/app.h"
#include "app/test_host.h"
#include "design/files/layout_file.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "support/school_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

using namespace qm;

namespace {

using Strings = std::vector<std::string>;

TEST(QuickstartRules, TheSeasonAndTheSetsNameFollowTheMonth)
{
    struct Case {
        int month;
        int season;
        std::string name;
    };
    const Case cases[] = {
        { 1, 1, "April 2027" }, { 3, 1, "April 2027" }, { 4, 1, "April 2027" }, { 5, 0, "July 2027" },
        { 6, 0, "July 2027" }, { 7, 0, "July 2027" }, { 8, 2, "December 2027" }, { 9, 2, "December 2027" },
        { 12, 2, "December 2027" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SeasonOfMonth(c.month), c.season) << c.month;
        EXPECT_EQ(DefaultReportSetName(SeasonOfMonth(c.month), 2027), c.name) << c.month;
    }
}

TEST(QuickstartRules, TheFirstBrokenRuleIsTheMessage)
{
    std::vector<legacy::Report> sets(2);
    sets[0].id = 1;
    sets[0].name = "Summer 2026";
    sets[1].id = 7;
    sets[1].name = "July 2027";
    QuickstartEntries good;
    good.email = "office@school.example";
    good.reportSet = "Autumn 2027";
    good.className = "Class 1";
    good.season = 1;
    good.year = 2027;
    good.schoolLayout = 1;
    struct Case {
        const char* what;
        void (*change)(QuickstartEntries&);
        std::string message;
    };
    const std::string email = "We need a valid e-mail address, for things like account verification and password recovery.";
    const Case cases[] = {
        { "all good", [](QuickstartEntries&) {}, "" },
        { "two at signs", [](QuickstartEntries& e) { e.email = "office@@school.example"; }, email },
        { "no full stop", [](QuickstartEntries& e) { e.email = "office@school"; }, email },
        { "a space inside", [](QuickstartEntries& e) { e.email = "office @school.example"; }, email },
        { "no at sign", [](QuickstartEntries& e) { e.email = "office.school.example"; }, email },
        { "no set name", [](QuickstartEntries& e) { e.reportSet = "  "; },
            "Give the report set a name, such as April 2027." },
        { "a set's name in other letters", [](QuickstartEntries& e) { e.reportSet = " summer 2026 "; },
            "There's already a report set called \"Summer 2026\": the name must be new." },
        { "the set a failed run made", [](QuickstartEntries& e) { e.reportSet = "July 2027"; e.ownSet = 7; }, "" },
        { "another run's set", [](QuickstartEntries& e) { e.reportSet = "July 2027"; e.ownSet = 9; },
            "There's already a report set called \"July 2027\": the name must be new." },
        { "no class", [](QuickstartEntries& e) { e.className = " \t"; }, "Give a class name, even if you don't teach one." },
        { "no layout", [](QuickstartEntries& e) { e.schoolLayout = 0; }, "Choose a layout." },
        { "a ready-made layout", [](QuickstartEntries& e) { e.schoolLayout = 0; e.readyMade = 0; }, "" },
    };
    for (const Case& c : cases) {
        QuickstartEntries entries = good;
        c.change(entries);
        EXPECT_EQ(QuickstartProblem(entries, sets), c.message) << c.what;
    }
    EXPECT_EQ(TrimSpaces("  office@school.example  "), "office@school.example");
    EXPECT_EQ(TrimLower(" Class ONE\t"), "class one");
}

// A school that has no report set yet: no sets, no reports and no sections.
constexpr const char* kNewSchool = R"({"reports": [], "documents": [], "paragraphs": []})";

class Quickstart : public test::SchoolAppTest {
protected:
    size_t Logged() const { return server.Log().items.size(); }
    // Waits until the chain has ended one way or the other and every reply is in.
    bool Settle()
    {
        return Pump([&] { return !app.quickstart.busy && app.client->PendingCount() == 0 && !app.busy; });
    }
    // Presses OK (and Start when it asks) and waits for the chain.
    bool Run()
    {
        app.QuickstartValidate(false);
        if (app.quickstart.askToStart) {
            app.quickstart.askToStart = false;
            app.QuickstartValidate(true);
        }
        return Settle();
    }
    int LiveSets() const
    {
        const json::Value tables = server.Tables();
        int live = 0;
        for (const json::Value& set : tables.Get("reports").items)
            live += set.Get("deleted_id").Text() == "0" ? 1 : 0;
        return live;
    }
    json::Value Admin() const { return server.LiveRecord("users", "id", "1"); }
};

}

TEST_F(Quickstart, ANewSchoolsAdministratorIsWelcomedAndTheChainRunsInOrder)
{
    ASSERT_TRUE(server.Load(kNewSchool));
    const json::Value before = Admin();
    ASSERT_NO_FATAL_FAILURE(SignIn(test::kStandInAdmin));
    // Opened by itself, in first-time mode, with the defaults of today on the program's clock.
    ASSERT_TRUE(app.quickstart.open);
    EXPECT_TRUE(app.quickstart.firstTime);
    const std::time_t now = std::time_t(WallSeconds());
    std::tm local {};
    localtime_r(&now, &local);
    EXPECT_EQ(app.quickstart.season, SeasonOfMonth(local.tm_mon + 1));
    EXPECT_EQ(app.quickstart.reportSet, DefaultReportSetName(app.quickstart.season, local.tm_year + 1900));
    EXPECT_EQ(app.quickstart.school, "Oakfield Primary School");
    EXPECT_EQ(app.quickstart.email, "office@oakfield.example");
    EXPECT_EQ(app.quickstart.name, "Helen Oak");
    EXPECT_FALSE(app.quickstart.teaches);
    EXPECT_EQ(app.quickstart.className, "Class 3");

    app.quickstart.email = "  head@oakfield.example ";
    // The school's "Class 3", in other letters: only its spring layout is set.
    app.quickstart.className = " class 3";
    app.quickstart.reportSet = "Spring 2027";
    app.quickstart.season = 1;
    app.quickstart.teaches = true;
    app.quickstart.schoolLayout = 1;
    app.quickstart.readyMade = -1;
    // First-time mode: "Archive and remove pupils" is shown but nothing is taken off.
    app.quickstart.archiveMode = 1;
    const size_t from = Logged();
    ASSERT_TRUE(Run());
    EXPECT_EQ(app.quickstart.message, "");
    Strings names = server.LoggedNames(from);
    names.resize(std::min<size_t>(names.size(), 9));
    EXPECT_EQ(names, (Strings { "uploadreport", "getreports", "updatedetails", "getdetails", "uploadform", "getforms",
                         "updateuser", "getusers", "getstudents" }));
    EXPECT_EQ(server.SentFields("markinactive", from).size(), 0u);
    EXPECT_EQ(app.quickstart.email, "head@oakfield.example");

    // The new set is the school's current one, and its class is open on the writing screen.
    ASSERT_TRUE(Pump([&] { return app.status == "Ready: Spring 2027 for  class 3."; })) << app.status;
    const std::string setId = std::to_string(app.quickstart.newSet);
    EXPECT_NE(app.quickstart.newSet, 0);
    EXPECT_EQ(server.Tables().Get("details").Get("report").Text(), setId);
    EXPECT_EQ(app.openClass.reportSetId, app.quickstart.newSet);
    EXPECT_EQ(app.openClass.classId, 1);
    EXPECT_FALSE(app.quickstart.open);

    // Step 4 sent exactly its three fields, and the rest of the record is as it was.
    const std::vector<json::Value> user = server.SentFields("updateuser", from);
    ASSERT_EQ(user.size(), 1u);
    Strings keys;
    for (const std::string& key : user[0].keys) {
        if (key != "username" && key != "password" && key != "check")
            keys.push_back(key);
    }
    EXPECT_EQ(keys, (Strings { "new", "fullname", "form" }));
    EXPECT_EQ(user[0].Get("new").Text(), "oakfield");
    EXPECT_EQ(user[0].Get("form").Text(), "1");
    const json::Value after = Admin();
    for (const char* kept : { "email", "students", "subjects", "access", "image_id", "spelling" })
        EXPECT_EQ(after.Get(kept).Text(), before.Get(kept).Text()) << kept;
    EXPECT_EQ(after.Get("form_id").Text(), "1");
    const json::Value form = server.LiveRecord("forms", "id", "1");
    EXPECT_EQ(form.Get("name").Text(), "Class 3");
    EXPECT_EQ(form.Get("profile_id").Text(), "1");
    EXPECT_EQ(form.Get("profile1_id").Text(), "1");
    EXPECT_EQ(form.Get("profile2_id").Text(), "0");
    EXPECT_EQ(server.LiveRecord("reports", "id", setId).Get("layout_id").Text(), "1");
}

TEST_F(Quickstart, ANewTermArchivesTheOldSetAndTakesThePupilsOffTheLists)
{
    ASSERT_NO_FATAL_FAILURE(SignIn(test::kStandInAdmin));
    EXPECT_FALSE(app.quickstart.open);
    app.ResetQuickstart();
    ASSERT_TRUE(app.quickstart.open);
    EXPECT_FALSE(app.quickstart.firstTime);
    EXPECT_EQ(app.quickstart.archiveMode, 1);
    app.quickstart.reportSet = "Autumn 2026";
    app.quickstart.schoolLayout = 1;
    app.quickstart.readyMade = -1;
    // OK asks first; nothing is sent until Start.
    size_t from = Logged();
    app.QuickstartValidate(false);
    EXPECT_TRUE(app.quickstart.askToStart);
    EXPECT_FALSE(app.quickstart.busy);
    EXPECT_EQ(Logged(), from);
    app.quickstart.askToStart = false;
    app.QuickstartValidate(true);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(app.quickstart.message, "");
    const Strings names = server.LoggedNames(from);
    const auto mark = std::find(names.begin(), names.end(), "markinactive");
    const auto user = std::find(names.begin(), names.end(), "updateuser");
    ASSERT_NE(mark, names.end());
    EXPECT_LT(user - names.begin(), mark - names.begin());
    // The school details were already the same but for the current set.
    EXPECT_EQ(server.SentFields("updatedetails", from).size(), 1u);
    ASSERT_TRUE(Pump([&] { return app.status == "Ready: Autumn 2026 for Class 3."; })) << app.status;
    EXPECT_EQ(server.Tables().Get("details").Get("report").Text(), std::to_string(app.quickstart.newSet));
    // Every pupil is off the lists, and the old set stays, now a past one.
    const json::Value tables = server.Tables();
    for (const json::Value& pupil : tables.Get("students").items)
        EXPECT_NE(pupil.Get("deleted_id").Text(), "0") << pupil.Get("id").Text();
    EXPECT_EQ(LiveSets(), 4);
    EXPECT_EQ(app.openClass.PupilCount(), 0);
    app.ChooseReportSet(1);
    ASSERT_TRUE(Pump([&] { return app.client->PendingCount() == 0 && app.openClass.reportSetId == 1; }));
    EXPECT_TRUE(app.openClass.past);
}

// A refusal at each step stops the chain with that step's words; OK again finishes, with one
// new report set only.
TEST_F(Quickstart, AFailedStepStopsTheChainAndOkAgainCarriesOnWithTheSameSet)
{
    struct Case {
        const char* request;
        std::string message;
    };
    const Case cases[] = {
        { "uploadreport", "The report set wasn't made: No room." },
        { "updatedetails", "The school's details weren't saved: No room." },
        { "uploadform", "The class wasn't saved: No room." },
        { "updateuser", "Your name wasn't saved: No room." },
        { "markinactive", "The pupils weren't taken off the lists: No room." },
    };
    ASSERT_NO_FATAL_FAILURE(SignIn(test::kStandInAdmin));
    int sets = LiveSets();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        app.quickstart.open = false;
        app.ResetQuickstart();
        app.quickstart.reportSet = "Term " + std::to_string(++n);
        app.quickstart.schoolLayout = 1;
        app.quickstart.readyMade = -1;
        app.quickstart.school = "Oakfield School " + std::to_string(n); // so step 1 sends
        ASSERT_TRUE(server.Script(std::string(R"([{"request": ")") + c.request + R"(", "error": "No room."}])"));
        ASSERT_TRUE(Run());
        EXPECT_EQ(app.quickstart.message, c.message);
        EXPECT_TRUE(app.quickstart.open);
        EXPECT_FALSE(app.quickstart.busy);
        // Again, as it stands: it finishes, and only one set was made.
        const size_t from = Logged();
        ASSERT_TRUE(Run());
        EXPECT_EQ(app.quickstart.message, "");
        EXPECT_EQ(LiveSets(), ++sets);
        const std::vector<json::Value> made = server.SentFields("uploadreport", from);
        ASSERT_EQ(made.size(), 1u);
        EXPECT_EQ(made[0].Has("old"), std::string(c.request) != "uploadreport");
        ASSERT_TRUE(Pump([&] { return app.status.rfind("Ready: ", 0) == 0; })) << app.status;
    }
}

// A ready-made layout from the library: imported in step 2, and the new class takes the layout
// the import made for every season, not the one last chosen in the Layouts window.
TEST_F(Quickstart, AReadyMadeLayoutIsAddedToTheSchoolAndGivenToTheNewClass)
{
    legacy::Profile layout;
    layout.advanced = 0;
    layout.name = "Infant report";
    layout.sectionList = "1S,11,,,,0,0,0,0:S,12,,,,0,0,0,0";
    legacy::Subject english { 11, "English", "English" };
    legacy::Subject maths { 12, "Mathematics", "Mathematics" };
    const std::filesystem::path folder = platform::SettingsFolder() / "layouts";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteFileAtomic(folder / "Infant report.pfl", WriteLayoutFile(layout, { english, maths })));
    ASSERT_TRUE(server.Load(kNewSchool));
    ASSERT_NO_FATAL_FAILURE(SignIn(test::kStandInAdmin));
    ASSERT_TRUE(app.quickstart.open);
    ASSERT_EQ(app.layoutLibrary.size(), 1u);
    // The class of the same name keeps its layout; a new class has none yet.
    app.quickstart.className = "Reception";
    app.quickstart.schoolLayout = 0;
    app.quickstart.readyMade = 0;
    app.quickstart.keepFrontPage = false;
    app.layoutsWindow.selectedId = 1;
    const size_t from = Logged();
    ASSERT_TRUE(Run());
    ASSERT_EQ(app.quickstart.message, "");
    Strings names = server.LoggedNames(from);
    names.resize(std::min<size_t>(names.size(), 9));
    // The new school's first set is set 1, which its details already name as the current set,
    // under the same name and e-mail: step 1 sends nothing.
    EXPECT_EQ(names, (Strings { "uploadreport", "getreports", "uploadprofile", "getprofiles", "uploadform", "getforms",
                         "updateuser", "getusers", "getstudents" }));
    const std::vector<json::Value> profile = server.SentFields("uploadprofile", from);
    ASSERT_EQ(profile.size(), 1u);
    EXPECT_EQ(profile[0].Get("name").Text(), "Infant report");
    const std::vector<json::Value> form = server.SentFields("uploadform", from);
    ASSERT_EQ(form.size(), 1u);
    EXPECT_FALSE(form[0].Has("old"));
    EXPECT_EQ(form[0].Get("name").Text(), "Reception");
    const std::string made = server.LiveRecord("profiles", "name", "Infant report").Get("id").Text();
    EXPECT_EQ(made, "2");
    for (const char* season : { "profile", "profile1", "profile2" })
        EXPECT_EQ(form[0].Get(season).Text(), made) << season;
    ASSERT_TRUE(Pump([&] { return app.status == "Ready: " + app.quickstart.reportSet + " for Reception."; })) << app.status;
    EXPECT_EQ(app.openClass.className, "Reception");
    EXPECT_EQ(app.openClass.layout.name, "Infant report");
}

// The defaults follow the program's own clock: moved on to the next 15th of March, the wizard
// opens on Spring and "April" of that year.
TEST_F(Quickstart, OpenedInMarchItOffersSpringAndApril)
{
    ASSERT_NO_FATAL_FAILURE(SignIn(test::kStandInAdmin));
    const std::time_t now = std::time_t(WallSeconds());
    std::tm local {};
    localtime_r(&now, &local);
    std::tm march {};
    march.tm_year = local.tm_year + (local.tm_mon >= 2 ? 1 : 0);
    march.tm_mon = 2;
    march.tm_mday = 15;
    march.tm_hour = 12;
    march.tm_isdst = -1;
    const std::time_t target = std::mktime(&march);
    AdvanceClock(double(target - now));
    app.ResetQuickstart();
    EXPECT_EQ(app.quickstart.season, 1);
    EXPECT_EQ(app.quickstart.reportSet, "April " + std::to_string(march.tm_year + 1900));
}
