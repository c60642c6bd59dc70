#include "foundation/files.h"
#include "support/bytes.h"
#include "support/temp_home.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
