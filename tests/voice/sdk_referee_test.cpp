// A voice service's own client library (from npm, run by tests/fixtures/voice_sdk_client.js)
// as the referee of our synthesis request: it makes the same synthesis against the stand-in
// voice services, which records both requests; the addresses must be the same, the bodies
// must hold the same members with the same values, ours must send every header name the
// client's sends among those that carry meaning, and the client must accept the stand-in's
// reply as ours does.

#include "foundation/json.h"
#include "foundation/text.h"
#include "platform/http_client.h"
#include "support/run_tool.h"
#include "voice/cloud_speech.h"
#include "voice/voice_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

using namespace qm::tts;
using qm::json::Value;
using qm::test::VoiceServer;

std::vector<std::string> Members(const Value& object)
{
    std::vector<std::string> keys = object.keys;
    std::sort(keys.begin(), keys.end());
    return keys;
}

bool HasHeader(const Value& names, std::string_view name)
{
    return std::any_of(names.items.begin(), names.items.end(),
        [&](const Value& item) { return qm::EqualsIgnoringCase(item.text, name); });
}

// Sends `request` with our HTTP client, then has the `kind` client make its synthesis
// (`call`, in its own terms, signed in with `clientKey`) in an environment of its own, and
// compares the two requests the stand-in received. `headers` are the header names that say
// what the request is and who may make it; the clients' own telemetry ("x-stainless-...",
// "x-fern-...", "amz-sdk-...") and transport headers are their business.
void CompareWithClient(VoiceServer& server, const CloudRequest& request, const char* kind, const std::string& clientKey,
    const Value& call, const char* host, std::initializer_list<const char*> headers)
{
    ASSERT_TRUE(server.Reset());

    // Ours.
    qm::platform::HttpTransfer transfer;
    transfer.method = request.method;
    transfer.url = request.url;
    transfer.body = request.body;
    transfer.headers = request.headers;
    transfer.timeout_ms = qm::test::kWaitLimitMs;
    const qm::platform::HttpResult result = qm::platform::HttpSend(transfer);
    ASSERT_EQ(result.status, 200) << result.error << result.body;

    // The client's.
    const qm::test::ToolResult run = qm::test::RunTool({ "/usr/bin/env", "-i", "PATH=/usr/bin:/bin",
        "NODE_EXTRA_CA_CERTS=" + server.CaFile().string(), "node", std::string(QM_FIXTURES_DIR) + "/voice_sdk_client.js",
        std::string(QM_SOURCE_DIR) + "/build/npm", kind, std::to_string(server.Port()), clientKey, Value::Dump(call) });
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const size_t open = run.output.rfind("\n{");
    Value read;
    ASSERT_TRUE(qm::json::Parse(run.output.substr(open == std::string::npos ? 0 : open + 1), read)) << run.output;
    EXPECT_EQ(read.GetInt("bytes", -1), static_cast<long long>(result.body.size())) << run.output;

    const Value log = server.Log();
    ASSERT_EQ(log.items.size(), 2u);
    const Value& ours = log.items[0];
    const Value& theirs = log.items[1];
    EXPECT_EQ(ours.Get("host").text, host);
    EXPECT_EQ(theirs.Get("host").text, host);
    EXPECT_EQ(theirs.Get("method").text, ours.Get("method").text);
    EXPECT_EQ(theirs.Get("path").text, ours.Get("path").text);
    EXPECT_EQ(theirs.Get("query").text, ours.Get("query").text);
    EXPECT_EQ(ours.Get("key_ok").text, "true");
    EXPECT_EQ(theirs.Get("key_ok").text, "true");
    Value ourBody, theirBody;
    ASSERT_TRUE(qm::json::Parse(ours.Get("body").text, ourBody)) << ours.Get("body").text;
    ASSERT_TRUE(qm::json::Parse(theirs.Get("body").text, theirBody)) << theirs.Get("body").text;
    EXPECT_EQ(Members(ourBody), Members(theirBody));
    for (const std::string& name : ourBody.keys)
        EXPECT_EQ(Value::Dump(ourBody.Get(name)), Value::Dump(theirBody.Get(name))) << name;
    for (const char* name : headers) {
        EXPECT_TRUE(HasHeader(theirs.Get("headers"), name)) << name;
        EXPECT_TRUE(HasHeader(ours.Get("headers"), name)) << name;
    }
}

TEST(SdkReferee, OpenAisClientMakesTheSameSynthesis)
{
    VoiceServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;

    struct Case {
        const char* model;
        const char* voice;
        const char* text;
        double speed;
        const char* instructions; // what the client is asked to send, if anything
    } cases[] = {
        { "", "coral", "Hello from the class, caf\xC3\xA9 \"quoted\".", 1.0,
            "Speak clearly and warmly, at an even pace, like a friendly teacher showing someone a computer program." },
        { "tts-1-hd", "nova", "Older model, faster.", 1.5, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice);
        VoiceAccount account;
        account.name = "School";
        account.provider = Provider::OpenAi;
        account.model = c.model;
        Value params = Value::MakeObject()
                           .Set("model", Value::MakeString(*c.model ? c.model : "gpt-4o-mini-tts"))
                           .Set("voice", Value::MakeString(c.voice))
                           .Set("input", Value::MakeString(c.text))
                           .Set("response_format", Value::MakeString("pcm"))
                           .Set("speed", Value::MakeNumber(c.speed));
        if (c.instructions)
            params.Set("instructions", Value::MakeString(c.instructions));
        CompareWithClient(server, SpeechRequest(account, VoiceServer::kOpenAiKey, c.voice, c.text, c.speed, ""),
            "openai", VoiceServer::kOpenAiKey, params, "api.openai.com", { "Authorization", "Content-Type" });
    }
}

TEST(SdkReferee, ElevenLabsClientMakesTheSameSynthesis)
{
    VoiceServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;

    struct Case {
        const char* model;
        const char* voice; // also the voice id in the client's call, which puts it in the path
        const char* text;
        double speed;
        const char* clientModel;
        double clientSpeed; // the service takes 0.7 to 1.2
    } cases[] = {
        { "", "JBFqnCBsd6RMkjVDRZzb", "Good morning, caf\xC3\xA9 \"quoted\" & more.", 1.0, "eleven_multilingual_v2", 1.0 },
        { "eleven_turbo_v2_5", "my voice 1", "A blank in the voice id, slower.", 0.6, "eleven_turbo_v2_5", 0.7 },
        { "", "21m00Tcm4TlvDq8ikWAM", "Faster than the service goes.", 2.0, "eleven_multilingual_v2", 1.2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice);
        VoiceAccount account;
        account.name = "School";
        account.provider = Provider::ElevenLabs;
        account.model = c.model;
        const Value call = Value::MakeObject()
                               .Set("voice_id", Value::MakeString(c.voice))
                               .Set("request", Value::MakeObject()
                                                   .Set("text", Value::MakeString(c.text))
                                                   .Set("modelId", Value::MakeString(c.clientModel))
                                                   .Set("outputFormat", Value::MakeString("pcm_22050"))
                                                   .Set("voiceSettings", Value::MakeObject().Set("speed",
                                                                             Value::MakeNumber(c.clientSpeed))));
        CompareWithClient(server, SpeechRequest(account, VoiceServer::kElevenLabsKey, c.voice, c.text, c.speed, ""),
            "elevenlabs", VoiceServer::kElevenLabsKey, call, "api.elevenlabs.io", { "xi-api-key", "Content-Type" });
    }
}

TEST(SdkReferee, PollysClientMakesTheSameSynthesis)
{
    VoiceServer server;
    std::string error;
    ASSERT_TRUE(server.Start(error)) << error;

    // The client signs with its own clock and over more headers than ours; the stand-in
    // checks each signature with botocore over the headers it names.
    struct Case {
        const char* region; // empty: the account's default
        const char* voice;  // ours, with "@engine" when it isn't neural
        const char* text;
        double speed;
        const char* host;
        const char* clientVoice;
        const char* clientEngine;
        const char* clientText; // speeds other than 1 go as SSML
        const char* clientTextType;
    } cases[] = {
        { "", "Amy", "Plain text, caf\xC3\xA9.", 1.0, "polly.eu-west-2.amazonaws.com", "Amy", "neural",
            "Plain text, caf\xC3\xA9.", "text" },
        { "us-east-1", "Raveena@standard", "Tom & Jerry <loud>", 1.25, "polly.us-east-1.amazonaws.com", "Raveena",
            "standard", "<speak><prosody rate='125%'>Tom &amp; Jerry &lt;loud&gt;</prosody></speak>", "ssml" },
        { "", "Joanna", "Slower \"please\".", 0.8, "polly.eu-west-2.amazonaws.com", "Joanna", "neural",
            "<speak><prosody rate='80%'>Slower &quot;please&quot;.</prosody></speak>", "ssml" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice);
        VoiceAccount account;
        account.name = "School";
        account.provider = Provider::Polly;
        account.region = c.region;
        account.keyId = VoiceServer::kPollyKeyId;
        const Value call = Value::MakeObject()
                               .Set("region", Value::MakeString(*c.region ? c.region : "eu-west-2"))
                               .Set("input", Value::MakeObject()
                                                 .Set("Engine", Value::MakeString(c.clientEngine))
                                                 .Set("OutputFormat", Value::MakeString("pcm"))
                                                 .Set("SampleRate", Value::MakeString("16000"))
                                                 .Set("Text", Value::MakeString(c.clientText))
                                                 .Set("TextType", Value::MakeString(c.clientTextType))
                                                 .Set("VoiceId", Value::MakeString(c.clientVoice)));
        CompareWithClient(server,
            SpeechRequest(account, VoiceServer::kPollySecret, c.voice, c.text, c.speed, AmzDate()), "polly",
            std::string(VoiceServer::kPollyKeyId) + ":" + VoiceServer::kPollySecret, call, c.host,
            { "Authorization", "X-Amz-Date", "Content-Type" });
    }
}

}
