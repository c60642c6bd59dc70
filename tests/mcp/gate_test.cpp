// The AI-access server's HTTP side: the gate's checks as tables, then the real loopback
// server driven by curl and by the official MCP client library, while this test's main thread
// serves the queue as the UI thread does; the queue at its limits, at shut-down and when a
// waiter gives up.
#include "app/section_fixture.h"
#include "foundation/json.h"
#include "foundation/text.h"
#include "mcp/gate.h"
#include "mcp/json_get.h"
#include "mcp/server.h"
#include "platform/local_http_client.h"
#include "platform/local_http_server.h"
#include "support/run_tool.h"
#include "support/wait_limit.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace qm {
namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef0123456789abcdef";

platform::HttpRequest Request(std::string method)
{
    platform::HttpRequest request;
    request.method = std::move(method);
    return request;
}

TEST(McpGate, LoopbackHostNames)
{
    struct Case {
        const char* host;
        bool loopback;
    } cases[] = {
        { "localhost:8657", true }, { "LOCALHOST:8657", true }, { "127.0.0.1", true }, { "localhost", true },
        { "127.0.0.1:1", true }, { "[::1]", true }, { "[::1]:8657", true }, { "[::1]:abc", true },
        { "localhost:", false }, { "localhost:80a", false }, { "[::2]:8657", false }, { "[::1", false },
        { "[::1]x", false }, { "evil.example:8657", false }, { "127.0.0.2:8657", false }, { "", false },
        { "localhost.:8657", false }, { "127.0.0.1:8657:1", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(mcp::IsLoopbackHost(c.host), c.loopback) << c.host;
}

TEST(McpGate, TheChecksInTheirOrder)
{
    const std::string bearer = std::string("Bearer ") + kToken;
    struct Case {
        const char* method;
        const char* target;
        const char* host;
        const char* origin; // null: no Origin header
        std::string authorization;
        const char* token;
        int status;
    } cases[] = {
        { "POST", "/mcp", "localhost:8657", nullptr, bearer, kToken, 0 },
        { "POST", "/mcp/", "127.0.0.1", nullptr, bearer, kToken, 0 },
        { "POST", "/mcp?x=1", "[::1]:8657", nullptr, bearer, kToken, 0 },
        { "POST", "/MCP", "localhost", nullptr, bearer, kToken, 404 },
        { "POST", "/mcp/x", "localhost", nullptr, bearer, kToken, 404 },
        { "POST", "/", "localhost", nullptr, bearer, kToken, 404 },
        { "GET", "/other", "evil.example", "https://evil.example", "", kToken, 404 }, // the first failure decides
        { "POST", "/mcp", "evil.example:8657", nullptr, bearer, kToken, 421 },
        { "POST", "/mcp", "", nullptr, bearer, kToken, 421 },
        { "POST", "/mcp", "localhost", "http://localhost:8657", bearer, kToken, 0 },
        { "POST", "/mcp", "localhost", "HTTPS://127.0.0.1", bearer, kToken, 0 },
        { "POST", "/mcp", "localhost", "http://[::1]:8657", bearer, kToken, 0 },
        { "POST", "/mcp", "localhost", "null", bearer, kToken, 403 },
        { "POST", "/mcp", "localhost", "file://", bearer, kToken, 403 },
        { "POST", "/mcp", "localhost", "http://localhost:8657/", bearer, kToken, 403 },
        { "POST", "/mcp", "localhost", "https://evil.example", bearer, kToken, 403 },
        { "POST", "/mcp", "localhost", "", bearer, kToken, 403 },
        { "POST", "/mcp", "localhost", "ftp://localhost", bearer, kToken, 403 },
        { "GET", "/mcp", "localhost", nullptr, bearer, kToken, 405 },
        { "DELETE", "/mcp", "localhost", nullptr, bearer, kToken, 405 },
        { "get", "/mcp", "localhost", nullptr, bearer, kToken, 405 },
        { "OPTIONS", "/mcp", "localhost", nullptr, "", kToken, 405 },
        { "POST", "/mcp", "localhost", nullptr, "", kToken, 401 },
        { "POST", "/mcp", "localhost", nullptr, std::string("bearer ") + kToken, kToken, 0 },
        { "POST", "/mcp", "localhost", nullptr, "BEARER 0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF", kToken, 0 },
        { "POST", "/mcp", "localhost", nullptr, std::string("Bearer  ") + kToken, kToken, 401 },
        { "POST", "/mcp", "localhost", nullptr, bearer + " ", kToken, 401 },
        { "POST", "/mcp", "localhost", nullptr, bearer.substr(0, bearer.size() - 1), kToken, 401 },
        { "POST", "/mcp", "localhost", nullptr, std::string("Basic ") + kToken, kToken, 401 },
        { "POST", "/mcp", "localhost", nullptr, "Bearer ", "", 401 }, // no token yet: nothing passes
    };
    const std::map<int, std::string> messages {
        { 404, "There's nothing here: the MCP endpoint is /mcp." },
        { 421, "Only requests to localhost or 127.0.0.1 are answered." },
        { 403, "Requests from web pages that aren't on this computer are refused." },
        { 401, "The access token is missing or wrong: copy it again from the program's AI access window." },
        { 0, "" },
    };
    for (const Case& c : cases) {
        mcp::GateResult result = mcp::CheckRequest(Request(c.method), c.target, c.host, c.origin ? c.origin : "",
            c.origin != nullptr, c.authorization, c.token);
        EXPECT_EQ(result.status, c.status) << c.method << " " << c.target << " " << c.host << " " << c.authorization;
        if (c.status == 405)
            EXPECT_EQ(result.message, std::string(c.method) == "GET" || std::string(c.method) == "DELETE"
                    ? "Only POST is answered: there are no server-sent streams or sessions."
                    : "Only POST is answered.");
        else
            EXPECT_EQ(result.message, messages.at(c.status)) << c.target;
    }

    platform::HttpResponse error = mcp::JsonRpcHttpError(503, "The \"program\" is closing.");
    EXPECT_EQ(error.status, 503);
    EXPECT_EQ(error.content_type, "application/json");
    EXPECT_EQ(error.body, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"The \"program\" is closing."}})");
    EXPECT_TRUE(error.headers.empty());
}

// One answer as curl read it.
struct Answer {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    std::string Header(const std::string& name) const
    {
        for (const auto& [key, value] : headers) {
            if (EqualsIgnoringCase(key, name))
                return value;
        }
        return {};
    }
};

Answer ReadCurl(const std::string& output)
{
    Answer answer;
    size_t end = output.find("\r\n\r\n");
    std::string head = output.substr(0, end);
    answer.body = end == std::string::npos ? std::string() : output.substr(end + 4);
    size_t lineEnd = head.find("\r\n");
    std::string statusLine = head.substr(0, lineEnd);
    if (statusLine.size() > 12)
        answer.status = std::atoi(statusLine.c_str() + 9);
    for (size_t at = lineEnd; at != std::string::npos && at < head.size();) {
        size_t next = head.find("\r\n", at + 2);
        std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        if (size_t colon = line.find(':'); colon != std::string::npos)
            answer.headers.emplace_back(line.substr(0, colon), std::string(TrimSpace(line.substr(colon + 1))));
        at = next;
    }
    return answer;
}

class McpLoopbackTest : public test::SignedInTest {
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        server.logSink = [this](const mcp::LogEntry& entry) { log.push_back(entry); };
        state->host = &host;
        mcp::OpenQueue(*state, kToken);
        Start();
    }
    void TearDown() override
    {
        mcp::AnswerQueued(*state);
        loopback.Stop();
    }
    void Start()
    {
        std::string error;
        std::shared_ptr<mcp::McpState> shared = state;
        ASSERT_TRUE(loopback.Start(0, [shared](const platform::HttpRequest& request) {
            return mcp::HandleHttp(shared, request);
        }, error)) << error;
        port = loopback.port;
    }
    std::string Address(const std::string& path = "/mcp") const
    {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    // Runs `client` on a thread of its own while this thread serves the queue as the UI
    // thread does: woken by each queued request, until the client has finished.
    void ServeWhile(const std::function<void()>& client)
    {
        std::atomic<bool> done = false;
        std::thread thread([&] {
            client();
            done = true;
            host.Wake();
        });
        // The client's end wakes the host too, after `done` is set.
        for (int seen = host.Wakes();;) {
            bool woken = host.WaitForWakes(seen + 1);
            seen = host.Wakes();
            mcp::ServeQueued(*state, server);
            if (done || !woken)
                break;
        }
        thread.join();
    }

    Answer Curl(const std::vector<std::string>& options, const std::string& body = "{\"id\":1,\"method\":\"ping\"}",
        const std::string& path = "/mcp")
    {
        // A JSON body, as AI programs send it (curl's own default is a form's kind).
        std::vector<std::string> args { "curl", "-s", "-i", "--max-time", std::to_string(test::kWaitLimit.count()),
            "-H", "Content-Type: application/json" };
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), { "--data-binary", "@-", Address(path) });
        test::ToolResult run;
        ServeWhile([&] { run = test::RunTool(args, body); });
        EXPECT_EQ(run.exitCode, 0) << run.output;
        return ReadCurl(run.output);
    }

    test::WakeHost host;
    std::shared_ptr<mcp::McpState> state = std::make_shared<mcp::McpState>();
    mcp::Server server { app.registry, "slatewise", "Slatewise", "0.1.0" };
    platform::LocalHttpServer loopback;
    int port = 0;
    std::vector<mcp::LogEntry> log;
};

TEST_F(McpLoopbackTest, TheGateOnTheRealServer)
{
    const std::string bearer = std::string("Authorization: Bearer ") + kToken;
    const std::string own = std::to_string(port);
    struct Case {
        std::vector<std::string> options;
        std::string path;
        int status;
        std::string message; // the gate's, where the loopback server lets the request reach it
    } cases[] = {
        { { "-H", bearer }, "/mcp", 200, "" },
        { { "-H", bearer }, "/mcp/?session=1", 200, "" },
        { { "-H", bearer, "-H", "Host: LOCALHOST:" + own }, "/mcp", 200, "" },
        { { "-H", bearer, "-H", "Host: [::1]:" + own }, "/mcp", 200, "" },
        { { "-H", bearer }, "/MCP", 404, "There's nothing here: the MCP endpoint is /mcp." },
        { { "-H", bearer }, "/mcp/x", 404, "There's nothing here: the MCP endpoint is /mcp." },
        { { "-H", bearer }, "/", 404, "There's nothing here: the MCP endpoint is /mcp." },
        // Another computer's name, or one pointed at this computer (DNS rebinding).
        { { "-H", bearer, "-H", "Host: evil.example:" + own }, "/mcp", 421, "" },
        { { "-H", bearer, "-H", "Host: evil.example:8657" }, "/mcp", 421, "" },
        { { "-H", bearer, "-H", "Host:" }, "/mcp", 421, "Only requests to localhost or 127.0.0.1 are answered." },
        // A web page's request, even one served from this computer.
        { { "-H", bearer, "-H", "Origin: https://evil.example" }, "/mcp", 403, "" },
        { { "-H", bearer, "-H", "Origin: null" }, "/mcp", 403, "" },
        { { "-H", bearer, "-H", "Origin: http://localhost:" + own }, "/mcp", 403, "" },
        { { "-H", bearer, "-X", "GET" }, "/mcp", 405,
            "Only POST is answered: there are no server-sent streams or sessions." },
        { { "-H", bearer, "-X", "DELETE" }, "/mcp", 405,
            "Only POST is answered: there are no server-sent streams or sessions." },
        { { "-H", bearer, "-X", "get" }, "/mcp", 405, "Only POST is answered." },
        { { "-X", "OPTIONS" }, "/mcp", 405, "Only POST is answered." },
        // A browser's preflight never reaches the gate.
        { { "-X", "OPTIONS", "-H", "Origin: http://localhost:" + own, "-H", "Access-Control-Request-Method: POST" },
            "/mcp", 403, "" },
        { {}, "/mcp", 401, "The access token is missing or wrong: copy it again from the program's AI access window." },
        { { "-H", std::string("Authorization: bearer ") + kToken }, "/mcp", 200, "" },
        { { "-H", "Authorization: BEARER 0123456789ABCDEF0123456789ABCDEF0123456789ABCDEF" }, "/mcp", 200, "" },
        { { "-H", std::string("Authorization: Bearer  ") + kToken }, "/mcp", 401,
            "The access token is missing or wrong: copy it again from the program's AI access window." },
        { { "-H", std::string("Authorization: Bearer 1") + (kToken + 1) }, "/mcp", 401,
            "The access token is missing or wrong: copy it again from the program's AI access window." },
    };
    for (const Case& c : cases) {
        Answer answer = Curl(c.options, "{\"id\":1,\"method\":\"ping\"}", c.path);
        std::string what = c.path;
        for (const std::string& option : c.options)
            what += " " + option;
        EXPECT_EQ(answer.status, c.status) << what << "\n" << answer.body;
        if (c.status == 200)
            EXPECT_EQ(answer.body, R"({"jsonrpc":"2.0","id":1,"result":{}})") << what;
        else if (!c.message.empty())
            EXPECT_EQ(answer.body,
                R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":)" + json::Quote(c.message) + "}}")
                << what;
        EXPECT_EQ(answer.Header("WWW-Authenticate"), c.status == 401 ? "Bearer" : "") << what;
        EXPECT_EQ(answer.Header("Allow"), c.status == 405 ? "POST" : "") << what;
        for (const auto& [name, value] : answer.headers)
            EXPECT_FALSE(name.starts_with("Access-Control-Allow")) << what << ": " << name;
    }
    EXPECT_TRUE(log.empty());
}

TEST_F(McpLoopbackTest, CallsThroughTheQueue)
{
    const std::string bearer = std::string("Authorization: Bearer ") + kToken;
    server.accessLevel = 2;
    Answer listed = Curl({ "-H", bearer, "-H", "MCP-Protocol-Version: 2025-11-25" },
        R"({"jsonrpc":"2.0","id":"a","method":"tools/list"})");
    EXPECT_EQ(listed.status, 200);
    EXPECT_EQ(listed.Header("Content-Type"), "application/json");
    json::Value tools;
    ASSERT_TRUE(json::Parse(listed.body, tools)) << listed.body;
    EXPECT_GT(json::Get(json::Get(tools, "result"), "tools").items.size(), 10u);

    Answer changed = Curl({ "-H", bearer },
        R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"section_finish","arguments":{"pupil":2,"section":1}}})");
    EXPECT_EQ(changed.status, 200);
    EXPECT_EQ(app.openClass.reports[1].sections[0].state, kFinished) << changed.body;
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].changed);

    Answer note = Curl({ "-H", bearer }, R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    EXPECT_EQ(note.status, 202);
    EXPECT_EQ(note.body, "");

    // The stateless protocol over HTTP, its headers checked against the body.
    const std::string body = R"({"jsonrpc":"2.0","id":3,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})";
    Answer stateless = Curl({ "-H", bearer, "-H", "MCP-Protocol-Version: 2026-07-28", "-H", "Mcp-Method: tools/list" }, body);
    EXPECT_EQ(stateless.status, 200);
    EXPECT_NE(stateless.body.find(R"("resultType":"complete")"), std::string::npos);
    Answer mismatch = Curl({ "-H", bearer, "-H", "MCP-Protocol-Version: 2026-07-28", "-H", "Mcp-Method: ping" }, body);
    EXPECT_EQ(mismatch.status, 400);
    EXPECT_NE(mismatch.body.find("Header mismatch: Mcp-Method 'ping'"), std::string::npos);
    Answer bridged = Curl({ "-H", bearer, "-H", "X-QM-Bridge: stdio" }, body);
    EXPECT_EQ(bridged.status, 200) << "the bridge's requests skip the header checks";
    Answer notBridged = Curl({ "-H", bearer, "-H", "X-QM-Bridge: STDIO" }, body);
    EXPECT_EQ(notBridged.status, 400);
}

TEST_F(McpLoopbackTest, TheOfficialClientLibrary)
{
    server.accessLevel = 2;
    server.instructions = "Start with info_class.";
    auto runClient = [&](const std::string& token, const std::string& calls) {
        test::ToolResult run;
        ServeWhile([&] {
            run = test::RunTool({ "/usr/bin/env", "-i", "PATH=/usr/bin:/bin", "node",
                std::string(QM_FIXTURES_DIR) + "/mcp_sdk_client.js", std::string(QM_SOURCE_DIR) + "/build/npm",
                Address(), token, calls });
        });
        EXPECT_EQ(run.exitCode, 0) << run.output;
        json::Value out;
        EXPECT_TRUE(json::Parse(run.output.substr(0, run.output.find('\n')), out)) << run.output;
        return out;
    };

    json::Value out = runClient(kToken,
        R"([{"name":"info_class","arguments":{}},{"name":"section_finish","arguments":{"pupil":3,"section":1,"finished":true}}])");
    ASSERT_EQ(out.FindExact("error"), nullptr) << json::Value::Dump(out);
    EXPECT_EQ(json::Get(out, "protocolVersion").text, "2025-11-25");
    EXPECT_EQ(json::Value::Dump(json::Get(out, "server")), R"({"name":"slatewise","title":"Slatewise","version":"0.1.0"})");
    EXPECT_EQ(json::Get(out, "instructions").text, "Start with info_class.");
    std::vector<std::string> names;
    for (const json::Value& name : json::Get(out, "tools").items)
        names.push_back(name.text);
    EXPECT_NE(std::find(names.begin(), names.end(), "info_class"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "section_finish"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), "file_save"), names.end());
    const json::Value& calls = json::Get(out, "calls");
    ASSERT_EQ(calls.items.size(), 2u);
    EXPECT_EQ(json::Get(calls.items[0], "isError").text, "false");
    EXPECT_NE(json::Get(calls.items[0], "text").text.find("Year 5 Ash"), std::string::npos)
        << json::Get(calls.items[0], "text").text;
    EXPECT_EQ(json::Get(calls.items[1], "isError").text, "false") << json::Get(calls.items[1], "text").text;
    EXPECT_EQ(app.openClass.reports[2].sections[0].state, kFinished);
    EXPECT_EQ(server.clientName, "sdk-referee 1.0");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].program, "sdk-referee 1.0");

    // A wrong token: the library meets the 401.
    json::Value refused = runClient(std::string(kToken).replace(0, 1, "f"), "[]");
    EXPECT_EQ(json::Get(refused, "code").text, "401") << json::Value::Dump(refused);
    EXPECT_NE(json::Get(refused, "error").text.find("The access token is missing or wrong"), std::string::npos);

    // At Read a change is a tool error with the refusal.
    server.accessLevel = 1;
    server.accessHint = "The person can change this in the program.";
    json::Value read = runClient(kToken, R"([{"name":"section_finish","arguments":{"pupil":4,"section":1}}])");
    ASSERT_EQ(json::Get(read, "calls").items.size(), 1u) << json::Value::Dump(read);
    const json::Value& refusal = json::Get(read, "calls").items[0];
    EXPECT_EQ(json::Get(refusal, "isError").text, "true");
    EXPECT_EQ(json::Get(refusal, "text").text,
        "AI access is set to Read: questions only, nothing can be changed. The person can change this in the program.");
}

// Posts `body` from a thread of its own with the program's loopback client.
struct Poster {
    int status = 0;
    std::string reply, error;
    std::thread thread;

    void Start(int port, std::string body)
    {
        thread = std::thread([this, port, body = std::move(body)] {
            platform::HttpHeaders headers { { "Authorization", std::string("Bearer ") + kToken } };
            platform::PostToLocalServer(port, "/mcp", headers, body, status, reply, error);
        });
    }
};

size_t Queued(mcp::McpState& state)
{
    std::lock_guard guard(state.lock);
    return state.queue.size();
}

TEST_F(McpLoopbackTest, AsManyAtOnceAsTheServerTakesEachAnsweredOnce)
{
    loopback.Stop();
    loopback.max_connections = 4;
    Start();
    server.accessLevel = 2;
    int calls = 0;
    cmd::Command counted;
    counted.name = "test.count";
    counted.title = "Count";
    counted.handler = [&](const cmd::Args&) {
        ++calls;
        return cmd::Result { true, "counted" };
    };
    ASSERT_TRUE(app.registry.Add(counted));

    std::vector<Poster> posters(4);
    for (size_t i = 0; i < posters.size(); ++i)
        posters[i].Start(port, R"({"id":)" + std::to_string(i) + R"(,"method":"tools/call","params":{"name":"test_count"}})");
    ASSERT_TRUE(host.WaitUntil([&] { return Queued(*state) == 4; }));

    // One more while all four wait for the UI thread: the loopback server has no room.
    Poster extra;
    extra.Start(port, R"({"id":9,"method":"ping"})");
    extra.thread.join();
    EXPECT_EQ(extra.status, 503) << extra.reply << extra.error;
    EXPECT_EQ(Queued(*state), 4u);

    mcp::ServeQueued(*state, server);
    for (size_t i = 0; i < posters.size(); ++i) {
        posters[i].thread.join();
        EXPECT_EQ(posters[i].status, 200);
        EXPECT_NE(posters[i].reply.find(R"("id":)" + std::to_string(i) + ","), std::string::npos) << posters[i].reply;
        EXPECT_NE(posters[i].reply.find("counted"), std::string::npos);
    }
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(McpLoopbackTest, ClosingAnswersEveryoneWaitingAndEveryoneAfter)
{
    std::vector<Poster> posters(3);
    for (Poster& poster : posters)
        poster.Start(port, R"({"id":1,"method":"ping"})");
    ASSERT_TRUE(host.WaitUntil([&] { return Queued(*state) == 3; }));
    mcp::AnswerQueued(*state);
    EXPECT_EQ(Queued(*state), 0u);
    const std::string closing = R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"The program is closing."}})";
    for (Poster& poster : posters) {
        poster.thread.join();
        EXPECT_EQ(poster.status, 503);
        EXPECT_EQ(poster.reply, closing);
    }
    Poster late;
    late.Start(port, R"({"id":2,"method":"ping"})");
    late.thread.join();
    EXPECT_EQ(late.status, 503);
    EXPECT_EQ(late.reply, closing);
    EXPECT_EQ(Queued(*state), 0u);

    // Turned on again, it answers; and stopping the loopback server after answering the queue
    // never waits on a request only the UI thread could answer.
    mcp::OpenQueue(*state, kToken);
    Poster waiting;
    waiting.Start(port, R"({"id":3,"method":"ping"})");
    ASSERT_TRUE(host.WaitUntil([&] { return Queued(*state) == 1; }));
    mcp::AnswerQueued(*state);
    loopback.Stop(); // returns: nothing waits on this thread any more
    waiting.thread.join();
    // The answer may be cut off by the stop, but the post has ended either way.
    EXPECT_TRUE(waiting.status == 503 || !waiting.error.empty()) << waiting.status;
}

TEST_F(McpLoopbackTest, ARequestNobodyWaitsForAnyMoreIsNotRun)
{
    {
        std::lock_guard guard(state->lock);
        state->answerWait = std::chrono::milliseconds(1);
        state->checkEvery = std::chrono::milliseconds(1);
    }
    server.accessLevel = 2;
    Poster poster;
    poster.Start(port, R"({"id":1,"method":"tools/call","params":{"name":"pupil_next"}})");
    poster.thread.join(); // the UI thread hasn't come to it
    EXPECT_EQ(poster.status, 503);
    EXPECT_EQ(poster.reply, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32000,"message":"The program didn't answer."}})");
    ASSERT_EQ(Queued(*state), 1u);

    const int before = app.currentPupil;
    mcp::ServeQueued(*state, server);
    EXPECT_EQ(app.currentPupil, before) << "the AI program was told it wasn't answered";
    EXPECT_EQ(Queued(*state), 0u);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].call, "pupil_next");
    EXPECT_FALSE(log[0].ok);
    EXPECT_EQ(log[0].result, "not run: the AI program had stopped waiting for the answer");
}

// The program object's own steps: the frame's serving, and shut-down's answer to everyone
// still waiting; nothing while AI access hasn't been set up.
TEST_F(McpLoopbackTest, TheProgramServesEachFrameAndClosesAtShutDown)
{
    app.ServeMcpRequests();
    app.CloseMcpQueue();
    app.mcpState = state;
    app.mcpServer = std::shared_ptr<mcp::Server>(std::shared_ptr<void>(), &server); // not owned
    Poster served;
    served.Start(port, R"({"id":1,"method":"ping"})");
    ASSERT_TRUE(host.WaitUntil([&] { return Queued(*state) == 1; }));
    app.ServeMcpRequests();
    served.thread.join();
    EXPECT_EQ(served.status, 200);
    EXPECT_EQ(served.reply, R"({"jsonrpc":"2.0","id":1,"result":{}})");

    Poster waiting;
    waiting.Start(port, R"({"id":2,"method":"ping"})");
    ASSERT_TRUE(host.WaitUntil([&] { return Queued(*state) == 1; }));
    app.CloseMcpQueue();
    waiting.thread.join();
    EXPECT_EQ(waiting.status, 503);
    EXPECT_NE(waiting.reply.find("The program is closing."), std::string::npos);
    app.mcpServer.reset();
    app.mcpState.reset();
}

}
}
