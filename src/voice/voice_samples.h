#pragma once
// The voice jobs that serve the Voice menu and the More voices window: a sample sentence said
// in a voice (App::Say), the voice list of one voice-service account (App::StartVoiceListFetch),
// and the stored lists of every account in Local/voices/cloud-voices.json. Each job runs on a
// detached worker that owns its job and shares with the UI thread only a state held by
// std::shared_ptr; App::PollVoiceJobs takes the results on the UI thread every frame. Workers
// wake the UI thread through the caption voice's ClipWaker, which shut-down stops, so none
// reaches a host that has gone.

#include "foundation/wave.h"
#include "voice/caption_voice.h"
#include "voice/voice_access.h"
#include "voice/voice_id.h"

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

/// What the UI thread and one sample worker share.
struct SayWork {
    std::mutex lock;     // guards the three members below
    audio::Wave sound;   // the sample made
    std::string message; // empty after success, else the error text
    bool done = false;   // set by the worker, cleared by the UI thread when it takes the result
};

namespace tts {

/// The stored voice lists, by account name (in byte order of the names).
using CloudVoiceMap = std::map<std::string, std::vector<Voice>>;

/// What one sample worker gets: moved into its thread and freed there when it ends.
struct SayJob {
    std::shared_ptr<SayWork> work;
    VoiceAccess access;
    std::string voiceId;
    std::string text;
    double speed = 1.0;
    std::shared_ptr<ClipWaker> waker;
};

/// What one voice-list worker gets. The result and the error are written before done is set
/// (release) and read only after it is seen set (acquire).
struct VoiceListJob {
    VoiceAccess access;
    VoiceAccount account;
    std::shared_ptr<std::vector<Voice>> result;
    std::shared_ptr<std::string> error;
    std::shared_ptr<std::atomic<bool>> done;
    std::shared_ptr<ClipWaker> waker;
};

/// Makes the sample and stores it in the job's work under its lock. Any thread.
void RunSayJob(SayJob& job);
/// Fetches the list into the job's shared values, then sets done. Any thread.
void RunVoiceListJob(VoiceListJob& job);

/// Run the jobs on detached threads. False when none could be started (shut-down has begun,
/// or no thread): the job's state is then finished at once with an error, so nothing waits.
bool StartSayWorker(SayJob job);
bool StartVoiceListWorker(VoiceListJob job);

/// The Local folder's voices/cloud-voices.json.
[[nodiscard]] std::filesystem::path CloudVoicesFile();

/// Adds the lists of a cloud-voices.json text to `voices`: each member's voices are appended
/// under its name (the same name twice appends both). False, changing nothing, when the text
/// isn't JSON; a top level that isn't an object adds nothing.
bool ReadCloudVoices(std::string_view text, CloudVoiceMap& voices);

/// The text of cloud-voices.json for `voices`: indented, ending in a line feed.
[[nodiscard]] std::string WriteCloudVoices(const CloudVoiceMap& voices);

/// `message` followed by "." unless it already ends with "." or "?".
[[nodiscard]] std::string WithFullStop(std::string message);

/// "Said (%.1f s)." for a sound: its samples over its rate, 0 when the rate isn't above 0.
[[nodiscard]] std::string SaidMessage(const audio::Wave& sound);

}

/// The voice jobs' state in the program object. UI thread only.
struct VoiceJobs {
    std::shared_ptr<SayWork> sayWork; // the current sample; empty before the first
    bool sayForCommand = false;       // the current sample was asked for by tutorial.say
    bool fetching = false;            // a voice-list fetch is running
    std::string fetchedAccount;       // the account being (or last) fetched
    std::shared_ptr<std::vector<tts::Voice>> fetchResult;
    std::shared_ptr<std::string> fetchError;
    std::shared_ptr<std::atomic<bool>> fetchDone;
    bool cloudVoicesLoaded = false;   // cloud-voices.json has been read
    std::string installerMessage;     // the last installer run's message
    std::string windowMessage;        // the last message of the voices window's accounts part
};

}
