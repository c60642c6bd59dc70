// run-under: with-keyring-display
// End-to-end: a teacher signed in to the stand-in school server opens the AI assistants window
// of the real program, adds three accounts, gives them their kinds and the stand-in providers'
// loopback addresses, pastes a key and stores it in the test keyring, tests the account and
// refreshes its models; renaming moves the key, removing deletes it, and no file the program
// wrote holds a key. Without a keyring the sealed credentials.dat holds the key and the window
// says so. Screenshots kept.

#include "ai/ai_accounts.h"
#include "platform/credentials.h"
#include "platform/secret_service.h"
#include "support/ai_server.h"
#include "teacher_run.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Xlib's Status macro would hide the keyring's.
#undef Status

namespace keyring = qm::platform::keyring;
using qm::test::Click;
using qm::test::Key;
using qm::test::WaitFor;

namespace {

namespace fs = std::filesystem;


class AiAccountsRun : public qm::test::TeacherRunTest {
protected:
    void SetUp() override
    {
        TeacherRunTest::SetUp();
        const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        ASSERT_TRUE(address && address[0]) << "run under tests/fixtures/with-keyring-display";
        bus = address;
        ASSERT_EQ(keyring::Remove({}), keyring::Status::Answered) << "the test keyring doesn't answer";
        std::string error;
        ASSERT_TRUE(ai.Start(false, error)) << error;
    }
    void TearDown() override
    {
        setenv("DBUS_SESSION_BUS_ADDRESS", bus.c_str(), 1);
        (void)keyring::Remove({});
    }

    // The program signed in as jsmith; llvmpipe needs fast unwinding under with-keyring.
    std::unique_ptr<qm::test::SlatewiseRun> StartTeacher(bool withKeyring, bool freshSettings = true)
    {
        if (freshSettings)
            WriteSettings("theme=1\nanimations=false\nclick_sounds=false\n");
        std::vector<std::pair<std::string, std::string>> environment = { { "QM_PASSWORD", "Blue-Sky-22" },
            { "QM_SERVER", server.BaseAddress() }, { "QM_AI_MODELS_URL", "http://127.0.0.1:1/none" } };
        for (auto& variable : qm::test::KeyringRunEnvironment())
            environment.push_back(std::move(variable));
        std::vector<std::string> unset = { "QM_TEST_CA" };
        if (!withKeyring)
            unset.push_back("DBUS_SESSION_BUS_ADDRESS");
        return Start({ "--school", "oakfield", "--username", "jsmith" },
            environment, unset, qm::test::CommandChannel::On);
    }

    // The keys the test keyring holds under `target`.
    std::vector<std::string> KeyringKeys(const std::string& target)
    {
        std::vector<std::string> found;
        EXPECT_EQ(keyring::Find({ { "kind", "credential" }, { "target", target }, { "user", "Slatewise" } }, found),
            keyring::Status::Answered);
        return found;
    }

    // Files under the test's home and the keyring's own folder holding `needle` in the clear.
    std::vector<std::string> FilesHolding(const std::string& needle)
    {
        std::vector<std::string> found;
        std::vector<fs::path> roots = { home.Root() };
        if (const char* keyringFiles = std::getenv("QM_KEYRING_DATA"))
            roots.emplace_back(keyringFiles);
        for (const auto& root : roots) {
            std::error_code ec;
            for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
                if (entry.is_regular_file() && qm::test::ReadText(entry.path()).find(needle) != std::string::npos)
                    found.push_back(entry.path().string());
            }
        }
        return found;
    }

    // Puts `text` on the X clipboard (from outside, as another program copies it) and pastes
    // it into the field at (x, y).
    void Paste(qm::test::SlatewiseRun& run, Window window, int x, int y, const std::string& text)
    {
        ASSERT_EQ(qm::test::RunTool({ "sh", "-c", "printf %s \"$1\" | xclip -selection clipboard >/dev/null 2>&1", "sh", text }).exitCode, 0);
        ASSERT_TRUE(WaitFor([&] { return qm::test::RunTool({ "xclip", "-selection", "clipboard", "-o" }).output == text; }));
        Click(run, window, x, y);
        Key(run, "ctrl+v");
    }

    std::string Message(qm::test::SlatewiseRun& run) { return run.State().Get("aiAccountsMessage").Text(); }

    std::string bus;
    qm::test::AiServer ai;
};

}

TEST_F(AiAccountsRun, ThreeAccountsTheirKeysInTheKeyringTestedRefreshedRenamedAndRemoved)
{
    auto run = StartTeacher(true);
    Window window = x.WaitForWindow(qm::test::kTeacherSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();
    EXPECT_EQ(run->Send("window.ai_assistants"), "ok");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return Flag(s, "aiAccountsOpen"); }));
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "ai-accounts-opened");

    // Add, three times: "My AI", "My AI 2", "My AI 3", the last one chosen.
    for (int i = 0; i < 3; ++i)
        Click(*run, window, 263, 695);
    ASSERT_TRUE(WaitFor([&] { return qm::test::ReadText(SettingsFile()).find("My AI 3") != std::string::npos; }));
    const std::string settings = qm::test::ReadText(SettingsFile());
    EXPECT_NE(settings.find("ai_account={\"name\":\"My AI\","), std::string::npos) << settings;
    EXPECT_NE(settings.find("ai_account={\"name\":\"My AI 2\","), std::string::npos) << settings;
    EXPECT_NE(settings.find("ai_default=My AI\n"), std::string::npos) << settings;
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "ai-accounts-three");

    // My AI 3 runs on this computer: the local kind at the stand-in's address.
    Click(*run, window, 795, 335);
    qm::test::Shot(window, "ai-accounts-providers");
    Click(*run, window, 650, 432);
    Click(*run, window, 795, 399);
    qm::test::Type(*run, ai.BaseUrl(qm::ai::Provider::local));
    Key(*run, "Tab");
    // My AI 2 is an OpenAI account.
    Click(*run, window, 300, 320);
    Click(*run, window, 795, 335);
    Click(*run, window, 650, 388);
    Click(*run, window, 795, 399);
    qm::test::Type(*run, ai.BaseUrl(qm::ai::Provider::openai));
    Key(*run, "Tab");
    // My AI stays Anthropic's, at the stand-in's address.
    Click(*run, window, 300, 298);
    Click(*run, window, 795, 399);
    qm::test::Type(*run, ai.BaseUrl(qm::ai::Provider::anthropic));
    Key(*run, "Tab");
    ASSERT_TRUE(WaitFor([&] {
        const std::string settings = qm::test::ReadText(SettingsFile());
        return settings.find(ai.BaseUrl(qm::ai::Provider::anthropic)) != std::string::npos
            && settings.find(ai.BaseUrl(qm::ai::Provider::openai)) != std::string::npos
            && settings.find(ai.BaseUrl(qm::ai::Provider::local)) != std::string::npos;
    })) << qm::test::ReadText(SettingsFile());
    EXPECT_NE(qm::test::ReadText(SettingsFile()).find("\"name\":\"My AI 3\",\"provider\":\"local\""), std::string::npos);

    // The key pasted and stored: in the keyring under the account's name; then the models are
    // listed by themselves.
    const std::string key = qm::test::AiServer::KeyOf(qm::ai::Provider::anthropic);
    Paste(*run, window, 726, 431, key);
    qm::test::Shot(window, "ai-accounts-key-pasted");
    Click(*run, window, 915, 431);
    ASSERT_TRUE(WaitFor([&] { return Message(*run).find("models, newest first") != std::string::npos; })) << Message(*run);
    EXPECT_EQ(Message(*run), "2 models, newest first: claude-sonnet-5-5.");
    EXPECT_EQ(KeyringKeys("Slatewise AI: My AI"), std::vector<std::string> { key });
    EXPECT_EQ(run->State().Get("aiAccountsKey").Text(), "keyring");
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "ai-accounts-listed");

    // Test: a tiny request to the stand-in.
    Click(*run, window, 518, 517);
    ASSERT_TRUE(WaitFor([&] { return Message(*run).find("It works.") != std::string::npos || Message(*run).find("answered") != std::string::npos
                            || (!Flag(run->State(), "modelJob") && Message(*run).rfind("Asking", 0) != 0); }));
    EXPECT_EQ(Message(*run), "claude-sonnet-5-5 answered: \"Hello from the stand-in.\". It works.");
    // Refresh models, asked for.
    Click(*run, window, 615, 517);
    ASSERT_TRUE(WaitFor([&] { return Message(*run).find("models, newest first") != std::string::npos; })) << Message(*run);
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "ai-accounts-tested");

    // Renamed: the key moves with it, and the default follows.
    Click(*run, window, 795, 303);
    Key(*run, "ctrl+a");
    qm::test::Type(*run, "Tutor");
    Key(*run, "Return");
    ASSERT_TRUE(WaitFor([&] { return qm::test::ReadText(SettingsFile()).find("ai_default=Tutor\n") != std::string::npos; }));
    EXPECT_EQ(KeyringKeys("Slatewise AI: Tutor"), std::vector<std::string> { key });
    EXPECT_EQ(KeyringKeys("Slatewise AI: My AI"), std::vector<std::string>());

    // My AI 2 gets a key and is removed: its key goes with it.
    const std::string openaiKey = qm::test::AiServer::KeyOf(qm::ai::Provider::openai);
    Click(*run, window, 300, 320);
    Paste(*run, window, 726, 431, openaiKey);
    Click(*run, window, 915, 431);
    ASSERT_TRUE(WaitFor([&] { return !KeyringKeys("Slatewise AI: My AI 2").empty(); }));
    Click(*run, window, 332, 695);
    ASSERT_TRUE(WaitFor([&] { return qm::test::ReadText(SettingsFile()).find("My AI 2") == std::string::npos; }));
    EXPECT_EQ(KeyringKeys("Slatewise AI: My AI 2"), std::vector<std::string>());
    EXPECT_EQ(KeyringKeys("Slatewise AI: Tutor"), std::vector<std::string> { key });
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "ai-accounts-removed");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();

    // No file the program wrote holds a key, nor do the keyring's own files in the clear.
    EXPECT_EQ(FilesHolding(key), std::vector<std::string>());
    EXPECT_EQ(FilesHolding(openaiKey), std::vector<std::string>());
}

TEST_F(AiAccountsRun, WithoutAKeyringTheSealedFileHoldsTheKeyAndTheWindowSaysSo)
{
    WriteSettings("theme=1\nanimations=false\nclick_sounds=false\nai_account={\"name\":\"Here\",\"provider\":\"local\",\"model\":\"m\",\"baseUrl\":\""
        + ai.BaseUrl(qm::ai::Provider::local) + "\",\"modelsChecked\":\"2999-01-01\"}\n");
    auto run = StartTeacher(false, false);
    Window window = x.WaitForWindow(qm::test::kTeacherSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();
    EXPECT_EQ(run->Send("window.ai_assistants"), "ok");
    ASSERT_TRUE(WaitForState(*run, [](const qm::json::Value& s) { return Flag(s, "aiAccountsOpen"); }));
    Click(*run, window, 300, 298);
    const std::string key = qm::test::AiServer::KeyOf(qm::ai::Provider::local);
    Paste(*run, window, 726, 431, key);
    Click(*run, window, 915, 431);
    // The store's message gives way to the listing that follows it, and the line under the
    // key says where it is.
    ASSERT_TRUE(WaitFor([&] { return Message(*run).find("models, newest first") != std::string::npos; })) << Message(*run);
    EXPECT_EQ(run->State().Get("aiAccountsKey").Text(), "sealed");
    qm::test::HoldForFrames(*run);
    qm::test::Shot(window, "ai-accounts-sealed");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
    EXPECT_TRUE(fs::exists(SettingsFile().parent_path() / "credentials.dat"));
    EXPECT_EQ(KeyringKeys("Slatewise AI: Here"), std::vector<std::string>());
    EXPECT_EQ(FilesHolding(key), std::vector<std::string>());
}
