// Handing an address to the desktop: xdg-open found on PATH (absolute folders only), started
// with the address as its one argument and never through a shell, its exit codes told as
// sentences, and one that runs on taken as opened. The xdg-open here is a recording stand-in.

#include "platform/desktop_open.h"
#include "support/recording_opener.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace qm;
using qm::test::ScopedEnv;

namespace {

std::string ReadWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class DesktopOpen : public ::testing::Test {
protected:
    void WriteOpener(int code, const char* extra = "") { opener.Write(code, extra); }

    test::TempDir dir;
    std::filesystem::path folder = dir / "bin";
    std::filesystem::path record = dir / "opened.txt";
    test::RecordingOpener opener { folder, record };
};

}

TEST_F(DesktopOpen, TheAddressIsOneArgumentNeverReadByAShell)
{
    const std::string address = "https://help.slatewise.example/?a=1&b=$(touch pwned)`touch pwned2`;x y";
    auto opening = platform::OpenWithDesktop(address, test::kWaitLimitMs);
    ASSERT_TRUE(opening->WaitDone(test::kWaitLimitMs));
    EXPECT_EQ(opening->Error(), "");
    EXPECT_EQ(ReadWhole(record), "1\n" + address + "\n");
    for (const char* name : { "pwned", "pwned2" }) {
        EXPECT_FALSE(std::filesystem::exists(name));
        EXPECT_FALSE(std::filesystem::exists(dir / name));
    }
}

TEST_F(DesktopOpen, ExitCodesAreToldAsSentences)
{
    struct Case {
        int code;
        const char* error;
    };
    for (const Case& c : { Case { 0, "" }, Case { 1, "xdg-open didn't understand the address" },
             Case { 2, "what it names doesn't exist" }, Case { 3, "no program on this computer opens it" },
             Case { 4, "the program that opens it failed" }, Case { 9, "xdg-open ended with code 9" } }) {
        SCOPED_TRACE(c.code);
        WriteOpener(c.code);
        auto opening = platform::OpenWithDesktop("mailto:support@slatewise.example", test::kWaitLimitMs);
        ASSERT_TRUE(opening->WaitDone(test::kWaitLimitMs));
        EXPECT_TRUE(opening->Done());
        EXPECT_EQ(opening->Error(), c.error);
    }
}

TEST_F(DesktopOpen, AnOpenerStillRunningCountsAsOpened)
{
    // A browser started afresh keeps xdg-open waiting for as long as it runs.
    WriteOpener(5, "exec sleep 3 >/dev/null 2>&1\n");
    auto opening = platform::OpenWithDesktop("https://help.slatewise.example/", 100);
    ASSERT_TRUE(opening->WaitDone(test::kWaitLimitMs));
    EXPECT_EQ(opening->Error(), "");
}

TEST_F(DesktopOpen, OnlyAbsoluteFoldersOfPathAreSearched)
{
    {
        ScopedEnv relative("PATH", ("bin:" + folder.string()).c_str());
        EXPECT_EQ(platform::FindDesktopOpener(), folder / "xdg-open");
    }
    // The working folder holds an xdg-open, but empty and relative entries name it.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    std::filesystem::copy_file(folder / "xdg-open", dir / "xdg-open");
    {
        ScopedEnv none("PATH", "bin::.");
        const std::filesystem::path found = platform::FindDesktopOpener();
        EXPECT_EQ(found, std::filesystem::exists("/usr/bin/xdg-open") ? "/usr/bin/xdg-open" : "");
    }
    std::filesystem::current_path(before);
}
