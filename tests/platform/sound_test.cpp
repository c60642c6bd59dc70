// Tones made in memory, and the player: it never holds up its caller, is silent without a
// sound server, doesn't wait on a sound server that doesn't answer, and, where a real sound
// server can be started, plays what it is given, stops a sound for a newer one and stops it
// when told.

#include "platform/sound.h"
#include "support/run_tool.h"
#include "support/sound_server.h"
#include "support/wait_limit.h"
#include "voice/tone.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace qm;
using Clock = std::chrono::steady_clock;
using test::Cycles;
using test::LoudStretch;
using test::MedianPitch;

double Milliseconds(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

TEST(Tone, IsASineAtItsPitchAndLoudnessWithShortFades)
{
    const audio::Wave wave = audio::Tone(2000, 100, 0.25);
    EXPECT_EQ(wave.rate, 22050);
    ASSERT_EQ(wave.samples.size(), 2205u);

    // Silent at the start and near it at the end, full loudness in the middle.
    EXPECT_EQ(wave.samples.front(), 0);
    EXPECT_LE(std::abs(int(wave.samples.back())), 0.25 * 32767 / 176 + 1);
    int peak = 0;
    for (std::int16_t s : wave.samples)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_NEAR(peak, 0.25 * 32767, 0.25 * 32767 * 0.02);

    // 2000 Hz: 200 cycles in 100 ms, so 400 changes of sign give or take one.
    int crossings = 0;
    for (size_t i = 200; i + 1 < wave.samples.size() - 200; ++i)
        crossings += (wave.samples[i] < 0) != (wave.samples[i + 1] < 0);
    EXPECT_NEAR(crossings, 400 * (2205.0 - 400) / 2205, 3);
}

TEST(Tone, EverySampleIsTheFormulasAsPythonWorksItOut)
{
    // The 176-sample fades, the fade-in first in a tone too short for both, the fraction
    // dropped towards zero: worked out again by Python from the same numbers.
    const char* script = R"(
import math, sys
f, ms, loud = float(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3])
n = int(ms * 22050 / 1000)
out = []
for i in range(n):
    e = i / 176 if i <= 175 else ((n - i) / 176 if n - i <= 175 else 1.0)
    out.append(str(int(loud * 32767 * e * math.sin(i * 6.28318530717958 * f / 22050))))
print(" ".join(out))
)";
    struct Case {
        double frequency, ms, loudness;
    } cases[] = { { 2000, 100, 0.25 }, { 440, 10, 1 }, { 1000, 16, 0.5 }, { 300, 0.04, 1 } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        const test::ToolResult python = test::RunPython(script,
            { std::to_string(c.frequency), std::to_string(c.ms), std::to_string(c.loudness) });
        ASSERT_EQ(python.exitCode, 0) << python.output;
        std::string ours;
        for (std::int16_t s : audio::Tone(c.frequency, c.ms, c.loudness).samples)
            ours += (ours.empty() ? "" : " ") + std::to_string(s);
        EXPECT_EQ(ours + "\n", python.output);
    }
}

TEST(Tone, OutOfRangeArgumentsGiveAQuietOrEmptyTone)
{
    struct Case {
        double pitch, length, loudness;
        size_t samples;
        int peakAtMost;
    } cases[] = {
        { 440, 0, 1, 0, 0 },
        { 440, -5, 1, 0, 0 },
        { 440, NAN, 1, 0, 0 },
        { 440, 10, -1, 220, 0 },
        { 440, 10, 7, 220, 32767 },
        { 440, 1e12, 0.5, size_t(22050) * 60, 16384 },
        { NAN, 10, 1, 220, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const audio::Wave wave = audio::Tone(c.pitch, c.length, c.loudness);
        EXPECT_EQ(wave.samples.size(), c.samples);
        for (std::int16_t s : wave.samples)
            ASSERT_LE(std::abs(int(s)), c.peakAtMost);
    }
}

class Player : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("PULSE_SERVER"); }
};

TEST_F(Player, IsSilentAndQuickWithoutASoundServer)
{
    const std::string socket = (std::filesystem::temp_directory_path() / "qm-no-sound-server").string();
    std::filesystem::remove(socket);
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    const audio::Wave wave = audio::Tone(2000, 100, 0.25);
    const auto start = Clock::now();
    for (int i = 0; i < 20; ++i)
        platform::PlayWave(wave);
    EXPECT_LT(Milliseconds(start), 100);
    ASSERT_TRUE(platform::WaitSoundIdle(test::kWaitLimitMs));
    EXPECT_EQ(platform::LastSoundOutcome(), "no sound server");
}

TEST_F(Player, DoesNotHoldUpTheCallerWhileTheSoundServerKeepsItWaiting)
{
    // A sound server that takes the connection and never answers.
    const std::string path
        = (std::filesystem::temp_directory_path() / ("qm-silent-server-" + std::to_string(getpid()))).string();
    std::filesystem::remove(path);
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    setenv("PULSE_SERVER", ("unix:" + path).c_str(), 1);

    const audio::Wave wave = audio::Tone(1000, 50, 0.5);
    auto start = Clock::now();
    platform::PlayWave(wave);
    EXPECT_LT(Milliseconds(start), 100);
    const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(connection, 0);

    // The player's thread waits on the server; further waves are only queued.
    start = Clock::now();
    for (int i = 0; i < 10; ++i)
        platform::PlayWave(wave);
    EXPECT_LT(Milliseconds(start), 100);
    EXPECT_FALSE(platform::WaitSoundIdle(50));

    // The server goes away: the waiting wave fails and the last one finds no server.
    close(connection);
    close(listener);
    std::filesystem::remove(path);
    ASSERT_TRUE(platform::WaitSoundIdle(test::kWaitLimitMs));
    EXPECT_EQ(platform::LastSoundOutcome(), "no sound server");
}


// Waits up to the tests' wait limit for `done`, looking every few milliseconds.
bool WaitUntil(const std::function<bool()>& done)
{
    const auto end = test::WaitDeadline();
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A real sound server of the desktop's kind, with a sink that plays into nothing, and a
// recording of what the sink plays: the independent check of what the player sends.
class RealSoundServer : public Player {
protected:
    void SetUp() override
    {
        if (!test::SoundServer::Available())
            GTEST_SKIP() << "no sound server here (pulseaudio and parec)";
        folder = std::filesystem::temp_directory_path() / ("qm-sound-" + std::to_string(getpid()));
        std::filesystem::remove_all(folder);
        for (const char* name : { "HOME", "XDG_RUNTIME_DIR" }) {
            const char* value = std::getenv(name);
            kept.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        std::string error;
        ASSERT_TRUE(server.Start(folder, error)) << error;
        setenv("HOME", folder.c_str(), 1);
        setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
        setenv("PULSE_SERVER", server.Address().c_str(), 1);
    }
    void TearDown() override
    {
        server.Stop();
        for (const auto& [name, value] : kept) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        Player::TearDown();
        if (!HasFailure() && !folder.empty())
            std::filesystem::remove_all(folder);
    }
    // The recording so far.
    std::vector<std::int16_t> Recorded() { return server.Recorded(); }

    std::filesystem::path folder;
    test::SoundServer server;
    std::vector<std::pair<std::string, std::optional<std::string>>> kept; // the environment before
};

TEST_F(RealSoundServer, TheToneIsPlayedAsMade)
{
    // What the player controls is what it hands the server: every sample of the wave (it
    // reports "played" only once all were written and drained), as 16-bit samples of the
    // wave's channels at the wave's rate, which the server names as it takes the stream.
    const audio::Wave tone = audio::Tone(1000, 300, 0.5);
    platform::PlayWave(tone);
    ASSERT_TRUE(platform::WaitSoundIdle(test::kWaitLimitMs));
    EXPECT_EQ(platform::LastSoundOutcome(), "played");
    // The player's own record of it says as much, and when.
    const std::vector<platform::HandedSound> handed = platform::HandedSounds();
    ASSERT_FALSE(handed.empty());
    EXPECT_EQ(handed.back().samples, tone.samples.size());
    EXPECT_EQ(handed.back().rate, tone.rate);
    EXPECT_EQ(handed.back().written, tone.samples.size());
    EXPECT_EQ(handed.back().outcome, "played");
    EXPECT_GT(handed.back().begun, 0);
    EXPECT_GE(handed.back().ended, handed.back().begun);
    const std::string stream = "\"Sound\" on out with sample spec s16le 1ch " + std::to_string(tone.rate) + "Hz";
    EXPECT_TRUE(WaitUntil([&] {
        std::ifstream in(server.Log());
        return std::string(std::istreambuf_iterator<char>(in), {}).find(stream) != std::string::npos;
    })) << "no stream " << stream << " in " << server.Log();
    // The recording shows that the tone arrived, as loud as it was made, at its pitch, and no
    // more of it than was made. How long it took is the sound server's: a loaded one plays
    // silence wherever it fell behind, which the pitch (a median of its cycles) leaves out.
    std::vector<std::int16_t> samples;
    ASSERT_TRUE(WaitUntil([&] {
        samples = Recorded();
        const auto [first, length] = LoudStretch(samples, 4000);
        return length > 0 && first + length + 2205 < samples.size();
    }));
    const auto [first, length] = LoudStretch(samples, 4000);
    int peak = 0;
    for (size_t i = first; i < first + length; ++i)
        peak = std::max(peak, std::abs(int(samples[i])));
    EXPECT_NEAR(peak, 16384, 1600);
    // 1000 Hz is a cycle of 22.05 samples; 300 ms of it is 300 cycles.
    const std::vector<size_t> cycles = Cycles(samples, first, first + length);
    EXPECT_NEAR(MedianPitch(cycles), 1000, 50);
    EXPECT_LE(cycles.size(), 300u);
    EXPECT_GE(cycles.size(), 150u);
}

TEST_F(RealSoundServer, ANewSoundStopsTheOnePlaying)
{
    platform::PlayWave(audio::Tone(500, 4000, 0.5));
    // Once the long tone is heard, a short one takes its place.
    ASSERT_TRUE(WaitUntil([&] { return LoudStretch(Recorded(), 4000).second > 0; }));
    platform::PlayWave(audio::Tone(2000, 100, 0.5));
    ASSERT_TRUE(platform::WaitSoundIdle(test::kWaitLimitMs));
    EXPECT_EQ(platform::LastSoundOutcome(), "played");
    std::vector<std::int16_t> samples;
    ASSERT_TRUE(WaitUntil([&] {
        samples = Recorded();
        const auto [first, length] = LoudStretch(samples, 4000);
        return length > 0 && first + length + 2205 < samples.size();
    }));
    // Far less than the long tone's four seconds were heard.
    EXPECT_LT(LoudStretch(samples, 4000).second, size_t(22050));
    // And the short tone was heard last.
    const auto [first, length] = LoudStretch(samples, 4000);
    const std::vector<size_t> cycles = Cycles(samples, first + length - 1102, first + length);
    EXPECT_NEAR(MedianPitch(cycles), 2000, 150);
}

TEST_F(RealSoundServer, OnlyTheSecondOfTwoWavesInARowIsHeard)
{
    // The first, low and long, is replaced before the player's thread has written more than a
    // piece of it, if any: the recording is the second's, high and short.
    platform::PlayWave(audio::Tone(500, 3000, 0.5));
    const audio::Wave second = audio::Tone(2000, 300, 0.5);
    platform::PlayWave(second);
    ASSERT_TRUE(platform::WaitSoundIdle(test::kWaitLimitMs));
    EXPECT_EQ(platform::LastSoundOutcome(), "played");
    // The record: the first dropped before it began, or stopped part-way; the second handed
    // over whole.
    const std::vector<platform::HandedSound> handed = platform::HandedSounds();
    ASSERT_GE(handed.size(), 2u);
    const platform::HandedSound& replaced = handed[handed.size() - 2];
    EXPECT_TRUE(replaced.outcome == "dropped" || replaced.outcome == "stopped") << replaced.outcome;
    EXPECT_LT(replaced.written, replaced.samples);
    EXPECT_EQ(handed.back().serial, replaced.serial + 1);
    EXPECT_EQ(handed.back().written, second.samples.size());
    EXPECT_EQ(handed.back().outcome, "played");
    std::vector<std::int16_t> samples;
    ASSERT_TRUE(WaitUntil([&] {
        samples = Recorded();
        const auto [first, length] = LoudStretch(samples, 4000);
        return length > 0 && first + length + 2205 < samples.size();
    }));
    const auto [first, length] = LoudStretch(samples, 4000);
    size_t low = 0;
    size_t high = 0;
    for (size_t cycle : Cycles(samples, first, first + length)) {
        low += cycle >= 40 && cycle <= 48;  // 500 Hz: 44.1 samples
        high += cycle >= 10 && cycle <= 12; // 2000 Hz: 11.025 samples
    }
    EXPECT_GE(high, 300u);
    // At most the first's two pieces of 10 ms: 10 of its cycles.
    EXPECT_LE(low, 10u);
}

TEST_F(RealSoundServer, AWaveIsUnfinishedUntilItHasBeenPlayedOrReplaced)
{
    // A long tone is unfinished while it plays; a second given meanwhile is, until its end,
    // and the first no longer is once the second took its place.
    const std::uint64_t first = platform::PlayWave(audio::Tone(500, 60000, 0.5));
    EXPECT_TRUE(platform::SoundUnfinished(first));
    ASSERT_TRUE(WaitUntil([&] { return LoudStretch(Recorded(), 4000).second > 0; }));
    EXPECT_TRUE(platform::SoundUnfinished(first));
    const std::uint64_t second = platform::PlayWave(audio::Tone(2000, 200, 0.5));
    EXPECT_EQ(second, first + 1);
    EXPECT_TRUE(platform::SoundUnfinished(second));
    ASSERT_TRUE(platform::WaitSoundIdle(test::kWaitLimitMs));
    EXPECT_FALSE(platform::SoundUnfinished(first));
    EXPECT_FALSE(platform::SoundUnfinished(second));
    EXPECT_FALSE(platform::SoundUnfinished(0));
    const std::vector<platform::HandedSound> handed = platform::HandedSounds();
    ASSERT_GE(handed.size(), 2u);
    EXPECT_EQ(handed[handed.size() - 2].outcome, "stopped");
    EXPECT_EQ(handed.back().outcome, "played");
}

TEST_F(RealSoundServer, StopSoundLeavesSilence)
{
    // Nothing playing: nothing to stop.
    platform::StopSound();
    ASSERT_TRUE(platform::WaitSoundIdle(test::kWaitLimitMs));

    // A minute's tone, stopped once it is heard: the player is idle at once, and the recording
    // goes quiet and stays so, a second of silence after far less than the minute.
    platform::PlayWave(audio::Tone(1000, 60000, 0.5));
    ASSERT_TRUE(WaitUntil([&] { return LoudStretch(Recorded(), 4000).second > 0; }));
    platform::StopSound();
    ASSERT_TRUE(platform::WaitSoundIdle(test::kWaitLimitMs));
    EXPECT_EQ(platform::LastSoundOutcome(), "stopped");
    std::vector<std::int16_t> samples;
    ASSERT_TRUE(WaitUntil([&] {
        samples = Recorded();
        const auto [first, length] = LoudStretch(samples, 4000);
        return length > 0 && first + length + 22050 < samples.size();
    }));
    EXPECT_LT(LoudStretch(samples, 4000).second, size_t(22050) * 20);
}

TEST_F(Player, TwoThreadsPlayingAndStoppingLeaveItIdle)
{
    // Run also under ThreadSanitizer (build/tsan): PlayWave and StopSound from two threads at
    // once, with no sound server to reach, end with the player idle.
    const std::string socket = (std::filesystem::temp_directory_path() / "qm-no-sound-server").string();
    std::filesystem::remove(socket);
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    const audio::Wave wave = audio::Tone(1000, 20, 0.5);
    auto work = [&](bool stopToo) {
        for (int i = 0; i < 200; ++i) {
            platform::PlayWave(wave);
            if (stopToo || i % 3 == 0)
                platform::StopSound();
        }
    };
    std::thread first(work, true);
    std::thread second(work, false);
    first.join();
    second.join();
    platform::StopSound();
    ASSERT_TRUE(platform::WaitSoundIdle(test::kWaitLimitMs));
    const std::string outcome = platform::LastSoundOutcome();
    EXPECT_TRUE(outcome == "stopped" || outcome == "no sound server") << outcome;
}

}
