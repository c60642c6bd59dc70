// run-under: with-display
// End-to-end: the real program, signed in to the stand-in school server, is driven through
// its command channel: a section changed with the program's own command and read back, the
// program's clock moved on past a status message, lines it doesn't know; then it is killed
// mid-answer, and only whole answers are left; started again, it closes at a close request.

#include "slatewise_run.h"
#include "support/school_server.h"

namespace {

using CommandChannelRun = qm::test::SlatewiseProgramTest;
using qm::test::CommandChannel;

const char* kSignedInTitle = "Slatewise (release 0.1.0) - OAKFIELD - Logged in as jsmith";

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

}

TEST_F(CommandChannelRun, DrivesTheSignedInProgramAndLeavesOnlyWholeAnswers)
{
    qm::test::SchoolServer server;
    std::string error;
    ASSERT_TRUE(server.Start(false, error)) << error;

    auto run = Start({ "--school", "oakfield", "--username", "jsmith" },
        { { "QM_PASSWORD", "Blue-Sky-22" }, { "QM_SERVER", server.BaseAddress() } }, { "QM_TEST_CA" },
        CommandChannel::On);
    ASSERT_NE(x.WaitForWindow(kSignedInTitle), 0u) << run->StandardError();

    qm::json::Value state = run->State();
    EXPECT_EQ(state.Get("screen").Text(), "4");
    EXPECT_EQ(state.Get("signedIn").Text(), "true");
    EXPECT_EQ(state.Get("offline").Text(), "false");
    EXPECT_EQ(state.Get("busy").Text(), "false");
    EXPECT_EQ(state.Get("conflict").Text(), "false");
    EXPECT_EQ(state.Get("signInError").Text(), "");

    // The class's pupils in the program's numbering: Ben's number.
    int ben = 0;
    for (int pupil = 1; pupil <= 2 && !ben; ++pupil) {
        std::string answer = run->Send("info.pupil pupil=" + std::to_string(pupil));
        ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
        if (answer.rfind("ok Ben Bowen, ", 0) == 0)
            ben = pupil;
    }
    ASSERT_NE(ben, 0);
    const std::string pupil = "pupil=" + std::to_string(ben);

    // A section changed with the program's own command reads back as the pupil's.
    EXPECT_EQ(run->Send("section.set_text " + pupil + " section=1 text=\"[forename] reads every day.\""), "ok");
    EXPECT_EQ(run->Send("info.report " + pupil + " section=1"),
        "ok markup: [forename] reads every day. reads: Ben reads every day.");

    // A failed command's reason shows on the status bar for 4 seconds of the program's clock.
    // The lines go together, so the program's own clock moves on only as the lines say.
    std::vector<std::string> answers = run->SendTogether({ "pupil.select pupil=0", "@state" });
    ASSERT_EQ(answers.size(), 2u);
    ASSERT_EQ(answers[0].rfind("error ", 0), 0u) << answers[0];
    const std::string reason = answers[0].substr(6);
    qm::json::Value shown;
    ASSERT_TRUE(qm::json::Parse(answers[1].substr(3), shown)) << answers[1];
    EXPECT_EQ(shown.Get("status").Text(), reason);
    EXPECT_EQ(shown.Get("statusLine").Text(), reason);

    answers = run->SendTogether({ "@clock 5", "@state" });
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], "ok");
    qm::json::Value later;
    ASSERT_TRUE(qm::json::Parse(answers[1].substr(3), later)) << answers[1];
    EXPECT_NE(later.Get("statusLine").Text(), reason);
    EXPECT_FALSE(later.Get("statusLine").Text().empty());

    // Lines that can't run say why.
    EXPECT_EQ(run->Send("@frobnicate"), "error unknown automation line");
    EXPECT_EQ(run->Send("section.set_text " + pupil + " section=1 colour=red text=x"),
        "error There's no setting \"colour\" for section.set_text.");
    std::string unknown = run->Send("pupil.selekt");
    EXPECT_EQ(unknown.rfind("error ", 0), 0u) << unknown;
    EXPECT_EQ(run->Send("info.report " + pupil + " section=1"),
        "ok markup: [forename] reads every day. reads: Ben reads every day.");

    // Killed while it answers a row of long lines, the program leaves whole answers only.
    std::string longText;
    while (longText.size() < 20000)
        longText += "Ben reads a great deal, every day and everywhere. ";
    longText.pop_back();
    EXPECT_EQ(run->Send("section.set_text " + pupil + " section=1 text=\"" + longText + "\""), "ok");
    const std::string longLine = "info.report " + pupil + " section=1";
    const std::string reference = run->Send(longLine);
    ASSERT_GT(reference.size(), 40000u); // several pages a write
    const size_t before = LinesOf(qm::test::ReadText(run->AnswersFile())).size();
    ASSERT_TRUE(run->Queue(std::vector<std::string>(40, longLine)));
    ASSERT_TRUE(qm::test::WaitFor([&] { return LinesOf(qm::test::ReadText(run->AnswersFile())).size() > before; }));
    EXPECT_EQ(run->Kill(), 128 + SIGKILL);
    std::string text = qm::test::ReadText(run->AnswersFile());
    ASSERT_FALSE(text.empty());
    // Each answer is one write(), but the kernel stops a write to a file between pages when
    // the writer is killed: the answer the kill lands in may be cut, never one before it.
    if (text.back() != '\n') {
        const std::string cut = text.substr(text.rfind('\n') + 1);
        EXPECT_EQ(reference.compare(0, cut.size(), cut), 0) << "the last answer, cut: " << cut.substr(0, 80);
        text.resize(text.size() - cut.size());
    }
    std::vector<std::string> lines = LinesOf(text);
    ASSERT_GT(lines.size(), before);
    ASSERT_LE(lines.size(), before + 40);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(lines[i] == "ok" || lines[i].rfind("ok ", 0) == 0 || lines[i].rfind("error ", 0) == 0)
            << "answer " << i << ": " << lines[i];
        if (i >= before) {
            EXPECT_EQ(lines[i], reference) << "answer " << i;
        }
    }

    // Started again in the same folder, it has a fresh channel and closes as the close box
    // asks.
    run.reset();
    run = Start({}, { { "QM_SERVER", server.BaseAddress() } }, { "QM_TEST_CA" }, CommandChannel::On);
    ASSERT_NE(x.WaitForWindow("Slatewise"), 0u) << run->StandardError();
    state = run->State();
    EXPECT_EQ(state.Get("signedIn").Text(), "false");
    EXPECT_EQ(run->Send("@close"), "ok");
    EXPECT_EQ(run->Wait(), 0) << run->StandardError();
    EXPECT_EQ(LinesOf(qm::test::ReadText(run->AnswersFile())).size(), 2u);
}
