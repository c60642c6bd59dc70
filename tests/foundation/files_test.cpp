#include "foundation/files.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using qm::test::TempDir;

TEST(Files, ReadMissingLeavesTextAndEmptyFileReadsEmpty)
{
    TempDir dir;
    std::string text = "kept";
    EXPECT_FALSE(qm::ReadFile(dir / "missing", text));
    EXPECT_EQ(text, "kept");

    ASSERT_TRUE(qm::WriteFileAtomic(dir / "empty", ""));
    EXPECT_TRUE(qm::ReadFile(dir / "empty", text));
    EXPECT_EQ(text, "");
}

TEST(Files, WriteMakesFoldersAndKeepsMode)
{
    TempDir dir;
    auto target = dir / "a/b/c.txt";
    ASSERT_TRUE(qm::WriteFileAtomic(target, std::string("x\0y", 3)));
    std::string text;
    ASSERT_TRUE(qm::ReadFile(target, text));
    EXPECT_EQ(text, std::string("x\0y", 3));

    chmod(target.c_str(), 0600);
    ASSERT_TRUE(qm::WriteFileAtomic(target, "second"));
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_TRUE(qm::ReadFile(target, text));
    EXPECT_EQ(text, "second");
    // No temporary file is left beside the target.
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(target.parent_path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(Files, TestsRunInSandboxHome)
{
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_NE(std::string(home).find("test-home"), std::string::npos) << home;
}
