#pragma once
// Playing a sound from memory through the desktop's sound server (the PulseAudio simple API,
// which PipeWire serves too). Playing never holds up the caller: a thread of the player's own
// connects and plays, so a slow or absent sound server costs the UI thread nothing. Where no
// sound server runs the program is simply silent.

#include "foundation/wave.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qm::platform {

/// Plays `wave`, stopping any sound already playing. Returns at once with the wave's serial
/// (counting the waves given, from 1). Any thread.
std::uint64_t PlayWave(const audio::Wave& wave);

/// Whether wave `serial` is still waiting to play or playing: not yet handed to the sound server
/// to its end and drained, stopped, dropped or failed. Any thread.
[[nodiscard]] bool SoundUnfinished(std::uint64_t serial);

/// Stops the sound playing, if any, and drops one waiting to play. Returns at once. Any thread.
void StopSound();

/// How the player's last wave ended: "played", "stopped" (a newer wave or StopSound took its place),
/// "no sound server" or "failed: " and the sound server's reason; empty before the first.
[[nodiscard]] std::string LastSoundOutcome();

/// One wave given to the player, as the player handed it to the sound server.
struct HandedSound {
    std::uint64_t serial = 0; ///< counts the waves given since the start, from 1
    size_t samples = 0;       ///< the wave's length in samples
    int rate = 0;             ///< the rate the stream was opened at, the wave's own
    size_t written = 0;       ///< samples the sound server has taken so far
    /// Empty while waiting or playing, then as LastSoundOutcome tells it; "dropped" when a newer
    /// wave took its place before any of it was begun.
    std::string outcome;
    double begun = 0; ///< the steady clock's seconds when its stream was opened; 0 before
    double ended = 0; ///< and when it had been drained (or stopped, or failed); 0 before
};

/// The last waves given (at most kHandedSoundsKept), oldest first. Any thread.
inline constexpr size_t kHandedSoundsKept = 64;
[[nodiscard]] std::vector<HandedSound> HandedSounds();

/// Waits up to `ms` milliseconds until the player has no wave to play or playing; true when
/// it is idle. For tests.
bool WaitSoundIdle(int ms);

}
