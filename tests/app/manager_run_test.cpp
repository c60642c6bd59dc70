// run-under: with-display
// End-to-end: the real program signed in to the stand-in school server as the school's
// administrator opens the Manager and Assessments windows through their commands, the Manager's
// Refresh fetches another teacher's save, a cell of Assessments is clicked with the mouse, and a CSV of assessments is imported through the
// window's Import button and the file dialog's test seam; the school data is read through the
// command channel after each step, and screenshots are kept for a person to look at.

#include "admin_run.h"

#include <fstream>
#include <optional>

using qm::test::HoldForFrames;
using qm::test::MoveTo;
using qm::test::Picture;
using qm::test::RunTool;
using qm::test::Shot;
using qm::test::WaitFor;

namespace {

// Where the two windows stand the first time they are shown (the library's place for a new
// window), in window pixels; the cells below are measured from there.
constexpr int kWindowX = 61;
constexpr int kWindowY = 62;

class ManagerRun : public qm::test::AdminRunTest {
protected:
    // The first point, scanning rows from the top, whose colour is `colour`.
    static std::optional<std::pair<int, int>> Find(const Picture& picture, const std::array<unsigned char, 3>& colour)
    {
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                if (picture.Distance(x, y, colour) <= 2)
                    return std::make_pair(x, y);
        return std::nullopt;
    }
};

}

TEST_F(ManagerRun, BothWindowsFromTheirCommandsACellClickedAndACsvImported)
{
    run = SignIn();
    window = x.WaitForWindow(qm::test::kAdminSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    MoveTo(*run, window, 5, 700);
    // Class 3: Amelia Archer (Amy) and Ben Bowen; English, Mathematics, Working scientifically.
    ASSERT_EQ(run->Send("info.class").rfind("ok Class: Class 3", 0), 0u);
    ASSERT_NE(run->Send("info.pupil pupil=2").find("2 Mathematics: empty, none, 0 words"), std::string::npos)
        << run->Send("info.pupil pupil=2");

    // The Manager, from its command: Ben's row is the second, his Mathematics the third column.
    EXPECT_EQ(run->Send("window.manager"), "ok");
    HoldForFrames(*run);
    const Picture manager = Shot(window, "manager-window");
    // The dots: Amy's Mathematics is finished (green), Ben's not started (red).
    EXPECT_LE(manager.Distance(kWindowX + 330, kWindowY + 86, { 40, 170, 90 }), 8);
    EXPECT_LE(manager.Distance(kWindowX + 330, kWindowY + 106, { 200, 60, 60 }), 8);
    qm::test::Click(*run, window, kWindowX + 289, kWindowY + 106);
    qm::json::Value state = run->State();
    EXPECT_EQ(state.Get("pupil").Text(), "1");
    EXPECT_EQ(state.Get("section").Text(), "1");
    Shot(window, "manager-window-clicked");

    // Refresh, at the window's top left: Peter Brown's save of Amy's Working scientifically
    // meanwhile reaches the class, and the time of the refresh follows the button.
    ASSERT_TRUE(server.Edit(R"({"student":1,"subject":3,"body":"Amy planned a fair test and explained her results.","user":3})"));
    ASSERT_EQ(run->Send("info.pupil pupil=1").find("3 Working scientifically: started, none, 9 words"), std::string::npos);
    qm::test::Click(*run, window, kWindowX + 30, kWindowY + 42);
    const std::string refreshed = WaitForStatus(*run, "Up to date at ");
    EXPECT_NE(run->Send("info.pupil pupil=1").find("3 Working scientifically: started, none, 9 words"), std::string::npos)
        << run->Send("info.pupil pupil=1");
    MoveTo(*run, window, 5, 700);
    Shot(window, "manager-window-refreshed");
    // A second click within the minute fetches nothing.
    qm::test::Click(*run, window, kWindowX + 30, kWindowY + 42);
    EXPECT_EQ(WaitForStatus(*run, "Refreshed less than a minute ago").rfind("Refreshed less than a minute ago: try again in ", 0), 0u);

    // Assessments, from its command, in front: a click on Ben's Mathematics assesses it below.
    EXPECT_EQ(run->Send("window.assessment"), "ok");
    HoldForFrames(*run);
    const Picture before = Shot(window, "assessments-window");
    EXPECT_LE(before.Distance(kWindowX + 192, kWindowY + 106, { 214, 92, 60 }), 8) << "the window isn't in front";
    qm::test::Click(*run, window, kWindowX + 308, kWindowY + 106);
    EXPECT_NE(run->Send("info.pupil pupil=2").find("2 Mathematics: empty, below, 0 words"), std::string::npos)
        << run->Send("info.pupil pupil=2");
    MoveTo(*run, window, 5, 700);
    const Picture clicked = Shot(window, "assessments-window-clicked");
    EXPECT_LE(clicked.Distance(kWindowX + 275, kWindowY + 106, { 214, 92, 60 }), 8);

    // Import..., the file chosen through the dialog's seam: a CSV as a school's system writes
    // it, with a byte-order mark, CRLF and a quoted result.
    const std::filesystem::path csv = home.Root() / "assessments.csv";
    std::ofstream(csv, std::ios::binary) << "\xEF\xBB\xBFUPN,Surname,ResultEnglish,English_Judgement,ResultMaths,Maths_Judgement\r\n"
                                         << "A000000000001,Archer,\"GDS, 110\",above,null,null\r\n"
                                         << "a000000000002,Bowen,WTS,below,95,at\r\n";
    // The seam's next answer: the line after any already taken.
    std::ofstream(answers, std::ios::binary) << csv.string() << "\n" << csv.string() << "\n";
    qm::test::Click(*run, window, kWindowX + 129, kWindowY + 42);
    EXPECT_TRUE(WaitFor([&] { return run->State().Get("status").Text().rfind("Imported", 0) == 0; }))
        << run->State().Get("status").Text();
    EXPECT_EQ(run->State().Get("status").Text(),
        "Imported 4 assessments for 2 pupils in Class 3. They're saved like any change.");
    const std::string amy = run->Send("info.pupil pupil=1");
    EXPECT_NE(amy.find("1 English: started, above, "), std::string::npos) << amy;
    EXPECT_NE(amy.find("2 Mathematics: finished, none, "), std::string::npos) << amy;
    const std::string ben = run->Send("info.pupil pupil=2");
    EXPECT_NE(ben.find("1 English: started, below, "), std::string::npos) << ben;
    EXPECT_NE(ben.find("2 Mathematics: empty, at, "), std::string::npos) << ben;
    MoveTo(*run, window, 5, 700);
    const Picture imported = Shot(window, "assessments-window-imported");
    EXPECT_LE(imported.Distance(kWindowX + 275, kWindowY + 106, { 60, 150, 214 }), 8);

    // One undo takes the whole import back.
    EXPECT_EQ(run->Send("edit.undo").rfind("ok", 0), 0u);
    EXPECT_NE(run->Send("info.pupil pupil=2").find("2 Mathematics: empty, below, 0 words"), std::string::npos);

    EXPECT_EQ(run->Send("file.save").rfind("ok", 0), 0u);
    EXPECT_TRUE(WaitFor([&] {
        const qm::json::Value now = run->State();
        return now.Get("saving").Text() == "false" && now.Get("unsaved").Text() == "false";
    })) << run->StandardError();
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
