// SHA-256 throughput of our own code against OpenSSL's in the same run, on a 1 MiB message (a
// download) and a 64-byte one (a short text), with the ratio printed at the end.

#include "foundation/sha256.h"
#include "foundation/sha256_internal.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

namespace {

std::string MakeMessage(size_t size)
{
    std::mt19937_64 random(42);
    std::string data(size, '\0');
    for (char& c : data)
        c = char(random());
    return data;
}

void Sha256Ours(benchmark::State& state)
{
    std::string data = MakeMessage(size_t(state.range(0)));
    for (auto _ : state) {
        std::string digest = qm::Sha256Bytes(data);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void Sha256OpenSsl(benchmark::State& state)
{
    std::string data = MakeMessage(size_t(state.range(0)));
    // One context and one fetched algorithm reused across iterations, so OpenSSL pays neither
    // an allocation nor a provider look-up per message.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    for (auto _ : state) {
        EVP_DigestInit_ex(context, md, nullptr);
        EVP_DigestUpdate(context, data.data(), data.size());
        EVP_DigestFinal_ex(context, digest, &length);
        benchmark::DoNotOptimize(digest);
    }
    EVP_MD_CTX_free(context);
    EVP_MD_free(md);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// The portable block function alone, for processors without SHA instructions.
void Sha256Portable(benchmark::State& state)
{
    std::string data = MakeMessage(size_t(state.range(0)));
    uint32_t hashState[8] = {};
    for (auto _ : state) {
        qm::detail::Sha256CompressPortable(hashState, (const unsigned char*)data.data(), data.size() / 64);
        benchmark::DoNotOptimize(hashState);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

BENCHMARK(Sha256Ours)->Arg(64)->Arg(1 << 20);
BENCHMARK(Sha256Portable)->Arg(1 << 20);
BENCHMARK(Sha256OpenSsl)->Arg(64)->Arg(1 << 20);

// Remembers each run's time per message so that the two implementations can be compared.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred)
                continue;
            std::string name = run.benchmark_name();
            auto slash = name.find('/');
            if (slash == std::string::npos)
                continue;
            times[name.substr(slash + 1)][name.substr(0, slash)] = run.GetAdjustedRealTime();
        }
    }

    void PrintRatios() const
    {
        for (const auto& [size, byName] : times) {
            auto openssl = byName.find("Sha256OpenSsl");
            if (openssl == byName.end())
                continue;
            for (const char* name : { "Sha256Ours", "Sha256Portable" }) {
                auto ours = byName.find(name);
                if (ours == byName.end())
                    continue;
                std::printf("SHA-256, %s-byte message: %s takes %.2fx OpenSSL's time (%.2f of its throughput)\n",
                    size.c_str(), name, ours->second / openssl->second, openssl->second / ours->second);
            }
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> times; // size -> benchmark -> time per message
};

}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
