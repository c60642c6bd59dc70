// Our side of the four wire forms through the real transfer against the stand-in AI providers
// (tests/fixtures/ai_server.py), over HTTP and HTTPS.
#include "ai/ai_conversation.h"
#include "ai/ai_error_text.h"
#include "ai/model_list.h"

#include "app/automation.h"
#include "platform/http_client.h"
#include "support/ai_server.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm::ai {
namespace {

using test::AiServer;

constexpr Provider kKinds[] = { Provider::anthropic, Provider::openai, Provider::google, Provider::local };

// Pictures are told apart by size alone, since the server's log gives width and height, so a test
// with two pictures must give them different sizes. The buffer has four bytes for each pixel and
// no padding, hence the row length of width * 4.
std::string SmallPng(int width, int height)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * height * 4);
    // Gives varied bytes that are the same on each run. The cast keeps the low eight bits: at i =
    // 37 the product 259 becomes 3.
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<unsigned char>(i * 7);
    return EncodePng(pixels.data(), width, height, width * 4);
}

// Passes the built call on unchanged, so what the server logs is what the conversation made. When
// no answer arrives the result has status 0 and the reason in error.
platform::HttpResult Send(const HttpCall& call)
{
    platform::HttpTransfer transfer;
    transfer.method = call.method;
    transfer.url = call.url;
    transfer.body = call.body;
    transfer.headers = call.headers;
    transfer.service = "AI provider";
    return platform::HttpSend(transfer);
}

// One server serves the whole suite, as starting it for each test would be slow, and SetUp clears
// what the last test left in it. A test that stops the server must start it again before it ends.
class AiProvidersTest : public ::testing::Test {
protected:
    // Start comes first because CaFile is asked of the running server. Handing that file to the
    // HTTP client is what lets the https requests accept the server's certificate.
    static void SetUpTestSuite()
    {
        server = new AiServer;
        std::string error;
        ASSERT_TRUE(server->Start(true, error)) << error;
        platform::SetHttpExtraCaFile(server->CaFile());
    }
    // The extra CA is a setting of the whole process, so it is taken back before the server goes;
    // otherwise tests of later suites would still accept it.
    static void TearDownTestSuite()
    {
        platform::SetHttpExtraCaFile({});
        delete server;
        server = nullptr;
    }
    // A fatal failure here makes GoogleTest skip the test's body, so no test runs against leftover
    // scripts or log entries.
    void SetUp() override { ASSERT_TRUE(server->Reset()); }

    static Account AccountFor(Provider kind, bool tls)
    {
        Account account;
        account.name = "Test";
        account.provider = kind;
        account.model = "m1";
        account.baseUrl = server->BaseUrl(kind, tls);
        return account;
    }

    // Builds, checks the address, adds the key and sends; then reads the answer.
    static Reply Exchange(Conversation& conversation, const std::string& key)
    {
        // A request is built afresh at each call, so a second Exchange on the same conversation
        // sends whatever was added since the first.
        HttpCall call = conversation.BuildRequest(false);
        std::string refusal;
        // Must be EXPECT: the ASSERT macros return without a value and can't be used in a function
        // that returns a Reply. The request therefore still goes out after a refusal.
        EXPECT_TRUE(CheckKeyAddress(conversation.account, &refusal)) << refusal;
        // The key goes into the finished call only. The conversation isn't given it, so it can't
        // end up in the stored turns.
        AuthHeader(conversation.account.provider, key, call);
        platform::HttpResult result = Send(call);
        // Without an answer ReadReply isn't called, so replies doesn't rise and the message stays
        // ready to be sent again.
        if (result.status == 0)
            return { false, "", {}, 0, 0, ErrorText(conversation.account.provider, 0, "", result.error), false };
        return conversation.ReadReply(result.status, result.body);
    }

    // Static because GoogleTest makes a new fixture object for each test, while the server has to
    // outlive them all.
    static AiServer* server;
};

AiServer* AiProvidersTest::server = nullptr;

// Plays a full round: a question with a picture, an answer that calls a tool, the tool's result
// with another picture, and a closing answer. The log then shows what really went over the wire.
TEST_F(AiProvidersTest, ToolRoundWithPicturesForEveryKindOverHttpAndHttps)
{
    const std::string page = SmallPng(6, 4);
    const std::string picture = SmallPng(3, 5);
    // The schema is parsed in a lambda called on the spot, so the tool can be built in one
    // expression and used for each kind and scheme.
    ToolSpec tool { "page_picture", "A picture of a page",
        [] {
            json::Value schema;
            EXPECT_TRUE(json::Parse(R"({"type":"object","properties":{"page":{"type":"integer","default":1}},"required":["page"]})", schema));
            return schema;
        }() };
    for (bool tls : { false, true }) {
        for (Provider kind : kKinds) {
            SCOPED_TRACE(std::string(ProviderJsonName(kind)) + (tls ? " https" : " http"));
            // SetUp runs once for the test, not for each turn of the loop. Without this the log
            // would hold more than the two entries expected below.
            ASSERT_TRUE(server->Reset());
            // The replies are used up in order, one for each request: the first asks for the tool,
            // the second ends the round.
            ASSERT_TRUE(server->Script(R"([{"reply":{"text":"Looking.","tool_calls":[{"name":"page_picture","arguments":{"page":2}}],"usage":{"in":11,"out":3}}},
                {"reply":{"text":"It is a report.","usage":{"in":40,"out":6}}}])"));
            Conversation conversation(AccountFor(kind, tls), { tool }, "You help teachers.");
            conversation.AddUserMessage("What is on this page?", page);
            Reply first = Exchange(conversation, AiServer::KeyOf(kind));
            ASSERT_TRUE(first.ok) << first.error;
            EXPECT_EQ(first.text, "Looking.");
            // Fatal, because the checks below and the tool result further down read entry 0.
            ASSERT_EQ(first.toolCalls.size(), 1u);
            EXPECT_EQ(first.toolCalls[0].name, "page_picture");
            EXPECT_EQ(json::Value::Dump(first.toolCalls[0].arguments), R"({"page":2})");
            EXPECT_EQ(first.inputTokens, 11);
            EXPECT_EQ(first.outputTokens, 3);

            // The id is taken from the answer and not written out here, since the server chooses
            // it and the result must name the call it belongs to.
            conversation.AddToolResults({ { first.toolCalls[0].id, "page_picture", "Page 2", false, picture } });
            Reply second = Exchange(conversation, AiServer::KeyOf(kind));
            ASSERT_TRUE(second.ok) << second.error;
            EXPECT_EQ(second.text, "It is a report.");
            EXPECT_TRUE(second.toolCalls.empty());
            EXPECT_EQ(second.inputTokens, 40);
            EXPECT_EQ(conversation.replies, 2);

            json::Value log = server->Log();
            // Two entries mean that each Exchange sent one request, with no silent retry.
            ASSERT_EQ(log.items.size(), 2u);
            for (const json::Value& entry : log.items) {
                EXPECT_EQ(entry.Get("status").Text(), "200") << entry.Get("problem").Text();
                EXPECT_EQ(entry.Get("key_ok").Text(), "true");
                EXPECT_EQ(entry.Get("scheme").Text(), tls ? "https" : "http");
                EXPECT_EQ(entry.Get("kind").Text(), ProviderJsonName(kind));
                // A header that wasn't sent reads as empty text, so comparing with "" proves that
                // the other kinds don't carry it.
                EXPECT_EQ(entry.Get("headers").Get("anthropic-version").Text(), kind == Provider::anthropic ? "2023-06-01" : "");
            }
            // The first request carried the page; the second the tool's picture, and (for
            // every kind but openai, whose provider keeps the conversation) the page again.
            EXPECT_EQ(json::Value::Dump(log.items[0].Get("pictures")), R"([{"width":6,"height":4}])");
            EXPECT_EQ(json::Value::Dump(log.items[1].Get("pictures")),
                kind == Provider::openai ? R"([{"width":3,"height":5}])" : R"([{"width":6,"height":4},{"width":3,"height":5}])");
        }
    }
}

TEST_F(AiProvidersTest, UsageAndCutOffAsEachProviderReportsThem)
{
    // The script is the same for each kind, but the providers count differently. Anthropic reports
    // cached input apart, giving 3210, and Gemini reports thinking apart, giving 47. The other two
    // stay at 10 and 7, so nothing extra may be added for them.
    struct Case {
        Provider kind;
        std::int64_t in;
        std::int64_t out;
    } cases[] = {
        { Provider::anthropic, 10 + 200 + 3000, 7 }, // cache tokens added to what was sent
        { Provider::openai, 10, 7 },
        { Provider::google, 10, 7 + 40 },            // thinking counted with the answer
        { Provider::local, 10, 7 },
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(server->Script(R"([{"reply":{"text":"Cut","truncated":true,"thinking":"Hmm.","usage":{"in":10,"out":7,"cache_creation":200,"cache_read":3000,"thoughts":40}}}])"));
        Conversation conversation(AccountFor(c.kind, false), {}, "");
        conversation.AddUserMessage("Hi");
        Reply reply = Exchange(conversation, AiServer::KeyOf(c.kind));
        ASSERT_TRUE(reply.ok) << reply.error;
        EXPECT_EQ(reply.text, "Cut") << ProviderJsonName(c.kind); // thinking isn't part of it
        EXPECT_TRUE(reply.truncated);
        EXPECT_EQ(reply.inputTokens, c.in) << ProviderJsonName(c.kind);
        EXPECT_EQ(reply.outputTokens, c.out) << ProviderJsonName(c.kind);
    }
}

TEST_F(AiProvidersTest, TheLocalKindNeedsNoKey)
{
    Conversation conversation(AccountFor(Provider::local, false), {}, "");
    conversation.AddUserMessage("Hi");
    // An empty key must lead to no authorization header at all, rather than one with an empty
    // value.
    Reply reply = Exchange(conversation, "");
    ASSERT_TRUE(reply.ok) << reply.error;
    // No script was set after SetUp's Reset, so this is the server's own default reply.
    EXPECT_EQ(reply.text, "Hello from the stand-in.");
    EXPECT_FALSE(server->Log().items[0].Get("headers").Has("authorization"));
}

TEST_F(AiProvidersTest, ErrorsInEachProvidersShape)
{
    // The hints start with a space because they are appended straight after the full stop that
    // follows the status.
    struct Case {
        int status;
        const char* message;
        const char* hint;
    } cases[] = {
        { 400, "Unknown model m1", " Check the model's name." },
        { 429, "Rate limit reached", " Too many requests, or no credit left: wait a minute, or check the account's credit and limits." },
        { 500, "Internal error", " The provider is busy or having problems: try again shortly." },
        { 503, "Overloaded", " The provider is busy or having problems: try again shortly." },
    };
    for (Provider kind : kKinds) {
        for (const Case& c : cases) {
            // The message goes into the JSON without escaping, so texts added to the table must
            // not contain quotes or backslashes.
            ASSERT_TRUE(server->Script("[{\"status\":" + std::to_string(c.status) + ",\"message\":\"" + c.message + "\"}]"));
            Conversation conversation(AccountFor(kind, false), {}, "");
            conversation.AddUserMessage("Hi");
            Reply reply = Exchange(conversation, AiServer::KeyOf(kind));
            EXPECT_FALSE(reply.ok);
            EXPECT_EQ(reply.error, std::string(ProviderName(kind)) + " said: " + c.message + " (" + std::to_string(c.status) + ")." + c.hint);
            // The user's message waits in pending for openai and in messages for the rest. The sum
            // is 1 either way, which shows that a failure neither loses it nor adds a turn.
            EXPECT_EQ(conversation.messages.items.size() + conversation.pending.items.size(), 1u);
        }
        // An error object inside a 200 answer.
        ASSERT_TRUE(server->Script(R"([{"body":"{\"type\":\"error\",\"error\":{\"type\":\"overloaded_error\",\"message\":\"Try a smaller model\"}}"}])"));
        Conversation conversation(AccountFor(kind, false), {}, "");
        conversation.AddUserMessage("Hi");
        // The sentence says 400 although HTTP said 200: an answer with an error object is treated
        // as a bad request, and the word "model" in its message then picks the hint.
        EXPECT_EQ(Exchange(conversation, AiServer::KeyOf(kind)).error,
            std::string(ProviderName(kind)) + " said: Try a smaller model (400). Check the model's name.");
    }
}

// The message of a refused request comes partly from the provider's body, which is shown to the
// user, so the test looks for the key in the finished text.
TEST_F(AiProvidersTest, AWrongKeyIsRefusedAndNeverShown)
{
    const std::string wrongKey = "sk-wrong-0123456789abcdef";
    for (Provider kind : kKinds) {
        Conversation conversation(AccountFor(kind, true), {}, "");
        conversation.AddUserMessage("Hi");
        Reply reply = Exchange(conversation, wrongKey);
        EXPECT_FALSE(reply.ok);
        EXPECT_NE(reply.error.find(" (401). Check the key in View > AI assistants"), std::string::npos) << reply.error;
        EXPECT_EQ(reply.error.find(wrongKey), std::string::npos) << reply.error;
    }
}

TEST_F(AiProvidersTest, ModelListsOfEveryKind)
{
    // The openai and local lists name the same two models in opposite order: the first is sorted
    // newest first, the second left as the server gave it.
    struct Case {
        Provider kind;
        std::vector<std::string> names;
    } cases[] = {
        { Provider::anthropic, { "claude-sonnet-5-5", "claude-older-4" } },
        { Provider::openai, { "gpt-5.5", "gpt-5.4" } },
        { Provider::google, { "gemini-3.6-flash", "gemini-3.5-flash" } },
        { Provider::local, { "gpt-5.4", "gpt-5.5" } }, // a local server's own order
    };
    for (const Case& c : cases) {
        Account account = AccountFor(c.kind, true);
        // Adds a trailing slash, so the real request also shows that the path is joined without a
        // double one.
        account.baseUrl += "/";
        HttpCall call = ModelListCall(account);
        ASSERT_TRUE(CheckKeyAddress(account));
        AuthHeader(c.kind, AiServer::KeyOf(c.kind == Provider::local ? Provider::openai : c.kind), call);
        platform::HttpResult result = Send(call);
        ASSERT_EQ(result.status, 200) << result.body;
        EXPECT_EQ(ParseModelList(c.kind, result.body), c.names) << ProviderJsonName(c.kind);
    }
}

// A redirect never carries a key to another host, nor from https to plain http.
TEST_F(AiProvidersTest, RedirectsCarryNoKeyAway)
{
    const std::string elsewhere = server->Origin(false, "127.0.0.2");
    for (Provider kind : kKinds) {
        SCOPED_TRACE(std::string(ProviderJsonName(kind)));
        // The three header names in which a key can travel; openai and local share
        // "authorization". The check has to look for the one that this kind uses.
        const char* keyHeader = kind == Provider::anthropic ? "x-api-key"
            : kind == Provider::google                      ? "x-goog-api-key"
                                                            : "authorization";
        // A model list (a GET) redirected to another host arrives there without the key, and
        // that host's refusal is what the teacher reads.
        ASSERT_TRUE(server->Reset());
        Account account = AccountFor(kind, false);
        HttpCall list = ModelListCall(account);
        // Cutting off the origin leaves the path and query, such as "/v1/models?limit=1000" for
        // anthropic, so the redirect asks the other host for the same thing.
        std::string target = elsewhere + list.url.substr(server->Origin().size());
        ASSERT_TRUE(server->Script(R"([{"kind":"models","redirect":")" + target + R"(","code":302}])"));
        AuthHeader(kind, AiServer::KeyOf(kind), list);
        platform::HttpResult listed = Send(list);
        json::Value log = server->Log();
        // The first entry is the redirected request and the second its arrival at the other host,
        // so the GET was followed.
        ASSERT_EQ(log.items.size(), 2u);
        // Ten characters cover the address and its colon and leave out the port.
        EXPECT_EQ(log.items[1].Get("host").Text().substr(0, 10), "127.0.0.2:");
        EXPECT_FALSE(log.items[1].Get("headers").Has(keyHeader));
        // The local kind is left out because the server answers it without a key, so losing the
        // header doesn't lead to a 401 there.
        if (kind != Provider::local) {
            EXPECT_EQ(listed.status, 401);
            EXPECT_EQ(ErrorText(kind, listed.status, listed.body, "").find(AiServer::KeyOf(kind)), std::string::npos);
        }

        // A conversation's POST redirected elsewhere (307 keeps the body) isn't followed: the
        // redirect is the answer.
        ASSERT_TRUE(server->Reset());
        Conversation conversation(account, {}, "");
        conversation.AddUserMessage("Hi");
        // Building a request changes nothing in the conversation, so it can be built here just for
        // its path and again in Exchange. The path also serves the https case below.
        std::string path = conversation.BuildRequest(false).url.substr(server->Origin().size());
        ASSERT_TRUE(server->Script(R"([{"redirect":")" + elsewhere + path + R"(","code":307}])"));
        Reply reply = Exchange(conversation, AiServer::KeyOf(kind));
        EXPECT_FALSE(reply.ok);
        // With no message in the body the text falls back to "an error", and a 307 has no hint.
        EXPECT_EQ(reply.error, std::string(ProviderName(kind)) + " said: an error (307).");
        EXPECT_EQ(server->Log().items.size(), 1u);

        // From https to http on the same host: never followed.
        ASSERT_TRUE(server->Reset());
        Conversation secure(AccountFor(kind, true), {}, "");
        secure.AddUserMessage("Hi");
        ASSERT_TRUE(server->Script(R"([{"redirect":")" + server->Origin(false) + path + R"(","code":302}])"));
        EXPECT_FALSE(Exchange(secure, AiServer::KeyOf(kind)).ok);
        log = server->Log();
        // A second entry would mean that the question itself had gone out over plain http, even if
        // its key had been removed.
        ASSERT_EQ(log.items.size(), 1u);
        EXPECT_EQ(log.items[0].Get("scheme").Text(), "https");
    }
}

TEST_F(AiProvidersTest, NoAnswerAtAll)
{
    // The address is asked for while the server still runs; after the stop it points to a port
    // where nobody answers.
    Account account = AccountFor(Provider::local, false);
    server->Stop();
    Conversation conversation(account, {}, "");
    conversation.AddUserMessage("Hi");
    Reply reply = Exchange(conversation, "");
    EXPECT_FALSE(reply.ok);
    // Finding the text at position 0 makes this a "starts with" check. The reason in the middle
    // comes from the transfer and may differ between systems, so only the start and the closing
    // hint are compared.
    EXPECT_EQ(reply.error.rfind("Couldn't reach the local server: ", 0), 0u) << reply.error;
    EXPECT_NE(reply.error.find(". Check it's running and the address is right."), std::string::npos) << reply.error;
    std::string error;
    // The server is shared, so it has to run again for whichever test comes next, whose SetUp
    // would otherwise fail.
    ASSERT_TRUE(server->Start(true, error)) << error;
    // Set again after the restart, in the same order as in SetUpTestSuite, so that the client uses
    // the file of the server now running.
    platform::SetHttpExtraCaFile(server->CaFile());
}

}
}
