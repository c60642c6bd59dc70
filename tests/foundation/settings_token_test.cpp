// The AI-access token and the credential store over several saves: the store is only asked to
// change when the token did, so a token it couldn't hand over at loading is never deleted.

#include "foundation/credential_store.h"
#include "foundation/files.h"
#include "foundation/settings.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <map>

namespace {

// A store in memory that can be made to fail reading only (a locked keyring that still takes
// nothing either) and counts what it was asked.
class CountingStore : public qm::CredentialStore {
public:
    std::map<std::string, std::string, std::less<>> secrets;
    bool unreadable = false;
    int saves = 0;
    int deletes = 0;

    bool Save(std::string_view target, std::string_view secret) override
    {
        ++saves;
        secrets[std::string(target)] = secret;
        return true;
    }
    bool Load(std::string_view target, std::string& secret) override
    {
        secret.clear();
        auto found = secrets.find(target);
        if (unreadable || found == secrets.end())
            return false;
        secret = found->second;
        return true;
    }
    bool Delete(std::string_view target) override
    {
        ++deletes;
        secrets.erase(std::string(target));
        return true;
    }
};

}

TEST(SettingsToken, StoreIsAskedOnlyWhenTheTokenChanged)
{
    qm::test::TempDir dir;
    auto path = dir / "settings.ini";
    CountingStore store;
    store.secrets[std::string(qm::kMcpTokenTarget)] = "kept-token";

    struct Case {
        const char* name;
        const char* file;  // nullptr: no settings.ini
        bool unreadable;   // the store can't hand the token over at loading
    };
    const Case cases[] = {
        { "store read", "theme=1\n", false },
        { "store unreadable", "theme=1\n", true },
        { "no settings file", nullptr, false },
    };
    for (const auto& c : cases) {
        std::error_code ec;
        std::filesystem::remove(path, ec);
        if (c.file)
            ASSERT_TRUE(qm::WriteFileAtomic(path, c.file));
        store.saves = store.deletes = 0;
        store.unreadable = c.unreadable;
        qm::Settings settings;
        settings.credentials = &store;
        settings.Load(path);
        store.unreadable = false;
        ASSERT_TRUE(settings.Save(path)) << c.name;
        ASSERT_TRUE(settings.Save(path)) << c.name;
        EXPECT_EQ(store.saves, 0) << c.name;
        EXPECT_EQ(store.deletes, 0) << c.name;
        EXPECT_EQ(store.secrets[std::string(qm::kMcpTokenTarget)], "kept-token") << c.name;
    }

    // A new token is stored once, however often the settings are saved after it.
    qm::Settings settings;
    settings.credentials = &store;
    settings.Load(path);
    EXPECT_EQ(settings.mcp_token, "kept-token");
    settings.mcp_token = "new-token";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(settings.Save(path));
    EXPECT_EQ(store.saves, 1);
    EXPECT_EQ(store.secrets[std::string(qm::kMcpTokenTarget)], "new-token");
    // Emptied, it is deleted once.
    settings.mcp_token.clear();
    ASSERT_TRUE(settings.Save(path));
    ASSERT_TRUE(settings.Save(path));
    EXPECT_EQ(store.deletes, 1);
    EXPECT_TRUE(store.secrets.empty());
}
