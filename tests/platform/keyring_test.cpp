// run-under: with-keyring
// Credentials and the sealing key with a real Secret Service (a gnome-keyring of the test's
// own), and what happens when it goes out of reach and comes back.

#include "foundation/files.h"
#include "platform/credentials.h"
#include "platform/folders.h"
#include "platform/seal.h"
#include "platform/secret_service.h"
#include "support/bytes.h"
#include "support/temp_home.h"

#include <algorithm>
#include <cstdlib>
#include <csignal>
#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace keyring = qm::platform::keyring;
using qm::platform::DeleteCredential;
using qm::platform::ForgetSealingKeys;
using qm::platform::LoadCredential;
using qm::platform::ProtectData;
using qm::platform::SaveCredential;
using qm::platform::UnprotectData;

namespace {

class Keyring : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(address && address[0]) << "run under tests/fixtures/with-keyring";
        m_bus = address;
        ForgetSealingKeys();
        ASSERT_EQ(keyring::Remove({}), keyring::Status::Answered) << "the test keyring doesn't answer";
    }
    void TearDown() override
    {
        KeyringBack();
        ForgetSealingKeys();
        (void)keyring::Remove({});
    }

    // As a run without a session bus sees it (the fresh home has no bus of its own either).
    void KeyringAway() { unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
    void KeyringBack() { setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.c_str(), 1); }
    // What the next run finds: nothing remembered in memory.
    void NextRun() { ForgetSealingKeys(); }

    std::filesystem::path KeyPath() const { return qm::platform::SettingsFolder() / "seal.key"; }
    std::filesystem::path CredentialPath() const { return qm::platform::SettingsFolder() / "credentials.dat"; }

    std::string KeyFileText()
    {
        std::string text;
        EXPECT_TRUE(qm::ReadFile(KeyPath(), text));
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }

    std::vector<std::string> KeyringSealKeys()
    {
        std::vector<std::string> keys;
        EXPECT_EQ(keyring::Find({ { "kind", "seal-key" } }, keys), keyring::Status::Answered);
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    std::string Sealed(std::string_view data)
    {
        std::string blob, error;
        EXPECT_TRUE(ProtectData(data, "entropy", blob, error)) << error;
        return blob;
    }

    bool Opens(const std::string& blob, std::string_view expected)
    {
        std::string plain, error;
        bool opened = UnprotectData(blob, "entropy", plain, error);
        EXPECT_TRUE(opened) << error;
        return opened && plain == expected;
    }

    qm::test::TempHome home;

private:
    std::string m_bus;
};

// The "key-id" a key is stored under: the first 8 bytes of its SHA-256 in lower-case hex, as
// keyrings written by earlier runs hold it. OpenSSL is the reference here.
std::string ExpectedKeyId(const std::string& keyText)
{
    std::string key = qm::test::FromHex(keyText);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EXPECT_EQ(EVP_Digest(key.data(), key.size(), digest, &length, EVP_sha256(), nullptr), 1);
    return qm::test::Hex(std::string_view((const char*)digest, 8));
}

std::vector<std::string> FilesHolding(const std::filesystem::path& folder, std::string_view needle)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, ec)) {
        std::string bytes;
        if (entry.is_regular_file() && qm::ReadFile(entry.path(), bytes) && bytes.find(needle) != std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

}

TEST_F(Keyring, CredentialsLiveInTheKeyring)
{
    const std::string target = "Slatewise/ai provider";
    ASSERT_TRUE(SaveCredential(target, "first-secret-0123"));
    ASSERT_TRUE(SaveCredential(target, "second-secret-4567"));
    std::string secret;
    ASSERT_TRUE(LoadCredential(target, secret));
    EXPECT_EQ(secret, "second-secret-4567");

    // One item, under the program's user name; nothing of it in any file of ours.
    std::vector<std::string> items;
    ASSERT_EQ(keyring::Find({ { "kind", "credential" }, { "target", target }, { "user", "Slatewise" } }, items),
        keyring::Status::Answered);
    EXPECT_EQ(items, std::vector<std::string> { "second-secret-4567" });
    EXPECT_FALSE(std::filesystem::exists(CredentialPath()));
    EXPECT_EQ(FilesHolding(home.Root(), "secret-4567"), std::vector<std::string>());
    if (const char* keyringFiles = std::getenv("QM_KEYRING_DATA")) {
        EXPECT_EQ(FilesHolding(keyringFiles, "secret-4567"), std::vector<std::string>());
    }

    EXPECT_TRUE(DeleteCredential(target));
    secret = "kept";
    EXPECT_FALSE(LoadCredential(target, secret));
    EXPECT_EQ(secret, "");
    EXPECT_TRUE(DeleteCredential(target));
    EXPECT_TRUE(DeleteCredential("Slatewise/never saved"));
}

TEST_F(Keyring, KeyMadeWithTheKeyringOpensWithoutIt)
{
    std::string before = Sealed("sealed with the keyring");
    EXPECT_EQ(KeyringSealKeys(), std::vector<std::string> { KeyFileText() });
    std::vector<std::string> byId;
    EXPECT_EQ(keyring::Find({ { "kind", "seal-key" }, { "key-id", ExpectedKeyId(KeyFileText()) } }, byId),
        keyring::Status::Answered);
    EXPECT_EQ(byId, std::vector<std::string> { KeyFileText() });

    KeyringAway();
    NextRun();
    EXPECT_TRUE(Opens(before, "sealed with the keyring"));
    std::string during = Sealed("sealed without it");

    KeyringBack();
    NextRun();
    EXPECT_TRUE(Opens(during, "sealed without it"));
    EXPECT_EQ(KeyringSealKeys().size(), 1u);
}

TEST_F(Keyring, KeyMadeWithoutTheKeyringOpensWithIt)
{
    KeyringAway();
    std::string blob = Sealed("sealed without the keyring");
    std::string keyText = KeyFileText();

    KeyringBack();
    NextRun();
    EXPECT_TRUE(Opens(blob, "sealed without the keyring"));
    // The key found only in the file stays in use, and the keyring now has a copy of it...
    EXPECT_EQ(KeyringSealKeys(), std::vector<std::string> { keyText });

    // ...which brings seal.key back when it is lost.
    std::filesystem::remove(KeyPath());
    NextRun();
    EXPECT_TRUE(Opens(blob, "sealed without the keyring"));
    EXPECT_EQ(KeyFileText(), keyText);
}

TEST_F(Keyring, NoNewKeyWhenNeitherPlaceAnswersWithOne)
{
    KeyringAway();
    ASSERT_TRUE(SaveCredential("Slatewise/ai", "in the file"));
    ASSERT_TRUE(std::filesystem::exists(CredentialPath()));
    KeyringBack();

    // seal.key gone and the keyring answering "nothing" (as a locked one does): the key may
    // still exist, so none is made that couldn't open credentials.dat.
    std::filesystem::remove(KeyPath());
    ASSERT_EQ(keyring::Remove({ { "kind", "seal-key" } }), keyring::Status::Answered);
    NextRun();
    std::string blob = "kept", error;
    EXPECT_FALSE(ProtectData("data", "", blob, error));
    EXPECT_EQ(blob, "kept");
    EXPECT_NE(error.find("keyring"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));
    EXPECT_EQ(KeyringSealKeys(), std::vector<std::string>());
}

TEST_F(Keyring, BothKeysOpenWhenThePlacesDisagree)
{
    std::string first = Sealed("under the first key");
    std::string firstKey = KeyFileText();

    // seal.key lost while the keyring is out of reach, and nothing sealed beside it: a new key.
    std::filesystem::remove(KeyPath());
    KeyringAway();
    NextRun();
    std::string second = Sealed("under the second key");
    std::string secondKey = KeyFileText();
    ASSERT_NE(secondKey, firstKey);

    // Back together, neither key replaces the other and both open what they sealed.
    KeyringBack();
    NextRun();
    EXPECT_TRUE(Opens(first, "under the first key"));
    EXPECT_TRUE(Opens(second, "under the second key"));
    EXPECT_EQ(KeyFileText(), secondKey);
    std::vector<std::string> both = { firstKey, secondKey };
    std::sort(both.begin(), both.end());
    EXPECT_EQ(KeyringSealKeys(), both);
}

TEST_F(Keyring, CredentialSavedWhileTheKeyringWasAwayWins)
{
    const std::string target = "Slatewise/voice";
    ASSERT_TRUE(SaveCredential(target, "older"));
    KeyringAway();
    ASSERT_TRUE(SaveCredential(target, "newer"));
    EXPECT_TRUE(std::filesystem::exists(CredentialPath()));

    KeyringBack();
    NextRun();
    std::string secret;
    ASSERT_TRUE(LoadCredential(target, secret));
    EXPECT_EQ(secret, "newer");

    // Saving with the keyring back moves it there and empties the file.
    ASSERT_TRUE(SaveCredential(target, "newest"));
    EXPECT_FALSE(std::filesystem::exists(CredentialPath()));
    ASSERT_TRUE(LoadCredential(target, secret));
    EXPECT_EQ(secret, "newest");

    // Deleting takes it out of both places.
    KeyringAway();
    ASSERT_TRUE(SaveCredential(target, "file copy"));
    KeyringBack();
    EXPECT_TRUE(DeleteCredential(target));
    EXPECT_FALSE(LoadCredential(target, secret));
    KeyringAway();
    EXPECT_FALSE(LoadCredential(target, secret));
}

TEST_F(Keyring, AKeyringThatDoesNotAnswerFallsBackToTheFile)
{
    const char* pidText = std::getenv("QM_KEYRING_PID");
    ASSERT_TRUE(pidText) << "run under tests/fixtures/with-keyring";
    pid_t daemon = (pid_t)std::atoi(pidText);
    std::string blob = Sealed("sealed before");
    ASSERT_TRUE(SaveCredential("Slatewise/ai", "in the keyring"));

    // A stopped daemon takes every request and never answers, as one waiting for a person
    // to unlock it does; each call gives up after the time-out.
    int savedTimeout = keyring::CallTimeoutMs();
    keyring::SetCallTimeoutMs(300);
    ASSERT_EQ(kill(daemon, SIGSTOP), 0);
    NextRun();
    std::vector<std::string> secrets;
    EXPECT_EQ(keyring::Find({ { "kind", "seal-key" } }, secrets), keyring::Status::Failed);
    EXPECT_TRUE(Opens(blob, "sealed before"));
    std::string secret = "kept";
    EXPECT_FALSE(LoadCredential("Slatewise/ai", secret));
    EXPECT_EQ(secret, "");
    // The keyring may still hold it, so deleting can't say it's gone.
    EXPECT_FALSE(DeleteCredential("Slatewise/ai"));
    ASSERT_EQ(kill(daemon, SIGCONT), 0);
    keyring::SetCallTimeoutMs(savedTimeout);

    ASSERT_TRUE(LoadCredential("Slatewise/ai", secret));
    EXPECT_EQ(secret, "in the keyring");
}
