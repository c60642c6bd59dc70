// The AI-access server's message layer over the program's real command table: bodies in,
// status and body out; the protocol versions old and stateless; the tools at each access
// level, their refusals, settings, hooks and log lines.
#include "app/section_fixture.h"
#include "commands/params_schema.h"
#include "foundation/base64.h"
#include "foundation/json.h"
#include "mcp/json_get.h"
#include "mcp/server.h"
#include "mcp/tool_access.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace qm {
namespace {

using test::SignedInTest;

class McpServerTest : public SignedInTest {
protected:
    void SetUp() override
    {
        SignedInTest::SetUp();
        server.logSink = [this](const mcp::LogEntry& entry) { log.push_back(entry); };
    }

    mcp::RpcReply Post(const std::string& body, const mcp::RequestHeaders& headers = {})
    {
        return server.HandleRequest(body, headers);
    }
    // The parsed body of a direct post; a failed test when it isn't JSON.
    json::Value PostJson(const std::string& body, const mcp::RequestHeaders& headers = {}, int* status = nullptr)
    {
        mcp::RpcReply reply = Post(body, headers);
        if (status)
            *status = reply.status;
        json::Value value;
        EXPECT_TRUE(json::Parse(reply.body, value)) << reply.body;
        return value;
    }
    json::Value Call(const std::string& tool, const std::string& arguments = "{}")
    {
        return PostJson(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":")" + tool
            + R"(","arguments":)" + arguments + "}}");
    }
    static std::string Text(const json::Value& response)
    {
        return json::Get(json::Get(json::Get(response, "result"), "content").items.at(0), "text").text;
    }
    static bool IsError(const json::Value& response)
    {
        return json::Get(json::Get(response, "result"), "isError").text == "true";
    }
    std::vector<std::string> ListedNames()
    {
        json::Value response = PostJson(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
        std::vector<std::string> names;
        for (const json::Value& tool : json::Get(json::Get(response, "result"), "tools").items)
            names.push_back(json::Get(tool, "name").text);
        return names;
    }

    mcp::Server server { app.registry, "slatewise", "Slatewise", "0.1.0" };
    std::vector<mcp::LogEntry> log;
};

mcp::RequestHeaders Bridge()
{
    mcp::RequestHeaders headers;
    headers.direct = false;
    return headers;
}

mcp::RequestHeaders Stateless(std::string method, std::string name = {})
{
    mcp::RequestHeaders headers;
    headers.hasVersionHeader = true;
    headers.versionHeader = "2026-07-28";
    headers.methodHeader = std::move(method);
    headers.nameHeader = std::move(name);
    return headers;
}

mcp::RequestHeaders VersionHeader(std::string version)
{
    mcp::RequestHeaders headers;
    headers.hasVersionHeader = true;
    headers.versionHeader = std::move(version);
    return headers;
}

constexpr const char* kSupported = R"({"supported":["2026-07-28","2025-11-25","2025-06-18","2025-03-26","2024-11-05"])";

// A stateless request's body: the method, its params' members and the _meta version.
std::string StatelessBody(const std::string& method, const std::string& params = "",
    const std::string& version = "2026-07-28")
{
    return R"({"jsonrpc":"2.0","id":5,"method":")" + method + R"(","params":{)" + params + (params.empty() ? "" : ",")
        + R"("_meta":{"io.modelcontextprotocol/protocolVersion":")" + version
        + R"(","io.modelcontextprotocol/clientInfo":{"name":"probe","version":"2"}}}})";
}

TEST_F(McpServerTest, BodiesAndTheirAnswers)
{
    const std::string discoverResult = R"({"supportedVersions":["2026-07-28","2025-11-25","2025-06-18","2025-03-26","2024-11-05"],)"
                                       R"("capabilities":{"tools":{"listChanged":false},"resources":{},"prompts":{}})";
    const std::string info = R"({"name":"slatewise","title":"Slatewise","version":"0.1.0"})";
    const std::string statelessTail = R"("resultType":"complete","_meta":{"io.modelcontextprotocol/serverInfo":)" + info + "}";
    struct Case {
        const char* what;
        std::string body;
        mcp::RequestHeaders headers;
        int status;
        std::string answer; // exact; "Parse error" cases are checked by their start
    } cases[] = {
        { "empty body", "", {}, 400, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: )" },
        { "empty body, bridge", "", Bridge(), 200, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: )" },
        { "an opening brace", "{", {}, 400, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error: )" },
        { "empty batch", "[]", {}, 400, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"An empty batch."}})" },
        { "bare number", "7", {}, 400, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Not a JSON-RPC request."}})" },
        { "bare string", R"("ping")", Bridge(), 200, R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Not a JSON-RPC request."}})" },
        { "notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", {}, 202, "" },
        { "notification of a method that would change", R"({"method":"tools/call","params":{"name":"pupil_next"}})", {}, 202, "" },
        { "client's response", R"({"jsonrpc":"2.0","id":7,"result":{}})", {}, 202, "" },
        { "client's error", R"({"jsonrpc":"2.0","id":7,"error":{"code":1,"message":"x"}})", {}, 202, "" },
        { "id and nothing else", R"({"jsonrpc":"2.0","id":7})", {}, 400, R"({"jsonrpc":"2.0","id":7,"error":{"code":-32600,"message":"Not a JSON-RPC request."}})" },
        { "id 7", R"({"id":7,"method":"ping"})", {}, 200, R"({"jsonrpc":"2.0","id":7,"result":{}})" },
        { "id \"7\"", R"({"id":"7","method":"ping"})", {}, 200, R"({"jsonrpc":"2.0","id":"7","result":{}})" },
        { "id 3.0", R"({"id":3.0,"method":"ping"})", {}, 200, R"({"jsonrpc":"2.0","id":3.0,"result":{}})" },
        { "id null", R"({"id":null,"method":"ping"})", {}, 200, R"({"jsonrpc":"2.0","id":null,"result":{}})" },
        { "id an object", R"({"id":{"a":[1]},"method":"ping"})", {}, 200, R"({"jsonrpc":"2.0","id":{"a":[1]},"result":{}})" },
        { "members in other letter cases", R"({"ID":4,"METHOD":"ping"})", {}, 200, R"({"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"Method not found: "}})" },
        { "Method spelled so", R"({"id":4,"Method":"ping"})", {}, 200, R"({"jsonrpc":"2.0","id":4,"error":{"code":-32601,"message":"Method not found: "}})" },
        { "no jsonrpc member", R"({"id":1,"method":"ping","jsonrpc":"1.0"})", {}, 200, R"({"jsonrpc":"2.0","id":1,"result":{}})" },
        { "unknown method, classic", R"({"id":1,"method":"prompts/get"})", {}, 200, R"({"jsonrpc":"2.0","id":1,"error":{"code":-32601,"message":"Method not found: prompts/get"}})" },
        { "batch of two requests and a notification",
            R"([{"id":1,"method":"ping"},{"method":"notifications/x"},{"id":"b","method":"resources/list"}])", {}, 200,
            R"([{"jsonrpc":"2.0","id":1,"result":{}},{"jsonrpc":"2.0","id":"b","result":{"resources":[]}}])" },
        { "batch of notifications", R"([{"method":"a"},{"method":"b"},{"id":2,"result":1}])", {}, 202, "" },
        { "batch with a number and an id-only object", R"([{"id":1,"method":"ping"},3,{"id":9}])", {}, 200,
            R"([{"jsonrpc":"2.0","id":1,"result":{}},{"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Not a JSON-RPC request."}},)"
            R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Not a JSON-RPC request."}}])" },
        { "batch elements get no header checks", R"([{"id":1,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}}])",
            VersionHeader("1999-01-01"), 200, R"([{"jsonrpc":"2.0","id":1,"result":{}}])" },
        { "lists", R"({"id":1,"method":"prompts/list"})", {}, 200, R"({"jsonrpc":"2.0","id":1,"result":{"prompts":[]}})" },
        { "templates", R"({"id":1,"method":"resources/templates/list"})", {}, 200, R"({"jsonrpc":"2.0","id":1,"result":{"resourceTemplates":[]}})" },
        { "discover, classic", R"({"id":1,"method":"server/discover"})", {}, 200,
            R"({"jsonrpc":"2.0","id":1,"result":)" + discoverResult + R"(,"serverInfo":)" + info + "," + statelessTail
                + R"(,"ttlMs":60000,"cacheScope":"private"}})" },

        // Classic protocol with a version header.
        { "header 2025-06-18", R"({"id":1,"method":"ping"})", VersionHeader("2025-06-18"), 200, R"({"jsonrpc":"2.0","id":1,"result":{}})" },
        { "header 2024-11-05", R"({"id":1,"method":"ping"})", VersionHeader("2024-11-05"), 200, R"({"jsonrpc":"2.0","id":1,"result":{}})" },
        { "header 2026-07-28 without _meta", R"({"id":1,"method":"ping"})", VersionHeader("2026-07-28"), 400,
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32020,"message":"Header mismatch: MCP-Protocol-Version is 2026-07-28 but the body has no _meta protocol version."}})" },
        { "unknown header version", R"({"id":1,"method":"ping"})", VersionHeader("2025-01-01"), 400,
            R"({"jsonrpc":"2.0","id":1,"error":{"code":-32022,"message":"Unsupported protocol version","data":)" + std::string(kSupported)
                + R"(,"requested":"2025-01-01"}}})" },
        { "unknown header version, bridge", R"({"id":1,"method":"ping"})",
            [] { auto h = VersionHeader("2025-01-01"); h.direct = false; return h; }(), 200, R"({"jsonrpc":"2.0","id":1,"result":{}})" },

        // The stateless protocol.
        { "stateless tools/list", StatelessBody("resources/list"), Stateless("resources/list"), 200,
            R"({"jsonrpc":"2.0","id":5,"result":{"resources":[],)" + statelessTail + R"(,"ttlMs":60000,"cacheScope":"private"}})" },
        { "stateless discover", StatelessBody("server/discover"), Stateless("server/discover"), 200,
            R"({"jsonrpc":"2.0","id":5,"result":)" + discoverResult + "," + statelessTail + R"(,"ttlMs":60000,"cacheScope":"private"}})" },
        { "stateless ping", StatelessBody("ping"), Stateless("ping"), 404,
            R"({"jsonrpc":"2.0","id":5,"error":{"code":-32601,"message":"Method not found: ping"}})" },
        { "stateless ping, bridge", StatelessBody("ping"), Bridge(), 200,
            R"({"jsonrpc":"2.0","id":5,"error":{"code":-32601,"message":"Method not found: ping"}})" },
        { "stateless initialize", StatelessBody("initialize"), Stateless("initialize"), 404,
            R"({"jsonrpc":"2.0","id":5,"error":{"code":-32601,"message":"initialize isn't part of protocol 2026-07-28."}})" },
        { "no version header", StatelessBody("tools/list"), {}, 400,
            R"({"jsonrpc":"2.0","id":5,"error":{"code":-32020,"message":"Header mismatch: MCP-Protocol-Version is missing."}})" },
        { "no version header, bridge", StatelessBody("prompts/list"), Bridge(), 200,
            R"({"jsonrpc":"2.0","id":5,"result":{"prompts":[],)" + statelessTail + R"(,"ttlMs":60000,"cacheScope":"private"}})" },
        { "other version header", StatelessBody("tools/list"), VersionHeader("2025-06-18"), 400,
            R"({"jsonrpc":"2.0","id":5,"error":{"code":-32020,"message":"Header mismatch: MCP-Protocol-Version '2025-06-18' doesn't match the body's '2026-07-28'."}})" },
        { "no method header", StatelessBody("tools/list"), Stateless(""), 400,
            R"({"jsonrpc":"2.0","id":5,"error":{"code":-32020,"message":"Header mismatch: Mcp-Method is missing."}})" },
        { "other method header", StatelessBody("tools/list"), Stateless("tools/call"), 400,
            R"({"jsonrpc":"2.0","id":5,"error":{"code":-32020,"message":"Header mismatch: Mcp-Method 'tools/call' doesn't match the body's 'tools/list'."}})" },
        { "no name header", StatelessBody("tools/call", R"("name":"info_commands")"), Stateless("tools/call"), 400,
            R"({"jsonrpc":"2.0","id":5,"error":{"code":-32020,"message":"Header mismatch: Mcp-Name is missing."}})" },
        { "other name header", StatelessBody("tools/call", R"("name":"info_commands")"), Stateless("tools/call", "info_class"), 400,
            R"({"jsonrpc":"2.0","id":5,"error":{"code":-32020,"message":"Header mismatch: Mcp-Name header value 'info_class' does not match body value 'info_commands'."}})" },
        { "resources/read names its uri", StatelessBody("resources/read", R"("uri":"a:b")"), Stateless("resources/read", "a:c"), 400,
            R"({"jsonrpc":"2.0","id":5,"error":{"code":-32020,"message":"Header mismatch: Mcp-Name header value 'a:c' does not match body value 'a:b'."}})" },
        { "resources/read with its uri", StatelessBody("resources/read", R"("uri":"a:b")"), Stateless("resources/read", "a:b"), 404,
            R"({"jsonrpc":"2.0","id":5,"error":{"code":-32601,"message":"Method not found: resources/read"}})" },
        { "body version 2025-06-18", StatelessBody("tools/list", "", "2025-06-18"), Stateless("tools/list"), 400,
            R"({"jsonrpc":"2.0","id":5,"error":{"code":-32022,"message":"Unsupported protocol version","data":)" + std::string(kSupported)
                + R"(,"requested":"2025-06-18"}}})" },
        { "body version 2025-06-18, bridge", StatelessBody("tools/list", "", "2025-06-18"), Bridge(), 200,
            R"({"jsonrpc":"2.0","id":5,"error":{"code":-32022,"message":"Unsupported protocol version","data":)" + std::string(kSupported)
                + R"(,"requested":"2025-06-18"}}})" },
    };
    for (const Case& c : cases) {
        mcp::RpcReply reply = Post(c.body, c.headers);
        EXPECT_EQ(reply.status, c.status) << c.what;
        if (c.answer.find("Parse error: ") != std::string::npos) {
            EXPECT_EQ(reply.body.substr(0, c.answer.size()), c.answer) << c.what;
            EXPECT_NE(reply.body.find(" at character "), std::string::npos) << c.what;
        } else {
            EXPECT_EQ(reply.body, c.answer) << c.what;
        }
    }
    EXPECT_TRUE(log.empty()) << "nothing above called a tool";
}

TEST_F(McpServerTest, TheStatelessNameHeaderMayComeInBase64)
{
    const std::string body = StatelessBody("tools/call", R"("name":"info_commands","arguments":{})");
    for (const std::string& header : { std::string("info_commands"), "=?base64?" + Base64Encode("info_commands") + "?=" }) {
        mcp::RpcReply reply = Post(body, Stateless("tools/call", header));
        EXPECT_EQ(reply.status, 200) << header;
        json::Value value;
        ASSERT_TRUE(json::Parse(reply.body, value));
        const json::Value& result = json::Get(value, "result");
        EXPECT_EQ(json::Get(result, "isError").text, "false") << reply.body;
        EXPECT_EQ(json::Get(result, "resultType").text, "complete");
        EXPECT_NE(result.FindExact("_meta"), nullptr);
        EXPECT_EQ(result.FindExact("ttlMs"), nullptr) << "a call's result is no list";
        EXPECT_EQ(result.FindExact("cacheScope"), nullptr);
    }
    EXPECT_EQ(server.clientName, "probe 2");
    struct Case {
        std::string value, decoded;
    } cases[] = {
        { "=?base64?" + Base64Encode("a b") + "?=", "a b" },
        { "=?base64?!!?=", "=?base64?!!?=" },         // doesn't decode: kept
        { "=?base64?=", "=?base64?=" },               // ten bytes: kept
        { "=?base64??=", "" },                        // eleven: nothing between
        { "=?BASE64?YQ==?=", "=?BASE64?YQ==?=" },     // another form
        { "plain", "plain" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(mcp::DecodeHeaderValue(c.value), c.decoded) << c.value;
}

TEST_F(McpServerTest, InitializeNegotiatesTheVersionAndNamesTheClient)
{
    struct Case {
        const char* requested; // the params' protocolVersion member, as JSON; null: none
        const char* answered;
    } cases[] = {
        { R"("2025-03-26")", "2025-03-26" },
        { R"("2024-11-05")", "2024-11-05" },
        { R"("2025-06-18")", "2025-06-18" },
        { R"("2025-11-25")", "2025-11-25" },
        { R"("2026-07-28")", "2025-11-25" },
        { R"("1999-01-01")", "2025-11-25" },
        { R"("")", "2025-11-25" },
        { nullptr, "2025-11-25" },
    };
    for (const Case& c : cases) {
        std::string params = c.requested ? std::string(R"({"protocolVersion":)") + c.requested + "}" : "{}";
        json::Value response = PostJson(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":)" + params + "}");
        const json::Value& result = json::Get(response, "result");
        EXPECT_EQ(json::Get(result, "protocolVersion").text, c.answered) << params;
        EXPECT_EQ(result.FindExact("instructions"), nullptr);
        EXPECT_EQ(result.FindExact("resultType"), nullptr);
        EXPECT_EQ(result.FindExact("_meta"), nullptr);
        EXPECT_EQ(json::Value::Dump(json::Get(result, "serverInfo")),
            R"({"name":"slatewise","title":"Slatewise","version":"0.1.0"})");
    }
    EXPECT_EQ(server.clientName, "");

    server.instructions = "Start with info_class.";
    struct Named {
        const char* clientInfo;
        const char* after;
    } names[] = {
        { R"({"name":"claude-code","version":"2.1"})", "claude-code 2.1" },
        { R"({"name":"","version":"9"})", "claude-code 2.1" }, // an empty name keeps the last one
        { R"({"name":"codex"})", "codex" },
        { R"({"name":5,"version":true})", "5 true" },
        { R"("someone")", "5 true" },
    };
    for (const Named& n : names) {
        json::Value response = PostJson(
            std::string(R"({"id":2,"method":"initialize","params":{"clientInfo":)") + n.clientInfo + "}}");
        EXPECT_EQ(json::Get(json::Get(response, "result"), "instructions").text, "Start with info_class.");
        EXPECT_EQ(server.clientName, n.after) << n.clientInfo;
    }
}

TEST_F(McpServerTest, ToolsListedAtEachLevel)
{
    mcp::Tool picture;
    picture.name = "view_report";
    picture.title = "View report";
    picture.description = "A page.";
    picture.inputSchema = json::Value::MakeObject().Set("type", json::Value::MakeString("object"));
    picture.lowestLevel = 1;
    mcp::Tool editing = picture;
    editing.name = "own_edit";
    editing.lowestLevel = 2;
    server.ownTools = { picture, editing };

    // What each level offers, from the commands' own flags.
    for (int level : { 0, 1, 2, 3 }) {
        server.accessLevel = level;
        std::vector<std::string> expected;
        for (const cmd::Command& command : app.registry.commands) {
            bool offered = !command.opensWindow && level > 0 && (command.readOnly || level == 3
                || (level == 2 && !mcp::NeedsFilesAccess(command)));
            if (offered)
                expected.push_back(mcp::ToolName(command.name));
        }
        if (level >= 1)
            expected.push_back("view_report");
        if (level >= 2)
            expected.push_back("own_edit");
        EXPECT_EQ(ListedNames(), expected) << "level " << level;
    }
    server.accessLevel = 0;
    EXPECT_TRUE(ListedNames().empty());

    // Spot checks over the real table.
    auto listed = [&](int level, const std::string& name) {
        server.accessLevel = level;
        std::vector<std::string> names = ListedNames();
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    EXPECT_TRUE(listed(1, "info_class"));
    EXPECT_FALSE(listed(1, "pupil_next"));
    EXPECT_TRUE(listed(2, "pupil_next"));
    EXPECT_TRUE(listed(2, "section_set_text"));
    EXPECT_FALSE(listed(2, "file_save"));
    EXPECT_TRUE(listed(3, "file_save"));
    EXPECT_FALSE(listed(3, "account_sign_out"));
    EXPECT_FALSE(listed(3, "print_pupil"));
    EXPECT_FALSE(listed(3, "pupil.next"));

    // One tool as it is described.
    server.accessLevel = 2;
    json::Value response = PostJson(R"({"id":1,"method":"tools/list"})");
    const cmd::Command* finish = app.registry.Find("section.finish");
    ASSERT_NE(finish, nullptr);
    for (const json::Value& tool : json::Get(json::Get(response, "result"), "tools").items) {
        const std::string name = json::Get(tool, "name").text;
        if (name == "section_finish") {
            EXPECT_EQ(json::Get(tool, "title").text, "Mark section finished");
            EXPECT_EQ(json::Get(tool, "description").text, finish->help);
            EXPECT_EQ(json::Value::Dump(json::Get(tool, "inputSchema")), cmd::ParamsSchema(finish->params));
            EXPECT_EQ(json::Value::Dump(json::Get(tool, "annotations")), R"({"readOnlyHint":false,"destructiveHint":false})");
        }
        if (name == "info_class")
            EXPECT_EQ(json::Value::Dump(json::Get(tool, "annotations")), R"({"readOnlyHint":true})");
        if (name == "view_report")
            EXPECT_EQ(json::Value::Dump(tool),
                R"({"name":"view_report","title":"View report","description":"A page.","inputSchema":{"type":"object"},"annotations":{"readOnlyHint":true}})");
        if (name == "own_edit")
            EXPECT_EQ(json::Value::Dump(json::Get(tool, "annotations")), R"({"readOnlyHint":false})");
    }
}

TEST_F(McpServerTest, RefusalsAtEachLevel)
{
    mcp::Tool editing;
    editing.name = "own_edit";
    editing.title = "Own edit";
    editing.lowestLevel = 2;
    editing.handler = [](const json::Value&) { return mcp::ToolOutcome::Text("ran"); };
    mcp::Tool reading = editing;
    reading.name = "own_read";
    reading.title = "Own read";
    reading.lowestLevel = 1;
    server.ownTools = { editing, reading };
    server.accessHint = "Ask the teacher.";
    const int before = app.currentPupil;

    struct Case {
        int level;
        const char* tool;
        const char* text; // empty: runs
    } cases[] = {
        { 0, "pupil_next", "AI access is off. Ask the teacher." },
        { 0, "info_class", "AI access is off. Ask the teacher." },
        { 0, "own_read", "Own read needs AI access set to Read. Ask the teacher." },
        { 1, "pupil_next", "AI access is set to Read: questions only, nothing can be changed. Ask the teacher." },
        { 1, "own_edit", "Own edit needs AI access set to Edit. Ask the teacher." },
        { 1, "own_read", "" },
        { 2, "file_save", "Save uses files, macros or scripts, which needs AI access set to Files. Ask the teacher." },
        { 2, "print_pupil", "Print selected opens a window for a person, so it isn't offered to AIs. Ask the teacher." },
        { 3, "account_sign_out", "Sign out opens a window for a person, so it isn't offered to AIs. Ask the teacher." },
        { 3, "pupil_add", "Add pupil opens a window for a person, so it isn't offered to AIs. Ask the teacher." },
        { 2, "own_edit", "" },
    };
    for (const Case& c : cases) {
        server.accessLevel = c.level;
        log.clear();
        json::Value response = Call(c.tool);
        if (*c.text) {
            EXPECT_TRUE(IsError(response)) << c.tool;
            EXPECT_EQ(Text(response), c.text) << c.tool << " at " << c.level;
        } else {
            EXPECT_FALSE(IsError(response)) << c.tool;
            EXPECT_EQ(Text(response), "ran");
        }
        ASSERT_EQ(log.size(), 1u) << c.tool;
        EXPECT_EQ(log[0].call, c.tool);
        EXPECT_EQ(log[0].ok, !*c.text);
        EXPECT_FALSE(log[0].changed);
    }
    EXPECT_EQ(app.currentPupil, before) << "no refused command ran";
    EXPECT_EQ(app.undo.changeCount, 0u);

    // A command's own name isn't a tool name; no tool name at all is a JSON-RPC error.
    server.accessLevel = 3;
    log.clear();
    json::Value unknown = Call("pupil.next");
    EXPECT_EQ(json::Value::Dump(json::Get(unknown, "error")),
        R"({"code":-32602,"message":"Unknown tool: pupil.next. tools/list gives the tools there are."})");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].result, "unknown tool");
    EXPECT_FALSE(log[0].ok);
    for (const char* params : { "", R"(,"params":[1])", R"(,"params":{})", R"(,"params":{"name":""})" }) {
        json::Value response = PostJson(std::string(R"({"id":3,"method":"tools/call")") + params + "}");
        EXPECT_EQ(json::Value::Dump(response),
            R"({"jsonrpc":"2.0","id":3,"error":{"code":-32602,"message":"tools/call needs the tool's name."}})")
            << params;
    }
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(McpServerTest, ACallRunsItsCommandWithTheSettingsAsWritten)
{
    server.accessLevel = 2;
    std::vector<std::string> hooks;
    server.beforeRun = [&](const cmd::Command& command) { hooks.push_back("before " + command.name); };
    server.afterRun = [&](const cmd::Command& command, const cmd::Result& result) {
        hooks.push_back("after " + command.name + (result.ok ? " ok" : " failed"));
    };
    server.namesBack = [](std::string_view text) {
        std::string out(text);
        if (size_t at = out.find("Pupil 2"); at != std::string::npos)
            out.replace(at, 7, "Bobby");
        return out;
    };
    server.textForAi = [](std::string_view text) {
        std::string out(text);
        for (size_t at; (at = out.find("Bobby")) != std::string::npos;)
            out.replace(at, 5, "Pupil 2");
        return out;
    };
    app.registry.recording = true;

    // Texts through the names-back hook, numbers and true as written, null as not given.
    json::Value set = Call("section_set_text", R"({"pupil":2,"section":1.0,"text":"Pupil 2 reads.","x":null})");
    EXPECT_FALSE(IsError(set)) << json::Value::Dump(set);
    EXPECT_EQ(SectionOf(1, 0).text, "Bobby reads.");
    json::Value finish = Call("section_finish", R"({"pupil":2,"section":1,"finished":true})");
    EXPECT_FALSE(IsError(finish)) << json::Value::Dump(finish);
    EXPECT_EQ(SectionOf(1, 0).state, kFinished);
    EXPECT_EQ(hooks, (std::vector<std::string> { "before section.set_text", "after section.set_text ok",
                         "before section.finish", "after section.finish ok" }));
    ASSERT_EQ(log.size(), 2u);
    EXPECT_TRUE(log[0].ok && log[0].changed);
    EXPECT_TRUE(log[1].changed);
    EXPECT_TRUE(app.registry.recorded.empty()) << "AI calls aren't recorded into a macro";
    EXPECT_EQ(app.registry.nesting, 0);

    // A read-only command: no hooks, changed false, the answer through the text-for-AI hook.
    hooks.clear();
    log.clear();
    json::Value info = Call("info_report", R"({"pupil":2,"section":1})");
    EXPECT_FALSE(IsError(info));
    EXPECT_NE(Text(info).find("Pupil 2 reads."), std::string::npos) << Text(info);
    EXPECT_EQ(Text(info).find("Bobby"), std::string::npos);
    EXPECT_TRUE(hooks.empty());
    ASSERT_EQ(log.size(), 1u);
    EXPECT_TRUE(log[0].ok);
    EXPECT_FALSE(log[0].changed);
    if (Text(info).find('\n') != std::string::npos)
        EXPECT_EQ(log[0].result, mcp::FirstLine(Text(info)));

    // Failures are results: a setting the command refuses, settings that can't be settings.
    struct Case {
        const char* tool;
        const char* arguments;
        const char* text;
        bool ran; // the hooks were called
    } cases[] = {
        { "section_finish", R"("all")", "The arguments must be an object of settings.", false },
        { "section_finish", R"([1])", "The arguments must be an object of settings.", false },
        { "section_finish", R"({"pupil":[1]})", "The setting \"pupil\" must be a number, true/false or text.", false },
        { "section_finish", R"({"pupil":1,"x":{"a":1}})", "The setting \"x\" must be a number, true/false or text.", false },
        { "section_finish", R"({"pupil":99})", nullptr, true },
        { "section_assess", R"({})", nullptr, true },
    };
    for (const Case& c : cases) {
        hooks.clear();
        log.clear();
        const uint64_t changes = app.undo.changeCount;
        json::Value response = Call(c.tool, c.arguments);
        EXPECT_TRUE(IsError(response)) << c.arguments;
        if (c.text)
            EXPECT_EQ(Text(response), c.text);
        else
            EXPECT_FALSE(Text(response).empty());
        EXPECT_EQ(hooks.size(), c.ran ? 2u : 0u) << c.arguments;
        ASSERT_EQ(log.size(), 1u);
        EXPECT_FALSE(log[0].ok);
        EXPECT_FALSE(log[0].changed);
        EXPECT_EQ(app.undo.changeCount, changes);
    }
}

TEST_F(McpServerTest, ResultTextsAndTheirLogLines)
{
    server.accessLevel = 1;
    struct Case {
        mcp::ToolOutcome outcome;
        std::string content;
        std::string logged;
    } cases[] = {
        { mcp::ToolOutcome::Text("one\ntwo"), R"([{"type":"text","text":"one\ntwo"}])", "one ..." },
        { mcp::ToolOutcome::Text("end\n"), R"([{"type":"text","text":"end\n"}])", "end ..." },
        { { false, { { "", "iVBO" }, { "caption", "" } } },
            R"([{"type":"image","data":"iVBO","mimeType":"image/png"},{"type":"text","text":"caption"}])", "caption" },
        { { false, { { "not sent", "iVBO" } } }, R"([{"type":"image","data":"iVBO","mimeType":"image/png"}])",
            "(a picture)" },
    };
    for (const Case& c : cases) {
        log.clear();
        json::Value result = server.ToolResult({ "p", "t", {}, true, false }, c.outcome);
        EXPECT_EQ(json::Value::Dump(json::Get(result, "content")), c.content);
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].result, c.logged);
    }

    // Commands whose results have no message.
    cmd::Command quiet;
    quiet.name = "test.quiet-ok";
    quiet.title = "Quiet";
    quiet.readOnly = true;
    quiet.handler = [](const cmd::Args&) { return cmd::Result { true, "" }; };
    cmd::Command failing = quiet;
    failing.name = "test.quiet_fail";
    failing.handler = [](const cmd::Args&) { return cmd::Result { false, "" }; };
    ASSERT_TRUE(app.registry.Add(quiet));
    ASSERT_TRUE(app.registry.Add(failing));
    json::Value done = Call("test_quiet_ok");
    EXPECT_EQ(Text(done), "Done.");
    EXPECT_FALSE(IsError(done));
    json::Value failed = Call("test_quiet_fail");
    EXPECT_EQ(Text(failed), "It failed.");
    EXPECT_TRUE(IsError(failed));
}

// What needs the Files level, over the whole table: the rule on names, and the commands that
// reach outside the program (printers, PDF files, downloads) marked where they are made.
TEST_F(McpServerTest, TheCommandsThatNeedFiles)
{
    std::set<std::string> needs;
    for (const cmd::Command& command : app.registry.commands) {
        if (mcp::NeedsFilesAccess(command))
            needs.insert(command.name);
    }
    EXPECT_EQ(needs,
        (std::set<std::string> { "file.save", "print.pupil", "print.all", "print.booklet", "print.booklet_all",
            "print.preview", "pdf.pupil", "pdf.all", "banks.update", "spelling.update", "help.check_updates",
            "script.console", "script.run", "script.stop", "macro.record", "macro.stop", "macro.play",
            "tutorial.play", "tutorial.video", "tutorial.follow", "tutorial.watch", "plugins.manage" }));
}

// Every command offered at Read only answers: run with its defaults it leaves the undo history
// and the open class as they were.
TEST_F(McpServerTest, ReadOnlyCommandsChangeNothing)
{
    server.accessLevel = 1;
    const ClassData before = app.openClass;
    int ran = 0;
    for (const std::string& name : ListedNames()) {
        const uint64_t changes = app.undo.changeCount;
        json::Value response = Call(name);
        EXPECT_FALSE(IsError(response)) << name << ": " << Text(response);
        EXPECT_EQ(app.undo.changeCount, changes) << name;
        ++ran;
    }
    EXPECT_GE(ran, 4);
    ASSERT_EQ(app.openClass.reports.size(), before.reports.size());
    for (size_t p = 0; p < before.reports.size(); ++p) {
        ASSERT_EQ(app.openClass.reports[p].sections.size(), before.reports[p].sections.size());
        for (size_t s = 0; s < before.reports[p].sections.size(); ++s) {
            const Section& now = app.openClass.reports[p].sections[s];
            const Section& was = before.reports[p].sections[s];
            EXPECT_EQ(now.text, was.text);
            EXPECT_EQ(now.state, was.state);
            EXPECT_EQ(now.assessment, was.assessment);
        }
        EXPECT_EQ(app.openClass.pupils[p].forename, before.pupils[p].forename);
    }
    EXPECT_EQ(app.currentPupil, 0);
}

}
}
