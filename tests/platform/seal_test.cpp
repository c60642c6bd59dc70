// Sealing with the key kept in seal.key (these tests never reach a Secret Service; the ones
// that do are in keyring_test.cpp).

#include "foundation/files.h"
#include "platform/folders.h"
#include "platform/seal.h"
#include "support/bytes.h"
#include "support/temp_home.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <random>
#include <sys/stat.h>
#include <thread>

using qm::platform::ForgetSealingKeys;
using qm::platform::ProtectData;
using qm::platform::UnprotectData;

using qm::test::FromHex;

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

// Opens a blob the way its layout says, with OpenSSL alone: "QMS1", nonce, ciphertext, tag;
// the entropy is the associated data.
bool OpenWithOpenSsl(const std::string& key, const std::string& blob, const std::string& entropy, std::string& plain)
{
    if (blob.size() < 32 || blob.compare(0, 4, "QMS1") != 0)
        return false;
    auto* bytes = (const unsigned char*)blob.data();
    size_t bodySize = blob.size() - 32;
    plain.assign(bodySize, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int length = 0, finalLength = 0;
    bool ok = EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, (const unsigned char*)key.data(), bytes + 4) == 1
        && (entropy.empty() || EVP_DecryptUpdate(ctx, nullptr, &length, (const unsigned char*)entropy.data(), (int)entropy.size()) == 1)
        && EVP_DecryptUpdate(ctx, (unsigned char*)plain.data(), &length, bytes + 16, (int)bodySize) == 1
        && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, (void*)(bytes + blob.size() - 16)) == 1
        && EVP_DecryptFinal_ex(ctx, (unsigned char*)plain.data() + length, &finalLength) == 1;
    EVP_CIPHER_CTX_free(ctx);
    return ok;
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

    // A later run finds the same key rather than making one.
    ForgetSealingKeys();
    std::string plain, error;
    ASSERT_TRUE(UnprotectData(blob, "e", plain, error)) << error;
    (void)Sealed("more");
    std::string second;
    ASSERT_TRUE(qm::ReadFile(KeyPath(), second));
    EXPECT_EQ(second, first);
    // No temporary file is left beside the key.
    int files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(KeyPath().parent_path()))
        ++files;
    EXPECT_EQ(files, 1);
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
