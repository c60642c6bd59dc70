// The Watch an AI present a tutorial window's cost per frame, headless (the UI library without
// a renderer), in CPU time: it lists the tutorials folder, reads every plan file, parses the
// chosen plan and makes its estimate every frame. With 50 plan files in the folder and one AI
// account, a whole frame of it (the UI library's new frame and end included) must stay under
// 1 ms. The reference is the same frame with only the built-in plans, in the same run.

#include "against_reference.h"

#include "app/app.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "school/demo_school.h"
#include "tutorial/tutorial_plan.h"

#include "writing_screen.h"

#include "../tests/app/test_host.h"

#include <imgui.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

namespace {

constexpr int kPlanFiles = 50;
constexpr int kFrames = 200; // a round

double ThreadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

class WatchScreen {
public:
    WatchScreen()
    {
        unsetenv("QM_RUN_COMMAND");
        qm::bench::SetUpWritingScreen(app, host, "qm-bench-watch-window", qm::demo::MakeClassData());
        qm::ai::Account account;
        account.name = "Bench account";
        account.provider = qm::ai::Provider::local;
        account.model = "m1";
        account.baseUrl = "http://127.0.0.1:1/v1";
        account.modelsChecked = "2999-01-01";
        app.settings.ai_account = { qm::ai::AccountToJson(account) };
        folder = qm::platform::SettingsFolder() / "tutorials";
        std::filesystem::remove_all(folder);
        app.watchWindow.open = true;
    }

    // Plan files like the built-in one, each with a title of its own.
    bool WritePlans()
    {
        std::filesystem::create_directories(folder);
        const std::string text = qm::BuiltinTutorialPlans().front().text;
        const std::string title = "\"A tour of the window\"";
        const size_t at = text.find(title);
        if (at == std::string::npos)
            return false;
        for (int i = 0; i < kPlanFiles; ++i) {
            std::string plan = text;
            plan.replace(at, title.size(), "\"Plan " + std::to_string(i + 1) + "\"");
            if (!qm::WriteFileAtomic(folder / ("plan-" + std::to_string(i + 1) + ".tutorial"), plan))
                return false;
        }
        return true;
    }
    void RemovePlans() { std::filesystem::remove_all(folder); }

    void Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 1024);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        app.DrawWatchTutorialWindow();
        ImGui::EndFrame();
    }

    // CPU seconds a frame over a round.
    double Frames()
    {
        const double start = ThreadSeconds();
        for (int i = 0; i < kFrames; ++i)
            Frame();
        return (ThreadSeconds() - start) / kFrames;
    }

    qm::test::ImGuiContextScope context;
    qm::test::TestHost host;
    qm::App app;
    std::filesystem::path folder;
};

}

int main(int argc, char** argv)
{
    static WatchScreen screen;
    qm::App& app = screen.app;
    if (!screen.WritePlans()) {
        std::fprintf(stderr, "the plan files couldn't be written\n");
        return 1;
    }
    for (int i = 0; i < 3; ++i)
        screen.Frame();
    const size_t listed = qm::ListTutorialPlans().size();
    if (listed != qm::BuiltinTutorialPlans().size() + kPlanFiles || app.UsableAiAccounts().size() != 1
        || !app.watchWindow.open) {
        std::fprintf(stderr, "the window isn't open with its %d plans and one account (%zu plans)\n", kPlanFiles, listed);
        return 1;
    }
    // The last plan chosen: its file is read and parsed each frame, besides the others read.
    app.watchWindow.plan = int(listed) - 1;

    qm::bench::Comparison frame;
    frame.name = "Watch window frame, 50 plan files";
    frame.reference = "built-in plans only";
    frame.unit = benchmark::kMicrosecond;
    qm::bench::CompareMeasured(
        frame,
        [&] {
            if (qm::ListTutorialPlans().size() != listed && !screen.WritePlans())
                return -1.0;
            app.watchWindow.plan = int(listed) - 1;
            return screen.Frames();
        },
        [&] {
            screen.RemovePlans();
            return screen.Frames();
        });

    const int code = qm::bench::RunComparisons(argc, argv);
    for (const qm::bench::Outcome& outcome : qm::bench::Outcomes()) {
        if (!outcome.error.empty() || outcome.ours.empty() || outcome.comparison.name != frame.name)
            continue;
        const double ours = qm::bench::Quantile(outcome.ours, 0.5);
        qm::bench::AddFigure({ "Watch window frame with 50 plan files, CPU time", ours * 1e3, "budget", 1.0, "ms", 1.0,
            false, 0 });
    }
    screen.RemovePlans();
    return code;
}
