// AI access in the program object, without a window: the settings applied to the loopback
// server (token, level, port, the teacher's AI level, the tutorial window), each AI command
// one named undo step on the status line, the names filter tied to the class that numbered
// the pupils, the view_report tool's arguments, and the log.
#include "app/section_fixture.h"
#include "mcp/gate.h"
#include "mcp/token.h"
#include "platform/local_http_client.h"
#include "platform/local_http_server.h"
#include "support/ports.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <string>
#include <thread>

namespace qm {
namespace {

using test::SignedInTest;

// SetUp only prepares the settings; a test that needs the server sets its access level first and
// then calls InitMcp itself.
class McpSetup : public SignedInTest {
protected:
    void SetUp() override
    {
        // The base goes first, so the host, settings path and port set below have the last word.
        SignedInTest::SetUp();
        app.host = &host;
        // Making a token writes the settings file, so it has to lie in the temporary home and not
        // among the user's own settings.
        app.settingsPath = home.Root() / "settings.ini";
        app.settings.mcp_port = test::FreeLoopbackPort();
    }
    // home and host belong to this class and are destroyed before the base's app, so the server is
    // stopped here, while the app's pointer to host still leads somewhere.
    void TearDown() override { app.StopMcpServer(); }

    // mcpHttp can be null, as it is for a guest, so the pointer is tested before running is read.
    bool Listening() const { return app.mcpHttp && app.mcpHttp->running; }

    // A tools/call as the bridge sends it, served at once on this thread.
    json::Value Call(const std::string& tool, const std::string& arguments = "{}")
    {
        mcp::RequestHeaders headers;
        headers.direct = false;
        // Both strings are pasted in unescaped: arguments has to be a complete JSON object
        // already, and tool a plain name. The call goes straight to HandleRequest, past the socket
        // and the queue.
        mcp::RpcReply reply = app.mcpServer->HandleRequest(
            R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool + R"(","arguments":)"
                + arguments + "}}",
            headers);
        json::Value answer;
        EXPECT_TRUE(json::Parse(reply.body, answer)) << reply.body;
        // A refused tool call has a result too, with isError "true" and the message as its first
        // text, so tests look there for refusals.
        return answer.Get("result");
    }
    // at(0) throws when the result has no content, which fails the test instead of reading past
    // the end.
    static std::string TextOf(const json::Value& result) { return result.Get("content").items.at(0).Get("text").Text(); }

    // A POST to the program's port from another thread, while this one serves the queue.
    int PostPing(int port, std::string& reply)
    {
        int status = 0;
        std::string error;
        // The post blocks until it's answered, and the answer is made by ServeMcpRequests on the
        // test's thread. Posting from that same thread would wait for ever.
        std::thread poster([&] {
            platform::PostToLocalServer(port, "/mcp", { { "Authorization", "Bearer " + app.settings.mcp_token } },
                R"({"jsonrpc":"2.0","id":1,"method":"ping"})", status, reply, error);
        });
        // Serving before the request has arrived would find an empty queue and leave the poster
        // waiting. The lock is needed because another thread fills the queue.
        EXPECT_TRUE(host.WaitUntil([&] {
            std::lock_guard guard(app.mcpState->lock);
            return !app.mcpState->queue.empty();
        }));
        app.ServeMcpRequests();
        // The poster writes status, reply and error by reference, so they may be read only after
        // the join.
        poster.join();
        return status;
    }

    test::TempHome home;
    test::WakeHost host;
};

TEST(McpToken, FortyEightLowerCaseHexadecimalCharactersEachTimeAnew)
{
    const std::string first = mcp::NewToken();
    EXPECT_EQ(first.size(), 48u);
    // npos means that no character lies outside the set, so capitals A to F would fail as well.
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), std::string::npos) << first;
    EXPECT_NE(mcp::NewToken(), first);
}

// The cases share one app and run in order: the first goes through InitMcp and the later ones
// through ApplyMcp, so both ways of applying the settings are covered.
TEST_F(McpSetup, TheTokenIsMadeOnlyWhenAccessIsOnAndNotFortyEightLong)
{
    // Length alone decides: 49 characters are replaced just as 3 are, while 48 times "b" is kept.
    struct Case {
        int access;
        std::string stored;
        bool replaced;
    } cases[] = {
        { 0, "", false },                      // off: no token is made
        { 1, "", true },
        { 2, "abc", true },
        { 1, std::string(49, 'a'), true },
        { 3, std::string(48, 'b'), false },    // 48 characters stay as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.access);
        SCOPED_TRACE(c.stored);
        // The file of an earlier case would make the check for a saved token pass by itself, so
        // each case starts without one. Removing a file that isn't there is no error.
        std::filesystem::remove(app.settingsPath);
        app.settings.mcp_access = c.access;
        app.settings.mcp_token = c.stored;
        if (!app.mcpServer)
            app.InitMcp();
        else
            app.ApplyMcp();
        if (c.replaced) {
            EXPECT_EQ(app.settings.mcp_token.size(), 48u);
            EXPECT_NE(app.settings.mcp_token, c.stored);
            EXPECT_TRUE(std::filesystem::exists(app.settingsPath)) << "the new token is saved";
        } else {
            EXPECT_EQ(app.settings.mcp_token, c.stored);
        }
        EXPECT_EQ(Listening(), c.access > 0);
        EXPECT_EQ(app.mcpServer->accessLevel, c.access);
    }
}

TEST_F(McpSetup, LevelsOutsideTheRangeAndTheTeachersAiLevel)
{
    app.InitMcp();
    // A setting outside 0 to 3 is brought to the nearest end: 7 gives 3 and -1 gives 0. The
    // school's level is no upper limit but a condition: with "3" the setting 3 stands, with "2" it
    // becomes 0 and not 2. An empty school level leaves the setting as it is.
    struct Case {
        int setting;
        const char* schoolDefault; // the school's AI level for teachers without their own
        int level;
    } cases[] = {
        { 7, "", 3 }, { -1, "", 0 }, { 2, "", 2 }, { 3, "3", 3 }, { 3, "2", 0 }, { 1, "0", 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.setting) + " " + c.schoolDefault);
        app.schoolRecord.details.variables["aidefault"] = c.schoolDefault;
        app.settings.mcp_access = c.setting;
        app.ApplyMcp();
        EXPECT_EQ(app.mcpServer->accessLevel, c.level);
        // The server has to stop and start again along the way: it listens for the first case, not
        // for the second, and again for the third.
        EXPECT_EQ(Listening(), c.level > 0);
        // Level 0 is a choice and not a failure, so it leaves no start error.
        EXPECT_EQ(app.mcpStartError, "");
    }
}

TEST_F(McpSetup, ALevelChangeKeepsTheServerAndANewPortRestartsIt)
{
    app.settings.mcp_access = 1;
    app.InitMcp();
    ASSERT_TRUE(Listening());
    // Kept to tell a server that went on from one that was stopped and started: both would be
    // listening.
    const auto running = app.mcpHttp->state;
    const int oldPort = app.settings.mcp_port;

    app.settings.mcp_access = 2;
    app.ApplyMcp();
    EXPECT_EQ(app.mcpHttp->state, running) << "the same server goes on";
    EXPECT_EQ(app.mcpServer->accessLevel, 2);

    // Changing the setting does nothing until ApplyMcp compares it with the running server.
    app.settings.mcp_port = test::FreeLoopbackPort();
    app.ApplyMcp();
    ASSERT_TRUE(Listening());
    EXPECT_EQ(app.mcpHttp->port, app.settings.mcp_port);
    std::string reply;
    EXPECT_EQ(PostPing(app.settings.mcp_port, reply), 200) << reply;
    int status = 0;
    std::string error;
    // The old port has to be given up too. Headers and body don't matter here, as no connection is
    // made.
    EXPECT_FALSE(platform::PostToLocalServer(oldPort, "/mcp", {}, "{}", status, reply, error));
    EXPECT_EQ(error, "Nothing is listening on port " + std::to_string(oldPort) + ".");
}

TEST_F(McpSetup, RestartingAnswersTheWaitingRequestsFirst)
{
    app.settings.mcp_access = 2;
    app.InitMcp();
    int status = 0;
    std::string reply, error;
    // Nobody serves the queue in this test, so the request is still waiting when the restart
    // comes. The lambda reads port and token on its own thread; the wait below makes sure that's
    // done before the port setting changes.
    std::thread waiting([&] {
        platform::PostToLocalServer(app.settings.mcp_port, "/mcp",
            { { "Authorization", "Bearer " + app.settings.mcp_token } }, R"({"jsonrpc":"2.0","id":1,"method":"ping"})",
            status, reply, error);
    });
    ASSERT_TRUE(host.WaitUntil([&] {
        std::lock_guard guard(app.mcpState->lock);
        return !app.mcpState->queue.empty();
    }));
    // The connection thread waits on this thread: the restart must not wait on it.
    app.settings.mcp_port = test::FreeLoopbackPort();
    app.ApplyMcp();
    waiting.join();
    // Its answer was set before the stop; the loopback server's stop then closes every
    // connection, so the answer may be cut off on its way. Either way nobody waited.
    if (status != 0) {
        EXPECT_EQ(status, 503);
        EXPECT_NE(reply.find("The program is closing."), std::string::npos) << reply;
    } else {
        EXPECT_NE(error, "") << "the connection was closed";
    }
    {
        // A request left in the queue would be served later, for a connection that has gone.
        std::lock_guard guard(app.mcpState->lock);
        EXPECT_TRUE(app.mcpState->queue.empty());
    }
    ASSERT_TRUE(Listening());
    // The refusal given while stopping mustn't outlast the restart: a fresh request gets 200, not
    // 503.
    EXPECT_EQ(PostPing(app.settings.mcp_port, reply), 200) << "the new server takes requests: " << reply;
}

TEST_F(McpSetup, APortInUseIsTheStartErrorAndTheTutorialWindowNeverStarts)
{
    // Port 0 lets the system pick a free port. The other server lives to the end of the test and
    // so keeps that port taken.
    platform::LocalHttpServer other;
    std::string error;
    ASSERT_TRUE(other.Start(
        0, [](const platform::HttpRequest&) { return platform::HttpResponse {}; }, error))
        << error;
    app.settings.mcp_port = other.port;
    app.settings.mcp_access = 1;
    app.InitMcp();
    EXPECT_FALSE(Listening());
    EXPECT_EQ(app.mcpStartError,
        "Port " + std::to_string(other.port) + " is being used by another program: choose another.");

    // The guest has the highest level and a free port, so being a guest is the only thing left
    // that can keep the server from starting.
    App guest;
    guest.startOptions.guest = true;
    guest.host = &host;
    guest.settings.mcp_access = 3;
    guest.settings.mcp_port = test::FreeLoopbackPort();
    guest.InitMcp();
    EXPECT_FALSE(guest.mcpHttp);
    EXPECT_EQ(guest.settings.mcp_token, "") << "nothing is made or saved";
}

TEST_F(McpSetup, AChangeOfTheTeachersAiLevelAppliesInTheNextFrame)
{
    app.settings.mcp_access = 2;
    app.InitMcp();
    // Without this call the change to "1" below would itself be noted as the starting level, and
    // nothing would be applied.
    app.KeepMcpInStep(); // the first frame only notes the level
    ASSERT_TRUE(Listening());
    app.schoolRecord.details.variables["aidefault"] = "1";
    // ApplyMcp isn't called here: the frame step has to notice the school's new level by itself,
    // and likewise when it goes back up to "3".
    app.KeepMcpInStep();
    EXPECT_FALSE(Listening());
    EXPECT_EQ(app.mcpServer->accessLevel, 0);
    app.schoolRecord.details.variables["aidefault"] = "3";
    app.KeepMcpInStep();
    EXPECT_TRUE(Listening());
}

TEST_F(McpSetup, AiChangesCloseTogetherAreOneUndoStepOnTheStatusLine)
{
    app.settings.mcp_access = 2;
    // With names shown the filter leaves texts alone, so only the undo steps are under test.
    app.settings.mcp_show_names = true;
    app.InitMcp();
    const std::string before = SectionOf(0, 0).text;
    // The tool counts pupils and sections from 1, the fixture from 0: pupil 1, section 1 is
    // SectionOf(0, 0).
    json::Value result = Call("section_set_text", R"({"pupil":1,"section":1,"text":"[name] reads widely."})");
    EXPECT_FALSE(result.Get("isError").Text() == "true") << TextOf(result);
    EXPECT_EQ(SectionOf(0, 0).text, "[name] reads widely.");
    // back() on an empty list is undefined, so the test ends here if no step was made.
    ASSERT_FALSE(app.undo.done.empty());
    EXPECT_EQ(app.undo.done.back().name, "AI: Set section text");
    EXPECT_EQ(app.status, "AI: Set section text");
    const size_t steps = app.undo.done.size();

    // The second change follows at once, so it joins the first: the number of steps stays the same
    // and the step's name becomes a count.
    Call("section_append", R"({"pupil":1,"section":1,"text":"[He/She] writes well."})");
    EXPECT_EQ(app.undo.done.size(), steps) << "merged into the step before";
    EXPECT_EQ(app.undo.done.back().name, "AI: 2 changes");
    ASSERT_TRUE(app.undo.Undo());
    EXPECT_EQ(SectionOf(0, 0).text, before) << "one undo takes both away";

    // A failed command: its message on the status line; it changed nothing, so the run of
    // changes isn't lengthened.
    app.mcpLastChange = 5.0;
    result = Call("section_set_text", R"({"pupil":9,"section":1,"text":"x"})");
    EXPECT_EQ(result.Get("isError").Text(), "true");
    EXPECT_EQ(app.status, "AI: Set section text - " + TextOf(result));
    // 5.0 is a marker: a successful change would have put its own time in its place.
    EXPECT_EQ(app.mcpLastChange, 5.0);
}

TEST_F(McpSetup, NamesComeBackOnlyWhileTheClassThatNumberedThemIsOpen)
{
    app.settings.mcp_access = 2;
    app.InitMcp();
    // Nothing numbered yet: "Pupil 3" can't be anyone.
    json::Value refused = Call("section_set_text", R"({"pupil":1,"section":1,"text":"Pupil 3 helps."})");
    // The text is refused whole: "Pupil 3" isn't written into the report as it stands.
    EXPECT_EQ(refused.Get("isError").Text(), "true");
    EXPECT_NE(TextOf(refused).find("Ask info_class again"), std::string::npos) << TextOf(refused);

    // This call gives the numbers out and ties them to the order of the open class. Cara, at index
    // 2, becomes Pupil 3, so the same text is accepted next.
    json::Value info = Call("info_class");
    EXPECT_EQ(TextOf(info).find("Anna"), std::string::npos) << TextOf(info);
    EXPECT_NE(TextOf(info).find("Pupil 3"), std::string::npos) << TextOf(info);
    Call("section_set_text", R"({"pupil":1,"section":1,"text":"Pupil 3 helps."})");
    EXPECT_EQ(SectionOf(0, 0).text, "Cara helps.");

    // The order changes: the numbers the AI holds are stale.
    std::swap(app.openClass.pupils[1], app.openClass.pupils[2]);
    // Cara now stands at index 1, so number 3 would name a different child. The command is refused
    // and the section keeps its old text.
    refused = Call("section_set_text", R"({"pupil":1,"section":1,"text":"Pupil 3 again."})");
    EXPECT_EQ(refused.Get("isError").Text(), "true");
    EXPECT_EQ(SectionOf(0, 0).text, "Cara helps.");
    // A text without numbers goes in all the same, and an empty one passes both filters.
    Call("section_set_text", R"({"pupil":1,"section":1,"text":"[name] helps."})");
    EXPECT_EQ(SectionOf(0, 0).text, "[name] helps.");
    EXPECT_EQ(app.TextForAi(""), "");
    EXPECT_EQ(app.TextFromAi(""), "");
}

TEST_F(McpSetup, ViewReportArgumentsAndRefusals)
{
    app.settings.mcp_access = 1;
    app.InitMcp();
    // A pupil that isn't a number counts as 0 and gets the out-of-range message. Left out, pupil
    // and page are 1 and width is 800. A width outside 200 to 2048 is brought to the nearer end
    // without an error: 100 gives 200, 5000 gives 2048.
    struct Case {
        const char* arguments;
        const char* text; // the refusal, or the caption's start
        bool error;
    } cases[] = {
        { R"({"pupil":"x"})", "There's no pupil 0: the class has 5.", true },
        { R"({"pupil":6})", "There's no pupil 6: the class has 5.", true },
        { R"({"Pupil":2,"page":9})", "The report has 1 page: ask for page 1 to 1.", true },
        { R"({})", "Page 1 of 1 of Pupil 1's report (pupil 1), 800 by ", false },
        { R"({"width":100})", "Page 1 of 1 of Pupil 1's report (pupil 1), 200 by ", false },
        { R"({"pupil":2,"width":5000})", "Page 1 of 1 of Pupil 2's report (pupil 2), 2048 by ", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        json::Value result = Call("view_report", c.arguments);
        EXPECT_EQ(result.Get("isError").Text() == "true", c.error);
        // Only the caption's start is compared: the height after "by" isn't fixed here.
        EXPECT_EQ(TextOf(result).substr(0, std::string(c.text).size()), c.text);
        if (!c.error) {
            // Caption first, picture second; the count is asserted because the next lines index
            // item 1.
            ASSERT_EQ(result.Get("content").items.size(), 2u);
            EXPECT_EQ(result.Get("content").items[1].Get("mimeType").Text(), "image/png");
            EXPECT_EQ(result.Get("content").items[1].Get("data").Text().substr(0, 8), "iVBORw0K");
        }
    }
}

TEST_F(McpSetup, TheLogKeepsTheNewestFiveHundredLines)
{
    // One entry more than the log holds, so exactly the oldest, "call 1", has to go.
    for (int i = 1; i <= 501; ++i)
        app.AddMcpLogEntry({ "client", "call " + std::to_string(i), "done", true, false });
    ASSERT_EQ(app.mcpLog.size(), 500u);
    EXPECT_EQ(app.mcpLog.front().entry.call, "call 2");
    EXPECT_EQ(app.mcpLog.back().entry.call, "call 501");
    const std::string& time = app.mcpLog.back().time;
    // Eight characters with colons at 2 and 5, as in 09:05:07. The size is asserted before the
    // characters are indexed.
    ASSERT_EQ(time.size(), 8u);
    EXPECT_EQ(time[2], ':');
    EXPECT_EQ(time[5], ':');
}

TEST_F(McpSetup, TheWindowsCommandOpensItAtTheSettingsPort)
{
    app.InitMcp();
    // A port that differs from the setting, so the check below fails unless the command copies the
    // setting in.
    app.aiAccessPort = 1;
    EXPECT_TRUE(Run("window.ai_access").ok);
    EXPECT_TRUE(app.aiAccessOpen);
    EXPECT_EQ(app.aiAccessPort, app.settings.mcp_port);
    // The user may run this command, but the server has a reason to refuse it to an AI.
    EXPECT_NE(app.mcpServer->RefusalReason(*app.registry.Find("window.ai_access")), "");
}

}
}
