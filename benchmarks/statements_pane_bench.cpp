// The statement lists' cost per frame, headless (the UI library without a renderer), in CPU
// time: one whole frame of the signed-in program whose Statement banks pane lists 10,000
// search results and whose Statements pane shows a heading of 10,000 statements, each row
// expanded for the current pupil; the aim is 4 ms or less. For comparison, expanding every
// one of the 10,000 results, which a list drawn without a clipper would do each frame; and
// the search itself, which runs once when the teacher presses Enter.

#include "app/app.h"
#include "app/theme.h"
#include "page/open_class_layout.h"
#include "school/demo_school.h"
#include "text/markup.h"

#include "writing_screen.h"

#include "../tests/app/test_host.h"

#include <benchmark/benchmark.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

constexpr int kStatements = 10000;

// Whether the last frame drew a list whose child window's name holds `name`.
bool ListShown(const char* name)
{
    for (ImGuiWindow* window : GImGui->Windows)
        if (std::string_view(window->Name).find(name) != std::string_view::npos && window->Active)
            return true;
    return false;
}

class WideHost : public qm::test::TestHost {
public:
    void NewFrame() override
    {
        qm::test::TestHost::NewFrame();
        ImGui::GetIO().DisplaySize = ImVec2(1600, 1000);
    }
};

// A bank for the demonstration class's English section, one heading of 10,000 statements
// with the pupil's name and pronouns in them, all different.
qm::banks::Bank LargeBank(const std::string& subject)
{
    qm::banks::Bank bank;
    bank.name = subject;
    bank.subject = subject;
    qm::banks::Tab part;
    part.name = "Reading";
    qm::banks::Level heading;
    heading.name = "Good";
    for (int i = 0; i < kStatements; ++i) {
        char text[160];
        std::snprintf(text, sizeof text,
            "[Forename] reads book %05d with care, and [he/she] talks about [his/her] reading with enthusiasm.", i);
        heading.items.push_back(qm::banks::Item { false, text });
    }
    part.levels.push_back(std::move(heading));
    bank.tabs.push_back(std::move(part));
    return bank;
}

class StatementsScreen {
public:
    StatementsScreen()
    {
        qm::bench::SetUpWritingScreen(app, host, "qm-bench-statements-pane", qm::demo::MakeClassData());
        app.settings.animations = false;
        app.currentPupil = 0;
        const qm::OpenLayout& layout = qm::PupilLayout(app.openClass, 0);
        for (size_t s = 0; s < layout.sections.size(); ++s)
            if (layout.sections[s].title == "English")
                app.currentSection = int(s);
        app.bankFiles.banks = { LargeBank("English") };
        app.statementPanes.tab = 1;
        std::snprintf(app.statementPanes.search, sizeof app.statementPanes.search, "%s", "reads book");
        app.SearchBanks();
        // The Statements pane in front of the Section text pane it shares a place with.
        qm::DrawFrame(app);
        app.dockLayer.FocusPanel("Statements");
        // Until the screen fonts are made and the layout has settled.
        for (int i = 0; i < 6; ++i)
            qm::DrawFrame(app);
    }

    qm::test::ImGuiContextScope context;
    WideHost host;
    qm::App app;
};

void BM_StatementListsFrame(benchmark::State& state)
{
    StatementsScreen screen;
    for (auto _ : state)
        qm::DrawFrame(screen.app);
    state.counters["results"] = double(screen.app.statementPanes.results.size());
    // Both lists were on the screen: 1 each.
    state.counters["results_shown"] = ListShown("##results");
    state.counters["statements_shown"] = ListShown("##statements");
    state.counters["aim_ms"] = 4;
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_StatementListsFrame)->Unit(benchmark::kMillisecond);

void BM_ExpandingEveryResult(benchmark::State& state)
{
    StatementsScreen screen;
    qm::App& app = screen.app;
    for (auto _ : state) {
        const qm::MarkupContext context = app.MarkupContextFor(app.currentPupil, app.currentSection);
        size_t bytes = 0;
        for (const std::string& result : app.statementPanes.results)
            bytes += qm::markup::ExpandText(result, context).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["results"] = double(app.statementPanes.results.size());
}
BENCHMARK(BM_ExpandingEveryResult)->Unit(benchmark::kMillisecond);

void BM_SearchingTheBanks(benchmark::State& state)
{
    StatementsScreen screen;
    for (auto _ : state)
        screen.app.SearchBanks();
    state.counters["results"] = double(screen.app.statementPanes.results.size());
}
BENCHMARK(BM_SearchingTheBanks)->Unit(benchmark::kMillisecond);

}
