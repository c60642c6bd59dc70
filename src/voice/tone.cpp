#include "voice/tone.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qm::audio {

Wave Tone(double pitch, double lengthMs, double loudness)
{
    Wave wave;
    wave.sampleRate = kToneRate;
    wave.channels = 1;
    // A minute at most: the length is a caller's number, not a reason to fill the memory.
    lengthMs = std::isfinite(lengthMs) ? std::clamp(lengthMs, 0.0, 60000.0) : 0.0;
    loudness = std::isfinite(loudness) ? std::clamp(loudness, 0.0, 1.0) : 0.0;
    if (!std::isfinite(pitch) || pitch < 0)
        pitch = 0;
    const size_t count = size_t(std::lround(lengthMs * kToneRate / 1000.0));
    wave.samples.resize(count);
    // 5 ms fades, or a quarter of the tone each when it is shorter than 20 ms.
    const size_t fade = std::max<size_t>(1, std::min<size_t>(size_t(kToneRate * 0.005), count / 4));
    const double step = 2 * std::numbers::pi * pitch / kToneRate;
    for (size_t i = 0; i < count; ++i) {
        double envelope = 1.0;
        if (i < fade)
            envelope = double(i) / double(fade);
        else if (count - 1 - i < fade)
            envelope = double(count - 1 - i) / double(fade);
        wave.samples[i] = std::int16_t(std::lround(std::sin(step * double(i)) * loudness * envelope * 32767.0));
    }
    return wave;
}

}
