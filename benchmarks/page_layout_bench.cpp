// Page layout's speed with the installed fonts: one six-page report laid out again and again
// with warm font caches, as the writing screen does every frame (the aim is 2 ms or less), and
// a class of 30 pupils laid out once each, as printing the class does.
#include "page/font_library.h"
#include "page/open_class_layout.h"
#include "page/page_layout.h"
#include "school/demo_school.h"
#include "text/markup_context.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// The demonstration class grown to 30 pupils (the first ones again under new names), and one
// pupil whose layout is the class's three times over: six pages, a front page before each of
// three pages of subjects.
struct Reports {
    Reports()
        : school(qm::demo::MakeSchool())
        , data(qm::demo::MakeClassData())
    {
        for (int k = 0; data.PupilCount() < 30; ++k) {
            qm::Pupil pupil = data.pupils[static_cast<size_t>(k)];
            pupil.forename += " " + std::to_string(k + 2);
            data.pupils.push_back(pupil);
            data.reports.push_back(data.reports[static_cast<size_t>(k)]);
        }
        const qm::OpenLayout& layout = qm::PupilLayout(data, 0);
        for (int copy = 0; copy < 3; ++copy) {
            if (copy > 0)
                longParts.push_back(layout.parts[2]); // the page gap after the front page's footer
            longParts.insert(longParts.end(), layout.parts.begin(), layout.parts.end());
            longSections.insert(longSections.end(), data.reports[0].sections.begin(), data.reports[0].sections.end());
        }
    }

    qm::page::Input InputFor(int pupil) const
    {
        qm::page::Input input;
        input.style = &data.style;
        input.parts = &qm::PupilLayout(data, pupil).parts;
        input.sections = &data.reports[static_cast<size_t>(pupil)].sections;
        input.context = qm::MakeMarkupContext(data, school, pupil, -1, false);
        input.contextFor = [this, pupil](int section) { return qm::MakeMarkupContext(data, school, pupil, section, false); };
        input.onScreen = false;
        input.autoPageBreaks = true;
        return input;
    }

    qm::page::Input LongInput() const
    {
        qm::page::Input input = InputFor(0);
        input.parts = &longParts;
        input.sections = &longSections;
        input.contextFor = [this](int section) {
            return qm::MakeMarkupContext(data, school, 0, section % static_cast<int>(data.reports[0].sections.size()), false);
        };
        return input;
    }

    qm::SchoolInfo school;
    qm::ClassData data;
    std::vector<qm::page::Part> longParts;
    std::vector<qm::Section> longSections;
};

const Reports& TheReports()
{
    static const Reports reports;
    return reports;
}

void BM_SixPageReportWarm(benchmark::State& state)
{
    const Reports& reports = TheReports();
    qm::page::Input input = reports.LongInput();
    qm::render::FontLibrary fonts;
    size_t pages = qm::page::LayOut(input, fonts).pages.size(); // warms the font caches
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::page::LayOut(input, fonts));
    state.counters["pages"] = static_cast<double>(pages);
}
BENCHMARK(BM_SixPageReportWarm)->Unit(benchmark::kMillisecond);

void BM_ClassOfThirtyOnceEach(benchmark::State& state)
{
    const Reports& reports = TheReports();
    for (auto _ : state) {
        qm::render::FontLibrary fonts; // a print job's own fonts, loaded afresh
        for (int pupil = 0; pupil < reports.data.PupilCount(); ++pupil)
            benchmark::DoNotOptimize(qm::page::LayOut(reports.InputFor(pupil), fonts));
    }
    state.counters["pupils"] = reports.data.PupilCount();
}
BENCHMARK(BM_ClassOfThirtyOnceEach)->Unit(benchmark::kMillisecond);

}
