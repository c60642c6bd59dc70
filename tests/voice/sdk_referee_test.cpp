// A voice service's own client library (from npm, run by tests/fixtures/voice_sdk_client.js)
// as the referee of our synthesis request: it makes the same synthesis against the stand-in
// voice services, which records both requests; the bodies must hold the same members with the
// same values, ours must send every header name the client's sends among those that carry
// meaning, and the client must accept the stand-in's reply as ours does.

#include "foundation/json.h"
#include "foundation/text.h"
#include "platform/http_client.h"
#include "support/run_tool.h"
#include "voice/cloud_speech.h"
#include "voice/voice_server.h"

#include <gtest/gtest.h>

#include <algorithm>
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
        ASSERT_TRUE(server.Reset());
        VoiceAccount account;
        account.name = "School";
        account.provider = Provider::OpenAi;
        account.model = c.model;
        const CloudRequest request = SpeechRequest(account, VoiceServer::kOpenAiKey, c.voice, c.text, c.speed, "");

        // Ours.
        qm::platform::HttpTransfer transfer;
        transfer.method = request.method;
        transfer.url = request.url;
        transfer.body = request.body;
        transfer.headers = request.headers;
        transfer.timeout_ms = qm::test::kWaitLimitMs;
        const qm::platform::HttpResult result = qm::platform::HttpSend(transfer);
        ASSERT_EQ(result.status, 200) << result.error << result.body;

        // The client's, asked for the same synthesis in its own terms, in an environment of
        // its own.
        Value params = Value::MakeObject()
                           .Set("model", Value::MakeString(*c.model ? c.model : "gpt-4o-mini-tts"))
                           .Set("voice", Value::MakeString(c.voice))
                           .Set("input", Value::MakeString(c.text))
                           .Set("response_format", Value::MakeString("pcm"))
                           .Set("speed", Value::MakeNumber(c.speed));
        if (c.instructions)
            params.Set("instructions", Value::MakeString(c.instructions));
        const qm::test::ToolResult run = qm::test::RunTool({ "/usr/bin/env", "-i", "PATH=/usr/bin:/bin",
            "NODE_EXTRA_CA_CERTS=" + server.CaFile().string(), "node",
            std::string(QM_FIXTURES_DIR) + "/voice_sdk_client.js", std::string(QM_SOURCE_DIR) + "/build/npm", "openai",
            std::to_string(server.Port()), VoiceServer::kOpenAiKey, Value::Dump(params) });
        ASSERT_EQ(run.exitCode, 0) << run.output;
        Value read;
        ASSERT_TRUE(qm::json::Parse(run.output.substr(run.output.find('{')), read)) << run.output;
        EXPECT_EQ(read.GetInt("bytes", -1), static_cast<long long>(result.body.size()));

        const Value log = server.Log();
        ASSERT_EQ(log.items.size(), 2u);
        const Value& ours = log.items[0];
        const Value& theirs = log.items[1];
        EXPECT_EQ(theirs.Get("host").text, "api.openai.com");
        EXPECT_EQ(theirs.Get("path").text, ours.Get("path").text);
        EXPECT_EQ(theirs.Get("key_ok").text, "true");
        Value ourBody, theirBody;
        ASSERT_TRUE(qm::json::Parse(ours.Get("body").text, ourBody));
        ASSERT_TRUE(qm::json::Parse(theirs.Get("body").text, theirBody));
        EXPECT_EQ(Members(ourBody), Members(theirBody));
        for (const std::string& name : ourBody.keys)
            EXPECT_EQ(Value::Dump(ourBody.Get(name)), Value::Dump(theirBody.Get(name))) << name;
        // What says what the request is and who may make it; the client's own telemetry
        // ("x-stainless-...") and transport headers are its business.
        for (const char* name : { "Authorization", "Content-Type" }) {
            EXPECT_TRUE(HasHeader(theirs.Get("headers"), name)) << name;
            EXPECT_TRUE(HasHeader(ours.Get("headers"), name)) << name;
        }
    }
}

}
