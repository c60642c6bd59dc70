// The content manifest and the updater against the Python stand-in web server, which serves
// a folder of the test's own (the "website") under /files/.

#include "platform/content_updater.h"

#include "foundation/files.h"
#include "foundation/sha256.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"
#include "test_servers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace qm;
using Clock = std::chrono::steady_clock;

namespace {

// Checks the rule for file names, the reading and writing of the manifest, and whole update runs
// over HTTP. The updater tests publish files and a manifest in a website folder, start the updater
// and wait for its wake-up before they take the status. They then compare the local folder, the
// local manifest and the server's request log with what was expected. The local manifest links one
// run to the next: its hashes decide what is fetched again, and its names decide what may be
// deleted. The later tests stop a run, or destroy its updater, while the server is holding an
// answer back.
std::string Hash(const std::string& bytes)
{
    return Sha256Hex(bytes);
}

// The accepted extensions are matched without regard to case, and only the last one counts, so
// "a.txt.sh" is refused. A name may be 200 bytes long with its extension: 196 + 4 passes and 197 +
// 4 doesn't. Two dots in a row are refused anywhere in the name, as are a leading dot and a blank
// at either end.
TEST(ContentFileName, TheRule)
{
    // The name is a std::string so that it can hold control characters and be built to a length.
    // One literal below is split after "\x9c" because the next letter, "b", is a hex digit and
    // would otherwise be read as part of the escape.
    struct Case {
        std::string name;
        bool safe;
    } cases[] = {
        { "a.txt", true }, { "Year 6 bank.TXT", true }, { "layout.pfl", true }, { "icon.Png", true }, { "en-GB.DAT", true },
        { std::string(196, 'n') + ".txt", true }, { std::string(197, 'n') + ".txt", false },
        { ".txt", false }, { "a.exe", false }, { "a.txt.sh", false }, { "../x.txt", false }, { "a..b.txt", false },
        { ".hidden.txt", false }, { " lead.txt", false }, { "x.txt ", false }, { "sub/x.txt", false },
        { "sub\\x.txt", false }, { "c:x.txt", false }, { "a*.txt", false }, { "a?.txt", false },
        { "a\".txt", false }, { "a<.txt", false }, { "a>.txt", false }, { "a|.txt", false },
        { std::string("a\x01.txt"), false }, { std::string("tab\t.txt"), false }, { "caf\xc3\xa9.txt", true },
        { "\xc3\x9c" "bersicht.txt", true }, { "MyBank.TXT", true }, { "C:x.txt", false }, { std::string(), false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSafeContentFileName(c.name), c.safe) << c.name;
}

// The parser stops at the first bad entry and returns false, but leaves the entries before it in
// the result. A caller therefore has to go by the return value and not by whether files were read.
TEST(ContentManifestText, ReadingRefusesTheWholeListOnAnyBadEntry)
{
    const std::string good = std::string(64, 'a');
    // The size is passed as text and put in without quotes, so a case can write a number such as
    // -1 exactly as it should stand in the JSON.
    auto entry = [](const std::string& file, const std::string& size, const std::string& hash) {
        return "{\"file\":\"" + file + "\",\"size\":" + size + ",\"sha256\":\"" + hash + "\"}";
    };
    auto manifest = [](const std::string& entries, const std::string& format = "1") {
        return "{\"format\":" + format + ",\"version\":\"2024.1\",\"banks\":[" + entries + "]}";
    };
    // The largest size allowed is 16777216 bytes (16 * 1024 * 1024); one more is refused, while 0
    // is fine. Names count as listed twice only when they match in case, so "a.txt" and "A.txt"
    // are both kept. An entry that isn't an object, such as 7, is reported as having an empty file
    // name. The format may be the number 1 or the string "1".
    struct Case {
        std::string text;
        std::string error; // empty: valid
        size_t entriesKept;
    } cases[] = {
        { manifest(entry("a.txt", "3", good)), "", 1 },
        { manifest(entry("a.txt", "3", good), "2"), "unknown manifest format", 0 },
        { "{\"version\":\"1\",\"banks\":[]}", "unknown manifest format", 0 },
        { "[1,2]", "not a JSON object", 0 },
        { "{\"format\":1,\"banks\":{}}", "no list of banks", 0 },
        { manifest(entry("a.txt", "3", good) + "," + entry("../x.txt", "3", good)), "unsafe file name \"../x.txt\"", 1 },
        { manifest(entry("a.exe", "3", good)), "unsafe file name \"a.exe\"", 0 },
        { manifest(entry(".hidden.txt", "3", good)), "unsafe file name \".hidden.txt\"", 0 },
        { manifest(entry("x.txt ", "3", good)), "unsafe file name \"x.txt \"", 0 },
        { manifest(entry("a.txt", "-1", good)), "bad size for a.txt", 0 },
        { manifest(entry("a.txt", "16777217", good)), "bad size for a.txt", 0 },
        { manifest(entry("a.txt", "16777216", good)), "", 1 },
        { manifest("{\"file\":\"a.txt\",\"sha256\":\"" + good + "\"}"), "bad size for a.txt", 0 },
        { manifest(entry("a.txt", "3", std::string(63, 'a'))), "bad hash for a.txt", 0 },
        { manifest(entry("a.txt", "3", std::string(63, 'a') + "g")), "bad hash for a.txt", 0 },
        { manifest(entry("a.txt", "3", good) + "," + entry("a.txt", "4", good)), "listed twice: a.txt", 1 },
        { manifest(entry("a.txt", "3", good) + "," + entry("A.txt", "3", good)), "", 2 },
        { manifest(entry("a.txt", "0", good)), "", 1 },
        { manifest(entry("a.txt", "3", good) + ",7"), "unsafe file name \"\"", 1 },
        { manifest("[]"), "unsafe file name \"\"", 0 },
        { "{\"format\":\"1\",\"banks\":[]}", "", 0 },
        { "{\"format\":2,\"banks\":[]}", "unknown manifest format", 0 },
        { "{\"format\":1}", "no list of banks", 0 },
        { "{\"format\":1,\"banks\":[]}", "", 0 },
        { "\"text\"", "not a JSON object", 0 },
    };
    for (const auto& c : cases) {
        // A new manifest for each case, so the count checked below can't include entries from the
        // case before.
        ContentManifest read;
        std::string error;
        EXPECT_EQ(ParseContentManifest(c.text, read, error), c.error.empty()) << c.text;
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error) << c.text;
        }
        EXPECT_EQ(read.files.size(), c.entriesKept) << c.text;
    }

    ContentManifest read;
    std::string error;
    // Text that isn't complete JSON must give some message; the test leaves its wording open.
    EXPECT_FALSE(ParseContentManifest("{\"format\":", read, error));
    EXPECT_FALSE(error.empty());

    // Keys are found without case; a hash in capitals is kept in small letters.
    ASSERT_TRUE(ParseContentManifest("{\"FORMAT\":1,\"Version\":\"7\",\"Banks\":[{\"File\":\"b.png\",\"SIZE\":5,"
                                    "\"sha256\":\"" + std::string(64, 'F') + "\"}]}", read, error)) << error;
    EXPECT_EQ(read.version, "7");
    ASSERT_EQ(read.files.size(), 1u);
    EXPECT_EQ(read.files[0].sha256, std::string(64, 'f'));

    // After a fault the version and the files before it are kept.
    EXPECT_FALSE(ParseContentManifest(manifest(entry("a.txt", "3", good) + "," + entry("b.exe", "3", good)), read, error));
    // The same manifest object held version "7" and b.png from the call before. Finding only the
    // new version and a.txt shows that a read replaces the old contents even when it fails.
    EXPECT_EQ(read.version, "2024.1");
    ASSERT_EQ(read.files.size(), 1u);
    EXPECT_EQ(read.files[0].file, "a.txt");
}

// The members are read in reverse order and written in a fixed one: format, version, banks, and
// within an entry file, size, sha256. The hash comes out in small letters because reading has
// already changed it.
TEST(ContentManifestText, WritingKeepsItsOwnMemberOrder)
{
    ContentManifest read;
    std::string error;
    const std::string hash = std::string(64, 'B');
    ASSERT_TRUE(ParseContentManifest("{\"banks\":[{\"sha256\":\"" + hash + "\",\"size\":9,\"file\":\"z.png\"}],"
                                     "\"version\":\"v2\",\"format\":1}", read, error)) << error;
    EXPECT_EQ(WriteContentManifest(read), "{\"format\":1,\"version\":\"v2\",\"banks\":[{\"file\":\"z.png\",\"size\":9,"
                                          "\"sha256\":\"" + std::string(64, 'b') + "\"}]}");
}

TEST(ContentManifestText, WritingIsCompactAndReadsBack)
{
    ContentManifest manifest;
    // The quotes in the version have to be escaped on writing and restored on reading, which the
    // comparison after the round trip proves.
    manifest.version = "2024 \"autumn\"";
    manifest.files = { { "a b.txt", 3, std::string(64, '1') }, { "c.png", 0, std::string(64, 'e') } };
    std::string text = WriteContentManifest(manifest);
    EXPECT_EQ(text, "{\"format\":1,\"version\":\"2024 \\\"autumn\\\"\",\"banks\":[{\"file\":\"a b.txt\",\"size\":3,"
                    "\"sha256\":\"" + std::string(64, '1') + "\"},{\"file\":\"c.png\",\"size\":0,\"sha256\":\""
        + std::string(64, 'e') + "\"}]}");
    ContentManifest back;
    std::string error;
    ASSERT_TRUE(ParseContentManifest(text, back, error)) << error;
    EXPECT_EQ(back.version, manifest.version);
    ASSERT_EQ(back.files.size(), 2u);
    EXPECT_EQ(back.files[0].file, "a b.txt");
    EXPECT_EQ(back.files[1].size, 0);
    // An empty manifest still writes all three members, because a reader refuses text without a
    // format or a list of banks.
    EXPECT_EQ(WriteContentManifest({}), "{\"format\":1,\"version\":\"\",\"banks\":[]}");
}

// A website folder served by the stand-in server, a local folder, and a run that waits for
// the worker's wake-up.
class UpdaterTest : public ::testing::Test {
protected:
    // The local folder is only named here, not created. The updater has to make it when it has
    // something to store, and the manifest failure test relies on it not existing yet.
    void SetUp() override
    {
        ASSERT_TRUE(server.Start({}, {}, site.Path()));
        local = home.Root() / "Local" / "banks";
    }

    // Puts files on the website and lists them (in this order) in its manifest.
    void Publish(const std::vector<std::pair<std::string, std::string>>& files, const std::string& version = "v1",
        const std::vector<std::pair<std::string, int64_t>>& sizeOverrides = {})
    {
        // The size and hash are taken from the real bytes, so the manifest is true unless a size
        // is overridden. Files published earlier and now left out stay in the website folder; they
        // merely drop off the list.
        ContentManifest manifest;
        manifest.version = version;
        for (const auto& [name, bytes] : files) {
            ASSERT_TRUE(WriteFileAtomic(site / name, bytes));
            int64_t size = static_cast<int64_t>(bytes.size());
            // An override changes only the listed size. The bytes served and the hash stay right,
            // so a download can be made to fail on its size alone.
            for (const auto& [overridden, wrongSize] : sizeOverrides) {
                if (overridden == name)
                    size = wrongSize;
            }
            manifest.files.push_back({ name, size, Hash(bytes) });
        }
        ASSERT_TRUE(WriteFileAtomic(site / "manifest.json", WriteContentManifest(manifest)));
    }

    // Does one whole run: start, wait for the wake-up, take the status. If no wake-up comes within
    // the limit, the check fails but the status is still taken and returned.
    ContentUpdater::Status RunOnce(const std::string& kind = "statement banks", std::string base = {})
    {
        // An empty base stands for the server's own folder. It's filled in here because a default
        // argument can't use a member of the object.
        if (base.empty())
            base = server.Url("/files/");
        // The count has to be read before the start. The worker may wake the test before the wait
        // begins, and the comparison with the old count then ends the wait at once instead of
        // missing the signal.
        int before = wakes;
        updater.Start([this] { Wake(); }, base, local, {}, kind);
        std::unique_lock guard(wakeLock);
        bool woke = wakeCondition.wait_for(guard, qm::test::kWaitLimit, [&] { return wakes > before; });
        EXPECT_TRUE(woke);
        guard.unlock();
        return updater.TakeStatus();
    }

    // Called from the updater's run, not from the test's own thread, so the count is changed under
    // the lock that the waiting test holds when it looks at it.
    void Wake()
    {
        std::lock_guard guard(wakeLock);
        ++wakes;
        wakeCondition.notify_all();
    }

    // The requests the server got since the last call.
    std::vector<std::string> Requests()
    {
        // The server's log goes on growing, so the part already returned is skipped by its line
        // count. Fetching the log doesn't add to it, which lets tests compare the result with an
        // exact list. Tests also call this just to discard the requests made so far.
        std::string log = platform::HttpGet(server.Url("/log"), qm::test::kWaitLimitMs, {}).body;
        std::vector<std::string> all;
        size_t start = 0;
        for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
            all.push_back(log.substr(start, end - start));
        // The minimum keeps the start within the list if the log comes back shorter than before,
        // for instance empty after a failed request.
        std::vector<std::string> fresh(all.begin() + static_cast<long>(std::min(seen, all.size())), all.end());
        seen = all.size();
        return fresh;
    }

    // Uses EXPECT because ASSERT can't be used in a function that returns a value. A file that
    // can't be read fails the test under its name.
    std::string Local(const std::string& name)
    {
        std::string bytes;
        EXPECT_TRUE(ReadFile(local / name, bytes)) << name;
        return bytes;
    }

    test::TempHome home;
    test::TempDir site;
    test::WebServer server;
    std::filesystem::path local;
    ContentUpdater updater;
    std::mutex wakeLock;
    std::condition_variable wakeCondition;
    int wakes = 0;
    // How many lines of the server's log have already been returned by Requests.
    size_t seen = 0;
};

TEST_F(UpdaterTest, FetchesWhatChangedAndDeletesWhatIsNoLongerListed)
{
    Publish({ { "year 6.txt", "one" }, { "b.txt", "two" }, { "c.png", std::string(100000, 'p') } }, "v1");
    ContentUpdater::Status first = RunOnce();
    EXPECT_TRUE(first.finished);
    EXPECT_TRUE(first.succeeded);
    EXPECT_EQ(first.files, 3);
    EXPECT_EQ(first.message, "Statement banks updated (3 files).");
    EXPECT_EQ(first.version, "v1");
    // The total and done counts belong to the updater and are still there after the run. The
    // manifest isn't counted, only the three files in it.
    EXPECT_EQ(updater.total, 3);
    EXPECT_EQ(updater.done, 3);
    EXPECT_FALSE(updater.busy);
    EXPECT_EQ(Local("year 6.txt"), "one");
    EXPECT_EQ(Local("c.png"), std::string(100000, 'p'));
    std::string webManifest;
    ASSERT_TRUE(ReadFile(site / "manifest.json", webManifest));
    // After a run without failures, the local manifest is the website's, byte for byte.
    EXPECT_EQ(Local("manifest.json"), webManifest);
    std::vector<std::string> requests = Requests();
    // The manifest comes first and the files follow in its order, one request each. The blank in
    // "year 6.txt" goes out as %20, while the local file keeps its plain name.
    EXPECT_EQ(requests, (std::vector<std::string> { "/files/manifest.json", "/files/year%206.txt", "/files/b.txt",
                            "/files/c.png" }));

    // The result is taken once.
    EXPECT_FALSE(updater.TakeStatus().finished);

    // Nothing changed: only the manifest is fetched.
    ContentUpdater::Status same = RunOnce("dictionaries");
    EXPECT_TRUE(same.succeeded);
    EXPECT_EQ(same.files, 0);
    EXPECT_EQ(same.message, "Dictionaries are up to date.");
    EXPECT_EQ(Requests(), (std::vector<std::string> { "/files/manifest.json" }));

    // One file changes, one leaves the list; a file the updater never listed stays.
    ASSERT_TRUE(WriteFileAtomic(local / "teacher's own.txt", "mine"));
    Publish({ { "year 6.txt", "one" }, { "c.png", "new picture" } }, "v2");
    ContentUpdater::Status changed = RunOnce("icons");
    EXPECT_TRUE(changed.succeeded);
    // A deletion counts as well as a download: c.png was fetched and b.txt removed. The file "year
    // 6.txt" still matches its hash, so it's neither requested nor counted.
    EXPECT_EQ(changed.files, 2);
    EXPECT_EQ(changed.message, "Icons updated (2 files).");
    EXPECT_EQ(changed.version, "v2");
    EXPECT_EQ(Requests(), (std::vector<std::string> { "/files/manifest.json", "/files/c.png" }));
    EXPECT_FALSE(std::filesystem::exists(local / "b.txt"));
    EXPECT_EQ(Local("c.png"), "new picture");
    // Only names from the previous local manifest are candidates for deletion. The teacher's file
    // was never in one, so it survives.
    EXPECT_EQ(Local("teacher's own.txt"), "mine");

    Publish({ { "year 6.txt", "one" }, { "c.png", "new picture" }, { "d.png", "d" } }, "v3");
    EXPECT_EQ(RunOnce("icons").message, "Icons updated (1 file).");
}

// Goes through three runs: a good one, one where b.txt has the wrong size, and one with the list
// put right. One file's failure must neither stop the others nor be forgotten.
TEST_F(UpdaterTest, AWrongDownloadKeepsTheOldFileAndIsTriedAgainNextTime)
{
    Publish({ { "a.txt", "old a" }, { "b.txt", "old b" } });
    ASSERT_TRUE(RunOnce("dictionaries").succeeded);
    // Discards the first run's requests.
    Requests();

    // The website lists b.txt one byte shorter than what it serves.
    Publish({ { "a.txt", "new a" }, { "b.txt", "new b" } }, "v2", { { "b.txt", 4 } });
    ContentUpdater::Status status = RunOnce("dictionaries");
    EXPECT_FALSE(status.succeeded);
    // Only a.txt counts. "new b" has 5 bytes but is listed with 4, so its download is refused and
    // the old b.txt stays in place.
    EXPECT_EQ(status.files, 1);
    EXPECT_EQ(status.message, "1 file(s) of the dictionaries couldn't be downloaded; they'll be tried again next time.");
    EXPECT_EQ(status.version, "v2");
    EXPECT_EQ(Local("a.txt"), "new a");
    EXPECT_EQ(Local("b.txt"), "old b");
    ContentManifest kept;
    std::string error;
    ASSERT_TRUE(ParseContentManifest(Local("manifest.json"), kept, error)) << error;
    ASSERT_EQ(kept.files.size(), 2u);
    EXPECT_EQ(kept.files[0].sha256, Hash("new a"));
    // The failed file is recorded with 64 zeros instead of the listed hash. It stays on the list,
    // so it isn't treated as dropped, and the hash won't match next time, so it is fetched again.
    EXPECT_EQ(kept.files[1].sha256, std::string(64, '0'));
    Requests();

    // Fixed on the website: fetched on the next run, and only that one.
    Publish({ { "a.txt", "new a" }, { "b.txt", "new b" } }, "v3");
    ContentUpdater::Status next = RunOnce("dictionaries");
    EXPECT_TRUE(next.succeeded);
    EXPECT_EQ(next.message, "Dictionaries updated (1 file).");
    // The second run recorded a.txt with its true hash, so only b.txt is requested here, although
    // the version changed too.
    EXPECT_EQ(Requests(), (std::vector<std::string> { "/files/manifest.json", "/files/b.txt" }));
    EXPECT_EQ(Local("b.txt"), "new b");
}

TEST_F(UpdaterTest, AMissingFileOrWrongHashCountsAsFailed)
{
    Publish({ { "a.txt", "a" }, { "b.txt", "b" } });
    // The manifest still lists b.txt, so the request for it is answered with an error. The first
    // run therefore fails for one file of two.
    std::filesystem::remove(site / "b.txt");
    ContentUpdater::Status status = RunOnce("layouts");
    EXPECT_FALSE(status.succeeded);
    EXPECT_EQ(status.message, "1 file(s) of the layouts couldn't be downloaded; they'll be tried again next time.");

    ASSERT_TRUE(WriteFileAtomic(site / "b.txt", "not what the list says"));
    EXPECT_FALSE(RunOnce("layouts").succeeded);
    // Nothing is left under the listed name when a download is refused, even where there was no
    // older file to keep.
    EXPECT_FALSE(std::filesystem::exists(local / "b.txt"));
}

TEST_F(UpdaterTest, ManifestFailuresChangeNothing)
{
    // The manifest is written directly here because it needs a name that can't be published as a
    // file in the folder.
    ASSERT_TRUE(WriteFileAtomic(site / "manifest.json",
        "{\"format\":1,\"version\":\"x\",\"banks\":[{\"file\":\"../x.txt\",\"size\":1,\"sha256\":\""
            + std::string(64, 'a') + "\"}]}"));
    ContentUpdater::Status unsafe = RunOnce("icons");
    EXPECT_TRUE(unsafe.finished);
    EXPECT_FALSE(unsafe.succeeded);
    EXPECT_EQ(unsafe.files, 0);
    EXPECT_EQ(unsafe.version, "");
    // The parser's own error goes into the brackets of the message, so rewording it changes what
    // the updater shows too.
    EXPECT_EQ(unsafe.message, "The website's list of icons couldn't be read (unsafe file name \"../x.txt\").");
    EXPECT_EQ(Requests(), (std::vector<std::string> { "/files/manifest.json" }));
    // A refused manifest ends the run before anything is stored; not even the folder is created.
    EXPECT_FALSE(std::filesystem::exists(local));

    ASSERT_TRUE(WriteFileAtomic(site / "manifest.json", "{\"format\":2,\"banks\":[]}"));
    EXPECT_EQ(RunOnce().message, "The website's list of statement banks couldn't be read (unknown manifest format).");

    std::filesystem::remove(site / "manifest.json");
    ContentUpdater::Status missing = RunOnce("layouts");
    EXPECT_EQ(missing.message, "The layouts couldn't be checked: The server answered 404.");

    // Nothing listens on this port, so the connection itself fails. The 404 above differs: there a
    // server did answer, and the message says so.
    int port = test::FreeLoopbackPort();
    ContentUpdater::Status offline = RunOnce("layouts", "http://127.0.0.1:" + std::to_string(port) + "/");
    EXPECT_EQ(offline.message, "The layouts couldn't be checked: Couldn't connect to the school server.");
}

TEST_F(UpdaterTest, StartWhileBusyIsIgnoredAndStopEndsTheRunAtOnce)
{
    // The server doesn't answer under /hold/, so this run stays at its manifest request. That
    // keeps it busy for the checks below, with a total of 0 because no list has arrived yet.
    updater.Start([this] { Wake(); }, server.Url("/hold/"), local, {}, "icons");
    EXPECT_TRUE(updater.busy);
    EXPECT_FALSE(updater.TakeStatus().finished);
    EXPECT_EQ(updater.total, 0);
    // The name shows that the second start changed nothing: had it taken effect, it would be
    // "layouts".
    updater.Start([this] { Wake(); }, server.Url("/files/"), local, {}, "layouts");
    EXPECT_EQ(updater.name, "icons");

    auto stopAt = Clock::now();
    updater.Stop();
    std::unique_lock guard(wakeLock);
    // A stopped run still wakes the test and leaves a finished status, so whoever waits for it
    // isn't left hanging.
    ASSERT_TRUE(wakeCondition.wait_for(guard, qm::test::kWaitLimit, [&] { return wakes > 0; }));
    guard.unlock();
    // The server holds the answer far longer than the wait limit.
    EXPECT_LT(Clock::now() - stopAt, qm::test::kWaitLimit);
    ContentUpdater::Status status = updater.TakeStatus();
    EXPECT_TRUE(status.finished);
    EXPECT_EQ(status.message, "The icons couldn't be checked: Stopped.");
}

TEST_F(UpdaterTest, StopDuringTheDownloadsLeavesTheRestForNextTime)
{
    // The files are fetched in list order, so a.txt is already stored when the run gets to
    // hold-b.txt, whose answer the server holds back.
    Publish({ { "a.txt", "a" }, { "hold-b.txt", "b" }, { "c.txt", "c" } });
    updater.Start([this] { Wake(); }, server.Url("/files/"), local, {}, "icons");
    auto start = Clock::now();
    // Polls the log until the held request has reached the server, so the stop falls within that
    // transfer and not before it. This also uses up the log, which matters for the empty check
    // further down.
    while (Clock::now() - start < qm::test::kWaitLimit) {
        std::vector<std::string> requests = Requests();
        if (std::find(requests.begin(), requests.end(), "/files/hold-b.txt") != requests.end())
            break;
    }
    updater.Stop();
    std::unique_lock guard(wakeLock);
    ASSERT_TRUE(wakeCondition.wait_for(guard, qm::test::kWaitLimit, [&] { return wakes > 0; }));
    guard.unlock();
    EXPECT_LT(Clock::now() - start, qm::test::kWaitLimit);
    ContentUpdater::Status status = updater.TakeStatus();
    EXPECT_FALSE(status.succeeded);
    EXPECT_EQ(status.files, 1);
    EXPECT_EQ(status.message, "2 file(s) of the icons couldn't be downloaded; they'll be tried again next time.");
    // Done counts each file the run has dealt with, failed or not: a.txt was stored, hold-b.txt
    // was cut short and c.txt was passed over, giving 3 although only one succeeded.
    EXPECT_EQ(updater.done, 3);
    EXPECT_EQ(Local("a.txt"), "a");
    EXPECT_FALSE(std::filesystem::exists(local / "c.txt"));
    EXPECT_TRUE(Requests().empty()); // c.txt was never asked for
    ContentManifest kept;
    std::string error;
    // The local manifest is written even after a stop. The hash of a.txt is real, so it won't be
    // fetched again, while the zeros on the other two make the next run ask for them.
    ASSERT_TRUE(ParseContentManifest(Local("manifest.json"), kept, error)) << error;
    EXPECT_EQ(kept.files[0].sha256, Hash("a"));
    EXPECT_EQ(kept.files[1].sha256, std::string(64, '0'));
    EXPECT_EQ(kept.files[2].sha256, std::string(64, '0'));
}

TEST_F(UpdaterTest, ShutDownDoesNotWaitForARunningTransfer)
{
    auto start = Clock::now();
    {
        // A separate updater in its own block, so that its destructor runs at the closing brace,
        // within the time being measured. It gets an empty callback, since nothing here waits for
        // a wake-up.
        ContentUpdater running;
        running.Start({}, server.Url("/hold/"), local, {}, "icons");
        // Wait until the request is with the server, so the destructor meets a transfer.
        while (Requests().empty() && Clock::now() - start < qm::test::kWaitLimit)
            std::this_thread::yield();
        // The clock starts again once the request is out, so that the limit below covers the
        // destructor and not the time spent waiting for the server.
        start = Clock::now();
    }
    EXPECT_LT(Clock::now() - start, qm::test::kWaitLimit);
}

}
