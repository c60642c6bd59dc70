#pragma once
// Short tones made in memory, such as the click heard when a box on the page is clicked.
// Pure logic: no ImGui, no qm::App.

#include "foundation/wave.h"

namespace qm::audio {

/// The sample rate of a tone.
inline constexpr int kToneRate = 22050;

/// A sine tone of `frequency` Hz lasting `lengthMs` milliseconds at `loudness` (0 to 1 of full
/// scale), at 22050 Hz, faded in and out over 176 samples (8 ms) so that it doesn't start or
/// stop with a crack.
[[nodiscard]] Wave Tone(double frequency, double lengthMs, double loudness);

}
