#pragma once
// Playing a sound from memory through the desktop's sound server (the PulseAudio simple API,
// which PipeWire serves too). Playing never holds up the caller: a thread of the player's own
// connects and plays, so a slow or absent sound server costs the UI thread nothing. Where no
// sound server runs the program is simply silent.

#include <cstdint>
#include <string>
#include <vector>

namespace qm::audio {

/// A sound in memory: signed 16-bit samples, interleaved when there are several channels.
struct Wave {
    int sampleRate = 22050;             // samples a second, per channel
    int channels = 1;
    std::vector<std::int16_t> samples;
};

}

namespace qm::platform {

/// Plays `wave`, stopping any sound already playing. Returns at once.
void PlayWave(const audio::Wave& wave);

/// How the player's last wave ended: "played", "stopped" (a newer wave took its place),
/// "no sound server" or "failed: " and the sound server's reason; empty before the first.
[[nodiscard]] std::string LastSoundOutcome();

/// Waits up to `ms` milliseconds until the player has no wave to play or playing; true when
/// it is idle. For tests.
bool WaitSoundIdle(int ms);

}
