#include "voice/tone.h"

#include <algorithm>
#include <cmath>

namespace qm::audio {

Wave Tone(double frequency, double lengthMs, double loudness)
{
    Wave wave;
    wave.rate = kToneRate;
    // A minute at most: the length is a caller's number, not a reason to fill the memory.
    lengthMs = std::isfinite(lengthMs) ? std::clamp(lengthMs, 0.0, 60000.0) : 0.0;
    loudness = std::isfinite(loudness) ? std::clamp(loudness, 0.0, 1.0) : 0.0;
    if (!std::isfinite(frequency))
        frequency = 0;
    const auto count = std::int64_t(lengthMs * kToneRate / 1000.0);
    wave.samples.resize(size_t(count));
    const double amplitude = loudness * 32767.0;
    constexpr double kTwoPi = 6.28318530717958;
    for (std::int64_t i = 0; i < count; ++i) {
        double envelope = 1.0;
        if (i <= 175)
            envelope = double(i) / 176.0;
        else if (count - i <= 175)
            envelope = double(count - i) / 176.0;
        // The fraction is dropped, towards zero.
        wave.samples[size_t(i)]
            = std::int16_t(std::trunc(amplitude * envelope * std::sin(double(i) * kTwoPi * frequency / kToneRate)));
    }
    return wave;
}

}
