// run-under: with-keyring-display
// End-to-end: the real program keeps the AI-access token in the system's credential store, never
// in settings.ini (the keyring, or credentials.dat sealed where there is none), and finds the
// sealing key at start-up, saying once when the keyring can't be opened.

#include "foundation/settings.h"
#include "platform/credentials.h"
#include "platform/seal.h"
#include "platform/secret_service.h"
#include "slatewise_run.h"

#include <csignal>
#include <sys/stat.h>

// Xlib's Status macro would hide the keyring's.
#undef Status

namespace keyring = qm::platform::keyring;
using qm::test::ReadText;

namespace {

const char* kKeyringMessage = "Slatewise: The keyring couldn't be opened, so the school's files on this computer can't be read now.\n";

class TokenStore : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(address && address[0]) << "run under tests/fixtures/with-keyring-display";
        m_bus = address;
        qm::platform::ForgetSealingKeys();
        ASSERT_EQ(keyring::Remove({}), keyring::Status::Answered) << "the test keyring doesn't answer";
    }
    void TearDown() override
    {
        setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.c_str(), 1);
        qm::platform::ForgetSealingKeys();
        (void)keyring::Remove({});
    }

    std::filesystem::path SettingsFolder() const { return SettingsFile().parent_path(); }

    // The program draws with llvmpipe, which deadlocks under the slow allocation stacks that
    // with-keyring asks for (see with-keyring-display).
    std::unique_ptr<qm::test::SlatewiseRun> StartProgram(std::vector<std::string> unset = {})
    {
        const char* asan = std::getenv("ASAN_OPTIONS");
        std::string options = std::string(asan ? asan : "") + (asan && asan[0] ? ":" : "") + "fast_unwind_on_malloc=1";
        return Start({ "-demo" }, { { "ASAN_OPTIONS", options } }, std::move(unset));
    }

    // One run of the program on the sign-in screen of the demonstration school, closed as a
    // person closes it; `withKeyring` false runs it as on a computer without a session bus.
    void RunOnce(bool withKeyring)
    {
        std::vector<std::string> unset;
        if (!withKeyring)
            unset.push_back("DBUS_SESSION_BUS_ADDRESS");
        auto run = StartProgram(unset);
        ASSERT_TRUE(run->WaitForFrames(1)) << run->StandardError();
        EXPECT_EQ(Close(*run), 0) << run->StandardError();
        lastErrors = run->StandardError();
    }

    // The token the test finds where the program keeps it, looking as the program does.
    std::string StoredToken(bool withKeyring)
    {
        if (!withKeyring)
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        qm::platform::ForgetSealingKeys();
        std::string token;
        (void)qm::platform::LoadCredential(qm::kMcpTokenTarget, token);
        setenv("DBUS_SESSION_BUS_ADDRESS", m_bus.c_str(), 1);
        qm::platform::ForgetSealingKeys();
        return token;
    }

    std::vector<std::string> KeyringTokens()
    {
        std::vector<std::string> found;
        EXPECT_EQ(keyring::Find({ { "kind", "credential" }, { "target", std::string(qm::kMcpTokenTarget) }, { "user", "Slatewise" } }, found),
            keyring::Status::Answered);
        return found;
    }

    // Files under the test's home and the keyring's own folder holding `needle` in the clear.
    std::vector<std::string> FilesHolding(std::string_view needle)
    {
        std::vector<std::string> found;
        std::vector<std::filesystem::path> roots = { home.Root() };
        if (const char* keyringFiles = std::getenv("QM_KEYRING_DATA"))
            roots.emplace_back(keyringFiles);
        for (const auto& root : roots) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(root, ec)) {
                if (entry.is_regular_file() && ReadText(entry.path()).find(needle) != std::string::npos)
                    found.push_back(entry.path().string());
            }
        }
        return found;
    }

    static int Occurrences(const std::string& text, const std::string& part)
    {
        int count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    std::string lastErrors;

private:
    std::string m_bus;
};

}

TEST_F(TokenStore, OldTokenLineSurvivesRestartsInTheStoreAlone)
{
    const std::string token = "tok-5c2e91a7d04b";
    for (bool withKeyring : { true, false }) {
        SCOPED_TRACE(withKeyring ? "with the keyring" : "without a keyring");
        std::filesystem::remove_all(SettingsFolder());
        // A settings file of an older version, the token in the clear.
        WriteSettings("theme=1\nmcp_token=" + token + "\n");
        RunOnce(withKeyring);
        std::string settings = ReadText(SettingsFile());
        EXPECT_NE(settings.find("theme=1\n"), std::string::npos) << settings;
        EXPECT_EQ(settings.find("mcp_token"), std::string::npos) << settings;
        EXPECT_EQ(FilesHolding(token), std::vector<std::string>());
        EXPECT_EQ(StoredToken(withKeyring), token);
        if (withKeyring) {
            EXPECT_EQ(KeyringTokens(), std::vector<std::string> { token });
            // The sealing key was found at start-up, and is in the keyring alone.
            EXPECT_TRUE(std::filesystem::exists(SettingsFolder() / "seal.id"));
            EXPECT_FALSE(std::filesystem::exists(SettingsFolder() / "seal.key"));
            EXPECT_FALSE(std::filesystem::exists(SettingsFolder() / "credentials.dat"));
        } else {
            EXPECT_EQ(KeyringTokens(), std::vector<std::string>());
            for (const char* name : { "credentials.dat", "seal.key" }) {
                struct stat info;
                ASSERT_EQ(stat((SettingsFolder() / name).c_str(), &info), 0) << name;
                EXPECT_EQ(info.st_mode & 0777, 0600u) << name;
            }
        }

        // The next run reads the token from the store: a stale line that turns up in the file
        // (a copied settings.ini) neither wins nor stays.
        WriteSettings(ReadText(SettingsFile()) + "mcp_token=stale-token-line\n");
        RunOnce(withKeyring);
        EXPECT_EQ(ReadText(SettingsFile()).find("mcp_token"), std::string::npos);
        EXPECT_EQ(StoredToken(withKeyring), token);

        // And a run whose settings.ini is gone doesn't take the token with it.
        std::filesystem::remove(SettingsFile());
        RunOnce(withKeyring);
        EXPECT_EQ(StoredToken(withKeyring), token);
        EXPECT_EQ(FilesHolding(token), std::vector<std::string>());
        EXPECT_EQ(lastErrors.find("keyring"), std::string::npos) << lastErrors;
        (void)keyring::Remove({});
    }
}

TEST_F(TokenStore, KeyringThatDoesNotAnswerIsSaidOnceAndNothingSealedIsTouched)
{
    const char* pidText = std::getenv("QM_KEYRING_PID");
    ASSERT_TRUE(pidText) << "run under tests/fixtures/with-keyring-display";
    pid_t daemon = (pid_t)std::atoi(pidText);

    // A first run makes the sealing key in the keyring.
    WriteSettings("theme=2\n");
    RunOnce(true);
    ASSERT_TRUE(std::filesystem::exists(SettingsFolder() / "seal.id"));
    std::string id = ReadText(SettingsFolder() / "seal.id");

    // A keyring that stops answering: the program still runs, says so once, and makes no key.
    ASSERT_EQ(kill(daemon, SIGSTOP), 0);
    auto run = StartProgram();
    bool said = qm::test::WaitFor([&] { return run->StandardError().find(kKeyringMessage) != std::string::npos; });
    std::optional<int> exitCode = Close(*run);
    ASSERT_EQ(kill(daemon, SIGCONT), 0);
    EXPECT_TRUE(said) << run->StandardError();
    EXPECT_EQ(exitCode, 0) << run->StandardError();
    EXPECT_EQ(Occurrences(run->StandardError(), kKeyringMessage), 1) << run->StandardError();
    EXPECT_FALSE(std::filesystem::exists(SettingsFolder() / "seal.key"));
    EXPECT_EQ(ReadText(SettingsFolder() / "seal.id"), id);
    std::vector<std::string> keys;
    EXPECT_EQ(keyring::Find({ { "kind", "seal-key" } }, keys), keyring::Status::Answered);
    EXPECT_EQ(keys.size(), 1u);

    // Answering again, the next run finds its key and says nothing.
    RunOnce(true);
    EXPECT_EQ(lastErrors.find("keyring"), std::string::npos) << lastErrors;
}
