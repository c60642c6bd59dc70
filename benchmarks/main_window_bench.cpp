// The signed-in main window's cost per frame, headless (the UI library without a renderer):
// one whole frame of the program, and the status bar's counting alone (the current pupil's
// words, parsed from the markup every frame, and the finished sections of the whole class), on
// a class of 30 pupils with 12 sections each.

#include "app/app.h"
#include "app/status_bar.h"
#include "app/theme.h"
#include "page/open_class_layout.h"
#include "school/demo_school.h"

#include "writing_screen.h"

#include "../tests/app/test_host.h"

#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>
#include <filesystem>

namespace {

constexpr int kPupils = 30;
constexpr int kSections = 12;

// The demonstration class grown to 30 pupils with 12 written sections each.
qm::ClassData MakeBigClass()
{
    qm::ClassData data = qm::demo::MakeClassData();
    std::vector<qm::SectionSpec> specs;
    std::vector<std::string> texts;
    for (const qm::SectionSpec& spec : data.layout.sections)
        if (!spec.grid)
            specs.push_back(spec);
    for (const qm::PupilReport& report : data.reports)
        for (const qm::Section& section : report.sections)
            if (section.text.size() > 40)
                texts.push_back(section.text);
    std::vector<qm::SectionSpec> sections;
    for (int i = 0; i < kSections; ++i)
        sections.push_back(specs[(size_t)i % specs.size()]);
    data.layout.sections = sections;
    std::vector<qm::Pupil> pupils;
    std::vector<qm::PupilReport> reports;
    for (int p = 0; p < kPupils; ++p) {
        qm::Pupil pupil = data.pupils[(size_t)p % data.pupils.size()];
        pupil.surname += std::to_string(p);
        pupils.push_back(pupil);
        qm::PupilReport report = data.reports[(size_t)p % data.reports.size()];
        report.layoutIndex = -1;
        report.sections.assign(kSections, qm::Section());
        for (int s = 0; s < kSections; ++s) {
            report.sections[(size_t)s].text = texts[(size_t)(p * kSections + s) % texts.size()];
            report.sections[(size_t)s].state = (p + s) % 3;
        }
        reports.push_back(report);
    }
    data.pupils = pupils;
    data.reports = reports;
    return data;
}

class MainWindowFixture {
public:
    MainWindowFixture()
    {
        qm::bench::SetUpWritingScreen(app, host, "qm-bench-main-window", MakeBigClass());
        app.currentPupil = 7;
        app.currentSection = 3;
        for (int i = 0; i < 3; ++i)
            qm::DrawFrame(app);
    }

    qm::test::ImGuiContextScope context;
    qm::test::TestHost host;
    qm::App app;
};

void BM_MainWindowFrame(benchmark::State& state)
{
    MainWindowFixture fixture;
    for (auto _ : state)
        qm::DrawFrame(fixture.app);
    state.counters["frames/s"] = benchmark::Counter((double)state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MainWindowFrame)->Unit(benchmark::kMicrosecond);

void BM_StatusBarCounting(benchmark::State& state)
{
    MainWindowFixture fixture;
    int words = 0, finished = 0;
    for (auto _ : state) {
        qm::WordCounts counts = qm::CountPupilWords(fixture.app);
        qm::ClassProgress progress = qm::CountFinished(fixture.app.openClass);
        benchmark::DoNotOptimize(counts);
        benchmark::DoNotOptimize(progress);
        words = counts.total;
        finished = progress.finished;
    }
    state.counters["words"] = words;
    state.counters["finished"] = finished;
}
BENCHMARK(BM_StatusBarCounting)->Unit(benchmark::kMicrosecond);

}
