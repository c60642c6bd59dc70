// run-under: with-keyring
// Refreshing everyone's reports against the stand-in school server: the teacher's own change
// sent first, then the report sets and the open set's reports read again, a colleague's save
// from a second program reaching the open class with the same pupil and section chosen and
// the "updated" time set; the once-a-minute limit on the program's clock; a slow refresh never
// overlapped by a second; a server that can't be reached; and no refresh without one.

#include "app/app.h"
#include "support/school_app.h"
#include "support/shape.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace qm;

namespace {

// Positions in jsmith's class (Class 3): Amelia (id 1) then Ben (id 2); the layout's sections
// are English (subject 1), Mathematics (2) and Science (3).
constexpr int kAmelia = 0;
constexpr int kBen = 1;
constexpr int kEnglish = 0;
constexpr int kScience = 2;

class ReportRefreshTest : public test::SchoolAppTest {
protected:
    void SetUp() override
    {
        test::SchoolAppTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(SignIn());
        ASSERT_TRUE(Pump([&] { return !app.saving && app.client->PendingCount() == 0; }));
        app.RunPosted();
    }

    size_t Logged() const { return server.Log().items.size(); }

    // Where `name` first comes among the requests from `from` on; -1 when it doesn't.
    long Position(const std::vector<std::string>& names, const std::string& name) const
    {
        const auto found = std::find(names.begin(), names.end(), name);
        return found == names.end() ? -1 : long(found - names.begin());
    }

    const Section& At(int pupil, int section) const
    {
        return app.openClass.reports[size_t(pupil)].sections[size_t(section)];
    }
};

}

TEST_F(ReportRefreshTest, OwnChangesAreSentThenAnotherTeachersSaveIsFetched)
{
    const std::string theirs = "Amelia planned a fair test and explained her results.";
    const std::string mine = "Amelia reads widely and with expression.";
    // A colleague, the school's administrator in a program of their own, writes Amy's Science
    // and saves it.
    App colleague;
    test::PointAtSchoolServer(colleague, server, host, home.ConfigHome() / "Slatewise" / "colleague.ini");
    colleague.signInPassword = "Acorn-Admin-1";
    colleague.StartServerSignIn("oakfield");
    auto both = [&](const std::function<bool()>& done) { return test::PumpApps(host, seen, { &app, &colleague }, done); };
    ASSERT_TRUE(both([&] { return !colleague.busy; }));
    ASSERT_EQ(colleague.screen, 4) << colleague.signInError;
    int pupil = -1;
    int section = -1;
    ASSERT_TRUE(colleague.FindSection(1, 3, pupil, section));
    ASSERT_TRUE(colleague.SetSectionText(pupil, section, theirs, "Typing"));
    colleague.FlushSections();
    ASSERT_TRUE(both([&] { return !colleague.saving && !colleague.HasUnsavedSections(); })) << colleague.lastSaveError;
    colleague.client->Stop();
    ASSERT_TRUE(app.SetSectionText(kAmelia, kEnglish, mine, "Typing"));
    ASSERT_TRUE(app.HasUnsavedSections());
    app.currentPupil = kBen;
    app.currentSection = kScience;
    const std::int32_t benId = app.openClass.pupils[size_t(kBen)].id;
    ASSERT_NE(At(kAmelia, kScience).text, theirs);
    const size_t before = Logged();

    app.RefreshReports();
    ASSERT_TRUE(Pump([&] { return app.status.rfind("Up to date at ", 0) == 0; })) << app.status;

    // Saved first, then the report sets, then the open set's reports.
    const std::vector<std::string> names = server.LoggedNames(before);
    const long saved = Position(names, "saveparagraph");
    const long sets = Position(names, "getreports");
    const long reports = Position(names, "getparagraphs");
    ASSERT_GE(saved, 0) << testing::PrintToString(names);
    EXPECT_LT(saved, sets) << testing::PrintToString(names);
    EXPECT_LT(sets, reports) << testing::PrintToString(names);
    EXPECT_EQ(std::count(names.begin(), names.end(), "getreports"), 1);

    // Both texts in the open class, nothing waiting, the same pupil and section chosen.
    EXPECT_EQ(At(kAmelia, kScience).text, theirs);
    EXPECT_EQ(At(kAmelia, kEnglish).text, mine);
    EXPECT_FALSE(app.HasUnsavedSections());
    EXPECT_EQ(app.openClass.pupils[size_t(app.currentPupil)].id, benId);
    EXPECT_EQ(app.currentSection, kScience);

    // The "updated" time and the status that gives it.
    EXPECT_THAT(app.refreshedAt, qm::test::MatchesShape("([01][0-9]|2[0-3]):[0-5][0-9]"));
    EXPECT_EQ(app.status, "Up to date at " + app.refreshedAt + ".");
}

TEST_F(ReportRefreshTest, AtMostOnceAMinute)
{
    // The first refresh after the start is never refused.
    size_t before = Logged();
    app.RefreshReports();
    ASSERT_TRUE(Pump([&] { return app.status.rfind("Up to date at ", 0) == 0; })) << app.status;

    // Then the program's clock is moved on to so many seconds after it; a refused refresh
    // sends nothing and doesn't count as one.
    struct Case {
        double secondsSince; // since the refresh that went ahead
        const char* status;  // "" when the refresh goes ahead
    } cases[] = {
        { 0.4, "Refreshed less than a minute ago: try again in 60 seconds." },
        { 30.5, "Refreshed less than a minute ago: try again in 30 seconds." },
        { 59.9, "Refreshed less than a minute ago: try again in 1 seconds." },
        { 60.0, "" },
        { 30.5, "Refreshed less than a minute ago: try again in 30 seconds." },
    };
    for (const Case& c : cases) {
        app.status.clear();
        before = Logged();
        AdvanceClock(c.secondsSince - (SteadySeconds() - app.lastRefresh));
        app.RefreshReports();
        EXPECT_EQ(app.status, c.status) << c.secondsSince;
        if (*c.status != 0) {
            app.RunPosted();
            EXPECT_EQ(server.LoggedNames(before).size(), 0u) << c.secondsSince;
        } else {
            EXPECT_TRUE(Pump([&] { return app.status.rfind("Up to date at ", 0) == 0; })) << app.status;
            EXPECT_EQ(Position(server.LoggedNames(before), "getreports"), 0);
        }
    }
}

TEST_F(ReportRefreshTest, ARefreshSlowerThanAMinuteIsNeverOverlapped)
{
    ASSERT_TRUE(server.Script(R"([{"request":"getreports","hold":true}])"));
    const size_t before = Logged();
    app.RefreshReports();
    app.RunPosted();
    ASSERT_TRUE(server.WaitForLogged(before + 1));
    ASSERT_EQ(server.LoggedNames(before), (std::vector<std::string> { "getreports" }));

    // Over a minute later the first is still out: the second is refused and sends nothing.
    AdvanceClock(61);
    app.RefreshReports();
    EXPECT_EQ(app.status, "Still fetching everyone's latest reports: try again once they're in.");
    app.RunPosted();
    ASSERT_TRUE(server.Release());
    ASSERT_TRUE(Pump([&] { return app.status.rfind("Up to date at ", 0) == 0; })) << app.status;
    const std::vector<std::string> names = server.LoggedNames(before);
    EXPECT_EQ(std::count(names.begin(), names.end(), "getreports"), 1) << testing::PrintToString(names);
    EXPECT_EQ(std::count(names.begin(), names.end(), "getparagraphs"), 1) << testing::PrintToString(names);

    // Once it has ended, however it ended, the next one may go a minute later.
    struct Case {
        const char* rule; // what the server does to the refresh
        const char* status;
    } cases[] = {
        { R"([{"request":"getreports","status":500,"times":0}])", "The school server couldn't be reached." },
        { R"([{"request":"getparagraphs","error":"The server is busy.","times":0}])", "The server is busy." },
        { "[]", "Up to date at " },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(server.ClearRules());
        ASSERT_TRUE(server.Script(c.rule));
        AdvanceClock(61);
        app.status.clear();
        app.RefreshReports();
        EXPECT_TRUE(Pump([&] { return app.status.rfind(c.status, 0) == 0; })) << app.status;
    }
}

TEST_F(ReportRefreshTest, AServerThatCantBeReachedEndsItAndNothingIsReloaded)
{
    ASSERT_TRUE(server.Script(R"([{"request":"getreports","status":500,"times":0}])"));
    const std::string before = At(kAmelia, kScience).text;
    ASSERT_TRUE(server.Edit(R"({"student":1,"subject":3,"body":"Written meanwhile.","user":3})"));
    const size_t logged = Logged();
    app.RefreshReports();
    ASSERT_TRUE(Pump([&] { return app.status == "The school server couldn't be reached."; })) << app.status;
    EXPECT_EQ(Position(server.LoggedNames(logged), "getparagraphs"), -1);
    EXPECT_EQ(At(kAmelia, kScience).text, before);
    EXPECT_EQ(app.refreshedAt, "");
}

TEST_F(ReportRefreshTest, NoRefreshWithoutTheSchoolServer)
{
    app.offline = true;
    const size_t before = Logged();
    app.RefreshReports();
    EXPECT_EQ(app.status, "Refresh needs the school server.");
    app.RunPosted();
    EXPECT_EQ(server.LoggedNames(before).size(), 0u);
}
