// Measuring the text of a six-page report as page layout does: every word and every space of
// every section, in the body font, with headings in bold and comments in italic.
//
//   warm   the library has measured this report before: every font, advance and key cached
//   cold   a new library: the three font files read, and every advance looked up afresh
//   caches emptied   the files already loaded, the advance caches empty (a new text's first
//                    layout in a running program)
//
// Layout runs every frame, so the warm figure is the one a frame pays; the figures after the
// table give each as a share of a 60 Hz frame, and cold over warm is what the caches save.

#include "page/font_library.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;
constexpr int kPages = 6;
constexpr int kSectionsPerPage = 4;
constexpr int kWordsPerSection = 140;

struct Section {
    std::string heading;
    std::vector<std::string> words;
};

const std::vector<Section>& TheReport()
{
    static const std::vector<Section> report = [] {
        const char* vocabulary[] = { "Dafydd", "has", "worked", "very", "hard", "this", "term", "and", "his",
            "reading", "is", "now", "fluent;", "he", "reads", "with", "expression", "confidence", "enjoys",
            "stories", "about", "space.", "In", "mathematics", "can", "add", "subtract", "numbers", "to",
            "1,000", "mentally", "\xE2\x80\x93", "a", "real", "achievement!", "His", "writing", "shows", "care",
            "(especially", "handwriting)", "Da", "iawn", "\xC5\xB5yr", "\xE2\x80\x9Cwell", "done\xE2\x80\x9D", "\xE2\x82\xAC" "5",
            "caf\xC3\xA9", "na\xC3\xAFve", "\xE2\x80\xA2", "Next", "steps:", "use", "full", "stops", "and",
            "capital", "letters", "consistently\xE2\x80\xA6", "Attendance:", "97%." };
        std::mt19937 random(20261217);
        std::uniform_int_distribution<size_t> pick(0, std::size(vocabulary) - 1);
        std::vector<Section> sections;
        const char* subjects[] = { "English", "Mathematics", "Science", "Cymraeg", "History", "Art" };
        for (int page = 0; page < kPages; ++page) {
            for (int s = 0; s < kSectionsPerPage; ++s) {
                Section section;
                section.heading = std::string(subjects[page]) + " \xE2\x80\x94 part " + std::to_string(s + 1);
                for (int w = 0; w < kWordsPerSection; ++w)
                    section.words.push_back(vocabulary[pick(random)]);
                sections.push_back(std::move(section));
            }
        }
        return sections;
    }();
    return report;
}

// One layout's measuring of the whole report; gives the total width so nothing is left out.
float MeasureReport(qm::render::FontLibrary& library)
{
    int body = library.FindFont("Arial", false, false);
    int heading = library.FindFont("Arial", true, false);
    int comment = library.FindFont("Times New Roman", false, true);
    float total = 0;
    for (const Section& section : TheReport()) {
        total += library.MeasureText(heading, section.heading);
        total += library.LineHeight(heading) + library.Ascent(heading);
        int n = 0;
        for (const std::string& word : section.words) {
            int font = (++n % 17 == 0) ? comment : body;
            total += library.MeasureText(font, word);
            total += library.MeasureText(font, " ", 1);
        }
        total += library.LineHeight(body) * 20 + library.Ascent(body);
    }
    return total;
}

void EmptyAdvanceCaches(qm::render::FontLibrary& library)
{
    for (const auto& font : library.Fonts())
        font->advances.clear();
}

void BM_ReportWarm(benchmark::State& state)
{
    qm::render::FontLibrary library;
    MeasureReport(library);
    for (auto _ : state)
        benchmark::DoNotOptimize(MeasureReport(library));
}
BENCHMARK(BM_ReportWarm)->Unit(benchmark::kMicrosecond);

void BM_ReportCold(benchmark::State& state)
{
    for (auto _ : state) {
        qm::render::FontLibrary library;
        benchmark::DoNotOptimize(MeasureReport(library));
    }
}
BENCHMARK(BM_ReportCold)->Unit(benchmark::kMicrosecond);

void BM_ReportCachesEmptied(benchmark::State& state)
{
    qm::render::FontLibrary library;
    MeasureReport(library);
    for (auto _ : state) {
        state.PauseTiming();
        EmptyAdvanceCaches(library);
        state.ResumeTiming();
        benchmark::DoNotOptimize(MeasureReport(library));
    }
}
BENCHMARK(BM_ReportCachesEmptied)->Unit(benchmark::kMicrosecond);

template <typename Work>
double MedianSeconds(Work work, int batches = 31)
{
    std::vector<double> times;
    for (int b = 0; b < batches; ++b) {
        auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void PrintFigures()
{
    size_t words = 0, bytes = 0;
    for (const Section& section : TheReport()) {
        words += section.words.size();
        for (const std::string& word : section.words)
            bytes += word.size() + 1;
        bytes += section.heading.size();
    }
    qm::render::FontLibrary warmLibrary;
    MeasureReport(warmLibrary);
    double warm = MedianSeconds([&] { benchmark::DoNotOptimize(MeasureReport(warmLibrary)); });
    double cold = MedianSeconds([&] {
        qm::render::FontLibrary library;
        benchmark::DoNotOptimize(MeasureReport(library));
    });
    qm::render::FontLibrary emptied;
    MeasureReport(emptied);
    double emptiedCaches = MedianSeconds([&] {
        EmptyAdvanceCaches(emptied);
        benchmark::DoNotOptimize(MeasureReport(emptied));
    });
    std::printf("\nA report of %d pages, %zu words (%zu bytes) in three fonts:\n", kPages, words, bytes);
    std::printf("  warm (all caches filled):        %8.1f us, %.3f%% of a 60 Hz frame\n", warm * 1e6, 100 * warm / kFrameSeconds);
    std::printf("  cold (new library, files read):  %8.1f us, %.3f%% of a 60 Hz frame\n", cold * 1e6, 100 * cold / kFrameSeconds);
    std::printf("  advance caches emptied:          %8.1f us, %.3f%% of a 60 Hz frame\n", emptiedCaches * 1e6,
        100 * emptiedCaches / kFrameSeconds);
    std::printf("  cold / warm: %.1f times\n", cold / warm);
}

}

int main(int argc, char** argv)
{
    TheReport(); // built before anything is timed
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    PrintFigures();
    return 0;
}
