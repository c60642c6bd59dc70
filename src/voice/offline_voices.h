#pragma once
// Offline voices: the built-in catalogue of what can be downloaded for them (the speech
// program's release archive and five voice models), the voices those models speak, the
// command line the speech program is given for one clip, and the normaliser that makes a
// caption's text plain ASCII for it. Pure logic over values built once per run; any thread.

#include "voice/voice_id.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::tts {

/// One file to download.
struct Download {
    std::string url;    // the release-download base followed by a relative path
    std::string sha256; // 64 lower-case hex digits; empty when this version doesn't know it
    int64_t size = 0;   // the file's exact size in bytes; 0 when this version doesn't know it

    bool operator==(const Download&) const = default;
};

/// One downloadable voice model.
struct OfflineModel {
    Provider kind = Provider::Piper; // Piper or Kokoro
    std::string id;                  // for Piper also the voice name and the model's file name
    std::string folder;              // the archive's top folder, and the folder it unpacks to
    Download download;
    std::string licence;             // shown with the voice as its note

    bool operator==(const OfflineModel&) const = default;
};

/// The built-in address that every catalogue address begins with: the speech program's
/// project's release downloads, ending in "/".
inline constexpr const char* kReleaseDownloadBase = "https://github.com/k2-fsa/sherpa-onnx/releases/download/";

/// The speech program's release: the folder its archive unpacks to, and the program's path
/// inside that folder.
inline constexpr const char* kSpeechProgramFolder = "sherpa-onnx-v1.13.6-linux-x64-shared";
inline constexpr const char* kSpeechProgramFile = "bin/sherpa-onnx-offline-tts";

/// The speech program's download.
[[nodiscard]] const Download& RuntimeDownload();

/// The five voice models, Piper's four first, then Kokoro.
[[nodiscard]] const std::vector<OfflineModel>& OfflineCatalogue();

/// Whether this version can check a download: it knows its size and its SHA-256 digest. A
/// download it can't check is never fetched.
[[nodiscard]] bool IsCheckable(const Download& download);

/// The catalogue entry that speaks `id`: for Piper the entry whose id is the voice name, for
/// Kokoro the Kokoro entry whatever the speaker; none for other providers.
[[nodiscard]] std::optional<OfflineModel> FindOfflineModel(const VoiceId& id);

/// Every voice of the catalogue, installed or not: one per Piper model, one per Kokoro speaker.
[[nodiscard]] std::vector<Voice> OfflineVoices();

/// The Kokoro speaker a voice name names: its decimal digits, nothing else. Anything else
/// ("Lewis", "12abc", "") names none, rather than quietly speaking as speaker 0.
[[nodiscard]] std::optional<int> KokoroSpeaker(std::string_view name);

/// The speech program's arguments (without the program itself) for one clip; empty when the
/// id names no catalogue entry or no speaker. `offlineFolder` and `outputPath` are UTF-8.
[[nodiscard]] std::vector<std::string> SpeechProgramArgs(const VoiceId& id, const std::string& offlineFolder,
    std::string_view text, double speed, const std::string& outputPath);

/// The caption's text as plain ASCII the speech program reads well: spaces, currency, accented
/// letters, dashes, quotes and the ellipsis spelt out; everything else dropped. Never fails.
[[nodiscard]] std::string NormaliseSpeechText(std::string_view text);

}
