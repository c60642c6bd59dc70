// Starting and sitting idle, against a bare GLFW + Dear ImGui program (Debian's own example,
// bare_imgui), both run the same way in the same run: on a virtual X server of the benchmark's
// own (Xvfb, Mesa's software OpenGL), each frame either presents reported through the preloaded
// frame marker (frame_marker.c), which writes the frame's number, the process's CPU time and the
// clock down a pipe.
//
//   Start to first frame       from starting the program to its first frame presented: ours
//                              opens the demonstration school's writing screen (-demo)
//   Idle CPU per frame         once each draws at its idle rate (frames half a second apart),
//                              the process's CPU time over the next frames, per frame
//
// Every program starts in a data folder of its side's own, kept for the run. Before the rounds,
// each side runs once until it is idle, and so leaves in it what a day's session leaves (the
// settings, the fonts' cache): each start of the first comparison is the usual one, a teacher's
// start of the morning.
//
//   First start                the same, each run of either side in a new, empty data folder
//                              of its own: the first start after installing, with nothing kept

#include "against_reference.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Only ends a run that has already failed (a program that never draws).
constexpr int kGiveUpMs = 120000;
// Frames this far apart are idle ones: the busy frames of start-up come far quicker.
constexpr double kIdleGapSeconds = 0.4;
// Idle frames measured per run.
constexpr int kIdleFrames = 6;

struct FrameRecord {
    int64_t frames = 0;
    int64_t cpuNs = 0;
    int64_t clockNs = 0;
};

int64_t NowNs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int frameFd)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (const std::string& extra : extraEnv)
            replaced |= entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
        if (!replaced)
            env.push_back(entry);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argv, envp;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (frameFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, frameFd, 3);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void EndProcess(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// A private X server, gone with the benchmark.
class VirtualDisplay {
public:
    bool Start()
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return false;
        m_pid = Spawn({ "/usr/bin/Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24" },
            {}, fds[1]);
        ::close(fds[1]);
        std::string number;
        char c = 0;
        pollfd watch { fds[0], POLLIN, 0 };
        while (::poll(&watch, 1, kGiveUpMs) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        if (number.empty())
            return false;
        m_display = ":" + number;
        return true;
    }
    ~VirtualDisplay() { EndProcess(m_pid); }
    const std::string& Name() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

VirtualDisplay g_display;

struct Side {
    std::string name;
    std::vector<std::string> args;
    std::filesystem::path dataFolder;
};

// One run of a program: started with the frame marker, read frame by frame, killed at the end.
class Run {
public:
    explicit Run(const Side& side)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        m_readFd = fds[0];
        m_started = NowNs();
        m_pid = Spawn(side.args,
            { "DISPLAY=" + g_display.Name(), "LD_PRELOAD=" QM_BENCH_FRAME_MARKER, "QM_BENCH_FRAME_FD=3",
                "QM_DATA_DIR=" + side.dataFolder.string(), "XAUTHORITY=" },
            fds[1]);
        ::close(fds[1]);
    }
    ~Run()
    {
        EndProcess(m_pid);
        if (m_readFd >= 0)
            ::close(m_readFd);
    }
    int64_t Started() const { return m_started; }

    // The next frame's record; nothing when the program ended or drew nothing in time.
    std::optional<FrameRecord> Next()
    {
        if (m_pid <= 0)
            return std::nullopt;
        FrameRecord record;
        size_t got = 0;
        char* bytes = reinterpret_cast<char*>(&record);
        while (got < sizeof record) {
            pollfd watch { m_readFd, POLLIN, 0 };
            if (::poll(&watch, 1, kGiveUpMs) != 1)
                return std::nullopt;
            ssize_t n = ::read(m_readFd, bytes + got, sizeof record - got);
            if (n <= 0)
                return std::nullopt;
            got += (size_t)n;
        }
        return record;
    }

private:
    pid_t m_pid = -1;
    int m_readFd = -1;
    int64_t m_started = 0;
};

double FirstFrameSeconds(const Side& side)
{
    Run run(side);
    std::optional<FrameRecord> first = run.Next();
    if (!first)
        return -1;
    return (double)(first->clockNs - run.Started()) / 1e9;
}

// The same, in a new data folder that is gone again afterwards.
double FirstStartSeconds(const Side& side)
{
    static int count = 0;
    Side first = side;
    first.dataFolder = side.dataFolder.parent_path() / (side.name + "-first-" + std::to_string(++count));
    std::filesystem::create_directories(first.dataFolder);
    const double seconds = FirstFrameSeconds(first);
    std::error_code ec;
    std::filesystem::remove_all(first.dataFolder, ec);
    return seconds;
}

// Reads frames until the program is idle, three frames in a row at the idle rate (start-up's
// animations and the answers of its workers, downloads and the desktop's look, may draw a few
// frames after a pause); the last of them, nothing when it ended or drew nothing.
std::optional<FrameRecord> WaitUntilIdle(Run& run)
{
    std::optional<FrameRecord> last = run.Next();
    for (int idleGaps = 0; last && idleGaps < 3;) {
        std::optional<FrameRecord> next = run.Next();
        if (!next)
            return std::nullopt;
        idleGaps = (double)(next->clockNs - last->clockNs) / 1e9 >= kIdleGapSeconds ? idleGaps + 1 : 0;
        last = next;
    }
    return last;
}

// A session that starts and sits idle, leaving in the data folder what a session leaves.
bool LeaveASession(const Side& side)
{
    Run run(side);
    return WaitUntilIdle(run).has_value();
}

// CPU seconds per frame once idle; the frame rate it was measured at goes to `framesPerSecond`.
double IdleCpuPerFrame(const Side& side, double& framesPerSecond)
{
    Run run(side);
    std::optional<FrameRecord> last = WaitUntilIdle(run);
    if (!last)
        return -1;
    FrameRecord start = *last;
    for (int i = 0; i < kIdleFrames; ++i) {
        last = run.Next();
        if (!last)
            return -1;
    }
    double frames = (double)(last->frames - start.frames);
    framesPerSecond = frames / ((double)(last->clockNs - start.clockNs) / 1e9);
    return (double)(last->cpuNs - start.cpuNs) / 1e9 / frames;
}

}

int main(int argc, char** argv)
{
    if (!g_display.Start()) {
        std::fprintf(stderr, "bench_start_up: Xvfb didn't start\n");
        return 1;
    }
    std::filesystem::path scratch = std::filesystem::temp_directory_path() / ("qm-start-up-bench-" + std::to_string(::getpid()));
    // QM_BENCH_SLATEWISE measures another build of the program (an earlier one, say).
    const char* program = std::getenv("QM_BENCH_SLATEWISE");
    Side ours { "ours", { program && program[0] ? program : QM_SLATEWISE_EXE, "-demo" }, scratch / "ours" };
    Side bare { "bare", { QM_BARE_IMGUI_EXE }, scratch / "bare" };
    std::filesystem::create_directories(ours.dataFolder);
    std::filesystem::create_directories(bare.dataFolder);

    if (!LeaveASession(ours) || !LeaveASession(bare)) {
        std::fprintf(stderr, "bench_start_up: a program didn't start\n");
        return 1;
    }

    qm::bench::Comparison start;
    start.name = "Start to first frame/demonstration school";
    start.reference = "a bare GLFW + Dear ImGui program";
    start.minRounds = 12;
    start.minSeconds = 0;
    qm::bench::CompareMeasured(start, [&] { return FirstFrameSeconds(ours); }, [&] { return FirstFrameSeconds(bare); });

    qm::bench::Comparison firstStart;
    firstStart.name = "Start to first frame/demonstration school, first start";
    firstStart.reference = start.reference;
    firstStart.minRounds = 8;
    firstStart.minSeconds = 0;
    qm::bench::CompareMeasured(firstStart, [&] { return FirstStartSeconds(ours); }, [&] { return FirstStartSeconds(bare); });

    // Both rates are printed, so a ratio taken at different frame rates shows.
    static double oursRate = 0, bareRate = 0;
    qm::bench::Comparison idle;
    idle.name = "Idle CPU per frame/writing screen";
    idle.reference = "a bare GLFW + Dear ImGui program";
    idle.minRounds = 4;
    idle.minSeconds = 0;
    qm::bench::CompareMeasured(idle, [&] { return IdleCpuPerFrame(ours, oursRate); },
        [&] { return IdleCpuPerFrame(bare, bareRate); });

    int code = qm::bench::RunComparisons(argc, argv);
    std::printf("Idle frame rates: ours %.2f frames/s, the bare program's %.2f frames/s\n", oursRate, bareRate);
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
    return code;
}
