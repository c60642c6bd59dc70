// run-under: with-keyring
// Attendance against the stand-in school server, without a window: opening only for the
// current report set, the pupils listed, importing CSV files written by Python's csv module and
// by LibreOffice Calc, and the save run pupil by pupil (a report made first where a pupil has
// none, a refusal in the middle, pupils gone from the school skipped by the thousand).

#include "app/app.h"
#include "support/pupil_files.h"
#include "foundation/text.h"
#include "support/school_app.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

using namespace qm;

namespace {

// The stand-in's school: Amy Archer (id 1) and Ben Bowen (2) in Class 3 (class id 1), Cal
// Carter (3) and Dana Dürr (4) in Class 4 (class id 2). In the current report set (1) every
// pupil but Dana has a report (documents 1 to 3) with 300, 2, 1 and 310.
constexpr AttendanceFigures kServerFigures { 300, 2, 1, 310 };

std::string Upn(int pupilId)
{
    char text[16];
    std::snprintf(text, sizeof text, "A%012d", pupilId);
    return text;
}

class AttendanceTest : public test::SchoolAppTest {
protected:
    // Signs jsmith in, with `access` as the class access text of her record on the server.
    // She is the stand-in school's deputy, who may open every class: here she isn't.
    void SignInWith(const std::string& access)
    {
        const json::Value tables = server.Tables();
        json::Value details = tables.Get("details");
        details.Set("deputyhead", json::Value::MakeString("0"));
        json::Value users = tables.Get("users");
        for (json::Value& user : users.items) {
            if (user.Get("login").Text() == "jsmith")
                user.Set("access", json::Value::MakeString(access));
        }
        json::Value order = json::Value::MakeObject();
        order.Set("users", std::move(users));
        order.Set("details", std::move(details));
        ASSERT_TRUE(server.Load(json::Value::Dump(order)));
        ASSERT_NO_FATAL_FAILURE(SignIn());
        ASSERT_TRUE(Pump([&] { return !app.saving && app.client->PendingCount() == 0; }));
        app.RunPosted();
    }

    // Imports `bytes` as a file, the dialog answered with its path.
    void Import(const std::string& bytes)
    {
        const std::filesystem::path file = dir / ("attendance" + std::to_string(++dialogs) + ".csv");
        std::ofstream(file, std::ios::binary) << bytes;
        ImportPath(file.string());
    }
    void ImportPath(const std::string& path)
    {
        const std::filesystem::path answers = dir / ("answers" + std::to_string(++dialogs) + ".txt");
        std::ofstream(answers, std::ios::binary) << path << "\n";
        test::ScopedEnv seam("QM_TEST_ANSWERS", answers.string().c_str());
        app.ImportAttendanceCsv();
    }

    // Saves and waits for the run's end.
    void Save()
    {
        app.SaveAttendance();
        ASSERT_TRUE(Pump([&] { return !app.attendance.saving; })) << app.attendance.message;
    }

    // The server's report of `pupilId` in the current set, as it now has it.
    json::Value ServerReport(int pupilId) const
    {
        const json::Value tables = server.Tables();
        for (const json::Value& document : tables.Get("documents").items) {
            if (document.Get("report_id").Text() == "1" && document.Get("student_id").Text() == std::to_string(pupilId))
                return document;
        }
        return {};
    }
    AttendanceFigures ServerFigures(int pupilId) const
    {
        const json::Value document = ServerReport(pupilId);
        auto figure = [&](const char* key) { return std::int32_t(std::stol("0" + document.Get(key).Text())); };
        return { figure("attended"), figure("late"), figure("unauthorised"), figure("total") };
    }

    std::vector<std::string> ListedNames() const
    {
        std::vector<std::string> names;
        for (const legacy::Student* student : app.AttendancePupils())
            names.push_back(app.AttendanceRowName(*student));
        return names;
    }

    test::TempDir dir;
    int dialogs = 0;
};

}

TEST_F(AttendanceTest, OpensOnlyForTheCurrentReportSet)
{
    // Not signed in: the demonstration school keeps no attendance.
    app.CanEditAttendance();
    EXPECT_FALSE(app.attendanceOpen);
    EXPECT_EQ(app.status, "Attendance is kept on the school server: sign in to the school.");

    ASSERT_NO_FATAL_FAILURE(SignInWith(""));
    app.CanEditAttendance();
    ASSERT_TRUE(app.attendanceOpen);
    EXPECT_EQ(app.attendance.classFilter, app.openClass.classId);
    EXPECT_EQ(app.attendance.saved.size(), 3u);
    EXPECT_EQ(app.attendance.saved[1], kServerFigures);
    EXPECT_EQ(app.attendance.saved.count(4), 0u); // Dana has no report yet
    EXPECT_EQ(app.attendance.edited, app.attendance.saved);

    // Every opening starts from the server's figures.
    app.attendance.edited[1].late = 9;
    app.attendance.message = "Read 1 pupil.";
    app.attendanceOpen = false;
    app.CanEditAttendance();
    EXPECT_EQ(app.attendance.edited[1], kServerFigures);
    EXPECT_EQ(app.attendance.message, "");
    app.attendanceOpen = false;

    // A past report set, opened as a teacher opens it.
    app.ChooseReportSet(2);
    ASSERT_TRUE(Pump([&] { return app.openClass.reportSetId == 2 && app.client->PendingCount() == 0; }));
    app.RunPosted();
    app.CanEditAttendance();
    EXPECT_FALSE(app.attendanceOpen);
    EXPECT_EQ(app.status, "Attendance can only be changed for the current report set.");
}

TEST_F(AttendanceTest, ListsThePupilsOfTheClassesTheTeacherMayOpen)
{
    ASSERT_NO_FATAL_FAILURE(SignInWith("Class 3,Class 4"));
    // A pupil without a class is never listed; a pupil of a class jsmith can't open only
    // when that class is chosen.
    legacy::Student unplaced;
    unplaced.id = 50;
    unplaced.forename = "Una";
    unplaced.surname = "Placed";
    app.schoolRecord.students.push_back(unplaced);
    legacy::Student old = unplaced;
    old.id = 51;
    old.form = 3; // "!Old class"
    old.forename = "Olly";
    app.schoolRecord.students.push_back(old);
    app.schoolRecord.students[1].surname = "Able"; // Ben sorts first by surname

    struct Case {
        std::int32_t filter;
        bool surnameFirst;
        std::vector<std::string> names;
    } cases[] = {
        { -1, false, { "Amy Archer", "Ben Able", "Cal Carter", "Dana D\u00fcrr" } },
        { 0, true, { "Able, Ben", "Archer, Amy", "Carter, Cal", "D\u00fcrr, Dana" } },
        { 1, false, { "Amy Archer", "Ben Able" } },
        { 2, true, { "Carter, Cal", "D\u00fcrr, Dana" } },
        { 3, false, { "Olly Placed" } },
        { 4, false, {} },
    };
    for (const Case& c : cases) {
        app.attendance.classFilter = c.filter;
        app.settings.surname_first = c.surnameFirst;
        EXPECT_EQ(ListedNames(), c.names) << c.filter;
    }
}

TEST_F(AttendanceTest, ImportedFilesFromPythonAndCalcAreCountedRowByRow)
{
    ASSERT_NO_FATAL_FAILURE(SignInWith("Class 3,Class 4"));
    // Beside the school's pupils: one without a class and one in a class jsmith can't open.
    legacy::Student unplaced;
    unplaced.id = 50;
    unplaced.upn = "B000000000050";
    app.schoolRecord.students.push_back(unplaced);
    legacy::Student old = unplaced;
    old.id = 51;
    old.form = 3;
    old.upn = "B000000000051";
    app.schoolRecord.students.push_back(old);

    const std::string rows = "[['UPN', 'Present AEA', 'Late', 'Unauthorised', 'Possible'],"
                             " ['" + Upn(1) + "', '290', '4', '3', '300'],"
                             " ['" + Upn(2) + "', '281', 'N/A', '', '300'],"          // late and unauthorised stay
                             " ['" + ToLower(Upn(3)) + "', '150', '0', '0', '160'],"  // another class, another case
                             " ['A999', '1', '1', '1', '1'],"                          // nobody's
                             " ['B000000000050', '1', '1', '1', '1'],"                 // no class
                             " ['B000000000051', '1', '1', '1', '1']]";                // can't be opened
    const std::string python = test::PythonCsv(rows, "utf-8");
    std::string failure;
    const std::string calc = test::CalcCsv(python, test::kCalcWindows1252, &failure);
    ASSERT_FALSE(calc.empty()) << failure;
    struct Case {
        const char* writer;
        std::string bytes;
    } cases[] = { { "Python", python }, { "Calc", calc } };
    for (const Case& c : cases) {
        app.attendanceOpen = false;
        app.CanEditAttendance();
        ASSERT_TRUE(app.attendanceOpen) << app.status;
        const size_t logged = server.Log().items.size();
        Import(c.bytes);
        EXPECT_EQ(app.attendance.message, "Read 3 pupils (1 in other classes). Check them, then Save. 2 UPNs weren't "
                                          "found. 1 in classes you can't open were left out.")
            << c.writer;
        EXPECT_EQ(app.attendance.edited[1], (AttendanceFigures { 290, 4, 3, 300 })) << c.writer;
        EXPECT_EQ(app.attendance.edited[2], (AttendanceFigures { 281, 2, 1, 300 })) << c.writer;
        EXPECT_EQ(app.attendance.edited[3], (AttendanceFigures { 150, 0, 0, 160 })) << c.writer;
        EXPECT_EQ(app.attendance.edited.count(51), 0u) << c.writer;
        EXPECT_EQ(app.attendance.saved[1], kServerFigures) << c.writer;
        // Nothing is sent before Save.
        EXPECT_EQ(server.LoggedNames(logged).size(), 0u) << c.writer;
    }
}

TEST_F(AttendanceTest, AFileChangesOnlyTheFiguresItHas)
{
    ASSERT_NO_FATAL_FAILURE(SignInWith(""));
    app.CanEditAttendance();
    struct Case {
        const char* name;
        std::string rows;
        AttendanceFigures amy;
    } cases[] = {
        { "only totals", "[['UPN', 'Total'], ['" + Upn(1) + "', '320']]", { 300, 2, 1, 320 } },
        // Absent sessions count authorised absences too: they aren't the unauthorised figure.
        { "absent sessions", "[['UPN', 'Attended', 'Absent sessions'], ['" + Upn(1) + "', '299', '11']]", { 299, 2, 1, 310 } },
    };
    for (const Case& c : cases) {
        app.attendance.edited = app.attendance.saved;
        Import(test::PythonCsv(c.rows, "utf-8-sig"));
        EXPECT_EQ(app.attendance.message, "Read 1 pupil. Check them, then Save.") << c.name;
        EXPECT_EQ(app.attendance.edited[1], c.amy) << c.name;
        EXPECT_EQ(app.attendance.edited[2], kServerFigures) << c.name;
    }
}

TEST_F(AttendanceTest, AFileThatCantBeUsedChangesNothing)
{
    ASSERT_NO_FATAL_FAILURE(SignInWith(""));
    app.CanEditAttendance();
    const AttendanceMap before = app.attendance.edited;
    Import(test::PythonCsv("[['Name', 'Total'], ['Amy', '3']]", "utf-8"));
    EXPECT_EQ(app.attendance.message, "There's no header row with a UPN column.");
    Import(test::PythonCsv("[['UPN', 'Total'], ['', '3']]", "utf-8"));
    EXPECT_EQ(app.attendance.message, "No rows with a UPN were found.");
    EXPECT_EQ(app.attendance.edited, before);

    // A cancelled dialog leaves the message as it was.
    ImportPath("");
    EXPECT_EQ(app.attendance.message, "No rows with a UPN were found.");
}

TEST_F(AttendanceTest, SaveSendsOnePupilAtATimeAndMakesAMissingReportFirst)
{
    ASSERT_NO_FATAL_FAILURE(SignInWith("Class 3,Class 4"));
    app.CanEditAttendance();
    app.attendance.edited[1] = { 280, 3, 4, 300 };
    app.attendance.edited[4] = { 250, 0, 6, 260 }; // Dana: no report yet
    const size_t logged = server.Log().items.size();

    app.SaveAttendance();
    // The window can't be closed from the menu while the run goes on.
    app.ToggleAttendance();
    EXPECT_TRUE(app.attendanceOpen);
    ASSERT_TRUE(Pump([&] { return !app.attendance.saving; }));

    EXPECT_EQ(server.LoggedNames(logged), (std::vector<std::string> { "updatedocument", "downloaddocument", "updatedocument" }));
    const std::vector<json::Value> updates = server.SentFields("updatedocument", logged);
    ASSERT_EQ(updates.size(), 2u);
    EXPECT_EQ(updates[0].Get("doc").Text(), "1");
    EXPECT_EQ(updates[0].Get("report").Text(), "1");
    EXPECT_EQ(updates[0].Get("attended").Text(), "280");
    EXPECT_EQ(updates[0].Get("total").Text(), "300");
    const json::Value made = server.SentFields("downloaddocument", logged).at(0);
    EXPECT_EQ(made.Get("idonly").Text(), "1");
    EXPECT_EQ(made.Get("student").Text(), "4");
    EXPECT_EQ(made.Get("form").Text(), "2");
    EXPECT_EQ(made.Get("report").Text(), "1");
    EXPECT_EQ(updates[1].Get("doc").Text(), ServerReport(4).Get("id").Text());
    EXPECT_EQ(updates[1].Get("unauthorised").Text(), "6");

    EXPECT_EQ(app.attendance.message, "Saved attendance for 2 pupils.");
    EXPECT_EQ(ServerFigures(1), (AttendanceFigures { 280, 3, 4, 300 }));
    EXPECT_EQ(ServerFigures(4), (AttendanceFigures { 250, 0, 6, 260 }));
    EXPECT_EQ(ServerFigures(2), kServerFigures);
    EXPECT_TRUE(ChangedAttendance(app.attendance.saved, app.attendance.edited).empty());

    // The open class's pages show the new figures; the copy on this computer has them.
    ASSERT_EQ(app.openClass.pupils[0].id, 1);
    EXPECT_EQ(app.openClass.reports[0].attended, 280);
    EXPECT_EQ(app.openClass.reports[0].unauthorised, 4);
    app.TakeCopySetTexts();
    json::Value kept;
    ASSERT_TRUE(json::Parse(app.offlineCopy.sets[1].documents, kept));
    const std::vector<legacy::Document> documents = legacy::ReadDocuments(kept, "documents");
    int found = 0;
    for (const legacy::Document& document : documents) {
        if (document.student == 4) {
            ++found;
            EXPECT_EQ(document.attended, 250);
            EXPECT_EQ(document.total, 260);
        }
    }
    EXPECT_EQ(found, 1);

    // Opened again, the window starts from what was saved; closing it is allowed again.
    app.ToggleAttendance();
    EXPECT_FALSE(app.attendanceOpen);
    app.CanEditAttendance();
    EXPECT_EQ(app.attendance.saved[4], (AttendanceFigures { 250, 0, 6, 260 }));
}

TEST_F(AttendanceTest, ARefusalInTheMiddleGoesOnAndSaveAgainSendsOnlyThatPupil)
{
    ASSERT_NO_FATAL_FAILURE(SignInWith("Class 3,Class 4"));
    app.CanEditAttendance();
    for (std::int32_t pupil : { 1, 2, 3 })
        app.attendance.edited[pupil].late = 10 + pupil;
    ASSERT_TRUE(server.Script(R"([{"request":"updatedocument","delay_ms":0,"times":1},
        {"request":"updatedocument","error":"The report is being edited elsewhere.","times":1}])"));
    size_t logged = server.Log().items.size();
    ASSERT_NO_FATAL_FAILURE(Save());
    EXPECT_EQ(server.LoggedNames(logged).size(), 3u);
    EXPECT_EQ(app.attendance.message, "Not everything was saved (The report is being edited elsewhere.). Save again to retry.");
    EXPECT_EQ(app.attendance.savedCount, 2);
    EXPECT_EQ(ChangedAttendance(app.attendance.saved, app.attendance.edited), (std::deque<std::int32_t> { 2 }));
    EXPECT_EQ(ServerFigures(2).late, 2);
    EXPECT_EQ(ServerFigures(3).late, 13);

    logged = server.Log().items.size();
    ASSERT_NO_FATAL_FAILURE(Save());
    const std::vector<json::Value> sent = server.SentFields("updatedocument", logged);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("doc").Text(), "2");
    EXPECT_EQ(app.attendance.message, "Saved attendance for 1 pupil.");
    EXPECT_EQ(ServerFigures(2).late, 12);
}

TEST_F(AttendanceTest, ThousandsOfPupilsGoneFromTheSchoolAreSkippedInOneRun)
{
    ASSERT_NO_FATAL_FAILURE(SignInWith(""));
    app.CanEditAttendance();
    // Pupil 1 goes to the server; a reply then meets a queue of pupils no longer in the pupils
    // table, far more than a step that called itself for each could take.
    app.attendance.edited[1].total = 311;
    constexpr int kGone = 200000;
    for (int i = 0; i < kGone; ++i)
        app.attendance.edited[1000 + i].attended = 1;
    const size_t logged = server.Log().items.size();
    ASSERT_NO_FATAL_FAILURE(Save());
    EXPECT_EQ(server.LoggedNames(logged), (std::vector<std::string> { "updatedocument" }));
    EXPECT_EQ(app.attendance.message, "Not everything was saved (a pupil is no longer on the server). Save again to retry.");
    EXPECT_EQ(app.attendance.savedCount, 1);
    EXPECT_EQ(ChangedAttendance(app.attendance.saved, app.attendance.edited).size(), size_t(kGone));
}

TEST_F(AttendanceTest, AReportTheServerDidntMakeIsTheRunsFailure)
{
    ASSERT_NO_FATAL_FAILURE(SignInWith("Class 3,Class 4"));
    app.CanEditAttendance();
    app.attendance.edited[4].attended = 5;
    app.attendance.edited[3].attended = 5;
    ASSERT_TRUE(server.Script(R"([{"request":"downloaddocument","body":"{\"status\":\"ok\",\"document\":{\"id\":\"0\"}}"}])"));
    ASSERT_NO_FATAL_FAILURE(Save());
    EXPECT_EQ(app.attendance.message, "Not everything was saved (the server didn't make a report). Save again to retry.");
    EXPECT_EQ(ServerFigures(3).attended, 5);
    EXPECT_EQ(ChangedAttendance(app.attendance.saved, app.attendance.edited), (std::deque<std::int32_t> { 4 }));
}

TEST_F(AttendanceTest, AReportMadeWhileAnotherReportSetIsOpenStaysOutOfThatSetsTable)
{
    ASSERT_NO_FATAL_FAILURE(SignInWith("Class 3,Class 4"));
    app.CanEditAttendance();
    app.attendance.edited[4] = { 250, 0, 6, 260 }; // Dana: no report yet
    const size_t logged = server.Log().items.size();
    app.SaveAttendance();
    // The teacher opens last spring's reports while Dana's report is being made.
    app.schoolRecord.loadedReport = 2;
    app.schoolRecord.documents.clear();
    ASSERT_TRUE(Pump([&] { return !app.attendance.saving; }));

    EXPECT_EQ(server.LoggedNames(logged), (std::vector<std::string> { "downloaddocument", "updatedocument" }));
    EXPECT_EQ(server.SentFields("updatedocument", logged).at(0).Get("doc").Text(), ServerReport(4).Get("id").Text());
    EXPECT_EQ(ServerFigures(4), (AttendanceFigures { 250, 0, 6, 260 }));
    EXPECT_EQ(app.attendance.message, "Saved attendance for 1 pupil.");
    EXPECT_TRUE(app.schoolRecord.documents.empty());
}
