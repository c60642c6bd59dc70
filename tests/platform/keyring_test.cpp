// run-under: with-keyring
// Credentials and the sealing key with a real Secret Service (a gnome-keyring of the test's
// own), and what happens when it goes out of reach, is locked, and comes back.

#include "foundation/files.h"
#include "platform/credentials.h"
#include "platform/folders.h"
#include "platform/seal.h"
#include "platform/secret_service.h"
#include "support/bytes.h"
#include "support/seal_oracle.h"
#include "support/run_tool.h"
#include "support/test_keyring.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"

#include <algorithm>
#include <cstdlib>
#include <csignal>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <random>
#include <sys/stat.h>

namespace keyring = qm::platform::keyring;
using qm::test::OpenWithOpenSsl;
using qm::test::SealWithOpenSsl;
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
        if (m_locked)
            UnlockKeyring();
        keyring::SetCallTimeoutMs(m_callTimeout);
        keyring::SetUnlockTimeoutMs(m_unlockTimeout);
        (void)keyring::Remove({});
    }

    // As a run without a session bus sees it (the fresh home has no bus of its own either).
    void KeyringAway() { unsetenv("DBUS_SESSION_BUS_ADDRESS"); }
    void KeyringBack() { setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.c_str(), 1); }
    // What the next run finds: nothing remembered in memory.
    void NextRun() { ForgetSealingKeys(); }

    std::filesystem::path KeyPath() const { return qm::platform::SettingsFolder() / "seal.key"; }
    std::filesystem::path IdPath() const { return qm::platform::SettingsFolder() / "seal.id"; }
    std::filesystem::path CredentialPath() const { return qm::platform::SettingsFolder() / "credentials.dat"; }

    static std::string FileText(const std::filesystem::path& path)
    {
        std::string text;
        EXPECT_TRUE(qm::ReadFile(path, text)) << path;
        return text;
    }

    // A stopped daemon never answers: its calls give up soon.
    void ShortTimeouts()
    {
        keyring::SetCallTimeoutMs(500);
        keyring::SetUnlockTimeoutMs(500);
    }

    // An unlock prompt here ends by itself, refused, since the prompter can't open a display.
    // It is waited for rather than dismissed: gnome-keyring may stop altogether when a prompt
    // is dismissed while its prompter is still failing to start.
    void PromptsEndByThemselves()
    {
        keyring::SetCallTimeoutMs(qm::test::kWaitLimitMs);
        keyring::SetUnlockTimeoutMs(qm::test::kWaitLimitMs);
    }

    // Locks the test keyring's one collection, as the desktop does, and unlocks it again with
    // its password (gnome-keyring's own call for that, since no person answers a prompt here).
    void LockKeyring()
    {
        auto result = qm::test::LockTestKeyring();
        ASSERT_EQ(result.exitCode, 0) << result.output;
        m_locked = true;
    }
    void UnlockKeyring()
    {
        auto result = qm::test::UnlockTestKeyring();
        ASSERT_EQ(result.exitCode, 0) << result.output;
        m_locked = false;
    }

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
    static constexpr const char* kCollection = "/org/freedesktop/secrets/collection/login";
    std::string m_bus;
    bool m_locked = false;
    int m_callTimeout = keyring::CallTimeoutMs();
    int m_unlockTimeout = keyring::UnlockTimeoutMs();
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

TEST_F(Keyring, KeyMadeWithTheKeyringLivesThereAlone)
{
    std::string before = Sealed("sealed with the keyring");
    std::vector<std::string> keys = KeyringSealKeys();
    ASSERT_EQ(keys.size(), 1u);
    // Under its id, which seal.id holds too; no copy of it in any file of ours.
    std::vector<std::string> byId;
    EXPECT_EQ(keyring::Find({ { "kind", "seal-key" }, { "key-id", ExpectedKeyId(keys[0]) } }, byId), keyring::Status::Answered);
    EXPECT_EQ(byId, keys);
    EXPECT_EQ(FileText(IdPath()), ExpectedKeyId(keys[0]) + "\n");
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));
    EXPECT_EQ(FilesHolding(home.Root(), keys[0]), std::vector<std::string>());
    EXPECT_EQ(FilesHolding(home.Root(), qm::test::FromHex(keys[0])), std::vector<std::string>());

    // A later run with the keyring finds it there and writes no file.
    NextRun();
    EXPECT_TRUE(Opens(before, "sealed with the keyring"));
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));

    // Without the keyring the key can't be reached: nothing opens, and no key is made.
    KeyringAway();
    NextRun();
    std::string out = "kept", error;
    EXPECT_FALSE(UnprotectData(before, "entropy", out, error));
    EXPECT_FALSE(ProtectData("data", "entropy", out, error));
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(qm::platform::SealingKeyStatus(), qm::platform::SealingKeyState::KeyringUnreachable);
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));

    KeyringBack();
    NextRun();
    EXPECT_TRUE(Opens(before, "sealed with the keyring"));
    EXPECT_EQ(KeyringSealKeys(), keys);
}

TEST_F(Keyring, KeyOnlyInTheFileMovesIntoTheKeyring)
{
    KeyringAway();
    std::string blob = Sealed("sealed without the keyring");
    std::string keyText = KeyFileText();
    struct stat info;
    ASSERT_EQ(stat(KeyPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // With the keyring, the key goes into it, and seal.key goes once it is read back there.
    KeyringBack();
    NextRun();
    EXPECT_TRUE(Opens(blob, "sealed without the keyring"));
    EXPECT_EQ(KeyringSealKeys(), std::vector<std::string> { keyText });
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));
    EXPECT_EQ(FileText(IdPath()), ExpectedKeyId(keyText) + "\n");
    EXPECT_EQ(FilesHolding(home.Root(), keyText), std::vector<std::string>());

    // From then on the keyring alone holds it.
    NextRun();
    EXPECT_TRUE(Opens(blob, "sealed without the keyring"));
    EXPECT_TRUE(Opens(Sealed("sealed after the move"), "sealed after the move"));
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));
    EXPECT_EQ(KeyringSealKeys().size(), 1u);
}

TEST_F(Keyring, KeyStaysInTheFileWhileTheKeyringWontTakeIt)
{
    KeyringAway();
    std::string blob = Sealed("sealed without the keyring");
    std::string keyText = KeyFileText();

    // A locked keyring that holds no key of ours answers the search, but storing the key means
    // unlocking it, which nobody answers here.
    KeyringBack();
    PromptsEndByThemselves();
    LockKeyring();
    NextRun();
    EXPECT_TRUE(Opens(blob, "sealed without the keyring"));
    EXPECT_EQ(KeyFileText(), keyText);
    UnlockKeyring();
    EXPECT_EQ(KeyringSealKeys(), std::vector<std::string>());

    // Unlocked, the next run moves it.
    NextRun();
    EXPECT_TRUE(Opens(blob, "sealed without the keyring"));
    EXPECT_EQ(KeyringSealKeys(), std::vector<std::string> { keyText });
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));
}

TEST_F(Keyring, NoNewKeyWhenNeitherPlaceAnswersWithOne)
{
    KeyringAway();
    ASSERT_TRUE(SaveCredential("Slatewise/ai", "in the file"));
    ASSERT_TRUE(std::filesystem::exists(CredentialPath()));
    KeyringBack();

    // seal.key gone and the keyring holding none: the key may still exist somewhere (seal.id
    // says one was made), so none is made that couldn't open credentials.dat.
    for (bool withId : { true, false }) {
        std::filesystem::remove(KeyPath());
        if (!withId)
            std::filesystem::remove(IdPath()); // as an earlier version left it
        ASSERT_EQ(keyring::Remove({ { "kind", "seal-key" } }), keyring::Status::Answered);
        NextRun();
        std::string blob = "kept", error;
        EXPECT_FALSE(ProtectData("data", "", blob, error)) << withId;
        EXPECT_EQ(blob, "kept");
        EXPECT_NE(error.find("keyring"), std::string::npos) << error;
        EXPECT_FALSE(std::filesystem::exists(KeyPath()));
        EXPECT_EQ(KeyringSealKeys(), std::vector<std::string>());
    }
}

TEST_F(Keyring, BothKeysOpenWhenThePlacesDisagree)
{
    // What an earlier version could leave: seal.key and the keyring holding different keys,
    // and no seal.id. Each sealed a file.
    KeyringAway();
    std::string first = Sealed("under the file's key");
    std::string fileKey = KeyFileText();
    std::filesystem::remove(IdPath());
    KeyringBack();
    std::mt19937_64 random(qm::test::TestSeed());
    std::string ringKey = qm::test::Hex(qm::test::RandomBytes(random, 32));
    ASSERT_EQ(keyring::Store({ { "kind", "seal-key" }, { "user", "Slatewise" }, { "key-id", ExpectedKeyId(ringKey) } },
                  "Slatewise sealing key", ringKey),
        keyring::Status::Answered);
    std::string second = SealWithOpenSsl(qm::test::FromHex(ringKey), "under the keyring's key", "entropy", random);

    // Neither key replaces the other and both open what they sealed; the file's key moves in
    // beside the other, and seals from now on.
    NextRun();
    EXPECT_TRUE(Opens(first, "under the file's key"));
    EXPECT_TRUE(Opens(second, "under the keyring's key"));
    std::vector<std::string> both = { fileKey, ringKey };
    std::sort(both.begin(), both.end());
    EXPECT_EQ(KeyringSealKeys(), both);
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));
    EXPECT_EQ(FileText(IdPath()), ExpectedKeyId(fileKey) + "\n");
    std::string plain;
    EXPECT_TRUE(OpenWithOpenSsl(qm::test::FromHex(fileKey), Sealed("new"), "entropy", plain));
    EXPECT_EQ(plain, "new");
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

TEST_F(Keyring, AKeyringThatDoesNotAnswerOpensNothing)
{
    const char* pidText = std::getenv("QM_KEYRING_PID");
    ASSERT_TRUE(pidText) << "run under tests/fixtures/with-keyring";
    pid_t daemon = (pid_t)std::atoi(pidText);
    std::string blob = Sealed("sealed before");
    ASSERT_TRUE(SaveCredential("Slatewise/ai", "in the keyring"));

    // A stopped daemon takes every request and never answers, as one waiting for a person
    // to unlock it does; each call gives up after the time-out.
    ShortTimeouts();
    ASSERT_EQ(kill(daemon, SIGSTOP), 0);
    NextRun();
    std::vector<std::string> secrets;
    EXPECT_EQ(keyring::Find({ { "kind", "seal-key" } }, secrets), keyring::Status::Failed);
    std::string out = "kept", error;
    EXPECT_FALSE(UnprotectData(blob, "entropy", out, error));
    EXPECT_EQ(out, "kept");
    EXPECT_NE(error.find("keyring"), std::string::npos) << error;
    EXPECT_EQ(qm::platform::SealingKeyStatus(), qm::platform::SealingKeyState::KeyringUnreachable);
    EXPECT_TRUE(qm::platform::TakeKeyringUnreachableNews());
    EXPECT_FALSE(qm::platform::TakeKeyringUnreachableNews());
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));
    std::string secret = "kept";
    EXPECT_FALSE(LoadCredential("Slatewise/ai", secret));
    EXPECT_EQ(secret, "");
    // The keyring may still hold it, so deleting can't say it's gone.
    EXPECT_FALSE(DeleteCredential("Slatewise/ai"));
    ASSERT_EQ(kill(daemon, SIGCONT), 0);

    ASSERT_TRUE(LoadCredential("Slatewise/ai", secret));
    EXPECT_EQ(secret, "in the keyring");
    // The key is looked for again when asked, and then opens what it sealed.
    EXPECT_FALSE(UnprotectData(blob, "entropy", out, error));
    qm::platform::StartFindingSealingKey();
    EXPECT_TRUE(Opens(blob, "sealed before"));
}

TEST_F(Keyring, ALockedKeyringOpensAndOverwritesNothing)
{
    std::string blob = Sealed("sealed before");
    // A credential in credentials.dat, sealed with the keyring's key while the keyring was away.
    KeyringAway();
    ASSERT_TRUE(SaveCredential("Slatewise/ai", "in the file"));
    KeyringBack();
    std::string fileBefore = FileText(CredentialPath());
    std::vector<std::string> keys = KeyringSealKeys();

    PromptsEndByThemselves();
    LockKeyring();
    NextRun();
    std::string out = "kept", error;
    EXPECT_FALSE(UnprotectData(blob, "entropy", out, error));
    EXPECT_EQ(out, "kept");
    EXPECT_NE(error.find("locked"), std::string::npos) << error;
    EXPECT_EQ(qm::platform::SealingKeyStatus(), qm::platform::SealingKeyState::KeyringUnreachable);
    EXPECT_FALSE(ProtectData("data", "entropy", out, error));
    std::string secret;
    EXPECT_FALSE(LoadCredential("Slatewise/ai", secret));
    EXPECT_FALSE(SaveCredential("Slatewise/other", "x"));
    EXPECT_FALSE(DeleteCredential("Slatewise/ai"));
    EXPECT_EQ(FileText(CredentialPath()), fileBefore);
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));

    UnlockKeyring();
    EXPECT_EQ(KeyringSealKeys(), keys);
    NextRun();
    EXPECT_TRUE(Opens(blob, "sealed before"));
    ASSERT_TRUE(LoadCredential("Slatewise/ai", secret));
    EXPECT_EQ(secret, "in the file");
}
