// AI providers' answers as hostile bytes: the first byte chooses the provider kind, the second
// the HTTP status and whether a tool round follows; the rest is the answer's body, read as a
// conversation's reply and as a model list. Whatever comes, a failed reply has an error text, a
// good one's tool calls all have object arguments, the conversation's next request is JSON
// that reads back, and a model list has no repeats.
#include "ai/ai_conversation.h"
#include "ai/ai_error_text.h"
#include "ai/model_list.h"
#include "foundation/json.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <set>
#include <string>
#include <string_view>

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "ai reply fuzz: %s\n", what);
        std::abort();
    }
}

constexpr int kStatuses[] = { 200, 200, 200, 200, 400, 401, 404, 429, 500, 503 };

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const auto kind = static_cast<qm::ai::Provider>(data[0] % 4);
    const int status = kStatuses[data[1] % std::size(kStatuses)];
    const bool toolRound = (data[1] / std::size(kStatuses)) % 2 == 1;
    const std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);

    qm::ai::Account account;
    account.name = "Fuzz";
    account.provider = kind;
    account.model = "m1";
    account.baseUrl = "https://ai.example/v1/";
    qm::ai::Conversation conversation(account, {}, "system");
    conversation.AddUserMessage("Hi", "PNG");
    qm::ai::Reply reply = conversation.ReadReply(status, body);
    Check(conversation.replies == 1, "replies not counted");
    Check(reply.ok || !reply.error.empty(), "a failed reply without an error text");
    Check(!reply.ok || status == 200, "a reply read from an error status");
    for (const qm::ai::ToolCall& call : reply.toolCalls)
        Check(call.arguments.kind == qm::json::KindObject, "tool call arguments that aren't an object");
    if (toolRound && reply.ok) {
        std::vector<qm::ai::ToolResult> results;
        for (const qm::ai::ToolCall& call : reply.toolCalls)
            results.push_back({ call.id, call.name, "done", false, "PNG" });
        conversation.AddToolResults(results);
    }
    qm::json::Value request;
    Check(qm::json::Parse(conversation.BuildRequest(false).body, request), "the next request isn't JSON");
    Check(request.kind == qm::json::KindObject, "the next request isn't an object");

    std::vector<std::string> names = qm::ai::ParseModelList(kind, body);
    std::set<std::string> seen;
    for (const std::string& name : names) {
        Check(qm::ai::IsChatModel(name), "a model list with a model that isn't for chat");
        Check(seen.insert(name).second, "a model list with a repeat");
    }
    (void)qm::ai::ErrorText(kind, status, body, "");
    return 0;
}
