// Credentials kept in credentials.dat, as they are where no Secret Service answers (the
// keyring's side is in keyring_test.cpp).

#include "foundation/files.h"
#include "platform/credentials.h"
#include "platform/folders.h"
#include "platform/seal.h"
#include "support/temp_home.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

using qm::platform::DeleteCredential;
using qm::platform::LoadCredential;
using qm::platform::SaveCredential;

namespace {

// Keeps the credential calls on the settings file by removing the session bus address, and gives
// each test a temporary home and freshly forgotten sealing keys. The tests save, load and delete
// through the free functions, then look at the file itself: its mode, its bytes and whether it
// still exists. One test makes the same calls through the store interface. The environment and the
// sealing keys belong to the whole process, so both are reset around each test.
class Credentials : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The text is copied before the variable is removed, because the pointer from getenv may
        // not outlive unsetenv.
        if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"))
            m_savedBus = address;
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        qm::platform::ForgetSealingKeys();
    }
    void TearDown() override
    {
        qm::platform::ForgetSealingKeys();
        // An address that was unset or empty leaves m_savedBus empty, and the variable then stays
        // unset.
        if (!m_savedBus.empty())
            setenv("DBUS_SESSION_BUS_ADDRESS", m_savedBus.c_str(), 1);
    }
    std::filesystem::path FilePath() const { return qm::platform::SettingsFolder() / "credentials.dat"; }

    // Built before SetUp and destroyed after TearDown, so the temporary home is there for both.
    qm::test::TempHome home;

private:
    std::string m_savedBus;
};

// The files under `folder` whose bytes contain `needle`.
std::vector<std::string> FilesHolding(const std::filesystem::path& folder, std::string_view needle)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        std::string bytes;
        // A file that can't be read is passed over, so an empty result speaks only for the files
        // that could be read.
        if (entry.is_regular_file() && qm::ReadFile(entry.path(), bytes) && bytes.find(needle) != std::string::npos)
            found.push_back(entry.path().string());
    }
    return found;
}

}

TEST_F(Credentials, SaveLoadReplaceDelete)
{
    // Starts with text in it, so the check below shows that a failed load empties the string.
    std::string secret = "kept";
    EXPECT_FALSE(LoadCredential("Slatewise/ai", secret));
    EXPECT_EQ(secret, "");
    EXPECT_TRUE(DeleteCredential("Slatewise/ai")); // nothing to delete

    ASSERT_TRUE(SaveCredential("Slatewise/ai", "first-key"));
    // The length of 7 (3 + 1 + 3) keeps the zero byte; without it the string would end at "bin".
    ASSERT_TRUE(SaveCredential("Slatewise/voice", std::string("bin\0ary", 7)));
    // Saving under a name already in use replaces its secret and must leave the voice entry as it
    // was.
    ASSERT_TRUE(SaveCredential("Slatewise/ai", "second-key"));
    ASSERT_TRUE(LoadCredential("Slatewise/ai", secret));
    EXPECT_EQ(secret, "second-key");
    ASSERT_TRUE(LoadCredential("Slatewise/voice", secret));
    EXPECT_EQ(secret, std::string("bin\0ary", 7));

    // A later run reads the same file.
    qm::platform::ForgetSealingKeys();
    ASSERT_TRUE(LoadCredential("Slatewise/ai", secret));
    EXPECT_EQ(secret, "second-key");

    EXPECT_TRUE(DeleteCredential("Slatewise/ai"));
    EXPECT_FALSE(LoadCredential("Slatewise/ai", secret));
    EXPECT_EQ(secret, "");
    // Deleting a missing entry succeeds here too, where the file exists and still holds another
    // entry.
    EXPECT_TRUE(DeleteCredential("Slatewise/ai"));
    ASSERT_TRUE(LoadCredential("Slatewise/voice", secret));
    EXPECT_EQ(secret, std::string("bin\0ary", 7));

    // The last one gone takes the file with it.
    EXPECT_TRUE(DeleteCredential("Slatewise/voice"));
    EXPECT_FALSE(std::filesystem::exists(FilePath()));
}

TEST_F(Credentials, FileIsPrivateAndHoldsNoSecretInTheClear)
{
    const std::string secret = "sk-live-0123456789abcdef";
    const std::string target = "Slatewise/some service";
    ASSERT_TRUE(SaveCredential(target, secret));
    ASSERT_TRUE(SaveCredential("Slatewise/other", "x"));
    struct stat info;
    ASSERT_EQ(stat(FilePath().c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // The search covers the whole temporary home, so a copy of the secret left in another file
    // there would fail the test too.
    EXPECT_EQ(FilesHolding(home.Root(), secret), std::vector<std::string>());
    EXPECT_EQ(FilesHolding(home.Root(), target), std::vector<std::string>());
}

TEST_F(Credentials, UnreadableFileIsLeftAlone)
{
    ASSERT_TRUE(SaveCredential("Slatewise/ai", "key"));
    std::string bytes;
    ASSERT_TRUE(qm::ReadFile(FilePath(), bytes));
    // Flipping one bit always changes the byte and keeps the file's length, so the damage has to
    // be noticed from the content.
    bytes[bytes.size() / 2] ^= 1;
    ASSERT_TRUE(qm::WriteFileAtomic(FilePath(), bytes));

    std::string secret = "kept";
    EXPECT_FALSE(LoadCredential("Slatewise/ai", secret));
    EXPECT_EQ(secret, "");
    // Saving or deleting would have to rewrite a file it can't read: it refuses instead.
    EXPECT_FALSE(SaveCredential("Slatewise/new", "key"));
    EXPECT_FALSE(DeleteCredential("Slatewise/ai"));
    std::string after;
    ASSERT_TRUE(qm::ReadFile(FilePath(), after));
    EXPECT_EQ(after, bytes);
}

TEST_F(Credentials, SystemCredentialStoreServesTheSettingsFile)
{
    qm::platform::SystemCredentialStore system;
    // The calls go through the base reference, as they would from code that knows only the
    // interface.
    qm::CredentialStore& store = system;
    std::string secret;
    ASSERT_TRUE(store.Save("Slatewise/token", "bearer"));
    ASSERT_TRUE(store.Load("Slatewise/token", secret));
    EXPECT_EQ(secret, "bearer");
    EXPECT_TRUE(store.Delete("Slatewise/token"));
    EXPECT_FALSE(store.Load("Slatewise/token", secret));
    EXPECT_EQ(secret, "");
}
