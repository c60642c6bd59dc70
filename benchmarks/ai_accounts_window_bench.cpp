// The AI assistants window's cost per frame, headless (the UI library without a renderer), in
// CPU time: five own accounts whose keys are in a keyring of its own (the bench runs itself
// under tests/fixtures/with-keyring, a private D-Bus session with gnome-keyring), the first
// selected, its model list of 40. Where each key is stored is asked once and then kept, so a
// frame makes no keyring call; the reference is the same frame asking the keyring for every
// account's key each frame (a D-Bus round trip each). The aim is 2 ms or less.

#include "ai/ai_accounts.h"
#include "app/app.h"
#include "platform/credentials.h"
#include "platform/secret_service.h"
#include "support/temp_home.h"

#include "../tests/app/test_host.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kAccounts = 5;

// Before main: outside a keyring session of its own, the bench starts itself again inside one,
// so that no key ever goes to the keyring of the person running it.
[[maybe_unused]] const bool kInsideKeyring = [] {
    if (std::getenv("QM_KEYRING_DATA"))
        return true;
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args = { QM_WITH_KEYRING, "/proc/self/exe" };
    for (size_t start = 0, end; start < line.size(); start = end + 1) {
        end = line.find('\0', start);
        if (end == std::string::npos)
            end = line.size();
        if (start > 0 || args.size() > 2)
            args.push_back(line.substr(start, end - start));
        else
            args[1] = line.substr(start, end - start);
    }
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    setenv("QM_WAIT_LIMIT_SECONDS", "300", 0);
    execv(QM_WITH_KEYRING, argv.data());
    std::fprintf(stderr, "couldn't start under %s\n", QM_WITH_KEYRING);
    std::exit(1);
}();

class AccountsScreen {
public:
    AccountsScreen()
    {
        app.host = &host;
        app.screen = 4;
        app.settingsPath = home.ConfigHome() / "Slatewise" / "settings.ini";
        for (int i = 0; i < kAccounts; ++i) {
            qm::ai::Account account;
            account.name = "Account " + std::to_string(i + 1);
            account.provider = qm::ai::Provider(i % 4);
            account.model = "model-" + std::to_string(i);
            for (int m = 0; m < 40; ++m)
                account.models.push_back("model-" + std::to_string(m));
            account.modelsChecked = "2999-01-01"; // no daily listing
            app.settings.ai_account.push_back(qm::ai::AccountToJson(account));
            stored &= qm::platform::SaveCredential(qm::ai::CredentialTarget(account), "sk-bench-" + std::to_string(i));
        }
        app.settings.ai_default = "Account 1";
        app.aiAccounts.open = true;
        app.aiAccounts.selected = 0;
        for (int i = 0; i < 3; ++i)
            Frame();
    }
    ~AccountsScreen() { (void)qm::platform::keyring::Remove({}); }

    void Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 1024);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        app.DrawAiAccounts();
        ImGui::EndFrame();
    }

    // Every account's key asked of the store, as a frame without the kept answers would.
    void AskEveryKey()
    {
        for (const qm::ai::Account& account : app.OwnAiAccounts()) {
            std::string key;
            (void)qm::platform::LoadCredential(qm::ai::CredentialTarget(account), key);
        }
    }

    qm::test::TempHome home;
    qm::test::ImGuiContextScope context;
    qm::test::TestHost host;
    qm::App app;
    bool stored = true;
};

void BM_AiAccountsFrame(benchmark::State& state)
{
    AccountsScreen screen;
    if (!screen.stored || screen.app.OwnAiAccounts().size() != size_t(kAccounts) || !screen.app.aiAccounts.open) {
        state.SkipWithError("the accounts or their keys weren't set up");
        return;
    }
    for (auto _ : state)
        screen.Frame();
    state.counters["accounts"] = kAccounts;
    state.counters["aim_ms"] = 2;
}
BENCHMARK(BM_AiAccountsFrame)->Unit(benchmark::kMillisecond);

void BM_AiAccountsFrameAskingTheKeyringEachFrame(benchmark::State& state)
{
    AccountsScreen screen;
    if (!screen.stored) {
        state.SkipWithError("the keys weren't stored");
        return;
    }
    for (auto _ : state) {
        screen.AskEveryKey();
        screen.Frame();
    }
    state.counters["accounts"] = kAccounts;
}
BENCHMARK(BM_AiAccountsFrameAskingTheKeyringEachFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}
