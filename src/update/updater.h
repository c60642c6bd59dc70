#pragma once
// The program updater: finds out on a worker thread whether the maker lists a newer release
// and downloads it into Local/updates, streamed to disk and hashed piece by piece, while the
// window goes on drawing. A downloaded release is kept only when its size and SHA-256 are
// those the signed update information lists; installing it is the Updates window's.

#include "foundation/settings.h"
#include "platform/http_client.h"
#include "update/update_info.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qm {

class Host;

enum class UpdatePhase : int {
    Idle = 0,        // nothing checked in this run
    Checking = 1,    // a check runs
    UpToDate = 2,    // the listed release isn't newer; the message is the listed release
    Available = 3,   // a newer release is listed, and no checked file of it is held
    Downloading = 4, // a download runs
    Ready = 5,       // the downloaded file is checked and waits to be installed
    Failed = 6,      // the check or download failed or was stopped; the message says why
};

/// The folder of downloaded releases, and the name a release's file is kept under.
[[nodiscard]] std::filesystem::path UpdatesFolder();
[[nodiscard]] std::string ReleaseFileName(const std::string& release);

/// "The <name> couldn't be fetched ..." for a failed transfer.
[[nodiscard]] std::string UpdateFetchError(const platform::HttpResult& result, const std::string& name);

/// 0 not signed, 1 validly signed (`signer` gets the signer's name), 2 signed but not valid.
/// Programs on this system carry no code signature: always 0.
[[nodiscard]] int SignatureState(const std::filesystem::path& file, std::string& signer);

/// Empty when the downloaded release's code signature is acceptable, else the reason. With no
/// code signatures here the signed size and digest are the whole check, so this accepts.
[[nodiscard]] std::string CheckReleaseSigner(const std::filesystem::path& file);

/// The connection settings' proxy for the updater and the content downloads: an HTTP proxy
/// only, with its credentials when a password is held.
[[nodiscard]] platform::HttpProxy ProxyFromSettings(const Settings& settings, const std::string& password);

/// The running program's path with ".old" added: the file an update keeps until the next start.
[[nodiscard]] std::filesystem::path OldProgramPath();

/// Puts `file` in place of the running program: written whole and synced as "<program>.new",
/// the running file kept as ".old", then the new one renamed over the program's path. A
/// failure puts ".old" back and says why in `error`.
[[nodiscard]] bool ReplaceProgramFile(const std::filesystem::path& file, std::string& error);

/// Downloads the release `status` lists into the updates folder (emptied first), streamed to
/// disk and hashed; `progress` gets the bytes received so far. Empty when the file is kept as
/// the listed one (its path in `kept`), else why not. Stops when `stop` is set.
[[nodiscard]] std::string DownloadRelease(const UpdateStatus& status, const platform::HttpProxy& proxy,
    const std::shared_ptr<platform::HttpCancel>& cancel, const std::atomic<bool>& stop,
    const std::function<void(std::int64_t)>& progress, std::filesystem::path& kept);

/// Whether `file` is a release of `size` bytes whose SHA-256 is `digest`, read in 64 KiB pieces.
[[nodiscard]] bool KeptReleaseMatches(const std::filesystem::path& file, std::int64_t size, const std::string& digest);

class Updater {
public:
    Updater() = default;
    /// Stops a download at its next piece, lets a check finish its request, and joins.
    ~Updater();
    Updater(const Updater&) = delete;
    Updater& operator=(const Updater&) = delete;

    /// Starts a check on a new worker; false while one runs or a download does, or without the
    /// update address or key.
    bool StartCheck(Host* host, const platform::HttpProxy& proxy);
    /// Starts the download of the listed release; false unless the phase is Available.
    bool StartDownload(Host* host, const platform::HttpProxy& proxy);
    /// Asks the running download or check to stop.
    void Stop();

    [[nodiscard]] UpdateStatus GetStatus() const;
    [[nodiscard]] std::string Message() const;
    [[nodiscard]] std::filesystem::path DownloadedFile() const;
    [[nodiscard]] UpdatePhase Phase() const { return UpdatePhase(phase.load()); }
    /// Whether a new phase and message came since the last call (the flag is cleared).
    [[nodiscard]] bool TakeChanged() { return changed.exchange(false); }

    std::atomic<int> phase { int(UpdatePhase::Idle) };
    std::atomic<bool> stopRequested { false };
    std::atomic<bool> changed { false };
    std::atomic<std::int64_t> received { 0 };
    std::atomic<std::int64_t> expected { 1 };

private:
    void RunCheck(platform::HttpProxy proxy);
    void RunDownload(platform::HttpProxy proxy);
    void SetMessage(UpdatePhase next, std::string text);
    void Join();

    std::thread m_worker;
    mutable std::mutex m_lock; // guards the three below
    UpdateStatus m_status;
    std::string m_message;
    std::filesystem::path m_downloaded;
    std::atomic<Host*> m_host { nullptr };
    std::shared_ptr<platform::HttpCancel> m_cancel; // the running worker's transfers
};

}
