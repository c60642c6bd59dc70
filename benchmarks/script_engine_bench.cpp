// The script engine in the program: a command called from a script against the same command
// run through the registry from C++ in the same run (at most 3 times its time), and the
// engine's fixed costs against their targets: an empty script's run (environment, thread,
// translation, full collection) at most 1 ms, the scripts' part of a frame with ten idle
// handlers at most 50 us, and checking 2,000 lines at most 20 ms.

#include "against_reference.h"
#include "headless_imgui.h"

#include "app/app.h"
#include "school/demo_school.h"
#include "script/checker.h"

#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <string>

namespace {

constexpr int kCalls = 2000;

double Seconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The median of `rounds` timings of `runs` calls of `work`, in seconds per call.
template<typename Work>
double MedianPerCall(int rounds, int runs, Work&& work)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        const double start = Seconds();
        for (int i = 0; i < runs; ++i)
            work();
        times.push_back((Seconds() - start) / runs);
    }
    return qm::bench::Quantile(times, 0.5);
}

void AddTarget(const std::string& name, double seconds, double limit)
{
    qm::bench::AddFigure({ name, seconds * 1e3, "target", limit * 1e3, "ms", 1.0, false, 0 });
}

std::string CheckedScript(int lines)
{
    std::string text;
    for (int i = 0; text.size() == 0 || i < lines; i += 5) {
        text += "local n" + std::to_string(i) + " = report.class_info()\n"
                "report.section.set_text{pupil = 2, section = 1, text = 'Line " + std::to_string(i) + "'}\n"
                "report.on('pupil', function(p) print(p, n" + std::to_string(i) + ") end)\n"
                "if string.upper('a') == 'A' then report.run('pupil.next') end\n"
                "for k, v in pairs({}) do print(k, v, math.floor(1.5)) end\n";
    }
    return text;
}

}

int main(int argc, char** argv)
{
    static qm::App app;
    app.school = app.demoSchool = qm::demo::MakeSchool();
    app.openClass = qm::demo::MakeClassData();
    app.screen = 4;
    app.RegisterCommands();
    app.InitScripting();

    static const std::string calls =
        "for i = 1, " + std::to_string(kCalls) + " do report.pupil.select{pupil = 2} end";
    const qm::script::RunResult first = app.scriptEngine->Run(calls, "bench", 30);
    if (!first.ok) {
        std::fprintf(stderr, "the script failed: %s\n", first.message.c_str());
        return 1;
    }
    if (!app.registry.Run("pupil.select", { { "pupil", "2" } }).ok) {
        std::fprintf(stderr, "pupil.select failed\n");
        return 1;
    }
    qm::bench::Comparison c;
    c.name = "report.pupil.select from a script";
    c.reference = "Registry::Run from C++";
    c.unit = benchmark::kMillisecond;
    c.maxTimeRatio = 3;
    qm::bench::CompareRuns(
        c, [] { return app.scriptEngine->Run(calls, "bench", 30).ok; },
        [] {
            for (int i = 0; i < kCalls; ++i) {
                if (!app.registry.Run("pupil.select", { { "pupil", "2" } }).ok)
                    return false;
            }
            return true;
        });

    // An empty script's run.
    AddTarget("Empty script run", MedianPerCall(15, 200, [] { (void)app.scriptEngine->Run("", "empty", 30); }), 1e-3);

    // The scripts' part of a frame with ten handlers of events that don't happen.
    qm::bench::StartHeadlessImGui(1280, 800);
    std::string handlers;
    for (int i = 0; i < 10; ++i)
        handlers += "report.on('" + std::string(i % 2 ? "pupil" : "saved") + "', function() end)\n";
    if (!app.scriptEngine->Run(handlers, "idle", 30).ok)
        return 1;
    std::vector<double> frames;
    for (int round = 0; round < 15; ++round) {
        double spent = 0;
        for (int i = 0; i < 2000; ++i) {
            ImGui::NewFrame();
            const double start = Seconds();
            app.RaiseScriptEvents();
            spent += Seconds() - start;
            ImGui::EndFrame();
        }
        frames.push_back(spent / 2000);
    }
    qm::bench::AddFigure({ "Frame with ten idle handlers", qm::bench::Quantile(frames, 0.5) * 1e6, "target", 50, "us",
        1.0, false, 0 });
    ImGui::DestroyContext();

    // Checking 2,000 lines.
    static const std::string script = CheckedScript(2000);
    static const qm::script::CheckNames names = qm::script::MakeCheckNames(*app.scriptEngine);
    if (!qm::script::CheckScript(script, names).empty()) {
        std::fprintf(stderr, "the checked script has findings\n");
        return 1;
    }
    AddTarget("Check 2,000 lines", MedianPerCall(15, 5, [] { (void)qm::script::CheckScript(script, names); }), 20e-3);
    return qm::bench::RunComparisons(argc, argv);
}
