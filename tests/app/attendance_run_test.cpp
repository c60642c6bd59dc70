// run-under: with-display
// End-to-end: the Attendance window of the real program, signed in to the stand-in school
// server as a teacher who may open two classes, driven with real clicks and keys. It opens
// from the View menu and from the pupils pane's button; figures are typed, "Set total..." is
// used on one class and files written by Python's csv module and by LibreOffice Calc are
// imported; Save sends one chain, pupil by pupil, goes on past a refusal and sends only the
// failed pupil the second time; the window stays open while saving; and the report page then
// prints the new figures. Screenshots are kept for a person to look at.

#include "admin_run.h"
#include "teacher_run.h"
#include "foundation/base64.h"
#include "support/pupil_files.h"
#include "support/run_tool.h"
#include "support/school_server.h"

#include <fstream>
#include <string>
#include <vector>

using qm::test::Click;
using qm::test::CommandChannel;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::MoveTo;
using qm::test::Screenshot;
using qm::test::SlatewiseRun;
using qm::test::Type;
using qm::test::WaitFor;

namespace {

// Where things are on the 1280 by 900 main window: the toolbar's View menu and its Attendance
// item, the pupils pane's attendance button and report set chooser, and in the Attendance
// window (860 by 620, centred) the class chooser, the figures' columns and rows, and the
// buttons of its foot.
constexpr int kViewX = 572;
constexpr int kMenuY = 30;
constexpr int kViewAttendanceY = 599;
constexpr int kPaneAttendanceX = 143;
constexpr int kPaneButtonsY = 113;
constexpr int kReportComboX = 175;
constexpr int kReportComboY = 146;
constexpr int kClassComboX = 375;
constexpr int kClassComboY = 229;
constexpr int kFigureX[] = { 585, 672, 760, 846 }; // attended, late, unauthorised, total
int RowY(int row) { return 283 + 30 * row; }
constexpr int kAuthorisedX = 905;
constexpr int kButtonsY = 727;
constexpr int kButtonsLeft[] = { 281, 396, 506 }; // Set attended..., Set total..., Import CSV...
constexpr int kButtonsRight[] = { 966, 1030 };    // Save, Close

class AttendanceRun : public qm::test::TeacherRunTest {
protected:
    // jsmith may open Class 3 (her own) and Class 4, and isn't the deputy here (who may open
    // every class); the layout's Science box starts with the attendance fields, so the page
    // prints them.
    void PrepareSchool()
    {
        const qm::json::Value tables = server.Tables();
        qm::json::Value details = tables.Get("details");
        details.Set("deputyhead", qm::json::Value::MakeString("0"));
        qm::json::Value users = tables.Get("users");
        for (qm::json::Value& user : users.items) {
            if (user.Get("login").Text() == "jsmith")
                user.Set("access", qm::json::Value::MakeString("Class 3,Class 4"));
        }
        // A pupil in a class jsmith can't open ("!Old class"), with a report.
        qm::json::Value students = tables.Get("students");
        qm::json::Value other = students.items.at(0);
        other.Set("id", qm::json::Value::MakeString("5"));
        other.Set("form_id", qm::json::Value::MakeString("3"));
        other.Set("upn", qm::json::Value::MakeString("A000000000005"));
        students.items.push_back(std::move(other));
        // The layout: English, then Science starting with the attendance fields, then Maths.
        qm::json::Value profiles = tables.Get("profiles");
        const std::string starting = qm::Base64EncodeWith(
            "Attended [attended] of [total] sessions ([attended%]%), late [late], unauthorised [unauthorised].",
            qm::base64UrlAlphabet, qm::Base64Padding::No);
        profiles.items.at(0).Set("sectionlist",
            qm::json::Value::MakeString("1S,1,,,,0,0,0,0:S,3,," + starting + ",,0,0,0,0:S,2,,,,0,0,0,0"));
        qm::json::Value order = qm::json::Value::MakeObject();
        order.Set("details", std::move(details));
        order.Set("users", std::move(users));
        order.Set("students", std::move(students));
        order.Set("profiles", std::move(profiles));
        ASSERT_TRUE(server.Load(qm::json::Value::Dump(order)));
    }

    void StartProgram()
    {
        WriteSettings("theme=1\nanimations=false\nclick_sounds=false\nfit_width=false\nreport_zoom=1\n");
        run = StartSignedIn();
        window = x.WaitForWindow(qm::test::kTeacherSignedInTitle);
        ASSERT_NE(window, 0u) << run->StandardError();
        ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();
        qm::test::RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    }

    // The server's figures of pupil `pupilId`'s report in the current set: "attended late
    // unauthorised total".
    std::string Figures(int pupilId) const
    {
        const qm::json::Value tables = server.Tables();
        for (const qm::json::Value& d : tables.Get("documents").items) {
            if (d.Get("report_id").Text() == "1" && d.Get("student_id").Text() == std::to_string(pupilId))
                return d.Get("attended").Text() + " " + d.Get("late").Text() + " " + d.Get("unauthorised").Text() + " "
                    + d.Get("total").Text();
        }
        return "none";
    }

    bool WaitForAttendance(bool open)
    {
        return WaitForState(*run, [&](const qm::json::Value& s) { return Flag(s, "attendance") == open; });
    }

    std::unique_ptr<SlatewiseRun> run;
    Window window = 0;
};

}

TEST_F(AttendanceRun, TypedSetAndImportedFiguresAreSavedPupilByPupil)
{
    ASSERT_NO_FATAL_FAILURE(PrepareSchool());
    // What the school's system exported: Ben and Cal (of Class 4) from Python, Dana (who has no
    // report yet) and Olly (of a class jsmith can't open) from LibreOffice Calc.
    const std::filesystem::path pythonFile = home.Root() / "attendance-python.csv";
    std::ofstream(pythonFile, std::ios::binary) << qm::test::PythonCsv(
        "[['UPN', 'Present AEA', 'Late', 'Unauthorised', 'Possible'], ['A000000000002', '301', '0', '5', '320'],"
        " ['A000000000003', '150', '1', '0', '160'], ['A999999999999', '1', '1', '1', '1']]",
        "utf-8");
    std::string failure;
    const std::string calc = qm::test::CalcCsv(qm::test::PythonCsv("[['UPN', 'Attended', 'Unauthorised', 'Total'],"
                                                                   " ['A000000000004', '250', '6', '260'],"
                                                                   " ['A000000000005', '1', '1', '1']]",
                                                   "utf-8"),
        qm::test::kCalcWindows1252, &failure);
    ASSERT_FALSE(calc.empty()) << failure;
    const std::filesystem::path calcFile = home.Root() / "attendance-calc.csv";
    std::ofstream(calcFile, std::ios::binary) << calc;
    Answer({ pythonFile.string(), calcFile.string() });
    ASSERT_NO_FATAL_FAILURE(StartProgram());
    Screenshot(window, "attendance-page-before");

    // Opened and closed from the View menu, closed at once with nothing changed.
    Click(*run, window, kViewX, kMenuY);
    Screenshot(window, "attendance-view-menu");
    Click(*run, window, kViewX + 58, kViewAttendanceY);
    ASSERT_TRUE(WaitForAttendance(true));
    Click(*run, window, kViewX, kMenuY);
    Click(*run, window, kViewX + 58, kViewAttendanceY);
    ASSERT_TRUE(WaitForAttendance(false));

    // From the pupils pane's button: Class 3, the class open.
    Click(*run, window, kPaneAttendanceX, kPaneButtonsY);
    ASSERT_TRUE(WaitForAttendance(true));
    MoveTo(*run, window, 640, 500);
    Screenshot(window, "attendance-window");

    // Amy's attended typed; "Set total..." on Class 3 (Amy and Ben).
    Click(*run, window, kFigureX[0], RowY(0));
    Key(*run, "ctrl+a");
    Type(*run, "290");
    Key(*run, "Return");
    Click(*run, window, kButtonsLeft[1], kButtonsY);
    Screenshot(window, "attendance-set-total");
    Key(*run, "ctrl+a");
    Type(*run, "320");
    Key(*run, "Return");
    HoldForFrames(*run);

    // Both files: Cal is in another class, one UPN nobody has, Olly's class can't be opened.
    Click(*run, window, kButtonsLeft[2], kButtonsY);
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return !s.Get("attendanceMessage").Text().empty(); }));
    EXPECT_EQ(run->State().Get("attendanceMessage").Text(),
        "Read 2 pupils (1 in other classes). Check them, then Save. 1 UPN wasn't found.");
    Click(*run, window, kButtonsLeft[2], kButtonsY);
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) {
        return s.Get("attendanceMessage").Text().find("can't open") != std::string::npos;
    }));
    EXPECT_EQ(run->State().Get("attendanceMessage").Text(),
        "Read 1 pupil (1 in other classes). Check them, then Save. 1 in classes you can't open were left out.");
    // Every class jsmith may open: Amy, Ben, Cal and Dana, all changed.
    Click(*run, window, kClassComboX, kClassComboY);
    Click(*run, window, kClassComboX, kClassComboY + 22);
    MoveTo(*run, window, 640, 500);
    Screenshot(window, "attendance-imported");
    // Cal's unauthorised typed past what the total leaves: his authorised absences show in red,
    // with a tooltip.
    Click(*run, window, kFigureX[2], RowY(2));
    Key(*run, "ctrl+a");
    Type(*run, "20");
    Key(*run, "Return");
    MoveTo(*run, window, kAuthorisedX, RowY(2));
    MoveTo(*run, window, kAuthorisedX + 1, RowY(2));
    const qm::test::Picture red = qm::test::Shot(window, "attendance-red-authorised");
    EXPECT_GT(qm::test::CountNear(red, { 217, 51, 51 }, { kAuthorisedX - 40, RowY(2) - 10, kAuthorisedX + 40, RowY(2) + 10 }), 20);

    // Close asks first now; Escape keeps the window and its figures.
    Click(*run, window, kButtonsRight[1], kButtonsY);
    Screenshot(window, "attendance-close-question");
    Key(*run, "Escape");
    EXPECT_TRUE(Flag(run->State(), "attendance"));

    // Save: one chain, pupil by pupil; Ben's update is refused and the run goes on.
    ASSERT_TRUE(server.Script(R"([{"request":"updatedocument","delay_ms":0,"times":1},
        {"request":"updatedocument","error":"That report is locked.","times":1}])"));
    size_t logged = server.Log().items.size();
    Click(*run, window, kButtonsRight[0], kButtonsY);
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) {
        return !Flag(s, "attendanceSaving") && !s.Get("attendanceMessage").Text().empty();
    }));
    EXPECT_EQ(run->State().Get("attendanceMessage").Text(), "Not everything was saved (That report is locked.). Save again to retry.");
    EXPECT_EQ(server.LoggedNames(logged),
        (std::vector<std::string> { "updatedocument", "updatedocument", "updatedocument", "downloaddocument", "updatedocument" }));
    EXPECT_EQ(Figures(1), "290 2 1 320");
    EXPECT_EQ(Figures(2), "300 2 1 310");
    EXPECT_EQ(Figures(3), "150 1 20 160");
    EXPECT_EQ(Figures(4), "250 0 6 260");
    MoveTo(*run, window, 640, 500);
    Screenshot(window, "attendance-not-everything");

    // Save again sends Ben alone; while it is out the window won't close.
    ASSERT_TRUE(server.Script(R"([{"request":"updatedocument","hold":true}])"));
    logged = server.Log().items.size();
    Click(*run, window, kButtonsRight[0], kButtonsY);
    ASSERT_TRUE(server.WaitForLogged(logged + 1));
    Click(*run, window, kButtonsRight[1], kButtonsY);
    HoldForFrames(*run);
    EXPECT_TRUE(Flag(run->State(), "attendance"));
    EXPECT_TRUE(Flag(run->State(), "attendanceSaving"));
    Screenshot(window, "attendance-saving");
    ASSERT_TRUE(server.Release());
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return !Flag(s, "attendanceSaving"); }));
    EXPECT_EQ(run->State().Get("attendanceMessage").Text(), "Saved attendance for 1 pupil.");
    EXPECT_EQ(server.LoggedNames(logged), (std::vector<std::string> { "updatedocument" }));
    EXPECT_EQ(Figures(2), "301 0 5 320");
    Click(*run, window, kButtonsRight[1], kButtonsY);
    ASSERT_TRUE(WaitForAttendance(false));

    // Amy's page prints her new figures.
    MoveTo(*run, window, 1240, 500);
    Screenshot(window, "attendance-page-after");

    // A past report set: the window doesn't open, and the status bar says why.
    Click(*run, window, kReportComboX, kReportComboY);
    Click(*run, window, kReportComboX, kReportComboY + 44);
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return !Flag(s, "busy"); }));
    Click(*run, window, kViewX, kMenuY);
    Click(*run, window, kViewX + 58, kViewAttendanceY);
    EXPECT_EQ(WaitForStatus(*run, "Attendance can"), "Attendance can only be changed for the current report set.");
    EXPECT_FALSE(Flag(run->State(), "attendance"));
}
