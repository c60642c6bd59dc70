// WAV files from anywhere (clips on disk, the speech program's output, services' replies):
// reading any bytes stays inside them, ends in a wave or one of the four refusals, and a wave
// read is written and read back to the same length and rate.

#include "foundation/wave.h"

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
    return 0;
}
