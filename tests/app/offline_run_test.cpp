// run-under: with-display
// End-to-end: the real program keeps a teacher's words through a school server that goes
// away, a crash (SIGKILL), a start from the copy on this computer, and the way back online;
// and its undo steps outlive a crash. It is driven through its command channel and checked
// against the stand-in school server's tables.

#include "teacher_run.h"
#include "support/run_tool.h"
#include "support/school_server.h"

using qm::test::CommandChannel;
using qm::test::RunTool;
using qm::test::WaitFor;

namespace {

class OfflineRun : public qm::test::TeacherRunTest {
protected:
    // Waits until every change has been sent and answered.
    bool WaitUntilSaved(qm::test::SlatewiseRun& run)
    {
        return WaitForState(run, [](const qm::json::Value& s) { return !Flag(s, "saving") && !Flag(s, "unsaved"); });
    }

    // The text of a section (1-based pupil and section of the open class) as the program has it.
    static std::string Markup(qm::test::SlatewiseRun& run, int pupil, int section)
    {
        std::string answer = run.Send("info.report pupil=" + std::to_string(pupil) + " section=" + std::to_string(section));
        const std::string start = "ok markup: ";
        size_t end = answer.find(" reads:");
        if (answer.rfind(start, 0) != 0 || end == std::string::npos)
            return "(" + answer + ")";
        return answer.substr(start.size(), end - start.size());
    }

    // The text of a section of report set 1 on the school server.
    std::string ServerText(int student, int subject) const
    {
        qm::json::Value tables = server.Tables();
        for (const qm::json::Value& paragraph : tables.Get("paragraphs").items) {
            if (paragraph.Get("report_id").Text() == "1" && paragraph.Get("student_id").Text() == std::to_string(student)
                && paragraph.Get("subject_id").Text() == std::to_string(subject))
                return tables.Get("texts").Get(paragraph.Get("id").Text()).Text();
        }
        return "(none)";
    }
};

}

TEST_F(OfflineRun, EveryEditSurvivesTheServerGoingAwayACrashAndTheWayBackOnline)
{
    // Online: the first edit reaches the server. (Pupil 1 is Amelia, id 1; the layout's
    // sections are English, Mathematics and Science, subjects 1 to 3.)
    auto run = StartSignedIn();
    const Window firstWindow = x.WaitForWindow(qm::test::kTeacherSignedInTitle);
    ASSERT_NE(firstWindow, 0u) << run->StandardError();
    EXPECT_EQ(run->Send("section.set_text pupil=1 section=1 text=\"Online edit.\""), "ok");
    run->Send("file.save");
    ASSERT_TRUE(WaitUntilSaved(*run)) << run->StandardError();
    EXPECT_EQ(ServerText(1, 1), "Online edit.");

    // The server goes away: the next edit can't be sent, and is kept on this computer.
    ASSERT_TRUE(server.Script(R"([{"request":"*","drop":true,"times":0}])"));
    EXPECT_EQ(run->Send("section.set_text pupil=1 section=2 text=\"Edited while the server was away.\""), "ok");
    run->Send("file.save");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) {
        return !Flag(s, "saving") && s.Get("status").Text().rfind("Not saved: ", 0) == 0;
    })) << run->StandardError();
    // For a person to look at: the status bar says the server can't be reached, not "Online".
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3));
    qm::test::Shot(firstWindow, "offline-save-failed");

    // A crash.
    run->Kill();

    // Started again: the sign-in finds no server, and the copy on this computer opens.
    run = StartSignedIn();
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return s.Get("screen").Text() != "4" && !Flag(s, "busy") && !s.Get("signInError").Text().empty(); }))
        << run->StandardError();
    EXPECT_EQ(run->Send("@offline"), "ok");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return Flag(s, "offline") && s.Get("screen").Text() == "4"; }));
    EXPECT_EQ(run->State().Get("status").Text().rfind("Working offline from the copy saved ", 0), 0u);
    EXPECT_EQ(Markup(*run, 1, 1), "Online edit.");
    EXPECT_EQ(Markup(*run, 1, 2), "Edited while the server was away.");

    // Working offline: an edit is kept, and going online with the server still away says so.
    EXPECT_EQ(run->Send("section.set_text pupil=1 section=3 text=\"Edited offline.\""), "ok");
    run->Send("file.save");
    EXPECT_EQ(run->Send("@online"), "ok");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return s.Get("status").Text().rfind("Still offline: ", 0) == 0; }));
    EXPECT_TRUE(Flag(run->State(), "offline"));

    // A crash while offline, and a start from the copy again: nothing is lost.
    run->Kill();
    run = StartSignedIn();
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return !Flag(s, "busy") && !s.Get("signInError").Text().empty(); }));
    EXPECT_EQ(run->Send("@offline"), "ok");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return Flag(s, "offline") && s.Get("screen").Text() == "4"; }));
    EXPECT_EQ(Markup(*run, 1, 2), "Edited while the server was away.");
    EXPECT_EQ(Markup(*run, 1, 3), "Edited offline.");
    // One more edit offline, of a section another teacher is changing on the server meanwhile.
    EXPECT_EQ(run->Send("section.set_text pupil=2 section=1 text=\"Ben's English, written offline.\""), "ok");
    run->Send("file.save");
    ASSERT_TRUE(server.Edit(R"({"student":2,"subject":1,"body":"Ben's English, as Peter wrote it.","user":3})"));

    // The server is back: going online sends every edit; the one changed meanwhile on the
    // server is a conflict for the teacher to settle.
    ASSERT_TRUE(server.ClearRules());
    EXPECT_EQ(run->Send("@online"), "ok");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) {
        return !Flag(s, "offline") && !Flag(s, "saving") && Flag(s, "conflict");
    })) << run->StandardError();
    EXPECT_EQ(ServerText(1, 1), "Online edit.");
    EXPECT_EQ(ServerText(1, 2), "Edited while the server was away.");
    EXPECT_EQ(ServerText(1, 3), "Edited offline.");
    EXPECT_EQ(ServerText(2, 1), "Ben's English, as Peter wrote it.");
    Window window = x.WaitForWindow(qm::test::kTeacherSignedInTitle);
    ASSERT_NE(window, 0u);
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3));
    qm::test::Screenshot(window, "conflict-after-going-online");

    // The run ends with the conflict still open: closing keeps the change for later.
    run->Kill();
}

TEST_F(OfflineRun, UndoStepsOutliveACrash)
{
    auto run = StartSignedIn();
    ASSERT_NE(x.WaitForWindow(qm::test::kTeacherSignedInTitle), 0u) << run->StandardError();
    for (const char* text : { "", "a", "ab", "abc" })
        EXPECT_EQ(run->Send(std::string("section.set_text pupil=1 section=1 text=\"") + text + "\""), "ok");
    // Moving to another pupil saves, and the kept undo steps are written once all is saved.
    EXPECT_EQ(run->Send("pupil.next").rfind("ok", 0), 0u);
    ASSERT_TRUE(WaitUntilSaved(*run)) << run->StandardError();
    run->Kill();

    run = StartSignedIn();
    ASSERT_NE(x.WaitForWindow(qm::test::kTeacherSignedInTitle), 0u) << run->StandardError();
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return s.Get("screen").Text() == "4"; }));
    EXPECT_EQ(Markup(*run, 1, 1), "abc");
    std::vector<std::string> texts;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(run->Send("edit.undo").rfind("ok", 0), 0u);
        texts.push_back(Markup(*run, 1, 1));
    }
    EXPECT_EQ(texts, (std::vector<std::string> { "ab", "a", "" }));
    EXPECT_EQ(Close(*run), 0) << run->StandardError();

    // With no undo steps kept, the file goes at the next save.
    bool found = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Root()))
        found = found || entry.path().filename() == "undo.dat";
    EXPECT_TRUE(found);
    std::string settings = qm::test::ReadText(SettingsFile());
    const size_t key = settings.find("\nundo_kept=");
    ASSERT_NE(key, std::string::npos) << settings;
    settings.replace(key + 1, settings.find('\n', key + 1) - key - 1, "undo_kept=0");
    WriteSettings(settings);
    run = StartSignedIn();
    ASSERT_NE(x.WaitForWindow(qm::test::kTeacherSignedInTitle), 0u) << run->StandardError();
    EXPECT_EQ(run->Send("section.set_text pupil=1 section=1 text=\"Again.\""), "ok");
    run->Send("file.save");
    ASSERT_TRUE(WaitUntilSaved(*run));
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
    found = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.Root()))
        found = found || entry.path().filename() == "undo.dat";
    EXPECT_FALSE(found);
}

TEST_F(OfflineRun, BackOnlineTheTeacherIsOnThePupilAndSectionSheWasOn)
{
    // Signed in once, so that the copy on this computer is there; then the server goes away and
    // the next start opens that copy.
    auto run = StartSignedIn();
    ASSERT_NE(x.WaitForWindow(qm::test::kTeacherSignedInTitle), 0u) << run->StandardError();
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
    ASSERT_TRUE(server.Script(R"([{"request":"*","drop":true,"times":0}])"));
    run = StartSignedIn();
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return !Flag(s, "busy") && !s.Get("signInError").Text().empty(); }))
        << run->StandardError();
    EXPECT_EQ(run->Send("@offline"), "ok");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return Flag(s, "offline") && s.Get("screen").Text() == "4"; }));

    // Working offline on Ben's Mathematics (the second pupil's second section).
    EXPECT_EQ(run->Send("pupil.select pupil=2"), "ok Ben");
    EXPECT_EQ(run->Send("section.select section=2"), "ok Mathematics");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return s.Get("pupil").Text() == "1" && s.Get("section").Text() == "1"; }));

    // The server is back: online again, still on Ben's Mathematics.
    ASSERT_TRUE(server.ClearRules());
    EXPECT_EQ(run->Send("@online"), "ok");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return !Flag(s, "offline") && !Flag(s, "busy") && s.Get("status").Text() == "Back online."; }))
        << run->StandardError();
    const qm::json::Value state = run->State();
    EXPECT_EQ(state.Get("pupil").Text(), "1");
    EXPECT_EQ(state.Get("section").Text(), "1");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
