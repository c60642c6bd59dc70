// Downloaded content: the manifest format and the updater.
//
// Start (UI thread)              joins the last worker, resets the counters and status,
//                                starts Run with copies of everything it needs
//  Run (worker)
//   | GET manifest.json          20 s time-out
//   | ParseContentManifest        refuses the whole list on any bad entry (unsafe names above all)
//   | Plan                       entries whose local hash differs; names of the kept copy that
//   |                            are no longer listed
//   | each download              30 s time-out; size and SHA-256 checked, written whole
//   | each deletion
//   | kept manifest.json         failed entries get a hash of zeros, so they are fetched again
//   | Publish                    status under the lock, busy cleared, wake
//
// Every transfer of a run shares one stop object; Stop (and the destructor) stops it, so a
// run ends within moments instead of after its time-outs, and shut-down doesn't wait on it.

#include "platform/content_updater.h"

#include "foundation/files.h"
#include "foundation/json.h"
#include "foundation/sha256.h"
#include "foundation/text.h"

#include <system_error>

namespace qm {

namespace {

// This is 16 MiB, the largest size an entry may state. A download must match its stated size
// exactly, so no larger file is ever written to the folder.
constexpr int64_t kMaxContentFileBytes = 16777216;
constexpr int32_t kManifestTimeoutMs = 20000;
constexpr int32_t kFileTimeoutMs = 30000;

// Empty text passes, so the caller checks the length of 64 as well.
bool IsHexDigits(std::string_view text)
{
    for (char c : text) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

// The name as it goes into an address: letters, digits and "-._~" stay, every other byte
// becomes %XX.
std::string EscapeFileName(std::string_view name)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : name) {
        // Where char is signed, a UTF-8 byte above 0x7F would be negative and index outside kHex.
        // As an unsigned value, 0xC3 gives digits 12 and 3, so "%C3", and a blank (0x20) becomes
        // "%20".
        auto byte = static_cast<unsigned char>(c);
        bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (plain) {
            out += c;
            continue;
        }
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 15];
    }
    return out;
}

// Compares names byte for byte, so two names that differ only in case count as different entries.
bool Lists(const ContentManifest& manifest, const std::string& file)
{
    for (const auto& entry : manifest.files) {
        if (entry.file == file)
            return true;
    }
    return false;
}

}

bool IsSafeContentFileName(std::string_view name)
{
    // Five bytes is one character plus a four-character ending. The lower limit also makes
    // front(), back() and the size() - 4 further down valid.
    if (name.size() < 5 || name.size() > 200)
        return false;
    // Without separators or a colon, joining the name to the folder can't lead into another
    // directory or drive.
    if (name.find_first_of("/\\:*?\"<>|") != std::string_view::npos)
        return false;
    if (name.find("..") != std::string_view::npos)
        return false;
    if (name.front() == '.' || name.front() == ' ' || name.back() == ' ')
        return false;
    for (char c : name) {
        // The cast keeps UTF-8 bytes above 0x7F from turning negative and being refused as control
        // characters.
        if (static_cast<unsigned char>(c) < 0x20)
            return false;
    }
    std::string ending = ToLower(std::string(name.substr(name.size() - 4)));
    // The endings also keep "manifest.json" out, so a listed file can neither overwrite nor delete
    // the kept manifest.
    return ending == ".txt" || ending == ".dat" || ending == ".pfl" || ending == ".png";
}

bool ParseContentManifest(std::string_view text, ContentManifest& manifest, std::string& error)
{
    // Cleared first because the result is filled in step by step and an early return leaves it as
    // it stands.
    manifest = ContentManifest();
    json::Value root;
    std::string parseError;
    if (!json::Parse(text, root, &parseError) || root.kind != json::KindObject) {
        // Valid JSON of another kind, such as an array, leaves no parser message, so this supplies
        // one.
        error = parseError.empty() ? "not a JSON object" : parseError;
        return false;
    }
    if (root.GetInt("format", 0) != 1) {
        error = "unknown manifest format";
        return false;
    }
    manifest.version = json::GetCopy(root, "version");
    const json::Value* banks = root.Find("banks");
    if (!banks || banks->kind != json::KindArray) {
        error = "no list of banks";
        return false;
    }
    for (const json::Value& item : banks->items) {
        ContentFile entry;
        entry.file = json::GetCopy(item, "file");
        // Zero is a valid size, so a missing one reads as -1 and fails the range check below.
        entry.size = item.GetInt("size", -1);
        // Hashes are compared as text with lower-case digests, so an upper-case one from the
        // publisher must be folded here or the file would never match.
        entry.sha256 = ToLower(json::GetCopy(item, "sha256"));
        if (!IsSafeContentFileName(entry.file)) {
            error = "unsafe file name \"" + entry.file + "\"";
            return false;
        }
        if (entry.size < 0 || entry.size > kMaxContentFileBytes) {
            error = "bad size for " + entry.file;
            return false;
        }
        if (entry.sha256.size() != 64 || !IsHexDigits(entry.sha256)) {
            error = "bad hash for " + entry.file;
            return false;
        }
        if (Lists(manifest, entry.file)) {
            error = "listed twice: " + entry.file;
            return false;
        }
        // Added only after every check has passed. Run relies on this when it uses the entries of
        // a kept copy that failed part-way, since their names go to file deletion.
        manifest.files.push_back(std::move(entry));
    }
    return true;
}

// The output must stay readable by ParseContentManifest, because the next run reads the kept copy
// with it.
std::string WriteContentManifest(const ContentManifest& manifest)
{
    std::string out = "{\"format\":1,\"version\":" + json::Quote(manifest.version) + ",\"banks\":[";
    for (size_t i = 0; i < manifest.files.size(); ++i) {
        const auto& entry = manifest.files[i];
        if (i > 0)
            out += ',';
        out += "{\"file\":" + json::Quote(entry.file) + ",\"size\":" + std::to_string(entry.size)
            + ",\"sha256\":" + json::Quote(entry.sha256) + "}";
    }
    out += "]}";
    return out;
}

ContentUpdater::~ContentUpdater()
{
    // The stop comes before the join to shorten the wait. The join is needed because the worker
    // uses this object's members, and destroying a joinable std::thread ends the program.
    Stop();
    if (worker.joinable())
        worker.join();
}

void ContentUpdater::Start(std::function<void()> wakeUp, const std::string& baseUrl,
    const std::filesystem::path& folder, const platform::HttpProxy& proxy, const std::string& kindName)
{
    if (busy)
        return;
    name = kindName;
    // A finished worker stays joinable, and assigning over it would end the program. The worker
    // clears busy before it calls wake, so this join may also wait for that call to return; wake
    // must therefore not wait for the UI thread.
    if (worker.joinable())
        worker.join();
    wake = std::move(wakeUp);
    // Set before the thread exists, so a second Start is refused even if the worker hasn't begun
    // yet.
    busy = true;
    done = 0;
    total = 0;
    {
        std::lock_guard guard(lock);
        status = Status();
    }
    // Each run gets a new object; a stopped one used again would make the next run skip its
    // downloads.
    cancel = platform::MakeHttpCancel();
    worker = std::thread(&ContentUpdater::Run, this, baseUrl, folder, proxy, name, cancel, wake);
}

ContentUpdater::Status ContentUpdater::TakeStatus()
{
    // Copy and reset happen under one lock, so a result published in between can't be wiped
    // unseen.
    std::lock_guard guard(lock);
    Status copy = status;
    if (copy.finished)
        status = Status();
    return copy;
}

void ContentUpdater::Stop()
{
    // There is no stop object until the first Start.
    if (cancel)
        cancel->Stop();
}

std::string ContentUpdater::LocalFileHash(const std::filesystem::path& file)
{
    std::string bytes;
    if (!ReadFile(file, bytes))
        return {};
    return Sha256Hex(bytes);
}

ContentUpdater::UpdatePlan ContentUpdater::Plan(const ContentManifest& web, const ContentManifest& kept,
    const std::filesystem::path& folder)
{
    UpdatePlan plan;
    for (const auto& entry : web.files) {
        // The file itself is hashed, not the kept manifest consulted, so a file changed or deleted
        // locally is fetched again. An unreadable file gives empty text, which never equals a
        // 64-digit hash.
        if (LocalFileHash(folder / entry.file) != entry.sha256)
            plan.download.push_back(entry);
    }
    for (const auto& entry : kept.files) {
        // Only names from the kept copy can be deleted, so other files in the folder stay. With a
        // and b on the web, b and c kept, and b intact, the plan downloads a and removes c.
        if (!Lists(web, entry.file))
            plan.remove.push_back(entry.file);
    }
    return plan;
}

void ContentUpdater::Run(std::string baseUrl, std::filesystem::path folder, platform::HttpProxy proxy,
    std::string kindName, std::shared_ptr<platform::HttpCancel> stop, std::function<void()> wakeUp)
{
    Status result;
    result.finished = true;

    platform::HttpResult reply = platform::HttpGetEx(baseUrl + "manifest.json", kManifestTimeoutMs, proxy, stop);
    if (reply.status != 200) {
        result.message = "The " + kindName + " couldn't be checked: " + reply.error;
        Publish(result, wakeUp);
        return;
    }
    ContentManifest web;
    std::string error;
    if (!ParseContentManifest(reply.body, web, error)) {
        result.message = "The website's list of " + kindName + " couldn't be read (" + error + ").";
        Publish(result, wakeUp);
        return;
    }
    reply = platform::HttpResult();

    std::error_code ignored;
    // A failure here isn't reported by itself: the writes below then fail and their entries count
    // as failed.
    std::filesystem::create_directories(folder, ignored);
    ContentManifest kept;
    std::string keptText;
    // Without a kept copy the list stays empty, so nothing is deleted.
    if (ReadFile(folder / "manifest.json", keptText)) {
        std::string keptError;
        (void)ParseContentManifest(keptText, kept, keptError); // entries before a fault still count
    }

    UpdatePlan plan = Plan(web, kept, folder);
    total = static_cast<int32_t>(plan.download.size());
    int32_t updated = 0;
    int32_t failed = 0;
    for (const auto& entry : plan.download) {
        // Once stopped, the rest count as failed; their hashes still differ, so they are
        // fetched next time.
        bool good = false;
        if (!stop->stopped) {
            platform::HttpResult file = platform::HttpGetEx(baseUrl + EscapeFileName(entry.file), kFileTimeoutMs, proxy, stop);
            // The write comes last in the chain, so a body with the wrong status, size or hash
            // never replaces the local file.
            good = file.status == 200 && static_cast<int64_t>(file.body.size()) == entry.size
                && Sha256Hex(file.body) == entry.sha256 && WriteFileAtomic(folder / entry.file, file.body);
        }
        if (good)
            ++updated;
        else
            ++failed;
        // Counts failed and skipped entries too, so done reaches total in every run that gets this
        // far.
        ++done;
    }
    for (const auto& file : plan.remove) {
        // remove returns true only when a file was really deleted, so one already gone isn't
        // counted.
        if (std::filesystem::remove(folder / file, ignored))
            ++updated;
    }

    if (failed > 0) {
        ContentManifest copy = web;
        for (auto& entry : copy.files) {
            // Hashing the folder again finds the failed entries without keeping a list of them.
            // The 64 zeros still pass the parser's hash check, so the kept copy stays readable.
            if (LocalFileHash(folder / entry.file) != entry.sha256)
                entry.sha256 = std::string(64, '0');
        }
        (void)WriteFileAtomic(folder / "manifest.json", WriteContentManifest(copy));
        result.message = std::to_string(failed) + " file(s) of the " + kindName
            + " couldn't be downloaded; they'll be tried again next time.";
    } else {
        (void)WriteFileAtomic(folder / "manifest.json", WriteContentManifest(web));
        result.succeeded = true;
        std::string title = kindName;
        // Only an ASCII letter is raised: "statement banks" with one change gives "Statement banks
        // updated (1 file)."
        if (!title.empty() && title[0] >= 'a' && title[0] <= 'z')
            title[0] = static_cast<char>(title[0] - 'a' + 'A');
        if (updated > 0)
            result.message = title + " updated (" + std::to_string(updated) + " file" + (updated == 1 ? "" : "s") + ").";
        else
            result.message = title + " are up to date.";
    }
    result.files = updated;
    result.version = web.version;
    Publish(result, wakeUp);
}

void ContentUpdater::Publish(const Status& result, const std::function<void()>& wakeUp)
{
    {
        // The status is stored before busy is cleared, so whoever sees the run ended finds its
        // result. The lock is released before wakeUp, which may then call TakeStatus without a
        // deadlock.
        std::lock_guard guard(lock);
        status = result;
    }
    busy = false;
    if (wakeUp)
        wakeUp();
}

}
