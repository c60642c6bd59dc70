/*
 * Runs real shell scripts through RunProgram and StartProgram and checks what comes back: exit
 * codes, output, error texts, environment, folder, standard input and open descriptors.
 * QuoteArgument is checked against a fixed table, and then by splitting random quoted command
 * lines back into their arguments. What the calls don't return, such as whether a process still
 * runs or was left unreaped, is read from /proc. Some tests change state of the whole test process
 * (environment, current folder, descriptor 0) and put it back afterwards, so they must not run at
 * the same time in threads of one process.
 */
#include "platform/process.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using qm::platform::ChildInput;
using qm::platform::QuoteArgument;
using qm::platform::RunProgram;
using qm::platform::StartProgram;
using qm::test::kWaitLimit;
using qm::test::kWaitLimitMs;
using qm::test::TempDir;
using qm::test::WaitDeadline;

namespace {

const char* kShell = "/bin/sh";

// The default time-out is the suite's wait limit, so a script that hangs ends as a failed
// expectation instead of blocking the run.
int RunShell(const std::string& script, std::string& output, std::string& error, int timeoutMs = kWaitLimitMs,
    ChildInput input = ChildInput::Null)
{
    return RunProgram(kShell, { "-c", script }, output, error, timeoutMs, input);
}

// The state letter of a process from /proc (R, S, Z, ...), or 0 when there is no such process.
char ProcessState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text))
        return 0;
    // The name in parentheses may itself hold blanks or parentheses, so only the last one ends it.
    // In "42 (a) b) S 1" the state is two characters after the last parenthesis: S.
    size_t close = text.rfind(')');
    return close == std::string::npos || close + 2 >= text.size() ? 0 : text[close + 2];
}

// Waits, up to kWaitLimit, until the process has gone (or only its zombie is left for a parent
// other than us to reap).
bool Ends(pid_t pid)
{
    const auto deadline = WaitDeadline();
    for (;;) {
        char state = ProcessState(pid);
        if (state == 0 || state == 'Z')
            return true;
        // Checked after the state, so the process is looked at once more after the last sleep
        // before the wait is given up.
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Our children that have ended and not been reaped.
int ZombieChildren()
{
    int zombies = 0;
    DIR* proc = opendir("/proc");
    // With -1 a /proc that can't be read fails the callers' comparison with 0, rather than passing
    // as "no zombies".
    if (!proc)
        return -1;
    while (dirent* entry = readdir(proc)) {
        char* end;
        long pid = std::strtol(entry->d_name, &end, 10);
        // Only names that are wholly a positive number are processes; "self" or "meminfo" leave
        // text at end and are skipped.
        if (*end || pid <= 0)
            continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string text;
        // A process may go between the listing and this read; that is no error, it just isn't
        // counted.
        if (!std::getline(stat, text))
            continue;
        size_t close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        char state = 0;
        long parent = 0;
        // After the name come the state and then the parent's process number. The count covers
        // children of the whole test process, so one left unreaped by an earlier test in the same
        // process shows up here too.
        if (std::sscanf(text.c_str() + close + 1, " %c %ld", &state, &parent) == 2 && parent == getpid() && state == 'Z')
            ++zombies;
    }
    closedir(proc);
    return zombies;
}

// The command-line splitting of the Microsoft C runtime, written from its documentation, to
// read quoted arguments back: 2n backslashes before a quote give n and the quote toggles
// quoting, 2n+1 give n and a literal quote, other backslashes are literal; blanks and tabs
// outside quotes separate arguments.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line)
{
    std::vector<std::u16string> arguments;
    size_t i = 0;
    for (;;) {
        while (i < line.size() && (line[i] == u' ' || line[i] == u'\t'))
            ++i;
        // Checked after the blanks are skipped, so blanks at the end of the line don't add an
        // empty argument.
        if (i == line.size())
            return arguments;
        std::u16string argument;
        bool quoted = false;
        while (i < line.size()) {
            char16_t c = line[i];
            if (!quoted && (c == u' ' || c == u'\t'))
                break;
            if (c == u'\\') {
                size_t count = 0;
                while (i < line.size() && line[i] == u'\\') {
                    ++count;
                    ++i;
                }
                // Three backslashes and a quote give one backslash and a literal quote, which is
                // consumed here. With two, one backslash is added and the quote is left in place,
                // so that the next turn of the loop treats it as a toggle.
                if (i < line.size() && line[i] == u'"') {
                    argument.append(count / 2, u'\\');
                    if (count % 2) {
                        argument += u'"';
                        ++i;
                    }
                } else {
                    argument.append(count, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                // A doubled quote inside quotes is a literal quote.
                if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    argument += u'"';
                    i += 2;
                    continue;
                }
                // The quote itself adds no character. A pair with nothing between them still
                // reaches the push below, which is how an empty argument survives.
                quoted = !quoted;
                ++i;
                continue;
            }
            argument += c;
            ++i;
        }
        arguments.push_back(argument);
    }
}

}

TEST(QuoteArgument, Table)
{
    // The rows pin when quotes are needed (blank, tab, line feed, vertical tab, quote or an empty
    // argument) and how backslashes grow. They double only in front of a quote: a\"b becomes
    // "a\\\"b", two for the backslash and one for the quote. Those at the end double as well once
    // the argument is quoted, since the closing quote follows them, while the one in in\side b
    // stays single.
    struct Case {
        const char16_t* argument;
        const char16_t* quoted;
    } cases[] = {
        { u"plain", u"plain" },
        { u"C:\\Program\\tool.exe", u"C:\\Program\\tool.exe" }, // path characters, no blank
        { u"ends\\", u"ends\\" },                               // no blank: unchanged
        { u"é-ü", u"é-ü" },
        { u"", u"\"\"" },
        { u"a b", u"\"a b\"" },
        { u"tab\there", u"\"tab\there\"" },
        { u"line\nfeed", u"\"line\nfeed\"" },
        { u"vertical\vtab", u"\"vertical\vtab\"" },
        { u"C:\\with space\\", u"\"C:\\with space\\\\\"" },
        { u"two\\\\ end\\\\", u"\"two\\\\ end\\\\\\\\\"" },
        { u"say \"hi\"", u"\"say \\\"hi\\\"\"" },
        { u"a\\\"b", u"\"a\\\\\\\"b\"" },
        { u"a\\\\\"b", u"\"a\\\\\\\\\\\"b\"" },
        { u"\"", u"\"\\\"\"" },
        { u"in\\side b", u"\"in\\side b\"" },
    };
    // The expected text is narrowed character by character only to label a failure; the comparison
    // itself is on the UTF-16 strings.
    for (const Case& c : cases)
        EXPECT_EQ(QuoteArgument(c.argument), c.quoted) << std::string(c.quoted, c.quoted + std::char_traits<char16_t>::length(c.quoted));
}

TEST(QuoteArgument, RandomArgumentsSplitBackWhole)
{
    std::mt19937_64 random(qm::test::TestSeed());
    // The letters are those that matter to quoting, plus a few plain ones. The array also holds a
    // terminating null, which the "- 1" in the index below keeps out of the arguments.
    const char16_t letters[] = u"ab \\\"\t\n\v\x00e9";
    for (int round = 0; round < 2000; ++round) {
        std::vector<std::u16string> arguments(1 + random() % 4);
        std::u16string line = u"program.exe";
        for (auto& argument : arguments) {
            // Lengths run from 0 to 7, so empty arguments turn up as well.
            size_t length = random() % 8;
            for (size_t i = 0; i < length; ++i)
                argument += letters[random() % (sizeof letters / sizeof letters[0] - 1)];
            line += u' ';
            line += QuoteArgument(argument);
        }
        std::vector<std::u16string> expected = { u"program.exe" };
        expected.insert(expected.end(), arguments.begin(), arguments.end());
        // Line feeds and vertical tabs are no separators to the splitter, so they round-trip.
        ASSERT_EQ(SplitCommandLine(line), expected) << "round " << round;
    }
}

TEST(RunProgram, ExitCodesAndOutputOfBothStreams)
{
    // Both streams land in the one output string, in the order written. A program ended by a
    // signal reports 128 plus the signal's number, so SIGKILL (9) gives 137.
    struct Case {
        const char* script;
        int exitCode;
        const char* output;
    } cases[] = {
        { "echo out; echo err >&2", 0, "out\nerr\n" },
        { "printf 'no line end'; exit 1", 1, "no line end" },
        { "exit 255", 255, "" },
        { "kill -9 $$", 128 + SIGKILL, "" },
        { "kill -TERM $$", 128 + SIGTERM, "" },
    };
    for (const Case& c : cases) {
        // The two starting values show different rules: output is replaced even when the program
        // prints nothing, while error is left alone when the program ran, whatever its exit code.
        std::string output = "stale", error = "untouched";
        EXPECT_EQ(RunShell(c.script, output, error), c.exitCode) << c.script;
        EXPECT_EQ(output, c.output) << c.script;
        EXPECT_EQ(error, "untouched") << c.script;
    }
    EXPECT_EQ(ZombieChildren(), 0);
}

TEST(RunProgram, ArgumentsArePassedAsTheyAreWithoutAShell)
{
    // After -c and the script, the shell takes the next argument as $0, so "name" is used up there
    // and "$@" begins with "two words". The brackets make the empty argument visible.
    std::vector<std::string> arguments = { "-c", "for a in \"$@\"; do printf '[%s]' \"$a\"; done", "name",
        "two words", "$HOME", "'quoted'", "a;b|c", "", "é" };
    std::string output, error;
    EXPECT_EQ(RunProgram(kShell, arguments, output, error), 0);
    EXPECT_EQ(output, "[two words][$HOME]['quoted'][a;b|c][][é]");
}

TEST(RunProgram, LeavesOutTheVariablesItIsToldToAndKeepsTheRest)
{
    setenv("QM_TEST_DROPPED", "1", 1);
    setenv("QM_TEST_DROPPED_TOO", "2", 1);
    setenv("QM_TEST_KEPT", "a=b", 1);
    // The form ${NAME-unset} gives "unset" only for a variable that doesn't exist, so one that was
    // merely emptied would print [] and fail.
    const std::vector<std::string> arguments = { "-c", "printf '[%s][%s][%s]' \"${QM_TEST_DROPPED-unset}\" "
                                                       "\"${QM_TEST_DROPPED_TOO-unset}\" \"${QM_TEST_KEPT-unset}\"" };
    struct Case {
        std::vector<std::string> without;
        const char* output;
    } cases[] = {
        { {}, "[1][2][a=b]" },
        { { "QM_TEST_DROPPED" }, "[unset][2][a=b]" }, // a name that is the start of another's
        { { "QM_TEST_DROPPED", "QM_TEST_DROPPED_TOO", "QM_TEST_NOT_THERE" }, "[unset][unset][a=b]" },
        { { "QM_TEST_KEPT=a" }, "[1][2][a=b]" }, // a name, never part of a value
    };
    for (const Case& c : cases) {
        std::string output, error;
        EXPECT_EQ(RunProgram(kShell, arguments, output, error, qm::platform::kRunProgramTimeoutMs, qm::platform::ChildInput::Null, c.without), 0);
        EXPECT_EQ(output, c.output);
    }
    EXPECT_STREQ(std::getenv("QM_TEST_DROPPED"), "1") << "our own environment is left as it was";
    unsetenv("QM_TEST_DROPPED");
    unsetenv("QM_TEST_DROPPED_TOO");
    unsetenv("QM_TEST_KEPT");
}

TEST(RunProgram, KeepsJustOverOneMebibyteOfLongOutput)
{
    std::string output, error;
    // Two mebibytes, all read (so the program never blocks on a full pipe), about one kept.
    EXPECT_EQ(RunShell("head -c 2097152 /dev/zero | tr '\\0' x; exit 7", output, error), 7) << error;
    // The bounds allow less than 4096 bytes beyond the mebibyte. The exit code 7 above shows that
    // the script still ran to its end.
    EXPECT_GE(output.size(), 1048576u);
    EXPECT_LT(output.size(), 1048576u + 4096u);
    EXPECT_EQ(output.find_first_not_of('x'), std::string::npos);
}

TEST(RunProgram, OutputWrittenJustBeforeTheEndIsKept)
{
    std::string output, error;
    // 300000 bytes are more than a Linux pipe holds by default (65536), so output must be read
    // while the program runs, and what is left in the pipe must still be read once it has ended.
    EXPECT_EQ(RunShell("head -c 300000 /dev/zero | tr '\\0' y; printf end", output, error), 0);
    ASSERT_EQ(output.size(), 300003u);
    EXPECT_EQ(output.substr(300000), "end");
}

TEST(RunProgram, HangingProgramIsStoppedAtTheTimeOut)
{
    std::string output, error;
    auto start = std::chrono::steady_clock::now();
    // The program would sleep far longer than the wait limit: ending before it shows the stop.
    EXPECT_EQ(RunShell("echo started; exec sleep 1000", output, error, 200), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kWaitLimit);
    EXPECT_EQ(error, "The program took too long and was stopped.");
    EXPECT_EQ(output, "started\n"); // what came before the stop is kept
    EXPECT_EQ(ZombieChildren(), 0);
}

TEST(RunProgram, GrandchildHoldingThePipeIsStoppedWithItsGroup)
{
    std::string output, error;
    auto start = std::chrono::steady_clock::now();
    // The shell prints the background sleep's process number before it turns into a sleep itself,
    // so the number is in the output that is kept at the time-out.
    EXPECT_EQ(RunShell("sleep 1000 & echo $!; exec sleep 1000", output, error, 200), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kWaitLimit);
    EXPECT_EQ(error, "The program took too long and was stopped.");
    pid_t grandchild = (pid_t)std::atol(output.c_str());
    ASSERT_GT(grandchild, 0) << output;
    // The grandchild is not our child and can't be waited for here, so its end is looked up in
    // /proc, where a zombie counts as ended.
    EXPECT_TRUE(Ends(grandchild));
}

TEST(RunProgram, EndsWithTheProgramWhileAGrandchildStillHoldsThePipe)
{
    std::string output, error;
    auto start = std::chrono::steady_clock::now();
    // Neither the grandchild's end nor the time-out (both later than the wait limit) ends it.
    EXPECT_EQ(RunShell("sleep 1000 & echo $!; exit 3", output, error, 2 * kWaitLimitMs), 3);
    EXPECT_LT(std::chrono::steady_clock::now() - start, kWaitLimit);
    pid_t grandchild = (pid_t)std::atol(output.c_str());
    ASSERT_GT(grandchild, 0) << output;
    // The background sleep would otherwise be free to run on for up to 1000 seconds after the
    // test.
    kill(grandchild, SIGKILL);
}

TEST(RunProgram, ProgramThatCantBeStarted)
{
    TempDir dir;
    std::ofstream(dir / "not-executable") << "#!/bin/sh\n";
    // Without an execute bit the start fails with error 13 (EACCES), even for root; the paths that
    // don't exist give error 2 (ENOENT).
    chmod((dir / "not-executable").c_str(), 0644);
    struct Case {
        std::filesystem::path program;
        const char* error;
    } cases[] = {
        { dir / "missing", "The program couldn't be started (error 2)." },
        { dir / "no-folder/missing", "The program couldn't be started (error 2)." },
        { dir / "not-executable", "The program couldn't be started (error 13)." },
    };
    for (const Case& c : cases) {
        std::string output = "stale", error;
        EXPECT_EQ(RunProgram(c.program, {}, output, error), -1) << c.program;
        EXPECT_EQ(error, c.error) << c.program;
        EXPECT_EQ(output, "");
    }
}

TEST(RunProgram, RunsInTheProgramsFolderFoundFromARelativePath)
{
    TempDir dir;
    std::filesystem::create_directories(dir / "tools");
    auto script = dir / "tools/where.sh";
    // The unnamed stream closes at the end of this statement, so the script is written out and no
    // longer open for writing when it is run.
    std::ofstream(script) << "#!/bin/sh\npwd -P\n";
    chmod(script.c_str(), 0755);
    auto oldFolder = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    std::string output, error;
    // The relative path has to be resolved against our folder, not the one the program runs in:
    // from inside tools it would point to tools/tools/where.sh.
    int result = RunProgram("tools/where.sh", {}, output, error);
    std::filesystem::current_path(oldFolder);
    EXPECT_EQ(result, 0) << error;
    // The script prints its folder with links resolved, so the expected path is made canonical
    // too, in case the temporary folder lies behind a link.
    EXPECT_EQ(output, std::filesystem::canonical(dir / "tools").string() + "\n");
}

TEST(RunProgram, StandardInputIsNullUnlessAskedFor)
{
    // Our standard input becomes a pipe with something waiting in it.
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    int savedInput = dup(0);
    dup2(ends[0], 0);
    close(ends[0]);
    ASSERT_EQ(write(ends[1], "from parent", 11), 11);
    // With the last write end closed, cat in the inheriting run sees the end of input after the 11
    // bytes instead of waiting for more.
    close(ends[1]);

    std::string nullOutput, inheritedOutput, error;
    // This run comes first on purpose: had the child been given our input, its cat would print the
    // waiting text here and leave none for the second run.
    int nullResult = RunShell("readlink /proc/self/fd/0; cat", nullOutput, error);
    int inheritedResult = RunShell("cat", inheritedOutput, error, kWaitLimitMs, ChildInput::Inherit);
    // Our own input is put back before the expectations, so the rest of the test process doesn't
    // go on with the drained pipe.
    dup2(savedInput, 0);
    close(savedInput);

    EXPECT_EQ(nullResult, 0);
    EXPECT_EQ(nullOutput, "/dev/null\n");
    EXPECT_EQ(inheritedResult, 0);
    EXPECT_EQ(inheritedOutput, "from parent");
}

TEST(RunProgram, ChildInheritsNoDescriptorButTheStandardThree)
{
    // Descriptors opened the careless way, without close-on-exec.
    int file = open("/dev/null", O_RDONLY);
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    int high = dup2(file, 100);
    ASSERT_GE(file, 0);
    ASSERT_EQ(high, 100);
    // The script prints those of the listed numbers that are open in the child, so "0 1 2 " means
    // that the file, both pipe ends and 100 stayed behind.
    std::string script = "for n in 0 1 2 " + std::to_string(file) + " " + std::to_string(ends[0]) + " " + std::to_string(ends[1])
        + " 100; do [ -e /proc/self/fd/$n ] && printf '%s ' $n; done; echo";
    std::string output, error;
    EXPECT_EQ(RunShell(script, output, error), 0);
    EXPECT_EQ(output, "0 1 2 \n");
    // The same for a started program, which reports through a FIFO.
    TempDir dir;
    auto fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The FIFO's path arrives as $0, and the braces send the whole loop's output there. This has
    // to be an ASSERT: if nothing was started, the open below would wait forever for a writer.
    ASSERT_TRUE(StartProgram(kShell, { "-c", "{ " + script + "; } > \"$0\"", fifo.string() }));
    int reader = open(fifo.c_str(), O_RDONLY);
    std::string reported;
    char buffer[256];
    // Reading goes on until the child has closed its end, as one read may return only part of the
    // report.
    for (ssize_t got; (got = read(reader, buffer, sizeof buffer)) > 0;)
        reported.append(buffer, (size_t)got);
    close(reader);
    EXPECT_EQ(reported, "0 1 2 \n");
    close(file);
    close(ends[0]);
    close(ends[1]);
    close(high);
}

TEST(StartProgram, RunsOnInTheCallersFolderAndIsReaped)
{
    TempDir dir;
    auto fifo = dir / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    auto oldFolder = std::filesystem::current_path();
    // The script names the FIFO only as "fifo", so it reports at all only if the child runs in
    // this folder.
    std::filesystem::current_path(dir.Path());
    // The child waits for a line on the FIFO before it ends, so StartProgram has plainly
    // returned while it still runs.
    bool started = StartProgram(kShell, { "-c", "echo $$ $(pwd -P) $(readlink /proc/self/fd/0) > fifo; read line < fifo" });
    std::filesystem::current_path(oldFolder);
    ASSERT_TRUE(started);

    std::string reported;
    {
        // Opening blocks until the child opens the FIFO to write, so no sleep is needed. The line
        // holds its process number, folder and standard input.
        std::ifstream in(fifo);
        std::getline(in, reported);
    }
    pid_t child = (pid_t)std::atol(reported.c_str());
    ASSERT_GT(child, 0) << reported;
    EXPECT_EQ(reported, std::to_string(child) + " " + std::filesystem::canonical(dir.Path()).string() + " /dev/null");
    EXPECT_NE(ProcessState(child), 0); // still running
    {
        // This open waits in turn for the child's read, and the line then lets the script end.
        std::ofstream out(fifo);
        out << "go\n";
    }
    // It ends, and is reaped without anyone waiting for it.
    const auto deadline = WaitDeadline();
    // Unlike Ends, this waits for the entry in /proc to vanish altogether: a zombie would mean
    // that the child ended but nobody reaped it.
    while (ProcessState(child) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(ProcessState(child), 0);
    EXPECT_EQ(ZombieChildren(), 0);
}

TEST(StartProgram, MissingProgramIsNotStarted)
{
    TempDir dir;
    EXPECT_FALSE(StartProgram(dir / "missing", {}));
}
