/*
 * Checks how a command line, the environment and the state of the disk become the program's start
 * options and its data folder. Tables of argument lists go through StartOptions::Parse; its result
 * then feeds ChildArguments and DataFolderFor, while TempDataFolder is tested against real folders
 * in a temporary home. The later tests call ReadStartOptions on a block laid out like the kernel's
 * argv, because that function also changes its surroundings: it blanks password arguments, unsets
 * QM_PASSWORD and sets the process-wide data folder override. Environment variables and that
 * override are shared by the tests in one process, so tests set, clear or restore them around
 * their calls.
 */
#include "app/start_options.h"

#include "platform/folders.h"
#include "support/temp_home.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using qm::StartOptions;

namespace {

// One row of the parse table. The name becomes part of the test's name, so it must be unique and
// hold only letters, digits and underscores, as GoogleTest requires.
struct ParseCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string error;
    // May be left empty, in which case only the error text is compared.
    std::function<void(const StartOptions&)> check;
};

class StartOptionsParse : public ::testing::TestWithParam<ParseCase> { };

TEST_P(StartOptionsParse, ReadsTheCase)
{
    const ParseCase& c = GetParam();
    StartOptions options = StartOptions::Parse(c.arguments);
    // The options are still examined after an expected error, because what was read before the
    // error stays in them.
    EXPECT_EQ(options.error, c.error);
    if (c.check)
        c.check(options);
}

const std::string kUnset = "<unset>";

INSTANTIATE_TEST_SUITE_P(Cases, StartOptionsParse,
    ::testing::Values(
        ParseCase { "NoArguments", {}, "",
            [](const StartOptions& o) {
                EXPECT_TRUE(o.schoolCode.empty());
                EXPECT_FALSE(o.demo);
                EXPECT_EQ(o.dataFolderMode, qm::kDataFolderDefault);
            } },
        ParseCase { "SchoolInCapitalsWithTwoDashes", { "--SCHOOL", "abc12" }, "",
            [](const StartOptions& o) { EXPECT_EQ(o.schoolCode, "ABC12"); } },
        ParseCase { "SchoolOneDash", { "-school", "xy9z" }, "",
            [](const StartOptions& o) { EXPECT_EQ(o.schoolCode, "XY9Z"); } },
        ParseCase { "UserNameUpperCasedPasswordKept", { "-username", "jsmith", "--password", "MiXeD pass" }, "",
            [](const StartOptions& o) {
                // Only the user name is upper-cased, jsmith to JSMITH; the password keeps its
                // letters' case and its inner blank.
                EXPECT_EQ(o.userName, "JSMITH");
                EXPECT_EQ(o.password, "MiXeD pass");
            } },
        ParseCase { "Flags", { "-invisible", "-Demo", "--guest", "-MCP" }, "",
            [](const StartOptions& o) {
                // The four flags mix capitals with one and two dashes, and none of that may
                // matter.
                EXPECT_TRUE(o.invisible);
                EXPECT_TRUE(o.demo);
                EXPECT_TRUE(o.guest);
                EXPECT_TRUE(o.mcp);
            } },
        ParseCase { "RunValueTakenAsItIs", { "-run", "  pupil.next count=2 " }, "",
            [](const StartOptions& o) { EXPECT_EQ(o.run, "  pupil.next count=2 "); } },
        ParseCase { "UpdatedDigitsUpToTheFirstOther", { "-updated", "1234x" }, "",
            [](const StartOptions& o) { EXPECT_EQ(o.oldProcessId, 1234); } },
        ParseCase { "UpdatedBlanksAndSign", { "-updated", "  +77" }, "",
            [](const StartOptions& o) { EXPECT_EQ(o.oldProcessId, 77); } },
        ParseCase { "UpdatedWithoutDigitsIsZero", { "-updated", "abc" }, "",
            [](const StartOptions& o) { EXPECT_EQ(o.oldProcessId, 0); } },
        ParseCase { "UpdatedBeyond32BitsIsHeld", { "-updated", "99999999999" }, "",
            [](const StartOptions& o) { EXPECT_EQ(o.oldProcessId, INT32_MAX); } },
        ParseCase { "Documents", { "-documents" }, "",
            [](const StartOptions& o) { EXPECT_EQ(o.dataFolderMode, qm::kDataFolderDocuments); } },
        ParseCase { "Temp", { "-temp" }, "",
            [](const StartOptions& o) { EXPECT_EQ(o.dataFolderMode, qm::kDataFolderTemp); } },
        ParseCase { "Path", { "-path", "/srv/x" }, "",
            [](const StartOptions& o) {
                // Both -path and --data-dir fill dataFolderPath, so the mode is what tells them
                // apart later.
                EXPECT_EQ(o.dataFolderMode, qm::kDataFolderPath);
                EXPECT_EQ(o.dataFolderPath, "/srv/x");
            } },
        ParseCase { "DocumentsThenDataDirLaterWins", { "-documents", "--data-dir", " /d/x " }, "",
            [](const StartOptions& o) {
                // The later option replaces the earlier mode. The blanks around the path stay,
                // since values are kept as given although option names are trimmed.
                EXPECT_EQ(o.dataFolderMode, qm::kDataFolderDataDir);
                EXPECT_EQ(o.dataFolderPath, " /d/x ");
            } },
        ParseCase { "LaterSchoolWins", { "-school", "a1", "-school", "b2" }, "",
            [](const StartOptions& o) { EXPECT_EQ(o.schoolCode, "B2"); } },
        ParseCase { "BlankArgumentsAreSkipped", { "", "   ", "-demo", "\t" }, "",
            [](const StartOptions& o) { EXPECT_TRUE(o.demo); } },
        ParseCase { "OptionTrimmedBeforeReading", { "  -demo  " }, "",
            [](const StartOptions& o) { EXPECT_TRUE(o.demo); } },
        ParseCase { "DemoThenUnknownCommand", { "-demo", "-bogus", "-guest" }, "Unknown command: -bogus",
            [](const StartOptions& o) {
                // Reading stops at the first unknown option: -demo stands before -bogus and
                // counts, -guest stands after it and doesn't.
                EXPECT_TRUE(o.demo);
                EXPECT_FALSE(o.guest);
            } },
        ParseCase { "ThreeDashesIsUnknown", { "---demo" }, "Unknown command: ---demo",
            [](const StartOptions& o) { EXPECT_FALSE(o.demo); } },
        ParseCase { "FirstArgumentWithoutDash", { " school.txt", "-demo" }, "Unknown parameter:  school.txt",
            [](const StartOptions& o) { EXPECT_FALSE(o.demo); } },
        ParseCase { "PathAsLastArgument", { "-demo", "-Path" }, "Missing value after -Path",
            [](const StartOptions& o) {
                // An option without its value leaves the folder choice untouched, and the error
                // quotes the option as it was typed, capital included.
                EXPECT_TRUE(o.demo);
                EXPECT_EQ(o.dataFolderMode, qm::kDataFolderDefault);
                EXPECT_TRUE(o.dataFolderPath.empty());
            } },
        ParseCase { "ValueMayLookLikeAnOption", { "-password", "-demo" }, "",
            [](const StartOptions& o) {
                // An option that needs a value takes the next argument whatever it looks like, so
                // -demo is the password here and the flag stays off.
                EXPECT_EQ(o.password, "-demo");
                EXPECT_FALSE(o.demo);
            } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StartOptions, ChildArgumentsPassTheDataFolderChoiceOn)
{
    struct Case {
        std::vector<std::string> arguments;
        // What ChildArguments must give back. The spelling may change on the way: -data-dir with
        // one dash comes out as --data-dir.
        std::vector<std::string> child;
    } cases[] = {
        { {}, {} },
        { { "-documents" }, { "-documents" } },
        { { "-temp" }, { "-temp" } },
        { { "-path", "/a b" }, { "-path", "/a b" } },
        { { "-data-dir", "/x/y" }, { "--data-dir", "/x/y" } },
    };
    for (const Case& c : cases) {
        StartOptions options = StartOptions::Parse(c.arguments);
        EXPECT_EQ(options.ChildArguments(), c.child);
        // A child given these arguments makes the same choice.
        EXPECT_EQ(StartOptions::Parse(options.ChildArguments()).dataFolderMode, options.dataFolderMode);
    }
}

TEST(StartOptions, UsageTextListsTheOptionsAndWarnsAboutThePassword)
{
    std::string usage = qm::StartUsageText();
    // Searching backwards from position 0 can only match at the very start, so this asks whether
    // the text begins with the options line.
    EXPECT_EQ(usage.rfind("Options: -school CODE  -username NAME  -password PASS  -invisible  -documents  -temp  "
                          "-path FOLDER  --data-dir FOLDER  -demo\n",
                  0),
        0u);
    EXPECT_NE(usage.find("QM_PASSWORD"), std::string::npos);
}

TEST(StartOptions, DataFolderForEachMode)
{
    qm::test::TempHome home;
    std::string error;
    // The calls share one error text, which the end of the test expects to be still empty.
    auto folderFor = [&](std::vector<std::string> arguments) {
        return qm::DataFolderFor(StartOptions::Parse(arguments), error);
    };
    // With -path a Slatewise folder is added below the given one, while --data-dir is used exactly
    // as given.
    EXPECT_EQ(folderFor({ "-path", "/srv/data" }), "/srv/data/Slatewise");
    EXPECT_EQ(folderFor({ "--data-dir", "/srv/data" }), "/srv/data");
    EXPECT_EQ(folderFor({ "-documents", "-data-dir", "/srv/d" }), "/srv/d");
    std::filesystem::path documents = folderFor({ "-documents" });
    EXPECT_EQ(documents.filename(), "Slatewise");
    // The documents folder must lie inside the temporary home, so its parent's path has to begin
    // with the home's root.
    EXPECT_EQ(documents.parent_path().string().rfind(home.Root().string(), 0), 0u) << documents;

    // Without a choice: QM_DATA_DIR as it is, when set and not empty.
    EXPECT_TRUE(folderFor({}).empty());
    // A variable that is set but empty counts as no choice, the same as one that isn't set.
    setenv("QM_DATA_DIR", "", 1);
    EXPECT_TRUE(folderFor({}).empty());
    // A path of 306 characters, 6 and then 300, has to come back whole; any cut to a shorter
    // length would show here.
    std::string longFolder = "/data/" + std::string(300, 'd');
    setenv("QM_DATA_DIR", longFolder.c_str(), 1);
    EXPECT_EQ(folderFor({}), longFolder);
    // An option wins over the environment.
    EXPECT_EQ(folderFor({ "-data-dir", "/opt" }), "/opt");
    EXPECT_TRUE(error.empty());
}

TEST(StartOptions, TempFolderIsPrivateAndTheSameForEveryCopy)
{
    qm::test::TempHome home;
    std::string error;
    std::filesystem::path folder = qm::TempDataFolder(error);
    ASSERT_TRUE(error.empty()) << error;
    EXPECT_EQ(folder, home.Root() / "runtime" / "Slatewise");
    struct stat status {};
    // lstat looks at the entry itself, so a link to a folder would fail the next check instead of
    // passing as its target.
    ASSERT_EQ(::lstat(folder.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    // The mask also keeps the set-user, set-group and sticky bits, so the mode must be 0700 with
    // none of them set.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    // A second copy (a child given "-temp") finds the same folder.
    EXPECT_EQ(qm::TempDataFolder(error), folder);
    EXPECT_EQ(qm::DataFolderFor(StartOptions::Parse({ "-temp" }), error), folder);
    EXPECT_TRUE(error.empty());
}

TEST(StartOptions, TempFolderWithoutRuntimeFolderIsPerUserInTheTemporaryFolder)
{
    qm::test::TempHome home;
    qm::test::TempDir temp;
    unsetenv("XDG_RUNTIME_DIR");
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied before TMPDIR is changed, because setenv may invalidate the text getenv pointed to.
    // Afterwards oldTmp serves only to tell whether the variable was set at all.
    std::string savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", temp.Path().c_str(), 1);
    std::string error;
    std::filesystem::path folder = qm::TempDataFolder(error);
    // Restored before the first ASSERT, which leaves the test at once when it fails and would
    // leave TMPDIR changed for the tests after it.
    if (oldTmp)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
    ASSERT_TRUE(error.empty()) << error;
    // The name ends in the effective user id, so user 1000 gets Slatewise-1000 and two users
    // sharing the temporary folder don't meet in one.
    EXPECT_EQ(folder, temp.Path() / ("Slatewise-" + std::to_string(geteuid())));
}

TEST(StartOptions, TempFolderThatIsntSafeIsRefused)
{
    struct Case {
        const char* name;
        // Puts an obstacle at the path where TempDataFolder is going to look; `elsewhere` is a
        // spare path for a link's target.
        std::function<void(const std::filesystem::path& folder, const std::filesystem::path& elsewhere)> make;
        const char* reason;
    } cases[] = {
        { "link to a private folder",
            [](const auto& folder, const auto& elsewhere) {
                // The target is a private folder of the right owner, so the link is the only
                // ground for refusal.
                std::filesystem::create_directory(elsewhere);
                ::chmod(elsewhere.c_str(), 0700);
                std::filesystem::create_directory_symlink(elsewhere, folder);
            },
            "it is a link" },
        { "file", [](const auto& folder, const auto&) { std::FILE* f = std::fopen(folder.c_str(), "w"); std::fclose(f); },
            "it isn't a folder" },
        { "open to others",
            [](const auto& folder, const auto&) {
                // The umask affects the mode of a new folder, so chmod then sets the exact mode
                // that the expected message quotes.
                std::filesystem::create_directory(folder);
                ::chmod(folder.c_str(), 0755);
            },
            "its mode is 0755" },
        { "another user's",
            [](const auto& folder, const auto&) {
                // The mode is already the accepted 0700, which leaves the owner as the only thing
                // wrong.
                std::filesystem::create_directory(folder);
                ::chmod(folder.c_str(), 0700);
                ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0) << "the tests run as root";
            },
            "belongs to another user" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new home for each case, so that the obstacle of the case before isn't in the way.
        qm::test::TempHome home;
        std::filesystem::path folder = home.Root() / "runtime" / "Slatewise";
        c.make(folder, home.Root() / "elsewhere");
        std::string error;
        // A refusal is an empty path together with an error that names the folder and the reason.
        EXPECT_TRUE(qm::TempDataFolder(error).empty());
        EXPECT_NE(error.find("The temporary data folder " + folder.string() + " can't be used safely: "), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// argv as the kernel lays it out: one block of texts, each ending in a zero byte.
struct ArgumentBlock {
    std::vector<char> bytes;
    // Points into `bytes`, which must therefore not grow once these are taken; a copied block
    // would still point into the original's storage.
    std::vector<char*> argv;
    explicit ArgumentBlock(const std::vector<std::string>& arguments)
    {
        // All texts are stored before any pointer is taken, since a growing vector may move its
        // storage. The extra one in the length brings along the zero byte that c_str() guarantees.
        for (const auto& argument : arguments)
            bytes.insert(bytes.end(), argument.c_str(), argument.c_str() + argument.size() + 1);
        // For "slatewise" and "-demo" the offsets are 0 and 10, in a block of 16 bytes.
        size_t offset = 0;
        for (const auto& argument : arguments) {
            argv.push_back(bytes.data() + offset);
            offset += argument.size() + 1;
        }
        // The closing null makes argv one longer than the number of arguments, so a count taken
        // from its size needs one subtracted.
        argv.push_back(nullptr);
    }
    bool Contains(const std::string& text) const
    {
        // Searches the whole block and not the separate texts, so a password left behind an early
        // zero byte would still be found.
        return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
    }
};

TEST(StartOptions, PasswordOptionIsWipedFromTheArguments)
{
    qm::test::TempHome home;
    // Without the variable the password can only have come from the option.
    unsetenv("QM_PASSWORD");
    ArgumentBlock block({ "/usr/bin/slatewise", "-school", "ab1", "--PASSWORD", "s3cret!", "-demo" });
    std::string folderError;
    StartOptions options = qm::ReadStartOptions((int)block.argv.size() - 1, block.argv.data(), folderError);
    EXPECT_EQ(options.password, "s3cret!");
    EXPECT_EQ(options.schoolCode, "AB1");
    EXPECT_TRUE(options.demo);
    EXPECT_FALSE(block.Contains("s3cret!"));
    EXPECT_TRUE(block.Contains("-school"));
    EXPECT_TRUE(folderError.empty());
}

// The wipe takes exactly the arguments that the parse took as a password, however the
// options around them look: an earlier option's value may itself read "-password".
TEST(StartOptions, WipedArgumentsAreThoseReadAsThePassword)
{
    qm::test::TempHome home;
    unsetenv("QM_PASSWORD");
    struct Case {
        const char* name;
        std::vector<std::string> arguments; // after the program's path
        std::string password;               // what the parse reads
        // Needs one entry for each argument, as both are read with the same index. In the first
        // case -run takes the first -password as its value, the second is the option itself, and
        // so only Secret, the fourth, is wiped.
        std::vector<bool> wiped;            // for each argument
    } cases[] = {
        { "a value that reads -password", { "-run", "-password", "-password", "Secret" }, "Secret", { false, false, false, true } },
        { "password whose value reads -password", { "-password", "-password", "-demo" }, "-password", { false, true, false } },
        { "school code -password", { "-school", "-password", "-password", "pw1" }, "pw1", { false, false, false, true } },
        { "given twice", { "-password", "first", "--Password", "second" }, "second", { false, true, false, true } },
        { "blank arguments around", { "  ", "-password", "  pw  ", "", "-demo" }, "  pw  ", { false, false, true, false, false } },
        { "password option as the last argument", { "-demo", "-password" }, "", { false, false } },
        // After an error nothing more is read, but a password given there is still one.
        { "after an unknown option", { "-bogus", "-password", "late" }, "", { false, false, true } },
        { "after a stray word", { "stray", "-run", "-password", "-password", "late" }, "", { false, false, false, false, true } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> all = { "slatewise" };
        all.insert(all.end(), c.arguments.begin(), c.arguments.end());
        ArgumentBlock block(all);
        std::string folderError;
        StartOptions options = qm::ReadStartOptions((int)all.size(), block.argv.data(), folderError);
        // After an error the password reads as empty although its argument is wiped: with -bogus,
        // -password, late nothing is taken, yet late has to go.
        EXPECT_EQ(options.password, c.password);
        EXPECT_EQ(std::string(block.argv[0]), "slatewise");
        for (size_t i = 0; i < c.arguments.size(); ++i) {
            // The program's path is argv[0], so argument i is found at i + 1. The text is read up
            // to its first zero byte, which makes a wiped argument an empty one.
            const std::string now = block.argv[i + 1];
            if (c.wiped[i])
                EXPECT_EQ(now, "") << "argument " << i + 1 << " (" << c.arguments[i] << ") isn't wiped";
            else
                EXPECT_EQ(now, c.arguments[i]) << "argument " << i + 1 << " is wiped";
        }
    }
}

TEST(StartOptions, PasswordFromTheEnvironmentIsTakenAndUnset)
{
    qm::test::TempHome home;
    std::string folderError;
    {
        setenv("QM_PASSWORD", "from env", 1);
        ArgumentBlock block({ "slatewise", "-demo" });
        StartOptions options = qm::ReadStartOptions(2, block.argv.data(), folderError);
        EXPECT_EQ(options.password, "from env");
        // Once taken, the variable is gone from the environment, so processes started later don't
        // inherit the password.
        EXPECT_EQ(std::getenv("QM_PASSWORD"), nullptr);
    }
    {
        // An option given as well wins.
        setenv("QM_PASSWORD", "from env", 1);
        ArgumentBlock block({ "slatewise", "-password", "from option" });
        StartOptions options = qm::ReadStartOptions(3, block.argv.data(), folderError);
        EXPECT_EQ(options.password, "from option");
        // The variable is removed even when its value loses to the option.
        EXPECT_EQ(std::getenv("QM_PASSWORD"), nullptr);
    }
}

TEST(StartOptions, ReadingFixesTheDataFolderOverride)
{
    qm::test::TempHome home;
    qm::test::TempDir data;
    std::string folderError;
    {
        ArgumentBlock block({ "slatewise", "--data-dir", data.Path().string() });
        StartOptions options = qm::ReadStartOptions(3, block.argv.data(), folderError);
        EXPECT_EQ(options.dataFolderMode, qm::kDataFolderDataDir);
        // The platform folders take no argument, so they show that reading the options set the
        // override for the whole process.
        EXPECT_EQ(qm::platform::SettingsFolder(), data.Path() / "Settings");
        EXPECT_EQ(qm::platform::LocalFolder(), data.Path() / "Local");
    }
    {
        // A refused temporary folder sets no override and says why.
        qm::platform::SetDataFolderOverride({});
        std::filesystem::path folder = home.Root() / "runtime" / "Slatewise";
        std::filesystem::create_directory(folder);
        ::chmod(folder.c_str(), 0777);
        ArgumentBlock block({ "slatewise", "-temp" });
        StartOptions options = qm::ReadStartOptions(2, block.argv.data(), folderError);
        // The mode still records what was asked for; only folderError tells that the folder was
        // refused.
        EXPECT_EQ(options.dataFolderMode, qm::kDataFolderTemp);
        EXPECT_NE(folderError.find("can't be used safely"), std::string::npos);
        // The override left by the first block was cleared beforehand, so an empty one here shows
        // that the refused folder set none.
        EXPECT_TRUE(qm::platform::DataFolderOverride().empty());
    }
    // Cleared so that tests running later in this process aren't sent to this test's folders.
    qm::platform::SetDataFolderOverride({});
}

}
