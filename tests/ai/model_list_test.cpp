/*
 * Covers the path from asking a provider for its models to the names a user can choose from, and
 * the sentences shown when a request fails. ModelListCall builds the GET, and ParseModelList reads
 * the answer, keeps chat models and orders them; IsChatModel and NaturalGreater are also tested
 * alone, as the filter and the ordering rest on such rules. ErrorText turns a status, a body and a
 * connection message into one text. All of it is strings in and strings out, with no network.
 */
#include "ai/ai_error_text.h"
#include "ai/model_list.h"

#include <gtest/gtest.h>

namespace qm::ai {
namespace {

using Names = std::vector<std::string>;

// Slashes at the end of the address are dropped before the path is added, so "/v1beta//" gives
// "/v1beta/models". An empty address for the local kind falls back to localhost on port 11434.
TEST(ModelList, CallPerKind)
{
    struct Case {
        Provider kind;
        const char* baseUrl;
        const char* url;
        bool versionHeader;
    } cases[] = {
        { Provider::anthropic, "http://127.0.0.1:9/", "http://127.0.0.1:9/v1/models?limit=1000", true },
        { Provider::google, "http://127.0.0.1:9/v1beta//", "http://127.0.0.1:9/v1beta/models?pageSize=1000", false },
        { Provider::openai, "http://127.0.0.1:9/v1", "http://127.0.0.1:9/v1/models", false },
        { Provider::local, "", "http://localhost:11434/v1/models", false },
    };
    for (const Case& c : cases) {
        Account account;
        account.provider = c.kind;
        account.baseUrl = c.baseUrl;
        HttpCall call = ModelListCall(account);
        EXPECT_EQ(call.method, "GET");
        EXPECT_EQ(call.url, c.url);
        EXPECT_TRUE(call.body.empty());
        // The whole header list is compared, so the call may hold nothing beyond the anthropic
        // version: no key, and no Content-Type on a request without a body.
        decltype(call.headers) headers;
        if (c.versionHeader)
            headers.emplace_back("anthropic-version", "2023-06-01");
        EXPECT_EQ(call.headers, headers);
    }
}

TEST(ModelList, ParsePerKind)
{
    // For google the "models/" prefix is cut off, and an entry must both list "generateContent"
    // and have a chat model's name: "gemini-embed" passes the first test and fails the second.
    // "gemini-10-flash" comes before "gemini-2.5-pro" because 10 is more than 2. Bodies that
    // aren't JSON or have the wrong shape give an empty list, not a failure.
    struct Case {
        Provider kind;
        const char* body;
        Names names;
    } cases[] = {
        // Newest "created" first; equal ones in descending natural order of their names;
        // embedding models left out.
        { Provider::openai,
            R"({"data":[{"id":"gpt-4","created":100},{"id":"gpt-9","created":300},{"id":"gpt-10","created":300},
                {"id":"text-Embed-3","created":900},{"id":"whisper-1","created":900}]})",
            { "gpt-10", "gpt-9", "gpt-4" } },
        { Provider::anthropic,
            R"({"data":[{"id":"claude-old","created_at":"2024-10-22T00:00:00Z"},
                {"id":"claude-new","created_at":"2026-02-01T00:00:00Z"},{"id":"claude-mid","created_at":"2025-06-01T00:00:00Z"}]})",
            { "claude-new", "claude-mid", "claude-old" } },
        { Provider::google,
            R"({"models":[{"name":"models/gemini-2.5-pro","supportedGenerationMethods":["generateContent"]},
                {"name":"models/gemini-10-flash","supportedGenerationMethods":["countTokens","generateContent"]},
                {"name":"models/text-embedding-004","supportedGenerationMethods":["embedContent"]},
                {"name":"models/gemini-embed","supportedGenerationMethods":["generateContent"]},
                {"name":"gemini-plain","supportedGenerationMethods":["generateContent"]},
                {"name":"models/aqa","supportedGenerationMethods":["generateAnswer"]}]})",
            { "gemini-plain", "gemini-10-flash", "gemini-2.5-pro" } },
        // A local server's own order, names in both lists once, at their first place.
        { Provider::local,
            R"({"data":[{"id":"zeta","created":1},{"id":"alpha","created":2}],
                "models":[{"name":"alpha","modified_at":"2026"},{"name":"mistral","modified_at":"2025"}]})",
            { "zeta", "alpha", "mistral" } },
        // No keys at all: the answer's order.
        { Provider::openai, R"({"data":[{"id":"b"},{"id":"a"},{"id":"c"}]})", { "b", "a", "c" } },
        { Provider::openai, "not JSON", {} },
        { Provider::google, R"({"models":"none"})", {} },
        { Provider::openai, R"([1,2])", {} },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseModelList(c.kind, c.body), c.names) << c.body;
}

// The name alone decides. Telltale words count anywhere in it and in any letter case, so
// "gpt-4o-AUDIO-preview" is refused although it starts like a chat model. An empty name is refused
// too.
TEST(ModelList, IsChatModel)
{
    for (const char* name : { "gpt-5.5", "claude-sonnet-5-5", "llama3.2", "gemini-3.6-flash" })
        EXPECT_TRUE(IsChatModel(name)) << name;
    for (const char* name : { "", "text-embedding-3", "tts-1", "whisper-1", "dall-e-3", "gpt-image-1",
             "gpt-4o-AUDIO-preview", "gpt-4o-transcribe", "omni-moderation", "gpt-realtime", "speech-x",
             "imagen-4", "veo-3", "aqa", "EMBED" })
        EXPECT_FALSE(IsChatModel(name)) << name;
}

// Runs of digits compare as numbers and the rest as text. It must be a strict order, false for
// equal texts, because sorting with a comparison that calls equal items greater is undefined.
TEST(ModelList, NaturalGreater)
{
    // The long runs rule out converting to an integer: 18446744073709551616 is 2 to the 64th and
    // would wrap to 0, placing it below 1. Leading zeros don't add value, so 25 zeros and a 1 is
    // less than 2; they only break a tie, as with "m007" and "m7".
    struct Case {
        const char* a;
        const char* b;
        bool greater;
    } cases[] = {
        { "m10", "m9", true },
        { "m9", "m10", false },
        { "2026-01-01", "2025-12-31", true },
        { "b", "a", true },
        { "a", "a", false },
        { "ab", "a", true },            // a text comes after ... the longer one first
        { "a", "ab", false },
        { "m007", "m7", true },         // leading zeros: the longer text first
        { "m7", "m007", false },
        // Runs longer than any machine number compare as the numbers they write.
        { "v99999999999999999999999", "v99999999999999999999998", true },
        { "v99999999999999999999998", "v99999999999999999999999", false },
        { "v100000000000000000000", "v99999999999999999999", true },
        { "v18446744073709551616", "v1", true },
        { "v00000000000000000000000001", "v2", false },
        { "", "", false },
        { "1", "", true },
    };
    for (const Case& c : cases)
        EXPECT_EQ(NaturalGreater(c.a, c.b), c.greater) << c.a << " / " << c.b;
}

// A sentence is made of the provider's name, its message, the status in brackets and, where one
// fits, a hint on what to do.
TEST(AiErrorText, Sentences)
{
    const std::string keyHint = "Check the key in View > AI assistants (it may be wrong, revoked, or not allowed this model).";
    const std::string busyHint = "The provider is busy or having problems: try again shortly.";
    // The connection text matters only for status 0, where the body is ignored; with a real status
    // it is the other way round. A full stop already ending "Stopped." isn't doubled. For a 400
    // the hint comes from the message's words in any letter case, and credit goes before model:
    // "credit balance is too low for this model" has both and gets the credit hint. Plain text of
    // 299 characters is still quoted, while the 413 of the long page are not.
    struct Case {
        Provider kind;
        int status;
        std::string body;
        const char* connection;
        std::string text;
    } cases[] = {
        { Provider::local, 0, "ignored", "Stopped.",
            "Couldn't reach the local server: Stopped. Check it's running and the address is right." },
        { Provider::openai, 0, "", "", "Couldn't reach OpenAI. Check the internet connection." },
        { Provider::anthropic, 0, "", "Timed out", "Couldn't reach Anthropic: Timed out. Check the internet connection." },
        { Provider::openai, 401, R"({"error":{"message":"Incorrect key"}})", "ignored",
            "OpenAI said: Incorrect key (401). " + keyHint },
        { Provider::anthropic, 403, R"({"type":"error","error":{"type":"permission_error","message":"No."}})", "",
            "Anthropic said: No. (403). " + keyHint },
        { Provider::google, 503, "", "", "Gemini said: an error (503). " + busyHint },
        { Provider::local, 502, "Bad gateway", "", "The local server said: Bad gateway (502). " + busyHint },
        { Provider::openai, 529, R"({"error":"overloaded"})", "", "OpenAI said: overloaded (529). " + busyHint },
        { Provider::openai, 500, R"({"message":"top-level"})", "", "OpenAI said: top-level (500). " + busyHint },
        { Provider::openai, 404, R"({"error":{"message":"no such model"}})", "",
            "OpenAI said: no such model (404). Check the model's name (Refresh models gives the ones this key can use) and the address." },
        { Provider::google, 402, "{}", "", "Gemini said: {} (402). The account has no credit left: add some with the provider." },
        { Provider::anthropic, 429, R"({"type":"error","error":{"message":"Slow down"}})", "",
            "Anthropic said: Slow down (429). Too many requests, or no credit left: wait a minute, or check the account's credit and limits." },
        { Provider::anthropic, 400, R"({"error":{"message":"Unknown Model: x"}})", "",
            "Anthropic said: Unknown Model: x (400). Check the model's name." },
        { Provider::anthropic, 400, R"({"error":{"message":"Your credit balance is too low for this model"}})", "",
            "Anthropic said: Your credit balance is too low for this model (400). Check the account's credit." },
        { Provider::google, 400, R"({"error":{"message":"Bad request"}})", "", "Gemini said: Bad request (400)." },
        { Provider::openai, 504, "Gateway time-out", "", "OpenAI said: Gateway time-out (504)." },
        // A long page that isn't JSON is left out.
        { Provider::openai, 502, "<html>" + std::string(400, 'x') + "</html>", "", "OpenAI said: an error (502). " + busyHint },
        { Provider::openai, 418, std::string(299, 'y'), "", "OpenAI said: " + std::string(299, 'y') + " (418)." },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorText(c.kind, c.status, c.body, c.connection), c.text) << c.status << " " << c.body;
}

}
}
