// The tutorial player: what a headless frame of the signed-in main window on the demonstration
// school costs while the tour plays (on a fixed step, started again when it ends), against the
// same frame with nothing playing, in the same run; and the player's step with nothing playing.
// Both have a budget rather than a reference: at most 0.5 ms more a frame, and under 1 µs a
// step. The table of figures shows each against its budget.

#include "against_reference.h"

#include "app/app.h"
#include "app/theme.h"
#include "school/demo_school.h"
#include "tutorial/uimap.h"

#include "writing_screen.h"

#include "../tests/app/test_host.h"

#include <imgui.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

namespace {

class MainWindow {
public:
    MainWindow()
    {
        unsetenv("QM_RUN_COMMAND");
        qm::bench::SetUpWritingScreen(app, host, "qm-bench-tutorial-player", qm::demo::MakeClassData());
        for (int i = 0; i < 3; ++i)
            qm::DrawFrame(app);
    }

    bool Play()
    {
        if (app.tutorial.playing)
            return true;
        const qm::cmd::Result result = app.registry.Run("tutorial.play", { { "name", "tour" }, { "fixed", "60" } });
        return result.ok;
    }

    qm::test::ImGuiContextScope context;
    qm::test::TestHost host;
    qm::App app;
};

}

int main(int argc, char** argv)
{
    static MainWindow window;
    if (!window.Play()) {
        std::fprintf(stderr, "the tour didn't start\n");
        return 1;
    }
    qm::App& app = window.app;
    app.EndTutorial("");

    qm::bench::Comparison frame;
    frame.name = "Main window frame, the tour playing";
    frame.reference = "nothing playing";
    frame.unit = benchmark::kMicrosecond;
    qm::bench::CompareRuns(
        frame,
        [&] {
            if (!window.Play())
                return false;
            qm::DrawFrame(app);
            return true;
        },
        [&] {
            if (app.tutorial.playing)
                app.EndTutorial("");
            qm::DrawFrame(app);
            return true;
        });

    qm::bench::Comparison step;
    step.name = "Tutorial step, nothing playing";
    step.reference = "an empty call";
    step.unit = benchmark::kNanosecond;
    constexpr int kCalls = 100000;
    qm::bench::CompareMeasured(
        step,
        [&] {
            if (app.tutorial.playing)
                app.EndTutorial("");
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kCalls; ++i)
                app.StepTutorial();
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kCalls;
        },
        [&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kCalls; ++i)
                benchmark::DoNotOptimize(app.tutorial.playing);
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kCalls;
        });

    const int code = qm::bench::RunComparisons(argc, argv);
    for (const qm::bench::Outcome& outcome : qm::bench::Outcomes()) {
        if (!outcome.error.empty() || outcome.ours.empty())
            continue;
        const double ours = qm::bench::Quantile(outcome.ours, 0.5);
        const double theirs = qm::bench::Quantile(outcome.theirs, 0.5);
        if (outcome.comparison.name == frame.name) {
            qm::bench::AddFigure({ "Main window frame, extra time while the tour plays", (ours - theirs) * 1e3,
                "budget", 0.5, "ms", 1.0, false, 0 });
        } else if (outcome.comparison.name == step.name) {
            qm::bench::AddFigure({ "Tutorial step with nothing playing", ours * 1e9, "budget", 1000, "ns", 1.0, false, 0 });
        }
    }
    return code;
}
