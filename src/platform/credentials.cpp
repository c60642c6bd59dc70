// Credentials in the Secret Service, with credentials.dat as the place of those saved while
// no Secret Service answered.
//
// A credential is a keyring item of the program's schema with kind "credential", its target
// and the user "Slatewise", labelled "Slatewise: <target>". credentials.dat holds the rest,
// sealed (platform/seal.h) with its own entropy:
//
//   "QMC1", then per credential: target length (4 bytes, little-endian), target,
//                                secret length (4 bytes, little-endian), secret
//
// A credential lives in one place at a time: saving to the keyring removes the file's copy,
// and the file is only written when the keyring can't take it. Reading looks in the file
// first, so a secret saved while the keyring was out of reach wins over an older one there.
//
// NOTE: the file's read-modify-write is serialised within the process only; two copies of the
// program saving file credentials at the same instant can lose one of the two changes.

#include "platform/credentials.h"

#include "foundation/files.h"
#include "platform/folders.h"
#include "platform/seal.h"
#include "platform/secret_service.h"

#include <cerrno>
#include <cstring> // explicit_bzero
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::platform {

namespace {

constexpr std::string_view kFileMagic = "QMC1";
constexpr std::string_view kFileEntropy = "Slatewise credentials";

std::mutex g_fileMutex;

using Entries = CredentialEntries;

struct WipedEntries {
    Entries entries;
    ~WipedEntries()
    {
        for (auto& [target, secret] : entries)
            explicit_bzero(secret.data(), secret.size());
    }
};

std::filesystem::path CredentialFile()
{
    std::filesystem::path folder = SettingsFolder();
    return folder.empty() ? folder : folder / "credentials.dat";
}

keyring::Attributes Attributes(std::string_view target)
{
    return { { "kind", "credential" }, { "target", std::string(target) }, { "user", "Slatewise" } };
}

void PutLength(std::string& out, size_t length)
{
    for (int i = 0; i < 4; ++i)
        out += (char)((length >> (8 * i)) & 0xff);
}

bool TakeField(std::string_view& in, std::string& field)
{
    if (in.size() < 4)
        return false;
    size_t length = 0;
    for (int i = 0; i < 4; ++i)
        length |= (size_t)(unsigned char)in[i] << (8 * i);
    in.remove_prefix(4);
    if (in.size() < length)
        return false;
    field.assign(in.substr(0, length));
    in.remove_prefix(length);
    return true;
}

bool Erase(Entries& entries, std::string_view target)
{
    auto found = entries.find(target);
    if (found == entries.end())
        return false;
    explicit_bzero(found->second.data(), found->second.size());
    entries.erase(found);
    return true;
}

enum class FileState { Missing, Read, Unreadable };

// Reads credentials.dat; an empty file (made but not yet written) holds nothing.
FileState ReadEntries(const std::filesystem::path& path, Entries& entries)
{
    entries.clear();
    std::string blob;
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec)))
        return FileState::Missing;
    if (!ReadFile(path, blob))
        return FileState::Unreadable;
    if (blob.empty())
        return FileState::Read;
    std::string plain, error;
    if (!UnprotectData(blob, kFileEntropy, plain, error))
        return FileState::Unreadable;
    bool ok = ReadCredentialsText(plain, entries);
    explicit_bzero(plain.data(), plain.size());
    return ok ? FileState::Read : FileState::Unreadable;
}

// Seals and writes the entries; none left removes the file.
bool WriteEntries(const std::filesystem::path& path, const Entries& entries)
{
    if (entries.empty())
        return ::unlink(path.c_str()) == 0 || errno == ENOENT;
    std::string plain = WriteCredentialsText(entries);
    std::string blob;
    bool sealed = ProtectData(plain, kFileEntropy, blob);
    explicit_bzero(plain.data(), plain.size());
    if (!sealed)
        return false;
    // Made 0600 before the first write, so the atomic write keeps that mode.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    ::close(fd);
    return ok && WriteFileAtomic(path, blob);
}

}

std::string WriteCredentialsText(const CredentialEntries& entries)
{
    size_t size = kFileMagic.size();
    for (const auto& [target, secret] : entries)
        size += 8 + target.size() + secret.size();
    // Reserved whole, so that no copy of a secret is left behind in a freed buffer.
    std::string plain;
    plain.reserve(size);
    plain += kFileMagic;
    for (const auto& [target, secret] : entries) {
        PutLength(plain, target.size());
        plain += target;
        PutLength(plain, secret.size());
        plain += secret;
    }
    return plain;
}

bool ReadCredentialsText(std::string_view in, CredentialEntries& entries)
{
    entries.clear();
    bool ok = in.substr(0, kFileMagic.size()) == kFileMagic;
    in.remove_prefix(std::min(in.size(), kFileMagic.size()));
    while (ok && !in.empty()) {
        std::string target, secret;
        ok = TakeField(in, target) && TakeField(in, secret);
        if (ok)
            entries[target] = std::move(secret);
        explicit_bzero(secret.data(), secret.size());
    }
    if (!ok) {
        for (auto& [target, secret] : entries)
            explicit_bzero(secret.data(), secret.size());
        entries.clear();
    }
    return ok;
}

bool SaveCredential(std::string_view target, std::string_view secret)
{
    bool inKeyring = false;
    return SaveCredential(target, secret, inKeyring);
}

bool SaveCredential(std::string_view target, std::string_view secret, bool& inKeyring)
{
    std::filesystem::path path = CredentialFile();
    inKeyring = false;
    if (keyring::Store(Attributes(target), "Slatewise: " + std::string(target), secret) == keyring::Status::Answered) {
        inKeyring = true;
        // The file's copy, if any, is older now: take it out so that it can't win on reading.
        std::lock_guard lock(g_fileMutex);
        WipedEntries file;
        if (path.empty() || ReadEntries(path, file.entries) != FileState::Read || !Erase(file.entries, target))
            return true;
        return WriteEntries(path, file.entries);
    }

    if (path.empty())
        return false;
    std::lock_guard lock(g_fileMutex);
    WipedEntries file;
    // A file that can't be opened now (its key in a keyring that doesn't answer) is kept as it is.
    if (ReadEntries(path, file.entries) == FileState::Unreadable)
        return false;
    file.entries[std::string(target)] = std::string(secret);
    return WriteEntries(path, file.entries);
}

bool LoadCredential(std::string_view target, std::string& secret)
{
    secret.clear();
    std::filesystem::path path = CredentialFile();
    if (!path.empty()) {
        std::lock_guard lock(g_fileMutex);
        WipedEntries file;
        if (ReadEntries(path, file.entries) == FileState::Read) {
            if (auto found = file.entries.find(target); found != file.entries.end()) {
                secret = found->second;
                return true;
            }
        }
    }
    std::vector<std::string> secrets;
    if (keyring::Find(Attributes(target), secrets) != keyring::Status::Answered || secrets.empty())
        return false;
    secret = std::move(secrets.front());
    for (auto& other : secrets)
        explicit_bzero(other.data(), other.size());
    return true;
}

bool CredentialInFile(std::string_view target)
{
    std::filesystem::path path = CredentialFile();
    if (path.empty())
        return false;
    std::lock_guard lock(g_fileMutex);
    WipedEntries file;
    return ReadEntries(path, file.entries) == FileState::Read && file.entries.find(target) != file.entries.end();
}

bool DeleteCredential(std::string_view target)
{
    bool fileDone = true;
    std::filesystem::path path = CredentialFile();
    if (!path.empty()) {
        std::lock_guard lock(g_fileMutex);
        WipedEntries file;
        FileState state = ReadEntries(path, file.entries);
        if (state == FileState::Unreadable)
            fileDone = false;
        else if (state == FileState::Read && Erase(file.entries, target))
            fileDone = WriteEntries(path, file.entries);
    }
    // No Secret Service at all can hold nothing; one that didn't answer may still hold it.
    bool keyringDone = keyring::Remove(Attributes(target)) != keyring::Status::Failed;
    return fileDone && keyringDone;
}

}
