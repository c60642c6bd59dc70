// Downloading a 50 MB release from the stand-in web server on loopback, with its size and
// digest checked, against `curl -o` and `sha256sum` of the same file in the same run; and the
// check that finds a kept release and hashes it again, against `sha256sum` of it.

#include "against_reference.h"

#include "foundation/hex.h"
#include "foundation/sha256.h"
#include "platform/test_servers.h"
#include "support/run_tool.h"
#include "support/temp_home.h"
#include "support/wake_host.h"
#include "update/updater.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

namespace {

using qm::test::RunTool;
using qm::test::ToolOptions;

constexpr size_t kReleaseBytes = 50u * 1000 * 1000;

struct Site {
    qm::test::TempHome home;
    qm::test::WebServer server;
    qm::test::WakeHost host;
    std::filesystem::path root;
    std::filesystem::path fetched;
    std::string digest;
};

bool Sign(Site& site, const std::string& manifest)
{
    const std::filesystem::path key = site.home.Root() / "key.pem";
    if (RunTool({ "openssl", "genpkey", "-algorithm", "ed25519", "-out", key.string() }).exitCode != 0)
        return false;
    qm::test::ToolResult der = RunTool({ "openssl", "pkey", "-in", key.string(), "-pubout", "-outform", "DER" }, {},
        ToolOptions { {}, true });
    std::ofstream(site.root / "manifest.json", std::ios::binary) << manifest;
    qm::test::ToolResult signature = RunTool({ "openssl", "pkeyutl", "-sign", "-rawin", "-inkey", key.string(), "-in",
                                                 (site.root / "manifest.json").string() },
        {}, ToolOptions { {}, true });
    if (der.exitCode != 0 || der.output.size() < 32 || signature.exitCode != 0)
        return false;
    std::ofstream(site.root / "manifest.sig", std::ios::binary) << RunTool({ "base64", "-w", "0" }, signature.output).output;
    setenv("QM_UPDATE_KEY", qm::ToHex(der.output.substr(der.output.size() - 32)).c_str(), 1);
    return true;
}

qm::UpdatePhase Settle(Site& site, qm::Updater& updater)
{
    site.host.WaitUntil([&] {
        const qm::UpdatePhase phase = updater.Phase();
        return phase != qm::UpdatePhase::Checking && phase != qm::UpdatePhase::Downloading;
    });
    return updater.Phase();
}

// Our download: a check, then the download with its size and digest checked.
bool OurDownload(Site& site)
{
    std::error_code ignored;
    std::filesystem::remove_all(qm::UpdatesFolder(), ignored);
    qm::Updater updater;
    if (!updater.StartCheck(&site.host, {}) || Settle(site, updater) != qm::UpdatePhase::Available)
        return false;
    return updater.StartDownload(&site.host, {}) && Settle(site, updater) == qm::UpdatePhase::Ready;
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
    const std::string manifest = R"({"product":"Slatewise","version":"0.2.0","downloads":{"linux-x64":{"url":")"
        + site.server.Url("/files/release") + R"(","size":)" + std::to_string(kReleaseBytes) + R"(,"sha256":")"
        + site.digest + R"("}}})";
    setenv("QM_UPDATE_URL", site.server.Url("/files/").c_str(), 1);
    if (!Sign(site, manifest)) {
        std::fprintf(stderr, "openssl couldn't sign the update information\n");
        return 1;
    }
    if (!OurDownload(site) || !TheirDownload(site)) {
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
    qm::bench::CompareRuns(download, [&] { return OurDownload(site); }, [&] { return TheirDownload(site); });

    // The kept file, found again by a check and hashed in 64 KiB pieces.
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
        [&] {
            qm::Updater updater;
            return updater.StartCheck(&site.host, {}) && Settle(site, updater) == qm::UpdatePhase::Ready;
        },
        [&] {
            qm::test::ToolResult sum = RunTool({ "sha256sum", kept.string() });
            return sum.exitCode == 0 && sum.output.rfind(site.digest, 0) == 0;
        });
    return qm::bench::RunComparisons(argc, argv);
}
