// Voice ids, providers, the order of voice lists, clip names and the text encoders.

#include "support/run_tool.h"
#include "voice/voice_id.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace qm::tts;

// Checks the pure helpers that turn providers, voice ids, accounts and text into strings and back,
// mainly by looping over tables of inputs with their expected results. Formatting and parsing are
// checked against each other on the same rows, and clip names against an outside program,
// sha256sum, rather than against stored digests. The traces name the failing row, since the
// assertions sit in shared loops. The tests share no state, so they can run in any order.
TEST(Providers, HaveTheirIdsAndNames)
{
    struct Case {
        int value;
        const char* id;
        const char* name;
    } cases[] = {
        { 0, "windows", "espeak-ng" },
        { 1, "piper", "Piper" },
        { 2, "kokoro", "Kokoro" },
        { 3, "openai", "OpenAI" },
        { 4, "elevenlabs", "ElevenLabs" },
        { 5, "azure", "Azure AI Speech" },
        { 6, "google", "Google Cloud" },
        { 7, "polly", "Amazon Polly" },
        { 8, "windows", "espeak-ng" },
        { -1, "windows", "espeak-ng" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The values 8 and -1 lie outside the named providers and must fall back to the id and
        // name of provider 0.
        EXPECT_STREQ(ProviderId(Provider(c.value)), c.id);
        EXPECT_STREQ(ProviderName(Provider(c.value)), c.name);
        // The expectation rests on the number alone: 0 to 2 run locally, and anything above 2
        // counts as cloud, so 8 gives true here and -1 gives false.
        EXPECT_EQ(IsCloud(Provider(c.value)), c.value > 2);
    }
}

TEST(Providers, AreFoundByIdWhateverTheCase)
{
    // Case is ignored, but the whole text must match: "openai " with its trailing space is not
    // trimmed and is not found.
    struct Case {
        const char* text;
        bool found;
        Provider provider;
    } cases[] = {
        { "windows", true, Provider::Windows },
        { "WINDOWS", true, Provider::Windows },
        { "OpenAI", true, Provider::OpenAi },
        { "ElevenLabs", true, Provider::ElevenLabs },
        { "polly", true, Provider::Polly },
        { "", false, Provider::Windows },
        { "openai ", false, Provider::Windows },
        { "xyz", false, Provider::Windows },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Provider provider = Provider::Windows;
        EXPECT_EQ(ProviderFromId(c.text, provider), c.found);
        // The provider is compared only after a successful lookup, so what a failed one leaves in
        // the variable is not pinned down.
        if (c.found)
            EXPECT_EQ(provider, c.provider);
    }
}

TEST(VoiceIds, ParseAsTheirProvidersSay)
{
    // A known prefix is cut off whatever its case; otherwise the whole text, colon included,
    // becomes a Windows name, and that holds for "windows:" too. Only cloud ids split off an
    // account, at the last slash: "openai:a/b/c" gives account "a/b" and name "c", while
    // "piper:a/b" keeps "a/b" as its name.
    struct Case {
        const char* text;
        Provider provider;
        const char* account;
        const char* name;
    } cases[] = {
        { "gmw/en-GB-x-rp", Provider::Windows, "", "gmw/en-GB-x-rp" },
        { "windows:Hazel", Provider::Windows, "", "windows:Hazel" },
        { "test:tones", Provider::Windows, "", "test:tones" },
        { "xyz:abc", Provider::Windows, "", "xyz:abc" },
        { "", Provider::Windows, "", "" },
        { "OpenAI:Work/alloy", Provider::OpenAi, "Work", "alloy" },
        { "openai:alloy", Provider::OpenAi, "", "alloy" },
        { "openai:a/b/c", Provider::OpenAi, "a/b", "c" },
        { "openai:/alloy", Provider::OpenAi, "", "alloy" },
        { "polly:My account/Amy:x", Provider::Polly, "My account", "Amy:x" },
        { "piper:en_GB-cori-high", Provider::Piper, "", "en_GB-cori-high" },
        { "kokoro:10", Provider::Kokoro, "", "10" },
        { "piper:a/b", Provider::Piper, "", "a/b" },
        { "kokoro:", Provider::Kokoro, "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const VoiceId id = ParseVoiceId(c.text);
        EXPECT_EQ(id.provider, c.provider);
        EXPECT_EQ(id.account, c.account);
        EXPECT_EQ(id.name, c.name);
    }
}

TEST(VoiceIds, FormatAndParseBack)
{
    // A cloud id is written with its slash even when the account is empty, as in "openai:/alloy".
    // The shorter "openai:alloy" parses to the same id but would not format back to the same text,
    // so it has no row here.
    struct Case {
        VoiceId id;
        const char* text;
    } cases[] = {
        { { Provider::Windows, "", "gmw/en-US" }, "gmw/en-US" },
        { { Provider::Piper, "", "en_GB-alba-medium" }, "piper:en_GB-alba-medium" },
        { { Provider::Kokoro, "", "7" }, "kokoro:7" },
        { { Provider::OpenAi, "My account", "alloy" }, "openai:My account/alloy" },
        { { Provider::OpenAi, "", "alloy" }, "openai:/alloy" },
        { { Provider::Azure, "a/b", "en-GB-SoniaNeural" }, "azure:a/b/en-GB-SoniaNeural" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FormatVoiceId(c.id), c.text);
        EXPECT_EQ(ParseVoiceId(c.text), c.id);
    }
}

TEST(VoiceAccounts, FallBackToTheServicesDefaults)
{
    // A value set in the account wins over the default. Google has neither a default model nor a
    // default region, so both stay empty.
    struct Case {
        Provider provider;
        const char* model;
        const char* region;
        const char* effectiveModel;
        const char* effectiveRegion;
    } cases[] = {
        { Provider::OpenAi, "", "", "gpt-4o-mini-tts", "" },
        { Provider::OpenAi, "tts-1", "", "tts-1", "" },
        { Provider::ElevenLabs, "", "", "eleven_multilingual_v2", "" },
        { Provider::Azure, "", "", "", "uksouth" },
        { Provider::Azure, "", "westeurope", "", "westeurope" },
        { Provider::Polly, "", "", "", "eu-west-2" },
        { Provider::Google, "", "", "", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.provider));
        VoiceAccount account;
        account.provider = c.provider;
        account.model = c.model;
        account.region = c.region;
        EXPECT_EQ(EffectiveModel(account), c.effectiveModel);
        EXPECT_EQ(EffectiveRegion(account), c.effectiveRegion);
    }
}

TEST(VoiceAccounts, MakeCloudVoicesWithTheirNote)
{
    VoiceAccount account;
    account.name = "Work";
    account.provider = Provider::Azure;
    EXPECT_EQ(MakeCloudVoice(account, "en-GB-SoniaNeural", "Sonia", "en-GB", "Neural"),
        (Voice { "azure:Work/en-GB-SoniaNeural", "Sonia", "en-GB", "Work, Neural" }));
    // With an empty last argument the note is the account name alone, without a trailing ", ".
    EXPECT_EQ(MakeCloudVoice(account, "x", "X", "", "").note, "Work");
}

TEST(Voices, EnglishIsEnWhateverTheCase)
{
    // Only the first two letters count, so "eng" passes, while "e" is too short and "fr-en" has
    // its "en" in the wrong place.
    for (const char* tag : { "en", "en-GB", "EN-us", "eng" })
        EXPECT_TRUE(IsEnglish(tag)) << tag;
    for (const char* tag : { "", "e", "de-DE", "fr-en" })
        EXPECT_FALSE(IsEnglish(tag)) << tag;
}

TEST(Voices, SortBritishFirstThenByLanguageThenName)
{
    std::vector<Voice> voices = {
        { "1", "Zed", "en-US", "" },
        { "2", "Amy", "en-gb", "" },
        { "3", "Bob", "en-AU", "" },
        { "4", "Cat", "en-GB", "" },
        { "5", "Abe", "en-US", "" },
        { "6", "Ann", "", "" },
        { "7", "Amy", "en-GB", "" },
    };
    std::stable_sort(voices.begin(), voices.end(), VoiceBefore);
    std::vector<std::string> order;
    for (const Voice& v : voices)
        order.push_back(v.id);
    // Both British spellings come first, but by language "en-GB" before "en-gb"; then a voice
    // without a language, and the others by language and name.
    EXPECT_EQ(order, (std::vector<std::string> { "7", "4", "2", "6", "3", "5", "1" }));
    // A voice must not sort before itself: the standard sorts need a strict ordering, and a
    // comparison that returned true for equals would make their behaviour undefined.
    EXPECT_FALSE(VoiceBefore(voices[0], voices[0]));
}

TEST(ClipNames, AreTheSha256OfTheirLinesAsSha256sumGives)
{
    // The digits are the speed in hundredths, rounded: 1.004 becomes 100, 1.006 becomes 101 and
    // -0.5 becomes -50. The 0.005 row is half a hundredth and must give 1, not 0.
    struct Case {
        const char* engine;
        const char* voice;
        double speed;
        const char* text;
        const char* digits;
    } cases[] = {
        { "sapi", "gmw/en-GB-x-rp", 1.0, "Click Save.", "100" },
        { "sapi", "gmw/en-GB-x-rp", 1.004, "Click Save.", "100" },
        { "sapi", "gmw/en-GB-x-rp", 1.006, "Click Save.", "101" },
        { "piper", "piper:en_GB-alba-medium", 1.25, "Two\nlines and caf\xC3\xA9", "125" },
        { "openai", "openai:/alloy", -0.5, "", "-50" },
        { "kokoro", "kokoro:3", 0.005, "x", "1" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        // The text goes last and gets no line end after it, so its own line breaks, as in
        // "Two\nlines", cannot shift the fields before it. Changing the order or the separators
        // changes the resulting names.
        const std::string lines = std::string(c.engine) + "\n" + c.voice + "\n" + c.digits + "\n" + c.text;
        const qm::test::ToolResult sum = qm::test::RunTool({ "sha256sum" }, lines);
        ASSERT_EQ(sum.exitCode, 0) << sum.output;
        const std::string name = ClipName(c.engine, c.voice, c.speed, c.text);
        EXPECT_EQ(name.size(), 32u);
        // sha256sum prints 64 lower-case hex digits before the file name; a clip name is the first
        // 32 of them, which is 128 bits of the digest.
        EXPECT_EQ(name, sum.output.substr(0, 32));
    }
    // Speeds that round to the same hundredth share one clip name, and those that don't must
    // differ.
    EXPECT_EQ(ClipName("sapi", "v", 1.0, "t"), ClipName("sapi", "v", 1.004, "t"));
    EXPECT_NE(ClipName("sapi", "v", 1.0, "t"), ClipName("sapi", "v", 1.006, "t"));
}

TEST(Encoders, HexPercentAndXml)
{
    EXPECT_EQ(ToHex(""), "");
    // The length of 6 is given because the bytes start with a zero, where a plain C string would
    // end. Bytes from 0x80 up must still give exactly two digits each, even where char is signed.
    EXPECT_EQ(ToHex(std::string("\x00\x01\x7f\x80\xab\xff", 6)), "00017f80abff");

    // The flag affects only "/". Non-ASCII text is encoded byte by byte, so the two UTF-8 bytes of
    // "é" become "%C3%A9", with upper-case digits, unlike those of ToHex.
    struct Url {
        const char* text;
        bool keepSlash;
        const char* encoded;
    } urls[] = {
        { "a b/c", false, "a%20b%2Fc" },
        { "a b/c", true, "a%20b/c" },
        { "AZaz09-._~", false, "AZaz09-._~" },
        { "caf\xC3\xA9", false, "caf%C3%A9" },
        { "?&=+%:", false, "%3F%26%3D%2B%25%3A" },
        { "", true, "" },
    };
    for (const Url& u : urls)
        EXPECT_EQ(UrlEncode(u.text, u.keepSlash), u.encoded) << u.text;

    // Existing entities are not recognised: the "&" of "&amp;" is escaped again, giving
    // "&amp;amp;", so text must be escaped exactly once.
    struct Xml {
        const char* text;
        const char* escaped;
    } xmls[] = {
        { "plain", "plain" },
        { "a & b", "a &amp; b" },
        { "<speak>", "&lt;speak&gt;" },
        { "\"it's\"", "&quot;it&apos;s&quot;" },
        { "&amp;", "&amp;amp;" },
    };
    for (const Xml& x : xmls)
        EXPECT_EQ(XmlEscape(x.text), x.escaped) << x.text;
}

}
