#pragma once
// The AI-access server's message layer: JSON-RPC 2.0 carrying MCP, the method dispatch and
// the program's commands offered as tools. It reads one HTTP body with a few of its headers
// and gives back the status and body of the answer. UI thread only; no locks, no sockets.
//
//   HandleRequest(body, headers)    JSON, single or batch, notifications and responses (202),
//   |                               the stateless protocol's _meta and header checks
//   | Dispatch(request)             initialize, ping, server/discover, the lists, tools/call
//   |  | ListTools / CallTool       (tools.cpp) the access level, settings, hooks, the log

#include "commands/registry.h"
#include "foundation/json.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::mcp {

/// What the HTTP side hands over with a body.
struct RequestHeaders {
    bool direct = true;          // false when it came through the standard-input bridge
    bool hasVersionHeader = false;
    std::string versionHeader;   // MCP-Protocol-Version
    std::string methodHeader;    // Mcp-Method
    std::string nameHeader;      // Mcp-Name
};

/// The answer: sent as application/json, also when the body is empty.
struct RpcReply {
    int status = 200;
    std::string body;
};

/// One item of a tool's result: a text, or a PNG picture in Base64 (then the text isn't sent).
struct ContentItem {
    std::string text;
    std::string data;
};

/// What a tool's work gives back.
struct ToolOutcome {
    bool isError = false;
    std::vector<ContentItem> items;

    static ToolOutcome Text(std::string text, bool isError = false);
};

/// A tool of the server's own that is not a command.
struct Tool {
    std::string name;
    std::string title;
    std::string description;
    json::Value inputSchema;
    int lowestLevel = 1; // 1 Read, 2 Edit, 3 Files
    std::function<ToolOutcome(const json::Value& arguments)> handler;
};

/// One line of the AI-access log: one per tool call.
struct LogEntry {
    std::string program; // the AI program as it named itself; may be empty
    std::string call;    // the tool name as the client gave it
    std::string result;  // how it ended, one line
    bool ok = true;
    bool changed = false;
};

/// A line of the AI-access log the program keeps: the local time it was added ("%H:%M:%S")
/// and the entry.
struct LogLine {
    std::string time;
    LogEntry entry;
};

// The access levels.
enum : int {
    kAccessOff = 0,
    kAccessRead = 1,
    kAccessEdit = 2,
    kAccessFiles = 3,
};

/// The protocol version without initialize, in which every request carries its version.
inline constexpr std::string_view kStatelessVersion = "2026-07-28";

/// The supported versions, newest first; made once.
[[nodiscard]] const std::vector<std::string>& ProtocolVersions();
/// True for one of the supported versions after the first (exact comparison).
[[nodiscard]] bool IsOlderVersion(std::string_view version);
/// "name version" of a clientInfo object (the name alone without a version); empty otherwise.
[[nodiscard]] std::string ClientName(const json::Value& clientInfo);
/// A header value "=?base64?...?=" decoded; any other value, or one that doesn't decode, as it is.
[[nodiscard]] std::string DecodeHeaderValue(std::string_view value);
/// The error response; a null `id` gives id null, a null `data` no "data" member.
[[nodiscard]] json::Value ErrorResponse(const json::Value* id, int code, std::string_view message,
    const json::Value& data = json::Value::Null());
[[nodiscard]] json::Value ResultResponse(const json::Value& id, json::Value result);
/// The capabilities object: tools (no list changes), resources and prompts, both empty.
[[nodiscard]] json::Value Capabilities();
/// A command's tool name: its name with "." and "-" as "_".
[[nodiscard]] std::string ToolName(std::string_view commandName);
/// The text's first line, with " ..." when it has a line feed.
[[nodiscard]] std::string FirstLine(std::string_view text);
/// "Off", "Read", "Edit", "Files"; empty for any other value.
[[nodiscard]] std::string_view LevelName(int level);

class Server {
public:
    Server(cmd::Registry& registry, std::string name, std::string title, std::string version);

    int accessLevel = kAccessEdit;
    std::string instructions;
    std::string accessHint = "The person can change this in the program.";
    std::vector<Tool> ownTools;
    std::function<void(const cmd::Command&)> beforeRun;
    std::function<void(const cmd::Command&, const cmd::Result&)> afterRun;
    std::function<std::string(std::string_view)> textForAi;
    std::function<std::string(std::string_view)> namesBack;
    /// Why the names in a text argument can't be put back now (empty when they can): the
    /// numbering an AI saw belongs to a class that is no longer open. The call is refused.
    std::function<std::string(std::string_view)> namesBackRefusal;
    std::function<void(const LogEntry&)> logSink;
    cmd::Registry& registry;
    std::string name;
    std::string title;
    std::string version;
    std::string clientName;

    /// One HTTP body in, its answer out.
    [[nodiscard]] RpcReply HandleRequest(std::string_view body, const RequestHeaders& headers);
    /// The response to one request; `status` (200 on entry) may become 404.
    [[nodiscard]] json::Value Dispatch(const json::Value& request, bool stateless, int& status);

    [[nodiscard]] json::Value ServerInfo() const;
    [[nodiscard]] json::Value ListTools() const;
    /// The tools/call result, or null when no tool has the name.
    [[nodiscard]] json::Value CallTool(const json::Value& params);
    /// Why the command isn't offered at the current level; empty when it is.
    [[nodiscard]] std::string RefusalReason(const cmd::Command& command) const;
    /// The result object of an outcome; sends the log entry.
    [[nodiscard]] json::Value ToolResult(LogEntry entry, const ToolOutcome& outcome) const;

    /// Logs a request that was never run because its AI program had stopped waiting for it.
    void LogNotRun(std::string_view body) const;

private:
    json::Value WrapResult(const json::Value& id, json::Value result, bool stateless, bool list) const;
    RpcReply ErrorReply(const json::Value* id, bool direct, int code, std::string_view message,
        const json::Value& data = json::Value::Null()) const;
    void Log(const LogEntry& entry) const;
};

}
