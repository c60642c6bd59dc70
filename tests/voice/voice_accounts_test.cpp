// Voice-service account lines, OpenAI's built-in voices, each service's voice-list request,
// and the voice-list reader (English only, in order, each service's reply shape).

#include "voice/voice_accounts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qm::tts;

// The arguments stand in the order of an account line's fields: service, name, region, model, key
// ID. What is left out is an empty string, just as ParseAccounts leaves a missing field.
VoiceAccount Account(Provider provider, std::string name, std::string region = {}, std::string model = {},
    std::string keyId = {})
{
    VoiceAccount account;
    account.provider = provider;
    account.name = std::move(name);
    account.region = std::move(region);
    account.model = std::move(model);
    account.keyId = std::move(keyId);
    return account;
}

// The texts are compared by content, as one side of each is a std::string. No check here stops the
// test, so one run shows every field that differs.
void ExpectAccount(const VoiceAccount& account, Provider provider, const char* name, const char* region,
    const char* model, const char* keyId)
{
    EXPECT_EQ(account.provider, provider);
    EXPECT_EQ(account.name, name);
    EXPECT_EQ(account.region, region);
    EXPECT_EQ(account.model, model);
    EXPECT_EQ(account.keyId, keyId);
}

TEST(AccountLines, ParseKeepsCloudAccountsWithANameInOrder)
{
    // Five of the eleven lines survive. The service is matched in any case, a repeated name is
    // kept, missing fields are empty and a sixth field is dropped. Lines go when the name is empty
    // or absent, when the service is unknown, and when it is piper or windows, which aren't cloud
    // services. The tab and the carriage return at line ends are trimmed away.
    const std::vector<VoiceAccount> accounts = ParseAccounts("Azure|School|uksouth|\n"
                                                             "AZURE|School\n"
                                                             "piper|x\n"
                                                             "openai|\n"
                                                             "windows|Computer\n"
                                                             "  polly|Home|eu-west-2|m|AKID|extra\r\n"
                                                             "\n"
                                                             "elevenlabs\n"
                                                             "nobody|x|y\n"
                                                             "google|G Suite||\t\n"
                                                             "openai| Staff room |||");
    // Has to stop the test on a wrong count, because the lines below index up to accounts[4].
    ASSERT_EQ(accounts.size(), 5u);
    ExpectAccount(accounts[0], Provider::Azure, "School", "uksouth", "", "");
    ExpectAccount(accounts[1], Provider::Azure, "School", "", "", "");
    ExpectAccount(accounts[2], Provider::Polly, "Home", "eu-west-2", "m", "AKID");
    ExpectAccount(accounts[3], Provider::Google, "G Suite", "", "", "");
    // Blanks inside a line's fields stay; only the line's ends are trimmed.
    ExpectAccount(accounts[4], Provider::OpenAi, " Staff room ", "", "", "");
    EXPECT_TRUE(ParseAccounts("").empty());
}

TEST(AccountLines, FormatWritesFiveFieldsWithoutBarsOrLineBreaks)
{
    // The second account has a bar or a line break in each of its text fields. Written as they
    // are, a bar would push later fields along by one and a line break would split the account
    // over two lines.
    const std::vector<VoiceAccount> accounts {
        Account(Provider::OpenAi, "Mine"),
        Account(Provider::Polly, "A|B\r\nC", "eu-|west-2", "mo\rdel", "AK\nID"),
    };
    const std::string text = FormatAccounts(accounts);
    // The characters are removed and nothing is put in their place, so "A|B\r\nC" becomes "ABC".
    // Empty fields keep their bars: an account with only a name still has four.
    EXPECT_EQ(text, "openai|Mine|||\npolly|ABC|eu-west-2|model|AKID\n");
    const std::vector<VoiceAccount> back = ParseAccounts(text);
    // The cleaned text comes back as the same number of accounts; what was stripped on writing is
    // gone for good, so it is the cleaned fields that are expected.
    ASSERT_EQ(back.size(), 2u);
    ExpectAccount(back[1], Provider::Polly, "ABC", "eu-west-2", "model", "AKID");
    EXPECT_EQ(CleanAccountField("a|b\rc\nd"), "abcd");
    EXPECT_EQ(FormatAccounts({}), "");
}

TEST(AccountLines, FormatThenParseGivesTheSameAccounts)
{
    // Each account leaves different fields empty, so a field read from the wrong place would show.
    // The accented name checks that UTF-8 bytes pass through unchanged. None of the fields has a
    // bar or a line break, since those wouldn't survive the trip.
    const std::vector<VoiceAccount> accounts {
        Account(Provider::OpenAi, "Staff", "", "tts-1"),
        Account(Provider::ElevenLabs, "Studio", "", "eleven_flash_v2_5"),
        Account(Provider::Azure, "Trust", "westeurope"),
        Account(Provider::Google, "Caf\xC3\xA9 account"),
        Account(Provider::Polly, "Home", "us-east-1", "", "AKIDEXAMPLE"),
    };
    const std::vector<VoiceAccount> back = ParseAccounts(FormatAccounts(accounts));
    ASSERT_EQ(back.size(), accounts.size());
    for (size_t i = 0; i < accounts.size(); ++i) {
        SCOPED_TRACE(i);
        // The expected values come from the accounts that went in, so another account can be added
        // to the list without touching this loop.
        ExpectAccount(back[i], accounts[i].provider, accounts[i].name.c_str(), accounts[i].region.c_str(),
            accounts[i].model.c_str(), accounts[i].keyId.c_str());
    }
}

TEST(OpenAiVoices, ListsTheModelsVoices)
{
    // An empty model has to behave exactly like gpt-4o-mini-tts, down to the name shown in the
    // note. The two tts-1 models lack four of the 13 voices, which leaves 9, and with Marin gone
    // their list starts at Alloy.
    struct Case {
        const char* model;
        size_t count;
        const char* first;
        const char* note;
    } cases[] = {
        { "tts-1", 9, "Alloy", "Staff, tts-1" },
        { "tts-1-hd", 9, "Alloy", "Staff, tts-1-hd" },
        { "gpt-4o-mini-tts", 13, "Marin", "Staff, gpt-4o-mini-tts" },
        { "", 13, "Marin", "Staff, gpt-4o-mini-tts" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        const std::vector<Voice> voices = OpenAiVoices(Account(Provider::OpenAi, "Staff", "", c.model));
        // Stops before voices[0] is read from a list that might be empty.
        ASSERT_EQ(voices.size(), c.count);
        EXPECT_EQ(voices[0].name, c.first);
        for (const Voice& voice : voices) {
            EXPECT_EQ(voice.note, c.note);
            EXPECT_EQ(voice.language, "en");
        }
    }
    // With no model given this is the full list, and its order is part of the check. An id is the
    // service, a colon, the account's name, a slash and the voice in small letters.
    const std::vector<Voice> all = OpenAiVoices(Account(Provider::OpenAi, "Staff"));
    std::vector<std::string> ids;
    for (const Voice& voice : all)
        ids.push_back(voice.id);
    EXPECT_EQ(ids, (std::vector<std::string> { "openai:Staff/marin", "openai:Staff/cedar", "openai:Staff/alloy",
                       "openai:Staff/ash", "openai:Staff/coral", "openai:Staff/echo", "openai:Staff/fable",
                       "openai:Staff/nova", "openai:Staff/onyx", "openai:Staff/sage", "openai:Staff/shimmer",
                       "openai:Staff/ballad", "openai:Staff/verse" }));
    const std::vector<Voice> older = OpenAiVoices(Account(Provider::OpenAi, "Staff", "", "tts-1"));
    for (const Voice& voice : older)
        EXPECT_TRUE(voice.name != "Marin" && voice.name != "Cedar" && voice.name != "Ballad" && voice.name != "Verse");
}

TEST(VoiceListRequest, AsksEachServiceForItsVoices)
{
    using Headers = std::vector<std::pair<std::string, std::string>>;
    // Azure without a region falls back to uksouth. A region that isn't a plain name, such as
    // "x.example:444/", gives no address and no headers, so the key isn't put into a request at
    // all. OpenAI's entry is empty because its voices are built in and there is nothing to ask
    // for.
    struct Case {
        VoiceAccount account;
        std::string url;
        Headers headers;
    } cases[] = {
        { Account(Provider::ElevenLabs, "E"), "https://api.elevenlabs.io/v1/voices", { { "xi-api-key", "k" } } },
        { Account(Provider::Azure, "A"), "https://uksouth.tts.speech.microsoft.com/cognitiveservices/voices/list",
            { { "Ocp-Apim-Subscription-Key", "k" } } },
        { Account(Provider::Azure, "A", "eastus"), "https://eastus.tts.speech.microsoft.com/cognitiveservices/voices/list",
            { { "Ocp-Apim-Subscription-Key", "k" } } },
        { Account(Provider::Google, "G"), "https://texttospeech.googleapis.com/v1/voices?languageCode=en",
            { { "X-Goog-Api-Key", "k" } } },
        { Account(Provider::OpenAi, "O"), "", {} },
        { Account(Provider::Azure, "A", "x.example:444/"), "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.account.name + " " + c.url);
        // The time stamp is passed for every service but appears in none of these headers; it
        // matters for Polly below, whose request is signed.
        const CloudRequest request = VoiceListRequest(c.account, "k", "20261215T005312Z");
        // The method is GET even where the address is empty, so it is the empty address that tells
        // a caller there is no request to send.
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.url, c.url);
        EXPECT_EQ(request.headers, c.headers);
        EXPECT_EQ(request.body, "");
    }
    // Polly's is signed without a Content-Type.
    const CloudRequest polly = VoiceListRequest(Account(Provider::Polly, "P", "", "", "AKID"), "s", "20261215T005312Z");
    EXPECT_EQ(polly.url, "https://polly.eu-west-2.amazonaws.com/v1/voices");
    // Exactly two headers: host is named among the signed ones but isn't in this list, and a
    // Content-Type would make a third.
    ASSERT_EQ(polly.headers.size(), 2u);
    EXPECT_EQ(polly.headers[0], (std::pair<std::string, std::string>("X-Amz-Date", "20261215T005312Z")));
    EXPECT_EQ(polly.headers[1].first, "Authorization");
    // The scope's date is the first eight characters of the time stamp, so the two have to come
    // from the same moment.
    EXPECT_NE(polly.headers[1].second.find("/20261215/eu-west-2/polly/aws4_request, SignedHeaders=host;x-amz-date, "),
        std::string::npos);
}

// Holds the four fields of a voice that the tests compare, so that an expected list can be written
// as plain rows.
struct Listed {
    std::string id;
    std::string name;
    std::string language;
    std::string note;
};

// Runs ReadVoiceList as if the service had answered 200. The list passed in already holds a voice
// called "old", so a reader that added to the list where it should replace it would show that
// voice in the result.
std::vector<Listed> Read(const VoiceAccount& account, const std::string& body, bool& ok, std::string& error)
{
    std::vector<Voice> voices { Voice { "old", "old", "", "" } };
    ok = ReadVoiceList(account, 200, body, voices, error);
    std::vector<Listed> out;
    for (const Voice& voice : voices)
        out.push_back({ voice.id, voice.name, voice.language, voice.note });
    return out;
}

void ExpectVoices(const std::vector<Listed>& got, const std::vector<Listed>& expected)
{
    // A wrong count leaves only this helper, before an index could run past the shorter list. The
    // rows are compared by position, so the order of the voices is checked too.
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].id, expected[i].id);
        EXPECT_EQ(got[i].name, expected[i].name);
        EXPECT_EQ(got[i].language, expected[i].language);
        EXPECT_EQ(got[i].note, expected[i].note);
    }
}

TEST(ReadVoiceList, ReadsElevenLabsVoicesWithTheirLabels)
{
    bool ok = false;
    std::string error;
    // The last voice has the wrong JSON type in every field and is still taken: the number 7
    // becomes the id "7", the name is the array's own JSON text, and labels that aren't an object
    // count as none. A note is the account's name, then the accent, then the gender, each only
    // where it is given.
    const auto voices = Read(Account(Provider::ElevenLabs, "Studio"),
        "{\"voices\":[{\"voice_id\":\"v1\",\"name\":\"Rachel\",\"labels\":{\"accent\":\"american\",\"gender\":"
        "\"female\",\"language\":\"en-US\"}},"
        "{\"voice_id\":\"v2\",\"name\":\"Aled\",\"labels\":{\"accent\":\"welsh\",\"language\":\"en-GB\"}},"
        "{\"voice_id\":\"v3\",\"name\":\"Adam\"},"
        "{\"voice_id\":\"v4\",\"name\":\"Hana\",\"labels\":{\"gender\":\"female\",\"language\":\"ja\"}},"
        "{\"voice_id\":7,\"name\":[\"odd\"],\"labels\":\"none\"}]}",
        ok, error);
    ASSERT_TRUE(ok) << error;
    // Every voice is taken; British first, then by language (the empty one first), then by name.
    ExpectVoices(voices, {
                             { "elevenlabs:Studio/v2", "Aled", "en-GB", "Studio, welsh" },
                             { "elevenlabs:Studio/v3", "Adam", "", "Studio" },
                             { "elevenlabs:Studio/7", "[\"odd\"]", "", "Studio" },
                             { "elevenlabs:Studio/v1", "Rachel", "en-US", "Studio, american, female" },
                             { "elevenlabs:Studio/v4", "Hana", "ja", "Studio, female" },
                         });
}

TEST(ReadVoiceList, ReadsAzuresEnglishVoices)
{
    bool ok = false;
    std::string error;
    // The locale is compared without regard to case, so "EN-gb" counts as British, yet it is
    // handed on as the service wrote it. The German voice is left out. ShortName makes the id,
    // DisplayName the name and LocaleName the end of the note.
    const auto voices = Read(Account(Provider::Azure, "Trust"),
        "[{\"ShortName\":\"en-US-JennyNeural\",\"DisplayName\":\"Jenny\",\"Locale\":\"en-US\",\"LocaleName\":"
        "\"English (United States)\"},"
        "{\"ShortName\":\"de-DE-KatjaNeural\",\"DisplayName\":\"Katja\",\"Locale\":\"de-DE\",\"LocaleName\":\"German\"},"
        "{\"ShortName\":\"en-GB-SoniaNeural\",\"DisplayName\":\"Sonia\",\"Locale\":\"en-GB\",\"LocaleName\":"
        "\"English (United Kingdom)\"},"
        "{\"ShortName\":\"en-GB-RyanNeural\",\"DisplayName\":\"Ryan\",\"Locale\":\"EN-gb\",\"LocaleName\":\"English\"}]",
        ok, error);
    ASSERT_TRUE(ok) << error;
    ExpectVoices(voices, {
                             { "azure:Trust/en-GB-RyanNeural", "Ryan", "EN-gb", "Trust, English" },
                             { "azure:Trust/en-GB-SoniaNeural", "Sonia", "en-GB", "Trust, English (United Kingdom)" },
                             { "azure:Trust/en-US-JennyNeural", "Jenny", "en-US", "Trust, English (United States)" },
                         });
    // An object where the list should be holds no voices.
    EXPECT_TRUE(Read(Account(Provider::Azure, "Trust"), "{\"ShortName\":\"en-GB-SoniaNeural\",\"Locale\":\"en-GB\"}",
        ok, error)
                    .empty());
    // These two lines are about the second reply, which overwrote ok and error. It is valid JSON
    // of the wrong shape, so it gets the message for an empty list and not the one for a reply
    // that can't be read.
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "The account has no English voices.");
}

TEST(ReadVoiceList, ReadsGooglesVoicesBritishFirstAndNoOthers)
{
    bool ok = false;
    std::string error;
    // Only the first language code counts: the voice with "EN-AU" and then "en-GB" is listed as
    // Australian, after the British ones. An empty list of codes drops the voice, as a German code
    // does. The name serves as the id too, and the gender goes into the note in small letters.
    const auto voices = Read(Account(Provider::Google, "G"),
        "{\"voices\":[{\"languageCodes\":[\"en-US\"],\"name\":\"en-US-Neural2-C\",\"ssmlGender\":\"FEMALE\"},"
        "{\"languageCodes\":[\"en-GB\"],\"name\":\"en-GB-Neural2-B\",\"ssmlGender\":\"MALE\"},"
        "{\"languageCodes\":[\"de-DE\"],\"name\":\"de-DE-Neural2-A\",\"ssmlGender\":\"FEMALE\"},"
        "{\"languageCodes\":[],\"name\":\"none\"},"
        "{\"languageCodes\":[\"EN-AU\",\"en-GB\"],\"name\":\"en-AU-Wavenet-A\",\"ssmlGender\":\"NEUTRAL\"},"
        "{\"languageCodes\":[\"en-GB\"],\"name\":\"en-GB-Neural2-A\",\"ssmlGender\":\"FEMALE\"}]}",
        ok, error);
    ASSERT_TRUE(ok) << error;
    ExpectVoices(voices, {
                             { "google:G/en-GB-Neural2-A", "en-GB-Neural2-A", "en-GB", "G, female" },
                             { "google:G/en-GB-Neural2-B", "en-GB-Neural2-B", "en-GB", "G, male" },
                             { "google:G/en-AU-Wavenet-A", "en-AU-Wavenet-A", "EN-AU", "G, neutral" },
                             { "google:G/en-US-Neural2-C", "en-US-Neural2-C", "en-US", "G, female" },
                         });
}

TEST(ReadVoiceList, ReadsPollysVoicesMarkingThoseWithoutTheNeuralEngine)
{
    bool ok = false;
    std::string error;
    // The neural engine may stand anywhere in the list, as Amy's does after standard, but it has
    // to be in small letters: Brian's "NEURAL" doesn't count. Voices without it get "@standard" on
    // the id, so that the choice of engine travels with the id, and "(standard)" on the name for
    // the user to see.
    const auto voices = Read(Account(Provider::Polly, "Home"),
        "{\"Voices\":[{\"Id\":\"Joanna\",\"Name\":\"Joanna\",\"LanguageCode\":\"en-US\",\"LanguageName\":\"US "
        "English\",\"SupportedEngines\":[\"neural\",\"standard\"]},"
        "{\"Id\":\"Raveena\",\"Name\":\"Raveena\",\"LanguageCode\":\"en-IN\",\"LanguageName\":\"Indian English\","
        "\"SupportedEngines\":[\"standard\"]},"
        "{\"Id\":\"Hans\",\"Name\":\"Hans\",\"LanguageCode\":\"de-DE\",\"LanguageName\":\"German\"},"
        "{\"Id\":\"Brian\",\"Name\":\"Brian\",\"LanguageCode\":\"en-GB\",\"LanguageName\":\"British English\","
        "\"SupportedEngines\":[\"NEURAL\"]},"
        "{\"Id\":\"Amy\",\"Name\":\"Amy\",\"LanguageCode\":\"en-GB\",\"LanguageName\":\"British English\","
        "\"SupportedEngines\":[\"standard\",\"neural\"]}]}",
        ok, error);
    ASSERT_TRUE(ok) << error;
    // The reply's order is not kept. British voices lead, sorted by name, and the others follow by
    // language, so en-IN comes before en-US.
    ExpectVoices(voices, {
                             { "polly:Home/Amy", "Amy", "en-GB", "Home, British English" },
                             { "polly:Home/Brian@standard", "Brian (standard)", "en-GB", "Home, British English" },
                             { "polly:Home/Raveena@standard", "Raveena (standard)", "en-IN", "Home, Indian English" },
                             { "polly:Home/Joanna", "Joanna", "en-US", "Home, US English" },
                         });
}

TEST(ReadVoiceList, FailsWithOneSentenceAndNoVoices)
{
    // A reply that isn't JSON and one without English voices get different sentences. On a refusal
    // the service's own message, if there is one, follows a colon: the 401 has one in its body,
    // while the 429 came with an empty body and ends without a colon. The Windows row shows that a
    // service with no list of this kind fails in the ordinary way.
    struct Case {
        Provider provider;
        int status;
        std::string body;
        std::string error;
    } cases[] = {
        { Provider::Google, 200, "not json", "The voice list couldn't be read." },
        { Provider::Google, 200, "{\"voices\":[]}", "The account has no English voices." },
        { Provider::Polly, 200, "{\"Voices\":[{\"Id\":\"Hans\",\"LanguageCode\":\"de-DE\"}]}",
            "The account has no English voices." },
        { Provider::ElevenLabs, 401, "{\"detail\":{\"status\":\"invalid_api_key\",\"message\":\"Invalid API key\"}}",
            "The key wasn't accepted (check it, and that the account can use speech): Invalid API key" },
        { Provider::Azure, 429, "", "The account is over its limit or out of credit" },
        { Provider::Windows, 200, "[]", "The account has no English voices." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The list starts with a voice in it because a failed read must also clear what was there;
        // otherwise voices of an earlier read would stay on show beside the error.
        std::vector<Voice> voices { Voice { "old", "old", "", "" } };
        std::string error;
        VoiceAccount account = Account(c.provider, "A");
        EXPECT_FALSE(ReadVoiceList(account, c.status, c.body, voices, error));
        EXPECT_TRUE(voices.empty());
        EXPECT_EQ(error, c.error);
    }
    // OpenAI's list is built in, whatever came.
    std::vector<Voice> voices;
    std::string error;
    // Neither the status 0 nor the empty body is held against it. The 9 voices are those of tts-1,
    // so the account's model still decides the list.
    EXPECT_TRUE(ReadVoiceList(Account(Provider::OpenAi, "O", "", "tts-1"), 0, "", voices, error));
    EXPECT_EQ(voices.size(), 9u);
}

}
