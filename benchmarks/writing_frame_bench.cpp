// The writing screen's cost per frame, headless (the UI library without a renderer), in CPU
// time: one whole frame of the signed-in program showing a six-page report in the report pane
// (the report laid out when it changed, the visible pages drawn, their boxes hit-tested, the
// panes round it), whose aim is 4 ms or less; and a frame while typing into a long section, where
// every key changes the text that is laid out.

#include "app/app.h"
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

// A window of a usual laptop's size.
class WideHost : public qm::test::TestHost {
public:
    void NewFrame() override
    {
        qm::test::TestHost::NewFrame();
        ImGui::GetIO().DisplaySize = ImVec2(1600, 1000);
    }
};

// The demonstration class whose first pupil's layout is the class's three times over: six
// pages, a front page before each of three pages of subjects. Its last text section is long.
qm::ClassData MakeClass(int& longSection)
{
    qm::ClassData data = qm::demo::MakeClassData();
    qm::PupilReport& report = data.reports[0];
    const qm::OpenLayout layout = qm::PupilLayout(data, 0);
    qm::OpenLayout grown = layout;
    grown.parts.clear();
    grown.sections.clear();
    std::vector<qm::Section> sections;
    for (int copy = 0; copy < 3; ++copy) {
        if (copy > 0)
            grown.parts.push_back(layout.parts[2]); // the page gap after the front page's footer
        grown.parts.insert(grown.parts.end(), layout.parts.begin(), layout.parts.end());
        grown.sections.insert(grown.sections.end(), layout.sections.begin(), layout.sections.end());
        sections.insert(sections.end(), report.sections.begin(), report.sections.end());
    }
    data.layout = grown;
    report.layoutIndex = -1;
    report.sections = sections;
    longSection = -1;
    for (size_t s = 0; s < grown.sections.size(); ++s)
        if (!grown.sections[s].grid)
            longSection = int(s);
    std::string text;
    for (int i = 0; i < 6; ++i)
        text += "[He/She] has worked hard this term and reads widely, talking about books with real enthusiasm. ";
    report.sections[size_t(longSection)].text = text;
    return data;
}

class WritingScreen {
public:
    WritingScreen()
    {
        qm::bench::SetUpWritingScreen(app, host, "qm-bench-writing-frame", MakeClass(longSection));
        app.settings.animations = false;
        app.currentPupil = 0;
        app.currentSection = longSection;
        // Until the screen fonts are made and the layout has settled.
        for (int i = 0; i < 6; ++i)
            qm::DrawFrame(app);
    }

    int Pages()
    {
        qm::page::Input input = app.ReportInput(0, false);
        return int(qm::page::LayOut(input, app.pageFonts).pages.size());
    }

    qm::test::ImGuiContextScope context;
    WideHost host;
    qm::App app;
    int longSection = -1;
};

void BM_WritingScreenFrame(benchmark::State& state)
{
    WritingScreen screen;
    const std::uint64_t layouts = screen.app.reportView.layout.Layouts();
    for (auto _ : state)
        qm::DrawFrame(screen.app);
    // Nothing changes from frame to frame: the report is laid out once, not every frame.
    state.counters["layouts"] = double(screen.app.reportView.layout.Layouts() - layouts);
    state.counters["pages"] = screen.Pages();
    state.counters["aim_ms"] = 4;
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WritingScreenFrame)->Unit(benchmark::kMillisecond);

void BM_WritingScreenFrameWhileTyping(benchmark::State& state)
{
    WritingScreen screen;
    qm::App& app = screen.app;
    const size_t end = app.openClass.reports[0].sections[size_t(screen.longSection)].text.size();
    app.BeginSectionEdit(screen.longSection, end);
    app.reportView.scrollToSection = screen.longSection;
    qm::DrawFrame(app);
    bool typed = false;
    for (auto _ : state) {
        // A letter typed, then taken away again, so the section stays as long.
        if (!typed)
            app.TypeText("x");
        else
            app.ReplaceEditRange(app.edit.caret - 1, app.edit.caret, "");
        typed = !typed;
        qm::DrawFrame(app);
    }
    state.counters["section_bytes"] = double(app.openClass.reports[0].sections[size_t(screen.longSection)].text.size());
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WritingScreenFrameWhileTyping)->Unit(benchmark::kMillisecond);

}
