#pragma once
// Downloaded content (statement banks, dictionaries, icons, layouts): the web service's list
// of files (manifest.json) and the updater that brings one local folder up to date with it on
// a worker thread.
//
// Knows nothing of the program object: the owner passes a wake function, which the worker
// calls once it has published its result.

#include "platform/http_cancel.h"
#include "platform/http_client.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qm {

/// One file of a manifest.
struct ContentFile {
    std::string file;   // a bare name (UTF-8) that passes IsSafeContentFileName
    int64_t size = 0;   // 0 to 16,777,216 bytes
    std::string sha256; // 64 lower-case hex digits
};

/// What a manifest.json holds: the web service's, and the copy kept in the folder.
struct ContentManifest {
    std::string version;            // the publisher's label of this set of files
    std::vector<ContentFile> files; // JSON key "banks" for every kind, in manifest order
};

/// Whether a listed name may become a file in the folder: 5 to 200 bytes; none of / \ : * ? "
/// < > |; no ".."; not beginning with "." or a blank nor ending with a blank; no byte below
/// 0x20; ending in ".txt", ".dat" (compact word lists), ".pfl" or ".png" (ASCII case ignored).
[[nodiscard]] bool IsSafeContentFileName(std::string_view name);

/// Reads manifest text. True when the whole manifest is valid; otherwise false with `error` a
/// lower-case fragment, and the version and the files read before the first bad one kept in `manifest`.
[[nodiscard]] bool ParseContentManifest(std::string_view text, ContentManifest& manifest, std::string& error);

/// The manifest as one line of compact JSON: {"format":1,"version":...,"banks":[{"file":...,
/// "size":...,"sha256":...},...]}.
[[nodiscard]] std::string WriteContentManifest(const ContentManifest& manifest);

/// Brings one folder up to date with the web service's manifest. One per kind for the whole
/// run; Start, TakeStatus, Stop and the destructor are the UI thread's, the rest is the
/// worker's.
class ContentUpdater {
public:
    struct Status {
        bool finished = false;  // a run has ended and its result hasn't been taken yet
        bool succeeded = false; // manifest read and every download good: keep the date then
        int32_t files = 0;      // files downloaded and written plus files deleted
        std::string message;    // the sentence for the teacher
        std::string version;    // the manifest's version when it was read
    };

    ContentUpdater() = default;
    /// Stops a run in progress and waits for its worker, which takes moments at most.
    ~ContentUpdater();
    ContentUpdater(const ContentUpdater&) = delete;
    ContentUpdater& operator=(const ContentUpdater&) = delete;

    /// Starts a run on a worker thread, unless one is busy. `baseUrl` ends in "/"; the
    /// manifest and the files are found by appending "manifest.json" and their names.
    /// `wake` (may be empty) is called on the worker once the result is published. `kindName`
    /// is the lower-case plural used in messages ("statement banks").
    void Start(std::function<void()> wake, const std::string& baseUrl, const std::filesystem::path& folder,
        const platform::HttpProxy& proxy, const std::string& kindName);

    /// A copy of `status`; a finished one is taken (reset), so each result is seen once.
    [[nodiscard]] Status TakeStatus();

    /// Ends a run in progress soon: the transfer under way stops, the files not yet fetched
    /// count as failed (they are fetched next time), and the result is published as usual.
    void Stop();

    std::string name = "statement banks";
    std::function<void()> wake;       // set by Start; called by the worker after publishing
    std::thread worker;               // the worker of the last run
    std::atomic<bool> busy = false;   // from Start until the worker has published
    std::atomic<int32_t> done = 0;    // files attempted so far in this run
    std::atomic<int32_t> total = 0;   // files to download; 0 until the manifest is compared
    std::mutex lock;                  // guards `status`
    Status status;
    std::shared_ptr<platform::HttpCancel> cancel; // the running job's; UI thread only

    /// The lower-case hex SHA-256 of the file, or empty text when it can't be read.
    [[nodiscard]] static std::string LocalFileHash(const std::filesystem::path& file);

    /// What a run does: the entries to download (their local file differs) and the names of
    /// the kept copy to delete (no longer listed).
    struct UpdatePlan {
        std::vector<ContentFile> download;
        std::vector<std::string> remove;
    };
    [[nodiscard]] static UpdatePlan Plan(const ContentManifest& web, const ContentManifest& kept,
        const std::filesystem::path& folder);

private:
    void Run(std::string baseUrl, std::filesystem::path folder, platform::HttpProxy proxy, std::string kindName,
        std::shared_ptr<platform::HttpCancel> stop, std::function<void()> wakeUp);
    void Publish(const Status& result, const std::function<void()>& wakeUp);
};

}
