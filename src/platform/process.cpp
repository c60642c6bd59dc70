#include "platform/process.h"

// How RunProgram waits
//
//   RunProgram()
//     pipe2(O_CLOEXEC)                  read end non-blocking, write end for the child
//     Spawn()                           posix_spawn: own process group, stdout+stderr = pipe,
//                                       stdin = /dev/null, descriptors >= 3 closed, cwd = the
//                                       program's folder
//     pidfd_open(child)                 readable once the child has ended
//     loop: poll(pipe, pidfd, time left)
//       pipe readable  -> ReadChunk()   4 KiB at a time; kept while under the output limit
//       pidfd readable -> drain what is waiting, reap, return the exit code
//       time is up     -> SIGKILL to the whole process group, wait up to 2 s, reap
//
// The end of the pipe is not the end of the program: a grandchild may hold the write end
// open for as long as it likes, so RunProgram goes by the child's exit and reads only what is
// already waiting after it. Without pidfds (old kernels, some sandboxes) the loop falls back to
// waking every 50 ms to ask waitpid.
//
// Every child is reaped. StartProgram's children run on after it returns, so a detached thread
// waits for each of them; waiting by pid touches no other child of the process.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qm::platform {

namespace {

constexpr size_t kOutputLimit = 1048576; // bytes kept of a program's output
constexpr size_t kChunkSize = 4096;      // bytes read from the pipe at a time
constexpr int kFallbackWaitMs = 50;      // the wait between checks when there is no pidfd
constexpr int kAfterKillWaitMs = 2000;   // how long a stopped program is waited for

class Descriptor {
public:
    explicit Descriptor(int fd = -1)
        : fd(fd)
    {
    }
    ~Descriptor() { Close(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int Get() const { return fd; }
    void Close()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

private:
    int fd;
};

// The attribute and file-action objects of one posix_spawn call, destroyed on every path.
class SpawnSetup {
public:
    SpawnSetup()
    {
        actionsReady = ::posix_spawn_file_actions_init(&actions) == 0;
        attributesReady = ::posix_spawnattr_init(&attributes) == 0;
    }
    ~SpawnSetup()
    {
        if (actionsReady)
            ::posix_spawn_file_actions_destroy(&actions);
        if (attributesReady)
            ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool actionsReady = false;
    bool attributesReady = false;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

enum class Grouping {
    OwnProcessGroup, // so that a time-out can stop the program and everything it started
    OwnSession,      // runs on by itself, apart from our terminal and process group
};

struct SpawnRequest {
    ChildInput input = ChildInput::Null;
    Grouping grouping = Grouping::OwnProcessGroup;
    int outputFd = -1;                 // standard output and error; -1 keeps ours
    const char* workingFolder = nullptr; // nullptr keeps ours
    const std::vector<std::string>* withoutVariables = nullptr; // names the child doesn't get
};

// Our environment without the variables named in `names`; the pointers are into environ.
std::vector<char*> EnvironmentWithout(const std::vector<std::string>& names)
{
    std::vector<char*> kept;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text = *entry;
        const std::string_view name = text.substr(0, text.find('='));
        if (std::find(names.begin(), names.end(), name) == names.end())
            kept.push_back(*entry);
    }
    kept.push_back(nullptr);
    return kept;
}

// Starts the program; returns 0 or the errno that kept it from starting.
int Spawn(const std::filesystem::path& program, const std::vector<std::string>& arguments,
    const SpawnRequest& request, pid_t& pid)
{
    SpawnSetup setup;
    if (!setup.actionsReady || !setup.attributesReady)
        return ENOMEM;
    posix_spawn_file_actions_t* actions = &setup.actions;
    posix_spawnattr_t* attributes = &setup.attributes;

    int status = 0;
    auto step = [&status](int result) {
        if (status == 0)
            status = result;
    };
    // Output first: should the pipe have landed on descriptor 0 (ours was closed), it is
    // copied away before /dev/null takes that place.
    if (request.outputFd >= 0) {
        step(::posix_spawn_file_actions_adddup2(actions, request.outputFd, STDOUT_FILENO));
        step(::posix_spawn_file_actions_adddup2(actions, request.outputFd, STDERR_FILENO));
    }
    if (request.input == ChildInput::Null)
        step(::posix_spawn_file_actions_addopen(actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
    step(::posix_spawn_file_actions_addclosefrom_np(actions, STDERR_FILENO + 1));
    if (request.workingFolder)
        step(::posix_spawn_file_actions_addchdir_np(actions, request.workingFolder));

    // Signals we ignore or block would otherwise stay ignored or blocked in the child.
    sigset_t all, none;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    step(::posix_spawnattr_setsigdefault(attributes, &all));
    step(::posix_spawnattr_setsigmask(attributes, &none));
    short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
    if (request.grouping == Grouping::OwnSession) {
        flags |= POSIX_SPAWN_SETSID;
    } else {
        flags |= POSIX_SPAWN_SETPGROUP;
        step(::posix_spawnattr_setpgroup(attributes, 0));
    }
    step(::posix_spawnattr_setflags(attributes, flags));
    if (status != 0)
        return status;

    std::vector<char*> argv;
    argv.reserve(arguments.size() + 2);
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> environment;
    if (request.withoutVariables)
        environment = EnvironmentWithout(*request.withoutVariables);
    return ::posix_spawn(&pid, program.c_str(), actions, attributes, argv.data(),
        request.withoutVariables ? environment.data() : environ);
}

// A descriptor that becomes readable when the process ends; -1 where the kernel has none.
// (Called through syscall: the C library's header for it lacks C linkage under C++.)
int OpenPidFd(pid_t pid)
{
    return (int)::syscall(SYS_pidfd_open, pid, 0);
}

// Waits for the child without blocking the caller, so that it never lingers as a zombie.
void ReapInBackground(pid_t pid)
{
    auto reap = [pid] {
        int status;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    };
    try {
        std::thread(reap).detach();
    } catch (...) {
        // No thread to spare: the child is left to be reaped by init when we exit.
    }
}

int ExitCode(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

enum class ReadResult { Read, Empty, Closed };

// Reads one chunk of what is waiting; keeps it when the output is still under the limit.
ReadResult ReadChunk(int fd, std::string& output)
{
    char buffer[kChunkSize];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            // A chunk that starts below the limit is kept whole.
            if (output.size() < kOutputLimit)
                output.append(buffer, (size_t)got);
            return ReadResult::Read;
        }
        if (got == 0)
            return ReadResult::Closed;
        if (errno == EINTR)
            continue;
        // EAGAIN: nothing waiting. Any other error ends the reading just as the end does.
        return errno == EAGAIN ? ReadResult::Empty : ReadResult::Closed;
    }
}

// Reads what is waiting now, and no more than one pipe's worth, so that a grandchild that
// goes on writing can't hold us here.
void ReadWaiting(int fd, std::string& output)
{
    int capacity = ::fcntl(fd, F_GETPIPE_SZ);
    size_t budget = capacity > 0 ? (size_t)capacity : kOutputLimit;
    for (size_t done = 0; done < budget; done += kChunkSize) {
        if (ReadChunk(fd, output) != ReadResult::Read)
            return;
    }
}

// Asks, without blocking, whether the child has ended; reaps it when it has.
bool Reaped(pid_t pid, int& waitStatus)
{
    for (;;) {
        pid_t result = ::waitpid(pid, &waitStatus, WNOHANG);
        if (result == pid)
            return true;
        if (result < 0 && errno == EINTR)
            continue;
        // Not ended yet, or no longer ours to wait for (SIGCHLD ignored reaps by itself).
        return result < 0;
    }
}

bool WaitBlocking(pid_t pid, int& waitStatus)
{
    for (;;) {
        if (::waitpid(pid, &waitStatus, 0) == pid)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Waits up to `ms` for the child to end; reaps it when it does.
bool WaitFor(pid_t pid, int pidFd, int ms, int& waitStatus)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        if (pidFd < 0 && Reaped(pid, waitStatus))
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        if (pidFd >= 0) {
            pollfd entry { pidFd, POLLIN, 0 };
            int ready = ::poll(&entry, 1, (int)left);
            if (ready > 0)
                return WaitBlocking(pid, waitStatus);
            if (ready < 0 && errno != EINTR)
                pidFd = -1;
        } else {
            ::poll(nullptr, 0, (int)std::min<long long>(left, kFallbackWaitMs));
        }
    }
}

}

std::u16string QuoteArgument(std::u16string_view argument)
{
    if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string_view::npos)
        return std::u16string(argument);

    std::u16string quoted = u"\"";
    size_t backslashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a double quote.
        quoted.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
        quoted += c;
        backslashes = 0;
    }
    quoted.append(backslashes * 2, u'\\');
    quoted += u'"';
    return quoted;
}

int RunProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments,
    std::string& output, std::string& error, int timeoutMs, ChildInput input,
    const std::vector<std::string>& withoutVariables)
{
    output.clear();

    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        error = "The program couldn't be started.";
        return -1;
    }
    Descriptor readEnd(ends[0]);
    Descriptor writeEnd(ends[1]);
    // Only our end: the flag belongs to the open pipe, and the child's end must block.
    ::fcntl(readEnd.Get(), F_SETFL, ::fcntl(readEnd.Get(), F_GETFL) | O_NONBLOCK);

    // The child starts in the program's own folder, so a relative path must be made whole
    // first or it would be looked for from there.
    std::error_code ec;
    std::filesystem::path path = program.empty() ? program : std::filesystem::absolute(program, ec);
    if (ec)
        path = program;
    std::string folder = path.parent_path().string();

    SpawnRequest request;
    request.input = input;
    request.outputFd = writeEnd.Get();
    request.workingFolder = folder.empty() ? nullptr : folder.c_str();
    if (!withoutVariables.empty())
        request.withoutVariables = &withoutVariables;
    pid_t pid = -1;
    if (int status = Spawn(path, arguments, request, pid); status != 0) {
        error = "The program couldn't be started (error " + std::to_string(status) + ").";
        return -1;
    }
    writeEnd.Close();
    auto start = std::chrono::steady_clock::now();

    // Readable once the child has ended; the pid can't be reused before we reap it.
    Descriptor pidFd(OpenPidFd(pid));
    bool pipeOpen = true;
    int waitStatus = 0;
    for (;;) {
        if (pidFd.Get() < 0 && Reaped(pid, waitStatus))
            break;
        long long elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > timeoutMs) {
            // The whole process group, so that nothing the program started keeps running;
            // and the program itself, in case it left the group.
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            if (!WaitFor(pid, pidFd.Get(), kAfterKillWaitMs, waitStatus))
                ReapInBackground(pid);
            error = "The program took too long and was stopped.";
            return -1;
        }

        pollfd entries[2];
        nfds_t count = 0;
        int pipeIndex = -1, pidIndex = -1;
        if (pipeOpen) {
            pipeIndex = (int)count;
            entries[count++] = { readEnd.Get(), POLLIN, 0 };
        }
        if (pidFd.Get() >= 0) {
            pidIndex = (int)count;
            entries[count++] = { pidFd.Get(), POLLIN, 0 };
        }
        // One millisecond past the limit, so that waking at it finds "more than" true.
        long long wait = std::min<long long>((long long)timeoutMs - elapsed + 1, INT_MAX);
        if (pidFd.Get() < 0)
            wait = std::min<long long>(wait, kFallbackWaitMs);
        int ready = ::poll(entries, count, (int)wait);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            // poll itself failing leaves only the plain 50 ms checks.
            pidFd.Close();
            continue;
        }
        if (pipeIndex >= 0 && entries[pipeIndex].revents != 0) {
            if (ReadChunk(readEnd.Get(), output) == ReadResult::Closed)
                pipeOpen = false;
        }
        if (pidIndex >= 0 && entries[pidIndex].revents != 0) {
            if (!WaitBlocking(pid, waitStatus)) {
                error = "The program's exit code couldn't be read.";
                return -1;
            }
            break;
        }
    }

    if (pipeOpen)
        ReadWaiting(readEnd.Get(), output);
    return ExitCode(waitStatus);
}

bool StartProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments, ChildInput input)
{
    SpawnRequest request;
    request.input = input;
    request.grouping = Grouping::OwnSession;
    pid_t pid = -1;
    if (Spawn(program, arguments, request, pid) != 0)
        return false;
    ReapInBackground(pid);
    return true;
}

bool StartDetachedProgram(const std::filesystem::path& program, const std::vector<std::string>& arguments)
{
    Descriptor nullOutput(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (nullOutput.Get() < 0)
        return false;
    SpawnRequest request;
    request.input = ChildInput::Null;
    request.grouping = Grouping::OwnSession;
    request.outputFd = nullOutput.Get();
    pid_t pid = -1;
    if (Spawn(program, arguments, request, pid) != 0)
        return false;
    ReapInBackground(pid);
    return true;
}

int StartProgramAndWait(const std::filesystem::path& program, const std::vector<std::string>& arguments, int waitMs)
{
    SpawnRequest request;
    request.grouping = Grouping::OwnSession;
    pid_t pid = -1;
    if (Spawn(program, arguments, request, pid) != 0)
        return -1;
    Descriptor pidFd(OpenPidFd(pid));
    int waitStatus = 0;
    if (WaitFor(pid, pidFd.Get(), waitMs, waitStatus))
        return ExitCode(waitStatus);
    ReapInBackground(pid);
    return kStillRunning;
}

}
