// Sealing on a computer without a Secret Service, where the key is kept in seal.key (the tests
// with a keyring are in keyring_test.cpp).

#include "foundation/files.h"
#include "platform/folders.h"
#include "platform/seal.h"
#include "support/bytes.h"
#include "support/seal_oracle.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"

#include <condition_variable>
#include <cstdlib>
#include <gtest/gtest.h>
#include <mutex>
#include <openssl/evp.h>
#include <random>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using qm::platform::ForgetSealingKeys;
using qm::platform::ProtectData;
using qm::platform::SealingKeyState;
using qm::platform::SealingKeyStatus;
using qm::platform::StartFindingSealingKey;
using qm::platform::TakeKeyringUnreachableNews;
using qm::platform::UnprotectData;

using qm::test::FromHex;
using qm::test::OpenWithOpenSsl;

namespace {

// A fresh home without a session bus, and no key remembered from an earlier test.
class Seal : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            m_savedBus = address;
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ForgetSealingKeys();
    }
    void TearDown() override
    {
        ForgetSealingKeys();
        if (!m_savedBus.empty())
            setenv("DBUS_SESSION_BUS_ADDRESS", m_savedBus.c_str(), 1);
    }

    std::filesystem::path KeyPath() const { return qm::platform::SettingsFolder() / "seal.key"; }
    std::filesystem::path IdPath() const { return qm::platform::SettingsFolder() / "seal.id"; }

    static std::string FileText(const std::filesystem::path& path)
    {
        std::string text;
        EXPECT_TRUE(qm::ReadFile(path, text)) << path;
        return text;
    }

    std::string Sealed(std::string_view data, std::string_view entropy = {})
    {
        std::string blob, error;
        EXPECT_TRUE(ProtectData(data, entropy, blob, error)) << error;
        return blob;
    }

    qm::test::TempHome home;

private:
    std::string m_savedBus;
};

// The first 8 bytes of the SHA-256 of `bytes`, in hex, computed by OpenSSL.
std::string Sha256Prefix(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr), 1);
    return qm::test::Hex(std::string_view((const char*)digest, 8));
}

}

TEST_F(Seal, RoundTripsAndMatchesTheLayout)
{
    std::mt19937_64 random(qm::test::TestSeed());
    std::string large(1 << 20, '\0');
    for (auto& c : large)
        c = (char)random();
    struct Case {
        std::string data, entropy;
    } cases[] = {
        { "", "" },
        { "", "entropy only" },
        { "secret", "" },
        { std::string("a\0b\0", 4), std::string("\0\xff", 2) },
        { large, "big" },
    };
    std::string keyText;
    for (const auto& c : cases) {
        std::string blob = Sealed(c.data, c.entropy);
        EXPECT_EQ(blob.size(), 4 + 12 + c.data.size() + 16);
        EXPECT_EQ(blob.substr(0, 4), "QMS1");
        std::string plain = "kept", error;
        ASSERT_TRUE(UnprotectData(blob, c.entropy, plain, error)) << error;
        EXPECT_EQ(plain, c.data);

        // An independent reading of the same blob with the key from seal.key.
        ASSERT_TRUE(qm::ReadFile(KeyPath(), keyText));
        std::string oracle;
        ASSERT_TRUE(OpenWithOpenSsl(FromHex(keyText), blob, c.entropy, oracle));
        EXPECT_EQ(oracle, c.data);
    }
    // A fresh nonce every time: sealing the same bytes twice gives different blobs.
    EXPECT_NE(Sealed("same", "e"), Sealed("same", "e"));
}

TEST_F(Seal, RefusesEveryChangedOrShortenedBlob)
{
    const std::string entropy = "entropy";
    const std::string blob = Sealed("twelve bytes", entropy);
    auto refused = [&](const std::string& candidate, const std::string& withEntropy) {
        std::string plain = "kept", error;
        bool opened = UnprotectData(candidate, withEntropy, plain, error);
        // A refusal never passes for an empty secret: the output stays as it was.
        return !opened && plain == "kept" && !error.empty();
    };
    for (size_t i = 0; i < blob.size(); ++i) {
        std::string changed = blob;
        changed[i] ^= 0x01;
        EXPECT_TRUE(refused(changed, entropy)) << "byte " << i << " changed";
    }
    for (size_t size = 0; size < blob.size(); ++size)
        EXPECT_TRUE(refused(blob.substr(0, size), entropy)) << "cut to " << size;
    EXPECT_TRUE(refused(blob + "x", entropy));
    EXPECT_TRUE(refused(blob, "entropY"));
    EXPECT_TRUE(refused(blob, ""));
    EXPECT_TRUE(refused(Sealed("no entropy"), "some"));
    EXPECT_TRUE(refused("", ""));
}

TEST_F(Seal, AnotherUsersKeyDoesNotOpen)
{
    std::string blob = Sealed("for this user", "e");
    {
        qm::test::TempHome other;
        ForgetSealingKeys();
        std::string plain = "kept", error;
        EXPECT_FALSE(UnprotectData(blob, "e", plain, error));
        EXPECT_EQ(plain, "kept");
        EXPECT_FALSE(error.empty());
    }
    ForgetSealingKeys();
    std::string plain, error;
    EXPECT_TRUE(UnprotectData(blob, "e", plain, error)) << error;
    EXPECT_EQ(plain, "for this user");
}

TEST_F(Seal, KeyFileIsPrivateAndNeverReplaced)
{
    std::string blob = Sealed("data", "e");
    struct stat info;
    ASSERT_EQ(stat(KeyPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::string first;
    ASSERT_TRUE(qm::ReadFile(KeyPath(), first));
    ASSERT_EQ(first.size(), 65u);
    EXPECT_EQ(first.find_first_not_of("0123456789abcdef"), 64u);
    // seal.id names the key (the first 8 bytes of its SHA-256), with OpenSSL as the reference.
    EXPECT_EQ(FileText(IdPath()), Sha256Prefix(FromHex(first.substr(0, 64))) + "\n");

    // A later run finds the same key rather than making one.
    ForgetSealingKeys();
    std::string plain, error;
    ASSERT_TRUE(UnprotectData(blob, "e", plain, error)) << error;
    (void)Sealed("more");
    std::string second;
    ASSERT_TRUE(qm::ReadFile(KeyPath(), second));
    EXPECT_EQ(second, first);
    // Nothing but the key, its id and the lock file is left in the folder (no temporary file).
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(KeyPath().parent_path()))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string> { "seal.id", "seal.key", "seal.lock" }));
}

TEST_F(Seal, EmptyKeyFileHoldsNoKey)
{
    // An empty seal.key is what a run stopped between making the file and writing it leaves.
    std::filesystem::create_directories(KeyPath().parent_path());
    ASSERT_TRUE(qm::WriteFileAtomic(KeyPath(), ""));
    ::chmod(KeyPath().c_str(), 0644);
    std::string blob = Sealed("data");
    std::string text = FileText(KeyPath());
    EXPECT_EQ(text.size(), 65u);
    struct stat info;
    ASSERT_EQ(stat(KeyPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ForgetSealingKeys();
    std::string plain, error;
    EXPECT_TRUE(UnprotectData(blob, "", plain, error)) << error;
}

TEST_F(Seal, KeyIdWithoutTheKeyIsUnreachableNeverANewKey)
{
    std::string blob = Sealed("sealed before");
    std::string id = FileText(IdPath());
    std::filesystem::remove(KeyPath());
    ForgetSealingKeys();

    std::string out = "kept", error;
    EXPECT_FALSE(ProtectData("data", "", out, error));
    EXPECT_EQ(out, "kept");
    EXPECT_NE(error.find("keyring"), std::string::npos) << error;
    EXPECT_FALSE(UnprotectData(blob, "", out, error));
    EXPECT_EQ(out, "kept");
    EXPECT_EQ(SealingKeyStatus(), SealingKeyState::KeyringUnreachable);
    // Said once, however often sealing is refused.
    EXPECT_TRUE(TakeKeyringUnreachableNews());
    EXPECT_FALSE(ProtectData("again", "", out, error));
    EXPECT_FALSE(TakeKeyringUnreachableNews());
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));
    EXPECT_EQ(FileText(IdPath()), id);
}

TEST_F(Seal, DamagedKeyFileIsKeptAndRefused)
{
    ASSERT_TRUE(qm::WriteFileAtomic(KeyPath(), "not a key\n"));
    std::string blob = "kept", error;
    EXPECT_FALSE(ProtectData("data", "", blob, error));
    EXPECT_EQ(blob, "kept");
    EXPECT_NE(error.find("seal.key"), std::string::npos) << error;
    std::string text;
    ASSERT_TRUE(qm::ReadFile(KeyPath(), text));
    EXPECT_EQ(text, "not a key\n");
}

TEST_F(Seal, NoNewKeyWhileSealedFilesExist)
{
    // credentials.dat says a key existed; with seal.key gone and no keyring to ask, a new key
    // could never open it, so none is made.
    std::filesystem::path credentials = qm::platform::SettingsFolder() / "credentials.dat";
    ASSERT_TRUE(qm::WriteFileAtomic(credentials, Sealed("sealed before")));
    std::filesystem::remove(KeyPath());
    ForgetSealingKeys();
    std::string blob = "kept", error;
    EXPECT_FALSE(ProtectData("data", "", blob, error));
    EXPECT_EQ(blob, "kept");
    EXPECT_NE(error.find("keyring"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(KeyPath()));
}

TEST_F(Seal, FoundOnAWorkerThatWakesTheCaller)
{
    std::mutex mutex;
    std::condition_variable woken;
    int wakes = 0;
    StartFindingSealingKey([&] {
        std::lock_guard lock(mutex);
        ++wakes;
        woken.notify_all();
    });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(woken.wait_for(lock, qm::test::kWaitLimit, [&] { return wakes > 0; }));
    }
    std::string error;
    EXPECT_EQ(SealingKeyStatus(&error), SealingKeyState::Ready) << error;
    EXPECT_TRUE(std::filesystem::exists(KeyPath()));
    // Found already: starting again changes nothing.
    StartFindingSealingKey();
    EXPECT_EQ(SealingKeyStatus(), SealingKeyState::Ready);
    EXPECT_EQ(wakes, 1);
    EXPECT_FALSE(TakeKeyringUnreachableNews());
}

TEST_F(Seal, TwoProgramsMakeOneKey)
{
    // Copies of the program starting together (a second start, the tutorial copy) wait for one
    // another on seal.lock, so all of them end up with the one key.
    constexpr int kCopies = 6;
    std::vector<pid_t> children;
    for (int i = 0; i < kCopies; ++i) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string blob;
            bool ok = ProtectData("copy " + std::to_string(i), "", blob)
                && qm::WriteFileAtomic(home.Root() / ("blob" + std::to_string(i)), blob);
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ForgetSealingKeys();
    for (int i = 0; i < kCopies; ++i) {
        std::string plain, error;
        EXPECT_TRUE(UnprotectData(FileText(home.Root() / ("blob" + std::to_string(i))), "", plain, error)) << i << ": " << error;
        EXPECT_EQ(plain, "copy " + std::to_string(i));
    }
}

TEST_F(Seal, ThreadsShareOneKey)
{
    std::vector<std::string> blobs(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < blobs.size(); ++i)
        threads.emplace_back([&, i] { (void)ProtectData("from thread " + std::to_string(i), "t", blobs[i]); });
    for (auto& thread : threads)
        thread.join();
    ForgetSealingKeys();
    for (size_t i = 0; i < blobs.size(); ++i) {
        std::string plain, error;
        EXPECT_TRUE(UnprotectData(blobs[i], "t", plain, error)) << error;
        EXPECT_EQ(plain, "from thread " + std::to_string(i));
    }
}
