// The providers' own client libraries (from npm, run by tests/fixtures/ai_sdk_client.js) as
// referees: each holds the same conversation against the stand-in AI providers as ours does,
// reads the stand-in's answers without error, and sends bodies of the same member names and
// nesting as ours.
#include "ai/ai_conversation.h"
#include "ai/stream_reader.h"

#include "app/automation.h"
#include "foundation/files.h"
#include "platform/http_client.h"
#include "support/ai_server.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace qm::ai {
namespace {

using json::Value;
using test::AiServer;

// The member names and nesting of a value, its scalars by kind only: keys sorted, arrays
// element by element.
std::string Shape(const Value& value)
{
    // Recurses through objects and arrays and stops at scalars, whose values drop out:
    // {"b":1,"a":[true]} becomes {a:[bool],b:number}. Two bodies with the same names, nesting and
    // kinds therefore compare equal, whatever their texts say. Null comes out of the default
    // branch.
    switch (value.kind) {
    case json::KindObject: {
        std::vector<std::pair<std::string, std::string>> members;
        for (size_t i = 0; i < value.keys.size(); ++i)
            members.emplace_back(value.keys[i], Shape(value.values[i]));
        // JSON gives the order of an object's members no meaning, and two clients may write them
        // differently, so they are sorted before they are joined.
        std::sort(members.begin(), members.end());
        std::string text = "{";
        for (const auto& [key, shape] : members)
            text += (text.size() > 1 ? "," : "") + key + ":" + shape;
        return text + "}";
    }
    // Order and length count here, unlike in an object: [1,2] gives [number,number] and [1] gives
    // [number], so an element left out shows as a difference.
    case json::KindArray: {
        std::string text = "[";
        for (const Value& item : value.items)
            text += (text.size() > 1 ? "," : "") + Shape(item);
        return text + "]";
    }
    case json::KindString:
        return "string";
    case json::KindNumber:
        return "number";
    case json::KindBool:
        return "bool";
    default:
        return "null";
    }
}

// What the generateContent client adds of its own beyond the form we send, both optional
// there: an empty "generationConfig", and the role "user" of the system instruction.
Value WithoutClientExtras(Provider kind, Value body)
{
    // Bodies of the other kinds, and a body that is no object, go back as they came, so a
    // difference in them still reaches the comparison.
    if (kind != Provider::google || body.kind != json::KindObject)
        return body;
    Value kept = Value::MakeObject();
    for (size_t i = 0; i < body.keys.size(); ++i) {
        Value value = body.values[i];
        // A generationConfig with members in it is kept, so settings the client really sends are
        // still compared.
        if (body.keys[i] == "generationConfig" && value.kind == json::KindObject && value.keys.empty())
            continue;
        // FindExact gives a pointer, tested before its text is read. A role other than "user"
        // stays in place and so still counts as a difference.
        if (body.keys[i] == "systemInstruction" && value.FindExact("role") && value.FindExact("role")->text == "user") {
            Value instruction = Value::MakeObject();
            for (size_t j = 0; j < value.keys.size(); ++j) {
                if (value.keys[j] != "role")
                    instruction.Set(value.keys[j], value.values[j]);
            }
            value = std::move(instruction);
        }
        kept.Set(body.keys[i], std::move(value));
    }
    return kept;
}

// Four bytes a pixel and no padding, hence the row length of width * 4. The bytes climb in steps
// of 13 and wrap at 256 (byte 20 is 260, stored as 4), so the picture isn't one flat colour.
std::string Png(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 13);
    return EncodePng(pixels.data(), width, height, width * 4);
}

// Both runs make three requests and take these replies in order: the plain question, the question
// with a page, the tool's result. The usage numbers differ from reply to reply, so an answer read
// from the wrong one shows.
constexpr const char* kRules = R"([{"reply":{"text":"Plain.","usage":{"in":9,"out":2}}},
    {"reply":{"text":"Looking.","tool_calls":[{"name":"page_picture","arguments":{"page":2}}],"usage":{"in":30,"out":4}}},
    {"reply":{"text":"It is a report.","usage":{"in":50,"out":6}}}])";

class SdkRefereeTest : public ::testing::TestWithParam<Provider> {};

// The client library goes first and its log is set aside; then the server is reset and ours
// repeats the three requests. The two logs are compared at the end, request by request.
TEST_P(SdkRefereeTest, SameConversationAsTheProvidersOwnClient)
{
    const Provider kind = GetParam();
    AiServer server;
    std::string error;
    ASSERT_TRUE(server.Start(true, error)) << error;
    // The setting isn't tied to one transfer, so it's made before the first HttpSend and emptied
    // again on the test's last line.
    platform::SetHttpExtraCaFile(server.CaFile());
    test::TempDir folder;
    // Two sizes give two different pictures, so the one that goes with the question can't pass for
    // the one that goes with the tool's result.
    const std::string page = Png(8, 6);
    const std::string picture = Png(4, 3);
    ASSERT_TRUE(WriteFileAtomic(folder.Path() / "page.png", page));
    ASSERT_TRUE(WriteFileAtomic(folder.Path() / "picture.png", picture));
    const std::string base = server.BaseUrl(kind, true);
    const std::string key = AiServer::KeyOf(kind);

    // The client library's run, in an environment of its own so that nothing of this
    // process's (a key or an address in a provider's variables) reaches it.
    ASSERT_TRUE(server.Script(kRules));
    // Node reads NODE_EXTRA_CA_CERTS when it starts and accepts that authority besides its own, as
    // SetHttpExtraCaFile arranges for our client. PATH has to be given again after env -i so that
    // node is found.
    test::ToolResult run = test::RunTool({ "/usr/bin/env", "-i", "PATH=/usr/bin:/bin",
        "NODE_EXTRA_CA_CERTS=" + server.CaFile().string(), "node", std::string(QM_FIXTURES_DIR) + "/ai_sdk_client.js",
        std::string(QM_SOURCE_DIR) + "/build/npm", std::string(ProviderJsonName(kind)), base, key,
        (folder.Path() / "page.png").string(), (folder.Path() / "picture.png").string() });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Value read;
    // Parsing starts at the first brace, so lines printed ahead of the JSON do no harm as long as
    // they hold no brace themselves.
    ASSERT_TRUE(json::Parse(run.output.substr(run.output.find('{')), read)) << run.output;
    EXPECT_EQ(read.Get("plain").Get("text").Text(), "Plain.");
    EXPECT_EQ(Value::Dump(read.Get("plain").Get("usage")), "[9,2]");
    EXPECT_EQ(read.Get("first").Get("calls").items.size(), 1u);
    EXPECT_EQ(read.Get("first").Get("calls").items[0].Get("name").Text(), "page_picture");
    EXPECT_EQ(Value::Dump(read.Get("first").Get("calls").items[0].Get("arguments")), R"({"page":2})");
    EXPECT_EQ(read.Get("second").Get("text").Text(), "It is a report.");
    EXPECT_EQ(Value::Dump(read.Get("second").Get("usage")), "[50,6]");
    // Taken before the reset below, so that the two runs can be counted apart: three requests in
    // this log and three in ours.
    const Value theirs = server.Log();

    // Ours, the same conversation.
    ASSERT_TRUE(server.Reset());
    ASSERT_TRUE(server.Script(kRules));
    Account account;
    account.name = "Test";
    account.provider = kind;
    account.model = "m1";
    account.baseUrl = base;
    // Sends whatever the conversation holds at that moment and reads the answer back into the same
    // conversation, so the message or the tool results must be added before each call.
    auto exchange = [&](Conversation& conversation) {
        HttpCall call = conversation.BuildRequest(false);
        AuthHeader(kind, key, call);
        platform::HttpTransfer transfer;
        transfer.url = call.url;
        transfer.body = call.body;
        transfer.headers = call.headers;
        platform::HttpResult result = platform::HttpSend(transfer);
        return conversation.ReadReply(result.status, result.body);
    };
    Conversation plain(account, {}, "You help teachers.");
    plain.AddUserMessage("Hi");
    EXPECT_TRUE(exchange(plain).ok);
    Value schema;
    // The client library's script declares the tool on its own side. Shape compares member names,
    // so a member added to this schema has to be added there too.
    ASSERT_TRUE(json::Parse(R"({"type":"object","properties":{"page":{"type":"integer"}},"required":["page"]})", schema));
    Conversation tools(account, { { "page_picture", "A picture of a page", schema } }, "You help teachers.");
    tools.AddUserMessage("What is on this page?", page);
    Reply first = exchange(tools);
    ASSERT_TRUE(first.ok) << first.error;
    ASSERT_EQ(first.toolCalls.size(), 1u);
    // kRules gives the call no id, so the result has to carry the one found in the reply; that is
    // also why the first exchange must have succeeded by now.
    tools.AddToolResults({ { first.toolCalls[0].id, "page_picture", "Page 2", false, picture } });
    Reply second = exchange(tools);
    ASSERT_TRUE(second.ok) << second.error;
    const Value ours = server.Log();

    ASSERT_EQ(theirs.items.size(), 3u);
    ASSERT_EQ(ours.items.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(theirs.items[i].Get("status").Text(), "200") << theirs.items[i].Get("problem").Text();
        EXPECT_EQ(ours.items[i].Get("path").Text(), theirs.items[i].Get("path").Text());
        // Our body is compared as sent, without the filter: if ours began to send one of those
        // extras, the shapes would differ. Texts aren't compared here, a picture's data included,
        // which is why the logged pictures are compared in full below.
        EXPECT_EQ(Shape(ours.items[i].Get("body")), Shape(WithoutClientExtras(kind, theirs.items[i].Get("body"))))
            << "request " << i;
        EXPECT_EQ(Value::Dump(ours.items[i].Get("pictures")), Value::Dump(theirs.items[i].Get("pictures")));
    }
    platform::SetHttpExtraCaFile({});
}

// The client library's own streaming reader reads the stand-in's stream of an answer to the same
// text, tool calls and usage as the plain answer, and so does ours (the stream reader's body
// through ReadReply).
TEST_P(SdkRefereeTest, StreamedAnswerReadsAsThePlainOne)
{
    const Provider kind = GetParam();
    AiServer server;
    std::string error;
    ASSERT_TRUE(server.Start(true, error)) << error;
    platform::SetHttpExtraCaFile(server.CaFile());
    test::TempDir folder;
    const std::string page = Png(8, 6);
    ASSERT_TRUE(WriteFileAtomic(folder.Path() / "page.png", page));
    const std::string base = server.BaseUrl(kind, true);
    const std::string key = AiServer::KeyOf(kind);
    // The rule answers four requests and the test makes three: the library's plain one, its
    // streamed one and ours. No reset comes between them, so all three get the same reply.
    const std::string rules = R"([{"reply":{"text":"Looking at \"both\" pages.","tool_calls":[
        {"id":"call_a1","name":"page_picture","arguments":{"page":2}},
        {"id":"call_b2","name":"page_picture","arguments":{"page":3}}],"usage":{"in":30,"out":4}},
        "stream":{"interleave":true,"pieces":3},"times":4}])";
    ASSERT_TRUE(server.Script(rules));
    test::ToolResult run = test::RunTool({ "/usr/bin/env", "-i", "PATH=/usr/bin:/bin",
        "NODE_EXTRA_CA_CERTS=" + server.CaFile().string(), "node", std::string(QM_FIXTURES_DIR) + "/ai_sdk_client.js",
        std::string(QM_SOURCE_DIR) + "/build/npm", std::string(ProviderJsonName(kind)), base, key,
        (folder.Path() / "page.png").string(), (folder.Path() / "page.png").string(), "stream" });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    Value read;
    // The search runs from the end, so anything printed before the last object that opens with
    // "plain" is passed over.
    ASSERT_TRUE(json::Parse(run.output.substr(run.output.rfind("{\"plain\"")), read)) << run.output;
    const std::string plain = Value::Dump(read.Get("plain"));
    // Both answers are compared whole, as text. The expectations after this pin down what the
    // plain one holds, since two empty answers would match as well.
    EXPECT_EQ(Value::Dump(read.Get("streamed")), plain);
    EXPECT_EQ(read.Get("plain").Get("text").Text(), "Looking at \"both\" pages.");
    EXPECT_EQ(read.Get("plain").Get("calls").items.size(), 2u);
    EXPECT_EQ(Value::Dump(read.Get("plain").Get("usage")), "[30,4]");
    const Value log = server.Log();
    ASSERT_EQ(log.items.size(), 2u);
    // Shows that the library's second request really asked for a stream; otherwise two plain
    // answers would have been compared.
    EXPECT_EQ(log.items[1].Get("streamed").Text(), "true");

    // Ours, streamed, reads the same.
    Account account;
    account.name = "Test";
    account.provider = kind;
    account.model = "m1";
    account.baseUrl = base;
    Value schema;
    ASSERT_TRUE(json::Parse(R"({"type":"object","properties":{"page":{"type":"integer"}},"required":["page"]})", schema));
    Conversation conversation(account, { { "page_picture", "A picture of a page", schema } }, "You help teachers.");
    conversation.AddUserMessage("Hi");
    HttpCall call = conversation.BuildRequest(true);
    AuthHeader(kind, key, call);
    StreamReader reader(kind);
    platform::HttpTransfer transfer;
    transfer.url = call.url;
    transfer.body = call.body;
    transfer.headers = call.headers;
    // The reader takes the bytes as they arrive, and its verdict on each chunk is handed back to
    // HttpSend. The body therefore comes from the reader afterwards, not from the result.
    transfer.sink = [&](const char* bytes, uint64_t count) { return reader.Feed(bytes, count); };
    platform::HttpResult result = platform::HttpSend(transfer);
    ASSERT_EQ(result.status, 200) << result.error;
    Reply reply = conversation.ReadReply(result.status, reader.FinalBody());
    ASSERT_TRUE(reply.ok) << reply.error;
    EXPECT_EQ(reply.text, read.Get("plain").Get("text").Text());
    // Holds because the scripted reply has neither thinking nor a signature, which the live text
    // leaves out.
    EXPECT_EQ(reader.liveText, reply.text);
    ASSERT_EQ(reply.toolCalls.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const Value& theirs = read.Get("plain").Get("calls").items[i];
        EXPECT_EQ(reply.toolCalls[i].id, theirs.Get("id").Text());
        EXPECT_EQ(reply.toolCalls[i].name, theirs.Get("name").Text());
        EXPECT_EQ(Value::Dump(reply.toolCalls[i].arguments), Value::Dump(theirs.Get("arguments")));
    }
    EXPECT_EQ(reply.inputTokens, 30);
    EXPECT_EQ(reply.outputTokens, 4);
    platform::SetHttpExtraCaFile({});
}

// GoogleTest takes these names into the test names, so they must be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, SdkRefereeTest,
    ::testing::Values(Provider::anthropic, Provider::openai, Provider::google, Provider::local),
    [](const ::testing::TestParamInfo<Provider>& info) { return std::string(ProviderJsonName(info.param)); });

}
}
