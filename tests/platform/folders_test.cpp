/*
 * Checks where the program keeps its settings, local data, documents, videos and temporary files,
 * by pointing the environment at throwaway folders and comparing the paths that come back. Several
 * tests change a variable, a file or the override and ask again within one process, so an answer
 * remembered from an earlier call would fail them. Each ScopedVariable is declared after the
 * temporary folder it builds on, and so is undone before that folder goes. The last two tests are
 * a pair: one runs a copy of this program to have the other print its path.
 */
#include "platform/folders.h"
#include "platform/process.h"
#include "support/temp_home.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace qm::platform;
using qm::test::TempDir;
using qm::test::TempHome;

namespace {

// Sets (or, with nullopt, unsets) an environment variable for as long as the object lives.
class ScopedVariable {
public:
    ScopedVariable(const char* name, std::optional<std::string> value)
        : name(name)
    {
        // The setenv below can make the pointer from getenv stale, so the old text is copied
        // first. A variable that wasn't set leaves saved as nullopt, which the destructor tells
        // apart from an empty text.
        if (const char* old = std::getenv(name))
            saved = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedVariable()
    {
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    // Only the pointer is kept and the destructor uses it again, so the name must outlive the
    // object, as a literal does.
    const char* name;
    std::optional<std::string> saved;
};

}

TEST(Folders, SettingsAndLocalAreSlatewiseInTheBaseFoldersCreatedOnFirstUse)
{
    TempHome home;
    ASSERT_FALSE(std::filesystem::exists(home.ConfigHome() / "Slatewise"));
    EXPECT_EQ(SettingsFolder(), home.ConfigHome() / "Slatewise");
    EXPECT_EQ(LocalFolder(), home.DataHome() / "Slatewise");
    EXPECT_TRUE(std::filesystem::is_directory(home.ConfigHome() / "Slatewise"));
    EXPECT_TRUE(std::filesystem::is_directory(home.DataHome() / "Slatewise"));
}

TEST(Folders, BaseVariablesThatAreUnsetEmptyOrRelativeGiveWayToHome)
{
    TempHome home;
    std::optional<std::string> values[] = { std::nullopt, "", "relative/config" };
    for (const auto& value : values) {
        ScopedVariable config("XDG_CONFIG_HOME", value);
        ScopedVariable data("XDG_DATA_HOME", value);
        EXPECT_EQ(SettingsFolder(), home.Root() / ".config/Slatewise") << value.value_or("(unset)");
        EXPECT_EQ(LocalFolder(), home.Root() / ".local/share/Slatewise") << value.value_or("(unset)");
    }
    // A relative value taken as it stands would have made this folder below the working directory.
    EXPECT_FALSE(std::filesystem::exists("relative"));
}

TEST(Folders, OverridePutsBothFoldersSideBySide)
{
    TempHome home;
    auto data = home.Root() / "chosen/data";
    SetDataFolderOverride(data);
    auto settings = SettingsFolder();
    auto local = LocalFolder();
    // The override belongs to the process, not to home, so it would reach later tests if it
    // stayed. The last check shows that an empty path brings the base folders back.
    SetDataFolderOverride({});
    EXPECT_EQ(settings, data / "Settings");
    EXPECT_EQ(local, data / "Local");
    EXPECT_TRUE(std::filesystem::is_directory(settings));
    EXPECT_TRUE(std::filesystem::is_directory(local));
    EXPECT_FALSE(std::filesystem::exists(home.ConfigHome() / "Slatewise"));
    EXPECT_EQ(SettingsFolder(), home.ConfigHome() / "Slatewise");
}

TEST(Folders, DocumentsFolderAsTheUserDirectoriesName)
{
    TempHome home;
    auto userDirs = home.ConfigHome() / "user-dirs.dirs";
    // Not configured: xdg-user-dir answers the home folder, which is not taken for Documents.
    EXPECT_EQ(KnownFolder(KnownFolderId::Documents), home.Root() / "Documents");
    EXPECT_TRUE(std::filesystem::is_directory(home.Root() / "Documents"));

    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before the next call needs it.
    std::ofstream(userDirs) << "# written by a test\nXDG_DOCUMENTS_DIR=\"$HOME/My Papers\"\n";
    EXPECT_EQ(KnownFolder(KnownFolderId::Documents), home.Root() / "My Papers");
    EXPECT_TRUE(std::filesystem::is_directory(home.Root() / "My Papers"));

    // Switched off (set to the home folder itself).
    std::ofstream(userDirs) << "XDG_DOCUMENTS_DIR=\"$HOME/\"\n";
    EXPECT_EQ(KnownFolder(KnownFolderId::Documents), home.Root() / "Documents");

    // Without the tool.
    std::ofstream(userDirs) << "XDG_DOCUMENTS_DIR=\"$HOME/My Papers\"\n";
    TempDir emptyBin;
    // With an empty folder as the whole PATH the tool can't be found, so My Papers isn't used
    // although the file names it.
    ScopedVariable path("PATH", emptyBin.Path().string());
    EXPECT_EQ(KnownFolder(KnownFolderId::Documents), home.Root() / "Documents");
}

TEST(Folders, VideosFolderAsTheUserDirectoriesName)
{
    TempHome home;
    auto userDirs = home.ConfigHome() / "user-dirs.dirs";
    EXPECT_EQ(KnownFolder(KnownFolderId::Videos), home.Root() / "Videos");
    EXPECT_TRUE(std::filesystem::is_directory(home.Root() / "Videos"));
    std::ofstream(userDirs) << "XDG_VIDEOS_DIR=\"$HOME/Films\"\nXDG_DOCUMENTS_DIR=\"$HOME/My Papers\"\n";
    EXPECT_EQ(KnownFolder(KnownFolderId::Videos), home.Root() / "Films");
    EXPECT_EQ(KnownFolder(KnownFolderId::Documents), home.Root() / "My Papers");
}

TEST(Folders, TempFolderIsPrivate)
{
    TempHome home;
    // The sandbox's runtime folder is 0700 and ours.
    EXPECT_EQ(TempFolder(), home.Root() / "runtime");

    // Without one: a per-user folder in the temporary folder, and not one someone else made.
    TempDir tmp;
    ScopedVariable runtime("XDG_RUNTIME_DIR", std::nullopt);
    ScopedVariable tmpdir("TMPDIR", tmp.Path().string());
    auto expected = tmp / ("Slatewise-" + std::to_string(geteuid()));
    EXPECT_EQ(TempFolder(), expected);
    struct stat info;
    ASSERT_EQ(lstat(expected.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    std::filesystem::remove(expected);
    std::filesystem::create_directory(tmp / "elsewhere");
    // A link now has the expected name. Following it would put temporary files in elsewhere, so
    // the answer must be a new folder beside it; lstat is used because stat would look through a
    // link.
    std::filesystem::create_directory_symlink(tmp / "elsewhere", expected);
    auto instead = TempFolder();
    EXPECT_NE(instead, expected);
    EXPECT_EQ(instead.parent_path(), tmp.Path());
    ASSERT_EQ(lstat(instead.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(Folders, EnsureFolderIgnoresFailures)
{
    TempDir dir;
    std::ofstream(dir / "file") << "x";
    EXPECT_EQ(EnsureFolder(dir / "file/below"), dir / "file/below");
    EXPECT_EQ(EnsureFolder(dir / "a/b"), dir / "a/b");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b"));
}

// Run by ExecutablePathLongerThan260IsWhole in a copy of this program.
TEST(Folders, DISABLED_PrintExecutablePath)
{
    std::printf("executable=[%s]\n", ExecutablePath().c_str());
}

TEST(Folders, ExecutablePathLongerThan260IsWhole)
{
    TempDir dir;
    auto folder = dir.Path();
    // Each round adds 61 characters, a separator and 60 letters, so a start of 20 characters ends
    // at 752 after 12 rounds.
    while (folder.string().size() < 700)
        folder /= std::string(60, 'd');
    std::filesystem::create_directories(folder);
    auto copy = folder / "copy of the test";
    std::filesystem::copy_file(ExecutablePath(), copy);

    std::string output, error;
    // The filter picks the one printing test; without it the copy would run this test too and copy
    // itself again. A disabled test runs only with the first flag.
    int result = RunProgram(copy, { "--gtest_also_run_disabled_tests", "--gtest_filter=Folders.DISABLED_PrintExecutablePath" }, output, error);
    ASSERT_EQ(result, 0) << error << output;
    EXPECT_NE(output.find("executable=[" + copy.string() + "]"), std::string::npos) << output;
}
