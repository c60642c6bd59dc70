// Downloading a 50 MB release from the stand-in web server on loopback, streamed to disk with
// its size and digest checked, against `curl -o` and `sha256sum` of the same file in the same
// run; and the hash of a kept release that the next check makes, against `sha256sum` of it.

#include "against_reference.h"

#include "foundation/sha256.h"
#include "platform/test_servers.h"
#include "support/run_tool.h"
#include "support/temp_home.h"
#include "platform/http_cancel.h"
#include "update/updater.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace {

using qm::test::RunTool;

constexpr size_t kReleaseBytes = 50u * 1000 * 1000;

struct Site {
    qm::test::TempHome home;
    qm::test::WebServer server;
    std::filesystem::path root;
    std::filesystem::path fetched;
    std::string digest;
};

// Our download with its size and digest checked, as the updater runs it on its worker.
bool OurDownload(Site& site, const qm::UpdateStatus& status)
{
    static const std::atomic<bool> kGoOn { false };
    std::filesystem::path kept;
    return qm::DownloadRelease(status, {}, qm::platform::MakeHttpCancel(), kGoOn, nullptr, kept).empty() && !kept.empty();
}

bool TheirDownload(Site& site)
{
    if (RunTool({ "curl", "-s", "-f", "-o", site.fetched.string(), site.server.Url("/files/release") }).exitCode != 0)
        return false;
    qm::test::ToolResult sum = RunTool({ "sha256sum", site.fetched.string() });
    return sum.exitCode == 0 && sum.output.rfind(site.digest, 0) == 0;
}

}

int main(int argc, char** argv)
{
    Site site;
    site.root = site.home.Root() / "site";
    site.fetched = site.home.Root() / "fetched";
    std::filesystem::create_directories(site.root);
    std::string release(kReleaseBytes, '\0');
    std::mt19937_64 random(7);
    for (char& c : release)
        c = char(random());
    std::ofstream(site.root / "release", std::ios::binary) << release;
    site.digest = qm::Sha256Hex(release);
    if (!site.server.Start({}, {}, site.root)) {
        std::fprintf(stderr, "the stand-in web server didn't start\n");
        return 1;
    }
    // The release as the signed update information lists it.
    qm::UpdateStatus status;
    status.release = "0.2.0";
    status.address = site.server.Url("/files/release");
    status.size = std::int64_t(kReleaseBytes);
    status.digest = site.digest;
    if (!OurDownload(site, status) || !TheirDownload(site)) {
        std::fprintf(stderr, "a download failed before timing\n");
        return 1;
    }

    qm::bench::Comparison download;
    download.name = "Update download/50MB";
    download.reference = "curl -o and sha256sum";
    download.bytesPerRun = double(kReleaseBytes);
    download.minRounds = 5;
    download.minSeconds = 5;
    // At least 0.8 of their speed: at most 1.25 times their time.
    download.maxTimeRatio = 1.25;
    qm::bench::CompareRuns(download, [&] { return OurDownload(site, status); }, [&] { return TheirDownload(site); });

    // The kept file, as the next check finds it: hashed again in 64 KiB pieces.
    qm::bench::Comparison rehash;
    rehash.name = "Update re-hash of a kept release/50MB";
    rehash.reference = "sha256sum";
    rehash.bytesPerRun = double(kReleaseBytes);
    rehash.minRounds = 5;
    rehash.minSeconds = 5;
    rehash.maxTimeRatio = 1.0 / 0.9;
    const std::filesystem::path kept = qm::UpdatesFolder() / "Slatewise-0.2.0";
    qm::bench::CompareRuns(
        rehash,
        [&] { return qm::KeptReleaseMatches(kept, status.size, status.digest); },
        [&] {
            qm::test::ToolResult sum = RunTool({ "sha256sum", kept.string() });
            return sum.exitCode == 0 && sum.output.rfind(site.digest, 0) == 0;
        });
    return qm::bench::RunComparisons(argc, argv);
}
