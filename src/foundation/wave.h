#pragma once
// Sound in memory and on disk: one mono run of 16-bit samples at some rate, WAV files written
// and read, and resampling. Pure functions on values, safe on any thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::audio {

/// A sound: mono signed 16-bit samples at `rate` samples a second. It is sound only when it
/// has a sample and a rate above 0.
struct Wave {
    int rate = 0;
    std::vector<std::int16_t> samples;

    bool operator==(const Wave&) const = default;
};

/// The bytes of a 16-bit mono PCM WAV file of `wave` (a 44-byte header, then the samples).
[[nodiscard]] std::string WriteWav(const Wave& wave);

/// Reads a WAV file's bytes into `wave` (mixed down to mono, at the file's own rate). False
/// with `wave` empty and `error` one of "not a WAV file", "the WAV file has no sound in it",
/// "a kind of WAV this program can't read" or "a sample size this program can't read".
/// Never reads outside `bytes`, whatever sizes the file claims.
bool ReadWav(std::string_view bytes, Wave& wave, std::string& error);

/// `wave` at `newRate`, by linear interpolation.
[[nodiscard]] Wave Resample(const Wave& wave, int newRate);

}
