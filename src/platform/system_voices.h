#pragma once
// The computer's own voices, spoken by espeak-ng: their list, speaking a text with one of them
// into memory (never through the speakers), and the test voice that speaks tones instead of
// words for automated runs. A voice's id is espeak-ng's identifier ("gmw/en-GB-x-rp"), which
// has no ":" and so is a voice id of the computer's own voices as it stands.
//
// espeak-ng keeps its state in globals, so every call into it, from any thread, is made under
// one process-wide lock. Its library is loaded the first time a voice is listed or speaks.

#include "foundation/wave.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

/// The test voice's id: it speaks a tone for each word (TestTones).
inline constexpr std::string_view kTestVoiceId = "test:tones";

struct WindowsVoice {
    std::string id;       // espeak-ng's identifier, or "test:tones"
    std::string name;     // its name, with blanks for espeak-ng's underscores
    std::string language; // its first language in tag case ("en-GB-x-rp"); may be empty
};

/// espeak-ng's English voices, after the test voice when QM_TEST_VOICE is "1" (a value of at
/// most seven characters beginning with 1). Never fails: without espeak-ng the list is empty
/// but for the test voice.
[[nodiscard]] std::vector<WindowsVoice> ListWindowsVoices();

/// Speaks `text` (UTF-8, never read as markup) with the voice `voiceId` at `speed` (1 normal:
/// 175 words a minute) into a 22050 Hz wave. A voice id that names no voice speaks with the
/// default voice. False with `wave` empty and a fragment in `error`.
bool SpeakToWave(std::string_view text, std::string_view voiceId, double speed, audio::Wave& wave,
    std::string& error);

/// The test voice: a tone for each word (440 Hz, then 60 Hz higher for each of the next four).
/// True when it made any samples.
bool TestTones(std::string_view text, double speed, audio::Wave& wave);

/// The words a minute espeak-ng is asked for at `speed`: 175 x speed within espeak-ng's range
/// (80 to 450), or 175 for a speed of 0 or less.
[[nodiscard]] int EspeakWordsPerMinute(double speed);

/// espeak-ng's language text in tag case: "en-gb-x-rp" is "en-GB-x-rp".
[[nodiscard]] std::string LanguageTagCase(std::string_view language);

}
