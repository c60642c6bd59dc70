// The computer's descriptions: the system and kernel release, the display mode.

#include "foundation/files.h"
#include "platform/system_info.h"
#include "support/run_tool.h"
#include "support/shape.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"

#include <GLFW/glfw3.h>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

extern char** environ;

using qm::platform::OsReleasePrettyName;

namespace {

// Runs a program and gives back what it wrote to standard output.
std::string Output(const std::vector<std::string>& argv)
{
    return qm::test::RunTool(argv, {}, { .folder = {}, .errorsApart = true }).output;
}

}

TEST(SystemInfo, PrettyNameIsReadAsTheShellWould)
{
    struct Case {
        const char* file;
        const char* name;
    } cases[] = {
        { "NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n", "Debian GNU/Linux 12 (bookworm)" },
        { "PRETTY_NAME='Single quoted \\ kept'\n", "Single quoted \\ kept" },
        { "PRETTY_NAME=\"Escaped \\\"quote\\\" and \\$dollar\"\n", "Escaped \"quote\" and $dollar" },
        { "PRETTY_NAME=Unquoted\r\n", "Unquoted" },
        { "# PRETTY_NAME=\"comment\"\nNAME=x\n", "" },
        { "PRETTY_NAME=\"first\"\nPRETTY_NAME=\"second\"", "second" },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(OsReleasePrettyName(c.file), c.name) << c.file;
}

TEST(SystemInfo, SystemVersionMatchesPythonsReading)
{
    // Debian's own Python reads os-release and uname independently of our code.
    std::string expected = Output({ "/usr/bin/python3", "-c",
        "import platform, os\n"
        "try:\n    name = platform.freedesktop_os_release().get('PRETTY_NAME', 'Linux')\n"
        "except OSError:\n    name = 'Linux'\n"
        "print(f'{name} (kernel {os.uname().release})', end='')" });
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(qm::platform::SystemVersionText(), expected);
}

TEST(SystemInfo, DisplayModeIsEmptyWithoutAWindow)
{
    EXPECT_EQ(qm::platform::DisplayModeText(), "");
}

TEST(SystemInfo, DisplayModeOfARealDisplay)
{
    if (access("/usr/bin/Xvfb", X_OK) != 0)
        GTEST_SKIP() << "Xvfb isn't installed";
    // A display server of the test's own, which names its display number on a pipe.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    std::string fdText = std::to_string(pipeFds[1]);
    std::vector<std::string> argv = { "/usr/bin/Xvfb", "-displayfd", fdText, "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset" };
    std::vector<char*> args;
    for (auto& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t server;
    ASSERT_EQ(posix_spawn(&server, args[0], &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    std::string number;
    pollfd wait = { pipeFds[0], POLLIN, 0 };
    char c;
    while (poll(&wait, 1, qm::test::kWaitLimitMs) == 1 && read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(pipeFds[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb didn't start";

    setenv("DISPLAY", (":" + number).c_str(), 1);
    std::string mode;
#if defined(__SANITIZE_ADDRESS__)
    // Mesa's driver keeps a few strings to the end of the process and is unloaded before
    // the leak check can name it; they are the driver's, not ours.
    __lsan_disable();
#endif
    if (glfwInit()) {
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        GLFWwindow* window = glfwCreateWindow(64, 64, "test", nullptr, nullptr);
        if (window) {
            EXPECT_EQ(qm::platform::DisplayModeText(), ""); // not current on this thread yet
            glfwMakeContextCurrent(window);
            mode = qm::platform::DisplayModeText();
            glfwMakeContextCurrent(nullptr);
            glfwDestroyWindow(window);
        }
        glfwTerminate();
    }
#if defined(__SANITIZE_ADDRESS__)
    __lsan_enable();
#endif
    unsetenv("DISPLAY");
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    EXPECT_THAT(mode, qm::test::MatchesShape("1280x1024 [0-9]+Hz"));
}
