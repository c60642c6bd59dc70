#include "foundation/files.h"
#include "foundation/files_internal.h"
#include "support/bytes.h"
#include "support/stopped_writer.h"
#include "support/temp_home.h"

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using qm::test::StoppedWriter;
using qm::test::TempDir;

using qm::test::RandomBytes;

namespace {

int CountFiles(const std::filesystem::path& folder)
{
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(folder))
        ++files;
    return files;
}

// Every path under `folder`, relative to it.
std::set<std::string> Tree(const std::filesystem::path& folder)
{
    std::set<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        paths.insert(std::filesystem::relative(entry.path(), folder).string());
    return paths;
}

std::string Text(const std::filesystem::path& path)
{
    std::string text;
    EXPECT_TRUE(qm::ReadFile(path, text)) << path;
    return text;
}

}

// A writer killed at any moment leaves the target with either its old or its new content,
// whole. The kills fall at random moments across whole writes; the seed is printed.
TEST(FilesAtomic, KilledWriterLeavesOldOrNewContentWhole)
{
    std::mt19937_64 random(qm::test::TestSeed());
    TempDir dir;
    auto target = dir / "large.bin";
    // Two contents of different sizes, so that a mix or a cut shows as a wrong size too.
    const std::string contents[2] = { RandomBytes(random, 2 << 20), RandomBytes(random, (3 << 19) + 12345) };

    // How long one write takes here, so that the kills spread over about three writes.
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(qm::WriteFileAtomic(target, contents[1]));
    ASSERT_TRUE(qm::WriteFileAtomic(target, contents[0]));
    auto writeTime = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start) / 2;
    long long spread = std::clamp<long long>(3 * writeTime.count(), 1000, 300000);

    int changes = 0;
    std::string previous = contents[0];
    for (int round = 0; round < 20; ++round) {
        int ready[2];
        ASSERT_EQ(pipe2(ready, O_CLOEXEC), 0);
        pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            // Tell the parent we have started, then rewrite the file until killed, beginning
            // with the content it doesn't hold now.
            close(ready[0]);
            ssize_t told = write(ready[1], "w", 1);
            (void)told;
            for (unsigned i = previous == contents[0] ? 1 : 0;; ++i)
                qm::WriteFileAtomic(target, contents[i % 2]);
        }
        close(ready[1]);
        char byte;
        ssize_t got = read(ready[0], &byte, 1);
        close(ready[0]);
        // The moment of the kill is the random part of the test, so this is a real delay.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<long long>(0, spread)(random)));
        kill(writer, SIGKILL);
        int status;
        ASSERT_EQ(waitpid(writer, &status, 0), writer);
        ASSERT_EQ(got, 1);
        ASSERT_TRUE(WIFSIGNALED(status));

        std::string text;
        ASSERT_TRUE(qm::ReadFile(target, text)) << "round " << round;
        ASSERT_TRUE(text == contents[0] || text == contents[1]) << "round " << round << ": " << text.size() << " bytes";
        changes += text != previous;
        previous = std::move(text);
    }
    std::printf("the content changed in %d of 20 rounds; %d temporary files left by killed writers\n", changes,
        CountFiles(dir.Path()) - 1);

    // Whatever the killed writers left, and stale files of an older naming, don't get in the
    // way of the next write, nor does it touch them.
    ASSERT_TRUE(qm::WriteFileAtomic(dir / "large.bin.new", "stale"));
    ASSERT_TRUE(qm::WriteFileAtomic(dir / "large.bin.new.aaaaaaaaaaaa", "stale"));
    int before = CountFiles(dir.Path());
    ASSERT_TRUE(qm::WriteFileAtomic(target, "final"));
    std::string text;
    ASSERT_TRUE(qm::ReadFile(target, text));
    EXPECT_EQ(text, "final");
    ASSERT_TRUE(qm::ReadFile(dir / "large.bin.new", text));
    EXPECT_EQ(text, "stale");
    EXPECT_EQ(CountFiles(dir.Path()), before);
}

// Writers killed after naming their temporary file and before the rename leave it whole; the
// sweep removes those, keeps the file of a writer stopped at the same moment but alive, and
// touches nothing else, whichever way the temporary file was made.
TEST(FilesAtomic, SweepRemovesWhatKilledWritersLeftAndKeepsALiveWritersFile)
{
    for (bool namedOnly : { false, true }) {
        SCOPED_TRACE(namedOnly ? "named from the start" : "named after writing");
        TempDir dir;
        const auto settings = dir / "settings.ini";
        const auto credentials = dir / "keys" / "credentials.dat";
        ASSERT_TRUE(qm::WriteFileAtomic(settings, "old settings"));
        ASSERT_TRUE(qm::WriteFileAtomic(credentials, "old keys"));

        std::vector<std::string> left;
        for (const auto& [target, bytes] : { std::pair { settings, "killed settings" }, std::pair { credentials, "killed keys" } }) {
            StoppedWriter killed(target, bytes, namedOnly);
            ASSERT_FALSE(killed.TemporaryName().empty());
            ASSERT_TRUE(killed.Kill());
            EXPECT_EQ(Text(killed.TemporaryName()), bytes);
            left.push_back(killed.TemporaryName());
        }
        StoppedWriter live(settings, "live settings", namedOnly);
        ASSERT_FALSE(live.TemporaryName().empty());

        // Names that only look like temporary files, a folder and a link that do, and the file
        // the link points at.
        const char* lookalikes[] = {
            "settings.ini.new",
            "settings.ini.new.abc",
            "settings.ini.new.ABCDEFGHIJKL",
            "settings.ini.new.abcdefghijk_",
            "settings.ini.new.abcdefghijklm",
            ".new.abcdefghijkl",
            "notes.new.abcdefghijkl.txt",
            "keys/credentials.dat.old",
        };
        for (const char* name : lookalikes)
            ASSERT_TRUE(qm::WriteFileAtomic(dir / name, "keep"));
        std::filesystem::create_directories(dir / "folder.new.abcdefghijkl");
        ASSERT_TRUE(qm::WriteFileAtomic(dir / "outside.txt", "keep"));
        std::filesystem::create_symlink(dir / "outside.txt", dir / "link.new.abcdefghijkl");

        std::set<std::string> expected = Tree(dir.Path());
        for (const auto& name : left)
            expected.erase(std::filesystem::relative(name, dir.Path()).string());

        EXPECT_EQ(qm::RemoveLeftoverTemporaryFiles(dir.Path()), 2);
        EXPECT_EQ(Tree(dir.Path()), expected);
        EXPECT_EQ(Text(settings), "old settings");
        EXPECT_EQ(Text(credentials), "old keys");
        EXPECT_EQ(Text(dir / "outside.txt"), "keep");

        // The live writer still renames its file, and then nothing is left to sweep.
        ASSERT_TRUE(live.Finish());
        EXPECT_EQ(Text(settings), "live settings");
        EXPECT_FALSE(std::filesystem::exists(live.TemporaryName()));
        EXPECT_EQ(qm::RemoveLeftoverTemporaryFiles(dir.Path()), 0);
    }
    EXPECT_EQ(qm::RemoveLeftoverTemporaryFiles("/nonexistent/folder"), 0);
}

// A write under way on another thread of the same process is as safe from the sweep as one in
// another process.
TEST(FilesAtomic, SweepLeavesAWriteOfAnotherThreadAlone)
{
    TempDir dir;
    const auto target = dir / "favourites.txt";
    std::mutex mutex;
    std::condition_variable changed;
    std::string named;
    bool proceed = false;
    qm::files_internal::afterTemporaryNamed = [&](const std::string& name) {
        std::unique_lock lock(mutex);
        named = name;
        changed.notify_all();
        changed.wait(lock, [&] { return proceed; });
    };
    bool written = false;
    std::thread writer([&] { written = qm::WriteFileAtomic(target, "new"); });
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return !named.empty(); });
    }
    EXPECT_EQ(qm::RemoveLeftoverTemporaryFiles(dir.Path()), 0);
    EXPECT_TRUE(std::filesystem::exists(named));
    {
        std::lock_guard lock(mutex);
        proceed = true;
    }
    changed.notify_all();
    writer.join();
    qm::files_internal::afterTemporaryNamed = nullptr;
    EXPECT_TRUE(written);
    EXPECT_EQ(Text(target), "new");
    EXPECT_EQ(CountFiles(dir.Path()), 1);
}
