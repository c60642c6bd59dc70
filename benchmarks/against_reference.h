#pragma once
// Measuring our code against a reference in the same run, so that the machine's noise falls on
// both alike.
//
// A comparison runs in rounds. Each round runs ours and the reference back to back on the same
// input, in alternating order (ours first in even rounds, the reference first in odd ones, so
// that neither always meets the caches and the clock speed the other left), and takes the ratio
// of their times in that round. A burst of other load or a change of clock speed mostly lasts
// longer than a round, so it slows both sides of the round and leaves its ratio alone, and the
// median of the rounds' ratios, which the comparison reports, passes over the rounds that one
// fell into; the quartiles around it show how steady the ratio was. Separate passes (all of ours, then all of the reference) would instead put
// whatever the machine did in between into the ratio.
//
// Two kinds of sides:
//   CompareRuns      each side does one run per call (returning false when it failed); runs
//                    are timed here in batches of the same number of runs for both sides,
//                    enough for about 10 ms of the quicker side so that the clock is exact.
//   CompareMeasured  each call of a side is that side's whole measurement in one round, in
//                    seconds per unit of work (a load generator's 1 / requests per second, say).
//
// Each comparison is one benchmark of one iteration that holds all of its rounds. Its Time
// column is our median time per run (its CPU column is of all the rounds of both sides); its
// counters are the median time ratio (ours / the reference's, below 1 is faster), its
// quartiles, the number of rounds and, when a run has a size, both rates in MB/s.
// RunComparisons runs the registered comparisons and then prints one line per comparison with
// the ratio in words.
//
// Check that both sides produce the same result once, before registering: the timed runs only
// look at whether a run failed.
//
// The table of figures: a figure that has a target (a page rate at least so many times the
// reference's, a start-up at most so many times its time) is added with AddFigure, or by giving
// a comparison its maxTimeRatio, as one row "name | ours | reference | ratio | target" of a file
// that every benchmark program appends to: QM_BENCH_FIGURES, else bench-figures.txt in the
// folder above the benchmark programs (build/run). `make bench` empties it first and prints it
// at the end, so that the figures of every program stand in one table.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::bench {

struct Comparison {
    std::string name;                                // benchmark name, "SHA-256/1MiB"
    std::string reference;                           // what ours is measured against, "OpenSSL"
    double bytesPerRun = 0;                          // input or output bytes of one run; 0 for no MB/s
    benchmark::TimeUnit unit = benchmark::kMillisecond; // of the Time column
    int minRounds = 15;                              // rounds run at least ...
    double minSeconds = 3;                           // ... and until both sides took this long together
    int maxRounds = 5000;                            // however quick the rounds are
    double maxTimeRatio = 0;                         // the target of the table of figures: our time
                                                     // at most this times the reference's; 0: no row
};

// [SECTION] The table of figures

/// One row of the table: ours and the reference's value in one unit, and the target for the
/// ratio ours / reference.
struct Figure {
    std::string name;          // "Class to PDF, lossless"
    double ours = 0;
    std::string referenceName; // "LibreOffice"
    double reference = 0;
    std::string unit;          // "pages/s", "ms"
    double target = 0;         // the ratio ours / reference must reach; 0 for none
    bool atLeast = true;       // ... at least the target (a rate), or at most (a time)
    double ratio = 0;          // the ratio as measured (a median of rounds' ratios); 0: ours / reference
};

/// The file the rows go to.
inline std::filesystem::path FiguresFile()
{
    if (const char* file = std::getenv("QM_BENCH_FIGURES"); file && *file)
        return file;
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path("bench-figures.txt") : program.parent_path().parent_path() / "bench-figures.txt";
}

/// A value with three significant digits and its unit: "15.8 pages/s", "0.412 ms".
inline std::string FigureValue(double value, const std::string& unit)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.3g", value);
    return unit.empty() ? std::string(text) : std::string(text) + " " + unit;
}

/// Appends the figure's row to the table of figures and prints it.
inline void AddFigure(const Figure& figure)
{
    const double ratio = figure.ratio > 0 ? figure.ratio : figure.reference > 0 ? figure.ours / figure.reference : 0;
    char ratioText[32];
    std::snprintf(ratioText, sizeof ratioText, "%.2fx", ratio);
    std::string target = "-";
    if (figure.target > 0) {
        char text[64];
        const bool met = figure.atLeast ? ratio >= figure.target : ratio <= figure.target;
        std::snprintf(text, sizeof text, "%s %.2fx: %s", figure.atLeast ? "at least" : "at most", figure.target,
                      met ? "met" : "NOT MET");
        target = text;
    }
    const std::string row = figure.name + " | " + FigureValue(figure.ours, figure.unit) + " | "
        + figure.referenceName + " " + FigureValue(figure.reference, figure.unit) + " | " + ratioText + " | " + target;
    std::printf("figure: %s\n", row.c_str());
    std::ofstream(FiguresFile(), std::ios::app) << row << '\n';
}

// What a comparison found, for the lines after the table.
struct Outcome {
    Comparison comparison;
    std::vector<double> ratios; // ours / reference's time, one per round
    std::vector<double> ours;   // seconds per run (or per unit), one per round
    std::vector<double> theirs;
    std::string error;          // empty when every run succeeded
};

inline std::vector<Outcome>& Outcomes()
{
    static std::vector<Outcome> outcomes;
    return outcomes;
}

// The q-quantile (0 to 1) of the values, interpolated between neighbours; 0 for none.
inline double Quantile(std::vector<double> values, double q)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    double position = q * static_cast<double>(values.size() - 1);
    size_t below = static_cast<size_t>(position);
    size_t above = std::min(below + 1, values.size() - 1);
    double fraction = position - static_cast<double>(below);
    return values[below] + (values[above] - values[below]) * fraction;
}

namespace detail {

// Runs the rounds of one comparison inside the benchmark's single iteration. `ours` and
// `theirs` each return one round's seconds per unit, or a negative number when they failed.
inline void RunRounds(benchmark::State& state, const Comparison& comparison, const std::function<double()>& ours,
    const std::function<double()>& theirs)
{
    Outcome outcome;
    outcome.comparison = comparison;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (int round = 0; round < comparison.maxRounds; ++round) {
            double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (round >= comparison.minRounds && elapsed >= comparison.minSeconds)
                break;
            double a = 0;
            double b = 0;
            if (round % 2 == 0) {
                a = ours();
                b = theirs();
            } else {
                b = theirs();
                a = ours();
            }
            if (a <= 0 || b <= 0) {
                outcome.error = a <= 0 ? "our run failed" : comparison.reference + "'s run failed";
                break;
            }
            outcome.ours.push_back(a);
            outcome.theirs.push_back(b);
            outcome.ratios.push_back(a / b);
        }
        state.SetIterationTime(outcome.ours.empty() ? 1e-9 : Quantile(outcome.ours, 0.5));
    }
    if (!outcome.error.empty()) {
        state.SkipWithError(outcome.error.c_str());
    } else {
        double oursMedian = Quantile(outcome.ours, 0.5);
        double theirsMedian = Quantile(outcome.theirs, 0.5);
        state.counters["ratio"] = Quantile(outcome.ratios, 0.5);
        state.counters["ratio_q1"] = Quantile(outcome.ratios, 0.25);
        state.counters["ratio_q3"] = Quantile(outcome.ratios, 0.75);
        state.counters["rounds"] = static_cast<double>(outcome.ratios.size());
        if (comparison.bytesPerRun > 0) {
            state.counters["ours_MBps"] = comparison.bytesPerRun / 1e6 / oursMedian;
            state.counters["ref_MBps"] = comparison.bytesPerRun / 1e6 / theirsMedian;
        }
    }
    Outcomes().push_back(std::move(outcome));
}

inline benchmark::internal::Benchmark* Register(const Comparison& comparison, std::function<double()> ours,
    std::function<double()> theirs)
{
    return benchmark::RegisterBenchmark(comparison.name.c_str(),
        [=](benchmark::State& state) { RunRounds(state, comparison, ours, theirs); })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(comparison.unit);
}

// Seconds per run of `batch` runs of `run`, or -1 when one failed.
inline double TimeBatch(const std::function<bool()>& run, long batch)
{
    auto start = std::chrono::steady_clock::now();
    for (long i = 0; i < batch; ++i) {
        if (!run())
            return -1;
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / static_cast<double>(batch);
}

}

/// Registers a comparison of two sides that each do one run per call (false: the run failed).
/// The first call of each side is a warm-up and the second sets the batch length; neither is
/// counted.
inline void CompareRuns(const Comparison& comparison, std::function<bool()> ours, std::function<bool()> theirs)
{
    constexpr double kBatchSeconds = 0.01;
    auto batch = std::make_shared<long>(0); // runs per side per round, set by the first round
    auto measure = [batch, ours, theirs](bool isOurs) -> double {
        if (*batch == 0) {
            if (!ours() || !theirs())
                return -1;
            double quicker = std::min(detail::TimeBatch(ours, 1), detail::TimeBatch(theirs, 1));
            if (quicker <= 0)
                return -1;
            *batch = std::clamp(static_cast<long>(std::ceil(kBatchSeconds / quicker)), 1L, 10'000'000L);
        }
        return detail::TimeBatch(isOurs ? ours : theirs, *batch);
    };
    detail::Register(comparison, [measure] { return measure(true); }, [measure] { return measure(false); });
}

/// Registers a comparison of two sides that measure themselves: each call is one round's
/// measurement of that side in seconds per unit of work, or a negative number when it failed.
inline void CompareMeasured(const Comparison& comparison, std::function<double()> ours, std::function<double()> theirs)
{
    detail::Register(comparison, std::move(ours), std::move(theirs));
}

/// Runs the registered benchmarks with the command line's options, then prints each
/// comparison's ratio in words. Returns the program's exit code: 1 when a comparison failed
/// or the command line held an unknown option.
inline int RunComparisons(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    int code = 0;
    if (!Outcomes().empty())
        std::printf("\nMedian time ratio over the rounds (ours / the reference's, below 1 is faster), with its quartiles:\n");
    for (const Outcome& outcome : Outcomes()) {
        const Comparison& c = outcome.comparison;
        if (!outcome.error.empty()) {
            std::printf("%s: failed: %s\n", c.name.c_str(), outcome.error.c_str());
            code = 1;
            continue;
        }
        double ratio = Quantile(outcome.ratios, 0.5);
        std::printf("%s: ours takes %.3fx %s's time (quartiles %.3f-%.3f, %zu rounds): %.2fx its speed\n",
            c.name.c_str(), ratio, c.reference.c_str(), Quantile(outcome.ratios, 0.25), Quantile(outcome.ratios, 0.75),
            outcome.ratios.size(), 1 / ratio);
    }
    for (const Outcome& outcome : Outcomes()) {
        const Comparison& c = outcome.comparison;
        if (c.maxTimeRatio <= 0 || !outcome.error.empty())
            continue;
        // The medians of both sides in the unit of the Time column, and the median ratio.
        const double perUnit = c.unit == benchmark::kNanosecond ? 1e9
            : c.unit == benchmark::kMicrosecond                 ? 1e6
            : c.unit == benchmark::kMillisecond                 ? 1e3
                                                                : 1;
        const char* unit = c.unit == benchmark::kNanosecond ? "ns"
            : c.unit == benchmark::kMicrosecond             ? "us"
            : c.unit == benchmark::kMillisecond             ? "ms"
                                                            : "s";
        AddFigure({ c.name, Quantile(outcome.ours, 0.5) * perUnit, c.reference, Quantile(outcome.theirs, 0.5) * perUnit,
                    unit, c.maxTimeRatio, false, Quantile(outcome.ratios, 0.5) });
    }
    benchmark::Shutdown();
    return code;
}

}
