// The help's costs, headless (the UI library without a renderer), in CPU time:
// - a search over the 22 pages for a query that changed since the last (the window searches
//   only then); the aim is under 1 ms;
// - a frame drawing the longest page word by word, as the window does every frame with no
//   layout kept; the aim is under 1 ms;
// - the title-bar help buttons' lookups with 20 windows open, every frame: each window's key
//   and page found and its "?" drawn; the aim is under 0.1 ms a frame.

#include "app/app.h"
#include "update/help.h"

#include "../tests/app/test_host.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <chrono>
#include <string>

namespace {

void BM_HelpSearchChangedQuery(benchmark::State& state)
{
    const std::vector<qm::help::Page> pages = qm::help::ParseBuiltinPages();
    // Queries as typed letter by letter, each differing from the one before.
    const char* queries[] = { "p", "pr", "pri", "prin", "print", "printi", "printin", "printing", "crash", "crash r",
        "crash reports", "names and pronouns", "keyboard", "undo" };
    size_t next = 0;
    size_t hits = 0;
    for (auto _ : state) {
        const std::vector<qm::help::SearchHit> found = qm::help::Search(pages, queries[next]);
        hits += found.size();
        next = (next + 1) % std::size(queries);
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["pages"] = (double)pages.size();
    state.counters["aim_ms"] = 1;
}
BENCHMARK(BM_HelpSearchChangedQuery)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

class HelpScreen {
public:
    HelpScreen()
    {
        app.host = &host;
        app.screen = 4;
        app.RegisterCommands();
    }

    template<typename Draw>
    void Frame(Draw&& draw)
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1600, 5000); // tall enough that every line of the page is drawn
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        draw();
        ImGui::EndFrame();
    }

    qm::test::ImGuiContextScope context;
    qm::test::TestHost host;
    qm::App app;
};

void BM_HelpLongestPageFrame(benchmark::State& state)
{
    HelpScreen screen;
    const std::vector<qm::help::Page>& pages = qm::help::Pages(screen.app);
    const qm::help::Page* longest = &pages.front();
    for (const qm::help::Page& page : pages)
        if (page.text.size() > longest->text.size())
            longest = &page;
    const auto draw = [&] {
        ImGui::SetNextWindowSize(ImVec2(980, 4000));
        ImGui::Begin("page");
        qm::help::DrawPage(screen.app, *longest);
        ImGui::End();
    };
    for (int i = 0; i < 3; ++i)
        screen.Frame(draw);
    for (auto _ : state)
        screen.Frame(draw);
    state.counters["bytes"] = (double)longest->text.size();
    state.counters["aim_ms"] = 1;
}
BENCHMARK(BM_HelpLongestPageFrame)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_HelpTitleBarButtons20Windows(benchmark::State& state)
{
    HelpScreen screen;
    // Twenty windows with title bars: some with pages, some without.
    const char* names[20] = { "Manager", "Assessments", "BatchScribe", "Spellchecker###Spellchecker", "Layouts###layouts",
        "Updates###updates", "School details###adm_school", "Classes###adm_classes", "Subjects###adm_subjects",
        "Pictures###adm_pictures", "GDPR information###gdpr", "Import pupils###importpupils", "Print preview",
        "Attendance###attendance", "E-Mail Documents###emaildocs", "Command palette###commandpalette",
        "Some window", "Another window###other", "Ann Smith###ReportPupil3", "Layout library###layoutlibrary" };
    const auto windows = [&] {
        for (int i = 0; i < 20; ++i) {
            ImGui::SetNextWindowPos(ImVec2(20.0f + 30 * i, 20.0f + 20 * i), ImGuiCond_Always);
            ImGui::SetNextWindowSize(ImVec2(400, 300), ImGuiCond_Always);
            ImGui::Begin(names[i]);
            ImGui::End();
        }
    };
    for (int i = 0; i < 3; ++i)
        screen.Frame([&] {
            windows();
            qm::help::DrawF1Hint(screen.app);
        });
    for (auto _ : state) {
        double seconds = 0;
        screen.Frame([&] {
            windows();
            const auto start = std::chrono::steady_clock::now();
            qm::help::DrawF1Hint(screen.app);
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        });
        state.SetIterationTime(seconds);
    }
    state.counters["windows"] = 20;
    state.counters["aim_ms"] = 0.1;
}
BENCHMARK(BM_HelpTitleBarButtons20Windows)->Unit(benchmark::kMicrosecond)->UseManualTime();

}
