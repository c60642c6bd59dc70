// Installing a 60 MB voice model archive from the stand-in web server on loopback (downloaded,
// checked for size and SHA-256, unpacked), against `curl -o`, `sha256sum` and `tar xjf` of the
// same archive in the same run; and the installer's peak memory above idle, which stays small
// because nothing holds the archive.

#include "against_reference.h"

#include "foundation/sha256.h"
#include "platform/test_servers.h"
#include "support/run_tool.h"
#include "support/temp_home.h"
#include "voice/offline_folder.h"
#include "voice/voice_installer.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace {

namespace fs = std::filesystem;
using qm::test::RunTool;

constexpr size_t kModelBytes = 69u * 1000 * 1000; // an archive of about 60 MB
const std::string kFolder = "bench-voice";

struct Site {
    qm::test::TempHome home;
    qm::test::WebServer server;
    fs::path root;
    fs::path offline;
    fs::path fetched;
    fs::path unpacked;
    std::string digest;
    qm::tts::OfflineModel model;
};

long StatusKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size());
    return 0;
}

bool OurInstall(Site& site)
{
    std::error_code ignored;
    fs::remove_all(qm::tts::ModelFolder(site.offline, site.model), ignored);
    qm::VoiceInstaller installer;
    // No host to wake: the run's end is waited for on its flag.
    if (!installer.Start(nullptr, site.offline, {}, site.model))
        return false;
    installer.finished.wait(false);
    return installer.succeeded;
}

bool TheirInstall(Site& site)
{
    std::error_code ignored;
    fs::remove_all(site.unpacked, ignored);
    fs::create_directories(site.unpacked);
    if (RunTool({ "curl", "-s", "-f", "-o", site.fetched.string(), site.server.Url("/mirror/" + kFolder + ".tar.bz2") }).exitCode != 0)
        return false;
    qm::test::ToolResult sum = RunTool({ "sha256sum", site.fetched.string() });
    if (sum.exitCode != 0 || sum.output.rfind(site.digest, 0) != 0)
        return false;
    return RunTool({ "tar", "-xjf", site.fetched.string(), "-C", site.unpacked.string() }).exitCode == 0;
}

}

int main(int argc, char** argv)
{
    Site site;
    site.root = site.home.Root() / "site";
    site.offline = site.home.Root() / "offline";
    site.fetched = site.home.Root() / "fetched.tar.bz2";
    site.unpacked = site.home.Root() / "unpacked";

    // A model of weights-like bytes (small values, as a network's are mostly near zero), so that
    // bzip2 has something to do but doesn't make it tiny.
    const fs::path stage = site.home.Root() / "stage";
    fs::create_directories(stage / kFolder);
    {
        std::string weights(kModelBytes, '\0');
        std::mt19937_64 random(11);
        std::normal_distribution<double> normal(0, 24);
        for (char& c : weights)
            c = char(int(normal(random)));
        std::ofstream(stage / kFolder / "model.onnx", std::ios::binary) << weights;
        std::ofstream(stage / kFolder / "tokens.txt") << "tokens\n";
    }
    fs::create_directories(site.root);
    const fs::path archive = site.root / (kFolder + ".tar.bz2");
    if (RunTool({ "tar", "-C", stage.string(), "-cjf", archive.string(), kFolder }).exitCode != 0) {
        std::fprintf(stderr, "the archive couldn't be made\n");
        return 1;
    }
    fs::remove_all(stage);
    std::string bytes;
    {
        std::ifstream in(archive, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    site.digest = qm::Sha256Hex(bytes);
    const auto archiveBytes = int64_t(bytes.size());
    bytes = {};
    if (!site.server.Start({}, {}, site.root)) {
        std::fprintf(stderr, "the stand-in web server didn't start\n");
        return 1;
    }

    // The speech program is there already, so only the model is fetched.
    const fs::path program = qm::tts::SpeechProgramPath(site.offline);
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms(0755));
    std::ofstream(qm::tts::SpeechProgramFolder(site.offline) / ".installed") << "bench\r\n";
    site.model.kind = qm::tts::Provider::Piper;
    site.model.id = kFolder;
    site.model.folder = kFolder;
    site.model.download.url = site.server.Url("/mirror/" + kFolder + ".tar.bz2");
    site.model.download.size = archiveBytes;
    site.model.download.sha256 = site.digest;

    // Once each before timing, and the peak memory of our run above what the process held.
    if (!TheirInstall(site)) {
        std::fprintf(stderr, "the reference install failed\n");
        return 1;
    }
    malloc_trim(0);
    const long before = StatusKb("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";
    if (!OurInstall(site)) {
        std::fprintf(stderr, "our install failed before timing\n");
        return 1;
    }
    const double peakMiB = double(StatusKb("VmHWM:") - before) / 1024;
    qm::bench::AddFigure({ "Voice install: peak memory above idle (60 MB archive)", peakMiB, "the limit", 16, "MiB", 1, false });

    qm::bench::Comparison install;
    install.name = "Voice install/60MB";
    install.reference = "curl -o, sha256sum and tar xjf";
    install.bytesPerRun = double(archiveBytes);
    install.minRounds = 5;
    install.minSeconds = 5;
    // At least 0.8 of their speed: at most 1.25 times their time.
    install.maxTimeRatio = 1.25;
    qm::bench::CompareRuns(install, [&] { return OurInstall(site); }, [&] { return TheirInstall(site); });
    return qm::bench::RunComparisons(argc, argv);
}
