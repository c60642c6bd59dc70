// The bridge's own logic against a loopback server of the test's: the lines it cuts, the
// error lines it makes, and how one line is forwarded (the token read afresh, one 401 read
// again, 202, answers that aren't JSON, nothing listening with and without a running copy).
#include "foundation/files.h"
#include "mcp/bridge.h"
#include "platform/instance_lock.h"
#include "platform/local_http_server.h"
#include "support/ports.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace qm {
namespace {

TEST(BridgeLines, CutAtLineFeedsWithTrailingBlanksAndReturnsGone)
{
    struct Case {
        std::string input;
        std::vector<std::string> lines;
        std::string rest;
    } cases[] = {
        { "{\"a\":1}\r\n", { "{\"a\":1}" }, "" },
        { "{\"a\":1}  \t\r\r\n  {\"b\":2}\n", { "{\"a\":1}", "  {\"b\":2}" }, "" }, // leading blanks stay
        { "\n\r\n   \n", {}, "" },                                                 // empty lines are skipped
        { "one\ntwo", { "one" }, "two" },                                           // the rest waits
        { "not json\n", { "not json" }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        std::string buffer = c.input;
        EXPECT_EQ(mcp::TakeLines(buffer), c.lines);
        EXPECT_EQ(buffer, c.rest);
    }
}

TEST(BridgeLines, ErrorLinesOnlyForRequests)
{
    const std::string off = "off";
    struct Case {
        const char* line;
        const char* answer;
    } cases[] = {
        { R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})",
            R"({"jsonrpc":"2.0","id":7,"error":{"code":-32000,"message":"off"}})" },
        { R"({"jsonrpc":"2.0","ID":"7","Method":"ping"})",
            R"({"jsonrpc":"2.0","id":"7","error":{"code":-32000,"message":"off"}})" },
        { R"({"id":null,"method":"ping"})", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"off"}})" },
        { R"({"jsonrpc":"2.0","method":"notifications/initialized"})", "" },
        { R"({"jsonrpc":"2.0","id":1,"result":{}})", "" },
        { R"([{"id":1,"method":"ping"}])", "" },
        { "not json", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(mcp::BridgeError(off, c.line), c.answer) << c.line;
    EXPECT_EQ(mcp::BridgeError("say \"hi\"\n", R"({"id":1,"method":"m"})"),
        R"({"jsonrpc":"2.0","id":1,"error":{"code":-32000,"message":"say \"hi\"\n"}})");
}

class BridgeForward : public ::testing::Test {
protected:
    void SetUp() override
    {
        setup.settingsPath = home.Root() / "settings.ini";
        setup.lockPath = home.Root() / "instance.lock";
        setup.pause = std::chrono::milliseconds(1);
        setup.startProgram = [this] {
            ++starts;
            return StartServer();
        };
        port = test::FreeLoopbackPort();
        WriteSettings(2, "t1");
    }

    void WriteSettings(int access, const std::string& token)
    {
        // A token line in the file is read when no credential store is given, as an older
        // version kept it.
        ASSERT_TRUE(WriteFileAtomic(setup.settingsPath,
            "mcp_access=" + std::to_string(access) + "\nmcp_port=" + std::to_string(port) + "\nmcp_token=" + token + "\n"));
    }

    bool StartServer()
    {
        std::string error;
        return loopback.Start(
            port,
            [this](const platform::HttpRequest& request) {
                std::lock_guard guard(lock);
                seen.push_back(request);
                platform::HttpResponse answer;
                if (request.Header("authorization") != "Bearer " + token) {
                    if (newTokenOn401)
                        WriteSettings(2, token);
                    answer.status = 401;
                    answer.body = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"token"}})";
                } else if (!answers.empty()) {
                    answer = answers.front();
                    answers.pop_front();
                }
                return answer;
            },
            error);
    }

    void Answer(int status, std::string body)
    {
        std::lock_guard guard(lock);
        platform::HttpResponse answer;
        answer.status = status;
        answer.body = std::move(body);
        answers.push_back(answer);
    }

    test::TempHome home;
    mcp::BridgeSetup setup;
    int port = 0;
    int starts = 0;
    platform::LocalHttpServer loopback;
    std::mutex lock;
    std::deque<platform::HttpResponse> answers;
    std::vector<platform::HttpRequest> seen;
    std::string token = "t1";
    bool newTokenOn401 = false;
};

constexpr const char* kRequest = R"({"jsonrpc":"2.0","id":7,"method":"tools/list"})";

TEST_F(BridgeForward, AnswersPassedOnOrTurnedIntoErrorLines)
{
    ASSERT_TRUE(StartServer());
    struct Case {
        int status;
        std::string body;
        std::string line;
    } cases[] = {
        { 200, R"({"jsonrpc":"2.0","id":7,"result":{}})", R"({"jsonrpc":"2.0","id":7,"result":{}})" },
        { 400, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})",
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})" },
        { 202, "", "" },
        { 500, "<html>", R"({"jsonrpc":"2.0","id":7,"error":{"code":-32000,"message":"The program answered 500."}})" },
        { 503, "", R"({"jsonrpc":"2.0","id":7,"error":{"code":-32000,"message":"The program answered 503 with nothing."}})" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        Answer(c.status, c.body);
        EXPECT_EQ(mcp::ForwardLine(kRequest, setup), c.line);
    }
    std::lock_guard guard(lock);
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0].body, kRequest);
    EXPECT_EQ(seen[0].target, "/mcp");
    EXPECT_EQ(seen[0].Header("x-qm-bridge"), "stdio");
    EXPECT_EQ(seen[0].Header("authorization"), "Bearer t1");
    EXPECT_EQ(starts, 0);
}

TEST_F(BridgeForward, ANewTokenCostsOne401AndWrongTwiceIsPassedOn)
{
    ASSERT_TRUE(StartServer());
    // The program has made a new token: the bridge's first try carries the old one, and the
    // program's settings have the new one by the time it reads them again.
    token = "t2";
    newTokenOn401 = true;
    Answer(200, R"({"ok":1})");
    EXPECT_EQ(mcp::ForwardLine(kRequest, setup), R"({"ok":1})");
    {
        std::lock_guard guard(lock);
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].Header("authorization"), "Bearer t1");
        EXPECT_EQ(seen[1].Header("authorization"), "Bearer t2");
    }

    // A token that is wrong twice: the endpoint's own answer.
    newTokenOn401 = false;
    token = "t3";
    EXPECT_EQ(mcp::ForwardLine(kRequest, setup), R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"token"}})");
    std::lock_guard guard(lock);
    EXPECT_EQ(seen.size(), 4u) << "read again once";
}

TEST_F(BridgeForward, OffRunningWithoutListeningAndStartingACopy)
{
    WriteSettings(0, "t1");
    EXPECT_EQ(mcp::ForwardLine(kRequest, setup),
        R"({"jsonrpc":"2.0","id":7,"error":{"code":-32000,"message":"AI access is off in Slatewise: the teacher can turn it on in View > AI access."}})");
    EXPECT_EQ(mcp::ForwardLine(R"({"jsonrpc":"2.0","method":"notifications/initialized"})", setup), "");

    WriteSettings(2, "t1");
    {
        platform::InstanceLock running;
        ASSERT_TRUE(running.Hold(setup.lockPath));
        EXPECT_EQ(mcp::ForwardLine(kRequest, setup),
            R"({"jsonrpc":"2.0","id":7,"error":{"code":-32000,"message":"Slatewise is running, but AI access is off (or on another port): turn it on in View > AI access."}})");
    }
    EXPECT_EQ(starts, 0);

    // No copy holds the lock: one is started, and the line goes through once it listens.
    Answer(200, R"({"started":1})");
    EXPECT_EQ(mcp::ForwardLine(kRequest, setup), R"({"started":1})");
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(setup.started);

    // Later, nothing listens again: no second copy, and the last error after the tries.
    loopback.Stop();
    setup.tries = 3;
    EXPECT_EQ(mcp::ForwardLine(kRequest, setup),
        R"({"jsonrpc":"2.0","id":7,"error":{"code":-32000,"message":"Slatewise didn't start listening: Nothing is listening on port )"
            + std::to_string(port) + R"(."}})");
    EXPECT_EQ(starts, 1);
}

}
}
