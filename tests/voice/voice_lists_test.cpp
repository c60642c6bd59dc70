// run-under: with-keyring
// Fetching an account's voice list through the program, against the stand-in voice services
// (tests/fixtures/voice_server.py) with the key in the test keyring: the list stored under the
// account and in cloud-voices.json with the window's message, OpenAI's built-in list without a
// key, a missing key, a refusal and a service out of reach each leaving the stored list as it
// was, and the window never waiting for the fetch.

#include "app/app.h"
#include "foundation/files.h"
#include "platform/credentials.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"
#include "support/wake_host.h"
#include "voice/voice_accounts.h"
#include "voice/voice_samples.h"
#include "voice/voice_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace qm;
using test::VoiceServer;
using tts::Voice;

// A Polly reply of `count` English voices.
std::string PollyVoices(int count)
{
    std::string voices;
    for (int i = 0; i < count; ++i) {
        if (i)
            voices += ',';
        voices += R"({"Gender": "Female", "Id": "Voice)" + std::to_string(i) + R"(", "LanguageCode": "en-GB", )"
            + R"("LanguageName": "British English", "Name": "Voice)" + std::to_string(i)
            + R"(", "SupportedEngines": ["neural"]})";
    }
    return R"({"Voices": [)" + voices + "]}";
}

class VoiceListFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(server.Start(error)) << error;
        app.host = &host;
        app.settings.voice_account = { "polly|School voices|eu-west-2||AKIDSTANDIN0POLLY", "openai|Open|||",
            "polly|No key|eu-west-2||AKIDSTANDIN0POLLY" };
        bool inKeyring = false;
        ASSERT_TRUE(platform::SaveCredential("Slatewise voice: School voices", VoiceServer::kPollySecret, inKeyring));
        ASSERT_TRUE(inKeyring);
        app.PollVoiceJobs(); // the first frame: the stored lists are read
    }
    void TearDown() override { EXPECT_TRUE(app.StopVoiceWorkers(test::kWaitLimitMs)); }

    tts::VoiceAccount Account(size_t index) { return app.VoiceAccounts().at(index); }

    // Starts a fetch and polls until the frame that takes its result.
    void Fetch(const tts::VoiceAccount& account)
    {
        app.StartVoiceListFetch(account);
        EXPECT_TRUE(app.voiceJobs.fetching);
        EXPECT_EQ(app.voiceJobs.fetchedAccount, account.name);
        ASSERT_TRUE(host.WaitUntil([&] { return app.voiceJobs.fetchDone->load(); }));
        app.PollVoiceJobs();
        EXPECT_FALSE(app.voiceJobs.fetching);
    }

    std::string StoredFile()
    {
        std::string text;
        (void)ReadFile(tts::CloudVoicesFile(), text);
        return text;
    }

    test::TempHome home;
    VoiceServer server;
    test::WakeHost host;
    App app;
};

TEST_F(VoiceListFetch, StoresTheAccountsVoicesAndSaysHowMany)
{
    ASSERT_TRUE(server.Script(R"([{"service": "polly", "status": 200, "body": )" + json::Quote(PollyVoices(12)) + "}]"));
    Fetch(Account(0));
    EXPECT_EQ(app.voiceJobs.windowMessage, "12 voices from School voices.");
    ASSERT_EQ(app.captionVoice.cloudVoices.at("School voices").size(), 12u);
    EXPECT_EQ(app.captionVoice.cloudVoices.at("School voices")[0].id, "polly:School voices/Voice0");
    EXPECT_EQ(StoredFile(), tts::WriteCloudVoices(app.captionVoice.cloudVoices));
    EXPECT_FALSE(app.captionVoice.listed) << "the voices list is built afresh";
    EXPECT_EQ(app.ListVoices().back().id, "polly:School voices/Voice9") << "ordered by the service's list rule";

    // The stand-in's own list: its English voices, in the list's order.
    Fetch(Account(0));
    EXPECT_EQ(app.voiceJobs.windowMessage, "3 voices from School voices.");
    std::vector<std::string> names;
    for (const Voice& voice : app.captionVoice.cloudVoices.at("School voices"))
        names.push_back(voice.name);
    EXPECT_EQ(names, (std::vector<std::string> { "Amy", "Raveena (standard)", "Joanna" }));

    // A restart reads them back.
    App restarted;
    restarted.settings.voice_account = app.settings.voice_account;
    restarted.PollVoiceJobs();
    EXPECT_EQ(restarted.captionVoice.cloudVoices, app.captionVoice.cloudVoices);
}

TEST_F(VoiceListFetch, OpenAiNeedsNoKeyAndSendsNothing)
{
    Fetch(Account(1));
    const std::vector<Voice> builtIn = tts::OpenAiVoices(Account(1));
    EXPECT_EQ(app.captionVoice.cloudVoices.at("Open"), builtIn);
    EXPECT_EQ(app.voiceJobs.windowMessage, std::to_string(builtIn.size()) + " voices from Open.");
    EXPECT_EQ(server.Log().items.size(), 0u);
}

TEST_F(VoiceListFetch, AFailedFetchKeepsTheStoredVoices)
{
    const std::vector<Voice> stored { { "polly:School voices/Amy", "Amy", "en-GB", "School voices" } };
    app.captionVoice.cloudVoices["School voices"] = stored;
    app.captionVoice.cloudVoices["No key"] = stored;
    app.SaveCloudVoices();
    const std::string before = StoredFile();

    Fetch(Account(2));
    EXPECT_EQ(app.voiceJobs.windowMessage, "There's no key for No key");

    ASSERT_TRUE(server.Script(R"([{"service": "polly", "status": 403, "message": "The security token is invalid."}])"));
    Fetch(Account(0));
    EXPECT_NE(app.voiceJobs.windowMessage.find("The security token is invalid."), std::string::npos)
        << app.voiceJobs.windowMessage;

    // The service out of reach: the stand-in has gone.
    server.Stop();
    Fetch(Account(0));
    EXPECT_EQ(app.voiceJobs.windowMessage, "Couldn't reach Amazon Polly: is the computer online?");

    EXPECT_EQ(app.captionVoice.cloudVoices.at("School voices"), stored);
    EXPECT_EQ(app.captionVoice.cloudVoices.at("No key"), stored);
    EXPECT_EQ(StoredFile(), before);
}

TEST_F(VoiceListFetch, ANewFetchClearsTheMessageAndAFrameTakesItsResult)
{
    app.voiceJobs.windowMessage = "Added: choose Fetch voices to see its voices.";
    // Polls while the stand-in answers: each frame's poll returns at once until the result.
    app.StartVoiceListFetch(Account(0));
    EXPECT_EQ(app.voiceJobs.windowMessage, "");
    ASSERT_TRUE(host.WaitUntil([&] { return app.voiceJobs.fetchDone->load(); }));
    EXPECT_TRUE(app.voiceJobs.fetching) << "taken by the next frame only";
    app.PollVoiceJobs();
    EXPECT_EQ(app.voiceJobs.windowMessage, "3 voices from School voices.");
}

}
