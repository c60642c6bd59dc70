#include "voice/voice_installer.h"

#include "app/host.h"
#include "foundation/files.h"
#include "foundation/sha256.h"
#include "voice/offline_folder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

// A run, on the worker thread:
//
//   Run()
//     take the installer lock (flock on the offline folder's install.lock)  -- else fail
//     Install()
//       refuse a download this version can't check                         -- before any fetch
//       speech program missing?  Fetch() -> remove its folder -> ExtractTarBz2(KeepProgramFile)
//                                -> program in place? -> marker
//       model missing?           Fetch() -> remove its folder -> ExtractTarBz2(inside its folder)
//                                -> marker
//     delete the download; a model left without its marker is removed
//     publish the outcome, set finished, clear running, wake the UI thread
//
// Two copies of the program (the main window and the tutorial window) share the offline
// folder, so a run holds an flock for as long as it touches it, and each download goes to a
// file of its own ("download-XXXXXX.part"). Markers are written only after a complete unpack,
// so nothing half-installed ever counts as installed; the next run removes what a stopped or
// killed one left.
//
// Fetch() streams the reply to the file and the digest piece by piece, so nothing holds an
// archive in memory, and ends the transfer as soon as more than the expected size arrives.

namespace qm {

namespace tts {

bool KeepProgramFile(const std::string& entryPath)
{
    if (entryPath.size() <= 4)
        return false;
    // "<release>/bin/..." or "<release>/lib/...": one top folder, then one of the two.
    const size_t top = entryPath.find('/');
    if (top == std::string::npos || top == 0)
        return false;
    const std::string_view rest = std::string_view(entryPath).substr(top + 1);
    if (rest == "bin/sherpa-onnx-offline-tts")
        return true;
    if (!rest.starts_with("lib/"))
        return false;
    const std::string_view library = rest.substr(4);
    return library.size() > 3 && library.ends_with(".so") && library.find('/') == std::string_view::npos;
}

std::string VoiceDownloadAddress(const Download& download)
{
    const char* mirror = std::getenv("QM_VOICES_URL");
    const std::string_view base = kReleaseDownloadBase;
    if (!mirror || !*mirror || !std::string_view(download.url).starts_with(base))
        return download.url;
    std::string address = mirror;
    if (!address.ends_with('/'))
        address += '/';
    return address + download.url.substr(base.size());
}

}

namespace {

constexpr int32_t kDownloadTimeoutMs = 1800000;
constexpr int64_t kMiB = 1048576;
constexpr const char* kLockFile = "install.lock";
constexpr const char* kPartPrefix = "download-";
constexpr const char* kPartSuffix = ".part";

// The installer lock of the offline folder, held while it lives.
class InstallLock {
public:
    ~InstallLock()
    {
        if (m_file >= 0)
            ::close(m_file); // closing the last descriptor lets the lock go
    }

    enum class Outcome { Taken, Busy, Unwritable };

    Outcome Take(const std::filesystem::path& folder)
    {
        m_file = ::open((folder / kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (m_file < 0)
            return Outcome::Unwritable;
        while (::flock(m_file, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR)
                continue;
            const bool busy = errno == EWOULDBLOCK;
            ::close(m_file);
            m_file = -1;
            return busy ? Outcome::Busy : Outcome::Unwritable;
        }
        return Outcome::Taken;
    }

private:
    int m_file = -1;
};

// Downloads a killed run left behind; called only while the lock is held, so none is in use.
void RemoveLeftoverDownloads(const std::filesystem::path& folder)
{
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(kPartPrefix) && name.ends_with(kPartSuffix)) {
            std::error_code ignored;
            std::filesystem::remove(entry.path(), ignored);
        }
    }
}

// A new, empty download file of a name no other writer uses; empty on failure.
std::filesystem::path MakeDownloadFile(const std::filesystem::path& folder)
{
    std::string name = (folder / (std::string(kPartPrefix) + "XXXXXX" + kPartSuffix)).string();
    int file = ::mkostemps(name.data(), (int)std::strlen(kPartSuffix), O_CLOEXEC);
    if (file < 0)
        return {};
    ::close(file);
    return name;
}

void RemoveQuietly(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void RemoveAllQuietly(const std::filesystem::path& path)
{
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

bool WriteMarker(const std::filesystem::path& folder, const std::string& digest, std::string& error)
{
    if (WriteFileAtomic(folder / ".installed", digest + "\r\n"))
        return true;
    error = "The voice couldn't be marked as installed (" + (folder / ".installed").string() + ").";
    return false;
}

std::string UncheckableError(const std::string& name)
{
    return "This version can't check the download of " + name
        + " (its size and digest aren't known), so it wasn't downloaded.";
}

}

VoiceInstaller::~VoiceInstaller()
{
    StopAndJoin();
}

void VoiceInstaller::StopAndJoin()
{
    Stop();
    if (m_worker.joinable())
        m_worker.join();
    m_host = nullptr;
}

bool VoiceInstaller::Start(Host* host, const std::filesystem::path& offlineFolder, const platform::HttpProxy& proxy,
    const tts::OfflineModel& model)
{
    if (running)
        return false;
    if (m_worker.joinable())
        m_worker.join();
    m_host = host;
    m_cancel = platform::MakeHttpCancel();
    running = true;
    stop = false;
    finished = false;
    bytesDone = 0;
    unpacked.bytesRead = 0;
    {
        std::lock_guard guard(m_lock);
        m_name = model.id;
        m_status = "Starting...";
        m_message.clear();
    }
    int64_t total = model.download.size;
    if (!tts::SpeechProgramInstalled(offlineFolder))
        total += tts::RuntimeDownload().size;
    bytesTotal = total;
    m_worker = std::thread(&VoiceInstaller::Run, this, offlineFolder, proxy, model);
    return true;
}

void VoiceInstaller::Stop()
{
    stop = true;
    // The stop object is replaced only by Start, on the thread that also calls this.
    if (m_cancel)
        m_cancel->Stop();
}

std::string VoiceInstaller::Name()
{
    std::lock_guard guard(m_lock);
    return m_name;
}

std::string VoiceInstaller::Status()
{
    std::lock_guard guard(m_lock);
    return m_status;
}

std::string VoiceInstaller::Message()
{
    std::lock_guard guard(m_lock);
    return m_message;
}

void VoiceInstaller::SetStatus(const std::string& text)
{
    {
        std::lock_guard guard(m_lock);
        m_status = text;
    }
    Wake();
}

void VoiceInstaller::Wake()
{
    if (Host* host = m_host.load())
        host->Wake();
}

void VoiceInstaller::Run(std::filesystem::path offlineFolder, platform::HttpProxy proxy, tts::OfflineModel model)
{
    std::error_code ignored;
    std::filesystem::create_directories(offlineFolder, ignored);
    std::string error;
    bool ok = false;
    {
        InstallLock lock;
        const InstallLock::Outcome taken = lock.Take(offlineFolder);
        if (taken == InstallLock::Outcome::Busy) {
            // The other copy's run is left alone: its download, its folders, its markers.
            error = "Another copy of Slatewise is installing a voice. Try again when it has finished.";
        } else if (taken == InstallLock::Outcome::Unwritable) {
            error = "The voice couldn't be installed: the folder " + offlineFolder.string() + " can't be written.";
        } else {
            RemoveLeftoverDownloads(offlineFolder);
            ok = Install(offlineFolder, proxy, model, error);
            // A model left without its marker is removed. A speech program folder left half
            // unpacked stays: it has no marker, so the next run removes it before unpacking.
            if (!ok && !tts::ModelInstalled(offlineFolder, model))
                RemoveAllQuietly(tts::ModelFolder(offlineFolder, model));
        }
    }
    {
        std::lock_guard guard(m_lock);
        m_message = ok ? "The voice is ready." : error;
        m_status.clear();
    }
    succeeded = ok;
    finished = true;
    running = false;
    // For a waiter without a host (a benchmark): finished.wait(false).
    finished.notify_all();
    Wake();
}

bool VoiceInstaller::Install(const std::filesystem::path& offlineFolder, const platform::HttpProxy& proxy,
    const tts::OfflineModel& model, std::string& error)
{
    const bool programMissing = !tts::SpeechProgramInstalled(offlineFolder);
    const bool modelMissing = !tts::ModelInstalled(offlineFolder, model);
    // Nothing is fetched that can't be checked: the program is run, and the model feeds it.
    if (programMissing && !tts::IsCheckable(tts::RuntimeDownload())) {
        error = UncheckableError("the voice program");
        return false;
    }
    if (modelMissing && !tts::IsCheckable(model.download)) {
        error = UncheckableError("the voice");
        return false;
    }

    if (programMissing) {
        const tts::Download& download = tts::RuntimeDownload();
        const std::filesystem::path programFolder = tts::SpeechProgramFolder(offlineFolder);
        const std::filesystem::path part = MakeDownloadFile(offlineFolder);
        bool unpackedWhole = false;
        if (part.empty()) {
            error = "The download couldn't be saved (" + (offlineFolder / "download.part").string() + ").";
        } else if (Fetch(download, part, proxy, "the voice program", error)) {
            SetStatus("Unpacking the voice program...");
            RemoveAllQuietly(programFolder);
            unpackedWhole = archive::ExtractTarBz2(part, offlineFolder, tts::KeepProgramFile, error, &unpacked, &stop);
        }
        if (!part.empty())
            RemoveQuietly(part);
        if (!unpackedWhole)
            return false;
        // An archive of another layout would be marked installed without its program.
        if (!tts::IsRunnableFile(tts::SpeechProgramPath(offlineFolder))) {
            error = "The voice program's archive didn't hold the program, so it wasn't used.";
            RemoveAllQuietly(programFolder);
            return false;
        }
        if (!WriteMarker(programFolder, download.sha256, error))
            return false;
    }

    if (!modelMissing)
        return true;
    const std::filesystem::path modelFolder = tts::ModelFolder(offlineFolder, model);
    const std::filesystem::path part = MakeDownloadFile(offlineFolder);
    if (part.empty()) {
        error = "The download couldn't be saved (" + (offlineFolder / "download.part").string() + ").";
        return false;
    }
    bool unpackedWhole = false;
    if (Fetch(model.download, part, proxy, "the voice", error)) {
        SetStatus("Unpacking the voice...");
        RemoveAllQuietly(modelFolder);
        // Only the model's own folder is written: an entry beside it would outlive the
        // clean-up of a failed run, or land in another model's or the program's folder.
        const std::string inside = model.folder + "/";
        archive::EntryFilter filter = [&inside](const std::string& name) { return name.starts_with(inside); };
        unpackedWhole = archive::ExtractTarBz2(part, offlineFolder, filter, error, &unpacked, &stop);
    }
    RemoveQuietly(part);
    if (!unpackedWhole)
        return false;
    return WriteMarker(modelFolder, model.download.sha256, error);
}

bool VoiceInstaller::Fetch(const tts::Download& download, const std::filesystem::path& path,
    const platform::HttpProxy& proxy, const std::string& name, std::string& error)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (file < 0) {
        error = "The download couldn't be saved (" + path.string() + ").";
        return false;
    }
    Sha256 hash;
    int64_t received = 0;
    int64_t shownMiB = -1;
    bool writable = true;
    bool tooLong = false;
    const int64_t expectedMiB = download.size / kMiB;

    platform::HttpTransfer transfer;
    transfer.method = "GET";
    transfer.url = tts::VoiceDownloadAddress(download);
    transfer.timeout_ms = kDownloadTimeoutMs;
    transfer.deadline_ms = kDownloadTimeoutMs;
    transfer.proxy = proxy;
    transfer.cancel = m_cancel;
    transfer.service = "download server";
    transfer.sink = [&](const char* bytes, uint64_t length) {
        if (stop)
            return false;
        received += int64_t(length);
        // A reply longer than the file is not the file: stop taking it at once, rather than
        // let an endless one fill the disk.
        if (received > download.size) {
            tooLong = true;
            return false;
        }
        const std::string_view piece(bytes, size_t(length));
        writable = WriteAll(file, piece);
        hash.Update(piece);
        bytesDone += int64_t(length);
        if (received / kMiB != shownMiB) {
            shownMiB = received / kMiB;
            SetStatus("Downloading " + name + " (" + std::to_string(shownMiB) + " of " + std::to_string(expectedMiB) + " MB)");
        }
        return writable;
    };
    const platform::HttpResult result = platform::HttpSend(transfer);
    if (::close(file) != 0)
        writable = false;

    if (stop) {
        error = "Stopped.";
        return false;
    }
    if (result.status == 200) {
        if (writable && !tooLong && received == download.size && hash.HexDigest() == download.sha256)
            return true;
        error = "The download of " + name + " wasn't what was expected (it may have been changed or cut short), so it wasn't used.";
        return false;
    }
    if (result.status != 0) {
        error = "The download failed (the server said " + std::to_string(result.status) + ").";
        return false;
    }
    error = "The download failed: " + result.error;
    return false;
}

}
