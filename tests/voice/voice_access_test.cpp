// run-under: with-keyring
// The access a clip worker gets, gathered by the program on the UI thread: the accounts of the
// voice_account lines, each key read from the test keyring under the account's target, the
// offline folder and the proxy with the password typed since the start.

#include "app/app.h"
#include "platform/credentials.h"
#include "support/temp_home.h"
#include "voice/offline_folder.h"
#include "voice/voice_access.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qm::tts;

TEST(VoiceAccessOfTheProgram, TakesTheAccountsTheirKeysTheOfflineFolderAndTheProxy)
{
    qm::test::TempHome home;
    qm::App app;
    app.settings.voice_account = { "polly|School voices|eu-west-2||AKIDSTANDIN0POLLY", "openai|No key yet||tts-1|",
        "elevenlabs|Empty key|||", "nonsense|Skipped|||", "azure|Class 5|uksouth||" };
    VoiceAccount school;
    school.name = "School voices";
    EXPECT_EQ(CredentialTarget(school), "Slatewise voice: School voices");

    bool inKeyring = false;
    ASSERT_TRUE(qm::platform::SaveCredential("Slatewise voice: School voices", "test/polly+secret", inKeyring));
    EXPECT_TRUE(inKeyring) << "the test keyring took the key";
    ASSERT_TRUE(qm::platform::SaveCredential("Slatewise voice: Class 5", "azure-\xC3\xA9-key"));
    (void)qm::platform::SaveCredential("Slatewise voice: Empty key", "");
    // A key under another program's target is no key of ours.
    ASSERT_TRUE(qm::platform::SaveCredential("Other voice: No key yet", "not ours"));

    app.settings.proxy_on = true;
    app.settings.proxy_host = "proxy.school.example";
    app.settings.proxy_port = 3128;
    app.settings.proxy_user = "teacher";
    app.proxyPassword = "typed since the start";

    const VoiceAccess access = app.MakeVoiceAccess();
    ASSERT_EQ(access.accounts.size(), 4u);
    EXPECT_EQ(access.accounts[0].name, "School voices");
    EXPECT_EQ(access.accounts[0].keyId, "AKIDSTANDIN0POLLY");
    EXPECT_EQ(access.accounts[1].name, "No key yet");
    EXPECT_EQ(access.accounts[3].name, "Class 5");
    EXPECT_EQ(access.keys.at("School voices"), "test/polly+secret");
    EXPECT_EQ(access.keys.at("Class 5"), "azure-\xC3\xA9-key");
    EXPECT_EQ(access.keys.count("No key yet"), 0u);
    EXPECT_EQ(access.offlineFolder, OfflineFolder());
    EXPECT_EQ(access.proxy.host, "proxy.school.example");
    EXPECT_EQ(access.proxy.port, 3128);
    EXPECT_EQ(access.proxy.user, "teacher");
    EXPECT_EQ(access.proxy.password, "typed since the start");
    EXPECT_EQ(access.cloudTimeoutMs, 60000);
    EXPECT_EQ(access.programTimeoutMs, qm::platform::kRunProgramTimeoutMs);

    // A key missing or empty is said when a voice of the account is used, the same way.
    qm::audio::Wave wave;
    std::string error;
    EXPECT_FALSE(access.MakeClip("openai:No key yet/alloy", "Hello", 1, wave, error));
    EXPECT_EQ(error, "There's no key for No key yet");
    EXPECT_FALSE(access.MakeClip("elevenlabs:Empty key/JBFqnCBsd6RMkjVDRZzb", "Hello", 1, wave, error));
    EXPECT_EQ(error, "There's no key for Empty key");

    // Without the proxy switched on, or of another kind, there is none.
    app.settings.proxy_type = 2;
    EXPECT_EQ(app.MakeVoiceAccess().proxy.host, "");
    app.settings.proxy_type = 0;
    app.settings.proxy_on = false;
    const VoiceAccess none = app.MakeVoiceAccess();
    EXPECT_EQ(none.proxy.host, "");
    EXPECT_EQ(none.proxy.port, 80);
}

}
