// The computer's own voices and WAV clips: speaking a 25-word caption into memory, against
// espeak-ng's command line writing the same text and voice to a WAV file (no slower), and
// reading a one-minute clip and resampling it to the video writer's 48 kHz (under 10 ms).

#include "against_reference.h"
#include "foundation/wave.h"
#include "platform/system_voices.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// The speech comparison pits an in-process call against a child process, so the reference's time
// also covers starting the program and writing its file. main runs both sides once, hands them to
// CompareRuns as callables that return success, and returns what RunComparisons gives as the exit
// status. The clip benchmark keeps its own clock and reports its median through AddFigure.
extern char** environ;

namespace {

// 25 words.
constexpr const char* kCaption = "Choose a pupil from the list on the left, then write a few words about their term "
                                 "and click Save to keep the report for the next time.";
constexpr const char* kVoice = "gmw/en";

// espeak-ng's command line speaking the caption into `file`; true when it succeeded.
bool CommandLineSpeaks(const std::string& file)
{
    std::vector<std::string> args = { "espeak-ng", "-v", kVoice, "-s", "175", "-w", file, kCaption };
    // These pointers lead into the strings of args, so args must stay alive and unchanged until
    // the spawn has returned.
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // A failed spawn comes back as a nonzero error number, and there is then no child to wait for.
    if (posix_spawnp(&pid, "espeak-ng", nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    // Waiting also reaps the child, so repeated runs leave no zombies. A child ended by a signal
    // counts as a failure, since WIFEXITED is false for it.
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void ReadAndResampleAMinute(benchmark::State& state)
{
    qm::audio::Wave minute { 22050, {} };
    minute.samples.resize(22050 * 60);
    // 0.07 radians a sample at 22,050 samples a second is a tone of about 246 Hz, and a peak of
    // 12000 fits in 16 bits.
    for (size_t i = 0; i < minute.samples.size(); ++i)
        minute.samples[i] = std::int16_t(12000 * std::sin(double(i) * 0.07));
    const std::string bytes = qm::audio::WriteWav(minute);
    std::vector<double> milliseconds;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        qm::audio::Wave wave;
        std::string error;
        if (!qm::audio::ReadWav(bytes, wave, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        qm::audio::Wave resampled = qm::audio::Resample(wave, 48000);
        benchmark::DoNotOptimize(resampled.samples.data());
        const auto took = std::chrono::steady_clock::now() - start;
        milliseconds.push_back(std::chrono::duration<double, std::milli>(took).count());
        // Checked after the clock has stopped: 1,323,000 samples at 22,050 Hz must become 48,000 x
        // 60.
        if (resampled.samples.size() != 48000u * 60) {
            state.SkipWithError("the minute resampled isn't 2,880,000 samples");
            return;
        }
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    // With 100 iterations this is index 50, the upper of the two middle times.
    qm::bench::AddFigure({ "A one-minute WAV clip read and resampled to 48 kHz", milliseconds[milliseconds.size() / 2],
        "the budget", 10.0, "ms", 1.0, false });
}
BENCHMARK(ReadAndResampleAMinute)->Unit(benchmark::kMillisecond)->Iterations(100);

}

int main(int argc, char** argv)
{
    // The process id keeps two runs at once from writing to the same file.
    const std::string file
        = (std::filesystem::temp_directory_path() / ("qm-bench-voice-" + std::to_string(getpid()) + ".wav")).string();
    // Both speak once, and about as long, before either is timed.
    qm::audio::Wave wave;
    std::string error;
    if (!qm::platform::SpeakToWave(kCaption, kVoice, 1.0, wave, error) || !CommandLineSpeaks(file)) {
        std::fprintf(stderr, "the caption couldn't be spoken: %s\n", error.c_str());
        return 1;
    }
    qm::bench::Comparison speak;
    speak.name = "Speaking a 25-word caption";
    speak.reference = "espeak-ng -w";
    speak.maxTimeRatio = 1.0;
    qm::bench::CompareRuns(
        speak,
        [] {
            qm::audio::Wave spoken;
            std::string why;
            return qm::platform::SpeakToWave(kCaption, kVoice, 1.0, spoken, why);
        },
        [&file] { return CommandLineSpeaks(file); });
    const int status = qm::bench::RunComparisons(argc, argv);
    // Each reference run writes this file again, so it goes only once the comparisons are over.
    std::filesystem::remove(file);
    return status;
}
