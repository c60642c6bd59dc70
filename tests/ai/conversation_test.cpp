/*
 * Checks how a conversation becomes requests in four provider wire forms and how their answers are
 * read back, working on strings alone, with nothing sent. A test builds a Conversation from an
 * account, adds a user message, then compares what BuildRequest gives or hands a made-up status
 * and body to ReadReply. The openai kind collects new items in pending and points to earlier turns
 * by the last answer's id, while the other kinds keep their turns in messages. Expected JSON is
 * compared as text, so the order of members counts as much as their values.
 */
#include "ai/ai_conversation.h"

#include "foundation/json.h"

#include <gtest/gtest.h>

namespace qm::ai {
namespace {

using json::Value;

// The version part of the address differs by kind: openai and local get "/v1", google gets
// "/v1beta", and anthropic stays bare because the conversation adds "/v1/messages" itself. The
// default address is only a prefix for comparing URLs.
Account AccountOf(Provider kind, std::string baseUrl = "http://127.0.0.1:9")
{
    Account account;
    account.name = "T";
    account.provider = kind;
    account.model = "m1";
    account.baseUrl = std::move(baseUrl);
    if (kind == Provider::openai || kind == Provider::local)
        account.baseUrl += "/v1";
    if (kind == Provider::google)
        account.baseUrl += "/v1beta";
    return account;
}

// Text that doesn't parse marks the test as failed and shows the text, but the value is still
// returned and the test goes on, so later mismatches may come from the same bad literal.
Value Parsed(const std::string& text)
{
    Value value;
    EXPECT_TRUE(json::Parse(text, value)) << text;
    return value;
}

// The schema holds "default" and "additionalProperties" on purpose: the google body must come out
// without them, the other three with them unchanged.
ToolSpec PageTool()
{
    return { "page", "Shows a page", Parsed(R"({"type":"object","properties":{"n":{"type":"integer","default":1}},"required":["n"],"additionalProperties":false})") };
}

// The tests index their expected arrays with static_cast<int>(kind), so those arrays must follow
// the numeric values of Provider, not the order of this list.
constexpr Provider kKinds[] = { Provider::anthropic, Provider::openai, Provider::google, Provider::local };

TEST(Conversation, TrailingSlashesOfTheBaseAddressDontChangeTheUrl)
{
    const char* expected[] = { "http://127.0.0.1:9/v1/messages", "http://127.0.0.1:9/v1/responses",
        "http://127.0.0.1:9/v1beta/models/m1:generateContent", "http://127.0.0.1:9/v1/chat/completions" };
    for (Provider kind : kKinds) {
        for (const char* slashes : { "", "/", "//" }) {
            Account account = AccountOf(kind);
            // For google and "//" the account's address ends in "/v1beta//", and the URL must
            // still have a single slash before "models".
            account.baseUrl += slashes;
            Conversation conversation(account, {}, "");
            conversation.AddUserMessage("Hi");
            EXPECT_EQ(conversation.BuildRequest(false).url, expected[static_cast<int>(kind)]) << account.baseUrl;
        }
    }
}

TEST(Conversation, BodiesOfEachForm)
{
    // Each body is the whole request, byte for byte. The anthropic form puts the picture before
    // the text, the other three after it. The system prompt travels as "system", "instructions",
    // "systemInstruction" or a first message with the role "system".
    struct Case {
        Provider kind;
        const char* body;
    } cases[] = {
        { Provider::anthropic, R"({"model":"m1","max_tokens":8192,"system":"Be kind.","messages":[{"role":"user","content":[{"type":"image","source":{"type":"base64","media_type":"image/png","data":"UE5H"}},{"type":"text","text":"Hi"}]}],"tools":[{"name":"page","description":"Shows a page","input_schema":{"type":"object","properties":{"n":{"type":"integer","default":1}},"required":["n"],"additionalProperties":false}}]})" },
        { Provider::openai, R"({"model":"m1","instructions":"Be kind.","input":[{"role":"user","content":[{"type":"input_text","text":"Hi"},{"type":"input_image","image_url":"data:image/png;base64,UE5H"}]}],"store":true,"tools":[{"type":"function","name":"page","description":"Shows a page","parameters":{"type":"object","properties":{"n":{"type":"integer","default":1}},"required":["n"],"additionalProperties":false},"strict":false}]})" },
        { Provider::google, R"({"systemInstruction":{"parts":[{"text":"Be kind."}]},"contents":[{"role":"user","parts":[{"text":"Hi"},{"inlineData":{"mimeType":"image/png","data":"UE5H"}}]}],"tools":[{"functionDeclarations":[{"name":"page","description":"Shows a page","parameters":{"type":"object","properties":{"n":{"type":"integer"}},"required":["n"]}}]}]})" },
        { Provider::local, R"({"model":"m1","messages":[{"role":"system","content":"Be kind."},{"role":"user","content":[{"type":"text","text":"Hi"},{"type":"image_url","image_url":{"url":"data:image/png;base64,UE5H"}}]}],"tools":[{"type":"function","function":{"name":"page","description":"Shows a page","parameters":{"type":"object","properties":{"n":{"type":"integer","default":1}},"required":["n"],"additionalProperties":false}}}]})" },
    };
    for (const Case& c : cases) {
        Conversation conversation(AccountOf(c.kind), { PageTool() }, "Be kind.");
        // The picture's bytes are just the letters PNG, which base64 turns into the "UE5H" seen in
        // each expected body. So the picture is encoded as it is, without being decoded as an
        // image.
        conversation.AddUserMessage("Hi", "PNG");
        HttpCall call = conversation.BuildRequest(false);
        EXPECT_EQ(call.method, "POST");
        EXPECT_EQ(call.body, c.body) << ProviderJsonName(c.kind);
        EXPECT_EQ(call.headers.front(), (std::pair<std::string, std::string>("Content-Type", "application/json")));
        // The version header is looked for by name and value, since its place in the list isn't
        // part of the rule.
        bool version = false;
        for (const auto& header : call.headers)
            version = version || (header.first == "anthropic-version" && header.second == "2023-06-01");
        EXPECT_EQ(version, c.kind == Provider::anthropic);
        // The exact count also shows that BuildRequest adds no header for a key: that is left to a
        // later step, AuthHeader, once the request is built.
        EXPECT_EQ(call.headers.size(), c.kind == Provider::anthropic ? 2u : 1u);
    }
}

// An empty prompt and an empty tool list must leave their members out altogether, not send them as
// "" or []. The local form also changes shape here: text without a picture is a plain string,
// "content":"Hi", not a list of parts.
TEST(Conversation, WithoutSystemPromptOrToolsNeitherIsSent)
{
    const char* expected[] = {
        R"({"model":"m1","max_tokens":8192,"messages":[{"role":"user","content":[{"type":"text","text":"Hi"}]}]})",
        R"({"model":"m1","input":[{"role":"user","content":[{"type":"input_text","text":"Hi"}]}],"store":true})",
        R"({"contents":[{"role":"user","parts":[{"text":"Hi"}]}]})",
        R"({"model":"m1","messages":[{"role":"user","content":"Hi"}]})",
    };
    for (Provider kind : kKinds) {
        Conversation conversation(AccountOf(kind), {}, "");
        conversation.AddUserMessage("Hi");
        EXPECT_EQ(conversation.BuildRequest(false).body, expected[static_cast<int>(kind)]);
    }
}

TEST(Conversation, StreamRequests)
{
    // Only the end of the body is compared, because the stream members come last. The google kind
    // asks for a stream through its URL, so its tail is simply the end of an ordinary body.
    struct Case {
        Provider kind;
        const char* url;
        const char* tail; // how the body ends
    } cases[] = {
        { Provider::anthropic, "http://127.0.0.1:9/v1/messages", R"(,"stream":true})" },
        { Provider::openai, "http://127.0.0.1:9/v1/responses", R"("store":true,"stream":true})" },
        { Provider::google, "http://127.0.0.1:9/v1beta/models/m1:streamGenerateContent?alt=sse", R"("parts":[{"text":"Hi"}]}]})" },
        { Provider::local, "http://127.0.0.1:9/v1/chat/completions", R"(,"stream":true,"stream_options":{"include_usage":true}})" },
    };
    for (const Case& c : cases) {
        Conversation conversation(AccountOf(c.kind), {}, "");
        conversation.AddUserMessage("Hi");
        HttpCall call = conversation.BuildRequest(true);
        EXPECT_EQ(call.url, c.url);
        std::string tail = c.tail;
        // Must stop the test when the body is too short: the subtraction below is unsigned and
        // would wrap to a huge position, making substr throw.
        ASSERT_GE(call.body.size(), tail.size());
        EXPECT_EQ(call.body.substr(call.body.size() - tail.size()), tail) << call.body;
        // Accept has to come directly after Content-Type for each kind, so any further header,
        // such as the anthropic version, belongs behind it.
        EXPECT_EQ(call.headers[1], (std::pair<std::string, std::string>("Accept", "text/event-stream")));
        if (c.kind == Provider::google) {
            // A "stream" member in the body would repeat what streamGenerateContent in the URL
            // already says.
            EXPECT_EQ(call.body.find("stream"), std::string::npos);
        }
    }
}

TEST(Conversation, SchemaForGeminiDropsItsRefusedMembersAtEveryDepth)
{
    // The walk has to go through arrays as well as objects: the object inside "items" loses its
    // own "additionalProperties" and "default" and ends as {"type":"object"}. The strings in
    // "enum" are values rather than member names, so "default" stays there.
    Value schema = Parsed(R"({"$schema":"x","type":"object","additionalProperties":false,
        "properties":{"default":{"type":"string","default":"a"},"mode":{"enum":["default","x"]},
        "list":{"type":"array","items":[{"type":"object","additionalProperties":true,"default":{}}]}},
        "required":["default","mode"]})");
    EXPECT_EQ(Value::Dump(SchemaForGemini(schema)),
        R"({"type":"object","properties":{"mode":{"enum":["default","x"]},"list":{"type":"array","items":[{"type":"object"}]}},"required":["default","mode"]})");
}

// One answer and what must come of it. The turnsAdded field is how far messages grows: 0 for a
// failed answer, and 0 for openai even on success, since that kind keeps an id in place of the
// turn.
struct ReadCase {
    Provider kind;
    int status;
    const char* body;
    bool ok;
    const char* text;
    const char* error;
    std::int64_t in;
    std::int64_t out;
    bool truncated;
    size_t turnsAdded;
};

TEST(Conversation, ReadReplyCases)
{
    // Anthropic input is 10 + 200 + 3000 = 3210, since cached tokens are reported apart; Gemini
    // output is 4 + 5 = 9, thinking included. A count given as a string reads as 0, and 1.5 as 1.
    // An error inside a 200 answer is reported as 400, but a body that isn't an object keeps its
    // 200. A "completed" openai answer succeeds even with an "error" member. Member names match in
    // any letter case, as "TEXT" shows.
    const ReadCase cases[] = {
        { Provider::anthropic, 200, R"({"content":[{"type":"thinking","thinking":"hm"},{"type":"text","text":"A"},{"type":"text","text":"B"}],"stop_reason":"max_tokens","usage":{"input_tokens":10,"cache_creation_input_tokens":200,"cache_read_input_tokens":3000,"output_tokens":7}})",
            true, "AB", "", 3210, 7, true, 1 },
        { Provider::anthropic, 200, R"({"content":[],"usage":{"input_tokens":"12","output_tokens":1.5}})", true, "", "", 0, 1, false, 0 },
        { Provider::anthropic, 200, R"({"type":"error","error":{"type":"invalid_request_error","message":"Bad model x"}})",
            false, "", "Anthropic said: Bad model x (400). Check the model's name.", 0, 0, false, 0 },
        { Provider::anthropic, 529, R"({"type":"error","error":{"type":"overloaded_error","message":"Overloaded"}})",
            false, "", "Anthropic said: Overloaded (529). The provider is busy or having problems: try again shortly.", 0, 0, false, 0 },
        { Provider::local, 200, "not json", false, "", "The local server said: not json (200).", 0, 0, false, 0 },
        { Provider::local, 200, "[]", false, "", "The local server said: [] (200).", 0, 0, false, 0 },
        { Provider::openai, 200, R"({"id":"r1","status":"completed","error":{"message":"ignored"},"output":[{"type":"reasoning"},{"type":"message","content":[{"type":"output_text","text":"Done"},{"type":"refusal","refusal":"x"}]}],"usage":{"input_tokens":5,"output_tokens":6}})",
            true, "Done", "", 5, 6, false, 0 },
        { Provider::openai, 200, R"({"id":"r1","status":"failed","error":{"message":"Server had an error"}})",
            false, "", "OpenAI said: Server had an error (400).", 0, 0, false, 0 },
        { Provider::openai, 200, R"({"id":"r2","status":"incomplete","output":[]})", true, "", "", 0, 0, true, 0 },
        { Provider::google, 200, R"({"candidates":[{"content":{"parts":[{"text":"secret","thought":true},{"TEXT":"Seen"}]},"finishReason":"MAX_TOKENS"}],"usageMetadata":{"promptTokenCount":3,"candidatesTokenCount":4,"thoughtsTokenCount":5}})",
            true, "Seen", "", 3, 9, true, 1 },
        { Provider::google, 200, R"({"promptFeedback":{"blockReason":"SAFETY"}})", false, "", "Gemini gave no answer (blocked: SAFETY).", 0, 0, false, 0 },
        { Provider::google, 200, R"({"candidates":[]})", false, "", "Gemini gave no answer.", 0, 0, false, 0 },
        { Provider::google, 200, R"({"candidates":[{"content":"odd"}]})", true, "", "", 0, 0, false, 1 },
        { Provider::local, 200, R"({"choices":[{"message":{"content":"Hey"},"finish_reason":"length"}],"usage":{"prompt_tokens":8,"completion_tokens":2}})",
            true, "Hey", "", 8, 2, true, 1 },
        { Provider::local, 200, R"({"choices":[]})", false, "", "The server gave no answer.", 0, 0, false, 0 },
        { Provider::local, 500, R"({"error":{"message":"model not loaded"}})", false, "",
            "The local server said: model not loaded (500). The provider is busy or having problems: try again shortly.", 0, 0, false, 0 },
    };
    for (const ReadCase& c : cases) {
        Conversation conversation(AccountOf(c.kind), {}, "");
        conversation.AddUserMessage("Hi");
        // Taken after the user message, so the difference below counts only what ReadReply adds.
        // For openai it is 0, as that message waits in pending.
        const size_t before = conversation.messages.items.size();
        Reply reply = conversation.ReadReply(c.status, c.body);
        // Failed answers count too: this holds for each case, whatever its ok says.
        EXPECT_EQ(conversation.replies, 1);
        EXPECT_EQ(reply.ok, c.ok) << c.body;
        EXPECT_EQ(reply.text, c.text) << c.body;
        EXPECT_EQ(reply.error, c.error) << c.body;
        EXPECT_EQ(reply.inputTokens, c.in) << c.body;
        EXPECT_EQ(reply.outputTokens, c.out) << c.body;
        EXPECT_EQ(reply.truncated, c.truncated) << c.body;
        // An anthropic answer with empty content succeeds but adds no turn, while a Gemini
        // candidate whose content is "odd" still adds one.
        EXPECT_EQ(conversation.messages.items.size() - before, c.turnsAdded) << c.body;
        if (c.kind == Provider::openai) {
            // Success empties pending, because the provider now holds those items. After a failure
            // the one user message must remain, or a second attempt would go out without it.
            EXPECT_EQ(conversation.pending.items.size(), c.ok ? 0u : 1u) << c.body;
        }
    }
}

// Code that runs a tool can rely on getting an object. Anything else, such as broken JSON, an
// array, a string or a missing member, becomes {} and the reply still succeeds.
TEST(Conversation, ToolCallArgumentsAreAlwaysObjects)
{
    // The openai and local forms carry arguments as a string with JSON inside, so "{\"a\":1}" is
    // parsed a second time. The local form also accepts a plain object, as c3 shows with {"b":2}.
    struct Case {
        Provider kind;
        const char* body;
        const char* arguments[3];
    } cases[] = {
        { Provider::local, R"({"choices":[{"message":{"tool_calls":[{"id":"c1","function":{"name":"t","arguments":"{\"a\":1}"}},{"id":"c2","function":{"name":"t","arguments":"not json"}},{"id":"c3","function":{"name":"t","arguments":{"b":2}}}]}}]})",
            { R"({"a":1})", "{}", R"({"b":2})" } },
        { Provider::openai, R"({"id":"r","status":"completed","output":[{"type":"function_call","call_id":"c1","name":"t","arguments":"{\"a\":1}"},{"type":"function_call","call_id":"c2","name":"t","arguments":"[1]"},{"type":"function_call","call_id":"c3","name":"t"}]})",
            { R"({"a":1})", "{}", "{}" } },
        { Provider::anthropic, R"({"content":[{"type":"tool_use","id":"c1","name":"t","input":{"a":1}},{"type":"tool_use","id":"c2","name":"t","input":"x"},{"type":"tool_use","id":"c3","name":"t"}]})",
            { R"({"a":1})", "{}", "{}" } },
        { Provider::google, R"({"candidates":[{"content":{"parts":[{"functionCall":{"id":"c1","name":"t","args":{"a":1}}},{"FunctionCall":{"id":"c2","name":"t","args":[1]}},{"functionCall":{"id":"c3","name":"t"}}]}}]})",
            { R"({"a":1})", "{}", "{}" } },
    };
    for (const Case& c : cases) {
        Conversation conversation(AccountOf(c.kind), {}, "");
        conversation.AddUserMessage("Hi");
        Reply reply = conversation.ReadReply(200, c.body);
        ASSERT_TRUE(reply.ok) << reply.error;
        // Must be fatal, since the loop below reads three entries by index.
        ASSERT_EQ(reply.toolCalls.size(), 3u) << c.body;
        for (int i = 0; i < 3; ++i) {
            // The ids c1 to c3 show that the calls keep the order of the answer and that one with
            // bad arguments isn't skipped.
            EXPECT_EQ(reply.toolCalls[i].id, "c" + std::to_string(i + 1));
            EXPECT_EQ(reply.toolCalls[i].name, "t");
            EXPECT_EQ(Value::Dump(reply.toolCalls[i].arguments), c.arguments[i]) << c.body;
        }
    }
}

TEST(Conversation, ToolResultsInEachForm)
{
    // The values are, in order, call id, tool name, text, whether the tool failed, and picture
    // bytes. One success with a picture and one failure without cover both branches in a single
    // round.
    const std::vector<ToolResult> results = { { "c1", "page", "Page 1", false, "PNG" }, { "c2", "grid", "No grid", true, "" } };
    // A failure shows as "is_error" for anthropic, as an "error" member for google, and as an
    // "Error: " prefix for openai and local. The picture sits inside the anthropic result; google
    // gets it as a part after the results; the other two need an extra user message naming the
    // tool.
    struct Case {
        Provider kind;
        const char* added; // what the conversation holds after the answer's turn
    } cases[] = {
        { Provider::anthropic, R"([{"role":"user","content":[{"type":"tool_result","tool_use_id":"c1","content":[{"type":"text","text":"Page 1"},{"type":"image","source":{"type":"base64","media_type":"image/png","data":"UE5H"}}]},{"type":"tool_result","tool_use_id":"c2","content":[{"type":"text","text":"No grid"}],"is_error":true}]}])" },
        { Provider::openai, R"([{"type":"function_call_output","call_id":"c1","output":"Page 1"},{"type":"function_call_output","call_id":"c2","output":"Error: No grid"},{"role":"user","content":[{"type":"input_text","text":"The picture page gave:"},{"type":"input_image","image_url":"data:image/png;base64,UE5H"}]}])" },
        { Provider::google, R"([{"role":"user","parts":[{"functionResponse":{"name":"page","id":"c1","response":{"result":"Page 1"}}},{"functionResponse":{"name":"grid","id":"c2","response":{"error":"No grid"}}},{"inlineData":{"mimeType":"image/png","data":"UE5H"}}]}])" },
        { Provider::local, R"([{"role":"tool","tool_call_id":"c1","content":"Page 1"},{"role":"tool","tool_call_id":"c2","content":"Error: No grid"},{"role":"user","content":[{"type":"text","text":"The picture page gave:"},{"type":"image_url","image_url":{"url":"data:image/png;base64,UE5H"}}]}])" },
    };
    for (const Case& c : cases) {
        Conversation conversation(AccountOf(c.kind), {}, "");
        conversation.AddUserMessage("Hi");
        // A reference, not a copy: it has to see what AddToolResults appends and, for openai, the
        // replacement of pending just below.
        const json::Value& list = c.kind == Provider::openai ? conversation.pending : conversation.messages;
        // Stands for the successful answer that would normally come before tool results and empty
        // pending. Without it "Hi" would still be waiting there.
        if (c.kind == Provider::openai)
            conversation.pending = Value::MakeArray();
        const size_t before = list.items.size();
        // An empty list must add nothing at all, not a user turn without content.
        conversation.AddToolResults({});
        EXPECT_EQ(list.items.size(), before);
        conversation.AddToolResults(results);
        // Only the items from index before onwards are gathered: from 0 for openai, and from 1,
        // behind the "Hi" turn, for the others.
        Value added = Value::MakeArray();
        for (size_t i = before; i < list.items.size(); ++i)
            added.Append(list.items[i]);
        EXPECT_EQ(Value::Dump(added), c.added) << ProviderJsonName(c.kind);
    }
    // A Gemini result without a call id has no "id".
    Conversation gemini(AccountOf(Provider::google), {}, "");
    gemini.AddToolResults({ { "", "page", "ok", false, "" } });
    EXPECT_EQ(Value::Dump(gemini.messages), R"([{"role":"user","parts":[{"functionResponse":{"name":"page","response":{"result":"ok"}}}]}])");
}

TEST(Conversation, OpenAiSendsOnlyWhatIsNewWithTheLastAnswersId)
{
    Conversation conversation(AccountOf(Provider::openai), { PageTool() }, "Be kind.");
    conversation.AddUserMessage("Hi");
    // A failed request leaves the pending items, so sending again repeats them.
    EXPECT_FALSE(conversation.ReadReply(503, "").ok);
    EXPECT_EQ(conversation.pending.items.size(), 1u);
    // The good answer does two things: it empties pending and stores "resp_1" for the next
    // request.
    Reply reply = conversation.ReadReply(200, R"({"id":"resp_1","status":"completed","output":[{"type":"function_call","call_id":"call_1","name":"page","arguments":"{}"}]})");
    ASSERT_TRUE(reply.ok);
    // The 503 above is counted along with this answer.
    EXPECT_EQ(conversation.replies, 2);
    conversation.AddToolResults({ { "call_1", "page", "Page 1", false, "" } });
    // Neither "Hi" nor the function call is repeated, as "previous_response_id" stands for both.
    // The instructions and the tools do go out again with each request.
    EXPECT_EQ(conversation.BuildRequest(false).body,
        R"({"model":"m1","instructions":"Be kind.","input":[{"type":"function_call_output","call_id":"call_1","output":"Page 1"}],"previous_response_id":"resp_1","store":true,"tools":[{"type":"function","name":"page","description":"Shows a page","parameters":{"type":"object","properties":{"n":{"type":"integer","default":1}},"required":["n"],"additionalProperties":false},"strict":false}]})");
}

TEST(Conversation, ProviderTurnsAreKeptWhole)
{
    // The Gemini thought part and its signature go back with the next request.
    Conversation gemini(AccountOf(Provider::google), {}, "");
    gemini.AddUserMessage("Hi");
    // The answer's role "x" is replaced by "model", while the parts stay as they came, members
    // this side has no use for included.
    ASSERT_TRUE(gemini.ReadReply(200, R"({"candidates":[{"content":{"role":"x","parts":[{"text":"t","thought":true,"thoughtSignature":"c2ln"},{"functionCall":{"name":"page","args":{}}}]}}]})").ok);
    // Index 0 is the user's "Hi", so the provider's turn is at 1.
    EXPECT_EQ(Value::Dump(gemini.messages.items[1]),
        R"({"role":"model","parts":[{"text":"t","thought":true,"thoughtSignature":"c2ln"},{"functionCall":{"name":"page","args":{}}}]})");
    // A chat message gets the assistant's role, whatever it said.
    Conversation local(AccountOf(Provider::local), {}, "");
    local.AddUserMessage("Hi");
    // "bot" must become "assistant", and "reasoning" must survive though it is no part of the
    // reply's text.
    ASSERT_TRUE(local.ReadReply(200, R"({"choices":[{"message":{"role":"bot","content":"x","reasoning":"r"}}]})").ok);
    EXPECT_EQ(Value::Dump(local.messages.items[1]), R"({"role":"assistant","content":"x","reasoning":"r"})");
    Conversation anthropic(AccountOf(Provider::anthropic), {}, "");
    anthropic.AddUserMessage("Hi");
    // The thinking block keeps its place before the text together with its signature. Rebuilding
    // the turn from the reply's text alone would lose both.
    ASSERT_TRUE(anthropic.ReadReply(200, R"({"content":[{"type":"thinking","thinking":"t","signature":"s"},{"type":"text","text":"x"}]})").ok);
    EXPECT_EQ(Value::Dump(anthropic.messages.items[1]),
        R"({"role":"assistant","content":[{"type":"thinking","thinking":"t","signature":"s"},{"type":"text","text":"x"}]})");
}

}
}
