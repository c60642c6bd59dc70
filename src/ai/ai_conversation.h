#pragma once
// The program's one client of the four AI provider APIs: a conversation kept in the provider's
// own message form, the HTTP call of its next request, the provider's answer read into one
// provider-neutral reply, and tool results added in the provider's form. It never sends
// anything itself: the caller runs the call as an AI job. UI thread only.

#include "ai/ai_account.h"
#include "foundation/json.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::ai {

/// A tool offered to the AI: its name, what it does, and its parameters as a JSON Schema object.
struct ToolSpec {
    std::string name;
    std::string description;
    json::Value parameters;
};

/// A tool the AI asks to run.
struct ToolCall {
    std::string id;        // empty when the provider gives none
    std::string name;
    json::Value arguments; // always an object after ReadReply
};

/// The outcome of running a tool call, handed back to the AI.
struct ToolResult {
    std::string callId;
    std::string name;
    std::string content;
    bool isError = false;
    std::string picture; // the bytes of a PNG image; empty for none
};

/// What ReadReply read from an answer.
struct Reply {
    bool ok = false;               // false with `error` set when the answer wasn't read
    std::string text;              // every text part, joined without separators
    std::vector<ToolCall> toolCalls;
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::string error;             // the sentence for the teacher when not ok
    bool truncated = false;        // the answer reached the provider's length limit
};

/// "data:image/png;base64," and the standard Base64 of the PNG bytes.
[[nodiscard]] std::string DataUrl(std::string_view png);
/// A deep copy of a JSON Schema without the members the generateContent form refuses
/// ("additionalProperties", "default", "$schema"), at every depth; the values of "enum" and
/// "required" are copied unchanged.
[[nodiscard]] json::Value SchemaForGemini(const json::Value& schema);

/// Anthropic's limit on an answer's length, sent with every request.
inline constexpr int kAnthropicMaxTokens = 8192;

class Conversation {
public:
    Conversation(Account account, std::vector<ToolSpec> tools, std::string system);

    /// Adds a user message, with a picture (PNG bytes) when `picture` isn't empty.
    void AddUserMessage(const std::string& text, std::string_view picture = {});
    /// The call of the next request (streamed when `stream`); the conversation doesn't change.
    [[nodiscard]] HttpCall BuildRequest(bool stream) const;
    /// Reads an answer of status `status`; on success adds the provider's turn.
    [[nodiscard]] Reply ReadReply(int status, std::string_view body);
    /// Adds the results of the last answer's tool calls, in the calls' order.
    void AddToolResults(const std::vector<ToolResult>& results);

    Account account;
    std::vector<ToolSpec> tools;
    std::string system;
    json::Value messages;           // the provider's own messages (every kind but openai)
    json::Value pending;            // openai: the input items not yet sent
    std::string previousResponseId; // openai: the id of the provider's last answer
    std::int32_t replies = 0;       // answers read, successful or not
};

}
