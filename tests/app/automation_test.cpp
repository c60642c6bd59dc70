// The command channel of the automation hooks, without a window: the answers to each kind of
// line, and the reader thread between a real FIFO and the answers file (whole lines only, in
// order, the host woken, a clean end with a line half written).

#include "app/automation.h"
#include "foundation/json.h"
#include "section_fixture.h"
#include "support/run_tool.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"
#include "test_host.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using qm::Automation;

class AnswerLineTest : public qm::test::SignedInTest {
protected:
    std::string Answer(const std::string& line) { return Automation::AnswerLine(app, host, line); }

    qm::test::TestHost host;
};

TEST_F(AnswerLineTest, CommandLinesAnswerOnOneLine)
{
    struct Case {
        const char* line;
        const char* answer;
    } cases[] = {
        // A message of two lines comes on one, its line end a blank.
        { "info.report pupil=1 section=1", "ok markup: [He/She] reads well. reads: Anna reads well." },
        { "  info.report   pupil=1 section=1  # a comment", "ok markup: [He/She] reads well. reads: Anna reads well." },
        { "", "ok" },
        { "   ", "ok" },
        { "# nothing to run", "ok" },
        { "section.set_text pupil=2 section=1 text=\"Works hard.\"", "ok" },
        { "section.set_text pupil=2 section=1 colour=red text=x", "error There's no setting \"colour\" for section.set_text." },
        { "section.set_text pupil=2 section=1 text=\"not closed", "error The quoted value for \"text\" isn't closed." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Answer(c.line), c.answer) << c.line;
    EXPECT_EQ(SectionOf(1, 0).text, "Works hard.");
}

TEST_F(AnswerLineTest, AMessageOfManyLinesLosesItsLineEnds)
{
    // info.pupil answers lines that each end in a line feed.
    qm::cmd::Result direct = Run("info.pupil", { { "pupil", "1" } });
    ASSERT_TRUE(direct.ok);
    ASSERT_EQ(direct.message.back(), '\n');
    std::string answer = Answer("info.pupil pupil=1");
    EXPECT_EQ(answer.find('\n'), std::string::npos);
    EXPECT_EQ(answer.find('\r'), std::string::npos);
    EXPECT_NE(answer.back(), ' ');
    EXPECT_EQ(answer.rfind("ok Anna Smith, ", 0), 0u) << answer;
}

TEST_F(AnswerLineTest, AnUnknownCommandAndAnUnavailableOneAnswerWhy)
{
    std::string unknown = Answer("pupil.selekt pupil=2");
    EXPECT_EQ(unknown.rfind("error ", 0), 0u) << unknown;
    EXPECT_NE(unknown.find("pupil.select"), std::string::npos) << unknown;

    // With no class open, the class's commands say why they can't run.
    app.openClass = qm::ClassData();
    app.RegisterCommands();
    qm::cmd::Result direct = Run("info.report", {});
    ASSERT_FALSE(direct.ok);
    EXPECT_EQ(Answer("info.report"), "error " + direct.message);
}

TEST_F(AnswerLineTest, ClockLines)
{
    struct Case {
        const char* line;
        const char* answer;
        double moved; // seconds the clock moves on
    } cases[] = {
        { "@clock 5", "ok", 5 },
        { "@clock 2.5", "ok", 2.5 },
        { "@clock   0  ", "ok", 0 },
        { "@clock 1e3", "ok", 1000 },
        { "@clock", "error @clock needs a number of seconds", 0 },
        { "@clock five", "error @clock needs a number of seconds", 0 },
        { "@clock 5s", "error @clock needs a number of seconds", 0 },
        { "@clock 0,5", "error @clock needs a number of seconds", 0 },
        { "@clock nan", "error @clock needs a number of seconds", 0 },
        { "@clock inf", "error @clock needs a number of seconds", 0 },
        { "@clock -1", "error @clock moves the clock on by 0 to 1000000000 seconds", 0 },
        { "@clock 1e10", "error @clock moves the clock on by 0 to 1000000000 seconds", 0 },
    };
    // The UI library's clock moves with the program's: it runs only as frames are drawn.
    qm::test::ImGuiContextScope context;
    for (const Case& c : cases) {
        double before = qm::SteadySeconds();
        const double uiBefore = ImGui::GetTime();
        EXPECT_EQ(Answer(c.line), c.answer) << c.line;
        double moved = qm::SteadySeconds() - before;
        // The real clock runs on a little meanwhile.
        EXPECT_GE(moved, c.moved) << c.line;
        EXPECT_LT(moved, c.moved + 1) << c.line;
        EXPECT_EQ(ImGui::GetTime() - uiBefore, c.moved) << c.line;
    }
}

TEST_F(AnswerLineTest, OtherAutomationLines)
{
    struct Case {
        const char* line;
        const char* answer;
    } cases[] = {
        { "@", "error unknown automation line" },
        { "@clocks 5", "error unknown automation line" },
        { "@STATE", "error unknown automation line" },
        { "@frobnicate now", "error unknown automation line" },
        { "@state now", "error @state takes nothing after it" },
        { "@offline please", "error @offline takes nothing after it" },
        { "@online 1", "error @online takes nothing after it" },
        { "@close now", "error @close takes nothing after it" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Answer(c.line), c.answer) << c.line;
    EXPECT_EQ(host.closeRequests, 0);

    // The close box's request: the host decides with the program whether it closes.
    EXPECT_EQ(Answer("@close"), "ok");
    EXPECT_EQ(Answer("  @close \r"), "ok");
    EXPECT_EQ(host.closeRequests, 2);
}

TEST_F(AnswerLineTest, StateIsOneLineOfJsonThatAnotherReaderReadsAlike)
{
    app.signInError = "The password isn't right.";
    app.ShowStatus("Saved \"Anna\"\tand\nBob: caf\xc3\xa9");
    std::string answer = Answer("@state");
    ASSERT_EQ(answer.rfind("ok ", 0), 0u) << answer;
    EXPECT_EQ(answer.find('\n'), std::string::npos);
    std::string text = answer.substr(3);

    qm::json::Value state;
    ASSERT_TRUE(qm::json::Parse(text, state)) << text;
    EXPECT_EQ(state.Get("screen").Text(), "4");
    EXPECT_EQ(state.Get("signedIn").Text(), "false");
    EXPECT_EQ(state.Get("offline").Text(), "false");
    EXPECT_EQ(state.Get("busy").Text(), "false");
    EXPECT_EQ(state.Get("saving").Text(), "false");
    EXPECT_EQ(state.Get("unsaved").Text(), "false");
    EXPECT_EQ(state.Get("conflict").Text(), "false");
    EXPECT_EQ(state.Get("status").Text(), app.status);
    EXPECT_EQ(state.Get("statusLine").Text(), app.status);
    EXPECT_EQ(state.Get("signInError").Text(), "The password isn't right.");
    EXPECT_EQ(state.Get("pendingChanges").Text(), "0");

    // Python's own reader finds the same members with the same values.
    auto python = qm::test::RunPython("import json, sys\n"
                                      "v = json.loads(sys.stdin.buffer.read().decode('utf-8'))\n"
                                      "print(sorted(v.keys()))\n"
                                      "print(repr(v['status']), v['screen'], v['signedIn'], v['pendingChanges'])\n",
        {}, text);
    EXPECT_EQ(python.exitCode, 0) << python.output;
    // The same member names as our reader found, written as Python writes a sorted list.
    std::vector<std::string> keys = state.keys;
    std::sort(keys.begin(), keys.end());
    std::string names;
    for (const std::string& key : keys)
        names += (names.empty() ? "'" : ", '") + key + "'";
    EXPECT_EQ(python.output,
        "[" + names + "]\n"
        "'Saved \"Anna\"\\tand\\nBob: caf\xc3\xa9' 4 False 0\n");

    // Status messages show for 4 seconds of the program's clock; then the line shows the save
    // state, and the message is still the last one set.
    EXPECT_EQ(Answer("@clock 4"), "ok");
    ASSERT_TRUE(qm::json::Parse(Answer("@state").substr(3), state));
    EXPECT_EQ(state.Get("status").Text(), app.status);
    EXPECT_EQ(state.Get("statusLine").Text(), "Not saved (demonstration)");
}

// [SECTION] The reader thread and the answers file

// A host that counts the reader thread's wake-ups.
class WakeCountingHost : public qm::test::TestHost {
public:
    std::atomic<int> wakes { 0 };
    void Wake() override { ++wakes; }
};

bool WaitUntil(const std::function<bool()>& done)
{
    const auto end = qm::test::WaitDeadline();
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    for (size_t end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

class CommandChannelTest : public qm::test::SignedInTest {
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        pipePath = folder / "commands.fifo";
        answerPath = folder / "answers.txt";
        ASSERT_EQ(::mkfifo(pipePath.c_str(), 0600), 0) << std::strerror(errno);
    }

    void TearDown() override
    {
        if (writer >= 0)
            ::close(writer);
        ::unsetenv("QM_COMMAND_PIPE");
        ::unsetenv("QM_COMMAND_ANSWERS");
    }

    void SetVariables(const std::filesystem::path& pipe, const std::filesystem::path& answers)
    {
        ::setenv("QM_COMMAND_PIPE", pipe.c_str(), 1);
        ::setenv("QM_COMMAND_ANSWERS", answers.c_str(), 1);
    }

    // The test's end of the FIFO, opened once the program's end is open.
    void OpenWriter()
    {
        writer = ::open(pipePath.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0) << std::strerror(errno);
    }

    void Write(const std::string& bytes)
    {
        size_t done = 0;
        ASSERT_TRUE(WaitUntil([&] {
            ssize_t wrote = ::write(writer, bytes.data() + done, bytes.size() - done);
            if (wrote > 0)
                done += (size_t)wrote;
            return done == bytes.size();
        }));
    }

    // Runs frames until the answers file holds `count` lines.
    std::vector<std::string> FramesUntilAnswers(Automation& automation, size_t count)
    {
        std::vector<std::string> lines;
        EXPECT_TRUE(WaitUntil([&] {
            automation.BeforeFrame(app, host);
            lines = Lines(ReadWhole(answerPath));
            return lines.size() >= count;
        }));
        return lines;
    }

    qm::test::TempDir folder;
    std::filesystem::path pipePath;
    std::filesystem::path answerPath;
    int writer = -1;
    WakeCountingHost host;
};

TEST_F(CommandChannelTest, WholeLinesRunInOrderOnTheUiThread)
{
    SetVariables(pipePath, answerPath);
    std::vector<std::string> answers;
    {
        Automation automation;
        automation.Start();
        OpenWriter();
        // The first frame starts the reader; nothing has come yet.
        automation.BeforeFrame(app, host);
        EXPECT_EQ(ReadWhole(answerPath), "");

        // Lines that arrive wake the host, and wait for the frame to run them.
        Write("section.set_text pupil=2 section=4 text=\"First.\"\n@clock 0\r\n@sta");
        ASSERT_TRUE(WaitUntil([&] { return host.wakes > 0; }));
        EXPECT_EQ(ReadWhole(answerPath), "");
        EXPECT_EQ(SectionOf(1, 3).text, "");
        answers = FramesUntilAnswers(automation, 2);
        EXPECT_EQ(answers, (std::vector<std::string> { "ok", "ok" }));
        EXPECT_EQ(SectionOf(1, 3).text, "First.");

        // The rest of a line written in two parts runs it whole.
        Write("te\n");
        answers = FramesUntilAnswers(automation, 3);
        ASSERT_EQ(answers.size(), 3u);
        EXPECT_EQ(answers[2].rfind("ok {\"screen\":4,", 0), 0u) << answers[2];

        // A line far too long answers an error and the next line still runs.
        std::string longLine(size_t(1) << 21, 'x');
        // The reader drains the FIFO as it fills.
        Write(longLine + "\ninfo.report pupil=2 section=4\n");
        answers = FramesUntilAnswers(automation, 5);
        ASSERT_EQ(answers.size(), 5u);
        EXPECT_EQ(answers[3], "error the line is too long");
        EXPECT_EQ(answers[4], "ok markup: First. reads: First.");

        // A line without its end when the program stops never runs, and the stop doesn't
        // wait for it.
        Write("section.set_text pupil=2 section=4 text=\"Never.\"");
        automation.BeforeFrame(app, host);
    }
    EXPECT_EQ(SectionOf(1, 3).text, "First.");
    EXPECT_EQ(Lines(ReadWhole(answerPath)).size(), 5u);
    std::string text = ReadWhole(answerPath);
    EXPECT_EQ(text.back(), '\n');
    // Made for this user alone.
    struct stat info {};
    ASSERT_EQ(::stat(answerPath.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0077, 0u);
}

TEST_F(CommandChannelTest, AnswersAreAddedToAnEarlierFile)
{
    std::ofstream(answerPath) << "earlier\n";
    SetVariables(pipePath, answerPath);
    {
        Automation automation;
        automation.Start();
        OpenWriter();
        automation.BeforeFrame(app, host);
        Write("@clock 0\n");
        EXPECT_EQ(FramesUntilAnswers(automation, 2), (std::vector<std::string> { "earlier", "ok" }));
    }
}

TEST_F(CommandChannelTest, TheChannelStaysOffWithoutAFifoOrBothVariables)
{
    std::filesystem::path plainFile = folder / "plain.txt";
    std::ofstream(plainFile) << "section.set_text pupil=2 section=4 text=\"From a file.\"\n";
    std::filesystem::path link = folder / "link.fifo";
    std::filesystem::create_symlink(plainFile, link);
    struct Case {
        const char* name;
        std::filesystem::path pipe;
        std::filesystem::path answers;
    } cases[] = {
        { "a plain file", plainFile, answerPath },
        { "a link to a plain file", link, answerPath },
        { "a folder", folder.Path(), answerPath },
        { "nothing there", folder / "missing.fifo", answerPath },
        { "no answers file", pipePath, "" },
        { "no FIFO", "", answerPath },
    };
    for (const Case& c : cases) {
        ::unsetenv("QM_COMMAND_PIPE");
        ::unsetenv("QM_COMMAND_ANSWERS");
        if (!c.pipe.empty())
            ::setenv("QM_COMMAND_PIPE", c.pipe.c_str(), 1);
        if (!c.answers.empty())
            ::setenv("QM_COMMAND_ANSWERS", c.answers.c_str(), 1);
        {
            Automation automation;
            automation.Start();
            for (int frame = 0; frame < 3; ++frame)
                automation.BeforeFrame(app, host);
        }
        EXPECT_FALSE(std::filesystem::exists(answerPath)) << c.name;
        EXPECT_EQ(SectionOf(1, 3).text, "") << c.name;
        EXPECT_EQ(host.wakes, 0) << c.name;
    }
}

}
