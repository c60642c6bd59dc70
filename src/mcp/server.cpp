// The AI-access server's JSON-RPC messages and method dispatch.

#include "mcp/server.h"

#include "foundation/base64.h"
#include "mcp/json_get.h"

#include <algorithm>

namespace qm::mcp {

namespace {

// Turns one request body into one JSON-RPC answer with an HTTP status. HandleRequest parses the
// body and sorts it into a batch, a message that gets no answer, or a single request. A single
// request has its protocol version and headers checked before Dispatch picks the method; batch
// elements go to Dispatch without those checks. Dispatch builds results through WrapResult and
// errors through ErrorResponse. A version in the body's _meta makes a request stateless, otherwise
// it is classic, and that choice shapes both the checks and the result. clientName is kept between
// requests and names the client in log entries.
constexpr std::string_view kVersionKey = "io.modelcontextprotocol/protocolVersion";
constexpr std::string_view kClientKey = "io.modelcontextprotocol/clientInfo";

const json::Value* FindId(const json::Value& message)
{
    return message.Find("id");
}

// Sorts a message by which members it has, not by their values. A method takes precedence: a
// message with both method and result counts as a request, not a response. An object such as
// {"id":5} has neither and gives false. For a non-object the flags are left untouched, so callers
// start them at false.
bool IsRequestLike(const json::Value& message, bool& hasMethod, bool& hasId, bool& isResponse)
{
    if (message.kind != json::KindObject)
        return false;
    hasMethod = message.Find("method") != nullptr;
    hasId = message.Find("id") != nullptr;
    isResponse = !hasMethod && (message.Find("result") != nullptr || message.Find("error") != nullptr);
    return hasMethod || isResponse;
}

// The data of an "Unsupported protocol version" error: it returns the refused version beside the
// accepted ones, so the client can choose another and try again.
json::Value SupportedData(std::string_view requested)
{
    json::Value supported = json::Value::MakeArray();
    for (const std::string& version : ProtocolVersions())
        supported.Append(json::Value::MakeString(version));
    return json::Value::MakeObject()
        .Set("supported", std::move(supported))
        .Set("requested", json::Value::MakeString(std::string(requested)));
}

}

// The order matters: the stateless version must stay first, because IsOlderVersion skips the first
// entry and takes all the rest as classic versions. The list is built once, on the first call, and
// the reference stays good until the program ends.
const std::vector<std::string>& ProtocolVersions()
{
    static const std::vector<std::string> versions {
        std::string(kStatelessVersion), "2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05",
    };
    return versions;
}

bool IsOlderVersion(std::string_view version)
{
    const auto& versions = ProtocolVersions();
    // Starting one past the beginning leaves out the stateless version, so that one gives false
    // here although the server supports it.
    return std::find(versions.begin() + 1, versions.end(), version) != versions.end();
}

// A version without a name gives an empty string, which callers take as "not named" and so keep
// the name they had. With name "Example" and version "1.2" the result is "Example 1.2".
std::string ClientName(const json::Value& clientInfo)
{
    if (clientInfo.kind != json::KindObject)
        return {};
    std::string name = json::Get(clientInfo, "name").Text();
    std::string version = json::Get(clientInfo, "version").Text();
    if (name.empty())
        return {};
    return version.empty() ? name : name + " " + version;
}

std::string DecodeHeaderValue(std::string_view value)
{
    // The prefix is 9 characters and the suffix 2, so "=?base64?SGk=?=" (15 characters) passes the
    // 4 from position 9, "SGk=", and gives "Hi". The size test keeps out "=?base64?=", whose one
    // question mark would serve both ends and make size - 11 wrap round. A value that doesn't
    // decode is returned as it came.
    if (value.size() > 10 && value.starts_with("=?base64?") && value.ends_with("?=")) {
        std::string decoded;
        if (Base64Decode(value.substr(9, value.size() - 11), decoded))
            return decoded;
    }
    return std::string(value);
}

// A null id pointer gives an id of null, for messages whose id can't be known. Null data leaves
// the data member out altogether.
json::Value ErrorResponse(const json::Value* id, int code, std::string_view message, const json::Value& data)
{
    json::Value error = json::Value::MakeObject()
                            .Set("code", json::Value::MakeInteger(code))
                            .Set("message", json::Value::MakeString(std::string(message)));
    if (data.kind != json::KindNull)
        error.Set("data", data);
    return json::Value::MakeObject()
        .Set("jsonrpc", json::Value::MakeString("2.0"))
        .Set("id", id ? *id : json::Value())
        .Set("error", std::move(error));
}

json::Value ResultResponse(const json::Value& id, json::Value result)
{
    return json::Value::MakeObject()
        .Set("jsonrpc", json::Value::MakeString("2.0"))
        .Set("id", id)
        .Set("result", std::move(result));
}

json::Value Capabilities()
{
    return json::Value::MakeObject()
        .Set("tools", json::Value::MakeObject().Set("listChanged", json::Value(false)))
        .Set("resources", json::Value::MakeObject())
        .Set("prompts", json::Value::MakeObject());
}

Server::Server(cmd::Registry& registry, std::string name, std::string title, std::string version)
    : registry(registry)
    , name(std::move(name))
    , title(std::move(title))
    , version(std::move(version))
{
}

json::Value Server::ServerInfo() const
{
    return json::Value::MakeObject()
        .Set("name", json::Value::MakeString(name))
        .Set("title", json::Value::MakeString(title))
        .Set("version", json::Value::MakeString(version));
}

void Server::Log(const LogEntry& entry) const
{
    // The sink is optional: without one, entries are dropped and requests are served just the
    // same.
    if (logSink)
        logSink(entry);
}

// Only a direct client sees a refusal as HTTP 400. Through the bridge the status stays 200 and the
// error is told by the body alone.
RpcReply Server::ErrorReply(const json::Value* id, bool direct, int code, std::string_view message,
    const json::Value& data) const
{
    return { direct ? 400 : 200, json::Value::Dump(ErrorResponse(id, code, message, data)) };
}

RpcReply Server::HandleRequest(std::string_view body, const RequestHeaders& headers)
{
    // 1-2. JSON, and an object or a batch.
    json::Value message;
    std::string parseError;
    if (!json::Parse(body, message, &parseError))
        return ErrorReply(nullptr, headers.direct, -32700, "Parse error: " + parseError);
    const RpcReply accepted { 202, {} };

    if (message.kind == json::KindArray) {
        // 5-7. A batch: no version or header checks, no _meta.
        if (message.items.empty())
            return ErrorReply(nullptr, headers.direct, -32600, "An empty batch.");
        // Answers keep the order of the batch. For a request with id 1, a notification and the
        // number 5, the array holds two: the answer to id 1, then error -32600 with a null id. One
        // bad element doesn't stop the others.
        json::Value answers = json::Value::MakeArray();
        for (const json::Value& element : message.items) {
            bool hasMethod = false, hasId = false, isResponse = false;
            if (!IsRequestLike(element, hasMethod, hasId, isResponse)) {
                answers.Append(ErrorResponse(nullptr, -32600, "Not a JSON-RPC request."));
                continue;
            }
            if (hasMethod && hasId) {
                // Dispatch changes the status only for stateless requests, and batch elements are
                // dispatched as classic, so there is nothing to read back.
                int unused = 200;
                answers.Append(Dispatch(element, false, unused));
            }
        }
        // A batch of nothing but notifications and responses gets 202 with no body, not an empty
        // array.
        if (answers.items.empty())
            return accepted;
        return { 200, json::Value::Dump(answers) };
    }
    if (message.kind != json::KindObject)
        return ErrorReply(nullptr, headers.direct, -32600, "Not a JSON-RPC request.");

    // 3. One message, told apart by member names in any letter case.
    bool hasMethod = false, hasId = false, isResponse = false;
    // The id is passed on when there is one, so {"id":5} is refused with id 5 and the client can
    // match the error to its message.
    if (!IsRequestLike(message, hasMethod, hasId, isResponse))
        return ErrorReply(FindId(message), headers.direct, -32600, "Not a JSON-RPC request.");
    if (!hasMethod || !hasId)
        return accepted; // a notification (not run) or a client's response

    // 8. From here on members are read by their exact names.
    const json::Value* id = FindId(message);
    // The sorting above accepts "Method" as a method, but this exact read doesn't find it, so such
    // a request is answered as one whose method isn't known.
    const std::string method = json::Get(message, "method").Text();
    // Get gives the shared null value for a missing member or a non-object, so the chain needs no
    // checks when params or _meta is absent. The version then reads as empty and the request is
    // taken as classic.
    const json::Value& meta = json::Get(json::Get(message, "params"), "_meta");
    const std::string bodyVersion = json::Get(meta, kVersionKey).Text();
    bool stateless = false;
    if (!bodyVersion.empty()) {
        // 9. The stateless protocol. The client is named even when the request is refused.
        if (std::string client = ClientName(json::Get(meta, kClientKey)); !client.empty())
            clientName = std::move(client);
        // This check comes before the test for direct, so a version the server doesn't speak is
        // refused through the bridge too.
        if (bodyVersion != kStatelessVersion)
            return ErrorReply(id, headers.direct, -32022, "Unsupported protocol version", SupportedData(bodyVersion));
        // A request through the bridge skips only these protocol checks: it has passed the
        // same token check as every other.
        if (headers.direct) {
            // The headers repeat what the body says, and the body is what gets run. Each header is
            // checked for absence first, then for a difference, so the client is told which of the
            // two it was.
            if (!headers.hasVersionHeader)
                return ErrorReply(id, true, -32020, "Header mismatch: MCP-Protocol-Version is missing.");
            if (headers.versionHeader != bodyVersion)
                return ErrorReply(id, true, -32020,
                    "Header mismatch: MCP-Protocol-Version '" + headers.versionHeader + "' doesn't match the body's '"
                        + bodyVersion + "'.");
            if (headers.methodHeader.empty())
                return ErrorReply(id, true, -32020, "Header mismatch: Mcp-Method is missing.");
            if (headers.methodHeader != method)
                return ErrorReply(id, true, -32020,
                    "Header mismatch: Mcp-Method '" + headers.methodHeader + "' doesn't match the body's '" + method
                        + "'.");
            if (method == "tools/call" || method == "prompts/get" || method == "resources/read") {
                const json::Value& params = json::Get(message, "params");
                // The three methods name their target in different members: resources/read by uri,
                // the other two by name. The header is decoded before the comparison because it
                // may come in base64 form; the body's value is compared as it stands.
                const std::string bodyName
                    = json::Get(params, method == "resources/read" ? "uri" : "name").Text();
                if (headers.nameHeader.empty())
                    return ErrorReply(id, true, -32020, "Header mismatch: Mcp-Name is missing.");
                const std::string decoded = DecodeHeaderValue(headers.nameHeader);
                if (decoded != bodyName)
                    return ErrorReply(id, true, -32020,
                        "Header mismatch: Mcp-Name header value '" + decoded + "' does not match body value '"
                            + bodyName + "'.");
            }
        }
        stateless = true;
    } else if (headers.direct && headers.hasVersionHeader) {
        // 10. The classic protocol: a header, when there is one, names an older version.
        if (headers.versionHeader == kStatelessVersion)
            return ErrorReply(id, true, -32020,
                "Header mismatch: MCP-Protocol-Version is " + std::string(kStatelessVersion)
                    + " but the body has no _meta protocol version.");
        // A classic request with no version header never gets here and is accepted, so only a
        // header that is present can be refused for its version.
        if (!IsOlderVersion(headers.versionHeader))
            return ErrorReply(
                id, true, -32022, "Unsupported protocol version", SupportedData(headers.versionHeader));
    }

    // 11-12.
    int status = 200;
    // The status starts at 200 and Dispatch may change it through the reference. For a bridge
    // request that change is dropped on the next line.
    json::Value response = Dispatch(message, stateless, status);
    return { headers.direct ? status : 200, json::Value::Dump(response) };
}

// Classic results pass through with only the id and envelope added. The list flag has an effect
// only together with stateless.
json::Value Server::WrapResult(const json::Value& id, json::Value result, bool stateless, bool list) const
{
    if (stateless) {
        result.Set("resultType", json::Value::MakeString("complete"));
        result.Set("_meta", json::Value::MakeObject().Set("io.modelcontextprotocol/serverInfo", ServerInfo()));
        if (list) {
            result.Set("ttlMs", json::Value::MakeInteger(60000));
            result.Set("cacheScope", json::Value::MakeString("private"));
        }
    }
    return ResultResponse(id, std::move(result));
}

json::Value Server::Dispatch(const json::Value& request, bool stateless, int& status)
{
    const json::Value* found = request.Find("id");
    // The reference is to the request's own id or to the shared null value, so the error answers
    // below can take its address.
    const json::Value& id = found ? *found : json::Value::Null();
    const std::string method = json::Get(request, "method").Text();
    const json::Value& params = json::Get(request, "params");

    if (method == "server/discover") {
        json::Value versions = json::Value::MakeArray();
        for (const std::string& supported : ProtocolVersions())
            versions.Append(json::Value::MakeString(supported));
        json::Value result = json::Value::MakeObject()
                                 .Set("supportedVersions", std::move(versions))
                                 .Set("capabilities", Capabilities());
        if (!stateless)
            result.Set("serverInfo", ServerInfo());
        if (!instructions.empty())
            result.Set("instructions", json::Value::MakeString(instructions));
        // Wrapped as stateless whatever the request was, so a client can ask for the versions
        // before choosing one. A classic request also gets serverInfo in the result itself, beside
        // the one in _meta.
        return WrapResult(id, std::move(result), true, true);
    }
    if (!stateless && method == "initialize") {
        const std::string requested = json::Get(params, "protocolVersion").Text();
        // An older version the server knows is agreed to as asked: "2025-03-26" gets "2025-03-26"
        // back. Anything else, the stateless version and an empty one included, gets "2025-11-25".
        json::Value result = json::Value::MakeObject()
                                 .Set("protocolVersion",
                                     json::Value::MakeString(IsOlderVersion(requested) ? requested : "2025-11-25"))
                                 .Set("capabilities", Capabilities())
                                 .Set("serverInfo", ServerInfo());
        if (!instructions.empty())
            result.Set("instructions", json::Value::MakeString(instructions));
        if (std::string client = ClientName(json::Get(params, "clientInfo")); !client.empty())
            clientName = std::move(client);
        return WrapResult(id, std::move(result), false, false);
    }
    if (!stateless && method == "ping")
        return WrapResult(id, json::Value::MakeObject(), false, false);
    if (method == "tools/list")
        return WrapResult(id, json::Value::MakeObject().Set("tools", ListTools()), stateless, true);
    if (method == "resources/list" || method == "prompts/list" || method == "resources/templates/list") {
        const char* member = method == "resources/list" ? "resources"
            : method == "prompts/list"                  ? "prompts"
                                                        : "resourceTemplates";
        return WrapResult(id, json::Value::MakeObject().Set(member, json::Value::MakeArray()), stateless, true);
    }
    if (method == "tools/call") {
        const std::string toolName = json::Get(params, "name").Text();
        if (params.kind != json::KindObject || toolName.empty())
            return ErrorResponse(&id, -32602, "tools/call needs the tool's name.");
        json::Value result = CallTool(params);
        // A null result is read as "no such tool". That call is logged here, before the error is
        // returned.
        if (result.kind != json::KindNull)
            return WrapResult(id, std::move(result), stateless, false);
        Log({ clientName, toolName, "unknown tool", false, false });
        return ErrorResponse(&id, -32602, "Unknown tool: " + toolName + ". tools/list gives the tools there are.");
    }
    if (stateless) {
        // Set before the initialize case, so both errors below carry 404. The classic protocol
        // keeps 200 for an unknown method.
        status = 404;
        if (method == "initialize")
            return ErrorResponse(
                &id, -32601, "initialize isn't part of protocol " + std::string(kStatelessVersion) + ".");
    }
    return ErrorResponse(&id, -32601, "Method not found: " + method);
}

// The request was never handled, so its body is parsed afresh just to name the call. A tools/call
// is logged by its tool, another method by its own name, and a batch or unreadable body as "(a
// request)". clientName is the last client that gave a name, since this body isn't searched for
// one.
void Server::LogNotRun(std::string_view body) const
{
    json::Value message;
    std::string call = "(a request)";
    if (json::Parse(body, message) && message.kind == json::KindObject) {
        const std::string method = json::Get(message, "method").Text();
        const std::string tool = json::Get(json::Get(message, "params"), "name").Text();
        call = method == "tools/call" && !tool.empty() ? tool : method;
    }
    Log({ clientName, call, "not run: the AI program had stopped waiting for the answer", false, false });
}

}
