/*
 * Runs a private PulseAudio server whose only output is a null sink and records what is played
 * into it, so tests can measure sound without hardware. Start spawns the server, waits for its
 * socket, then spawns parec, which writes 16-bit mono samples to a file that Recorded and
 * RecordedLength read while it grows. LoudStretch finds the sound in those samples, Cycles
 * measures its waves and MedianPitch turns them into a frequency. The rate of 22050 is written out
 * in the sink, the recorder and MedianPitch, and must stay the same in all three.
 */
#include "support/sound_server.h"
#include "support/wait_limit.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

extern char** environ;

namespace qm::test {

namespace {

// A program started in the background with its standard output and error into `output`, in
// this process's environment with HOME and XDG_RUNTIME_DIR set to `home`; its id.
pid_t Spawn(const std::vector<std::string>& arguments, const std::filesystem::path& output,
    const std::filesystem::path& home)
{
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        // The lengths include the "=", so a variable whose name merely begins with HOME is kept.
        if (std::strncmp(*e, "HOME=", 5) != 0 && std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0)
            variables.emplace_back(*e);
    }
    variables.push_back("HOME=" + home.string());
    variables.push_back("XDG_RUNTIME_DIR=" + home.string());
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added: output must be opened first for the errors to
    // join it.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Asks the process to end and waits for it without a time limit. The id becomes -1, so a second
// call does nothing.
void End(pid_t& pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;
}

// Looks every few milliseconds until `done`, up to the tests' wait limit.
template <typename Done>
bool WaitUntil(Done done)
{
    const auto end = WaitDeadline();
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}

bool SoundServer::Available()
{
    return std::filesystem::exists("/usr/bin/pulseaudio") && std::filesystem::exists("/usr/bin/parec");
}

bool SoundServer::Start(const std::filesystem::path& folder, std::string& error)
{
    std::filesystem::create_directories(folder);
    // The socket's path must fit a socket address (108 bytes), wherever the test's folder is.
    std::string shortFolder = (std::filesystem::temp_directory_path() / "qm-sound-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's in the string's own buffer, so the path is
    // valid only after this call.
    if (!mkdtemp(shortFolder.data())) {
        error = "no folder for the sound server's socket";
        return false;
    }
    m_socketFolder = shortFolder;
    m_socket = m_socketFolder / "native";
    m_log = folder / "server.log";
    // -n leaves out the default modules, so only the two named here are loaded, and the idle time
    // of -1 keeps the server up while no client is connected.
    m_server = Spawn({ "/usr/bin/pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
                         "--log-level=info", "--log-target=stderr", "-L", "module-null-sink sink_name=out rate=22050",
                         "-L", "module-native-protocol-unix socket=" + m_socket.string() + " auth-anonymous=1" },
        m_log, folder);
    // The socket's file appearing is the sign that the server can be reached. On failure nothing
    // is ended here; that is left to Stop.
    if (m_server <= 0 || !WaitUntil([&] { return std::filesystem::exists(m_socket); })) {
        error = "the sound server didn't start: see " + m_log.string();
        return false;
    }
    m_recording = folder / "recording.raw";
    // parec finds the server through PULSE_SERVER, given here on its command line.
    m_recorder = Spawn({ "/usr/bin/parec", "--server=" + Address(), "-d", "out.monitor", "--rate=22050",
                           "--channels=1", "--format=s16le", "--raw", "--latency-msec=10" },
        m_recording, folder);
    // Recording has begun once the sink's silence arrives.
    if (m_recorder <= 0 || !WaitUntil([&] {
            std::error_code ec;
            // 4410 bytes are 2205 samples, a tenth of a second.
            return std::filesystem::file_size(m_recording, ec) > 4410;
        })) {
        error = "the recording didn't begin";
        return false;
    }
    return true;
}

void SoundServer::Stop()
{
    // The recorder goes first, while its server still runs. Stop may be called again: End ignores
    // an id of -1, and the cleared folder isn't removed twice.
    End(m_recorder);
    End(m_server);
    if (!m_socketFolder.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_socketFolder, ec);
        m_socketFolder.clear();
    }
}

std::vector<std::int16_t> SoundServer::Recorded() const
{
    // In one read: the recording grows by 44 KB a second, and tests read it as they poll.
    std::ifstream in(m_recording, std::ios::binary | std::ios::ate);
    // Opened at its end, the file gives its size as the position. Half a sample at the end is
    // dropped: 4411 bytes give 2205 samples.
    const std::streamoff size = in ? std::streamoff(in.tellg()) : 0;
    std::vector<std::int16_t> samples(size > 0 ? size_t(size) / 2 : 0);
    if (!samples.empty() && !(in.seekg(0) && in.read(reinterpret_cast<char*>(samples.data()), std::streamsize(samples.size() * 2))))
        samples.resize(size_t(std::max<std::streamsize>(in.gcount(), 0)) / 2);
    return samples;
}

size_t SoundServer::RecordedLength() const
{
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(m_recording, error);
    return error ? 0 : size_t(size / 2);
}

std::pair<size_t, size_t> LoudStretch(const std::vector<std::int16_t>& samples, int threshold)
{
    // The size stands for "nothing loud yet". Quiet samples between loud ones belong to the
    // stretch: { 0, 500, 0, -600, 0 } with threshold 400 gives start 1 and length 3.
    size_t first = samples.size();
    size_t last = 0;
    for (size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(int(samples[i])) > threshold) {
            first = std::min(first, i);
            last = i;
        }
    }
    return first < samples.size() ? std::pair { first, last + 1 - first } : std::pair<size_t, size_t> { 0, 0 };
}

std::vector<size_t> Cycles(const std::vector<std::int16_t>& samples, size_t from, size_t to)
{
    std::vector<size_t> cycles;
    size_t last = 0;
    to = std::min(to, samples.size());
    for (size_t i = from + 1; i < to; ++i) {
        // A cycle runs from one rise through zero to the next: -5, 3, 4, -2, 6 rises at 1 and 4,
        // one cycle of 3. The first rise only sets `last`, where 0 can mean none because i starts
        // at 1 or later.
        if (samples[i - 1] <= 0 && samples[i] > 0) {
            if (last)
                cycles.push_back(i - last);
            last = i;
        }
    }
    return cycles;
}

double MedianPitch(std::vector<size_t> cycles)
{
    if (cycles.empty())
        return 0;
    // The median keeps a few odd cycles from shifting the pitch; a median of 50 samples gives
    // 22050 / 50 = 441 Hz. nth_element reorders the list, hence the copy taken as parameter.
    std::nth_element(cycles.begin(), cycles.begin() + long(cycles.size() / 2), cycles.end());
    return 22050.0 / double(cycles[cycles.size() / 2]);
}

}
