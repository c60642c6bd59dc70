// The cloud voice services' synthesis requests (addresses, header order, bodies byte for
// byte), their replies read into sounds, the error sentences and the AWS time stamp.

#include "foundation/base64.h"
#include "foundation/wave.h"
#include "voice/cloud_speech.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

namespace {

using namespace qm::tts;
using Headers = std::vector<std::pair<std::string, std::string>>;

// Here the model comes before the region, so a case that sets only the region passes `{}` first.
// The key id is fixed because the Polly test looks for it inside the Authorization header.
VoiceAccount Account(Provider provider, std::string model = {}, std::string region = {})
{
    VoiceAccount account;
    account.name = "School";
    account.provider = provider;
    account.model = std::move(model);
    account.region = std::move(region);
    account.keyId = "AKIDEXAMPLEPOLLY";
    return account;
}

// A piece of JSON without braces or a leading comma, appended to the expected OpenAI bodies. It
// belongs to gpt-4o-mini-tts, whether named or used as the default; the tts-1-hd body has no such
// field.
constexpr const char* kInstructions =
    "\"instructions\":\"Speak clearly and warmly, at an even pace, like a friendly teacher showing someone a "
    "computer program.\"";

// Requests are compared as whole strings, so a change in field order, spacing or number format
// fails here even if the service would accept it. Nothing is sent; the replies are covered by
// separate tests.
TEST(SpeechRequest, BuildsEachServicesRequestByteForByte)
{
    struct Case {
        const char* what;
        // An empty model or region asks for the default: gpt-4o-mini-tts for OpenAI,
        // eleven_multilingual_v2 for ElevenLabs, uksouth for Azure.
        VoiceAccount account;
        // For Azure and Google the language is the part of the voice name before its second
        // hyphen: "en-US-JennyNeural" gives en-US. "Sonia's" has none, so en-GB is used. In
        // ElevenLabs' address the voice is a path segment, so a slash in it must become %2F or it
        // would split the path.
        const char* voice;
        // Escaping follows the body's format. JSON bodies escape quotes and keep UTF-8 as it is;
        // Azure's XML turns "&", "<" and the apostrophe into entities, the last because its
        // attributes are quoted with apostrophes.
        const char* text;
        // Each service gets the speed in its own form and range. OpenAI is held to 0.5 to 2, so
        // 3.0 becomes 2 and 0.2 becomes 0.5. Azure gets the difference from normal in percent: 1.5
        // gives +50%, 0.8 gives -20%. Google's field is left out at exactly 1, and NaN counts as
        // 1.
        double speed;
        std::string url;
        // A list of pairs and not a map, because the order in which the headers are sent is part
        // of what is checked.
        Headers headers;
        std::string body;
    } cases[] = {
        { "OpenAI with no model: the default model, and instructions", Account(Provider::OpenAi), "alloy", "Hello", 1.0,
            "https://api.openai.com/v1/audio/speech",
            { { "Authorization", "Bearer key-1" }, { "Content-Type", "application/json" } },
            std::string("{\"model\":\"gpt-4o-mini-tts\",\"voice\":\"alloy\",\"input\":\"Hello\",\"response_format\":"
                        "\"pcm\",\"speed\":1,")
                + kInstructions + "}" },
        { "OpenAI tts-1-hd sends no instructions; speed clamped to 2", Account(Provider::OpenAi, "tts-1-hd"), "nova",
            "Say \"hi\" \xE2\x80\x94 caf\xC3\xA9", 3.0, "https://api.openai.com/v1/audio/speech",
            { { "Authorization", "Bearer key-1" }, { "Content-Type", "application/json" } },
            "{\"model\":\"tts-1-hd\",\"voice\":\"nova\",\"input\":\"Say \\\"hi\\\" \xE2\x80\x94 caf\xC3\xA9\","
            "\"response_format\":\"pcm\",\"speed\":2}" },
        { "OpenAI below the lowest speed", Account(Provider::OpenAi, "gpt-4o-mini-tts"), "coral", "x", 0.2,
            "https://api.openai.com/v1/audio/speech",
            { { "Authorization", "Bearer key-1" }, { "Content-Type", "application/json" } },
            std::string("{\"model\":\"gpt-4o-mini-tts\",\"voice\":\"coral\",\"input\":\"x\",\"response_format\":"
                        "\"pcm\",\"speed\":0.5,")
                + kInstructions + "}" },
        { "ElevenLabs at speed 2 sends 1.2; a blank in the voice is %20", Account(Provider::ElevenLabs), "my voice 1",
            "Hello", 2.0, "https://api.elevenlabs.io/v1/text-to-speech/my%20voice%201?output_format=pcm_22050",
            { { "xi-api-key", "key-1" }, { "Content-Type", "application/json" } },
            "{\"text\":\"Hello\",\"model_id\":\"eleven_multilingual_v2\",\"voice_settings\":{\"speed\":1.2}}" },
        { "ElevenLabs at 0.6 sends 0.7; a slash is encoded", Account(Provider::ElevenLabs, "eleven_flash_v2_5"), "a/b",
            "Hi", 0.6, "https://api.elevenlabs.io/v1/text-to-speech/a%2Fb?output_format=pcm_22050",
            { { "xi-api-key", "key-1" }, { "Content-Type", "application/json" } },
            "{\"text\":\"Hi\",\"model_id\":\"eleven_flash_v2_5\",\"voice_settings\":{\"speed\":0.7}}" },
        { "Azure at 1.5, text escaped", Account(Provider::Azure), "en-GB-SoniaNeural", "A < B & C", 1.5,
            "https://uksouth.tts.speech.microsoft.com/cognitiveservices/v1",
            { { "Ocp-Apim-Subscription-Key", "key-1" }, { "Content-Type", "application/ssml+xml" },
                { "X-Microsoft-OutputFormat", "raw-24khz-16bit-mono-pcm" }, { "User-Agent", "Quillmark" } },
            "<speak version='1.0' xmlns='http://www.w3.org/2001/10/synthesis' xml:lang='en-GB'><voice "
            "name='en-GB-SoniaNeural'><prosody rate='+50%'>A &lt; B &amp; C</prosody></voice></speak>" },
        { "Azure in its own region at 0.8, a name without a second hyphen", Account(Provider::Azure, {}, "westeurope"),
            "Sonia's", "It's", 0.8, "https://westeurope.tts.speech.microsoft.com/cognitiveservices/v1",
            { { "Ocp-Apim-Subscription-Key", "key-1" }, { "Content-Type", "application/ssml+xml" },
                { "X-Microsoft-OutputFormat", "raw-24khz-16bit-mono-pcm" }, { "User-Agent", "Quillmark" } },
            "<speak version='1.0' xmlns='http://www.w3.org/2001/10/synthesis' xml:lang='en-GB'><voice "
            "name='Sonia&apos;s'><prosody rate='-20%'>It&apos;s</prosody></voice></speak>" },
        { "Azure at 1 is +0%", Account(Provider::Azure), "en-US-JennyNeural", "Hi", 1.0,
            "https://uksouth.tts.speech.microsoft.com/cognitiveservices/v1",
            { { "Ocp-Apim-Subscription-Key", "key-1" }, { "Content-Type", "application/ssml+xml" },
                { "X-Microsoft-OutputFormat", "raw-24khz-16bit-mono-pcm" }, { "User-Agent", "Quillmark" } },
            "<speak version='1.0' xmlns='http://www.w3.org/2001/10/synthesis' xml:lang='en-US'><voice "
            "name='en-US-JennyNeural'><prosody rate='+0%'>Hi</prosody></voice></speak>" },
        { "Google at exactly 1 has no speakingRate", Account(Provider::Google), "en-GB-Neural2-A", "Hello", 1.0,
            "https://texttospeech.googleapis.com/v1/text:synthesize",
            { { "X-Goog-Api-Key", "key-1" }, { "Content-Type", "application/json" } },
            "{\"input\":{\"text\":\"Hello\"},\"voice\":{\"languageCode\":\"en-GB\",\"name\":\"en-GB-Neural2-A\"},"
            "\"audioConfig\":{\"audioEncoding\":\"LINEAR16\",\"sampleRateHertz\":24000}}" },
        { "a speed that is no number is the normal speed", Account(Provider::Google), "en-GB-Neural2-A", "Hi",
            std::nan(""), "https://texttospeech.googleapis.com/v1/text:synthesize",
            { { "X-Goog-Api-Key", "key-1" }, { "Content-Type", "application/json" } },
            "{\"input\":{\"text\":\"Hi\"},\"voice\":{\"languageCode\":\"en-GB\",\"name\":\"en-GB-Neural2-A\"},"
            "\"audioConfig\":{\"audioEncoding\":\"LINEAR16\",\"sampleRateHertz\":24000}}" },
        { "Google at 1.25", Account(Provider::Google), "en-US-Neural2-C", "Hi", 1.25,
            "https://texttospeech.googleapis.com/v1/text:synthesize",
            { { "X-Goog-Api-Key", "key-1" }, { "Content-Type", "application/json" } },
            "{\"input\":{\"text\":\"Hi\"},\"voice\":{\"languageCode\":\"en-US\",\"name\":\"en-US-Neural2-C\"},"
            "\"audioConfig\":{\"audioEncoding\":\"LINEAR16\",\"sampleRateHertz\":24000,\"speakingRate\":1.25}}" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same stamp goes to every provider, yet none of the expected headers here contains
        // it: these services are given the key itself and no signature.
        const CloudRequest request = SpeechRequest(c.account, "key-1", c.voice, c.text, c.speed, "20261215T005312Z");
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.url, c.url);
        EXPECT_EQ(request.headers, c.headers);
        EXPECT_EQ(request.body, c.body);
    }
}

TEST(SpeechRequest, PollyTakesTheEngineFromTheNameAndSpeedsAsSsml)
{
    struct Case {
        // The name is split at its first "@": "Brian@neural@x" gives the voice Brian and the
        // engine "neural@x", passed on as it is. A name with no "@" gets the neural engine.
        const char* voice;
        const char* text;
        // At 1.0 the text goes out plain. At another speed it is wrapped in SSML with the rate as
        // a percentage, so 1.25 gives 125%, and 0.1 is first raised to 0.5 and gives 50%.
        double speed;
        // TextType has to agree with Text: "ssml" goes with the wrapped and XML-escaped form, as
        // "Fish &amp; chips" shows, and "text" with the bare one.
        std::string body;
    } cases[] = {
        { "Amy@standard", "Hello", 1.0,
            "{\"Engine\":\"standard\",\"OutputFormat\":\"pcm\",\"SampleRate\":\"16000\",\"Text\":\"Hello\","
            "\"TextType\":\"text\",\"VoiceId\":\"Amy\"}" },
        { "Amy", "Fish & chips", 1.25,
            "{\"Engine\":\"neural\",\"OutputFormat\":\"pcm\",\"SampleRate\":\"16000\",\"Text\":\"<speak><prosody "
            "rate='125%'>Fish &amp; chips</prosody></speak>\",\"TextType\":\"ssml\",\"VoiceId\":\"Amy\"}" },
        { "Brian@neural@x", "a", 0.1,
            "{\"Engine\":\"neural@x\",\"OutputFormat\":\"pcm\",\"SampleRate\":\"16000\",\"Text\":\"<speak><prosody "
            "rate='50%'>a</prosody></speak>\",\"TextType\":\"ssml\",\"VoiceId\":\"Brian\"}" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.voice);
        const CloudRequest request
            = SpeechRequest(Account(Provider::Polly), "secret/key", c.voice, c.text, c.speed, "20261215T005312Z");
        EXPECT_EQ(request.url, "https://polly.eu-west-2.amazonaws.com/v1/speech");
        EXPECT_EQ(request.body, c.body);
        // Fatal, because the lines below index the three headers.
        ASSERT_EQ(request.headers.size(), 3u);
        // The stamp sent must be the one that was signed, or the service would compute a different
        // signature.
        EXPECT_EQ(request.headers[0], (std::pair<std::string, std::string>("X-Amz-Date", "20261215T005312Z")));
        EXPECT_EQ(request.headers[1], (std::pair<std::string, std::string>("Content-Type", "application/json")));
        EXPECT_EQ(request.headers[2].first, "Authorization");
        // The scope takes only the day, the first 8 characters of the stamp, and then the region
        // and service. Host is among the signed headers although the request doesn't list it: the
        // HTTP client adds that header, and it must match the host in the address.
        const std::string lead = "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLEPOLLY/20261215/eu-west-2/polly/aws4_request, "
                                 "SignedHeaders=content-type;host;x-amz-date, Signature=";
        EXPECT_EQ(request.headers[2].second.substr(0, lead.size()), lead);
        // The signature's value is not compared here, only its length: an HMAC-SHA256 written in
        // hex is 64 characters. Exact values are checked in the SignV4 test.
        EXPECT_EQ(request.headers[2].second.size(), lead.size() + 64);
        // The key is never in the request itself.
        for (const auto& header : request.headers)
            EXPECT_EQ(header.second.find("secret"), std::string::npos);
    }
}

TEST(SpeechRequest, NoAddressForANonCloudAccountOrARegionThatIsNoHostLabel)
{
    struct Case {
        Provider provider;
        // The region becomes one label of the host name. A dot, slash or blank in it, or a hyphen
        // at its start, is refused; otherwise "eu-west-2.attacker.example" would lead to a host
        // outside the service's own domain.
        const char* region;
    } cases[] = {
        { Provider::Windows, "" },
        { Provider::Piper, "" },
        { Provider::Azure, "evil.example/#" },
        { Provider::Azure, "uk south" },
        { Provider::Polly, "eu-west-2.attacker.example" },
        { Provider::Polly, "-eu" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.region);
        const CloudRequest request = SpeechRequest(Account(c.provider, {}, c.region), "key-1", "v", "t", 1.0, "x");
        EXPECT_EQ(request.method, "POST");
        // An empty address is how the builder says that there is nothing to send. Headers and body
        // stay empty with it, so the key doesn't appear in a request that has no proper
        // destination.
        EXPECT_EQ(request.url, "");
        EXPECT_TRUE(request.headers.empty());
        EXPECT_EQ(request.body, "");
    }
    // A region that is a proper label goes straight into the origin, which has no path and no
    // slash at its end.
    EXPECT_EQ(ServiceOrigin(Account(Provider::Polly, {}, "us-east-1")), "https://polly.us-east-1.amazonaws.com");
}

// Takes ints so that values such as 0xFF can be listed without a narrowing error. It appends byte
// by byte because sample data holds zeros, at which a string built from a plain literal would
// stop.
std::string Bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int value : values)
        out.push_back(static_cast<char>(value));
    return out;
}

TEST(ReadSpeechReply, ReadsRawPcmAtEachServicesRate)
{
    struct Case {
        Provider provider;
        // Raw PCM has no header, so the rate can only come from knowing the provider.
        int rate;
    } cases[] = {
        { Provider::OpenAi, 24000 },
        { Provider::ElevenLabs, 22050 },
        { Provider::Azure, 24000 },
        { Provider::Polly, 16000 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ProviderId(c.provider));
        qm::audio::Wave wave;
        std::string error;
        // Low byte first, signed; the last odd byte is left out.
        ASSERT_TRUE(ReadSpeechReply(Account(c.provider), 200, Bytes({ 1, 0, 0xFF, 0x7F, 0, 0x80, 0xFF, 0xFF, 9 }),
            wave, error))
            << error;
        EXPECT_EQ(wave.rate, c.rate);
        // Traced in pairs: 1, 0 gives 1; 0xFF, 0x7F gives 0x7FFF or 32767; 0, 0x80 gives 0x8000,
        // which as a signed value is -32768; 0xFF, 0xFF gives -1. The ninth byte has no partner.
        EXPECT_EQ(wave.samples, (std::vector<std::int16_t> { 1, 32767, -32768, -1 }));
    }
    qm::audio::Wave wave;
    std::string error;
    ASSERT_TRUE(ReadSpeechReply(Account(Provider::OpenAi), 200, "abcde", wave, error));
    // Five bytes make two whole samples, and the fifth byte is dropped without an error.
    EXPECT_EQ(wave.samples.size(), 2u);
    // A single byte makes no sample at all, and that counts as a failure even with status 200.
    EXPECT_FALSE(ReadSpeechReply(Account(Provider::OpenAi), 200, "a", wave, error));
    EXPECT_EQ(error, "The voice service sent no sound.");
    // `wave` still held the two samples of the call before, so this shows that a failing read
    // clears it.
    EXPECT_TRUE(wave.samples.empty());
}

TEST(ReadSpeechReply, ReadsGooglesWavOrBarePcmAndWordsFailures)
{
    qm::audio::Wave sound;
    // A rate other than 24000 on purpose: it shows that the rate is taken from the WAV header and
    // not from Google's default.
    sound.rate = 16000;
    sound.samples = { 100, -200, 300 };
    const std::string wav = qm::audio::WriteWav(sound);
    // Four bytes, so two samples. They don't begin with "RIFF" and are therefore read as bare PCM.
    const std::string pcm = Bytes({ 0x10, 0, 0x20, 0 });

    struct Case {
        const char* what;
        int status;
        std::string body;
        bool ok;
        // Failing cases expect 0 here and for the samples: an unusable reply must not leave a
        // half-filled sound.
        int rate;
        size_t samples;
        // Failures are worded by the step that went wrong. A reply that isn't JSON or can't be
        // decoded has "no sound in it", while valid JSON without the field counts as an empty
        // sound. Data that starts with "RIFF" but isn't a proper WAV file gets the WAV reader's
        // message and is not played as PCM noise.
        std::string error;
    } cases[] = {
        { "a WAV file at its own rate", 200, "{\"audioContent\":\"" + qm::Base64Encode(wav) + "\"}", true, 16000, 3, "" },
        { "bare PCM at 24000 Hz", 200, "{\"audioContent\":\"" + qm::Base64Encode(pcm) + "\"}", true, 24000, 2, "" },
        { "not JSON", 200, "RIFF", false, 0, 0, "Google's reply had no sound in it." },
        { "bad base64", 200, "{\"audioContent\":\"@@@@\"}", false, 0, 0, "Google's reply had no sound in it." },
        { "no audioContent", 200, "{}", false, 0, 0, "The voice service sent no sound." },
        { "a broken WAV file", 200, "{\"audioContent\":\"" + qm::Base64Encode("RIFF1234AVI LIST") + "\"}", false, 0, 0,
            "not a WAV file" },
        { "an error status", 403, "{\"error\":{\"code\":403,\"message\":\"denied\"}}", false, 0, 0,
            "The key wasn't accepted (check it, and that the account can use speech): denied" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qm::audio::Wave wave;
        std::string error;
        EXPECT_EQ(ReadSpeechReply(Account(Provider::Google), c.status, c.body, wave, error), c.ok);
        EXPECT_EQ(wave.rate, c.rate);
        EXPECT_EQ(wave.samples.size(), c.samples);
        EXPECT_EQ(error, c.error);
    }
    qm::audio::Wave wave;
    std::string error;
    // Even a good status and a usable body are refused for a provider that is not a cloud service.
    EXPECT_FALSE(ReadSpeechReply(Account(Provider::Windows), 200, "abcd", wave, error));
    EXPECT_EQ(error, "Not a cloud voice.");
}

TEST(ServiceError, LeadsWithTheStatusAndAddsTheServicesDetail)
{
    // Built to show the order of cutting and trimming. The first 200 bytes are 2 blanks and 198
    // x's, and trimming then leaves the 198 x's. Trimming first would have let two of the y's in.
    const std::string longBody = "  " + std::string(198, 'x') + "yyyy" + std::string(96, 'z');
    const std::string key = "The key wasn't accepted (check it, and that the account can use speech)";
    struct Case {
        // The status picks the opening words: 401 and 403 blame the key, 429 the account's limit,
        // 0 says that no reply came, and the others here just quote the number.
        int status;
        // The detail is looked for under "error" before "message" and "detail", with names matched
        // in any case. A field may be a string or an object with a "message" inside. An empty
        // string, a bare number or an object without a message is passed over. When nothing is
        // found, or the body is not an object, the body itself is quoted.
        std::string body;
        // A colon and the detail follow only when there is some detail: an empty body, or one of
        // nothing but white space, ends the sentence after the opening words.
        std::string sentence;
    } cases[] = {
        { 401, "{\"detail\":{\"status\":\"invalid_api_key\",\"message\":\"Invalid API key\"}}", key + ": Invalid API key" },
        { 500, longBody, "The voice service said 500: " + std::string(198, 'x') },
        { 429, "", "The account is over its limit or out of credit" },
        { 0, "", "No reply" },
        { 403, "{\"message\":\"denied\"}", key + ": denied" },
        { 400, "{\"error\":{\"message\":\"first\"},\"message\":\"second\"}", "The voice service said 400: first" },
        { 400, "{\"error\":{\"code\":5},\"message\":\"goes on\"}", "The voice service said 400: goes on" },
        { 400, "{\"error\":\"plain\",\"detail\":\"later\"}", "The voice service said 400: plain" },
        { 400, "{\"ERROR\":\"any case\"}", "The voice service said 400: any case" },
        { 400, "{\"Message\":\"capital\"}", "The voice service said 400: capital" },
        { 400, "{\"error\":{\"message\":42}}", "The voice service said 400: 42" },
        { 400, "{\"error\":{\"message\":null},\"message\":\"later\"}", "The voice service said 400: null" },
        { 400, "{\"error\":{\"message\":\"\"},\"detail\":{\"message\":true}}", "The voice service said 400: true" },
        { 400, "{\"error\":{\"message\":{\"a\":[1, 2]}}}", "The voice service said 400: {\"a\":[1,2]}" },
        { 400, "{\"error\":5,\"detail\":\"numbers are passed over\"}", "The voice service said 400: numbers are passed over" },
        { 400, "{\"error\":\"\"}", "The voice service said 400: {\"error\":\"\"}" },
        { 502, "[\"not an object\"]", "The voice service said 502: [\"not an object\"]" },
        { 503, " \r\n\t", "The voice service said 503" },
        // A character that the 200th byte would split is left out whole.
        { 500, std::string(199, 'x') + "\xC3\xA9 and more", "The voice service said 500: " + std::string(199, 'x') },
        { 500, std::string(198, 'x') + "\xC3\xA9 and more", "The voice service said 500: " + std::string(198, 'x') + "\xC3\xA9" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The two last rows sit on either side of the limit: 198 x's and a two-byte letter make
        // exactly 200 bytes and are kept whole, while after 199 x's the letter would end at byte
        // 201 and is dropped.
        EXPECT_EQ(ServiceError(c.status, c.body), c.sentence);
    }
}

TEST(AmzDate, WritesUtcAsAwsDoes)
{
    // The argument is in seconds since the start of 1970, and the result is in UTC whatever the
    // computer's time zone is.
    EXPECT_EQ(AmzDateAt(1797295992), "20261215T005312Z");
    EXPECT_EQ(AmzDateAt(0), "19700101T000000Z");
    // The leap day of 2000, a century year that does have one.
    EXPECT_EQ(AmzDateAt(951782400), "20000229T000000Z");
    // The clock's own stamp lies between the stamps of the seconds around it.
    const std::string before = AmzDateAt(std::time(nullptr));
    // Must be taken between the other two stamps. The comparison allows for the second changing in
    // the meantime, where a test for equality would sometimes fail.
    const std::string now = AmzDate();
    const std::string after = AmzDateAt(std::time(nullptr));
    // Eight digits for the day, "T", six for the time and "Z".
    EXPECT_EQ(now.size(), 16u);
    // Comparing the strings is enough to compare the times, because the fields have fixed widths
    // and run from year down to second.
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}

// The whole header value is compared, so a slip in any step of the signing changes the signature
// and fails the test. The second call also gives its query with Version ahead of Action, although
// signing needs the parameters sorted, so the function must put them in order itself.
TEST(SignV4, GivesThePublishedExamplesSignatures)
{
    // Both calls share this secret, the region and the day; the service name differs, and since it
    // enters the derived signing key, each service gets signatures of its own.
    const std::string secret = "wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY";
    // The stamp is passed twice, as the X-Amz-Date header and as the last argument, and both must
    // be the same moment. The empty body is hashed too, as an empty string.
    EXPECT_EQ(SignV4("GET", "/", "", { { "Host", "example.amazonaws.com" }, { "X-Amz-Date", "20150830T123600Z" } }, "",
                  "AKIDEXAMPLE", secret, "us-east-1", "service", "20150830T123600Z"),
        "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/service/aws4_request, SignedHeaders=host;x-amz-date, "
        "Signature=5fa00fa31553b73ebf1942676e86291e8372ff2a2260956d9b8aae1d763fbf31");
    // Headers in any order and case, values trimmed at their ends; an empty path is "/".
    EXPECT_EQ(SignV4("GET", "", "Version=2010-05-08&Action=ListUsers",
                  { { "X-Amz-Date", "20150830T123600Z" }, { "host", " iam.amazonaws.com\t" },
                      { "Content-Type", "application/x-www-form-urlencoded; charset=utf-8\r\n" } },
                  "", "AKIDEXAMPLE", secret, "us-east-1", "iam", "20150830T123600Z"),
        "AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20150830/us-east-1/iam/aws4_request, "
        "SignedHeaders=content-type;host;x-amz-date, "
        "Signature=5d672d79c15b13162d9279b0855cfba6789a8edb4c82c400e06b5924a6f2b5d7");
}

}
