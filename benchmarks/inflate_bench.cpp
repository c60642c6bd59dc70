// Raw DEFLATE decoding throughput: the program's inflater (qm::InflateRaw, over stb_image's
// decoder) against zlib's inflate, round by round in the same run (against_reference.h), on
// the same ~10 MB of text-like data compressed by zlib at level 6.
#include "against_reference.h"
#include "foundation/deflate.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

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

// Each side allocates its output afresh, as InflateRaw does for every entry it reads.
bool InflateOurs(const Sample& sample)
{
    std::string out;
    bool ok = qm::InflateRaw(sample.compressed, static_cast<std::uint32_t>(sample.plain.size()), out);
    benchmark::DoNotOptimize(out.data());
    return ok && out.size() == sample.plain.size();
}

bool InflateZlib(const Sample& sample, std::string* result = nullptr)
{
    std::string out(sample.plain.size(), '\0');
    z_stream z {};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(sample.compressed.data()));
    z.avail_in = static_cast<uInt>(sample.compressed.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    bool ok = inflate(&z, Z_FINISH) == Z_STREAM_END && z.total_out == out.size();
    inflateEnd(&z);
    benchmark::DoNotOptimize(out.data());
    if (result)
        *result = std::move(out);
    return ok;
}

}

int main(int argc, char** argv)
{
    const Sample& sample = TheSample();
    // Both give the sample back before either is timed.
    std::string out;
    if (!qm::InflateRaw(sample.compressed, static_cast<std::uint32_t>(sample.plain.size()), out) || out != sample.plain) {
        std::fprintf(stderr, "InflateRaw doesn't give the sample back\n");
        return 1;
    }
    if (!InflateZlib(sample, &out) || out != sample.plain) {
        std::fprintf(stderr, "zlib doesn't give the sample back\n");
        return 1;
    }
    std::printf("sample: %zu bytes, %zu compressed\n", sample.plain.size(), sample.compressed.size());

    qm::bench::Comparison comparison;
    comparison.name = "InflateRaw/10MB";
    comparison.reference = "zlib";
    comparison.bytesPerRun = static_cast<double>(sample.plain.size());
    comparison.maxTimeRatio = 1 / 0.9; // at least 0.9 times zlib's speed
    qm::bench::CompareRuns(comparison, [&] { return InflateOurs(sample); }, [&] { return InflateZlib(sample); });
    return qm::bench::RunComparisons(argc, argv);
}
