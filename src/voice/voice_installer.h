#pragma once
// The voice installer: fetches the offline speech program (once) and one voice model on a
// worker thread, checks each archive's size and SHA-256 against the catalogue, unpacks it into
// the offline folder and marks it installed. The UI thread starts it, reads its atomics every
// frame and copies its texts under the lock; the worker wakes the host after each change.

#include "foundation/tar_bz2.h"
#include "platform/http_client.h"
#include "platform/http_cancel.h"
#include "voice/offline_voices.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qm {

class Host;

namespace tts {

/// Whether an entry of the speech program's archive is unpacked: only the program
/// ("<release>/bin/sherpa-onnx-offline-tts") and the libraries directly in its "lib" folder
/// ("<release>/lib/<name>.so"); the release's other programs and files are not.
[[nodiscard]] bool KeepProgramFile(const std::string& entryPath);

/// Where a download is fetched from: its address, or, when QM_VOICES_URL is set and not empty
/// and the address begins with the built-in release-download base, QM_VOICES_URL (with a "/"
/// added unless it ends with one) followed by the rest of the address: a mirror keeps the paths.
[[nodiscard]] std::string VoiceDownloadAddress(const Download& download);

}

class VoiceInstaller {
public:
    VoiceInstaller() = default;
    /// Stops the run, if any, and joins the worker; may block until it sees the stop.
    ~VoiceInstaller();
    VoiceInstaller(const VoiceInstaller&) = delete;
    VoiceInstaller& operator=(const VoiceInstaller&) = delete;

    /// Starts installing `model` (and the speech program when it is missing) into
    /// `offlineFolder`. False, changing nothing, while a run is going on. `host` may be null.
    /// UI thread.
    bool Start(Host* host, const std::filesystem::path& offlineFolder, const platform::HttpProxy& proxy,
        const tts::OfflineModel& model);

    /// Asks the run to end with "Stopped.": a transfer under way ends at once, an unpacking at
    /// its next read. Any thread; returns at once.
    void Stop();

    /// Stops the run, if any, waits for its worker and wakes no host from then on (shut-down,
    /// before the host goes). UI thread.
    void StopAndJoin();

    /// The texts, copied under the lock.
    [[nodiscard]] std::string Name();
    [[nodiscard]] std::string Status();
    [[nodiscard]] std::string Message();

    /// Sets the status under the lock and wakes the UI thread.
    void SetStatus(const std::string& text);

    // Read by the UI thread without the lock.
    std::atomic<bool> running { false };   // from Start until the run has ended
    std::atomic<bool> stop { false };      // asks the run to end; set through Stop
    std::atomic<bool> finished { false };  // set (and notified) when a run ends; the voices window clears it
    std::atomic<bool> succeeded { false }; // the outcome of the last run
    std::atomic<int64_t> bytesDone { 0 };  // bytes received by this run's downloads
    std::atomic<int64_t> bytesTotal { 0 }; // bytes this run expects to download
    archive::Progress unpacked;            // compressed bytes read so far by this run's unpacking

private:
    void Run(std::filesystem::path offlineFolder, platform::HttpProxy proxy, tts::OfflineModel model);
    bool Install(const std::filesystem::path& offlineFolder, const platform::HttpProxy& proxy,
        const tts::OfflineModel& model, std::string& error);
    bool Fetch(const tts::Download& download, const std::filesystem::path& path, const platform::HttpProxy& proxy,
        const std::string& name, std::string& error);
    void Wake();

    std::thread m_worker;
    std::shared_ptr<platform::HttpCancel> m_cancel; // the run's transfers; replaced by Start only
    std::atomic<Host*> m_host { nullptr };
    std::mutex m_lock; // guards the three texts
    std::string m_name;    // the id of the model being installed
    std::string m_status;  // what the run is doing now; empty when none runs
    std::string m_message; // "The voice is ready." or the failed step's error text
};

}
