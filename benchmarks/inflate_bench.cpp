// Raw DEFLATE decoding throughput: the program's inflater (qm::InflateRaw, over stb_image's
// decoder) against zlib's inflate on the same ~10 MB of text-like data compressed by zlib at
// level 6, in the same run. The counters give both rates in decoded MB/s and the ratio of
// the times (ours / zlib's).
#include "against_reference.h"
#include "foundation/deflate.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

namespace {

struct Sample {
    std::string plain;
    std::string compressed; // raw DEFLATE, as ZIP entries hold it
};

// Words with runs and some noise, roughly what report texts and documents compress to.
std::string MakeContent(std::size_t size)
{
    std::mt19937_64 random(12345);
    static const char* kWords[] = { "the ", "pupil ", "reads ", "with ", "care ", "and ", "writes ", "well. ", "\n" };
    std::string out;
    out.reserve(size);
    while (out.size() < size) {
        switch (random() % 8) {
        case 0:
            for (int i = 0; i < 200; ++i)
                out += static_cast<char>(random());
            break;
        case 1:
            out.append(1 + random() % 300, static_cast<char>(random()));
            break;
        default:
            for (int i = 0; i < 50; ++i)
                out += kWords[random() % 9];
        }
    }
    out.resize(size);
    return out;
}

const Sample& TheSample()
{
    static const Sample sample = [] {
        Sample s;
        s.plain = MakeContent(10'000'000);
        z_stream z {};
        deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        s.compressed.resize(deflateBound(&z, s.plain.size()));
        z.next_in = reinterpret_cast<Bytef*>(s.plain.data());
        z.avail_in = static_cast<uInt>(s.plain.size());
        z.next_out = reinterpret_cast<Bytef*>(s.compressed.data());
        z.avail_out = static_cast<uInt>(s.compressed.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END)
            std::fprintf(stderr, "zlib deflate failed\n");
        s.compressed.resize(z.total_out);
        deflateEnd(&z);
        return s;
    }();
    return sample;
}

double InflateOurs(const Sample& sample)
{
    auto start = std::chrono::steady_clock::now();
    std::string out;
    if (!qm::InflateRaw(sample.compressed, static_cast<std::uint32_t>(sample.plain.size()), out) || out != sample.plain)
        std::fprintf(stderr, "InflateRaw failed\n");
    benchmark::DoNotOptimize(out.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double InflateZlib(const Sample& sample)
{
    auto start = std::chrono::steady_clock::now();
    std::string out(sample.plain.size(), '\0');
    z_stream z {};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(sample.compressed.data()));
    z.avail_in = static_cast<uInt>(sample.compressed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (inflate(&z, Z_FINISH) != Z_STREAM_END || out != sample.plain)
        std::fprintf(stderr, "zlib inflate failed\n");
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_InflateAgainstZlib(benchmark::State& state)
{
    const Sample& sample = TheSample();
    qm::bench::MeasureAgainstReference(state, static_cast<double>(sample.plain.size()) / 1e6, "zlib",
        [&] { return InflateOurs(sample); }, [&] { return InflateZlib(sample); });
}

}

BENCHMARK(BM_InflateAgainstZlib)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
