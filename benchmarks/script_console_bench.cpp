// The script console and its debugger: the CPU time of a console frame holding a 2,000-line
// script over a full output log of 5,000 lines, headless (at most 2 ms), and a debug run of a
// loop with a breakpoint on a line it never reaches against the same script run with the JIT
// off (at most 3 times its time); one request for suggestions over the command table and the
// script's words (at most 2 ms).

#include "against_reference.h"
#include "headless_imgui.h"

#include "app/app.h"
#include "school/demo_school.h"
#include "script/script_console.h"

#include <imgui.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

double CpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

std::string LongScript(int lines)
{
    std::string text;
    for (int i = 0; i < lines; i += 4) {
        text += "local n" + std::to_string(i) + " = report.class_info().pupils -- how many\n"
                "for i = 1, n" + std::to_string(i) + " do print(`pupil {i}`, string.upper('x')) end\n"
                "if n" + std::to_string(i) + " > 3 then report.run('pupil.next') end\n"
                "local t" + std::to_string(i) + " = { a = 1, b = { 2, 3 }, c = \"text\" }\n";
    }
    return text;
}

const char* const kLoop = "local t = 0\n"
                          "for i = 1, 300000 do\n"
                          "    t = t + i % 7\n"
                          "end\n"
                          "if t < 0 then\n"
                          "    print(t)\n"
                          "end\n";

}

int main(int argc, char** argv)
{
    static qm::App app;
    app.school = app.demoSchool = qm::demo::MakeSchool();
    app.openClass = qm::demo::MakeClassData();
    app.screen = 4;
    app.RegisterCommands();
    app.InitScripting();

    // A console frame.
    qm::bench::StartHeadlessImGui(1280, 900);
    app.OpenScriptConsole();
    app.SetConsoleScript(LongScript(2000), "");
    for (int i = 0; i < 5000; ++i)
        app.AppendScriptOutput("line " + std::to_string(i) + " of what a script printed");
    auto frame = [] {
        ImGui::NewFrame();
        app.DrawScriptConsole();
        ImGui::Render();
    };
    for (int i = 0; i < 10; ++i)
        frame(); // the check, the first layout and colouring
    std::vector<double> frames;
    for (int round = 0; round < 15; ++round) {
        const double start = CpuSeconds();
        for (int i = 0; i < 40; ++i)
            frame();
        frames.push_back((CpuSeconds() - start) / 40);
    }
    qm::bench::AddFigure({ "Console frame, 2,000 lines and a full log", qm::bench::Quantile(frames, 0.5) * 1e3,
        "target", 2, "ms", 1.0, false, 0 });

    // One suggestion request over the whole command table and the 2,000-line script's words.
    {
        TextEditor& editor = *app.scriptConsole->editor;
        editor.update();
        TextEditor::AutoCompleteState request;
        request.wordStart = { 1, 0 };
        request.cursor = { 1, 1 };
        request.searchTerm = "n";
        app.ScriptAutocomplete(&request);
        if (request.suggestions.empty()) {
            std::fprintf(stderr, "the suggestion request found nothing\n");
            return 1;
        }
        std::vector<double> requests;
        for (int round = 0; round < 15; ++round) {
            const double start = CpuSeconds();
            for (int i = 0; i < 20; ++i)
                app.ScriptAutocomplete(&request);
            requests.push_back((CpuSeconds() - start) / 20);
        }
        qm::bench::AddFigure({ "Console suggestions, the command table and 2,000 lines", qm::bench::Quantile(requests, 0.5) * 1e3,
            "target", 2, "ms", 1.0, false, 0 });
    }
    ImGui::DestroyContext();

    // A debug run against the same script interpreted.
    qm::script::Engine& engine = *app.scriptEngine;
    engine.native = false;
    engine.Reset();
    engine.ClearBreakpoints();
    engine.SetBreakpoint(6, true);
    const qm::script::RunResult debugged = engine.Debug(kLoop, "loop", 30, false);
    if (!debugged.ok || debugged.paused) {
        std::fprintf(stderr, "the debug run didn't finish: %s (paused %d at line %d, %s)\n", debugged.message.c_str(),
            int(debugged.paused), int(debugged.line), engine.PauseReason().c_str());
        return 1;
    }
    qm::bench::Comparison c;
    c.name = "Debug run, a breakpoint never reached";
    c.reference = "the same run, JIT off";
    c.unit = benchmark::kMillisecond;
    c.maxTimeRatio = 3;
    qm::bench::CompareRuns(
        c, [&engine] { return engine.Debug(kLoop, "loop", 30, false).ok; },
        [&engine] { return engine.Run(kLoop, "loop", 30).ok; });
    return qm::bench::RunComparisons(argc, argv);
}
