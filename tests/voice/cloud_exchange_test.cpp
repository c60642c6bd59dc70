// Real exchanges with the stand-in voice services over HTTPS: each built request is sent by
// the program's HTTP client under the service's real host name, and its reply read as the
// program reads it: speech, voice lists, and each service's errors.

#include "foundation/json.h"
#include "foundation/text.h"
#include "platform/http_client.h"
#include "voice/cloud_speech.h"
#include "voice/voice_accounts.h"
#include "voice/voice_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace qm::tts;
using qm::test::VoiceServer;

// Region comes before model in this helper, so a case that sets only the model passes `{}` first,
// as the tts-1 case does. An empty region leaves the program to use its default, which the tests
// below expect to be uksouth for Azure and eu-west-2 for Polly. The key id is filled in for every
// provider.
VoiceAccount Account(Provider provider, std::string region = {}, std::string model = {})
{
    VoiceAccount account;
    account.name = "School";
    account.provider = provider;
    account.region = std::move(region);
    account.model = std::move(model);
    account.keyId = VoiceServer::kPollyKeyId;
    return account;
}

// Gives the secret half of the credentials. For Polly the other half, the key id, travels in the
// account, so the two must belong together for a signature to be accepted. A provider with no case
// here gets an empty key.
std::string KeyOf(Provider provider)
{
    switch (provider) {
    case Provider::OpenAi: return VoiceServer::kOpenAiKey;
    case Provider::ElevenLabs: return VoiceServer::kElevenLabsKey;
    case Provider::Azure: return VoiceServer::kAzureKey;
    case Provider::Google: return VoiceServer::kGoogleKey;
    case Provider::Polly: return VoiceServer::kPollySecret;
    default: return {};
    }
}

// Copies method, address, headers and body across unchanged. That matters for Polly, whose
// signature covers the body and some headers: a byte altered here would turn a good request into a
// refused one. A transfer that gets no reply shows as status 0 with `error` set, so callers print
// `error` when the status is wrong.
qm::platform::HttpResult Send(const CloudRequest& request)
{
    qm::platform::HttpTransfer transfer;
    transfer.method = request.method;
    transfer.url = request.url;
    transfer.body = request.body;
    transfer.headers = request.headers;
    transfer.timeout_ms = qm::test::kWaitLimitMs;
    transfer.service = "voice service";
    return qm::platform::HttpSend(transfer);
}

// Whether `names` holds the request's header names in the request's order (the client adds
// Host, Accept and Content-Length among them).
bool InOrder(const qm::json::Value& names, const CloudRequest& request)
{
    // `at` only moves forward, so the request's names must turn up as a subsequence of `names`.
    // With Host, Content-Type, Accept, Authorization recorded and Content-Type, Authorization
    // requested, it goes from 0 to 2 and then to 4, and the result is true. Had Authorization been
    // recorded first, the search for it would run off the end.
    size_t at = 0;
    for (const auto& [name, value] : request.headers) {
        while (at < names.items.size() && !qm::EqualsIgnoringCase(names.items[at].text, name))
            ++at;
        if (at == names.items.size())
            return false;
        // Steps past the match, so a header name that the request holds twice must also be
        // recorded twice.
        ++at;
    }
    return true;
}

// Each test gets a server of its own, started before its body runs. The ASSERT in SetUp keeps the
// body from running when the start fails, so a test can take `server` to be listening.
class CloudExchange : public testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
    }

    VoiceServer server;
};

TEST_F(CloudExchange, EachServiceSpeaksUnderItsRealName)
{
    // One row is one full exchange: build, send, read the reply, then compare with what the server
    // recorded.
    struct Case {
        VoiceAccount account;
        const char* voice;
        // The expected sound length counts bytes, not letters: "Caf\xC3\xA9" shows four letters
        // but is 5 bytes long, so 100 samples must come back.
        const char* text;
        // Some speeds lie outside what a service is sent: ElevenLabs gets 1.2 for 2.0 and 0.7 for
        // 0.6. The number of samples expected is the same at any speed.
        double speed;
        // The host name the server must have seen. For Azure and Polly it contains the region, so
        // these rows also check the default region and an explicit one.
        const char* host;
        int rate;
    } cases[] = {
        { Account(Provider::OpenAi), "alloy", "Hello from the class.", 1.0, "api.openai.com", 24000 },
        { Account(Provider::OpenAi, {}, "tts-1"), "nova", "Caf\xC3\xA9", 1.5, "api.openai.com", 24000 },
        { Account(Provider::ElevenLabs), "JBFqnCBsd6RMkjVDRZzb", "Hello.", 2.0, "api.elevenlabs.io", 22050 },
        { Account(Provider::ElevenLabs), "my voice 1", "A blank in the name.", 0.6, "api.elevenlabs.io", 22050 },
        { Account(Provider::Azure), "en-GB-SoniaNeural", "Fish & chips <today>", 1.5,
            "uksouth.tts.speech.microsoft.com", 24000 },
        { Account(Provider::Azure, "westeurope"), "en-US-JennyNeural", "It's fine.", 0.8,
            "westeurope.tts.speech.microsoft.com", 24000 },
        { Account(Provider::Google), "en-GB-Neural2-A", "Hello.", 1.0, "texttospeech.googleapis.com", 24000 },
        { Account(Provider::Google), "en-US-Neural2-C", "Faster.", 1.25, "texttospeech.googleapis.com", 24000 },
        { Account(Provider::Polly), "Amy", "Plain text.", 1.0, "polly.eu-west-2.amazonaws.com", 16000 },
        { Account(Provider::Polly, "us-east-1"), "Raveena@standard", "Tom & Jerry \xE2\x80\x94 \"quick\"", 1.25,
            "polly.us-east-1.amazonaws.com", 16000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.voice);
        // Clears the record of the case before. Without it the check below for exactly one logged
        // request would fail from the second row on.
        ASSERT_TRUE(server.Reset());
        // The time stamp is taken afresh for each case, just before sending, because it becomes
        // part of Polly's signature.
        const CloudRequest request
            = SpeechRequest(c.account, KeyOf(c.account.provider), c.voice, c.text, c.speed, AmzDate());
        const qm::platform::HttpResult result = Send(request);
        // An ASSERT, since reading sound out of an error reply would only bury the real cause. The
        // message shows both the transfer's error and the service's own words.
        ASSERT_EQ(result.status, 200) << result.error << result.body;
        qm::audio::Wave wave;
        std::string error;
        ASSERT_TRUE(ReadSpeechReply(c.account, result.status, result.body, wave, error)) << error;
        EXPECT_EQ(wave.rate, c.rate);
        // The stand-in speaks 20 samples for each byte of the text it was given.
        EXPECT_EQ(wave.samples.size(), 20 * std::string(c.text).size());

        const qm::json::Value log = server.Log();
        // Must be fatal: the next line takes the first item. It also shows that the client sent
        // the request once, with no repeat.
        ASSERT_EQ(log.items.size(), 1u);
        const qm::json::Value& entry = log.items[0];
        EXPECT_EQ(entry.Get("host").text, c.host);
        EXPECT_EQ(entry.Get("key_ok").text, "true");
        EXPECT_TRUE(InOrder(entry.Get("headers"), request)) << qm::json::Value::Dump(entry.Get("headers"));
        // The body has to arrive byte for byte, including the UTF-8 letters and the escaped markup
        // characters.
        EXPECT_EQ(entry.Get("body").text, request.body);
    }
}

TEST_F(CloudExchange, GooglesBarePcmIsReadAt24000)
{
    // The script makes Google's reply carry samples with no WAV header, so the reader has no rate
    // in the data and must supply 24000 itself.
    ASSERT_TRUE(server.Script("[{\"service\":\"google\",\"pcm\":true}]"));
    const VoiceAccount account = Account(Provider::Google);
    // The stamp can be empty because Google's request carries the key in a header and has no date
    // in it.
    const qm::platform::HttpResult result
        = Send(SpeechRequest(account, VoiceServer::kGoogleKey, "en-GB-Neural2-B", "Bare.", 1.0, ""));
    ASSERT_EQ(result.status, 200) << result.error;
    qm::audio::Wave wave;
    std::string error;
    ASSERT_TRUE(ReadSpeechReply(account, result.status, result.body, wave, error)) << error;
    EXPECT_EQ(wave.rate, 24000);
    // "Bare." is 5 bytes, at 20 samples each.
    EXPECT_EQ(wave.samples.size(), 100u);
}

TEST_F(CloudExchange, EachServiceListsItsEnglishVoices)
{
    struct Case {
        VoiceAccount account;
        // Compared as a whole list, so the order counts as well as the names. "Raveena (standard)"
        // is a name for display; the id used for speaking is written differently.
        std::vector<std::string> names;
    } cases[] = {
        { Account(Provider::ElevenLabs), { "Aled", "George", "Adam", "Rachel" } },
        { Account(Provider::Azure), { "Ryan", "Sonia", "Jenny" } },
        { Account(Provider::Google), { "en-GB-Neural2-A", "en-GB-Neural2-B", "en-US-Neural2-C" } },
        { Account(Provider::Polly), { "Amy", "Raveena (standard)", "Joanna" } },
        { Account(Provider::Polly, "us-east-1"), { "Amy", "Raveena (standard)", "Joanna" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ProviderId(c.account.provider));
        // Polly's list request is signed like its speech request, hence the time stamp here too.
        const CloudRequest request = VoiceListRequest(c.account, KeyOf(c.account.provider), AmzDate());
        const qm::platform::HttpResult result = Send(request);
        ASSERT_EQ(result.status, 200) << result.error << result.body;
        std::vector<Voice> voices;
        std::string error;
        ASSERT_TRUE(ReadVoiceList(c.account, result.status, result.body, voices, error)) << error;
        // Gathers the names first, so that a mismatch prints both complete lists and not just the
        // first difference.
        std::vector<std::string> names;
        for (const Voice& voice : voices)
            names.push_back(voice.name);
        EXPECT_EQ(names, c.names);
    }
}

TEST_F(CloudExchange, AListedVoiceSpeaksWithTheEngineItHas)
{
    // Raveena has no neural engine: asked for as listed ("@standard") she speaks; asked for by
    // her bare id (neural) Polly refuses.
    const VoiceAccount account = Account(Provider::Polly);
    std::vector<Voice> voices;
    std::string error;
    const qm::platform::HttpResult list = Send(VoiceListRequest(account, VoiceServer::kPollySecret, AmzDate()));
    ASSERT_TRUE(ReadVoiceList(account, list.status, list.body, voices, error)) << error;
    // Looks the voice up by its displayed name, as a person choosing from the list would, and
    // takes the id from what the list gave.
    const auto raveena = std::find_if(voices.begin(), voices.end(), [](const Voice& v) { return v.name == "Raveena (standard)"; });
    // Fatal, because the next line reads through the iterator, which is not allowed at `end()`.
    ASSERT_NE(raveena, voices.end());
    // The listed id has to be parsed first: a speech request takes the `name` part, and that part
    // still carries the engine after the "@".
    const VoiceId id = ParseVoiceId(raveena->id);
    EXPECT_EQ(id.name, "Raveena@standard");

    qm::audio::Wave wave;
    qm::platform::HttpResult spoken = Send(SpeechRequest(account, VoiceServer::kPollySecret, id.name, "Hi", 1.0, AmzDate()));
    EXPECT_TRUE(ReadSpeechReply(account, spoken.status, spoken.body, wave, error)) << error;
    spoken = Send(SpeechRequest(account, VoiceServer::kPollySecret, "Raveena", "Hi", 1.0, AmzDate()));
    // `wave` and `error` are reused from the successful read, so this also needs the failing read
    // to write its own sentence into `error`.
    EXPECT_FALSE(ReadSpeechReply(account, spoken.status, spoken.body, wave, error));
    EXPECT_EQ(error, "The voice service said 400: This voice does not support the selected engine: neural");
}

TEST_F(CloudExchange, RefusedKeysAreWordedFromEachServicesOwnReply)
{
    const std::string refused = "The key wasn't accepted (check it, and that the account can use speech): ";
    // This account pairs the right secret with a key id the server doesn't know. It gives the same
    // status as a wrong secret but a different message, so both kinds of refusal are covered.
    VoiceAccount unknownKeyId = Account(Provider::Polly);
    unknownKeyId.keyId = "AKIDSOMEONEELSE";
    struct Case {
        VoiceAccount account;
        const char* voice;
        std::string key;
        // Google answers a bad key with 400, not 401 or 403. The sentence then starts with the
        // plain status wording, and only the service's own message tells that the key was at
        // fault.
        int status;
        std::string error;
    } cases[] = {
        { Account(Provider::OpenAi), "alloy", "wrong", 401, refused + "Incorrect API key provided." },
        { Account(Provider::ElevenLabs), "JBFqnCBsd6RMkjVDRZzb", "wrong", 401, refused + "Invalid API key" },
        { Account(Provider::Azure), "en-GB-SoniaNeural", "wrong", 401,
            refused + "Access denied due to invalid subscription key or wrong API endpoint." },
        { Account(Provider::Google), "en-GB-Neural2-A", "wrong", 400,
            "The voice service said 400: API key not valid. Please pass a valid API key." },
        { Account(Provider::Polly), "Amy", "wrong/secret", 403,
            refused + "The request signature we calculated does not match the signature you provided." },
        { unknownKeyId, "Amy", VoiceServer::kPollySecret, 403,
            refused + "The security token included in the request is invalid." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ProviderId(c.account.provider));
        const qm::platform::HttpResult result = Send(SpeechRequest(c.account, c.key, c.voice, "Hello", 1.0, AmzDate()));
        EXPECT_EQ(result.status, c.status);
        qm::audio::Wave wave;
        std::string error;
        EXPECT_FALSE(ReadSpeechReply(c.account, result.status, result.body, wave, error));
        EXPECT_EQ(error, c.error);
        // A refusal must leave no samples behind that could be played as speech.
        EXPECT_TRUE(wave.samples.empty());
    }
    // A voice list with a wrong key fails the same way.
    std::vector<Voice> voices;
    std::string error;
    const qm::platform::HttpResult list = Send(VoiceListRequest(Account(Provider::ElevenLabs), "wrong", ""));
    EXPECT_FALSE(ReadVoiceList(Account(Provider::ElevenLabs), list.status, list.body, voices, error));
    EXPECT_EQ(error, refused + "Invalid API key");
    // The stand-in's record of the requests holds none of the keys.
    const std::string log = qm::json::Value::Dump(server.Log());
    for (const char* key : { "test-openai-key", "test-elevenlabs-key", "test-azure-key", "test-google-key", "polly+secret" })
        EXPECT_EQ(log.find(key), std::string::npos) << key;
}

TEST_F(CloudExchange, APollyRequestChangedAfterSigningIsRefused)
{
    const VoiceAccount account = Account(Provider::Polly);
    // Both requests below share one stamp, so their refusals come from the changes made to them
    // and not from differing dates.
    const std::string date = AmzDate();
    CloudRequest request = SpeechRequest(account, VoiceServer::kPollySecret, "Amy", "Signed text.", 1.0, date);
    // Both words are 6 letters, so the body keeps its length and stays valid JSON; only its hash,
    // which the signature covers, no longer fits. `replace` would throw if "Signed" were not in
    // the body.
    request.body.replace(request.body.find("Signed"), 6, "Forged");
    qm::platform::HttpResult result = Send(request);
    EXPECT_EQ(result.status, 403);
    // Signed for another region: the scope doesn't match the host.
    CloudRequest moved = SpeechRequest(Account(Provider::Polly, "us-east-1"), VoiceServer::kPollySecret, "Amy", "x", 1.0, date);
    // Only the address changes. The Authorization header still names us-east-1 in its scope.
    moved.url = "https://polly.eu-west-2.amazonaws.com/v1/speech";
    result = Send(moved);
    EXPECT_EQ(result.status, 403);
}

TEST_F(CloudExchange, ScriptedErrorsComeInTheServicesShape)
{
    // Each entry is meant for one service. A "message" is wrapped in that service's own error
    // format, while a "body" is sent as it stands: Azure's has blanks before it and a line end
    // after it, which the expected sentence lacks.
    ASSERT_TRUE(server.Script("[{\"service\":\"openai\",\"status\":429,\"message\":\"You exceeded your current quota.\"},"
                              "{\"service\":\"azure\",\"status\":500,\"body\":\"  Internal server error\\r\\n\"},"
                              "{\"service\":\"google\",\"status\":503,\"message\":\"The service is unavailable.\"}]"));
    struct Case {
        VoiceAccount account;
        const char* voice;
        std::string error;
    } cases[] = {
        { Account(Provider::OpenAi), "alloy", "The account is over its limit or out of credit: You exceeded your current quota." },
        { Account(Provider::Azure), "en-GB-SoniaNeural", "The voice service said 500: Internal server error" },
        { Account(Provider::Google), "en-GB-Neural2-A", "The voice service said 503: The service is unavailable." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ProviderId(c.account.provider));
        const qm::platform::HttpResult result
            = Send(SpeechRequest(c.account, KeyOf(c.account.provider), c.voice, "Hello", 1.0, AmzDate()));
        qm::audio::Wave wave;
        std::string error;
        EXPECT_FALSE(ReadSpeechReply(c.account, result.status, result.body, wave, error));
        EXPECT_EQ(error, c.error);
    }
}

TEST_F(CloudExchange, OnlyConnectionsToThisComputerAreTaken)
{
    // 0.0.0.0 reaches this computer too, but isn't a loopback address: an entry that sends a
    // host there is passed over, and the request goes where its address says (the stand-in).
    const char* connections = std::getenv("QM_TEST_CONNECT_TO");
    // Fatal, since building a `std::string` from a null pointer is undefined.
    ASSERT_NE(connections, nullptr);
    // A copy is needed: `setenv` below may invalidate the pointer that `getenv` returned.
    const std::string saved = connections;
    const std::string port = std::to_string(server.Port());
    const std::string url = "https://127.0.0.1:" + port + "/control/log";
    // An entry reads host, port, target host, target port. This one would send the server's own
    // address to port 1, and it stands ahead of the saved entries, which stay in force.
    setenv("QM_TEST_CONNECT_TO", ("127.0.0.1:" + port + ":0.0.0.0:1," + saved).c_str(), 1);
    // Had the entry been followed, the connection would have gone to port 1 and not to the server,
    // so status 200 shows that it was passed over. The test relies on the variable being read
    // again for each request.
    const qm::platform::HttpResult passedOver = qm::platform::HttpGet(url, qm::test::kWaitLimitMs, {});
    // The same entry with a loopback target is taken, and nothing listens on its port 1.
    setenv("QM_TEST_CONNECT_TO", ("127.0.0.1:" + port + ":127.0.0.1:1," + saved).c_str(), 1);
    const qm::platform::HttpResult taken = qm::platform::HttpGet(url, qm::test::kWaitLimitMs, {});
    // Put back before the checks, because the variable belongs to the whole process and later
    // tests connect through it.
    setenv("QM_TEST_CONNECT_TO", saved.c_str(), 1);
    EXPECT_EQ(passedOver.status, 200) << passedOver.error;
    // Status 0 with an error text means that no HTTP reply came at all, as opposed to an error
    // status from a server.
    EXPECT_EQ(taken.status, 0);
    EXPECT_FALSE(taken.error.empty());
}

}
