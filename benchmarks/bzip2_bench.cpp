// bzip2 decoding throughput: the program's own streaming decoder against libbz2's
// BZ2_bzBuffToBuffDecompress in the same process, round by round (against_reference.h), on the
// same ~10 MB archive held in memory. Both write the decoded bytes into one buffer of the
// decoded size, made once, so neither pays for files, processes or allocation of the output.
#include "against_reference.h"
#include "foundation/bzip2.h"

#include <benchmark/benchmark.h>
#include <bzlib.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

struct Sample {
    std::string plain;
    std::string compressed; // bzip2 -9
};

// Text-like bytes with runs and some noise, roughly what voice data and programs compress to.
std::string MakeContent(size_t size)
{
    std::mt19937_64 random(12345);
    std::string out;
    out.reserve(size);
    static const char kWords[][8] = { "the ", "voice ", "model ", "of ", "a ", "report ", "and ", "pupil ", "\n" };
    while (out.size() < size) {
        switch (random() % 8) {
        case 0:
            for (int i = 0; i < 200; ++i)
                out += (char)random();
            break;
        case 1:
            out.append(1 + random() % 300, (char)random());
            break;
        default:
            for (int i = 0; i < 50; ++i)
                out += kWords[random() % 9];
        }
    }
    out.resize(size);
    return out;
}

bool Compress(Sample& sample)
{
    // bzip2 can grow incompressible data by about 1 % plus 600 bytes.
    unsigned length = static_cast<unsigned>(sample.plain.size() + sample.plain.size() / 100 + 600);
    sample.compressed.resize(length);
    int result = BZ2_bzBuffToBuffCompress(sample.compressed.data(), &length, sample.plain.data(),
        static_cast<unsigned>(sample.plain.size()), 9, 0, 0);
    sample.compressed.resize(length);
    return result == BZ_OK;
}

bool DecodeOurs(const Sample& sample, std::string& out)
{
    size_t position = 0;
    size_t decoded = 0;
    qm::archive::ByteSource source = [&](char* buffer, size_t size) {
        size_t n = std::min(size, sample.compressed.size() - position);
        std::memcpy(buffer, sample.compressed.data() + position, n);
        position += n;
        return n;
    };
    qm::archive::BlockSink sink = [&](std::string_view block) {
        if (block.size() > out.size() - decoded)
            return false;
        std::memcpy(out.data() + decoded, block.data(), block.size());
        decoded += block.size();
        return true;
    };
    std::string error;
    bool ok = qm::archive::DecompressBzip2(source, sink, error) && decoded == out.size();
    benchmark::DoNotOptimize(out.data());
    return ok;
}

bool DecodeLibbz2(const Sample& sample, std::string& out)
{
    unsigned length = static_cast<unsigned>(out.size());
    int result = BZ2_bzBuffToBuffDecompress(out.data(), &length, const_cast<char*>(sample.compressed.data()),
        static_cast<unsigned>(sample.compressed.size()), 0, 0);
    benchmark::DoNotOptimize(out.data());
    return result == BZ_OK && length == out.size();
}

}

int main(int argc, char** argv)
{
    Sample sample;
    sample.plain = MakeContent(10'000'000);
    if (!Compress(sample)) {
        std::fprintf(stderr, "libbz2 couldn't compress the sample\n");
        return 1;
    }
    std::string out(sample.plain.size(), '\0');
    // Both decode the archive to the same bytes before either is timed.
    if (!DecodeOurs(sample, out) || out != sample.plain) {
        std::fprintf(stderr, "our decoder doesn't give the sample back\n");
        return 1;
    }
    out.assign(out.size(), '\0');
    if (!DecodeLibbz2(sample, out) || out != sample.plain) {
        std::fprintf(stderr, "libbz2 doesn't give the sample back\n");
        return 1;
    }
    std::printf("sample: %zu bytes, %zu compressed\n", sample.plain.size(), sample.compressed.size());

    qm::bench::Comparison comparison;
    comparison.name = "Bzip2Decode/10MB";
    comparison.reference = "libbz2";
    comparison.bytesPerRun = static_cast<double>(sample.plain.size());
    qm::bench::CompareRuns(comparison, [&] { return DecodeOurs(sample, out); },
        [&] { return DecodeLibbz2(sample, out); });
    return qm::bench::RunComparisons(argc, argv);
}
