// Tones made in memory, and the player: it never holds up its caller, is silent without a
// sound server, and doesn't wait on a sound server that doesn't answer.

#include "platform/sound.h"
#include "voice/tone.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace qm;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

TEST(Tone, IsASineAtItsPitchAndLoudnessWithShortFades)
{
    const audio::Wave wave = audio::Tone(2000, 100, 0.25);
    EXPECT_EQ(wave.sampleRate, 22050);
    EXPECT_EQ(wave.channels, 1);
    ASSERT_EQ(wave.samples.size(), 2205u);

    // Silent at both ends, full loudness in the middle.
    EXPECT_EQ(wave.samples.front(), 0);
    EXPECT_EQ(wave.samples.back(), 0);
    int peak = 0;
    for (std::int16_t s : wave.samples)
        peak = std::max(peak, std::abs(int(s)));
    EXPECT_NEAR(peak, 0.25 * 32767, 0.25 * 32767 * 0.02);
    const auto louder = [&](size_t from, size_t to) {
        int most = 0;
        for (size_t i = from; i < to; ++i)
            most = std::max(most, std::abs(int(wave.samples[i])));
        return most;
    };
    EXPECT_LT(louder(0, 20), peak / 2);       // fading in over the first milliseconds
    EXPECT_LT(louder(2185, 2205), peak / 2);  // and out
    EXPECT_GT(louder(1000, 1100), peak * 9 / 10);

    // 2000 Hz: 200 cycles in 100 ms, so 400 changes of sign give or take one.
    int crossings = 0;
    for (size_t i = 200; i + 1 < wave.samples.size() - 200; ++i)
        crossings += (wave.samples[i] < 0) != (wave.samples[i + 1] < 0);
    EXPECT_NEAR(crossings, 400 * (2205.0 - 400) / 2205, 3);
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
        { 440, 10, -1, 221, 0 },
        { 440, 10, 7, 221, 32767 },
        { 440, 1e12, 0.5, size_t(22050) * 60, 16384 },
        { NAN, 10, 1, 221, 0 },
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
    ASSERT_TRUE(platform::WaitSoundIdle(10000));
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
    ASSERT_TRUE(platform::WaitSoundIdle(10000));
    EXPECT_EQ(platform::LastSoundOutcome(), "no sound server");
}

}
