// Plug-ins: the CPU time the example plug-in's panel takes in a headless frame (at most
// 0.2 ms) on the demonstration class, and a reload of the example (at most 20 ms).

#include "against_reference.h"
#include "headless_imgui.h"

#include "app/app.h"
#include "platform/folders.h"
#include "school/demo_school.h"
#include "script/plugin_folders.h"
#include "script/plugins.h"

#include <imgui.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

double CpuSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

}

int main(int, char**)
{
    // A Settings folder of its own, so that the plugins folder holds only the example.
    std::error_code ignored;
    const std::filesystem::path data = std::filesystem::temp_directory_path() / ("qm-plugins-bench-" + std::to_string(getpid()));
    std::filesystem::remove_all(data, ignored);
    qm::platform::SetDataFolderOverride(data);

    static qm::App app;
    app.school = app.demoSchool = qm::demo::MakeSchool();
    app.openClass = qm::demo::MakeClassData();
    app.screen = 4;
    app.startOptions.guest = true; // no settings written
    app.RegisterCommands();
    app.InitScripting();
    std::string error;
    if (!qm::script::CreatePlugin(qm::script::PluginsFolder(), "class-progress", "Class progress", "",
            qm::script::ExampleMainLuau(), error)) {
        std::fprintf(stderr, "the example couldn't be made: %s\n", error.c_str());
        return 1;
    }
    qm::AddPluginPanelEntry(app, "class-progress", "Class progress");

    // A reload of the example: listing the folder, unloading and loading it again.
    std::vector<double> reloads;
    for (int i = 0; i < 30; ++i) {
        const double start = CpuSeconds();
        app.ReloadPlugin("class-progress");
        reloads.push_back(CpuSeconds() - start);
    }
    const qm::script::LoadedPlugin* plugin = app.scriptEngine->FindPlugin("class-progress");
    if (!plugin || !plugin->loaded || plugin->panels.empty() || !plugin->panels[0].open) {
        std::fprintf(stderr, "the example didn't load: %s\n", plugin ? plugin->error.c_str() : "no record");
        return 1;
    }

    // Its panel in a frame, after the first draw has counted the class.
    qm::bench::StartHeadlessImGui(1280, 900);
    double spent = 0;
    auto frame = [&spent] {
        ImGui::NewFrame();
        const double start = CpuSeconds();
        app.DrawPluginPanels();
        spent += CpuSeconds() - start;
        ImGui::Render();
    };
    for (int i = 0; i < 10; ++i)
        frame();
    std::vector<double> frames;
    for (int round = 0; round < 15; ++round) {
        spent = 0;
        for (int i = 0; i < 40; ++i)
            frame();
        frames.push_back(spent / 40);
    }
    ImGui::DestroyContext();
    if (!app.scriptEngine->FindPlugin("class-progress")->panels[0].error.empty()) {
        std::fprintf(stderr, "the panel stopped: %s\n", app.scriptEngine->FindPlugin("class-progress")->panels[0].error.c_str());
        return 1;
    }
    qm::bench::AddFigure({ "Example plug-in's panel in a frame", qm::bench::Quantile(frames, 0.5) * 1e3, "target",
        0.2, "ms", 1.0, false, 0 });
    qm::bench::AddFigure({ "Reload of the example plug-in", qm::bench::Quantile(reloads, 0.5) * 1e3, "target", 20,
        "ms", 1.0, false, 0 });
    std::filesystem::remove_all(data, ignored);
    return 0;
}
