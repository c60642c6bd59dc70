/*
 * Puts reading, atomic writing and memory mapping to work on real files, in a TempDir made by the
 * test that needs one. The usual path is to write a target with WriteFileAtomic, perhaps change
 * its mode with chmod, and write it again. What came of it is then read from the content through
 * ReadFile, the permission bits through stat, and the number of entries in the folder, where one
 * too many is a temporary file left behind.
 */
#include "foundation/files.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

using qm::test::TempDir;

TEST(Files, ReadMissingLeavesTextAndEmptyFileReadsEmpty)
{
    TempDir dir;
    // The string starts non-empty so that a failed read which cleared it would show; the empty
    // file must then clear it and still count as a success.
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
    // The length is given because a string made from the bare literal would end at the null byte,
    // after "x".
    ASSERT_TRUE(qm::WriteFileAtomic(target, std::string("x\0y", 3)));
    std::string text;
    ASSERT_TRUE(qm::ReadFile(target, text));
    EXPECT_EQ(text, std::string("x\0y", 3));

    // 0600 differs from the 0644 that a new file gets under the common umask 022, so a replacement
    // that lost the old mode would show.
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

// A file of personal data is its owner's alone, new or replacing one that others could read,
// in both kinds of temporary file.
TEST(Files, WriteWithAModeGivesExactlyThatMode)
{
    TempDir dir;
    auto fresh = dir / "new.gdpr";
    ASSERT_TRUE(qm::WriteFileAtomic(fresh, "pupils", 0600));
    auto replaced = dir / "old.gdpr";
    ASSERT_TRUE(qm::WriteFileAtomic(replaced, "before"));
    chmod(replaced.c_str(), 0644);
    ASSERT_TRUE(qm::WriteFileAtomic(replaced, "pupils", 0600));
    for (const auto& target : { fresh, replaced }) {
        struct stat info;
        ASSERT_EQ(stat(target.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u) << target;
        std::string text;
        ASSERT_TRUE(qm::ReadFile(target, text));
        EXPECT_EQ(text, "pupils");
    }
    // A read-only file stays as it was.
    chmod(replaced.c_str(), 0400);
    EXPECT_FALSE(qm::WriteFileAtomic(replaced, "again", 0600));
}

TEST(Files, TestsRunInSandboxHome)
{
    // This has to stop the test on null, since building a std::string from a null pointer is
    // undefined.
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_NE(std::string(home).find("test-home"), std::string::npos) << home;
}

TEST(Files, ReadOnlyTargetIsNotReplaced)
{
    TempDir dir;
    auto target = dir / "locked.txt";
    ASSERT_TRUE(qm::WriteFileAtomic(target, "old"));
    chmod(target.c_str(), 0444);
    // A rename needs write permission on the folder, not on the file it replaces, so the target's
    // 0444 wouldn't stop it by itself: the refusal has to come from WriteFileAtomic.
    EXPECT_FALSE(qm::WriteFileAtomic(target, "new"));
    std::string text;
    ASSERT_TRUE(qm::ReadFile(target, text));
    EXPECT_EQ(text, "old");
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0444u);
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1);
}

TEST(Files, NewFileTakesTheUmaskAndRelativePathsWork)
{
    TempDir dir;
    mode_t oldMask = umask(027);
    auto oldFolder = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    bool written = qm::WriteFileAtomic("plain.txt", "text");
    // The working folder and the umask belong to the whole process, so both are put back before
    // the first ASSERT, which would leave the test early and pass them on to later tests.
    std::filesystem::current_path(oldFolder);
    umask(oldMask);
    ASSERT_TRUE(written);
    struct stat info;
    ASSERT_EQ(stat((dir / "plain.txt").c_str(), &info), 0);
    // A new file asks for 0666 and the umask 027 takes its bits away: 0666 & ~027 = 0640.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(Files, WriteOntoAFolderFailsAndLeavesNothing)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "folder/inside");
    EXPECT_FALSE(qm::WriteFileAtomic(dir / "folder", "text"));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "folder/inside"));
    int files = 0;
    for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.Path()))
        ++files;
    EXPECT_EQ(files, 1);
}

// A mapped file shows the bytes it had when it was opened, and outlives a replacement of its
// file; what can't be mapped leaves nothing mapped.
TEST(Files, AMappedFileHoldsTheFileAsItWasOpened)
{
    TempDir dir;
    const std::string bytes("font\0bytes\xff", 11);
    ASSERT_TRUE(qm::WriteFileAtomic(dir / "face.ttf", bytes));
    qm::MappedFile file;
    ASSERT_TRUE(file.Open(dir / "face.ttf"));
    EXPECT_EQ(file.Bytes(), bytes);
    // The new content arrives as another file under the same name, so the mapping still shows the
    // old one.
    ASSERT_TRUE(qm::WriteFileAtomic(dir / "face.ttf", "another face"));
    EXPECT_EQ(file.Bytes(), bytes);
    qm::MappedFile moved = std::move(file);
    EXPECT_EQ(moved.Bytes(), bytes);
    EXPECT_TRUE(file.Bytes().empty());

    ASSERT_TRUE(qm::WriteFileAtomic(dir / "empty", ""));
    const struct {
        const char* name;
        std::filesystem::path path;
        size_t largest;
    } refused[] = {
        { "missing", dir / "missing", SIZE_MAX },
        { "empty", dir / "empty", SIZE_MAX },
        { "a folder", dir.Path(), SIZE_MAX },
        { "larger than allowed", dir / "face.ttf", 11 },
    };
    for (const auto& c : refused) {
        // Each case starts from a good mapping, so a failed Open must also drop what was mapped
        // before.
        ASSERT_TRUE(moved.Open(dir / "face.ttf"));
        EXPECT_FALSE(moved.Open(c.path, c.largest)) << c.name;
        EXPECT_TRUE(moved.Bytes().empty()) << c.name;
    }
    // The limit is inclusive: "another face" has 12 bytes, so 11 refuses it above and 12 lets it
    // through.
    ASSERT_TRUE(moved.Open(dir / "face.ttf", 12));
    EXPECT_EQ(moved.Bytes(), "another face");
}
