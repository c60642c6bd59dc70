// Administrator changes and table reloads against the stand-in school server: a change sent
// and its tables read again, a refused change, a reload that fails part way, the finishing
// steps of an empty list, and the details' subject names reaching the subjects table.

#include "app/app.h"
#include "school/request_fields.h"
#include "support/school_app.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace qm;

namespace {

class TableReloadTest : public test::SchoolAppTest {
protected:

    std::vector<std::string> Requests(size_t from) const { return server.LoggedNames(from); }

    // Replaces one field of every record of one of the stand-in's tables.
    void ChangeTable(const std::string& table, const std::string& field, const std::string& value)
    {
        json::Value tables = server.Tables();
        json::Value* rows = tables.Find(table);
        ASSERT_NE(rows, nullptr);
        for (json::Value& row : rows->items)
            row.Set(field, json::Value::MakeString(value));
        json::Value order = json::Value::MakeObject();
        order.Set(table, *rows);
        ASSERT_TRUE(server.Load(json::Value::Dump(order)));
    }
};

}

TEST_F(TableReloadTest, AChangeIsSentThenItsTablesAreReadAgain)
{
    SignIn(test::kStandInAdmin);
    legacy::Request request = app.NewRequest();
    request.Add("banks", legacy::Base64Url("English\rMathematics"));
    bool called = false, savedFlag = false;
    std::string reason = "unset";
    const size_t before = server.Log().items.size();
    app.AdminWrite("updatedetails", request, { "getdetails" }, [&](bool saved, const std::string& error) {
        called = true;
        savedFlag = saved;
        reason = error;
    });
    EXPECT_TRUE(app.adminBusy);
    EXPECT_TRUE(app.adminMessage.empty());
    ASSERT_TRUE(Pump([&] { return called; }));
    EXPECT_TRUE(savedFlag);
    EXPECT_EQ(reason, "");
    EXPECT_FALSE(app.adminBusy);
    EXPECT_EQ(app.adminMessage, "");
    EXPECT_EQ(Requests(before), (std::vector<std::string> { "updatedetails", "getdetails" }));
    EXPECT_EQ(app.schoolRecord.details.banks, "English\rMathematics");
    // The reply is kept for the offline copy, and the kept details value is the new one.
    EXPECT_NE(app.offlineCopy.replies["getdetails"].find(legacy::Base64Url("English\rMathematics")), std::string::npos);
    EXPECT_EQ(app.currentDetails.Get("banks").Text(), legacy::Base64Url("English\rMathematics"));
}

TEST_F(TableReloadTest, ARefusedChangeSaysWhyAndReadsNothing)
{
    SignIn(test::kStandInTeacher); // not the administrator: the server refuses
    bool called = false, savedFlag = true;
    std::string reason;
    const size_t before = server.Log().items.size();
    app.AdminWrite("updatedetails", app.NewRequest(), { "getdetails" }, [&](bool saved, const std::string& error) {
        called = true;
        savedFlag = saved;
        reason = error;
    });
    ASSERT_TRUE(Pump([&] { return called; }));
    EXPECT_FALSE(savedFlag);
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(app.adminBusy);
    EXPECT_EQ(app.adminMessage, "It wasn't saved: " + reason);
    EXPECT_EQ(Requests(before), std::vector<std::string> { "updatedetails" });

    // A refusal is not tried again: the write has the fewer-attempts flag.
    ASSERT_TRUE(server.Script(R"([{"request":"updatedetails","status":500,"times":0}])"));
    called = false;
    const size_t second = server.Log().items.size();
    app.AdminWrite("updatedetails", app.NewRequest(), {}, [&](bool, const std::string&) { called = true; });
    ASSERT_TRUE(Pump([&] { return called; }));
    EXPECT_LE(Requests(second).size(), 2u);
}

TEST_F(TableReloadTest, AReloadThatFailsPartWayKeepsWhatItRead)
{
    SignIn(test::kStandInAdmin);
    ASSERT_NO_FATAL_FAILURE(ChangeTable("users", "email", legacy::Base64Url("new@oakfield.example")));
    ASSERT_NO_FATAL_FAILURE(ChangeTable("reports", "name", "Renamed set"));
    ASSERT_TRUE(server.Script(R"([{"request":"getforms","status":500,"times":0}])"));
    std::filesystem::path copy = app.SchoolFolder() / "copy.dat";
    std::filesystem::remove(copy);

    bool called = false, savedFlag = false;
    legacy::Request request = app.NewRequest();
    app.AdminWrite("updatedetails", request, { "getusers", "getforms", "getreports" },
        [&](bool saved, const std::string&) {
            called = true;
            savedFlag = saved;
        });
    ASSERT_TRUE(Pump([&] { return called; }));
    EXPECT_TRUE(savedFlag); // the change itself was saved
    EXPECT_EQ(app.adminMessage, "Saved, but the school's data couldn't be loaded again.");
    EXPECT_FALSE(app.adminBusy);
    ASSERT_FALSE(app.schoolRecord.users.empty());
    EXPECT_EQ(app.schoolRecord.users[0].email, "new@oakfield.example"); // read before the failure
    ASSERT_FALSE(app.schoolRecord.reports.empty());
    EXPECT_NE(app.schoolRecord.reports[0].name, "Renamed set"); // never read
    // The chain stops at the failure: the report sets are never asked for.
    std::vector<std::string> sent = Requests(0);
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 3),
        (std::vector<std::string> { "updatedetails", "getusers", "getforms" }));
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "getreports"), 0);
    app.copyWriter.Flush();
    EXPECT_FALSE(std::filesystem::exists(copy)); // no offline copy written after a failure
}

TEST_F(TableReloadTest, AnEmptyListStillRunsTheFinishingSteps)
{
    SignIn(test::kStandInTeacher);
    app.currentPupil = 1;
    app.currentSection = 2;
    const std::int32_t pupilId = app.openClass.pupils[1].id;
    app.school.schoolName = "stale";
    app.currentUser.fullName = "stale";
    std::filesystem::path copy = app.SchoolFolder() / "copy.dat";
    std::filesystem::remove(copy);
    const size_t before = server.Log().items.size();

    bool result = false;
    app.ReloadTables({}, [&](bool ok) { result = ok; });
    EXPECT_TRUE(result); // at once: nothing to read
    EXPECT_EQ(Requests(before).size(), 0u);
    EXPECT_EQ(app.school.schoolName, "Oakfield Primary School");
    EXPECT_EQ(app.currentUser.fullName, "Jane Smith");
    app.copyWriter.Flush(); // the copy is written off the UI thread
    EXPECT_TRUE(std::filesystem::exists(copy));
    EXPECT_EQ(app.openClass.pupils[size_t(app.currentPupil)].id, pupilId);
    EXPECT_EQ(app.currentSection, 2);
}

TEST_F(TableReloadTest, TheClassIsOpenedAgainOnTheNewPupilsKeepingTheChosenPupil)
{
    SignIn(test::kStandInTeacher);
    ASSERT_EQ(app.openClass.PupilCount(), 2);
    EXPECT_EQ(app.openClass.pupils[0].knownAs, "Amy");
    app.currentPupil = 1;
    app.currentSection = 1;
    ASSERT_NO_FATAL_FAILURE(ChangeTable("students", "knownas", ""));
    bool result = false, called = false;
    app.ReloadTables({ "getstudents" }, [&](bool ok) {
        called = true;
        result = ok;
    });
    ASSERT_TRUE(Pump([&] { return called; }));
    EXPECT_TRUE(result);
    EXPECT_EQ(app.openClass.pupils[0].knownAs, "");
    EXPECT_EQ(app.openClass.pupils[size_t(app.currentPupil)].forename, "Ben");
    EXPECT_EQ(app.currentSection, 1);
}

TEST_F(TableReloadTest, NewSubjectNamesInTheDetailsReachTheSubjectsWithoutReadingThem)
{
    SignIn(test::kStandInAdmin);
    std::int32_t builtIn = 0;
    for (const legacy::Subject& subject : app.schoolRecord.subjects) {
        if (subject.id < 0) {
            builtIn = subject.id;
            break;
        }
    }
    ASSERT_NE(builtIn, 0);
    const size_t ownBefore = std::count_if(app.schoolRecord.subjects.begin(), app.schoolRecord.subjects.end(),
        [](const legacy::Subject& subject) { return subject.id > 0; });
    std::string renames = std::to_string(-builtIn) + "\tPhonics and reading\tPhonics";
    ASSERT_TRUE(server.Script(R"([{"request":"getdetails","merge":{"vsubjects":")" + legacy::Base64Url(renames) + R"("}}])"));
    const size_t before = server.Log().items.size();
    bool called = false;
    app.ReloadTables({ "getdetails" }, [&](bool) { called = true; });
    ASSERT_TRUE(Pump([&] { return called; }));
    EXPECT_EQ(Requests(before), std::vector<std::string> { "getdetails" });
    const legacy::Subject* renamed = nullptr;
    for (const legacy::Subject& subject : app.schoolRecord.subjects) {
        if (subject.id == builtIn)
            renamed = &subject;
    }
    ASSERT_NE(renamed, nullptr);
    EXPECT_EQ(renamed->name, "Phonics and reading");
    EXPECT_EQ(renamed->bank, "Phonics");
    // The school's own subjects are still there, once each.
    EXPECT_EQ(size_t(std::count_if(app.schoolRecord.subjects.begin(), app.schoolRecord.subjects.end(),
                  [](const legacy::Subject& subject) { return subject.id > 0; })),
        ownBefore);
}

TEST_F(TableReloadTest, ASecondSaveDuringTheFirstReloadEndsOnTheServersTables)
{
    SignIn(test::kStandInAdmin);
    ASSERT_TRUE(server.Script(R"([{"request":"getusers","hold":true}])"));
    const size_t before = server.Log().items.size();
    auto write = [&](const char* banks) {
        legacy::Request request = app.NewRequest();
        request.Add("banks", legacy::Base64Url(banks));
        return request;
    };
    bool firstDone = false, secondDone = false, busyAfterFirst = false;
    size_t loggedAtFirstEnd = 0;
    app.AdminWrite("updatedetails", write("First"), { "getusers", "getdetails" }, [&](bool saved, const std::string&) {
        EXPECT_TRUE(saved);
        firstDone = true;
        busyAfterFirst = app.adminBusy;
        loggedAtFirstEnd = server.Log().items.size();
    });
    // The first change is saved and its reload's first read is held at the server...
    ASSERT_TRUE(Pump([&] { return app.reloadRunning; }));
    ASSERT_TRUE(server.WaitForLogged(before + 2));
    // ...when Save is pressed again.
    app.AdminWrite("updatedetails", write("Second"), { "getdetails" }, [&](bool saved, const std::string&) {
        EXPECT_TRUE(saved);
        secondDone = true;
    });
    ASSERT_TRUE(server.Release());
    ASSERT_TRUE(Pump([&] { return firstDone && secondDone; }));

    // The second change was still out when the first ended: the window stayed busy.
    EXPECT_TRUE(busyAfterFirst);
    EXPECT_FALSE(app.adminBusy);
    // The second reload read its table after the first had finished, so the last finishing
    // steps ran on the server's tables as they now are.
    const std::vector<std::string> sent = Requests(before);
    EXPECT_EQ(sent, (std::vector<std::string> { "updatedetails", "getusers", "updatedetails", "getdetails", "getdetails" }));
    EXPECT_EQ(server.LoggedNames(loggedAtFirstEnd), std::vector<std::string> { "getdetails" });
    EXPECT_EQ(app.schoolRecord.details.banks, "Second");
    EXPECT_EQ(server.Tables().Get("details").Get("banks").Text(), legacy::Base64Url("Second"));
    // The offline copy on disk holds the same.
    app.offlineCopy.replies.clear();
    ASSERT_TRUE(app.ReadOfflineCopy());
    EXPECT_NE(app.offlineCopy.replies["getdetails"].find(legacy::Base64Url("Second")), std::string::npos);
}

TEST_F(TableReloadTest, AReloadQueuedBehindOneThatFailsStillRuns)
{
    SignIn(test::kStandInAdmin);
    ASSERT_TRUE(server.Script(R"([{"request":"getforms","status":500,"times":0}])"));
    const size_t before = server.Log().items.size();
    bool first = true, second = false;
    int calls = 0;
    app.ReloadTables({ "getforms", "getusers" }, [&](bool ok) {
        first = ok;
        ++calls;
    });
    app.ReloadTables({ "getreports" }, [&](bool ok) {
        second = ok;
        ++calls;
    });
    ASSERT_TRUE(Pump([&] { return calls == 2; }));
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    EXPECT_FALSE(app.reloadRunning);
    const std::vector<std::string> sent = Requests(before);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), "getreports");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "getusers"), 0);
}

TEST_F(TableReloadTest, AReloadAndAChangeCutOffByAStopHoldUpNothingAfterIt)
{
    SignIn(test::kStandInAdmin);
    ASSERT_TRUE(server.Script(R"([{"request":"getusers","hold":true},{"request":"updatedetails","hold":true}])"));
    const size_t before = server.Log().items.size();
    bool called = false;
    app.ReloadTables({ "getusers" }, [&](bool) { called = true; });
    ASSERT_TRUE(server.WaitForLogged(before + 1));
    // The session ends with the reload's request out: its callback never comes.
    app.client->Stop();
    ASSERT_TRUE(server.Release());
    ASSERT_TRUE(app.client->StartWorker(&host));
    bool next = false;
    app.ReloadTables({ "getreports" }, [&](bool ok) { next = ok; });
    ASSERT_TRUE(Pump([&] { return next; }));
    EXPECT_FALSE(called);

    // Likewise a change cut off: the busy flag follows only the changes still on their way.
    app.AdminWrite("updatedetails", app.NewRequest(), {}, [](bool, const std::string&) { });
    ASSERT_TRUE(server.WaitForLogged(before + 3));
    app.client->Stop();
    ASSERT_TRUE(server.Release());
    ASSERT_TRUE(app.client->StartWorker(&host));
    bool saved = false;
    app.AdminWrite("updatedetails", app.NewRequest(), {}, [&](bool ok, const std::string&) { saved = ok; });
    ASSERT_TRUE(Pump([&] { return saved; }));
    EXPECT_FALSE(app.adminBusy);
}
