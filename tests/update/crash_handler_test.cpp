// The crash handler: the record's formatter and names, and real crashes of a child program
// (tests/tools/crash_child.cpp), each checked through the record it leaves.

#include "update/crash_handler.h"
#include "update/crash_reports.h"

#include "support/run_tool.h"
#include "support/shape.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace qm;

namespace {

// [SECTION] The formatter and the names

TEST(CrashRecordFormat, FormatsTheRecordsConversions)
{
    struct Case {
        std::string expected;
        std::string got;
    };
    char buffer[256];
    auto format = [&](auto... args) {
        crash::AppendTo(buffer, sizeof buffer, 0, args...);
        return std::string(buffer);
    };
    const Case cases[] = {
        { "time: 2026-12-09 07:05:03", format("time: %04u-%02u-%02u %02u:%02u:%02u", 2026u, 12u, 9u, 7u, 5u, 3u) },
        { "kind: access violation writing 0x0000000000000000",
            format("kind: access violation %s 0x%016llx", "writing", 0ull) },
        { "code: 0xC0000005", format("code: 0x%08X", 0xC0000005u) },
        { "code: 0x00000FFF", format("code: 0x%08X", 0xFFFu) },
        { "uptime: 18446744073709551615", format("uptime: %llu", ULLONG_MAX) },
        { "-42 -0042 7", format("%d %05d %ld", -42, -42, 7L) },
        { "  lib+0xdeadbeef", format("  %s+0x%llx", "lib", 0xdeadbeefull) },
        { "abc|", format("%.3s|", "abcdef") },
        { "100% (x)", format("100%% (%c)", 'x') },
        { "[null: ]", format("[null: %s]", (const char*)nullptr) },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected);
}

TEST(CrashRecordFormat, CutsAtTheBufferAndNeverPassesIt)
{
    char buffer[8];
    // Positions: what fits is written, the position stops at the last byte, and a full buffer
    // takes nothing more.
    std::size_t at = crash::AppendTo(buffer, sizeof buffer, 0, "%s", "abc");
    EXPECT_EQ(at, 3u);
    at = crash::AppendTo(buffer, sizeof buffer, at, "%s", "defghij");
    EXPECT_EQ(at, 7u);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(crash::AppendTo(buffer, sizeof buffer, at, "%s", "more"), 7u);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(crash::AppendTo(buffer, sizeof buffer, 8, "%s", "x"), 8u);
    EXPECT_EQ(crash::AppendTo(buffer, sizeof buffer, 100, "%s", "x"), 100u);

    // The record buffer itself: 16,383 characters at most.
    const std::string line(1000, 'r');
    std::size_t position = 0;
    for (int i = 0; i < 20; ++i)
        position = crash::Append(position, "%s\n", line.c_str());
    EXPECT_EQ(position, crash::kRecordSize - 1);
    EXPECT_EQ(std::strlen(crash::RecordBuffer()), crash::kRecordSize - 1);
    EXPECT_EQ(crash::Append(crash::kRecordSize, "%s", "x"), crash::kRecordSize);
}

TEST(CrashRecordFormat, NamesTheCodesOfItsTable)
{
    const std::pair<std::uint32_t, const char*> names[] = {
        { 0x80000003, "breakpoint" },
        { 0xC0000005, "access violation" },
        { 0xC0000006, "in-page error" },
        { 0xC000001D, "illegal instruction" },
        { 0xC000008C, "array bounds exceeded" },
        { 0xC000008E, "floating-point divide by zero" },
        { 0xC0000094, "integer divide by zero" },
        { 0xC0000095, "integer overflow" },
        { 0xC0000096, "privileged instruction" },
        { 0xC00000FD, "stack overflow" },
        { 0xC0000374, "heap corruption" },
        { 0xC0000409, "stack buffer overrun (fast fail)" },
        { 0xE06D7363, "uncaught C++ exception" },
        { 0x40000015, "" },
        { 0, "" },
    };
    for (const auto& [code, name] : names)
        EXPECT_STREQ(crash::ExceptionName(code), name) << std::hex << code;
}

// [SECTION] Crashing children

struct ChildEnd {
    bool ended = false;
    int exitCode = -1; // when it exited
    int signal = 0;    // when a signal ended it
};

ChildEnd RunChild(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv = arguments;
    std::vector<char*> pointers;
    for (auto& a : argv)
        pointers.push_back(a.data());
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ChildEnd end;
    if (spawned != 0)
        return end;
    // The end of the child is waited for on its process descriptor, at most the wait limit.
    const int fd = (int)::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        pollfd watch { fd, POLLIN, 0 };
        const int ready = ::poll(&watch, 1, test::kWaitLimitMs);
        ::close(fd);
        if (ready <= 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
            return end;
        }
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return end;
    end.ended = true;
    if (WIFEXITED(status))
        end.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        end.signal = WTERMSIG(status);
    return end;
}

std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class CrashChild : public testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path folder = dir / "crashes";
    std::string child = QM_CRASH_CHILD;

    // Runs the child in `mode` and gives its one record, checking that it ended by `signal`
    // and never reached the allocator once the crash began.
    std::string CrashWith(const std::string& mode, int signal, const std::string& program = {})
    {
        const ChildEnd end = RunChild({ program.empty() ? child : program, folder.string(), mode });
        EXPECT_TRUE(end.ended);
        EXPECT_NE(end.exitCode, 97) << "the crash path called the allocator";
        EXPECT_EQ(end.signal, signal) << "exit code " << end.exitCode;
        const auto files = FilesIn(folder);
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1)
            return {};
        const std::string name = files[0].filename().string();
        EXPECT_THAT(name, qm::test::MatchesShape("crash-[0-9]{8}-[0-9]{6}-[0-9]+\\.txt"));
        return Read(files[0]);
    }

    static std::vector<std::string> Lines(const std::string& text)
    {
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    static std::vector<std::string> StackOf(const std::string& record)
    {
        crash::Report report;
        EXPECT_TRUE(crash::ReadReportText(record, report));
        return report.stack;
    }
};

TEST_F(CrashChild, TestCrashIsAnAccessViolationWritingAtZeroOnTheMainThread)
{
    const std::string record = CrashWith("access", SIGSEGV);
    const std::vector<std::string> lines = Lines(record);
    ASSERT_GE(lines.size(), 13u) << record;
    EXPECT_EQ(lines[0], "product: Slatewise");
    EXPECT_EQ(lines[1], "version: 0.1.0");
    EXPECT_EQ(lines[2], "build: GCC test build x64");
    EXPECT_EQ(lines[3], "os: Test system 1.0");
    EXPECT_THAT(lines[4], qm::test::MatchesShape("time: [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"));
    EXPECT_EQ(lines[5], "kind: access violation writing 0x0000000000000000");
    EXPECT_EQ(lines[6], "code: 0xC0000005");
    EXPECT_EQ(lines[7], "thread: main");
    EXPECT_EQ(lines[8], "uptime: 0");
    EXPECT_EQ(lines[9], "last command: test.crash");
    EXPECT_THAT(lines[10], qm::test::MatchesShape("exe: [0-9a-f]{40}"));
    EXPECT_EQ(lines[11], "stack:");

    // The exe line is the child's GNU build id, as readelf reads it.
    const test::ToolResult notes = test::RunTool({ "readelf", "-n", child });
    EXPECT_NE(notes.output.find("Build ID: " + lines[10].substr(5)), std::string::npos) << notes.output;

    // The file's name holds the record's time (UTC) and the child's process id.
    const std::string name = FilesIn(folder)[0].filename().string();
    const std::string time = lines[4].substr(6);
    EXPECT_EQ(name.substr(6, 15), time.substr(0, 4) + time.substr(5, 2) + time.substr(8, 2) + "-" + time.substr(11, 2)
            + time.substr(14, 2) + time.substr(17, 2));

    // The record reads back as itself: what the report window shows is the file word for word.
    crash::Report read;
    ASSERT_TRUE(crash::ReadReportText(record, read));
    EXPECT_EQ(crash::WriteReportText(read), record);

    // The first frame is the crashing function: addr2line names it from the module's offset.
    const std::vector<std::string> stack = StackOf(record);
    ASSERT_FALSE(stack.empty());
    const std::string first = stack[0];
    const std::size_t plus = first.rfind("+0x");
    ASSERT_NE(plus, std::string::npos) << first;
    EXPECT_EQ(first.substr(0, plus), std::filesystem::path(child).filename().string());
    const test::ToolResult where = test::RunTool({ "addr2line", "-f", "-C", "-e", child, first.substr(plus + 1) });
    EXPECT_NE(where.output.find("CrashForTest"), std::string::npos) << where.output;
    // Frames beyond it lead back to main.
    bool mainFound = false;
    for (const std::string& frame : stack) {
        const std::size_t at = frame.rfind("+0x");
        if (frame.substr(0, at) != std::filesystem::path(child).filename().string())
            continue;
        const test::ToolResult named = test::RunTool({ "addr2line", "-f", "-e", child, frame.substr(at + 1) });
        mainFound = mainFound || named.output.rfind("main\n", 0) == 0;
    }
    EXPECT_TRUE(mainFound) << record;
    // Every frame line is one the upload sends as it is.
    for (const std::string& frame : stack)
        EXPECT_EQ(crash::FilterStackLine(frame), frame);
}

TEST_F(CrashChild, UncaughtExceptionOnAWorkerGivesTheTerminateRecord)
{
    const std::string record = CrashWith("worker-throw", SIGABRT);
    EXPECT_NE(record.find("\nkind: uncaught C++ exception (std::terminate)\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\ncode: 0xE06D7363\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\nthread: worker\n"), std::string::npos) << record;
    EXPECT_FALSE(StackOf(record).empty());
}

TEST_F(CrashChild, AbortGivesTheAbortRecord)
{
    const std::string record = CrashWith("abort", SIGABRT);
    EXPECT_NE(record.find("\nkind: abort\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\ncode: 0x40000015\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\nthread: main\n"), std::string::npos) << record;
}

TEST_F(CrashChild, TwoThreadsCrashingTogetherLeaveOneRecord)
{
    const std::string record = CrashWith("two-threads", SIGSEGV);
    EXPECT_NE(record.find("\nkind: access violation writing 0x0000000000000000\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\nthread: worker\n"), std::string::npos) << record;
}

TEST_F(CrashChild, DeepRecursionIsAStackOverflowWithAtMost64Frames)
{
    const std::string record = CrashWith("recursion", SIGSEGV);
    EXPECT_NE(record.find("\nkind: stack overflow\n"), std::string::npos) << record;
    EXPECT_NE(record.find("\ncode: 0xC00000FD\n"), std::string::npos) << record;
    EXPECT_EQ(StackOf(record).size(), std::size_t(crash::kMaxFrames));
}

TEST_F(CrashChild, ALongRecordIsCutAt16383Bytes)
{
    // A program file whose name is 250 characters makes each frame line longer than 256
    // bytes: 64 of them don't fit.
    const std::filesystem::path longName = dir / std::string(250, 'c');
    std::filesystem::copy_file(child, longName);
    std::filesystem::permissions(longName, std::filesystem::perms::owner_all);
    const std::string record = CrashWith("recursion", SIGSEGV, longName.string());
    EXPECT_EQ(record.size(), crash::kRecordSize - 1);
    EXPECT_EQ(record.rfind("product: Slatewise\n", 0), 0u);
    EXPECT_NE(record.find("\nkind: stack overflow\n"), std::string::npos);
}

TEST_F(CrashChild, ARecordStillComesAfterAHeapCorruptedOnPurpose)
{
    const std::string record = CrashWith("heap", SIGSEGV);
    EXPECT_NE(record.find("\nkind: access violation writing 0x0000000000000000\n"), std::string::npos) << record;
    EXPECT_FALSE(StackOf(record).empty());
}

TEST_F(CrashChild, ATracedChildLeavesNoFiles)
{
    const ChildEnd end = RunChild({ child, folder.string(), "trace", "access" });
    ASSERT_TRUE(end.ended);
    // The traced child died of its own fault with no handler: 100 + SIGSEGV from its tracer.
    EXPECT_EQ(end.exitCode, 100 + SIGSEGV);
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}
