// The twelfth request of an assistant-sized conversation (12 rounds, three page pictures of
// about 300 KB, tool results) for each kind of AI provider, against writing the same JSON
// value with the JSON writer: building a request should cost little more than writing its
// body, so each picture's Base64 is made once, not per request.
#include "against_reference.h"

#include "ai/ai_conversation.h"
#include "app/automation.h"
#include "foundation/json.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using qm::ai::Provider;

// A page picture of about 300 KB: noise, which PNG can't make smaller.
std::string PagePicture(std::uint32_t seed)
{
    // At four bytes a pixel this is 280 * 270 * 4 = 302,400 bytes, and since noise doesn't shrink,
    // the PNG stays near that size.
    const int width = 280, height = 270;
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    for (unsigned char& byte : pixels) {
        // Unsigned arithmetic wraps at 32 bits, so a seed gives the same picture in every run and
        // the request bodies stay comparable.
        seed = seed * 1664525u + 1013904223u;
        // The top eight bits are taken because the low bits of such a generator repeat after a few
        // steps, a pattern that PNG could compress.
        byte = static_cast<unsigned char>(seed >> 24);
    }
    return qm::EncodePng(pixels.data(), width, height, width * 4);
}

// A provider's answer asking for one tool call, in its own form.
std::string ToolCallAnswer(Provider kind, int round)
{
    // The round serves as the page asked for and, in the forms that carry an id, as its ending:
    // round 4 asks for page 4 as "toolu_4" or "call_4".
    const std::string n = std::to_string(round);
    switch (kind) {
    case Provider::anthropic:
        return R"({"content":[{"type":"text","text":"Looking at page )" + n + R"(."},{"type":"tool_use","id":"toolu_)" + n
            + R"(","name":"page_picture","input":{"page":)" + n + R"(}}],"usage":{"input_tokens":1000,"output_tokens":20}})";
    // The arguments here are a string that itself holds JSON, hence the escaped quotes; the
    // anthropic and google forms hold a plain object.
    case Provider::openai:
        return R"({"id":"resp_)" + n + R"(","status":"completed","output":[{"type":"function_call","call_id":"call_)" + n
            + R"(","name":"page_picture","arguments":"{\"page\":)" + n + R"(}"}]})";
    case Provider::google:
        return R"({"candidates":[{"content":{"role":"model","parts":[{"text":"Looking."},{"functionCall":{"name":"page_picture","args":{"page":)"
            + n + R"(}}}]}}]})";
    // Provider::local, the fourth kind that main runs, takes this form.
    default:
        return R"({"choices":[{"message":{"role":"assistant","content":"Looking.","tool_calls":[{"id":"call_)" + n
            + R"(","type":"function","function":{"name":"page_picture","arguments":"{\"page\":)" + n + R"(}"}}]}}]})";
    }
}

// Builds the history up to the point where the twelfth request is due, or returns null when an
// answer wasn't read as exactly one tool call.
std::shared_ptr<qm::ai::Conversation> AssistantConversation(Provider kind, const std::vector<std::string>& pages)
{
    qm::ai::Account account;
    account.name = "Bench";
    account.provider = kind;
    account.model = "m1";
    account.baseUrl = "https://ai.example/v1";
    qm::json::Value schema;
    qm::json::Parse(R"({"type":"object","properties":{"page":{"type":"integer","default":1}},"required":["page"]})", schema);
    std::vector<qm::ai::ToolSpec> tools = { { "page_picture", "A picture of a page", schema },
        { "report_text", "The text of a report", schema } };
    auto conversation = std::make_shared<qm::ai::Conversation>(account, tools, std::string(2000, 's'));
    conversation->AddUserMessage("Please check this report for mistakes: " + std::string(3000, 'r'), pages[0]);
    // Eleven rounds of answer and tool result follow the user's message, so the next BuildRequest
    // makes the twelfth request.
    for (int round = 1; round < 12; ++round) {
        qm::ai::Reply reply = conversation->ReadReply(200, ToolCallAnswer(kind, round));
        // The result below uses toolCalls[0], so there must be a call to take the id from.
        if (!reply.ok || reply.toolCalls.size() != 1)
            return nullptr;
        // Rounds 4 and 8 bring the other two pages as pictures; the others a text.
        std::string picture = round == 4 ? pages[1] : round == 8 ? pages[2] : std::string();
        // The id comes from the reply that was read, not from the answer's text, as the google
        // form has none.
        conversation->AddToolResults({ { reply.toolCalls[0].id, "page_picture", "Section text " + std::string(1500, 't'), false,
            picture } });
    }
    return conversation;
}

}

int main(int argc, char** argv)
{
    const std::vector<std::string> pages = { PagePicture(1), PagePicture(2), PagePicture(3) };
    std::printf("page pictures: %zu, %zu and %zu bytes\n", pages[0].size(), pages[1].size(), pages[2].size());
    // The timed lambdas hold raw pointers and run only in RunComparisons, after this loop, so
    // these vectors keep the objects alive until then. Moving a smart pointer in, or growing a
    // vector, leaves the object where it is.
    static std::vector<std::shared_ptr<qm::ai::Conversation>> conversations;
    static std::vector<std::unique_ptr<qm::json::Value>> references;
    for (Provider kind : { Provider::anthropic, Provider::openai, Provider::google, Provider::local }) {
        auto conversation = AssistantConversation(kind, pages);
        if (!conversation) {
            std::fprintf(stderr, "%s: the conversation couldn't be built\n", std::string(qm::ai::ProviderJsonName(kind)).c_str());
            return 1;
        }
        const std::string body = conversation->BuildRequest(false).body;
        auto reference = std::make_unique<qm::json::Value>();
        std::string written;
        // The comma operator writes the parsed value before comparing. Only an identical body
        // passes, so both sides are timed producing the same bytes and one bytesPerRun is right
        // for both rates.
        if (!qm::json::Parse(body, *reference) || (qm::json::Value::WriteTo(written, *reference), written != body)) {
            std::fprintf(stderr, "%s: the body doesn't write back the same\n", std::string(qm::ai::ProviderJsonName(kind)).c_str());
            return 1;
        }
        std::printf("%s: the twelfth request's body is %zu bytes\n", std::string(qm::ai::ProviderJsonName(kind)).c_str(), body.size());
        qm::ai::Conversation* ours = conversation.get();
        const qm::json::Value* value = reference.get();
        conversations.push_back(std::move(conversation));
        references.push_back(std::move(reference));

        qm::bench::Comparison c;
        c.name = "AiRequest12/" + std::string(qm::ai::ProviderJsonName(kind));
        c.reference = "JSON writer";
        c.bytesPerRun = static_cast<double>(body.size());
        c.unit = benchmark::kMicrosecond;
        // Nothing is added to the conversation between runs, so every call builds the twelfth
        // request again.
        qm::bench::CompareRuns(
            c,
            [ours] {
                qm::ai::HttpCall call = ours->BuildRequest(false);
                // Keeps the compiler from dropping a body that is otherwise only tested for being
                // empty.
                benchmark::DoNotOptimize(call.body.data());
                return !call.body.empty();
            },
            [value] {
                // A new string each run, so that the reference also pays for growing its text
                // instead of reusing earlier capacity.
                std::string text;
                qm::json::Value::WriteTo(text, *value);
                benchmark::DoNotOptimize(text.data());
                return !text.empty();
            });
    }
    return qm::bench::RunComparisons(argc, argv);
}
