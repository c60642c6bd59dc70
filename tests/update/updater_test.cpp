// The updater against the stand-in web server: the check of the signed update information,
// the download streamed to disk and checked, and the web server's faults.

#include "update/updater.h"
#include "update_signing.h"

#include "foundation/sha256.h"
#include "platform/test_servers.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

using namespace qm;

namespace {

// The tests list a signed release on a local web server, then drive an Updater through checks and
// downloads and look at its phase, message and files. SetUp starts the server over a folder in a
// temporary home and points the updater's address and key at it through environment variables.
// List writes the manifest and its signature, and Check and Download start the updater's work and
// wait in Settled for it to end. A test must call List before its first check, and may then alter
// the served files to bring about a fault.
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class UpdaterTest : public testing::Test {
protected:
    void SetUp() override
    {
        root = home.Root() / "site";
        std::filesystem::create_directories(root);
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
        // key or a server.
        ASSERT_TRUE(signer.Make(home.Root() / "maker"));
        ASSERT_TRUE(server.Start({}, {}, root));
        release.reserve(300000);
        // The bytes repeat only every 251 (0, 138, 25 and so on), so a lost or misplaced piece
        // changes the content. The sum is unsigned because 299999 * 7919 is about 2.38 billion,
        // more than a 32-bit int holds.
        for (int i = 0; i < 300000; ++i)
            release += char((unsigned(i) * 7919u) % 251u);
        Put("release", release);
        address.emplace("QM_UPDATE_URL", server.Url("/files/").c_str());
        key.emplace("QM_UPDATE_KEY", signer.PublicHex().c_str());
    }

    void Put(const std::string& name, const std::string& bytes) const
    {
        // The temporary stream closes at the end of this statement, so the whole file is on disk
        // before the updater can ask for it.
        std::ofstream(root / name, std::ios::binary) << bytes;
    }

    // Lists release 0.2.0 at `url`, with the size and digest of `listed`.
    void List(const std::string& url, const std::string& listed, const std::string& version = "0.2.0")
    {
        // The address and version go in without JSON escaping, so neither may hold a quote or a
        // backslash.
        const std::string manifest = R"({"product":"Slatewise","version":")" + version
            + R"(","date":"1 March 2027","notes":"Faster.","downloads":{"linux-x64":{"url":")" + url + R"(","size":)"
            + std::to_string(listed.size()) + R"(,"sha256":")" + Sha256Hex(listed) + R"("}}})";
        Put("manifest.json", manifest);
        // The signature covers exactly the bytes written above; changing the text after signing
        // would fail the check.
        Put("manifest.sig", signer.Sign(manifest));
    }

    // Waits until the worker has ended its check or download.
    UpdatePhase Settled(Updater& updater)
    {
        // Start the work first: an idle updater satisfies this at once. EXPECT is used because
        // ASSERT can't stand in a function that returns a value.
        EXPECT_TRUE(host.WaitUntil([&] {
            const UpdatePhase phase = updater.Phase();
            return phase != UpdatePhase::Checking && phase != UpdatePhase::Downloading;
        }));
        return updater.Phase();
    }

    UpdatePhase Check(Updater& updater)
    {
        // The updater is given a pointer to the fixture's host, which outlives the updaters
        // because they are locals of the test bodies.
        EXPECT_TRUE(updater.StartCheck(&host, {}));
        return Settled(updater);
    }

    UpdatePhase Download(Updater& updater)
    {
        EXPECT_TRUE(updater.StartDownload(&host, {}));
        return Settled(updater);
    }

    int Requests(const std::string& path)
    {
        platform::HttpResult log = platform::HttpGet(server.Url("/log"), 30000, {});
        int count = 0;
        // Counts places in the log text, not whole lines, so a path that begins another logged
        // path is counted for both.
        for (size_t at = log.body.find(path); at != std::string::npos; at = log.body.find(path, at + 1))
            ++count;
        return count;
    }

    // Members are destroyed in reverse order, so the home folder goes last, after the server that
    // reads from it.
    test::TempHome home;
    test::UpdateSigner signer;
    test::WebServer server;
    test::WakeHost host;
    std::filesystem::path root;
    std::string release;
    // Optional, because the values are known only once SetUp has started the server and made the
    // key.
    std::optional<test::ScopedEnv> address;
    std::optional<test::ScopedEnv> key;
};

TEST_F(UpdaterTest, ANewerReleaseIsDownloadedCheckedAndFoundAgainByTheNextRun)
{
    List(server.Url("/files/release"), release);
    {
        Updater updater;
        ASSERT_EQ(Check(updater), UpdatePhase::Available) << updater.Message();
        EXPECT_EQ(updater.GetStatus().release, "0.2.0");
        EXPECT_EQ(updater.Message(), "");
        EXPECT_TRUE(updater.TakeChanged());
        // Taking the change clears it, so a second call with nothing new in between says false.
        EXPECT_FALSE(updater.TakeChanged());
        ASSERT_EQ(Download(updater), UpdatePhase::Ready) << updater.Message();
        EXPECT_EQ(updater.received.load(), std::int64_t(release.size()));
        EXPECT_EQ(updater.expected.load(), std::int64_t(release.size()));
        const std::filesystem::path kept = UpdatesFolder() / "Slatewise-0.2.0";
        EXPECT_EQ(updater.DownloadedFile(), kept);
        EXPECT_EQ(ReadAll(kept), release);
        // The partial file's name must be gone once the download is Ready, leaving only the file
        // under its release name.
        EXPECT_FALSE(std::filesystem::exists(UpdatesFolder() / "download.part"));
        // Another check in the same run keeps it.
        EXPECT_EQ(Check(updater), UpdatePhase::Ready);
    }
    // Two checks and one download have run by now, yet the release itself was fetched once.
    EXPECT_EQ(Requests("/files/release"), 1);

    // The next run finds the kept file, hashes it again and doesn't fetch it.
    Updater next;
    EXPECT_EQ(Check(next), UpdatePhase::Ready) << next.Message();
    EXPECT_EQ(next.DownloadedFile(), UpdatesFolder() / "Slatewise-0.2.0");
    EXPECT_EQ(Requests("/files/release"), 1);
    EXPECT_FALSE(next.StartDownload(&host, {})); // only from Available
}

TEST_F(UpdaterTest, ADownloadThatIsntTheListedFileIsThrownAway)
{
    std::string changed = release;
    // Flipping one bit keeps the size at 300000, so only the digest can tell this file from the
    // listed one.
    changed[1000] ^= 1;
    Put("changed", changed);
    Put("short", release.substr(0, release.size() - 1));
    Put("long", release + "x");
    const std::string wrong = "The download wasn't the file the signed update information lists (it may have been changed "
                              "or cut short), so it was thrown away.";
    struct Case {
        std::string file;
        std::string message;
    };
    // The listed size is 300000; "short" has 299999 bytes and "long" 300001. "missing" is never
    // written, so the server answers 404.
    const Case cases[] = {
        { "changed", wrong },
        { "short", wrong },
        { "long", wrong },
        { "missing", "The new release couldn't be fetched (the website said 404)." },
    };
    for (const Case& c : cases) {
        // The manifest describes the true release each time; only the address leads to another
        // file.
        List(server.Url("/files/" + c.file), release);
        Updater updater;
        ASSERT_EQ(Check(updater), UpdatePhase::Available) << c.file << ": " << updater.Message();
        EXPECT_EQ(Download(updater), UpdatePhase::Failed) << c.file;
        EXPECT_EQ(updater.Message(), c.message) << c.file;
        EXPECT_TRUE(updater.DownloadedFile().empty()) << c.file;
        // This form of is_empty throws when the folder doesn't exist, so the folder must be there
        // and hold nothing, which also keeps one case from helping the next.
        EXPECT_TRUE(std::filesystem::is_empty(UpdatesFolder())) << c.file;
        // Check now starts again from the beginning.
        EXPECT_EQ(Check(updater), UpdatePhase::Available) << c.file;
    }
}

TEST_F(UpdaterTest, AFileOfTheRightSizeButAnotherDigestIsIgnoredAndRemovedByTheDownload)
{
    List(server.Url("/files/release"), release);
    std::string other = release;
    // The first byte goes from 0 to 1 and the size stays the same, so a check by size alone would
    // wrongly give Ready below.
    other[0] ^= 1;
    std::filesystem::create_directories(UpdatesFolder());
    std::ofstream(UpdatesFolder() / "Slatewise-0.2.0", std::ios::binary) << other;
    std::ofstream(UpdatesFolder() / "Slatewise-0.1.5", std::ios::binary) << "an old one";
    Updater updater;
    ASSERT_EQ(Check(updater), UpdatePhase::Available) << updater.Message();
    ASSERT_EQ(Download(updater), UpdatePhase::Ready) << updater.Message();
    EXPECT_EQ(ReadAll(UpdatesFolder() / "Slatewise-0.2.0"), release);
    // A finished download also clears out the file kept for another release.
    EXPECT_FALSE(std::filesystem::exists(UpdatesFolder() / "Slatewise-0.1.5"));
}

TEST_F(UpdaterTest, StopEndsAStalledDownload)
{
    // The stand-in sends the headers and half the body, then nothing for far longer than any
    // test runs: only Stop ends it.
    List(server.Url("/stall"), std::string(20, 'x'));
    Updater updater;
    ASSERT_EQ(Check(updater), UpdatePhase::Available) << updater.Message();
    ASSERT_TRUE(updater.StartDownload(&host, {}));
    // Half of the 20 listed bytes is 10. Waiting for them makes sure that Stop meets a transfer
    // already in its body, not one that hasn't begun.
    ASSERT_TRUE(host.WaitUntil([&] { return updater.received.load() == 10; }));
    updater.Stop();
    EXPECT_EQ(Settled(updater), UpdatePhase::Failed);
    EXPECT_EQ(updater.Message(), "Stopped.");
    EXPECT_FALSE(std::filesystem::exists(UpdatesFolder() / "download.part"));
    // The stop isn't carried over: the same updater can check again.
    EXPECT_EQ(Check(updater), UpdatePhase::Available);
}

TEST_F(UpdaterTest, TheUpdateInformationsOwnFaults)
{
    // One updater goes through all the faults, so each check also shows that the failure before it
    // didn't block a new start.
    Updater updater;
    List(server.Url("/files/release"), release, "0.1.0");
    EXPECT_EQ(Check(updater), UpdatePhase::UpToDate);
    // When there is nothing newer, the message holds just the listed version.
    EXPECT_EQ(updater.Message(), "0.1.0");
    EXPECT_EQ(updater.GetStatus().release, "0.1.0");

    List(server.Url("/files/release"), release);
    std::filesystem::remove(root / "manifest.sig");
    EXPECT_EQ(Check(updater), UpdatePhase::Failed);
    EXPECT_EQ(updater.Message(), "The update information's signature couldn't be fetched (the website said 404).");

    // The right key signs here, but over other text, so this fails on the content and not on the
    // key.
    Put("manifest.sig", signer.Sign("something else"));
    EXPECT_EQ(Check(updater), UpdatePhase::Failed);
    EXPECT_EQ(updater.Message(), "The update information's signature isn't right, so it was ignored (it may have been changed).");

    // The wrong signature is still being served, yet the message is about the missing manifest,
    // which is therefore the fault reported first.
    std::filesystem::remove(root / "manifest.json");
    EXPECT_EQ(Check(updater), UpdatePhase::Failed);
    EXPECT_EQ(updater.Message(), "The update information couldn't be fetched (the website said 404).");

    // Nothing listening: the transfer's own words.
    test::ScopedEnv nowhere("QM_UPDATE_URL", ("http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/").c_str());
    // The address was changed after the updater was made, so it has to be read at each check.
    EXPECT_EQ(Check(updater), UpdatePhase::Failed);
    // rfind from position 0 can match only at the start, which makes this a test for the prefix;
    // the rest is the transfer's own text and may vary.
    EXPECT_EQ(updater.Message().rfind("The update information couldn't be fetched: ", 0), 0u) << updater.Message();
    EXPECT_GT(updater.Message().size(), std::string("The update information couldn't be fetched: ").size());

    // Without a key nothing starts.
    test::ScopedEnv noKey("QM_UPDATE_KEY", nullptr);
    // Called directly because Check expects the start to succeed.
    EXPECT_FALSE(updater.StartCheck(&host, {}));
}

}
