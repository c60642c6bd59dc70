// run-under: with-keyring
// One teacher's session through qm::App, run once over the named requests and once over the
// web API of the stand-in school server (plain HTTP on loopback): the user list, signing in and
// loading the tables, a first save, attendance saved, another teacher's save met as a conflict, a sign-out,
// work offline while the server is away and the way back online. Both runs must leave the
// server with the same school.

#include "app/app.h"
#include "platform/seal.h"
#include "support/school_app.h"
#include "support/school_server.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace qm;
using qm::test::SchoolServer;
using qm::test::ScopedEnv;

namespace {

// Positions in jsmith's class (Class 3): Amelia (id 1) then Ben (id 2); the layout's sections
// are English (subject 1), Mathematics (2) and Science (3).
constexpr int kAmelia = 0;
constexpr int kBen = 1;
constexpr int kEnglish = 0;
constexpr int kMaths = 1;
constexpr const char* kPassword = "Blue-Sky-22";
constexpr const char* kServerAway = R"([{"request":"*","drop":true,"times":0}])";

enum class Interface { NamedRequests, WebApi };

// The school as the server holds it, without what differs by the clock.
json::Value Comparable(json::Value tables)
{
    for (const char* table : { "paragraphs", "users", "students" }) {
        if (json::Value* rows = tables.FindExact(table)) {
            for (json::Value& row : rows->items) {
                if (json::Value* stamp = row.FindExact("updated_on"))
                    *stamp = json::Value();
            }
        }
    }
    // A report set's stamp moves on with each change of its reports.
    if (json::Value* details = tables.FindExact("details")) {
        if (json::Value* stamp = details->FindExact("reports"))
            *stamp = json::Value();
    }
    if (json::Value* sets = tables.FindExact("reports")) {
        for (json::Value& set : sets->items) {
            if (json::Value* stamp = set.FindExact("documents"))
                *stamp = json::Value();
        }
    }
    return tables;
}

class BothInterfacesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
    }

    void TearDown() override { platform::ForgetSealingKeys(); }

    // The whole session over one interface; the server's tables at its end.
    json::Value RunSession(Interface interface)
    {
        EXPECT_TRUE(server.Reset());
        test::TempHome home;
        ScopedEnv ca { "QM_TEST_CA", nullptr };
        ScopedEnv named { "QM_SERVER", nullptr };
        ScopedEnv web { "QM_WEB_SERVER", server.WebBaseAddress("127.0.0.1", false).c_str() };
        platform::ForgetSealingKeys();
        platform::StartFindingSealingKey();
        test::WakeHost host;
        auto app = std::make_unique<App>();
        int seen = 0;
        test::PointAtSchoolServer(*app, server, host, home.ConfigHome() / "Slatewise" / "settings.ini");
        if (interface == Interface::WebApi)
            app->settings.web_school = { "oakfield" };
        auto pump = [&](const std::function<bool()>& done) { return test::PumpApps(host, seen, { app.get() }, done); };
        auto settle = [&] {
            bool settled = pump([&] { return !app->saving && app->client->PendingCount() == 0; });
            app->RunPosted();
            return settled;
        };
        auto signIn = [&] {
            app->signInPassword = kPassword;
            app->StartServerSignIn("jsmith");
            return pump([&] { return !app->busy; });
        };
        auto section = [&](int pupil, int column) -> Section& {
            return app->openClass.reports.at(size_t(pupil)).sections.at(size_t(column));
        };
        const size_t logBefore = server.Log().items.size();

        // The user list, then the sign-in and the tables.
        app->FetchUsernames();
        EXPECT_TRUE(pump([&] { return !app->fetchingUsers; }));
        EXPECT_EQ(app->userList.size(), 3u) << app->userListMessage;
        EXPECT_TRUE(signIn());
        EXPECT_EQ(app->screen, 4) << app->signInError;
        if (app->screen != 4)
            return json::Value();
        EXPECT_TRUE(settle());
        EXPECT_EQ(app->webPlatform, interface == Interface::WebApi);
        EXPECT_EQ(app->openClass.classId, 1);
        EXPECT_EQ(section(kAmelia, kEnglish).text, "[forename] reads widely and with real enjoyment.");
        EXPECT_EQ(section(kAmelia, kMaths).text, "[forename] is confident with fractions.");

        // A first save of a section.
        EXPECT_TRUE(app->SetSectionText(kBen, kMaths, "[forename] adds fractions with care.", "Typing"));
        app->FlushSections();
        EXPECT_TRUE(settle());
        EXPECT_FALSE(app->HasUnsavedSections());

        // Attendance: Amy's figures, and Dana's, whose report is made first.
        app->CanEditAttendance();
        EXPECT_TRUE(app->attendanceOpen) << app->status;
        app->attendance.edited[1] = { 280, 3, 4, 300 };
        app->attendance.edited[4] = { 250, 0, 6, 260 };
        app->SaveAttendance();
        EXPECT_TRUE(pump([&] { return !app->attendance.saving; }));
        EXPECT_EQ(app->attendance.message, "Saved attendance for 2 pupils.");
        app->attendanceOpen = false;

        // Peter Brown saves Amy's English meanwhile: a conflict, and Jane keeps hers.
        EXPECT_TRUE(server.Edit(R"({"student":1,"subject":1,"body":"Amy's reading has come on well.","user":3,"state":3})"));
        EXPECT_TRUE(app->SetSectionText(kAmelia, kEnglish, "Amy reads every evening.", "Typing"));
        app->FlushSections();
        EXPECT_TRUE(settle());
        EXPECT_TRUE(app->conflict);
        EXPECT_EQ(app->serverText, "Amy's reading has come on well.");
        EXPECT_EQ(app->otherTeacher, "Peter Brown");
        app->KeepMine();
        EXPECT_TRUE(settle());
        EXPECT_FALSE(app->conflict);
        EXPECT_FALSE(app->HasUnsavedSections());

        // Signed out; the server goes away, and the sign-in offers the copy.
        app->ResetAfterSignOut();
        EXPECT_TRUE(server.Script(kServerAway));
        EXPECT_TRUE(signIn());
        EXPECT_TRUE(app->offlineCopyOffered) << app->signInError;
        app->StartOffline();
        EXPECT_TRUE(pump([&] { return !app->busy; }));
        EXPECT_TRUE(app->offline) << app->signInError;
        if (!app->offline)
            return json::Value();
        EXPECT_TRUE(app->SetSectionText(kBen, kEnglish, "Ben's stories have grown longer.", "Typing"));
        app->FlushSections();
        app->RunPosted();

        // The server is back: the change kept offline reaches it.
        EXPECT_TRUE(server.ClearRules());
        app->GoOnline();
        EXPECT_TRUE(pump([&] { return app->posted.empty() && !app->reconnecting; }));
        EXPECT_FALSE(app->offline) << app->status;
        EXPECT_TRUE(pump([&] { return !app->saving && !app->HasUnsavedSections(); }));
        // Saved sections leave the list once copy.dat on the disk holds them.
        app->copyWriter.Flush();
        app->JournalPendingChanges();
        EXPECT_TRUE(app->pendingChanges.empty());
        EXPECT_EQ(section(kBen, kEnglish).text, "Ben's stories have grown longer.");

        // Every request went over the interface of the run.
        json::Value log = server.Log();
        for (size_t i = logBefore; i < log.items.size(); ++i) {
            const json::Value& entry = log.items[i];
            SCOPED_TRACE(entry.Get("name").Text());
            EXPECT_EQ(entry.Get("api").Text() == "web", interface == Interface::WebApi);
        }

        app->ResetAfterSignOut();
        if (app->client)
            app->client->Stop();
        return server.Tables();
    }

    SchoolServer server;
};

std::string ServerText(const json::Value& tables, int student, int subject)
{
    for (const json::Value& paragraph : tables.Get("paragraphs").items) {
        if (paragraph.Get("report_id").Text() == "1" && paragraph.Get("student_id").Text() == std::to_string(student)
            && paragraph.Get("subject_id").Text() == std::to_string(subject))
            return tables.Get("texts").Get(paragraph.Get("id").Text()).Text();
    }
    return "(none)";
}

}

TEST_F(BothInterfacesTest, OneSessionLeavesTheSameSchoolOverEitherInterface)
{
    json::Value named;
    {
        SCOPED_TRACE("named requests");
        named = RunSession(Interface::NamedRequests);
    }
    json::Value web;
    {
        SCOPED_TRACE("web API");
        web = RunSession(Interface::WebApi);
    }
    ASSERT_EQ(named.kind, json::KindObject);
    ASSERT_EQ(web.kind, json::KindObject);
    for (const json::Value* tables : { &named, &web }) {
        EXPECT_EQ(ServerText(*tables, 2, 2), "[forename] adds fractions with care.");
        EXPECT_EQ(ServerText(*tables, 1, 1), "Amy reads every evening.");
        EXPECT_EQ(ServerText(*tables, 2, 1), "Ben's stories have grown longer.");
    }
    EXPECT_EQ(json::Value::Dump(Comparable(web)), json::Value::Dump(Comparable(named)));
}
