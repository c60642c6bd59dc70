#pragma once
// Playing a sound from memory through the desktop's sound server (the PulseAudio simple API,
// which PipeWire serves too). Playing never holds up the caller: a thread of the player's own
// connects and plays, so a slow or absent sound server costs the UI thread nothing. Where no
// sound server runs the program is simply silent.

#include "foundation/wave.h"

#include <string>

namespace qm::platform {

/// Plays `wave`, stopping any sound already playing. Returns at once. Any thread.
void PlayWave(const audio::Wave& wave);

/// Stops the sound playing, if any, and drops one waiting to play. Returns at once. Any thread.
void StopSound();

/// How the player's last wave ended: "played", "stopped" (a newer wave or StopSound took its place),
/// "no sound server" or "failed: " and the sound server's reason; empty before the first.
[[nodiscard]] std::string LastSoundOutcome();

/// Waits up to `ms` milliseconds until the player has no wave to play or playing; true when
/// it is idle. For tests.
bool WaitSoundIdle(int ms);

}
