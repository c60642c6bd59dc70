// Sealing: AES-256-GCM under one random 256-bit key per user.
//
// A blob is "QMS1", a 12-byte random nonce, the ciphertext and the 16-byte GCM tag; the
// caller's entropy is the associated data, so the tag covers it and a blob opens only with
// the entropy it was sealed with.
//
// Where the key lives, and why there are two copies:
//
//   SealingKeys()                      once per Settings folder per run, then from memory
//   |- ReadKeyFile()                   seal.key (mode 0600): 64 hex digits
//   |- keyring::Find(kind=seal-key)    every key the Secret Service holds for the program
//   |- neither holds one  -> MakeKey() only when no sealed file says a key existed before
//   '- one copy missing   -> copy the key there (never over another key)
//
// A run that can't reach the Secret Service (no session bus, a locked keyring that times out)
// must still open what an earlier run sealed, so every key is always written to seal.key as
// well, and the Secret Service holds a second copy when it answers. The key file protects the
// sealed files from other users of the computer (and from copies of the files alone), not
// from programs of the same user: that is the price of opening files without a keyring. The
// keyring copy brings seal.key back when it is lost.
//
// A key is never replaced. seal.key is only ever created (link(2) onto the name fails when it
// exists), and each key sits in the Secret Service under its own "key-id", so storing one key
// can't overwrite another. Should the two places ever hold different keys (seal.key lost
// while the keyring was out of reach, then a new one made), both are kept: seal.key's seals,
// and opening tries each key in turn (the tag tells the right one).
//
// A locked keyring answers "nothing found" just as an empty one does. So a new key is only
// made when seal.key doesn't exist and no sealed file of ours exists either: credentials.dat
// in the Settings folder is the sealed file that lives beside the key; since every key is
// written to seal.key before anything is sealed with it, a missing seal.key with sealed files
// present means the key is elsewhere (in a keyring that doesn't answer now), and we refuse
// rather than make a key that can't open them.

#include "platform/seal.h"

#include "foundation/files.h"
#include "foundation/hex.h"
#include "foundation/sha256.h"
#include "platform/folders.h"
#include "platform/secret_service.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qm::platform {

namespace {

constexpr std::string_view kMagic = "QMS1";
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;
constexpr size_t kKeySize = 32;
constexpr const char* kKeyFileName = "seal.key";
constexpr const char* kSealedFileNames[] = { "credentials.dat" };

std::mutex g_keysMutex;
std::map<std::string, std::vector<std::string>> g_keys; // by Settings folder; [0] seals

// An OpenSSL cipher context that is freed on every path.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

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

// A key's text form in seal.key and in the Secret Service: 64 hex digits. Whitespace around
// it (a line feed added by an editor) is allowed.
bool ParseKey(std::string_view text, std::string& key)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.remove_suffix(1);
    while (!text.empty() && (text.front() == '\n' || text.front() == ' '))
        text.remove_prefix(1);
    return text.size() == kKeySize * 2 && FromHex(text, key) && key.size() == kKeySize;
}

// Names a key without revealing it: the first 8 bytes of its SHA-256, in hex.
std::string KeyId(const std::string& key)
{
    return ToHex(Sha256Bytes(key).substr(0, 8));
}

enum class KeyFile { Missing, Valid, Unusable };

KeyFile ReadKeyFile(const std::filesystem::path& path, std::string& key)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? KeyFile::Missing : KeyFile::Unusable;
    char buffer[256];
    std::string text;
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || text.size() > 4096)
            break;
        text.append(buffer, (size_t)got);
    }
    ::close(fd);
    bool ok = ParseKey(text, key);
    OPENSSL_cleanse(text.data(), text.size());
    OPENSSL_cleanse(buffer, sizeof buffer);
    return ok ? KeyFile::Valid : KeyFile::Unusable;
}

void SyncFolder(const std::filesystem::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

enum class Created { Yes, AlreadyThere, Failed };

// Writes seal.key whole with mode 0600, only when there is none yet: the new file is made
// under a temporary name and linked onto the real one, which fails rather than replaces.
Created CreateKeyFile(const std::filesystem::path& path, const std::string& key)
{
    std::string temp = path.string() + ".new.XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return Created::Failed;
    std::string text = ToHex(key) + "\n";
    bool ok = ::fchmod(fd, 0600) == 0 && WriteAll(fd, text) && ::fsync(fd) == 0;
    OPENSSL_cleanse(text.data(), text.size());
    ok = ::close(fd) == 0 && ok;
    Created result = Created::Failed;
    if (ok) {
        if (::link(temp.c_str(), path.c_str()) == 0)
            result = Created::Yes;
        else if (errno == EEXIST)
            result = Created::AlreadyThere;
    }
    ::unlink(temp.c_str());
    if (result == Created::Yes)
        SyncFolder(path.parent_path());
    return result;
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

void StoreInKeyring(const std::string& key)
{
    std::string text = ToHex(key);
    (void)keyring::Store(KeyAttributes(key), "Slatewise sealing key", text);
    OPENSSL_cleanse(text.data(), text.size());
}

// Finds (or, when it is safe, makes) the keys of the Settings folder `folder`. Called under
// g_keysMutex.
bool LoadKeys(const std::filesystem::path& folder, std::vector<std::string>& keys, std::string& error)
{
    keys.clear();
    std::filesystem::path keyPath = folder / kKeyFileName;
    std::string fileKey;
    KeyFile file = ReadKeyFile(keyPath, fileKey);
    if (file == KeyFile::Valid)
        keys.push_back(fileKey);

    std::vector<std::string> texts;
    keyring::Status status = keyring::Find({ { "kind", "seal-key" } }, texts);
    bool inKeyring = false;
    for (auto& text : texts) {
        std::string key;
        if (ParseKey(text, key)) {
            if (key == fileKey)
                inKeyring = true;
            else
                keys.push_back(key);
        }
        OPENSSL_cleanse(text.data(), text.size());
    }

    if (file == KeyFile::Unusable) {
        // Never replaced: a key file we can't read may still be the only copy.
        if (keys.empty()) {
            error = "the sealing key file \"" + keyPath.string() + "\" can't be read";
            return false;
        }
        return true;
    }
    if (file == KeyFile::Valid) {
        if (status == keyring::Status::Answered && !inKeyring)
            StoreInKeyring(fileKey);
        return true;
    }
    if (!keys.empty()) {
        // seal.key was lost; bring it back from the keyring so that runs without one can open
        // what this one seals. Should another run have made it meanwhile, use that one too.
        if (CreateKeyFile(keyPath, keys[0]) == Created::AlreadyThere && ReadKeyFile(keyPath, fileKey) == KeyFile::Valid
            && std::find(keys.begin(), keys.end(), fileKey) == keys.end())
            keys.insert(keys.begin(), fileKey);
        return true;
    }

    // Neither place holds a key.
    if (SealedFilesExist(folder)) {
        error = status == keyring::Status::Failed
            ? "the sealing key couldn't be read: the keyring didn't answer (it may be locked)"
            : "the sealing key is missing: seal.key isn't there and the keyring holds none (it may be locked)";
        return false;
    }
    std::string key(kKeySize, '\0');
    if (!RandomBytes((unsigned char*)key.data(), key.size())) {
        error = "no random numbers could be had for a new sealing key";
        return false;
    }
    switch (CreateKeyFile(keyPath, key)) {
    case Created::Yes:
        break;
    case Created::AlreadyThere:
        // Another copy of the program made one first: that one is the key.
        OPENSSL_cleanse(key.data(), key.size());
        if (ReadKeyFile(keyPath, key) != KeyFile::Valid) {
            error = "the sealing key file \"" + keyPath.string() + "\" can't be read";
            return false;
        }
        keys.push_back(key);
        return true;
    case Created::Failed:
        error = "the sealing key file \"" + keyPath.string() + "\" couldn't be written";
        return false;
    }
    if (status == keyring::Status::Answered)
        StoreInKeyring(key);
    keys.push_back(key);
    OPENSSL_cleanse(key.data(), key.size());
    return true;
}

bool SealingKeys(std::vector<std::string>& keys, std::string& error)
{
    std::filesystem::path folder = SettingsFolder();
    if (folder.empty()) {
        error = "there is no Settings folder for the sealing key";
        return false;
    }
    std::lock_guard lock(g_keysMutex);
    auto found = g_keys.find(folder.string());
    if (found == g_keys.end()) {
        std::vector<std::string> loaded;
        if (!LoadKeys(folder, loaded, error))
            return false;
        found = g_keys.emplace(folder.string(), std::move(loaded)).first;
    }
    keys = found->second;
    return true;
}

void Wipe(std::vector<std::string>& keys)
{
    for (auto& key : keys)
        OPENSSL_cleanse(key.data(), key.size());
    keys.clear();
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
    bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, (int)kNonceSize, nullptr) == 1
        && EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, (const unsigned char*)key.data(), nonce) == 1;
    if (ok && !entropy.empty()) {
        size_t ignored = 0;
        ok = UpdateInPieces(entropy, nullptr, ignored, [&](unsigned char* o, int* l, const unsigned char* i, int n) {
            return EVP_EncryptUpdate(c.ctx, o, l, i, n);
        });
    }
    ok = ok && UpdateInPieces(data, body, written, [&](unsigned char* o, int* l, const unsigned char* i, int n) {
        return EVP_EncryptUpdate(c.ctx, o, l, i, n);
    });
    ok = ok && EVP_EncryptFinal_ex(c.ctx, body + written, &finalLength) == 1
        && written + (size_t)finalLength == data.size()
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, (int)kTagSize, body + data.size()) == 1;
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
    bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, (int)kNonceSize, nullptr) == 1
        && EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, (const unsigned char*)key.data(), nonce) == 1;
    if (ok && !entropy.empty()) {
        size_t ignored = 0;
        ok = UpdateInPieces(entropy, nullptr, ignored, [&](unsigned char* o, int* l, const unsigned char* i, int n) {
            return EVP_DecryptUpdate(c.ctx, o, l, i, n);
        });
    }
    ok = ok && UpdateInPieces(body, (unsigned char*)plain.data(), written, [&](unsigned char* o, int* l, const unsigned char* i, int n) {
        return EVP_DecryptUpdate(c.ctx, o, l, i, n);
    });
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, (int)kTagSize, tag) == 1
        && EVP_DecryptFinal_ex(c.ctx, (unsigned char*)plain.data() + written, &finalLength) == 1
        && written + (size_t)finalLength == plain.size();
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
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

void ForgetSealingKeys()
{
    std::lock_guard lock(g_keysMutex);
    for (auto& [folder, keys] : g_keys)
        Wipe(keys);
    g_keys.clear();
}

}
