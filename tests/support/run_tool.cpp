/*
 * Runs an outside program to its end, feeding its input and collecting its output through pipes.
 * RunTool spawns the program with the environment ChildEnvironment prepares, serves the pipes from
 * one poll loop until the output ends, and then waits for the exit code. RunPython adds the
 * interpreter to that, and PythonMap uses RunPython to put many inputs through one process. When
 * the program can't be started, the result comes back with its initial values.
 */
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cstdint>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this.
extern char** environ;

namespace qm::test {

// Copies this process's environment, taking the library named by QM_DISPLAY_PRELOAD out of
// LD_PRELOAD unless some argument starts with the build folder. Every argument is looked at, not
// just the first, so a built program started through a wrapper such as timeout keeps the library.
// With /d.so as the driver, "LD_PRELOAD=/a.so:/d.so /b.so" becomes "LD_PRELOAD=/a.so:/b.so".
ChildEnvironment::ChildEnvironment(const std::vector<std::string>& args)
{
    const char* driver = std::getenv("QM_DISPLAY_PRELOAD");
    const std::string built = QM_BINARY_DIR "/";
    const bool ours = std::any_of(args.begin(), args.end(), [&](const std::string& arg) { return arg.rfind(built, 0) == 0; });
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        if (driver && driver[0] && !ours && text.rfind("LD_PRELOAD=", 0) == 0) {
            // The list is split on colons (and blanks, as the loader does); only the driver goes.
            std::string kept;
            size_t start = std::strlen("LD_PRELOAD=");
            while (start <= text.size()) {
                size_t end = text.find_first_of(": ", start);
                if (end == std::string::npos)
                    end = text.size();
                const std::string item = text.substr(start, end - start);
                if (!item.empty() && item != driver)
                    kept += (kept.empty() ? "" : ":") + item;
                // After the last item `end` is the text's size, so this steps past it and ends the
                // loop.
                start = end + 1;
            }
            // With nothing left in the list, the variable is dropped instead of being passed on
            // empty.
            if (kept.empty())
                continue;
            text = "LD_PRELOAD=" + kept;
        }
        m_entries.push_back(std::move(text));
    }
    // Pointers are taken only once m_entries is complete: growing the vector moves its strings,
    // and a short string keeps its characters inside the object, so earlier pointers would dangle.
    for (std::string& entry : m_entries)
        m_pointers.push_back(entry.data());
    m_pointers.push_back(nullptr);
}

ToolResult RunTool(const std::vector<std::string>& args, const std::string& input)
{
    return RunTool(args, input, ToolOptions {});
}

ToolResult RunTool(const std::vector<std::string>& args, const std::string& input, const ToolOptions& options)
{
    ToolResult result;
    if (args.empty())
        return result;
    std::vector<char*> argv;
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    // The child's ends are [0] of toChild and [1] of the others; ours the opposite.
    int toChild[2] = { -1, -1 }, fromChild[2] = { -1, -1 }, errorsFromChild[2] = { -1, -1 };
    // Skips ends that are -1 and marks those it closes, so it can run at any stage without closing
    // a descriptor twice.
    auto closeAll = [&] {
        for (int* pipe : { toChild, fromChild, errorsFromChild }) {
            for (int i = 0; i < 2; ++i) {
                if (pipe[i] >= 0)
                    close(pipe[i]);
                pipe[i] = -1;
            }
        }
    };
    // O_CLOEXEC keeps our ends out of the child. If it inherited the writing end of its own input,
    // it would never see that input end. The copies dup2 makes as 0, 1 and 2 stay open in it.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0
        || (options.errorsApart && pipe2(errorsFromChild, O_CLOEXEC) != 0)) {
        closeAll();
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    // Unless errors are kept apart, they share the output's pipe and arrive mixed with it in the
    // order written.
    posix_spawn_file_actions_adddup2(&actions, options.errorsApart ? errorsFromChild[1] : fromChild[1], 2);
    if (!options.folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.folder.c_str());
    pid_t pid = 0;
    ChildEnvironment environment(args);
    int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environment.Get());
    posix_spawn_file_actions_destroy(&actions);
    // Our copies of the child's ends must go: while we held a writing end, reading would never
    // reach the end of the output and the loop below would not finish.
    for (int* childEnd : { &toChild[0], &fromChild[1], &errorsFromChild[1] }) {
        if (*childEnd >= 0)
            close(*childEnd);
        *childEnd = -1;
    }
    if (started != 0) {
        closeAll();
        return result;
    }

    // Feed the input and collect the output together, so neither side can fill a pipe and stall.
    size_t fed = 0;
    // Closing at once lets a tool that reads its input see the end straight away.
    if (input.empty()) {
        close(toChild[1]);
        toChild[1] = -1;
    } else {
        // A blocking write could stall here on a full pipe while the child waits for us to read
        // its output.
        fcntl(toChild[1], F_SETFL, O_NONBLOCK);
    }
    // `fd` is a reference, so setting it to -1 also changes the pipe array that the loop's
    // condition tests.
    struct Reader {
        int& fd;
        std::string& text;
    };
    Reader readers[2] = { { fromChild[0], result.output }, { errorsFromChild[0], result.errors } };
    char buffer[65536];
    // Runs until the output pipes are finished, whether or not all the input was taken.
    while (fromChild[0] >= 0 || errorsFromChild[0] >= 0) {
        // poll passes over negative descriptors and reports no events for them, so closed pipes
        // can keep their places.
        pollfd fds[3] = { { fromChild[0], POLLIN, 0 }, { errorsFromChild[0], POLLIN, 0 }, { toChild[1], POLLOUT, 0 } };
        if (poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (toChild[1] >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t n = write(toChild[1], input.data() + fed, input.size() - fed);
            if (n > 0)
                fed += size_t(n);
            // Any other write error counts the input as fully fed, so the pipe is closed below and
            // the output is still collected.
            if (n < 0 && errno != EAGAIN && errno != EINTR)
                fed = input.size();
            if (fed == input.size()) {
                close(toChild[1]);
                toChild[1] = -1;
            }
        }
        for (int i = 0; i < 2; ++i) {
            if (readers[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t n = read(readers[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                close(readers[i].fd);
                readers[i].fd = -1;
                continue;
            }
            readers[i].text.append(buffer, size_t(n));
        }
    }
    // Comes before the wait, so that a tool still reading its input gets the end of it instead of
    // keeping waitpid waiting.
    closeAll();
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal has no exit code, and the result keeps its initial one.
    if (WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

ToolResult RunPython(const std::string& script, const std::vector<std::string>& args, const std::string& input)
{
    // -I makes Python ignore its environment variables and the user's own packages. With -c,
    // `args` start at sys.argv[1].
    std::vector<std::string> all = { kPython, "-I", "-c", script };
    all.insert(all.end(), args.begin(), args.end());
    return RunTool(all, input);
}

// `expression` is evaluated once for each input, which it sees as the bytes `data`, and must give
// bytes. The input "ab" travels as 00 00 00 02 61 62.
std::vector<std::string> PythonMap(const std::string& imports, const std::string& expression, const std::vector<std::string>& inputs)
{
    // Inputs and outputs travel through files as 4-byte big-endian lengths followed by the bytes.
    TempDir dir;
    std::string inPath = (dir / "in").string(), outPath = (dir / "out").string();
    {
        // The block closes the file, and so flushes it, before Python opens it.
        std::ofstream in(inPath, std::ios::binary);
        for (const auto& input : inputs) {
            uint32_t n = uint32_t(input.size());
            char length[4] = { char(n >> 24), char(n >> 16), char(n >> 8), char(n) };
            in.write(length, 4);
            in.write(input.data(), std::streamsize(input.size()));
        }
    }
    std::string script = "import sys, struct" + (imports.empty() ? "" : ", " + imports) + "\n"
        "src = open(sys.argv[1], 'rb').read()\n"
        "out = open(sys.argv[2], 'wb')\n"
        "i = 0\n"
        "while i < len(src):\n"
        "    n = struct.unpack('>I', src[i:i + 4])[0]\n"
        "    data = src[i + 4:i + 4 + n]\n"
        "    i += 4 + n\n"
        "    r = " + expression + "\n"
        "    out.write(struct.pack('>I', len(r)) + r)\n";
    ToolResult run = RunPython(script, { inPath, outPath });
    EXPECT_EQ(run.exitCode, 0) << run.output;

    std::ifstream out(outPath, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    std::vector<std::string> results;
    // The condition makes sure four length bytes are there to read. A first result of 2 bytes
    // moves `i` from 0 to 6. If the script failed part way, there can be fewer results than
    // inputs.
    for (size_t i = 0; i + 4 <= all.size();) {
        auto b = (const unsigned char*)all.data() + i;
        size_t n = (size_t(b[0]) << 24) | (size_t(b[1]) << 16) | (size_t(b[2]) << 8) | b[3];
        results.push_back(all.substr(i + 4, n));
        i += 4 + n;
    }
    return results;
}

}
