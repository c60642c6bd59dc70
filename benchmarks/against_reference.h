#pragma once
// The loop of a benchmark that measures our code against a reference in the same run: each
// iteration runs both once (each returns the seconds it took), ours is the iteration's
// time, and the counters give both rates in MB/s and the ratio of the times (ours / theirs).
// Register it with UseManualTime().

#include <benchmark/benchmark.h>

#include <string>

namespace qm::bench {

template <typename Ours, typename Theirs>
void MeasureAgainstReference(benchmark::State& state, double megabytesPerRun, const std::string& referenceName,
    Ours&& ours, Theirs&& theirs)
{
    double oursTotal = 0;
    double theirsTotal = 0;
    for (auto _ : state) {
        double a = ours();
        double b = theirs();
        oursTotal += a;
        theirsTotal += b;
        state.SetIterationTime(a);
    }
    double megabytes = megabytesPerRun * static_cast<double>(state.iterations());
    state.counters["ours_MBps"] = megabytes / oursTotal;
    state.counters[referenceName + "_MBps"] = megabytes / theirsTotal;
    state.counters["time_ratio"] = oursTotal / theirsTotal;
}

}
