// run-under: with-display
// End-to-end: the real program signed in to the stand-in school server opens BatchScribe
// through its command, the pupils are chosen and the text written with the mouse and the
// keyboard (xdotool), and the one text lands in the section of every chosen pupil, read back
// through the command channel; a favourite added through its command reaches the teacher's
// record on the stand-in. The screenshots are left for a person to look at.

#include "slatewise_run.h"
#include "support/run_tool.h"
#include "support/school_server.h"

using qm::test::Click;
using qm::test::CommandChannel;
using qm::test::HoldForFrames;
using qm::test::RunTool;
using qm::test::WaitFor;

namespace {

constexpr const char* kSignedInTitle = "Slatewise (release 0.1.0) - OAKFIELD - Logged in as jsmith";
// Places in the BatchScribe window, which opens at the library's place for a new window: the
// "All" button, the text box and the write button, in window pixels.
constexpr int kAllX = 98;
constexpr int kAllY = 136;
constexpr int kTextX = 558;
constexpr int kTextY = 290;
constexpr int kWriteX = 377;
constexpr int kWriteY = 593;
// The Statements tab under the report.
constexpr int kStatementsTabX = 455;
constexpr int kStatementsTabY = 681;
// The first favourite listed there.
constexpr int kFavouriteX = 420;
constexpr int kFavouriteY = 756;
// The second item of its menu, "Add to BatchScribe text", opened there.
constexpr int kAddToTextX = 523;
constexpr int kAddToTextY = 796;

class BatchScribeRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        std::string error;
        ASSERT_TRUE(server.Start(false, error)) << error;
        WriteSettings("theme=1\nanimations=false\nclick_sounds=false\n");
    }

    std::unique_ptr<qm::test::SlatewiseRun> StartSignedIn()
    {
        return Start({ "--school", "oakfield", "--username", "jsmith" },
            { { "QM_PASSWORD", "Blue-Sky-22" }, { "QM_SERVER", server.BaseAddress() } }, { "QM_TEST_CA" },
            CommandChannel::On);
    }

    // The stored markup of a pupil's section, through the command channel.
    static std::string Markup(qm::test::SlatewiseRun& run, int pupil, int section)
    {
        const std::string answer
            = run.Send("info.report pupil=" + std::to_string(pupil) + " section=" + std::to_string(section));
        const std::string head = "ok markup: ";
        const size_t reads = answer.rfind(" reads: ");
        if (answer.rfind(head, 0) != 0 || reads == std::string::npos || reads < head.size())
            return "(" + answer + ")";
        return answer.substr(head.size(), reads - head.size());
    }

    qm::test::SchoolServer server;
};

}

TEST_F(BatchScribeRun, OneTextWrittenForSeveralPupils)
{
    auto run = StartSignedIn();
    Window window = x.WaitForWindow(kSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    const std::string amy = Markup(*run, 1, 1);
    const std::string ben = Markup(*run, 2, 1);
    ASSERT_EQ(amy.find('('), std::string::npos) << amy;

    // Opened through its command, on the current section (English); placed where a new
    // window goes.
    EXPECT_EQ(run->Send("window.batchscribe"), "ok");
    HoldForFrames(*run);
    qm::test::Screenshot(window, "batchscribe-window");

    // "All", then the text typed into the text box, then the write button.
    Click(*run, window, kAllX, kAllY);
    Click(*run, window, kTextX, kTextY);
    qm::test::Type(*run, "[Forename] is a kind friend.");
    HoldForFrames(*run);
    qm::test::Screenshot(window, "batchscribe-ready");
    Click(*run, window, kWriteX, kWriteY);
    HoldForFrames(*run);
    qm::test::Screenshot(window, "batchscribe-written");

    EXPECT_EQ(Markup(*run, 1, 1), amy + "  [Forename] is a kind friend.");
    EXPECT_EQ(Markup(*run, 2, 1), ben + "  [Forename] is a kind friend.");
    EXPECT_EQ(run->State().Get("status").Text(), "Written for 2 pupils.");

    // One undo takes it back for both.
    EXPECT_EQ(run->Send("edit.undo"), "ok Undone: BatchScribe");
    EXPECT_EQ(Markup(*run, 1, 1), amy);
    EXPECT_EQ(Markup(*run, 2, 1), ben);

    // A favourite's menu adds it to the text while the window is open, and the next write
    // carries it.
    Click(*run, window, kStatementsTabX, kStatementsTabY);
    HoldForFrames(*run);
    EXPECT_EQ(run->Send("favourite.add text=\"[He/She] listens well.\" level=General"), "ok Added to favourites (General).");
    HoldForFrames(*run);
    qm::test::MoveTo(*run, window, kFavouriteX, kFavouriteY);
    qm::test::ClickButton(*run, 3);
    qm::test::Screenshot(window, "batchscribe-statement-menu");
    Click(*run, window, kAddToTextX, kAddToTextY);
    HoldForFrames(*run);
    qm::test::Screenshot(window, "batchscribe-statement-added");
    Click(*run, window, kWriteX, kWriteY);
    EXPECT_EQ(Markup(*run, 2, 1), ben + "  [Forename] is a kind friend.  [He/She] listens well.");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(BatchScribeRun, AFavouriteIsKeptWithTheTeachersRecord)
{
    auto run = StartSignedIn();
    Window window = x.WaitForWindow(kSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();

    EXPECT_EQ(run->Send("favourite.add text=\"[He/She] is \\\"kind\\\" = always\" level=Good"), "ok Added to favourites (Good).");
    // The save reaches the teacher's record on the stand-in.
    std::string stored;
    ASSERT_TRUE(WaitFor([&] {
        const qm::json::Value tables = server.Tables();
        for (const qm::json::Value& user : tables.Get("users").items) {
            if (user.Get("login").Text() == "jsmith")
                stored = user.Get("favourites").Text();
        }
        return !stored.empty();
    })) << run->StandardError();
    const auto decoded = RunTool({ "/usr/bin/python3", "-c",
        "import base64,sys; v=sys.argv[1]; sys.stdout.write(base64.urlsafe_b64decode(v + '=' * (-len(v) % 4)).decode())",
        stored });
    ASSERT_EQ(decoded.exitCode, 0) << decoded.output;
    EXPECT_NE(decoded.output.find("L\tGood\rS\t[He/She] is \"kind\" = always\r"), std::string::npos) << decoded.output;
    EXPECT_EQ(Close(*run), 0) << run->StandardError();

    // Signed in again, it is among the favourites read from the record: it can be removed.
    run = StartSignedIn();
    window = x.WaitForWindow(kSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    EXPECT_EQ(run->Send("favourite.remove text=\"[He/She] is \\\"kind\\\" = always\" level=Good"), "ok Removed from favourites.");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
