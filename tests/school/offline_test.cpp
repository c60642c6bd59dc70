// run-under: with-keyring
// Working offline against the stand-in school server: a teacher whose changes couldn't be sent
// restarts the program while the server can't be reached, opens the school from the copy on
// this computer, goes on writing, tries to go online while the server is still away, and goes
// online once it is back; the sign-in screen's refusals; a copy without the current report set.

#include "app/app.h"
#include "foundation/files.h"
#include "platform/protected_file.h"
#include "platform/seal.h"
#include "school/reply_fields.h"
#include "school/school_files.h"
#include "school/school_limits.h"
#include "support/school_app.h"
#include "support/school_server.h"
#include "support/scoped_env.h"
#include "support/shape.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace qm;
using qm::test::SchoolServer;
using qm::test::ScopedEnv;

namespace {

constexpr const char* kPassword = "Blue-Sky-22";
constexpr const char* kNoCopyText = "There's no copy of this school on this computer for that user and password. Sign in online once first.";

// Every request of every name goes unanswered, for ever: the school server can't be reached.
constexpr const char* kServerAway = R"([{"request":"*","drop":true,"times":0}])";

class OfflineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
        platform::ForgetSealingKeys();
        platform::StartFindingSealingKey();
        MakeApp();
    }

    void TearDown() override
    {
        if (app && app->client)
            app->client->Stop();
        platform::ForgetSealingKeys();
        legacy::SetFieldKey("");
    }

    // A program as it starts: on the sign-in screen of the stand-in's school.
    void MakeApp()
    {
        host = std::make_unique<test::WakeHost>();
        app = std::make_unique<App>();
        seen = 0;
        test::PointAtSchoolServer(*app, server, *host, home.ConfigHome() / "Slatewise" / "settings.ini");
    }

    // The program closes (keeping what wasn't sent, as it does at shut-down, unless it is
    // killed) and starts again in a new process: the sealing key is found afresh and no field
    // key is set.
    void Restart(bool killed = false)
    {
        if (!killed)
            app->KeepPendingChanges();
        if (app->client)
            app->client->Stop();
        app.reset();
        host.reset();
        platform::ForgetSealingKeys();
        platform::StartFindingSealingKey();
        legacy::SetFieldKey("");
        MakeApp();
    }

    // Runs frames' pumps until `done` holds: while requests are out, each round waits for the
    // client's worker to wake the host with the next finished reply.
    bool Pump(const std::function<bool()>& done) { return test::PumpApps(*host, seen, { app.get() }, done); }

    void SignIn(const std::string& login, const std::string& password)
    {
        app->signInPassword = password;
        app->StartServerSignIn(login);
        ASSERT_TRUE(Pump([&] { return !app->busy; }));
        // The copy for working offline is written off the UI thread: on disk before the test
        // reads or replaces it.
        app->copyWriter.Flush();
    }

    // The user list as the sign-in screen fetches it (from users.dat when the server is away).
    void FetchUsers()
    {
        app->FetchUsernames();
        ASSERT_TRUE(Pump([&] { return !app->fetchingUsers; }));
    }

    // The sign-in screen's Offline mode with `login` chosen and `password` typed: the
    // credentials held are forgotten and the copy opened with what the screen shows.
    void OfflineMode(const std::string& login, const std::string& password)
    {
        auto found = std::find_if(app->userList.begin(), app->userList.end(),
            [&](const legacy::UserName& user) { return user.login == login; });
        app->chosenUser = found == app->userList.end() ? -1 : int(found - app->userList.begin());
        app->signInPassword = password;
        app->credentials = legacy::Credentials {};
        StartOffline();
    }

    // Opens the copy and waits until the opening has ended either way (it is read on the
    // client's worker).
    void StartOffline()
    {
        app->StartOffline();
        ASSERT_TRUE(Pump([&] { return !app->busy; }));
    }

    // Goes online and waits until the attempt has ended either way.
    void GoOnline()
    {
        app->GoOnline();
        ASSERT_TRUE(Pump([&] { return app->posted.empty() && !app->reconnecting; }));
    }

    // pending.dat of the signed-in teacher as it is on disk.
    std::vector<PendingChange> PendingOnDisk() const
    {
        std::string text;
        std::vector<PendingChange> changes;
        if (platform::ReadProtectedFile(app->SchoolFolder() / "pending.dat", app->OfflineEntropy(), text)) {
            EXPECT_TRUE(ReadPendingText(text, changes));
        }
        return changes;
    }

    static std::vector<std::string> Texts(const std::vector<PendingChange>& changes)
    {
        std::vector<std::string> texts;
        for (const PendingChange& change : changes)
            texts.push_back(change.text);
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    const std::string& Text(int pupil, int section) const
    {
        return app->openClass.reports.at(size_t(pupil)).sections.at(size_t(section)).text;
    }

    std::string WorkingOfflineText() const
    {
        return "Working offline from the copy saved " + app->offlineCopy.saved + ". Changes are kept on this computer.";
    }

    size_t Logged() const { return server.Log().items.size(); }

    std::vector<std::string> Requests(size_t from) const { return server.LoggedNames(from); }

    // Signs in online (the users fetched first, so that users.dat is kept), makes changes
    // that can't be sent because the server has gone away, and restarts the program.
    void ChangesLeftUnsentAtARestart()
    {
        FetchUsers();
        SignIn("jsmith", kPassword);
        ASSERT_EQ(app->screen, 4) << app->signInError;
        ASSERT_TRUE(server.Script(kServerAway));
        ASSERT_TRUE(app->SetSectionText(0, 0, "Amy reads widely, and aloud.", "Typing"));
        ASSERT_TRUE(app->SetSectionText(1, 1, "Ben adds up quickly.", "Typing"));
        Restart();
    }

    ScopedEnv noServer { "QM_SERVER", nullptr };
    ScopedEnv noCa { "QM_TEST_CA", nullptr };
    test::TempHome home;
    SchoolServer server;
    std::unique_ptr<test::WakeHost> host;
    std::unique_ptr<App> app;
    int seen = 0;
};

}

TEST_F(OfflineTest, AfterARestartWithoutTheServerTheCopyOpensWithTheKeptChanges)
{
    FetchUsers();
    SignIn("jsmith", kPassword);
    ASSERT_EQ(app->screen, 4) << app->signInError;
    // A past report set loaded once online is kept in the copy too.
    app->ChooseReportSet(2);
    ASSERT_TRUE(Pump([&] { return app->openClass.reportSetId == 2; }));
    app->ChooseReportSet(1);
    ASSERT_TRUE(Pump([&] { return app->openClass.reportSetId == 1; }));

    ASSERT_TRUE(server.Script(kServerAway));
    ASSERT_TRUE(app->SetSectionText(0, 0, "Amy reads widely, and aloud.", "Typing"));
    ASSERT_TRUE(app->SetSectionText(1, 1, "Ben adds up quickly.", "Typing"));
    Restart();

    // The sign-in finds no server, and offers the copy with the password held for it.
    SignIn("jsmith", kPassword);
    EXPECT_EQ(app->screen, 3);
    EXPECT_TRUE(app->offlineCopyOffered);
    EXPECT_FALSE(app->signInError.empty());
    EXPECT_EQ(app->credentials.password, kPassword);

    size_t before = Logged();
    StartOffline();
    EXPECT_EQ(Logged(), before); // nothing is sent
    ASSERT_EQ(app->screen, 4) << app->signInError;
    EXPECT_TRUE(app->offline);
    EXPECT_TRUE(app->signedInToSchool);
    EXPECT_FALSE(app->busy);
    EXPECT_FALSE(app->offlineCopyOffered);
    EXPECT_THAT(app->offlineCopy.saved, qm::test::MatchesShape("[0-9]{2}/[0-9]{2}/[0-9]{4} [0-9]{2}:[0-9]{2}"));
    // The working-offline message, not the count of kept changes put back.
    EXPECT_EQ(app->status, WorkingOfflineText());

    // The teacher's class, with the kept changes in it and the rest as the server had it.
    EXPECT_EQ(app->currentUser.login, "jsmith");
    EXPECT_EQ(app->school.schoolName, "Oakfield Primary School");
    EXPECT_EQ(app->openClass.classId, 1);
    ASSERT_EQ(app->openClass.PupilCount(), 2);
    EXPECT_EQ(Text(0, 0), "Amy reads widely, and aloud.");
    EXPECT_EQ(Text(1, 1), "Ben adds up quickly.");
    EXPECT_EQ(Text(0, 1), "[forename] is confident with fractions."); // enciphered on the wire
    EXPECT_TRUE(app->HasUnsavedSections());
    // Enciphered names read; the pictures stay empty although the copy holds their list.
    EXPECT_EQ(app->openClass.pupils[0].forename, "Amelia");
    EXPECT_EQ(app->openClass.pupils[0].knownAs, "Amy");
    EXPECT_EQ(app->offlineCopy.replies.count("getimages"), 1u);
    EXPECT_TRUE(app->schoolRecord.images.empty());

    // Report sets come from the copy; one never loaded online needs the server.
    app->ChooseReportSet(2);
    ASSERT_TRUE(Pump([&] { return app->openClass.reportSetId == 2; }));
    EXPECT_EQ(Text(0, 0), "A good spring term.");
    app->ChooseReportSet(1);
    ASSERT_TRUE(Pump([&] { return app->openClass.reportSetId == 1; }));
    EXPECT_EQ(Text(0, 0), "Amy reads widely, and aloud.");
    app->ChooseReportSet(3);
    ASSERT_TRUE(Pump([&] { return app->posted.empty(); }));
    EXPECT_EQ(app->status, "That report set isn't in the copy on this computer: it needs the school server.");
    EXPECT_EQ(app->openClass.reportSetId, 1);
    EXPECT_EQ(Logged(), before);

    // More changes: saving keeps them on this computer.
    ASSERT_TRUE(app->SetSectionText(1, 0, "Ben's stories have grown longer.", "Typing"));
    app->FlushSections();
    EXPECT_EQ(Logged(), before);
    const std::vector<std::string> kept = { "Amy reads widely, and aloud.", "Ben adds up quickly.", "Ben's stories have grown longer." };
    EXPECT_EQ(Texts(PendingOnDisk()), kept);

    // Going online while the server is still away: offline work goes on as it was.
    GoOnline();
    EXPECT_EQ(app->status.rfind("Still offline: ", 0), 0u) << app->status;
    EXPECT_GT(app->status.size(), std::string("Still offline: ").size());
    EXPECT_TRUE(app->offline);
    EXPECT_TRUE(app->signedInToSchool);
    EXPECT_FALSE(app->busy);
    EXPECT_EQ(app->screen, 4);
    EXPECT_EQ(app->credentials.password, kPassword);
    EXPECT_EQ(Text(1, 0), "Ben's stories have grown longer.");
    EXPECT_EQ(app->openClass.pupils[0].forename, "Amelia");
    EXPECT_EQ(Texts(PendingOnDisk()), kept);
    // Only the sign-in was tried (once on each attempt).
    const std::vector<std::string> tried = Requests(before);
    EXPECT_FALSE(tried.empty());
    EXPECT_TRUE(std::all_of(tried.begin(), tried.end(), [](const std::string& name) { return name == "validate"; }));
}

TEST_F(OfflineTest, GoingOnlineThatFailsPartWayPutsTheOfflineSchoolBack)
{
    ChangesLeftUnsentAtARestart();
    SignIn("jsmith", kPassword);
    ASSERT_TRUE(app->offlineCopyOffered) << app->signInError;
    StartOffline();
    ASSERT_TRUE(app->offline) << app->signInError;
    const std::map<std::string, std::string> replies = app->offlineCopy.replies;

    // The server is back, but its teachers can't be loaded: the details (a new name, and the
    // teachers' stamp changed) had already replaced those of the copy.
    ASSERT_TRUE(server.Reset());
    ASSERT_TRUE(server.Script(R"([{"request":"getdetails","merge":{"name":"UmVuYW1lZCBTY2hvb2w","users":"2026-09-02 08:00:00"}},)"
                              R"({"request":"getusers","error":"the teachers couldn't be read"}])"));
    GoOnline();
    EXPECT_EQ(Requests(0), (std::vector<std::string> { "validate", "getdetails", "getusers" }));
    EXPECT_EQ(app->status, "Still offline: the teachers couldn't be read");
    EXPECT_TRUE(app->offline);
    EXPECT_EQ(app->schoolRecord.details.name, "Oakfield Primary School");
    EXPECT_TRUE(app->offlineCopy.replies == replies) << "the copy in memory holds replies of the failed attempt";
    EXPECT_EQ(app->schoolRecord.students.size(), 4u);
    EXPECT_EQ(Text(0, 0), "Amy reads widely, and aloud.");
}

TEST_F(OfflineTest, OfflineModeReadsEncipheredNamesAfterASignOut)
{
    FetchUsers();
    SignIn("jsmith", kPassword);
    ASSERT_EQ(app->screen, 4) << app->signInError;
    // Signing out empties the field key; the list of users stays on the sign-in screen.
    app->ResetAfterSignOut();
    ASSERT_EQ(app->screen, 3);
    ASSERT_FALSE(legacy::CurrentFieldKey().set);
    ASSERT_TRUE(server.Script(kServerAway));

    OfflineMode("jsmith", kPassword);
    ASSERT_EQ(app->screen, 4) << app->signInError;
    EXPECT_TRUE(app->offline);
    EXPECT_EQ(app->status, WorkingOfflineText());
    EXPECT_TRUE(app->signInPassword.empty());
    EXPECT_EQ(app->credentials.schoolCode, "OAKFIELD");
    EXPECT_EQ(app->credentials.userName, "jsmith");
    ASSERT_EQ(app->openClass.PupilCount(), 2);
    EXPECT_EQ(app->openClass.pupils[0].forename, "Amelia");
    EXPECT_EQ(app->openClass.pupils[0].surname, "Archer");
    EXPECT_EQ(app->openClass.pupils[1].forename, "Ben");
    EXPECT_EQ(app->schoolRecord.details.address, "1 School Lane\rOakfield\rOK1 2AB");
    auto jane = std::find_if(app->schoolRecord.users.begin(), app->schoolRecord.users.end(),
        [](const legacy::User& user) { return user.login == "jsmith"; });
    ASSERT_NE(jane, app->schoolRecord.users.end());
    EXPECT_EQ(jane->fullName, "Jane Smith");
    EXPECT_EQ(Text(0, 1), "[forename] is confident with fractions.");
}

TEST_F(OfflineTest, TheSignInScreenRefusesToOpenTheCopyWithoutTheRightNameAndPassword)
{
    ChangesLeftUnsentAtARestart();
    FetchUsers(); // from users.dat
    ASSERT_EQ(app->userList.size(), 3u);

    struct Case {
        const char* login; // "" for no name chosen
        const char* password;
        const char* message;
        bool focus;        // the password box takes the focus
    };
    const Case cases[] = {
        { "jsmith", "", "Enter your password to open the copy saved on this computer.", true },
        { "", kPassword, "Choose your name from the list.", false },
        { "jsmith", "blue-sky-22", kNoCopyText, true }, // the password's case counts
        { "pbrown", kPassword, kNoCopyText, true },     // the copy is Jane Smith's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.login) + " / " + c.password);
        app->signInError.clear();
        app->passwordFocusRequest = false;
        OfflineMode(c.login, c.password);
        EXPECT_EQ(app->signInError, c.message);
        EXPECT_EQ(app->passwordFocusRequest, c.focus);
        EXPECT_EQ(app->screen, 3);
        EXPECT_FALSE(app->offline);
        EXPECT_FALSE(app->busy);
        EXPECT_FALSE(app->signedInToSchool);
        EXPECT_FALSE(app->offlineCopyOffered);
        // The password has to be typed again.
        EXPECT_TRUE(app->credentials.password.empty());
        if (*c.login && *c.password) {
            EXPECT_TRUE(app->signInPassword.empty());
        }
    }

    // The demonstration school has no copy to open.
    app->settings.last_school_code = 1;
    OfflineMode("jsmith", kPassword);
    EXPECT_EQ(app->signInError, "Choose your name from the list.");
    EXPECT_FALSE(app->offline);

    // With the right ones it opens, and the unsent changes are there.
    app->settings.last_school_code = 0;
    OfflineMode("jsmith", kPassword);
    ASSERT_EQ(app->screen, 4) << app->signInError;
    EXPECT_EQ(Text(0, 0), "Amy reads widely, and aloud.");
    EXPECT_EQ(Text(1, 1), "Ben adds up quickly.");
}

TEST_F(OfflineTest, ACopyWithoutTheCurrentReportSetFailsTheOpeningAndLeavesNoOfflineState)
{
    FetchUsers();
    SignIn("jsmith", kPassword);
    ASSERT_EQ(app->screen, 4) << app->signInError;

    // The copy as an older program would have left it: the school's tables, no report set.
    OfflineCopy copy = app->offlineCopy;
    copy.sets.clear();
    ASSERT_TRUE(platform::WriteProtectedFile(app->SchoolFolder() / "copy.dat", app->OfflineEntropy(),
        WriteOfflineCopyText(copy, "05/03/2027 16:20")));
    app->ResetAfterSignOut();

    OfflineMode("jsmith", kPassword);
    EXPECT_EQ(app->screen, 3);
    EXPECT_EQ(app->signInError, "The copy on this computer doesn't have this report set.");
    EXPECT_FALSE(app->offline);
    EXPECT_FALSE(app->busy);
    EXPECT_FALSE(app->signedInToSchool);
    EXPECT_TRUE(app->credentials.password.empty());

    // The next sign-in is an online one, which loads the report set from the server again.
    size_t before = Logged();
    SignIn("jsmith", kPassword);
    ASSERT_EQ(app->screen, 4) << app->signInError;
    EXPECT_FALSE(app->offline);
    EXPECT_EQ(Requests(before).back(), "getparagraphs");
    EXPECT_EQ(app->openClass.PupilCount(), 2);
}

// A copy whose kept sections pass what any school has: a sign-in with the server never reads
// them (it takes the server's, and keeps those), while working offline, which would read them,
// finds no copy to open.
TEST_F(OfflineTest, KeptSectionsPastTheLimitsAreLeftToTheServerAndOpenNoOfflineWork)
{
    FetchUsers();
    SignIn("jsmith", kPassword);
    ASSERT_EQ(app->screen, 4) << app->signInError;
    const std::int32_t set = app->schoolRecord.loadedReport;
    const size_t sections = app->schoolRecord.paragraphs.size();
    ASSERT_GT(sections, 0u);
    const std::string served = app->offlineCopy.sets.at(set).paragraphs;
    const std::string tooLong = R"({"status":"ok","paragraphs":[{"id":"1","body":")"
        + std::string(legacy::kMaxSectionBytes / 3 * 4 + 8, 'Q') + R"("}]})";
    auto damageTheCopy = [&] {
        OfflineCopy copy = app->offlineCopy;
        copy.sets.at(set).paragraphs = tooLong;
        copy.sets.at(set).sum.clear();
        ASSERT_TRUE(platform::WriteProtectedFile(app->SchoolFolder() / "copy.dat", app->OfflineEntropy(),
            WriteOfflineCopyText(copy, "05/03/2027 16:20")));
    };
    damageTheCopy();
    app->ResetAfterSignOut();

    SignIn("jsmith", kPassword);
    ASSERT_EQ(app->screen, 4) << app->signInError;
    EXPECT_EQ(app->schoolRecord.paragraphs.size(), sections);
    EXPECT_EQ(app->openClass.PupilCount(), 2);
    // The server's sections replace the kept ones, in memory and on disk.
    EXPECT_EQ(app->offlineCopy.sets.at(set).paragraphs, served);
    std::string plain;
    ASSERT_TRUE(platform::ReadProtectedFile(app->SchoolFolder() / "copy.dat", app->OfflineEntropy(), plain));
    OfflineCopy onDisk;
    ASSERT_TRUE(ReadOfflineCopyText(plain, onDisk));
    EXPECT_EQ(onDisk.sets.at(set).paragraphs, served);

    damageTheCopy();
    app->ResetAfterSignOut();
    OfflineMode("jsmith", kPassword);
    EXPECT_EQ(app->screen, 3);
    EXPECT_EQ(app->signInError, kNoCopyText);
    EXPECT_FALSE(app->offline);
}

TEST_F(OfflineTest, BackOnlineTheKeptChangesReachTheServerAndAnotherTeachersEditIsAConflict)
{
    ChangesLeftUnsentAtARestart();
    SignIn("jsmith", kPassword);
    ASSERT_TRUE(app->offlineCopyOffered) << app->signInError;
    StartOffline();
    ASSERT_TRUE(app->offline) << app->signInError;
    ASSERT_TRUE(app->SetSectionText(1, 0, "Ben's stories have grown longer.", "Typing"));
    app->FlushSections();
    // The teacher is on Ben's second section.
    app->currentPupil = 1;
    app->currentSection = 1;

    // The server is back; meanwhile Peter Brown saved Amy's English, which was changed here.
    ASSERT_TRUE(server.Reset());
    ASSERT_TRUE(server.Edit(R"({"student":1,"subject":1,"body":"Amy reads every evening.","user":3})"));

    GoOnline();
    EXPECT_EQ(app->status, "Back online.");
    // Still on Ben's second section.
    EXPECT_EQ(app->currentPupil, 1);
    EXPECT_EQ(app->currentSection, 1);
    EXPECT_FALSE(app->offline);
    EXPECT_TRUE(app->signedInToSchool);
    EXPECT_EQ(app->screen, 4);
    // The class open while offline, rebuilt from the server's texts with the kept changes in it.
    EXPECT_EQ(app->openClass.classId, 1);
    EXPECT_EQ(Text(0, 0), "Amy reads widely, and aloud.");
    EXPECT_EQ(Text(1, 0), "Ben's stories have grown longer.");
    EXPECT_EQ(Text(1, 1), "Ben adds up quickly.");

    // Each change is sent with the checksum kept for it: Amy's comes back as a conflict.
    ASSERT_TRUE(Pump([&] { return app->conflict || (!app->saving && !app->HasUnsavedSections()); }));
    ASSERT_TRUE(app->conflict);
    EXPECT_EQ(app->serverText, "Amy reads every evening.");
    EXPECT_EQ(app->openClass.pupils.at(size_t(app->conflictRow)).id, 1);
    EXPECT_EQ(app->conflictColumn, 0);
    app->KeepMine();
    ASSERT_TRUE(Pump([&] { return !app->conflict && !app->saving && !app->HasUnsavedSections(); }));

    // Every change is on the server, and nothing is left waiting on this computer.
    json::Value tables = server.Tables();
    auto serverText = [&](int student, int subject) {
        for (const json::Value& paragraph : tables.Get("paragraphs").items) {
            if (paragraph.Get("report_id").Text() == "1" && paragraph.Get("student_id").Text() == std::to_string(student)
                && paragraph.Get("subject_id").Text() == std::to_string(subject))
                return tables.Get("texts").Get(paragraph.Get("id").Text()).Text();
        }
        return std::string("(none)");
    };
    EXPECT_EQ(serverText(1, 1), "Amy reads widely, and aloud.");
    EXPECT_EQ(serverText(2, 1), "Ben's stories have grown longer.");
    EXPECT_EQ(serverText(2, 2), "Ben adds up quickly.");
    // pending.dat lets the saved sections go once copy.dat on the disk holds them.
    app->copyWriter.Flush();
    app->JournalPendingChanges();
    app->pendingWriter.Flush();
    EXPECT_TRUE(app->pendingChanges.empty());
    EXPECT_FALSE(std::filesystem::exists(app->SchoolFolder() / "pending.dat"));
}

TEST_F(OfflineTest, ASaveThatTheCopyDoesntHoldYetOutlivesAKillAndGoesOnWithoutAConflict)
{
    FetchUsers();
    SignIn("jsmith", kPassword);
    ASSERT_EQ(app->screen, 4) << app->signInError;
    // copy.dat as the sign-in left it. The copy written after the save below never reaches the
    // disk (a folder stands in its place), as when the program is killed before its writer gets there.
    const std::filesystem::path copy = app->SchoolFolder() / "copy.dat";
    std::string signedInCopy;
    ASSERT_TRUE(ReadFile(copy, signedInCopy));
    std::filesystem::remove(copy);
    std::filesystem::create_directory(copy);

    const std::string saved = "Amy reads widely, and aloud.";
    ASSERT_TRUE(app->SetSectionText(0, 0, saved, "Typing"));
    app->FlushSections();
    ASSERT_TRUE(Pump([&] { return !app->saving && !app->HasUnsavedSections(); }));
    app->copyWriter.Flush();
    EXPECT_TRUE(app->copyWriter.TakeFailure());
    app->JournalPendingChanges();
    app->pendingWriter.Flush();
    // pending.dat keeps the section as saved: its text and the server's checksum of it.
    const std::string checksum = app->openClass.reports[0].sections[0].checksum;
    const std::vector<PendingChange> kept = PendingOnDisk();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].text, saved);
    EXPECT_EQ(kept[0].checksum, checksum);

    // Killed; the next start finds no server and opens the copy from before the save.
    std::filesystem::remove(copy);
    ASSERT_TRUE(WriteFileAtomic(copy, signedInCopy));
    ASSERT_TRUE(server.Script(kServerAway));
    Restart(true);
    SignIn("jsmith", kPassword);
    ASSERT_TRUE(app->offlineCopyOffered) << app->signInError;
    StartOffline();
    ASSERT_EQ(app->screen, 4) << app->signInError;
    EXPECT_EQ(Text(0, 0), saved);
    EXPECT_EQ(app->openClass.reports[0].sections[0].checksum, checksum);

    // Words added offline go on top of the server's version: back online they are saved, with
    // no conflict with the teacher's own earlier save.
    ASSERT_TRUE(app->SetSectionText(0, 0, saved + " She reads every evening.", "Typing"));
    app->FlushSections();
    ASSERT_TRUE(server.ClearRules());
    GoOnline();
    ASSERT_FALSE(app->offline) << app->status;
    ASSERT_TRUE(Pump([&] { return !app->saving && !app->HasUnsavedSections(); }));
    EXPECT_FALSE(app->conflict) << app->serverText;
    json::Value tables = server.Tables();
    std::string onServer;
    for (const json::Value& paragraph : tables.Get("paragraphs").items) {
        if (paragraph.Get("report_id").Text() == "1" && paragraph.Get("student_id").Text() == "1" && paragraph.Get("subject_id").Text() == "1")
            onServer = tables.Get("texts").Get(paragraph.Get("id").Text()).Text();
    }
    EXPECT_EQ(onServer, saved + " She reads every evening.");
}
