// bzip2 decoding throughput: the program's own decoder against the bzip2 program
// (`bzip2 -d -c`, output to /dev/null) on the same ~10 MB archive, in the same run. The
// counters give both rates in decoded MB/s and the ratio of the times (ours / bzip2's).
//
// The bzip2 program's time includes starting a process and writing to /dev/null; both are
// small next to decoding 10 MB.
#include "against_reference.h"
#include "foundation/bzip2.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Archive {
    fs::path folder;
    fs::path file;
    std::string compressed;
    size_t decodedSize = 0;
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

bool Run(const char* const* argv, const char* input, const char* output)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, input, O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return !failed && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const Archive& TheArchive()
{
    static Archive archive = [] {
        Archive a;
        char pattern[] = "/tmp/qm-bzip2-bench-XXXXXX";
        a.folder = mkdtemp(pattern);
        fs::path plain = a.folder / "plain";
        a.file = a.folder / "plain.bz2";
        std::string content = MakeContent(10'000'000);
        a.decodedSize = content.size();
        std::ofstream(plain, std::ios::binary).write(content.data(), (std::streamsize)content.size());
        const char* argv[] = { "bzip2", "-9", "-c", nullptr };
        if (!Run(argv, plain.c_str(), a.file.c_str()))
            std::fprintf(stderr, "bzip2 failed\n");
        std::ifstream in(a.file, std::ios::binary);
        a.compressed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::atexit([] { fs::remove_all(TheArchive().folder); });
        return a;
    }();
    return archive;
}

double DecodeOurs(const Archive& archive)
{
    auto start = std::chrono::steady_clock::now();
    size_t position = 0;
    size_t decoded = 0;
    qm::archive::ByteSource source = [&](char* buffer, size_t size) {
        size_t n = std::min(size, archive.compressed.size() - position);
        std::memcpy(buffer, archive.compressed.data() + position, n);
        position += n;
        return n;
    };
    qm::archive::BlockSink sink = [&](std::string_view block) {
        decoded += block.size();
        benchmark::DoNotOptimize(block.data());
        return true;
    };
    std::string error;
    if (!qm::archive::DecompressBzip2(source, sink, error) || decoded != archive.decodedSize)
        std::fprintf(stderr, "decoding failed: %s\n", error.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double DecodeWithProgram(const Archive& archive)
{
    auto start = std::chrono::steady_clock::now();
    const char* argv[] = { "bzip2", "-d", "-c", nullptr };
    if (!Run(argv, archive.file.c_str(), "/dev/null"))
        std::fprintf(stderr, "bzip2 -d failed\n");
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Bzip2DecodeAgainstProgram(benchmark::State& state)
{
    const Archive& archive = TheArchive();
    qm::bench::MeasureAgainstReference(state, (double)archive.decodedSize / 1e6, "bzip2",
        [&] { return DecodeOurs(archive); }, [&] { return DecodeWithProgram(archive); });
}

}

BENCHMARK(BM_Bzip2DecodeAgainstProgram)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
