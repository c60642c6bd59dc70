#pragma once
// A real sound server of the desktop's kind for a test: PulseAudio with a sink that plays into
// nothing at 22050 Hz, and parec recording what that sink plays, the independent check of what
// the program's player hands over. Its socket is in a folder of its own; PULSE_SERVER names it
// for this process or for a program the test starts.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qm::test {

class SoundServer {
public:
    SoundServer() = default;
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;
    ~SoundServer() { Stop(); }

    /// True when pulseaudio and parec are installed.
    [[nodiscard]] static bool Available();

    /// Starts the server and the recording in `folder` and waits until the recording has begun.
    /// False with the reason in `error`.
    bool Start(const std::filesystem::path& folder, std::string& error);
    /// Ends the recording and the server; nothing when none runs.
    void Stop();

    /// The value for PULSE_SERVER.
    [[nodiscard]] std::string Address() const { return "unix:" + m_socket.string(); }
    /// The server's log, which names each stream it is handed with its sample format.
    [[nodiscard]] std::filesystem::path Log() const { return m_log; }
    /// The recording so far: mono 16-bit samples at 22050 Hz.
    [[nodiscard]] std::vector<std::int16_t> Recorded() const;
    /// The number of samples recorded so far, without reading them: a test that polls it
    /// as the program runs doesn't slow down as the recording grows.
    [[nodiscard]] size_t RecordedLength() const;

private:
    std::filesystem::path m_socketFolder; // a short one under the temporary folder
    std::filesystem::path m_socket;
    std::filesystem::path m_recording;
    std::filesystem::path m_log;
    pid_t m_server = -1;
    pid_t m_recorder = -1;
};

/// The loud stretch of a recording: its first sample and length (0 when all is quiet).
std::pair<size_t, size_t> LoudStretch(const std::vector<std::int16_t>& samples, int threshold);

/// The lengths, in samples, of the cycles of the tones in `samples[from, to)`: the distances
/// between rises through zero. Silence a loaded server played where it fell behind has no
/// rises, so it makes one long cycle at most, which MedianPitch leaves out.
std::vector<size_t> Cycles(const std::vector<std::int16_t>& samples, size_t from, size_t to);

/// The pitch in Hz at 22050 samples a second of the median cycle; 0 without cycles.
double MedianPitch(std::vector<size_t> cycles);

}
