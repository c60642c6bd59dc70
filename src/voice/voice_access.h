#pragma once
// Everything a worker thread needs to speak a text in any voice, gathered once on the UI thread
// (the voice-service accounts, their keys from the credential store, the offline voices'
// folder and the proxy) into one value that each worker holds a copy of; and MakeClip, the one
// operation that turns a voice id, a text and a speed into a sound with whichever engine the id
// names: espeak-ng, the offline speech program with a voice model, or a cloud voice service.

#include "foundation/wave.h"
#include "platform/http_client.h"
#include "platform/process.h"
#include "voice/voice_id.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qm::tts {

/// How long a cloud service may keep a clip waiting.
inline constexpr int kCloudClipTimeoutMs = 60000;
/// How long a cloud service may keep a voice list waiting.
inline constexpr int kVoiceListTimeoutMs = 30000;

/// The keyring target of an account's key: "Slatewise voice: " and the account's name.
[[nodiscard]] std::string CredentialTarget(const VoiceAccount& account);

struct VoiceAccess {
    std::vector<VoiceAccount> accounts;      // in the order of the voice_account lines
    std::map<std::string, std::string> keys; // by account name; none for an account without a key
    std::filesystem::path offlineFolder;
    platform::HttpProxy proxy;
    int cloudTimeoutMs = kCloudClipTimeoutMs;                 // tests shorten these two
    int programTimeoutMs = platform::kRunProgramTimeoutMs;

    VoiceAccess() = default;
    VoiceAccess(const VoiceAccess&) = default;
    VoiceAccess(VoiceAccess&&) = default;
    VoiceAccess& operator=(const VoiceAccess&) = default;
    VoiceAccess& operator=(VoiceAccess&&) = default;
    /// The keys and the proxy password are wiped from memory.
    ~VoiceAccess();

    /// Speaks `text` in the voice `voiceId` at `speed` (1 normal) into `wave`. False with a
    /// sentence in `error` (the wave then holds whatever the engine left). Any thread; blocks
    /// until the sound is made or has failed.
    bool MakeClip(const std::string& voiceId, const std::string& text, double speed, audio::Wave& wave,
        std::string& error) const;

    /// False with the sentence MakeClip would give when it is plain without making anything
    /// that `voiceId` can't speak now: an offline voice that isn't downloaded, a cloud voice
    /// whose account isn't set up or has no key. True says nothing about the engine itself.
    bool CanSpeak(const std::string& voiceId, std::string& error) const;

    /// Asks the account's service for its voices (English ones, in list order) into `voices`.
    /// OpenAI's list is built in and needs no key. False with a sentence in `error`. Any
    /// thread; blocks for up to kVoiceListTimeoutMs.
    bool FetchVoices(const VoiceAccount& account, std::vector<Voice>& voices, std::string& error) const;
};

/// How many times MakeClip has reached an engine in this process (espeak-ng, the speech
/// program or a voice service), for the program's state and its tests. Any thread.
[[nodiscard]] std::uint64_t EngineCalls();

/// The last line of a program's output: trailing line feeds, carriage returns and blanks
/// stripped, then what follows the last line feed (all of it when there is none).
[[nodiscard]] std::string LastOutputLine(const std::string& output);

/// A fresh private folder (mode 0700) for the files the speech program writes: under
/// XDG_RUNTIME_DIR when that is a private folder of this user's, else under the Local folder.
/// Empty when none can be made.
[[nodiscard]] std::filesystem::path MakePrivateClipFolder();

/// "clip-" and 16 lower-case hex digits of the process's one random generator, and ".wav".
/// Any thread: draws from the generator never interleave.
[[nodiscard]] std::string TemporaryClipName();

}
