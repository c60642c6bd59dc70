// The support package over a Local folder of 1,000 small files (half of them crash records,
// which go in whole; the rest only listed), against `zip -r` of the same folder in the same run.
// Target: at most twice zip's time, and under a second.

#include "against_reference.h"

#include "app/app.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "update/support.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::filesystem::path g_root;
std::filesystem::path g_zip;      // the package
std::filesystem::path g_answers[2];
int g_turn = 0;

// A fresh home whose Local folder holds the files.
void MakeHome()
{
    char pattern[] = "/tmp/support-bench-XXXXXX";
    g_root = ::mkdtemp(pattern);
    ::setenv("HOME", g_root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (g_root / "config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (g_root / "data").c_str(), 1);
    const std::filesystem::path local = qm::platform::LocalFolder();
    for (int i = 0; i < 1000; ++i) {
        const std::filesystem::path file = i % 2 == 0
            ? local / "crashes" / ("crash-" + std::to_string(i) + ".txt")
            : local / "schools" / "oakfield" / ("file-" + std::to_string(i) + ".dat");
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << "product: Slatewise\nversion: 0.1.0\nkind: test " << i << "\n";
    }
    std::filesystem::create_directories(qm::platform::SettingsFolder());
    std::ofstream(qm::platform::SettingsFolder() / "settings.ini") << "theme=1\nproxy_password=x\n";
    g_zip = g_root / "package.zip";
    // The file dialog's seam: a file of its own for every other run starts from its first line.
    for (int i = 0; i < 2; ++i) {
        g_answers[i] = g_root / ("answers" + std::to_string(i) + ".txt");
        std::ofstream(g_answers[i]) << g_zip.string() << "\n";
    }
}

qm::App& Program()
{
    static qm::App app;
    app.credentials.schoolCode = "oakfield";
    app.credentials.userName = "jsmith";
    return app;
}

bool Ours()
{
    std::filesystem::remove(g_zip);
    ::setenv("QM_TEST_ANSWERS", g_answers[g_turn].c_str(), 1);
    g_turn ^= 1;
    qm::SaveSupportPackage(Program(), false);
    return Program().status == "Support package saved: package.zip.";
}

bool Zip()
{
    const std::filesystem::path out = g_root / "reference.zip";
    std::filesystem::remove(out);
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(qm::platform::LocalFolder().c_str()) != 0)
            ::_exit(127);
        ::execlp("zip", "zip", "-r", "-q", out.c_str(), ".", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}

int main(int argc, char** argv)
{
    MakeHome();
    if (!Ours() || !Zip()) {
        std::fprintf(stderr, "a side failed: %s\n", Program().status.c_str());
        return 1;
    }
    std::string archive;
    (void)qm::ReadFile(g_zip, archive);
    std::printf("1,000 files, package %zu bytes\n", archive.size());

    qm::bench::Comparison comparison;
    comparison.name = "Support package, 1,000 small files";
    comparison.reference = "zip -r of the Local folder";
    comparison.minRounds = 10;
    comparison.minSeconds = 3;
    comparison.maxTimeRatio = 2.0;
    qm::bench::CompareRuns(comparison, Ours, Zip);
    const int status = qm::bench::RunComparisons(argc, argv);

    // The other half of the target: one package well under a second.
    const auto start = std::chrono::steady_clock::now();
    const bool made = Ours();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("one package: %.3f s (target under 1 s)\n", seconds);
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
    return status != 0 ? status : (made && seconds < 1.0 ? 0 : 1);
}
