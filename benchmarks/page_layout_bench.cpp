// Page layout's speed with the installed fonts: one six-page report laid out again and again
// with warm font caches, as the writing screen does whenever the report changes (the aim is
// 2 ms or less, also with a section of 4,000 words), a class of 30 pupils laid out once each,
// as printing the class does, and the layout of a frame in which nothing changed (the layout
// cache's check, aim 0.2 ms) against laying the report out afresh, as every frame once did.
#include "against_reference.h"

#include "page/font_library.h"
#include "page/layout_cache.h"
#include "page/open_class_layout.h"
#include "page/page_layout.h"
#include "school/demo_school.h"
#include "text/markup_context.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <iterator>
#include <string>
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

// The six-page report with its last text section grown to 4,000 typed words, which automatic
// page breaks carry over several pages in continuations (the aim is 2 ms or less a layout,
// on screen as the writing screen lays it out).
struct LongSection {
    explicit LongSection(int words)
    {
        const Reports& reports = TheReports();
        sections = reports.longSections;
        const qm::OpenLayout& layout = qm::PupilLayout(reports.data, 0);
        size_t perCopy = layout.sections.size();
        size_t last = 0;
        for (size_t s = 0; s < perCopy; ++s) {
            if (!layout.sections[s].grid)
                last = s;
        }
        static const char* const sentence[] = { "Sam", "has", "worked", "hard", "this", "term", "and", "reads",
            "widely,", "talking", "about", "books", "with", "real", "enthusiasm." };
        std::string text;
        for (int i = 0; i < words; ++i) {
            if (i > 0)
                text += ' ';
            text += sentence[i % std::size(sentence)];
        }
        grown = 2 * perCopy + last;
        sections[grown].text = text;
        input = reports.LongInput();
        input.sections = &sections;
        input.onScreen = true;
    }

    std::vector<qm::Section> sections;
    size_t grown = 0; // the section made long
    qm::page::Input input;
};

void BM_SixPageReportWithA4000WordSection(benchmark::State& state)
{
    LongSection report(4000);
    qm::render::FontLibrary fonts;
    size_t pages = qm::page::LayOut(report.input, fonts).pages.size();
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::page::LayOut(report.input, fonts));
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["aim_ms"] = 2;
}
BENCHMARK(BM_SixPageReportWithA4000WordSection)->Unit(benchmark::kMillisecond);

// A megabyte of text pasted into the section (about 170,000 words, some 400 pages): the cost
// grows with the text, not with pages times words.
void BM_PastedMegabyte(benchmark::State& state)
{
    LongSection report(170000);
    qm::render::FontLibrary fonts;
    size_t pages = qm::page::LayOut(report.input, fonts).pages.size();
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::page::LayOut(report.input, fonts));
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["bytes"] = static_cast<double>(report.sections[report.grown].text.size());
}
BENCHMARK(BM_PastedMegabyte)->Unit(benchmark::kMillisecond)->Iterations(3);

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

// The layout of one frame of the writing screen with nothing changed: the cache's check over
// everything the layout reads (each section's markup context made again, as the screen's
// input makes it), against the layout afresh that every frame did before.
void CompareUnchangedFrame(const LongSection& report, qm::render::FontLibrary& fonts, qm::page::LayoutCache& cache)
{
    qm::bench::Comparison c;
    c.name = "UnchangedFrameLayout/4000-word section";
    c.reference = "laying it out afresh";
    c.unit = benchmark::kMicrosecond;
    c.minSeconds = 2;
    qm::bench::CompareRuns(
        c,
        [&] {
            const qm::page::Document& document = cache.LayOut(report.input, fonts);
            benchmark::DoNotOptimize(&document);
            return !document.pages.empty() && cache.Layouts() == 1;
        },
        [&] {
            qm::page::Document document = qm::page::LayOut(report.input, fonts);
            benchmark::DoNotOptimize(document);
            return !document.pages.empty();
        });
}

}

int main(int argc, char** argv)
{
    static const LongSection report(4000);
    static qm::render::FontLibrary fonts;
    static qm::page::LayoutCache cache;
    (void)cache.LayOut(report.input, fonts); // warms the fonts and fills the cache
    CompareUnchangedFrame(report, fonts, cache);
    return qm::bench::RunComparisons(argc, argv);
}
