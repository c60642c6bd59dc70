// The streaming atomic writer: a file written in pieces takes the target's place whole only
// when committed; until then, and after a discard, a kill or a failure, the target keeps what
// it held and nothing of the writer's stays beside it (a named temporary file of a killed
// writer is left to the start-up sweep, which never takes a live writer's).
#include "foundation/files.h"
#include "foundation/files_internal.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using qm::AtomicFileWriter;
using qm::test::TempDir;

std::vector<std::string> Names(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string Text(const std::filesystem::path& path)
{
    std::string text;
    EXPECT_TRUE(qm::ReadFile(path, text)) << path;
    return text;
}

// Runs each case both with unnamed temporary files and with named ones from the start.
class AtomicFileWriterTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { qm::files_internal::namedTemporaryOnly = GetParam(); }
    void TearDown() override { qm::files_internal::namedTemporaryOnly = false; }
};

TEST_P(AtomicFileWriterTest, PiecesTakeTheTargetsPlaceOnlyWhenCommitted)
{
    TempDir dir;
    auto target = dir / "class.pdf";
    ASSERT_TRUE(qm::WriteFileAtomic(target, "old"));
    ::chmod(target.c_str(), 0640);
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(target));
    EXPECT_TRUE(writer.IsOpen());
    ASSERT_TRUE(writer.Write("new "));
    ASSERT_TRUE(writer.Write(std::string(100000, 'x')));
    EXPECT_EQ(Text(target), "old");
    // A named temporary file shows beside the target, an unnamed one doesn't.
    EXPECT_EQ(Names(dir.Path()).size(), GetParam() ? 2u : 1u);
    EXPECT_EQ(qm::RemoveLeftoverTemporaryFiles(dir.Path()), 0); // a live writer's file stays
    ASSERT_TRUE(writer.Commit());
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(Text(target), "new " + std::string(100000, 'x'));
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{ "class.pdf" });
    struct stat info;
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_FALSE(writer.Write("more"));
    EXPECT_FALSE(writer.Commit());
}

TEST_P(AtomicFileWriterTest, ADiscardedOrDroppedWriterLeavesTheTargetAndNothingElse)
{
    TempDir dir;
    auto target = dir / "sub" / "report.pdf";
    {
        AtomicFileWriter writer;
        ASSERT_TRUE(writer.Open(target)); // the missing folder is made
        ASSERT_TRUE(writer.Write("part of a file"));
    }
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_TRUE(Names(dir / "sub").empty());

    ASSERT_TRUE(qm::WriteFileAtomic(target, "kept"));
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.Open(target));
    ASSERT_TRUE(writer.Write("part"));
    writer.Discard();
    EXPECT_FALSE(writer.IsOpen());
    EXPECT_EQ(Text(target), "kept");
    EXPECT_EQ(Names(dir / "sub"), std::vector<std::string>{ "report.pdf" });
    // Opened again, it starts afresh.
    ASSERT_TRUE(writer.Open(target));
    ASSERT_TRUE(writer.Write("whole"));
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(Text(target), "whole");
}

TEST_P(AtomicFileWriterTest, AKilledWriterLeavesTheTargetWhole)
{
    TempDir dir;
    auto target = dir / "report.pdf";
    ASSERT_TRUE(qm::WriteFileAtomic(target, "last term's"));
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        AtomicFileWriter writer;
        bool written = writer.Open(target) && writer.Write(std::string(50000, 'p'));
        char done = written ? 'y' : 'n';
        (void)!::write(ready[1], &done, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char done = 0;
    ASSERT_EQ(::read(ready[0], &done, 1), 1);
    ::close(ready[0]);
    EXPECT_EQ(done, 'y');
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(Text(target), "last term's");
    // An unnamed file went with its writer; a named one is the sweep's, whose lock is free now.
    EXPECT_EQ(qm::RemoveLeftoverTemporaryFiles(dir.Path()), GetParam() ? 1 : 0);
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{ "report.pdf" });
}

TEST_P(AtomicFileWriterTest, AReadOnlyTargetIsNotReplaced)
{
    TempDir dir;
    auto target = dir / "locked.pdf";
    ASSERT_TRUE(qm::WriteFileAtomic(target, "locked"));
    ::chmod(target.c_str(), 0444);
    AtomicFileWriter writer;
    EXPECT_FALSE(writer.Open(target));
    EXPECT_FALSE(writer.Write("x"));
    EXPECT_FALSE(writer.Commit());
    EXPECT_EQ(Text(target), "locked");
    EXPECT_EQ(Names(dir.Path()), std::vector<std::string>{ "locked.pdf" });
}

INSTANTIATE_TEST_SUITE_P(Temporaries, AtomicFileWriterTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Named" : "Unnamed"; });

}
