#pragma once
// The voice that speaks a tutorial's captions: its state inside the program object, and the
// clips the player asks for as each caption shows. The clips are made ahead by worker threads
// that share a VoiceWork with the UI thread; the player never waits for one, it polls.
//
// No voice speaks yet: StartVoiceWork leaves the voice off, so captions show for their
// reading time, and FindCaptionClip answers at once.

#include "foundation/wave.h"

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace qm {

/// What the UI thread and the clip workers share.
struct VoiceWork {
    std::mutex lock;                          // guards clips, wanted and made
    std::map<std::string, audio::Wave> clips; // by caption text; a failed clip is empty
    unsigned wanted = 0;                      // caption texts asked for
    unsigned made = 0;                        // clips finished (made, read or failed)
    std::atomic<bool> cancel { false };       // read by the workers before each caption
};

/// The caption voice's state in the program object. UI thread only.
struct CaptionVoice {
    bool on = false;              // the captions of the current run are spoken
    std::string voiceId;          // the run's voice; empty: the computer's default voice
    double speed = 1.0;           // speed of the run's clips
    double speakingUntil = 0;     // player's clock time at which the clip now playing ends
    double clipWait = 0;          // how long the player has waited for the current clip
    std::shared_ptr<VoiceWork> work;
};

namespace tts {

/// True when the caller need not wait any longer for the clip of `text`: it was copied into
/// `out` (also a failed, empty one), or there is no work; false while it isn't made yet.
[[nodiscard]] bool FindCaptionClip(const CaptionVoice& voice, const std::string& text, audio::Wave& out);

}

}
