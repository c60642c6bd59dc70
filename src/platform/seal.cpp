// Sealing: AES-256-GCM under one random 256-bit key per user.
//
// A blob is "QMS1", a 12-byte random nonce, the ciphertext and the 16-byte GCM tag; the
// caller's entropy is the associated data, so the tag covers it and a blob opens only with
// the entropy it was sealed with.
//
// Where the key lives:
//
//   StartFindingSealingKey()            once a run, on a worker thread
//   '- FindKeys()                       under flock(Settings/seal.lock)
//      |- ReadIdFile()                  seal.id: the key's id; while it exists no key is made
//      |- ReadKeyFile()                 seal.key (mode 0600): 64 hex digits
//      |- keyring::FindUnlocking()      the Secret Service, unlocking only a locked item
//      '- by what the keyring answered:
//         answered      its keys; a key only in seal.key is moved into it, read back, and
//                       only then is seal.key removed; none anywhere -> a new key, kept in
//                       the keyring alone (when no key existed before)
//         no service    seal.key, or a new key written there (when no key existed before)
//         locked, or    seal.key when seal.id names it; else "can't be reached"
//         no answer
//   ProtectData / UnprotectData         wait for the finding, then use the keys in memory
//
// A key in a plain file beside the sealed files protects nothing against a copy of the home
// folder, so seal.key is only for a computer without a Secret Service (no session bus, or no
// service on it), and a key is never written there while the Secret Service holds it.
//
// A key is never replaced, and a missing key is never made anew: seal.id is written with the
// first key and from then on a key that can't be found is "can't be reached" (the keyring is
// locked, stopped answering, or isn't there this time), never "make one", since a new key
// could open none of the files sealed before. Files sealed by earlier versions without
// seal.id count too (credentials.dat). Each key sits in the Secret Service under its own
// "key-id", so storing one can't overwrite another; should there be several (an earlier
// version's seal.key and keyring copy disagreeing), the one seal.id names seals and opening
// tries each in turn (the tag tells the right one).
//
// When the key can't be reached, nothing sealed is opened or written: every call fails with an
// error until the key is looked for again (StartFindingSealingKey after the failure).

#include "platform/seal.h"

#include "foundation/files.h"
#include "foundation/hex.h"
#include "foundation/sha256.h"
#include "platform/folders.h"
#include "platform/secret_service.h"
#include "platform/ssl_library.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring> // explicit_bzero
#include <fcntl.h>
#include <mutex>
#include <sys/file.h> // flock
#include <sys/random.h>
#include <sys/stat.h>
#include <thread>
#include <utility> // exchange
#include <unistd.h>
#include <vector>

namespace qm::platform {

bool RandomBytes(unsigned char* buffer, size_t size)
{
    while (size > 0) {
        ssize_t got = ::getrandom(buffer, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        buffer += got;
        size -= (size_t)got;
    }
    return true;
}

namespace {

constexpr std::string_view kMagic = "QMS1";
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr size_t kKeySize = 32;
constexpr const char* kKeyFileName = "seal.key";
constexpr const char* kIdFileName = "seal.id";
constexpr const char* kLockFileName = "seal.lock";
constexpr const char* kSealedFileNames[] = { "credentials.dat" };
constexpr const char* kKeyLabel = "Slatewise sealing key";

// An OpenSSL cipher context that is freed on every path; none when the library can't be loaded.
struct CipherContext {
    const SslLibrary* ssl = LoadSsl();
    EVP_CIPHER_CTX* ctx = ssl ? ssl->EVP_CIPHER_CTX_new() : nullptr;
    ~CipherContext()
    {
        if (ctx)
            ssl->EVP_CIPHER_CTX_free(ctx);
    }
};

void Wipe(std::string& text)
{
    explicit_bzero(text.data(), text.size());
    text.clear();
}

void Wipe(std::vector<std::string>& keys)
{
    for (auto& key : keys)
        explicit_bzero(key.data(), key.size());
    keys.clear();
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    while (!text.empty() && (text.front() == '\n' || text.front() == ' '))
        text.remove_prefix(1);
    return text;
}

// A key's text form in seal.key and in the Secret Service: 64 hex digits. Whitespace around
// it (a line feed added by an editor) is allowed.
bool ParseKey(std::string_view text, std::string& key)
{
    text = Trimmed(text);
    return text.size() == kKeySize * 2 && FromHex(text, key) && key.size() == kKeySize;
}

// Names a key without revealing it: the first 8 bytes of its SHA-256, in hex.
std::string KeyId(const std::string& key)
{
    return ToHex(Sha256Bytes(key).substr(0, 8));
}

// Reads a small file whole without following a symbolic link; false when it isn't there
// (`missing` then says so) or can't be read.
bool ReadSmallFile(const std::filesystem::path& path, std::string& text, bool& missing)
{
    text.clear();
    missing = false;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        missing = errno == ENOENT;
        return false;
    }
    char buffer[256];
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || text.size() > 4096)
            ok = false;
        if (got <= 0 || !ok)
            break;
        text.append(buffer, (size_t)got);
    }
    ::close(fd);
    explicit_bzero(buffer, sizeof buffer);
    return ok;
}

enum class KeyFile { Missing, Valid, Unusable };

// An empty seal.key counts as missing: the file is made empty with its mode first and then
// written whole, so an empty one never held a key (a run stopped in between).
KeyFile ReadKeyFile(const std::filesystem::path& path, std::string& key)
{
    std::string text;
    bool missing = false;
    bool read = ReadSmallFile(path, text, missing);
    if (!read)
        return missing ? KeyFile::Missing : KeyFile::Unusable;
    if (text.empty())
        return KeyFile::Missing;
    bool ok = ParseKey(text, key);
    Wipe(text);
    return ok ? KeyFile::Valid : KeyFile::Unusable;
}

struct IdFile {
    bool present = false; // seal.id exists: a key was made before
    std::string id;       // the id it holds; empty when it can't be read
};

IdFile ReadIdFile(const std::filesystem::path& path)
{
    IdFile file;
    std::string text;
    bool missing = false;
    bool read = ReadSmallFile(path, text, missing);
    file.present = read || !missing;
    if (read)
        file.id = std::string(Trimmed(text));
    return file;
}

void SyncFolder(const std::filesystem::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes seal.key with mode 0600 from the start: the file is made empty with that mode (or
// given it), and the atomic write keeps an existing file's mode. Only called while it is
// missing, under the lock.
bool WriteKeyFile(const std::filesystem::path& path, const std::string& key)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    ok = ::close(fd) == 0 && ok;
    std::string text = ToHex(key) + "\n";
    ok = ok && WriteFileAtomic(path, text);
    Wipe(text);
    return ok;
}

bool SealedFilesExist(const std::filesystem::path& folder)
{
    for (const char* name : kSealedFileNames) {
        struct stat info;
        if (::stat((folder / name).c_str(), &info) == 0 && info.st_size > 0)
            return true;
    }
    return false;
}

keyring::Attributes KeyAttributes(const std::string& key)
{
    return { { "kind", "seal-key" }, { "user", "Slatewise" }, { "key-id", KeyId(key) } };
}

// Stores the key in the Secret Service under its own id and reads it back: true only when the
// keyring holds it now.
bool StoreInKeyring(const std::string& key)
{
    std::string text = ToHex(key);
    bool stored = keyring::Store(KeyAttributes(key), kKeyLabel, text, keyring::UnlockTimeoutMs()) == keyring::Status::Answered;
    std::vector<std::string> found;
    stored = stored
        && keyring::FindUnlocking({ { "kind", "seal-key" }, { "key-id", KeyId(key) } }, found, keyring::UnlockTimeoutMs())
            == keyring::Status::Answered
        && std::find(found.begin(), found.end(), text) != found.end();
    Wipe(found);
    Wipe(text);
    return stored;
}

// flock on Settings/seal.lock for as long as the object lives, so that two copies of the
// program never find or make the key at the same time. A lock file that can't be made (a
// folder that can't be written) leaves nothing to protect: no key can be made there either.
class FolderLock {
public:
    explicit FolderLock(const std::filesystem::path& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600))
    {
        while (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) { }
    }
    ~FolderLock()
    {
        if (m_fd >= 0)
            ::close(m_fd); // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

enum class Outcome { Ready, Unreachable, Failed };

void AddKey(std::vector<std::string>& keys, const std::string& key)
{
    if (std::find(keys.begin(), keys.end(), key) == keys.end())
        keys.push_back(key);
}

// Finds (or, when it is safe, makes) the keys of the Settings folder `folder`; keys[0] seals.
Outcome FindKeys(const std::filesystem::path& folder, std::vector<std::string>& keys, std::string& error)
{
    keys.clear();
    EnsureFolder(folder);
    FolderLock lock(folder / kLockFileName);

    const std::filesystem::path keyPath = folder / kKeyFileName;
    const std::filesystem::path idPath = folder / kIdFileName;
    IdFile idFile = ReadIdFile(idPath);
    std::string fileKey;
    KeyFile file = ReadKeyFile(keyPath, fileKey);
    struct WipeOnExit {
        std::string& key;
        ~WipeOnExit() { Wipe(key); }
    } wipeFileKey { fileKey };
    const bool keyExisted = idFile.present || SealedFilesExist(folder);
    const std::string unreadableFile = "the sealing key file \"" + keyPath.string() + "\" can't be read";

    std::vector<std::string> texts;
    keyring::Status status = keyring::FindUnlocking({ { "kind", "seal-key" } }, texts, keyring::UnlockTimeoutMs());
    std::vector<std::string> ringKeys;
    for (auto& text : texts) {
        std::string key;
        if (ParseKey(text, key))
            AddKey(ringKeys, key);
        Wipe(key);
    }
    Wipe(texts);
    struct WipeKeysOnExit {
        std::vector<std::string>& keys;
        ~WipeKeysOnExit() { Wipe(keys); }
    } wipeRingKeys { ringKeys };

    auto makeKey = [&](std::string& key) {
        key.assign(kKeySize, '\0');
        if (RandomBytes((unsigned char*)key.data(), key.size()))
            return true;
        error = "no random numbers could be had for a new sealing key";
        return false;
    };

    switch (status) {
    case keyring::Status::NoService:
        // A computer without a Secret Service: seal.key is the key's place.
        if (file == KeyFile::Valid) {
            keys.push_back(fileKey);
            break;
        }
        if (file == KeyFile::Unusable) {
            error = unreadableFile;
            return Outcome::Failed;
        }
        if (keyExisted) {
            error = "the sealing key is missing: seal.key isn't there, and there is no keyring to ask";
            return Outcome::Unreachable;
        }
        {
            std::string key;
            if (!makeKey(key))
                return Outcome::Failed;
            if (!WriteKeyFile(keyPath, key)) {
                Wipe(key);
                error = "the sealing key file \"" + keyPath.string() + "\" couldn't be written";
                return Outcome::Failed;
            }
            keys.push_back(key);
            Wipe(key);
        }
        break;

    case keyring::Status::Locked:
    case keyring::Status::Failed:
        // The key may be in the keyring; seal.key serves only when seal.id says it is the key.
        if (file == KeyFile::Valid && (!idFile.present || idFile.id == KeyId(fileKey))) {
            keys.push_back(fileKey);
            break;
        }
        error = status == keyring::Status::Locked ? "the keyring that holds the sealing key stays locked"
                                                  : "the keyring that holds the sealing key doesn't answer";
        return Outcome::Unreachable;

    case keyring::Status::Answered:
        if (file == KeyFile::Valid) {
            // A key only in seal.key goes into the keyring; the file goes once the keyring is
            // seen to hold it. When the keyring won't take it, the file stays in use.
            bool inKeyring = std::find(ringKeys.begin(), ringKeys.end(), fileKey) != ringKeys.end();
            if (inKeyring || StoreInKeyring(fileKey)) {
                if (::unlink(keyPath.c_str()) == 0)
                    SyncFolder(folder);
            }
            keys.push_back(fileKey);
        }
        for (const auto& key : ringKeys)
            AddKey(keys, key);
        if (!keys.empty())
            break;
        if (file == KeyFile::Unusable) {
            error = unreadableFile;
            return Outcome::Failed;
        }
        if (keyExisted) {
            error = "the sealing key is missing: the keyring holds none, and seal.key isn't there";
            return Outcome::Unreachable;
        }
        {
            std::string key;
            if (!makeKey(key))
                return Outcome::Failed;
            bool stored = StoreInKeyring(key);
            if (stored)
                keys.push_back(key);
            Wipe(key);
            if (!stored) {
                error = "a new sealing key couldn't be kept in the keyring";
                return Outcome::Unreachable;
            }
        }
        break;
    }

    // The key seal.id names seals; without seal.id, the first found becomes the one.
    if (idFile.present) {
        auto named = std::find_if(keys.begin(), keys.end(), [&](const std::string& key) { return KeyId(key) == idFile.id; });
        if (named != keys.end())
            std::rotate(keys.begin(), named, named + 1);
    } else {
        // Not written is no harm: the key is where it was found, and is found there again.
        (void)WriteFileAtomic(idPath, KeyId(keys[0]) + "\n");
    }
    return Outcome::Ready;
}

// The one finding of the run. Never destroyed: a worker waiting for an unlock prompt may still
// be running when the process ends.
struct Finder {
    std::mutex mutex;
    std::condition_variable changed;
    SealingKeyState state = SealingKeyState::NotStarted;
    std::string folder;            // the Settings folder the state belongs to
    std::vector<std::string> keys; // [0] seals; the others only open
    std::string error;
    bool unreachableNews = false;  // a finding ended KeyringUnreachable and nobody was told
    std::function<void()> wake;
    std::thread worker;
    bool workerRunning = false;    // until the worker has published what it found
    unsigned generation = 0;       // a worker of an older generation was forgotten
};

Finder& TheFinder()
{
    static Finder* finder = new Finder;
    return *finder;
}

void RunFinder(std::filesystem::path folder, unsigned generation)
{
    std::vector<std::string> keys;
    std::string error;
    Outcome outcome = FindKeys(folder, keys, error);
    Finder& finder = TheFinder();
    std::function<void()> wake;
    {
        std::lock_guard lock(finder.mutex);
        finder.workerRunning = false;
        if (generation != finder.generation) {
            Wipe(keys);
            finder.changed.notify_all();
            return;
        }
        finder.keys = std::move(keys);
        finder.error = std::move(error);
        finder.state = outcome == Outcome::Ready ? SealingKeyState::Ready
            : outcome == Outcome::Unreachable    ? SealingKeyState::KeyringUnreachable
                                                 : SealingKeyState::Failed;
        if (finder.state == SealingKeyState::KeyringUnreachable)
            finder.unreachableNews = true;
        wake = finder.wake;
    }
    finder.changed.notify_all();
    if (wake)
        wake();
}

// Starts a finding; called under finder.mutex.
void StartLocked(Finder& finder, std::function<void()> wake)
{
    if (wake)
        finder.wake = std::move(wake);
    std::filesystem::path folder = SettingsFolder();
    if (finder.state == SealingKeyState::Finding)
        return;
    if (finder.state == SealingKeyState::Ready && finder.folder == folder.string())
        return;
    // A worker that has finished may still be on its way out (waking the UI thread).
    if (finder.worker.joinable())
        finder.worker.join();
    Wipe(finder.keys);
    finder.error.clear();
    finder.folder = folder.string();
    if (folder.empty()) {
        finder.state = SealingKeyState::Failed;
        finder.error = "there is no Settings folder for the sealing key";
        return;
    }
    finder.state = SealingKeyState::Finding;
    finder.workerRunning = true;
    finder.worker = std::thread(RunFinder, folder, finder.generation);
}

// The keys for sealing and opening, waiting for the finding (and starting it, for callers that
// run before the program started it, or without it: tests, the bridge).
bool SealingKeys(std::vector<std::string>& keys, std::string& error)
{
    Finder& finder = TheFinder();
    std::unique_lock lock(finder.mutex);
    if (finder.state == SealingKeyState::NotStarted
        || (finder.state == SealingKeyState::Ready && finder.folder != SettingsFolder().string()))
        StartLocked(finder, {});
    finder.changed.wait(lock, [&] { return finder.state != SealingKeyState::Finding; });
    if (finder.state != SealingKeyState::Ready) {
        error = finder.state == SealingKeyState::NotStarted ? "the sealing key was put away" : finder.error;
        return false;
    }
    keys = finder.keys;
    return true;
}

// EVP takes int lengths; feed long texts in pieces.
template<typename Update>
bool UpdateInPieces(std::string_view input, unsigned char* output, size_t& written, Update update)
{
    constexpr size_t piece = 1 << 30;
    written = 0;
    do {
        size_t size = std::min(piece, input.size());
        int length = 0;
        if (update(output ? output + written : nullptr, &length, (const unsigned char*)input.data(), (int)size) != 1)
            return false;
        written += (size_t)length;
        input.remove_prefix(size);
    } while (!input.empty());
    return true;
}

bool Seal(const std::string& key, std::string_view data, std::string_view entropy, std::string& out)
{
    std::string blob(kMagic.size() + kNonceSize + data.size() + kTagSize, '\0');
    auto* bytes = (unsigned char*)blob.data();
    std::copy(kMagic.begin(), kMagic.end(), blob.begin());
    unsigned char* nonce = bytes + kMagic.size();
    unsigned char* body = nonce + kNonceSize;
    if (!RandomBytes(nonce, kNonceSize))
        return false;
    CipherContext c;
    size_t written = 0;
    int finalLength = 0;
    bool ok = c.ctx && c.ssl->EVP_EncryptInit_ex(c.ctx, c.ssl->EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && c.ssl->EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, (int)kNonceSize, nullptr) == 1
        && c.ssl->EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, (const unsigned char*)key.data(), nonce) == 1;
    if (ok && !entropy.empty()) {
        size_t ignored = 0;
        ok = UpdateInPieces(entropy, nullptr, ignored, [&](unsigned char* o, int* l, const unsigned char* i, int n) {
            return c.ssl->EVP_EncryptUpdate(c.ctx, o, l, i, n);
        });
    }
    ok = ok && UpdateInPieces(data, body, written, [&](unsigned char* o, int* l, const unsigned char* i, int n) {
        return c.ssl->EVP_EncryptUpdate(c.ctx, o, l, i, n);
    });
    ok = ok && c.ssl->EVP_EncryptFinal_ex(c.ctx, body + written, &finalLength) == 1
        && written + (size_t)finalLength == data.size()
        && c.ssl->EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, (int)kTagSize, body + data.size()) == 1;
    if (!ok)
        return false;
    out = std::move(blob);
    return true;
}

bool Open(const std::string& key, std::string_view blob, std::string_view entropy, std::string& out)
{
    const auto* bytes = (const unsigned char*)blob.data();
    const unsigned char* nonce = bytes + kMagic.size();
    std::string_view body = blob.substr(kMagic.size() + kNonceSize, blob.size() - kMagic.size() - kNonceSize - kTagSize);
    unsigned char tag[kTagSize];
    std::copy_n(bytes + blob.size() - kTagSize, kTagSize, tag);

    std::string plain(body.size(), '\0');
    CipherContext c;
    size_t written = 0;
    int finalLength = 0;
    bool ok = c.ctx && c.ssl->EVP_DecryptInit_ex(c.ctx, c.ssl->EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && c.ssl->EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, (int)kNonceSize, nullptr) == 1
        && c.ssl->EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, (const unsigned char*)key.data(), nonce) == 1;
    if (ok && !entropy.empty()) {
        size_t ignored = 0;
        ok = UpdateInPieces(entropy, nullptr, ignored, [&](unsigned char* o, int* l, const unsigned char* i, int n) {
            return c.ssl->EVP_DecryptUpdate(c.ctx, o, l, i, n);
        });
    }
    ok = ok && UpdateInPieces(body, (unsigned char*)plain.data(), written, [&](unsigned char* o, int* l, const unsigned char* i, int n) {
        return c.ssl->EVP_DecryptUpdate(c.ctx, o, l, i, n);
    });
    ok = ok && c.ssl->EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, (int)kTagSize, tag) == 1
        && c.ssl->EVP_DecryptFinal_ex(c.ctx, (unsigned char*)plain.data() + written, &finalLength) == 1
        && written + (size_t)finalLength == plain.size();
    if (!ok) {
        explicit_bzero(plain.data(), plain.size());
        return false;
    }
    out = std::move(plain);
    return true;
}

}

bool ProtectData(std::string_view data, std::string_view entropy, std::string& out, std::string& error)
{
    std::vector<std::string> keys;
    if (!SealingKeys(keys, error))
        return false;
    bool ok = Seal(keys[0], data, entropy, out);
    Wipe(keys);
    if (!ok)
        error = "the data couldn't be sealed";
    return ok;
}

bool ProtectData(std::string_view data, std::string_view entropy, std::string& out)
{
    std::string error;
    return ProtectData(data, entropy, out, error);
}

bool UnprotectData(std::string_view blob, std::string_view entropy, std::string& out, std::string& error)
{
    if (blob.size() < kMagic.size() + kNonceSize + kTagSize || blob.substr(0, kMagic.size()) != kMagic) {
        error = "the data isn't sealed, or is cut short";
        return false;
    }
    std::vector<std::string> keys;
    if (!SealingKeys(keys, error))
        return false;
    bool opened = false;
    for (const auto& key : keys) {
        if (Open(key, blob, entropy, out)) {
            opened = true;
            break;
        }
    }
    Wipe(keys);
    if (!opened)
        error = "the sealed data was changed, or was sealed by another user or with other entropy";
    return opened;
}

void StartFindingSealingKey(std::function<void()> wake)
{
    Finder& finder = TheFinder();
    std::lock_guard lock(finder.mutex);
    StartLocked(finder, std::move(wake));
}

SealingKeyState SealingKeyStatus(std::string* error)
{
    Finder& finder = TheFinder();
    std::lock_guard lock(finder.mutex);
    if (error)
        *error = finder.error;
    return finder.state;
}

bool TakeKeyringUnreachableNews()
{
    Finder& finder = TheFinder();
    std::lock_guard lock(finder.mutex);
    return std::exchange(finder.unreachableNews, false);
}

void ForgetSealingKeys()
{
    Finder& finder = TheFinder();
    std::thread worker;
    {
        std::unique_lock lock(finder.mutex);
        ++finder.generation;
        // A worker waiting for an unlock prompt (or any keyring call) is let go at once; it may
        // be between two calls, so this goes on until it is done.
        while (finder.workerRunning) {
            keyring::CancelCall();
            finder.changed.wait_for(lock, std::chrono::milliseconds(20), [&] { return !finder.workerRunning; });
        }
        worker = std::move(finder.worker);
        Wipe(finder.keys);
        finder.error.clear();
        finder.folder.clear();
        finder.unreachableNews = false;
        finder.wake = nullptr;
        finder.state = SealingKeyState::NotStarted;
    }
    finder.changed.notify_all();
    if (worker.joinable())
        worker.join();
}

}
