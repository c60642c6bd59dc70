// The signature tidier's rebuild, which runs on the UI thread within one frame after every
// change of a setting: a working picture of 1400 x 1000 (the largest the tidier keeps) made
// here like a photographed signature (looped strokes and an underline, tilted 3.2 degrees, on
// paper lit unevenly, with noise and a few dots), rebuilt as it opens (turned, paper map, ink
// map, specks, automatic crop, preview, result at 50 mm) and at its heaviest (the widest result,
// a crop dragged as far as it may reach, As scanned, the largest speck size). Then the result
// alone for a crop reaching far beyond the picture, whose paper is filled without sampling.
// The target is 150 ms a rebuild; each benchmark shows its time a rebuild beside it.

#include "writing/signature_tidier.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace {

constexpr int kWidth = 1400;
constexpr int kHeight = 1000;
constexpr double kTargetMs = 150.0;

const qm::tidy::Picture& Working()
{
    static const qm::tidy::Picture picture = [] {
        qm::tidy::Picture p;
        p.width = kWidth;
        p.height = kHeight;
        p.bytes.resize(std::size_t(kWidth) * kHeight * 4);
        std::mt19937 random(1400);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const double dx = (x - kWidth * 0.45) / kWidth, dy = (y - kHeight * 0.4) / kHeight;
                const int paper = int(250 - 180 * (dx * dx + dy * dy)) + int(random() % 13) - 6;
                std::uint8_t* q = &p.bytes[(std::size_t(y) * kWidth + x) * 4];
                q[0] = std::uint8_t(std::clamp(paper, 0, 255));
                q[1] = std::uint8_t(std::clamp(paper - 2, 0, 255));
                q[2] = std::uint8_t(std::clamp(paper - 8, 0, 255));
                q[3] = 255;
            }
        const double tilt = 3.2 * 3.14159265 / 180.0;
        auto ink = [&](double u, double v, int radius) {
            const double cx = kWidth / 2.0, cy = kHeight / 2.0;
            const int px = int(cx + (u - cx) * std::cos(tilt) - (v - cy) * std::sin(tilt));
            const int py = int(cy + (u - cx) * std::sin(tilt) + (v - cy) * std::cos(tilt));
            for (int j = -radius; j <= radius; ++j)
                for (int i = -radius; i <= radius; ++i) {
                    const int x = px + i, y = py + j;
                    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight || i * i + j * j > radius * radius)
                        continue;
                    std::uint8_t* q = &p.bytes[(std::size_t(y) * kWidth + x) * 4];
                    q[0] = 27;
                    q[1] = 32;
                    q[2] = 64;
                }
        };
        // Loops along the name, then the underline.
        for (double t = 0; t < 1; t += 0.0002)
            ink(300 + t * 800, 480 - 120 * std::sin(t * 31) * std::cos(t * 7), 4);
        for (double u = 280; u < 1150; u += 1)
            ink(u, 600, 3);
        // Pencil dots and flecks away from the writing.
        for (int k = 0; k < 40; ++k)
            ink(double(random() % kWidth), double(random() % 150), 1 + int(random() % 3));
        return p;
    }();
    return picture;
}

void Report(benchmark::State& state, double seconds, long long iterations)
{
    const double ms = iterations > 0 ? seconds * 1000.0 / double(iterations) : 0.0;
    state.counters["ms_per_rebuild"] = ms;
    state.counters["target_ms"] = kTargetMs;
    state.counters["within_target"] = ms <= kTargetMs ? 1.0 : 0.0;
}

void TimedRebuilds(benchmark::State& state, qm::tidy::Settings settings)
{
    double seconds = 0.0;
    long long iterations = 0;
    std::size_t resultPixels = 0;
    for (auto _ : state) {
        qm::tidy::Settings s = settings;
        const auto start = std::chrono::steady_clock::now();
        qm::tidy::Rebuilt rebuilt = qm::tidy::Rebuild(Working(), s);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++iterations;
        resultPixels = rebuilt.result.bytes.size() / 4;
        benchmark::DoNotOptimize(rebuilt.result.bytes.data());
    }
    state.counters["result_pixels"] = double(resultPixels);
    Report(state, seconds, iterations);
}

void RebuildAsItOpens(benchmark::State& state)
{
    qm::tidy::Settings s;
    s.angle = -3.2f;
    TimedRebuilds(state, s);
}
BENCHMARK(RebuildAsItOpens)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void RebuildAtItsHeaviest(benchmark::State& state)
{
    qm::tidy::Settings s;
    s.angle = -3.2f;
    s.specks = 200;
    s.inkColour = 2;
    s.width = 120;
    // The automatic crop, then dragged tall and narrow as far as the crop may reach: the
    // result then takes its largest height.
    qm::tidy::Rebuilt first = qm::tidy::Rebuild(Working(), s);
    const qm::tidy::Rect limits = qm::tidy::CropLimits(kWidth, kHeight, first.automatic);
    s.crop = qm::tidy::DragCrop(qm::tidy::Rect { 600, 0, 300, 300 }, qm::tidy::kEdgeTop | qm::tidy::kEdgeBottom, 0, 0, limits);
    s.crop = qm::tidy::DragCrop(s.crop, qm::tidy::kEdgeTop, 0, -100000, limits);
    s.crop = qm::tidy::DragCrop(s.crop, qm::tidy::kEdgeBottom, 0, 100000, limits);
    TimedRebuilds(state, s);
}
BENCHMARK(RebuildAtItsHeaviest)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ResultOfAFarCrop(benchmark::State& state)
{
    // A crop a hundred times the picture's size each way: almost all of it is paper.
    qm::tidy::Settings s;
    s.width = 120;
    s.inkColour = 2;
    s.crop = qm::tidy::Rect { -70000, -50000, 141400, 101000 };
    qm::tidy::Picture straightened = qm::tidy::Rotate(Working(), -3.2f);
    qm::tidy::InkMapData ink = qm::tidy::InkMap(straightened, s);
    double seconds = 0.0;
    long long iterations = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qm::tidy::Picture result = qm::tidy::MakeSignature(straightened, ink, s);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++iterations;
        benchmark::DoNotOptimize(result.bytes.data());
    }
    Report(state, seconds, iterations);
}
BENCHMARK(ResultOfAFarCrop)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}
