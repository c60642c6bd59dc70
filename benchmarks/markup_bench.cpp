// Parsing and expanding section markup for a class of 30 pupils with 12 sections of about 120
// words each, written as teachers write them: names, pronoun choices, fields, attendance,
// dates, bold and italic, colours, symbols and line breaks.
//
// What the program does every frame:
//   status bar      parses every section of the shown pupil and counts its words
//   writing screen  expands the current pupil's report to plain text
// Both are measured per pupil and reported per section. No other reader of this markup exists
// to measure against, so the yardstick is the frame: the figures after the table give one
// pupil's report, read both ways, as a share of a 60 Hz frame, beside the time of merely
// copying the same texts. Allocations are counted too: the parser should allocate only the
// runs and their strings, and the figures show how many those need.

#include "against_reference.h" // Quantile
#include "text/markup.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>
#include <vector>

// [SECTION] Counting allocations

// The replacements below pair malloc with free, which GCC can't see through once it inlines
// them into their callers.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace {
std::atomic<long> allocations { 0 };
}

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

constexpr int kPupils = 30;
constexpr int kSections = 12;
constexpr int kWordsPerSection = 120;
constexpr double kFrameSeconds = 1.0 / 60;

// Statements of the kind report writers and statement banks use.
const char* const kSentences[] = {
    "[forename] has made [b]excellent[/b] progress in [subject] this term.",
    "[He/She] listens carefully in lessons and always tries [his/her] best.",
    "[His/Her] reading has improved, and [he/she] now reads aloud with [i]expression[/i] and confidence.",
    "In group work [he/she] shares [his/her] ideas sensibly and listens to others.",
    "[He/She] should keep practising [his/her] times tables at home, a little every day.",
    "[knownas] attended [attended%]% of [sessions] this year and was late [late] times.",
    "[*He/She] has been a [red]kind[/red] and helpful member of [form], and [he/she] is liked by everyone.",
    "Next term [he/she] will focus on presenting [his/her] written work more neatly.",
    "[He/She] enjoys [subject] and often asks thoughtful, searching questions.",
    "[=He/She] can be very proud of [himself/herself] and of the effort [he/she] puts in.",
    "[tick] Targets for [date,month] [date,yyyy]: use full stops and capital letters consistently.",
    "[bullet] Check [his/her] answers carefully before handing work in.",
    "[b][blue]Well done, [knownas]![/blue][/b]",
    "[He/She] has grown in confidence when speaking to the class, which is lovely to see.",
    "At [age] [he/she] already writes fluently, choosing [u]ambitious[/u] vocabulary.",
    "[teacher] and the staff of [school] wish [him/her] every success in [year].",
};

const char* const kForenames[] = { "Kit", "Jess", "Amara", "Oliver", "Zoë", "Mohammed", "Isla", "Noah", "Freya",
    "Leo", "Aoife", "Tomasz", "Maya", "Rhys", "Ananya" };
const char* const kSurnames[] = { "Hale", "Okafor", "Nowak", "Smith", "O'Brien", "Patel", "Jones", "Lewis-Clarke",
    "García", "Evans" };
const char* const kSubjects[] = { "English", "Mathematics", "Science", "History", "Geography", "Art", "Music",
    "Physical Education", "Computing", "Religious Education", "French", "Personal Development" };

struct School {
    std::vector<qm::Pupil> pupils;
    std::vector<std::vector<qm::MarkupContext>> contexts; // [pupil][section]
    std::vector<std::vector<std::string>> texts;          // [pupil][section]
    double wordsPerSection = 0;
    double bytesPerSection = 0;
};

const School& TheSchool()
{
    static const School school = [] {
        School s;
        std::mt19937_64 random(4101);
        s.pupils.resize(kPupils);
        for (int p = 0; p < kPupils; ++p) {
            qm::Pupil& pupil = s.pupils[size_t(p)];
            pupil.forename = kForenames[size_t(p) % std::size(kForenames)];
            pupil.surname = kSurnames[size_t(p) % std::size(kSurnames)];
            if (p % 7 == 3)
                pupil.knownAs = "Sunny";
            pupil.gender = p % 5 == 4 ? 2 : p % 2;
            pupil.upn = "A" + std::to_string(100000 + p);
            pupil.dob = "2015-0" + std::to_string(1 + p % 9) + "-1" + std::to_string(p % 10);
        }
        long words = 0;
        long bytes = 0;
        s.contexts.resize(kPupils);
        s.texts.resize(kPupils);
        for (int p = 0; p < kPupils; ++p) {
            for (int i = 0; i < kSections; ++i) {
                qm::MarkupContext context;
                context.pupil = &s.pupils[size_t(p)];
                context.subject = kSubjects[size_t(i)];
                context.form = "5B";
                context.year = "Year 5";
                context.report = "Summer Reports";
                context.school = "Oakfield Primary School";
                context.head = "Mrs A. Head";
                context.teachers = { "Mr Teacher", "Ms Assistant" };
                context.date = "2024-07-12";
                context.attendance[0] = 180 - p;
                context.attendance[1] = p % 6;
                context.attendance[2] = p % 4;
                context.attendance[3] = 190;
                // Sentences until the section reads as 120 words, a paragraph every four.
                std::string text;
                for (int sentence = 0;; ++sentence) {
                    qm::markup::RunList list(context);
                    list.Parse(text);
                    const int count = qm::markup::CountWords(list.runs);
                    if (count >= kWordsPerSection) {
                        words += count;
                        break;
                    }
                    if (sentence > 0)
                        text += sentence % 4 == 0 ? "\n" : " ";
                    text += kSentences[random() % std::size(kSentences)];
                }
                bytes += long(text.size());
                s.contexts[size_t(p)].push_back(std::move(context));
                s.texts[size_t(p)].push_back(std::move(text));
            }
        }
        s.wordsPerSection = double(words) / (kPupils * kSections);
        s.bytesPerSection = double(bytes) / (kPupils * kSections);
        return s;
    }();
    return school;
}

// [SECTION] What a frame does

// The status bar's count for one pupil.
int CountPupil(const School& s, int p)
{
    int total = 0;
    for (int i = 0; i < kSections; ++i) {
        qm::markup::RunList list(s.contexts[size_t(p)][size_t(i)]);
        list.Parse(s.texts[size_t(p)][size_t(i)]);
        total += qm::markup::CountWords(list.runs);
    }
    return total;
}

// The writing screen's plain text of one pupil's report.
size_t ExpandPupil(const School& s, int p)
{
    size_t length = 0;
    for (int i = 0; i < kSections; ++i) {
        std::string text = qm::markup::ExpandText(s.texts[size_t(p)][size_t(i)], s.contexts[size_t(p)][size_t(i)]);
        length += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    return length;
}

// The reference: a copy of each text, which any reading of it at least makes.
size_t CopyPupil(const School& s, int p)
{
    size_t length = 0;
    for (int i = 0; i < kSections; ++i) {
        std::string text = s.texts[size_t(p)][size_t(i)];
        length += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    return length;
}

benchmark::Counter PerSection(benchmark::State& state, int sectionsPerIteration)
{
    return benchmark::Counter(double(state.iterations()) * sectionsPerIteration,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_StatusBarOnePupil(benchmark::State& state)
{
    const School& s = TheSchool();
    int p = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(CountPupil(s, p));
        p = (p + 1) % kPupils;
    }
    state.counters["per_section"] = PerSection(state, kSections);
}
BENCHMARK(BM_StatusBarOnePupil)->Unit(benchmark::kMicrosecond);

void BM_WritingScreenOnePupil(benchmark::State& state)
{
    const School& s = TheSchool();
    int p = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ExpandPupil(s, p));
        p = (p + 1) % kPupils;
    }
    state.counters["per_section"] = PerSection(state, kSections);
}
BENCHMARK(BM_WritingScreenOnePupil)->Unit(benchmark::kMicrosecond);

void BM_WholeClassParseCountExpand(benchmark::State& state)
{
    const School& s = TheSchool();
    for (auto _ : state) {
        for (int p = 0; p < kPupils; ++p) {
            benchmark::DoNotOptimize(CountPupil(s, p));
            benchmark::DoNotOptimize(ExpandPupil(s, p));
        }
    }
    state.counters["per_section"] = PerSection(state, kPupils * kSections);
}
BENCHMARK(BM_WholeClassParseCountExpand)->Unit(benchmark::kMillisecond);

// [SECTION] Figures after the table

// Median seconds of one call of `work` over repeated batches.
template <typename Work>
double MedianSeconds(Work work, int batches = 31, int perBatch = 20)
{
    std::vector<double> times;
    for (int b = 0; b < batches; ++b) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < perBatch; ++i)
            work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / perBatch);
    }
    return qm::bench::Quantile(times, 0.5);
}

void PrintFigures()
{
    const School& s = TheSchool();
    // What the runs themselves need: a string longer than the one held inside std::string
    // is one allocation, and the list grows by doubling.
    long runs = 0;
    long tagRuns = 0;
    long needed = 0;
    long made = 0;
    const size_t inside = std::string().capacity();
    for (int p = 0; p < kPupils; ++p) {
        for (int i = 0; i < kSections; ++i) {
            const long before = allocations.load();
            qm::markup::RunList list(s.contexts[size_t(p)][size_t(i)]);
            list.Parse(s.texts[size_t(p)][size_t(i)]);
            made += allocations.load() - before;
            runs += long(list.runs.size());
            for (size_t capacity = 1; capacity <= list.runs.size(); capacity *= 2)
                ++needed;
            for (const qm::markup::Run& run : list.runs) {
                tagRuns += run.fromTag;
                needed += (run.text.size() > inside) + (run.argument.size() > inside);
            }
        }
    }
    const double sections = kPupils * kSections;

    int p = 0;
    const double status = MedianSeconds([&] {
        benchmark::DoNotOptimize(CountPupil(s, p));
        p = (p + 1) % kPupils;
    }) / kSections;
    const double writing = MedianSeconds([&] {
        benchmark::DoNotOptimize(ExpandPupil(s, p));
        p = (p + 1) % kPupils;
    }) / kSections;
    const double copy = MedianSeconds([&] {
        benchmark::DoNotOptimize(CopyPupil(s, p));
        p = (p + 1) % kPupils;
    }) / kSections;
    const double frame = (status + writing) * kSections;

    std::printf("\nA class of %d pupils, %d sections each, %.0f words (%.0f bytes) per section on average:\n",
        kPupils, kSections, s.wordsPerSection, s.bytesPerSection);
    std::printf("  status bar (parse and count):   %.2f us per section\n", status * 1e6);
    std::printf("  writing screen (expand):        %.2f us per section\n", writing * 1e6);
    std::printf("  copying the text (reference):   %.2f us per section\n", copy * 1e6);
    std::printf("  one pupil's report, both uses:  %.1f us a frame, %.3f%% of a 60 Hz frame\n", frame * 1e6,
        100 * frame / kFrameSeconds);
    std::printf("  runs per section: %.1f (%.1f from tags)\n", double(runs) / sections, double(tagRuns) / sections);
    std::printf("  allocations per parse: %.1f; the runs' strings and the list's growth need at least %.1f\n",
        double(made) / sections, double(needed) / sections);
}

}

int main(int argc, char** argv)
{
    TheSchool(); // built before anything is timed
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    PrintFigures();
    benchmark::Shutdown();
    return 0;
}
