/*
 * Runs update checks and downloads on one worker thread and hands their outcome to the thread that
 * owns the Updater. StartCheck leads through RunCheck to UpToDate, Available, Ready or Failed;
 * StartDownload is accepted from Available alone and ends in Ready or Failed. DownloadRelease does
 * the transfer, and a file gets its release name only after its status, size and digest have been
 * checked. The status, message and path are shared under m_lock, while phase, progress and flags
 * are atomics. A new worker starts only after the previous one is joined.
 */
#include "update/updater.h"

#include "app/host.h"
#include "app/release.h"
#include "foundation/sha256.h"
#include "platform/folders.h"
#include "platform/http_cancel.h"

#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

namespace qm {

namespace {

// In milliseconds: 30 seconds for each of the two small manifest files, and 30 minutes for a
// release.
constexpr std::int32_t kManifestTimeoutMs = 30000;
constexpr std::int32_t kDownloadTimeoutMs = 1800000;

// The SHA-256 of a file, read in pieces of 64 KiB; empty when it can't be read whole.
std::string FileDigest(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    Sha256 hash;
    std::vector<char> piece(64 * 1024);
    // The last read usually comes up short and sets both eof and fail, so gcount decides what is
    // hashed. A file of 100 KiB gives 65536 bytes, then 36864, and the loop ends.
    while (in) {
        in.read(piece.data(), std::streamsize(piece.size()));
        if (in.gcount() > 0)
            hash.Update(std::string_view(piece.data(), size_t(in.gcount())));
    }
    // Reaching the end of the file doesn't set bad, so this catches real read errors only; a
    // digest of half a file is never returned.
    if (in.bad())
        return {};
    return hash.HexDigest();
}

}

std::filesystem::path UpdatesFolder()
{
    return platform::LocalFolder() / "updates";
}

// Release "1.4.0" is kept as "Slatewise-1.4.0". DownloadRelease saves under this name and RunCheck
// looks for it again, so both must build it here.
std::string ReleaseFileName(const std::string& release)
{
    return std::string(kUpdateProduct) + "-" + release;
}

std::string UpdateFetchError(const platform::HttpResult& result, const std::string& name)
{
    // A status of 0 means that no HTTP answer came, so the transfer's own error text is used
    // instead.
    if (result.status != 0)
        return "The " + name + " couldn't be fetched (the website said " + std::to_string(result.status) + ").";
    return "The " + name + " couldn't be fetched: " + result.error;
}

int SignatureState(const std::filesystem::path& file, std::string& signer)
{
    (void)file;
    signer.clear();
    return 0;
}

// The file's own state is judged first, then whether the running program is signed at all. With
// SignatureState giving 0 for both files, the second test accepts.
std::string CheckReleaseSigner(const std::filesystem::path& file)
{
    std::string ownSigner;
    std::string newSigner;
    const int own = SignatureState(platform::ExecutablePath(), ownSigner);
    const int fresh = SignatureState(file, newSigner);
    if (fresh == 2)
        return "The new release's code signature isn't valid, so it was thrown away.";
    if (own != 1)
        return {};
    if (fresh == 1) {
        if (newSigner == ownSigner)
            return {};
        return "The new release is signed by \"" + newSigner + "\", not \"" + ownSigner + "\" as this one is, so it was thrown away.";
    }
    return "The new release isn't code-signed (this one is), so it was thrown away.";
}

// Stop comes before Join, otherwise the join could last as long as the transfer's timeout. The
// worker uses this object's members, so it must have ended before they go.
Updater::~Updater()
{
    Stop();
    Join();
}

void Updater::Join()
{
    if (m_worker.joinable())
        m_worker.join();
}

void Updater::Stop()
{
    stopRequested = true;
    if (m_cancel)
        m_cancel->Stop();
}

bool Updater::StartCheck(Host* host, const platform::HttpProxy& proxy)
{
    const UpdatePhase now = Phase();
    if (now == UpdatePhase::Checking || now == UpdatePhase::Downloading)
        return false;
    if (UpdateBaseUrl().empty() || UpdatePublicKeyHex().empty())
        return false;
    // The last worker has already set its final phase but its thread is still joinable, and
    // assigning over a joinable std::thread ends the program.
    Join();
    m_host = host;
    // Cleared after the join, so that an earlier worker can't miss its stop request. The phase and
    // m_cancel are set before the thread starts: a second call is refused at once, and the worker
    // reads m_cancel without a lock.
    stopRequested = false;
    phase = int(UpdatePhase::Checking);
    m_cancel = platform::MakeHttpCancel();
    m_worker = std::thread([this, proxy] { RunCheck(proxy); });
    return true;
}

bool Updater::StartDownload(Host* host, const platform::HttpProxy& proxy)
{
    if (Phase() != UpdatePhase::Available)
        return false;
    Join();
    m_host = host;
    stopRequested = false;
    received = 0;
    const std::int64_t size = GetStatus().size;
    // Kept at 1 or more, so that received divided by expected never divides by zero.
    expected = size < 2 ? 1 : size;
    phase = int(UpdatePhase::Downloading);
    m_cancel = platform::MakeHttpCancel();
    m_worker = std::thread([this, proxy] { RunDownload(proxy); });
    return true;
}

UpdateStatus Updater::GetStatus() const
{
    std::lock_guard guard(m_lock);
    return m_status;
}

std::string Updater::Message() const
{
    std::lock_guard guard(m_lock);
    return m_message;
}

std::filesystem::path Updater::DownloadedFile() const
{
    std::lock_guard guard(m_lock);
    return m_downloaded;
}

// Stores the text before the phase, so a reader who sees the new phase finds its message. It takes
// m_lock itself, and the mutex isn't recursive: callers must have let go of it first.
void Updater::SetMessage(UpdatePhase next, std::string text)
{
    {
        std::lock_guard guard(m_lock);
        m_message = std::move(text);
    }
    phase = int(next);
    changed = true;
    if (Host* host = m_host.load())
        host->Wake();
}

void Updater::RunCheck(platform::HttpProxy proxy)
{
    const std::string base = UpdateBaseUrl();
    platform::HttpResult manifest = platform::HttpGetEx(base + "manifest.json", kManifestTimeoutMs, proxy, m_cancel);
    if (manifest.status != 200) {
        SetMessage(UpdatePhase::Failed, UpdateFetchError(manifest, "update information"));
        return;
    }
    platform::HttpResult signature = platform::HttpGetEx(base + "manifest.sig", kManifestTimeoutMs, proxy, m_cancel);
    if (signature.status != 200) {
        SetMessage(UpdatePhase::Failed, UpdateFetchError(signature, "update information's signature"));
        return;
    }
    UpdateStatus read;
    std::string message;
    const UpdateOutcome outcome = ReadUpdateManifest(manifest.body, signature.body, UpdatePublicKeyHex(), kUpdateProduct,
        kReleaseText, kUpdateComputerKind, read, message);
    {
        // Stored for a failed reading too: ReadUpdateManifest leaves the status cleared then, so a
        // release listed by an earlier check doesn't linger.
        std::lock_guard guard(m_lock);
        m_status = read;
    }
    if (outcome == UpdateOutcome::Failed) {
        SetMessage(UpdatePhase::Failed, message);
        return;
    }
    if (outcome == UpdateOutcome::UpToDate) {
        SetMessage(UpdatePhase::UpToDate, read.release);
        return;
    }

    // A release downloaded before (in this run or an earlier one) is used again when it is
    // still the listed file.
    const std::filesystem::path kept = UpdatesFolder() / ReleaseFileName(read.release);
    // The guard ends with this block, before DownloadedFile takes the same lock.
    if (KeptReleaseMatches(kept, read.size, read.digest)) {
        std::lock_guard guard(m_lock);
        m_downloaded = kept;
    }
    std::filesystem::path downloaded = DownloadedFile();
    if (!downloaded.empty()) {
        if (CheckReleaseSigner(downloaded).empty()) {
            SetMessage(UpdatePhase::Ready, {});
            return;
        }
        std::lock_guard guard(m_lock);
        m_downloaded.clear();
    }
    SetMessage(UpdatePhase::Available, {});
}

std::string DownloadRelease(const UpdateStatus& status, const platform::HttpProxy& proxy,
    const std::shared_ptr<platform::HttpCancel>& cancel, const std::atomic<bool>& stop,
    const std::function<void(std::int64_t)>& progress, std::filesystem::path& kept)
{
    kept.clear();
    const std::filesystem::path folder = UpdatesFolder();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // Emptying the folder removes older releases and partial downloads. With the error_code form,
    // a folder that can't be opened gives an empty loop, and fopen below then reports the trouble.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code ignored;
        std::filesystem::remove_all(entry.path(), ignored);
    }

    const std::filesystem::path part = folder / "download.part";
    std::FILE* file = std::fopen(part.c_str(), "wb");
    if (!file)
        return "The download couldn't be saved (" + part.string() + ").";
    Sha256 hash;
    std::int64_t count = 0;
    bool writable = true;
    platform::HttpTransfer transfer;
    transfer.method = "GET";
    transfer.url = status.address;
    transfer.timeout_ms = kDownloadTimeoutMs;
    transfer.deadline_ms = kDownloadTimeoutMs;
    transfer.proxy = proxy;
    transfer.cancel = cancel;
    transfer.service = "website";
    transfer.sink = [&](const char* bytes, std::uint64_t length) {
        if (stop)
            return false;
        // Counted before writing, so no more than the listed size reaches the disk. With a size of
        // 1000 and two pieces of 600, the second makes 1200 and is refused unwritten.
        count += std::int64_t(length);
        if (count > status.size)
            return false;
        writable = std::fwrite(bytes, 1, size_t(length), file) == size_t(length);
        hash.Update(std::string_view(bytes, size_t(length)));
        if (progress)
            progress(count);
        return writable;
    };
    const platform::HttpResult result = platform::HttpSend(transfer);
    // fclose flushes buffered bytes, so a full disk may show only here. The hash covers the bytes
    // received, not those on disk, which is why the result counts below.
    const bool closed = std::fclose(file) == 0;

    std::string message;
    // A stop wins over the other reasons, since it makes the transfer fail as well. A download
    // refused for being too long skips the fetch error and is reported as not being the listed
    // file.
    if (stop)
        message = "Stopped.";
    else if (result.status != 200 && count <= status.size)
        message = UpdateFetchError(result, "new release");
    else if (!(writable && closed && count == status.size && hash.HexDigest() == status.digest))
        message = "The download wasn't the file the signed update information lists (it may have been changed or cut short), so it was thrown away.";
    if (!message.empty()) {
        std::filesystem::remove(part, error);
        return message;
    }

    // Renamed within one folder, so no copy is made, and the release name never stands for a
    // partial file.
    const std::filesystem::path named = folder / ReleaseFileName(status.release);
    std::filesystem::rename(part, named, error);
    if (error)
        return "The download couldn't be kept: " + error.message();
    if (std::string verdict = CheckReleaseSigner(named); !verdict.empty()) {
        std::filesystem::remove(named, error);
        return verdict;
    }
    kept = named;
    return {};
}

bool KeptReleaseMatches(const std::filesystem::path& file, std::int64_t size, const std::string& digest)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return false;
    const auto length = std::filesystem::file_size(file, error);
    // The size is compared first, so a file of another length is never hashed. An unreadable file
    // gives an empty digest, which can't equal 64 hex digits.
    return !error && std::int64_t(length) == size && FileDigest(file) == digest;
}

void Updater::RunDownload(platform::HttpProxy proxy)
{
    {
        std::lock_guard guard(m_lock);
        // DownloadRelease empties the folder, so the old path is forgotten first; after a failure
        // it stays empty.
        m_downloaded.clear();
    }
    std::filesystem::path kept;
    std::string message = DownloadRelease(GetStatus(), proxy, m_cancel, stopRequested, [this](std::int64_t count) {
        // Called on the worker for each piece written; received is atomic, so the drawing thread
        // reads it without the lock.
        received = count;
        if (Host* host = m_host.load())
            host->Wake();
    },
        kept);
    if (!message.empty()) {
        SetMessage(UpdatePhase::Failed, message);
        return;
    }
    {
        std::lock_guard guard(m_lock);
        // The path is stored before the phase turns Ready, so whoever sees Ready can fetch it.
        m_downloaded = kept;
    }
    SetMessage(UpdatePhase::Ready, {});
}

}
