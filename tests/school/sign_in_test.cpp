// Signing in to the stand-in school server through qm::App: the user list, the sign-in, the
// loading of the school's tables (the unchanged ones from the offline copy on a second
// sign-in), the failures, the class chosen at the end, the report set and class changes,
// and signing out.

#include "app/app.h"
#include "foundation/files.h"
#include "platform/protected_file.h"
#include "platform/seal.h"
#include "school/saving_popups.h"
#include "school/school_files.h"
#include "school/school_limits.h"
#include "support/school_app.h"
#include "support/school_server.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

using namespace qm;
using qm::test::SchoolServer;
using qm::test::ScopedEnv;

namespace {

class SignInTest : public test::SchoolAppTest {
protected:
    // Signs `login` in with `password` and waits until the sign-in has ended either way.
    void SignIn(const std::string& login, const std::string& password)
    {
        app.signInPassword = password;
        app.StartServerSignIn(login);
        ASSERT_TRUE(Pump([&] { return !app.busy; }));
        // The copy for working offline is written off the UI thread: on disk before the test
        // looks at it.
        app.copyWriter.Flush();
    }

    // The names of the requests logged from position `from` on.
    std::vector<std::string> Requests(size_t from = 0) const { return server.LoggedNames(from); }

    size_t Logged() const { return server.Log().items.size(); }

    // Requests the stand-in drops are tried again at once: the attempts are the same, without
    // the second and a half of pauses each dropped request would wait.
    ScopedEnv quickRetries { "QM_SCHOOL_RETRY_PAUSE_MS", "1" };
};

const std::vector<std::string> kWholeLoad = { "validate", "getdetails", "getusers", "getforms", "getprofiles",
    "getstudents", "getsubjects", "getreports", "getimages", "getdocuments", "getparagraphs" };

}

TEST_F(SignInTest, TheUserListIsSortedWithTheLastUserChosen)
{
    app.settings.last_user = "PBROWN";
    app.FetchUsernames();
    ASSERT_TRUE(Pump([&] { return !app.fetchingUsers; }));
    ASSERT_EQ(app.userList.size(), 3u);
    EXPECT_EQ(app.userList[0].login, "jsmith");
    EXPECT_EQ(app.userList[1].login, "oakfield");
    EXPECT_EQ(app.userList[2].login, "pbrown");
    EXPECT_EQ(app.userList[0].fullName, "Jane Smith"); // enciphered on the wire
    EXPECT_EQ(app.chosenUser, 2);
    EXPECT_TRUE(app.userListMessage.empty());

    // Kept on this computer, and listed from there when the server gives no answer.
    ASSERT_TRUE(server.Script(R"([{"request":"getusernames","drop":true,"times":0}])"));
    app.userListSchool.clear();
    app.FetchUsernames();
    ASSERT_TRUE(Pump([&] { return !app.fetchingUsers; }));
    ASSERT_EQ(app.userList.size(), 3u);
    EXPECT_EQ(app.userList[2].login, "pbrown");
    EXPECT_EQ(app.userListMessage, "The school server can't be reached: these are the users saved on this computer.");
}

TEST_F(SignInTest, AfterASignOutTheSignInScreenNoLongerSaysTheServerCantBeReached)
{
    // The users listed from this computer while the server gave no answer ...
    app.FetchUsernames();
    ASSERT_TRUE(Pump([&] { return !app.fetchingUsers; }));
    ASSERT_TRUE(server.Script(R"([{"request":"getusernames","drop":true,"times":0}])"));
    app.userListSchool.clear();
    app.FetchUsernames();
    ASSERT_TRUE(Pump([&] { return !app.fetchingUsers; }));
    ASSERT_EQ(app.userListMessage, "The school server can't be reached: these are the users saved on this computer.");
    ASSERT_TRUE(server.ClearRules());

    // ... then it answers, the teacher signs in and out: the note is gone, and the users stay.
    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    app.SignOut();
    ASSERT_TRUE(Pump([&] { return app.screen == 3; }));
    EXPECT_EQ(app.userListMessage, "");
    EXPECT_EQ(app.signInError, "");
    EXPECT_EQ(app.userList.size(), 3u);
}

TEST_F(SignInTest, AReplyForASchoolNoLongerChosenIsDropped)
{
    app.FetchUsernames();
    app.settings.school_code = { "ELMWOOD" };
    app.FetchUsernames();
    ASSERT_TRUE(Pump([&] { return !app.fetchingUsers && app.client->PendingCount() == 0; }));
    EXPECT_TRUE(app.userList.empty());
    EXPECT_EQ(app.userListMessage, "No school has that code.");
}

TEST_F(SignInTest, ASchoolThatMovedIsAskedAgainOnTheWebApi)
{
    for (const char* rule : { R"([{"request":"getusernames","moved":"https://web.example"}])",
             R"([{"request":"getusernames","merge":{"results":[]}}])" }) {
        SCOPED_TRACE(rule);
        ASSERT_TRUE(server.Reset());
        ASSERT_TRUE(server.Script(rule));
        app.userListSchool.clear();
        app.FetchUsernames();
        ASSERT_TRUE(Pump([&] { return !app.fetchingUsers; }));
        // The web API isn't reached in this build, so the school stays on named requests.
        EXPECT_FALSE(app.webPlatform);
        EXPECT_TRUE(app.settings.web_school.empty());
        EXPECT_TRUE(app.userList.empty());
        EXPECT_EQ(app.userListMessage, "No users were found for this school code: check that it is right.");
        EXPECT_EQ(Requests(), std::vector<std::string> { "getusernames" });
    }
}

TEST_F(SignInTest, SigningInLoadsTheSchoolAndOpensTheTeachersClass)
{
    SignIn("JSMITH", "Blue-Sky-22");
    ASSERT_TRUE(app.signInError.empty()) << app.signInError;
    EXPECT_EQ(Requests(), kWholeLoad);
    EXPECT_EQ(app.screen, 4);
    EXPECT_TRUE(app.signedInToSchool);
    EXPECT_FALSE(app.busy);
    EXPECT_EQ(app.currentUser.login, "jsmith");
    EXPECT_EQ(app.userName, "jsmith");
    EXPECT_EQ(app.settings.last_user, "jsmith");

    // The header and the teacher's own class, with its sections from the loaded report set.
    EXPECT_EQ(app.school.code, "OAKFIELD");
    EXPECT_EQ(app.school.schoolName, "Oakfield Primary School");
    EXPECT_EQ(app.school.headName, "Helen Oak");
    EXPECT_EQ(app.school.deputyName, "Jane Smith");
    EXPECT_EQ(app.openClass.classId, 1);
    EXPECT_EQ(app.openClass.className, "Class 3");
    EXPECT_EQ(app.openClass.reportSetName, "Summer 2026");
    EXPECT_FALSE(app.openClass.past);
    ASSERT_EQ(app.openClass.PupilCount(), 2);
    EXPECT_EQ(app.openClass.pupils[0].forename, "Amelia");
    EXPECT_EQ(app.openClass.pupils[0].knownAs, "Amy");
    ASSERT_FALSE(app.openClass.reports[0].sections.empty());
    EXPECT_EQ(app.openClass.reports[0].sections[0].text, "[forename] reads widely and with real enjoyment.");
    EXPECT_FALSE(app.HasUnsavedSections());

    // What validate carried.
    json::Value validate = server.Log().items[0].Get("fields");
    EXPECT_EQ(validate.Get("username").Text(), "jsmith");
    EXPECT_EQ(validate.Get("school").Text(), "oakfield");
    EXPECT_EQ(validate.Get("version").Text(), "SLW-0.1.0");
    EXPECT_FALSE(validate.Has("invisible"));
    EXPECT_FALSE(validate.Get("sysos").Text().empty());
    EXPECT_LE(validate.Get("sysname").Text().size(), 15u);

    // The offline copy is on this computer, in the teacher's own folder.
    EXPECT_TRUE(std::filesystem::exists(app.SchoolFolder() / "copy.dat"));
    EXPECT_TRUE(app.SchoolFolder().string().find((home.Root()).string()) == 0);
}

TEST_F(SignInTest, TheCopyIsReadOnTheClientsWorkerWhileFramesGoOn)
{
    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    app.ResetAfterSignOut();

    // The client's worker is kept busy by a held request: the sign-in's reading of the copy
    // waits behind it, and the UI thread's frames go on meanwhile.
    // Counted before the request goes: the worker may have sent it by the time this thread
    // looks again, and a count taken then would wait for the attempt after a time-out.
    ASSERT_TRUE(server.Script(R"([{"request":"getusernames","hold":true,"times":1}])"));
    const size_t loggedBefore = Logged();
    app.FetchUsernames();
    ASSERT_TRUE(server.WaitForLogged(loggedBefore + 1));
    const size_t before = Logged();
    app.signInPassword = "Blue-Sky-22";
    app.StartServerSignIn("jsmith");
    for (int frame = 0; frame < 3; ++frame)
        app.RunPosted();
    EXPECT_TRUE(app.busy);
    EXPECT_TRUE(app.offlineCopy.replies.empty()); // not read on this thread
    EXPECT_EQ(Logged(), before);                  // nor the sign-in sent before it is read

    ASSERT_TRUE(server.Release());
    ASSERT_TRUE(Pump([&] { return !app.busy; }));
    ASSERT_EQ(app.screen, 4) << app.signInError;
    EXPECT_EQ(Requests(before), (std::vector<std::string> { "validate", "getdetails", "getparagraphs" }));
    EXPECT_EQ(app.openClass.PupilCount(), 2);
}

TEST_F(SignInTest, TheCopyIsWrittenAgainOnlyWhenTheSignInBroughtSomethingNew)
{
    const std::filesystem::path copy = LocalUserFolder("OAKFIELD", "jsmith") / "copy.dat";
    auto sealed = [&] {
        std::string bytes;
        EXPECT_TRUE(ReadFile(copy, bytes));
        return bytes;
    };
    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    const std::string first = sealed();
    ASSERT_FALSE(first.empty());

    // Nothing changed on the server: the file isn't touched (every write seals afresh).
    app.ResetAfterSignOut();
    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    EXPECT_EQ(sealed(), first);

    // What changes the copy writes it again: a table's new stamp, another teacher's section.
    struct Change {
        const char* what;
        const char* rules;
        const char* edit;
    };
    const Change changes[] = {
        { "a stamp", R"([{"request":"getdetails","merge":{"students":"2026-09-03 08:00:00"}}])", nullptr },
        { "a section", nullptr, R"({"student":1,"subject":1,"body":"Written by another teacher.","user":3})" },
    };
    std::string last = first;
    for (const Change& change : changes) {
        app.ResetAfterSignOut();
        if (change.rules)
            ASSERT_TRUE(server.Script(change.rules)) << change.what;
        if (change.edit)
            ASSERT_TRUE(server.Edit(change.edit)) << change.what;
        SignIn("jsmith", "Blue-Sky-22");
        ASSERT_EQ(app.screen, 4) << change.what << ": " << app.signInError;
        const std::string now = sealed();
        EXPECT_NE(now, last) << change.what;
        last = now;
        ASSERT_TRUE(server.ClearRules());
    }
    // And the copy then read offline has what the last sign-in brought.
    OfflineCopy read;
    std::string plain;
    ASSERT_EQ(platform::ReadProtectedFileEx(copy, app.OfflineEntropy(), plain), platform::ProtectedRead::Opened);
    ASSERT_TRUE(ReadOfflineCopyText(plain, read));
    json::Value paragraphs;
    ASSERT_TRUE(json::Parse(read.sets[app.schoolRecord.loadedReport].paragraphs, paragraphs));
    bool found = false;
    for (const legacy::Paragraph& paragraph : legacy::ReadParagraphs(paragraphs))
        found = found || paragraph.body == "Written by another teacher.";
    EXPECT_TRUE(found);
}

TEST_F(SignInTest, ASecondSignInTakesUnchangedTablesFromTheCopy)
{
    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    app.ResetAfterSignOut();
    EXPECT_EQ(app.screen, 3);
    EXPECT_FALSE(app.signedInToSchool);
    EXPECT_TRUE(app.credentials.password.empty());

    size_t before = Logged();
    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    EXPECT_EQ(Requests(before), (std::vector<std::string> { "validate", "getdetails", "getparagraphs" }));
    EXPECT_EQ(app.openClass.PupilCount(), 2);
    EXPECT_EQ(app.school.teachers.size(), 3u);

    // A changed stamp, and an empty one, send those tables' requests again.
    app.ResetAfterSignOut();
    ASSERT_TRUE(server.Script(R"([{"request":"getdetails","merge":{"students":"2026-09-02 08:00:00","forms":""}}])"));
    before = Logged();
    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    EXPECT_EQ(Requests(before), (std::vector<std::string> { "validate", "getdetails", "getforms", "getstudents", "getparagraphs" }));

    // Another teacher on this computer has a copy of their own: nothing is shared.
    app.ResetAfterSignOut();
    before = Logged();
    SignIn("pbrown", "Green-Hill-33");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    EXPECT_EQ(Requests(before), kWholeLoad);
}

// The sections are asked for at every sign-in. Sent again unchanged, they are the copy's as
// read meanwhile, field for field what reading the reply gives; one another teacher changed
// meanwhile is the server's new text, and so is the copy's then.
TEST_F(SignInTest, SectionsSentAgainAreTheCopysOnlyWhileTheyAreTheSame)
{
    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    const std::int32_t set = app.schoolRecord.loadedReport;
    const std::vector<legacy::Paragraph> first = app.schoolRecord.paragraphs;
    ASSERT_FALSE(first.empty());
    const std::string firstText = app.openClass.reports.at(0).sections.at(0).text;
    auto fields = [](const legacy::Paragraph& p) {
        return std::to_string(p.id) + "|" + std::to_string(p.report) + "|" + std::to_string(p.student) + "|"
            + std::to_string(p.subject) + "|" + std::to_string(p.document) + "|" + std::to_string(p.state) + "|"
            + std::to_string(p.assessment) + "|" + std::to_string(p.words) + "|" + std::to_string(p.user) + "|" + p.body
            + "|" + p.grade + "|" + p.assessText + "|" + p.checksum + "|" + p.scaler + "|" + p.updatedOn + "|"
            + std::to_string(p.bodyUnreadable) + "|" + p.rawBody;
    };
    auto all = [&](const std::vector<legacy::Paragraph>& list) {
        std::vector<std::string> out;
        for (const legacy::Paragraph& p : list)
            out.push_back(fields(p));
        return out;
    };

    app.ResetAfterSignOut();
    size_t before = Logged();
    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    EXPECT_EQ(Requests(before), (std::vector<std::string> { "validate", "getdetails", "getparagraphs" }));
    EXPECT_EQ(all(app.schoolRecord.paragraphs), all(first));
    EXPECT_EQ(app.openClass.reports.at(0).sections.at(0).text, firstText);

    app.ResetAfterSignOut();
    ASSERT_TRUE(server.Edit(R"({"student":1,"subject":1,"body":"Written by another teacher.","user":3})"));
    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    int changed = 0;
    for (const legacy::Paragraph& paragraph : app.schoolRecord.paragraphs)
        changed += paragraph.body == "Written by another teacher." ? 1 : 0;
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(app.schoolRecord.paragraphs.size(), first.size());
    json::Value kept;
    ASSERT_TRUE(json::Parse(app.offlineCopy.sets.at(set).paragraphs, kept));
    EXPECT_EQ(all(legacy::ReadParagraphs(kept)), all(app.schoolRecord.paragraphs));
}

TEST_F(SignInTest, AFailedSignInSaysWhyAndKeepsThePasswordOnlyForTheCopy)
{
    // An empty password box sends nothing.
    app.signInPassword.clear();
    app.StartServerSignIn("jsmith");
    EXPECT_EQ(app.signInError, "Enter your password.");
    EXPECT_TRUE(app.passwordFocusRequest);
    EXPECT_EQ(Logged(), 0u);

    // A wrong password: the server's words, the password forgotten, no copy offered.
    SignIn("jsmith", "wrong");
    EXPECT_EQ(app.screen, 3);
    EXPECT_EQ(app.signInError, "The user name or password isn't right.");
    EXPECT_FALSE(app.offlineCopyOffered);
    EXPECT_TRUE(app.credentials.password.empty());

    // No answer and no copy: nothing to offer.
    ASSERT_TRUE(server.Script(R"([{"request":"validate","drop":true,"times":0}])"));
    SignIn("jsmith", "Blue-Sky-22");
    EXPECT_EQ(app.screen, 3);
    EXPECT_FALSE(app.offlineCopyOffered);
    EXPECT_TRUE(app.credentials.password.empty());

    // With a copy made by an earlier sign-in, it is offered and the password is kept for it.
    ASSERT_TRUE(server.Reset());
    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    app.ResetAfterSignOut();
    ASSERT_TRUE(server.Script(R"([{"request":"validate","drop":true,"times":0}])"));
    SignIn("jsmith", "Blue-Sky-22");
    EXPECT_EQ(app.screen, 3);
    EXPECT_TRUE(app.offlineCopyOffered);
    EXPECT_EQ(app.credentials.password, "Blue-Sky-22");
    EXPECT_EQ(app.signInError, "The connection to the school server was lost.");
}

TEST_F(SignInTest, FailuresWhileLoading)
{
    struct Case {
        const char* rule;
        bool signedIn;
        const char* error;
    };
    const Case cases[] = {
        { R"([{"request":"validate","body":"{\"id\":\"2\"}"}])", false, "The school server didn't confirm the sign-in." },
        { R"([{"request":"getforms","error":"the classes couldn't be read"}])", false, "the classes couldn't be read" },
        { R"([{"request":"getparagraphs","error":"busy"}])", false, "busy" },
        { R"([{"request":"getimages","status":500,"times":0}])", true, "" }, // the pictures are passed over
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        ASSERT_TRUE(server.Reset());
        ASSERT_TRUE(server.Script(c.rule));
        SignIn("jsmith", "Blue-Sky-22");
        EXPECT_EQ(app.screen == 4, c.signedIn);
        EXPECT_EQ(app.signInError, c.error);
        if (app.screen == 4) {
            EXPECT_TRUE(app.schoolRecord.images.empty());
            EXPECT_EQ(app.openClass.PupilCount(), 2);
            app.ResetAfterSignOut();
        }
    }
}

TEST_F(SignInTest, TheAdministratorOpensTheFirstClassAndMayOpenEveryClass)
{
    SignIn("oakfield", "Acorn-Admin-1");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    EXPECT_TRUE(app.IsAdministrator());
    EXPECT_EQ(app.openClass.classId, 1);

    app.ChooseClass(2);
    ASSERT_TRUE(Pump([&] { return app.openClass.classId == 2; }));
    EXPECT_EQ(app.openClass.className, "Class 4");
    EXPECT_EQ(app.openClass.PupilCount(), 2);

    app.ChooseClass(-2);
    ASSERT_TRUE(Pump([&] { return app.openClass.classId == -2; }));
    EXPECT_EQ(app.openClass.className, "Not in a class");
    EXPECT_EQ(app.openClass.PupilCount(), 0);

    app.ChooseClass(-1);
    ASSERT_TRUE(Pump([&] { return app.openClass.classId == -1; }));
    EXPECT_EQ(app.openClass.PupilCount(), 4);
}

TEST_F(SignInTest, ATeacherChangesReportSetButNotToAClassOfAnother)
{
    SignIn("pbrown", "Green-Hill-33");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    EXPECT_EQ(app.openClass.classId, 2);
    EXPECT_FALSE(app.IsHeadOrAdministrator());

    app.ChooseClass(1);
    EXPECT_EQ(app.status, "You don't have access to that class: ask the administrator.");
    app.ChooseClass(2); // the open class: nothing happens
    EXPECT_TRUE(app.posted.empty());

    size_t before = Logged();
    app.ChooseReportSet(2);
    ASSERT_TRUE(Pump([&] { return app.openClass.reportSetId == 2; }));
    EXPECT_TRUE(app.openClass.past);
    EXPECT_EQ(app.status, "Past report sets are read-only.");
    EXPECT_EQ(app.openClass.reportSetName, "Spring 2026");
    EXPECT_EQ(app.openClass.classId, 2);
    EXPECT_EQ(app.openClass.PupilCount(), 2);
    EXPECT_EQ(Requests(before), (std::vector<std::string> { "getdocuments", "getparagraphs" }));
    EXPECT_TRUE(app.SectionReadOnly(0, 0, false));

    app.ChooseReportSet(2); // the open report set: nothing happens
    EXPECT_TRUE(app.posted.empty());

    // Back to the current set: its reports come from the copy, its texts from the server.
    before = Logged();
    app.ChooseReportSet(1);
    ASSERT_TRUE(Pump([&] { return app.openClass.reportSetId == 1; }));
    EXPECT_FALSE(app.openClass.past);
    EXPECT_EQ(Requests(before), std::vector<std::string> { "getparagraphs" });
}

TEST_F(SignInTest, ATeacherWhoMayOpenNoClassSeesNoPupils)
{
    // Peter Brown without a class of his own, and no access to any other.
    json::Value users = server.Tables().Get("users");
    for (json::Value& user : users.items) {
        if (user.Get("login").Text() == "pbrown")
            user.Set("form_id", json::Value::MakeString("0"));
    }
    std::string rule = R"([{"request":"getusers","times":0,"merge":{"users":)" + json::Value::Dump(users) + "}}]";
    ASSERT_TRUE(server.Script(rule));
    SignIn("pbrown", "Green-Hill-33");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    EXPECT_EQ(app.openClass.classId, -1);
    EXPECT_EQ(app.openClass.PupilCount(), 0);
    // The school has classes with pupils: the teacher is told she has none to open.
    EXPECT_EQ(app.status, "Signed in. You have no classes to open yet: ask the administrator to give you yours.");
}

TEST_F(SignInTest, SigningOutEndsOnTheSignInScreenWithTheDemonstrationClass)
{
    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    app.SignOut();
    ASSERT_TRUE(Pump([&] { return app.screen == 3; }));
    EXPECT_FALSE(app.signedInToSchool);
    EXPECT_TRUE(app.credentials.schoolCode.empty());
    EXPECT_TRUE(app.schoolRecord.users.empty());
    EXPECT_TRUE(app.offlineCopy.replies.empty());
    EXPECT_EQ(app.school.schoolName, app.demoSchool.schoolName);
    EXPECT_GT(app.openClass.PupilCount(), 2); // the demonstration class
}

TEST_F(SignInTest, ChangesNotYetSentAreKeptOnThisComputerForTheNextSignIn)
{
    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    ASSERT_TRUE(app.SetSectionText(1, 0, "Ben has written a fine story.", "Typing"));
    EXPECT_TRUE(app.HasUnsavedSections());
    // The save before signing out is refused, and the teacher keeps the change for later.
    ASSERT_TRUE(server.Script(R"([{"request":"saveparagraph","error":"busy"}])"));
    app.SignOut();
    ASSERT_TRUE(Pump([&] { return app.showNotSaved; }));
    ChooseInNotSavedPopup(app, NotSavedChoice::KeepForLater);
    ASSERT_TRUE(Pump([&] { return app.screen == 3; }));
    EXPECT_TRUE(app.pendingChanges.empty());

    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    EXPECT_EQ(app.openClass.reports[1].sections[0].text, "Ben has written a fine story.");
    EXPECT_TRUE(app.HasUnsavedSections());
    EXPECT_EQ(app.status, "1 change made earlier will be sent to the school server.");

    // Another teacher's sign-in on this computer doesn't see it.
    app.SignOut();
    ASSERT_TRUE(Pump([&] { return app.screen == 3; }));
    SignIn("oakfield", "Acorn-Admin-1");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    EXPECT_FALSE(app.HasUnsavedSections());
}

// A school server gone wrong that lists more pupils than any school has is refused on the
// client's worker, with the reply's error text, before anything is decoded on the UI thread;
// the same school one pupil smaller signs in.
TEST_F(SignInTest, AReplyWithMorePupilsThanAnySchoolIsRefused)
{
    json::Value students = server.Tables().Get("students");
    ASSERT_FALSE(students.items.empty());
    const json::Value pupil = students.items.front();
    for (std::size_t id = 100; students.items.size() <= legacy::kMaxPupils; ++id) {
        json::Value copy = pupil;
        copy.Set("id", json::Value::MakeString(std::to_string(id)));
        copy.Set("form_id", json::Value::MakeString("999")); // no class the teacher opens
        students.items.push_back(std::move(copy));
    }
    ASSERT_EQ(students.items.size(), legacy::kMaxPupils + 1);
    ASSERT_TRUE(server.Load(json::Value::Dump(json::Value::MakeObject().Set("students", students))));
    SignIn("jsmith", "Blue-Sky-22");
    EXPECT_FALSE(app.signedInToSchool);
    EXPECT_EQ(app.signInError, "The school server's reply couldn't be read (more than 20000 pupils).");
    EXPECT_TRUE(app.schoolRecord.students.empty());

    students.items.pop_back();
    ASSERT_TRUE(server.Load(json::Value::Dump(json::Value::MakeObject().Set("students", students))));
    SignIn("jsmith", "Blue-Sky-22");
    ASSERT_EQ(app.screen, 4) << app.signInError;
    EXPECT_EQ(app.schoolRecord.students.size(), legacy::kMaxPupils);
}
