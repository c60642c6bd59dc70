#pragma once
// The voice that speaks a tutorial's captions: its state inside the program object, the voices
// that menus and windows offer, and the clips the player asks for as each caption shows. The
// clips are made ahead by a worker thread that shares a VoiceWork with the UI thread; the player
// never waits for one, it polls. Every clip is also kept in Local/voices under the name of its
// engine, voice, speed and text, so that it is made once on this computer.
//
// One worker at a time serves a work: captions asked for while it runs join its queue, and a
// text is made once whoever asks for it again. Workers never touch the program object; they
// wake the UI thread through a ClipWaker that shut-down stops, so none reaches a host that has
// gone.

#include "foundation/wave.h"
#include "voice/voice_access.h"
#include "voice/voice_id.h"

#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace qm {

class App;
class Host;
struct TutorialRun;

/// What the UI thread and the clip workers share.
struct VoiceWork {
    std::mutex lock;                          // guards every member below but cancel
    std::map<std::string, audio::Wave> clips; // by caption text; a failed clip is empty
    unsigned wanted = 0;                      // caption texts asked for
    unsigned made = 0;                        // clips finished (made, read or failed)
    std::atomic<bool> cancel { false };       // read by the workers before each caption

    std::deque<std::string> queued; // texts waiting for the worker, in the order asked
    std::set<std::string> asked;    // every text asked for, so that none is made twice
    bool working = false;           // a worker serves the queue
};

namespace tts {

/// How the clip workers wake the UI thread: through the host until shut-down stops the waker,
/// and nothing after. Shut-down also waits, with a bound, for the workers still running.
class ClipWaker {
public:
    explicit ClipWaker(Host* host)
        : m_host(host)
    {
    }
    /// Wakes the host unless stopped. Any thread.
    void Wake();
    /// A worker begins; false once stopped (the worker isn't started then).
    bool Enter();
    /// A worker has ended. Any thread.
    void Leave();
    /// Wakes nothing from now on and waits at most `waitMs` for the workers to end; true when
    /// none is left running.
    bool Stop(int waitMs);
    /// Workers running now.
    [[nodiscard]] int Running();

private:
    std::mutex m_lock;
    std::condition_variable m_ended;
    Host* m_host = nullptr;
    bool m_stopped = false;
    int m_running = 0;
};

/// How long shut-down waits for clip workers still making a clip.
inline constexpr int kClipWorkerStopWaitMs = 3000;

/// What one worker gets: moved into its thread and freed there when it ends.
struct ClipJob {
    std::shared_ptr<VoiceWork> work;
    std::vector<std::string> texts; // caption texts, in order
    std::string voiceId;
    double speed = 1.0;
    std::filesystem::path clipFolder; // Local/voices
    VoiceAccess access;
    std::shared_ptr<ClipWaker> waker;
};

}

/// The caption voice's state in the program object. UI thread only.
struct CaptionVoice {
    bool on = false;              // the captions of the current run are spoken
    std::string voiceId;          // the run's voice; empty: the computer's default voice
    double speed = 1.0;           // speed of the run's clips
    double speakingUntil = 0;     // player's clock time at which the clip now playing ends
    std::uint64_t clipSound = 0;  // the sound player's serial of that clip; 0 when none was played
    double clipWait = 0;          // how long the player has waited for the current clip
    std::shared_ptr<VoiceWork> work;

    std::vector<tts::Voice> voices; // what ListVoices offers
    bool listed = false;            // voices is current; cleared whenever voices may have changed
    std::map<std::string, std::vector<tts::Voice>> cloudVoices; // by account name
    std::shared_ptr<tts::ClipWaker> waker; // made with the first worker

    CaptionVoice() = default;
    CaptionVoice(const CaptionVoice&) = delete;
    CaptionVoice& operator=(const CaptionVoice&) = delete;
    /// Workers still running wake nothing from now on, and are waited for a little (the host
    /// they would wake may go with the program object).
    ~CaptionVoice();
};

namespace tts {

/// True when the caller need not wait any longer for the clip of `text`: it was copied into
/// `out` (also a failed, empty one), or there is no work; false while it isn't made yet.
[[nodiscard]] bool FindCaptionClip(const CaptionVoice& voice, const std::string& text, audio::Wave& out);

/// How much longer than a clip's own length, by the tutorial's clock, a run waits for the
/// sound player to finish handing the clip to the sound server.
inline constexpr double kSpeechOverrun = 5.0;

/// Whether the clip now spoken still speaks at `clock` (the tutorial's clock): its length
/// hasn't passed yet, or the sound player is still handing it to a sound server that fell
/// behind (for at most kSpeechOverrun more), so that the next caption's clip, or the run's
/// end, doesn't cut off its last words. UI thread.
[[nodiscard]] bool StillSpeaking(const CaptionVoice& voice, double clock);

/// Asks the running work for the clip of a caption written while the run plays (nothing when
/// the voice is off, there is no work, the text is empty or was asked for already). UI thread.
void QueueCaption(App& app, const std::string& text);

/// Makes the job's texts, then whatever joins the work's queue meanwhile, one after another,
/// each read from the clip folder when it is there; ends at the cancel flag. Any thread.
void RunClipJob(ClipJob& job);

/// Hands the job's texts to the work's worker, starting one on a detached thread when none
/// runs. False when no worker could be started (shut-down has begun).
bool StartClipWorker(ClipJob job);

/// The engine text a clip's name begins with: "sapi" for the computer's own voices, else the
/// provider's id.
[[nodiscard]] std::string ClipEngine(const std::string& voiceId);

/// The clip folder's file for `text` in `voiceId` at `speed`.
[[nodiscard]] std::filesystem::path ClipFile(const std::filesystem::path& clipFolder, const std::string& voiceId,
    double speed, const std::string& text);

/// The clips' speed: the voice-speed setting (per cent) over 100 times the run's speed, kept
/// between 0.5 and 2.
[[nodiscard]] double ClipSpeed(int settingPercent, double runSpeed);

/// The voice id a run is spoken in. `chosen` is the voice asked for (empty: the run's own,
/// `runVoice`, found by name or language among `listed`); a chosen id that isn't listed still
/// counts when it names an offline or cloud voice. Empty: the computer's default voice.
[[nodiscard]] std::string ResolveVoiceId(const std::vector<Voice>& listed, const std::string& chosen,
    const std::string& runVoice);

/// The texts of the run's caption events that aren't empty, in order, each once.
[[nodiscard]] std::vector<std::string> CaptionTexts(const TutorialRun& run);

/// The caption box's credit line: "AI-generated voice" while the captions are spoken in an
/// offline or cloud voice, else empty.
[[nodiscard]] std::string VoiceCredit(const CaptionVoice& voice);

}

}
