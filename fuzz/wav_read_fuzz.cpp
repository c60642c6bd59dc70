// WAV files from anywhere (clips on disk, the speech program's output, services' replies):
// reading any bytes stays inside them, ends in a wave or one of the four refusals, a wave read
// is written and read back to the same length and rate, and resampled to the rates voices and
// videos use it stays inside its own loudest and quietest samples.

#include "foundation/wave.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the bytes, so that reading one past them is caught.
    std::vector<char> bytes(data, data + size);
    qm::audio::Wave wave;
    std::string error;
    if (!qm::audio::ReadWav(std::string_view(bytes.data(), bytes.size()), wave, error)) {
        if (wave.rate != 0 || !wave.samples.empty())
            std::abort();
        if (error != "not a WAV file" && error != "the WAV file has no sound in it"
            && error != "a kind of WAV this program can't read" && error != "a sample size this program can't read")
            std::abort();
        return 0;
    }
    // Every sample comes from at least one byte of the file.
    if (wave.rate <= 0 || wave.samples.size() > size)
        std::abort();
    qm::audio::Wave again;
    if (!qm::audio::ReadWav(qm::audio::WriteWav(wave), again, error) || again.rate != wave.rate
        || again.samples.size() != wave.samples.size())
        std::abort();
    if (wave.samples.empty())
        return 0;
    const auto [low, high] = std::minmax_element(wave.samples.begin(), wave.samples.end());
    for (int rate : { 22050, 48000 }) {
        // A rate of a few samples a second would make millions of samples of a few bytes.
        if (double(wave.samples.size()) * rate / wave.rate > 1e6)
            continue;
        const qm::audio::Wave resampled = qm::audio::Resample(wave, rate);
        const auto expected = size_t(std::llround(double(wave.samples.size()) * rate / wave.rate));
        if (resampled.rate != rate || (wave.rate != rate && resampled.samples.size() != expected))
            std::abort();
        for (std::int16_t sample : resampled.samples)
            if (sample < *low || sample > *high)
                std::abort();
    }
    return 0;
}
