// Follow along: what a headless frame of the signed-in main window on the demonstration school
// costs in CPU time while a step is open (its outlines, the box, the buttons, the clicks and
// keys watched, and its check command every 0.4 s), against the same frame with nothing
// followed, in the same run. The budget: at most 0.3 ms more a frame, checks included.

#include "against_reference.h"

#include "app/app.h"
#include "school/demo_school.h"
#include "tutorial/uimap.h"

#include "writing_screen.h"

#include "../tests/app/test_host.h"

#include <imgui.h>

#include <cstdlib>
#include <ctime>

namespace {

// A step that stays open: its check never passes and what it expects is never done. It
// outlines the pupils, three of their controls and a report section.
const char* const kPlan = R"json({
  "title": "Practice",
  "steps": [{
    "title": "Writing",
    "instruction": "Click into the English box, press Ctrl+End to go to the end of its text, and type: She reads every evening.",
    "teach": ["window:Pupils", "Pupils/Adeyemi, Amara", "Pupils/next", "Pupils/prev", "Report/section:English", "Ctrl+End"],
    "check": {"command": "info.report", "args": {"section": "2"}, "contains": "a text no report holds"},
    "expect": ["Report/section:English", "key:Ctrl+End"]
  }]
})json";

// Frames a round: a second of the UI library's clock, so two or three checks each.
constexpr int kFrames = 60;

double ThreadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

class MainWindow {
public:
    MainWindow()
    {
        unsetenv("QM_RUN_COMMAND");
        qm::bench::SetUpWritingScreen(app, host, "qm-bench-follow-along", qm::demo::MakeClassData());
        for (int i = 0; i < 3; ++i)
            qm::DrawFrame(app);
    }

    bool Follow()
    {
        if (app.followAlong && app.follow.doneAt < 0)
            return true;
        std::string error;
        if (!app.StartFollowAlong(kPlan, {}, error)) {
            std::fprintf(stderr, "follow along didn't start: %s\n", error.c_str());
            return false;
        }
        return true;
    }

    // CPU seconds a frame over a round.
    double Frames()
    {
        const double start = ThreadSeconds();
        for (int i = 0; i < kFrames; ++i)
            qm::DrawFrame(app);
        return (ThreadSeconds() - start) / kFrames;
    }

    qm::test::ImGuiContextScope context;
    qm::test::TestHost host;
    qm::App app;
};

}

int main(int argc, char** argv)
{
    static MainWindow window;
    qm::App& app = window.app;
    if (!window.Follow())
        return 1;
    // The step's check runs and fails, and the step stays open.
    const std::uint64_t checks = app.follow.checksRun;
    (void)window.Frames();
    if (app.follow.checksRun < checks + 2 || app.follow.doneAt >= 0 || !qm::uimap::Find("followbar/Hint")) {
        std::fprintf(stderr, "the step isn't open with its check running and its bar drawn\n");
        return 1;
    }
    app.StopFollowAlong("");

    qm::bench::Comparison frame;
    frame.name = "Main window frame, a follow-along step open";
    frame.reference = "nothing followed";
    frame.unit = benchmark::kMicrosecond;
    qm::bench::CompareMeasured(
        frame,
        [&] { return window.Follow() ? window.Frames() : -1.0; },
        [&] {
            app.StopFollowAlong("");
            return window.Frames();
        });

    const int code = qm::bench::RunComparisons(argc, argv);
    for (const qm::bench::Outcome& outcome : qm::bench::Outcomes()) {
        if (!outcome.error.empty() || outcome.ours.empty() || outcome.comparison.name != frame.name)
            continue;
        const double ours = qm::bench::Quantile(outcome.ours, 0.5);
        const double theirs = qm::bench::Quantile(outcome.theirs, 0.5);
        qm::bench::AddFigure({ "Main window frame, extra CPU time while a follow-along step is open", (ours - theirs) * 1e3,
            "budget", 0.3, "ms", 1.0, false, 0 });
    }
    return code;
}
