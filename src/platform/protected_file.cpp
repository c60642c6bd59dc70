// Sealed whole files: the reads tell a file that isn't there for this user from a key that
// can't be reached now.

#include "platform/protected_file.h"
#include "foundation/text.h"

#include "foundation/files.h"
#include "platform/folders.h"
#include "platform/seal.h"

#include <system_error>

namespace qm::platform {

bool SealingKeyReachable()
{
    // Sealing nothing waits for the finding like any other sealing, and succeeds exactly when
    // the key is in hand.
    std::string blob;
    return ProtectData({}, {}, blob);
}

ProtectedRead ReadProtectedFileEx(const std::filesystem::path& path, std::string_view entropy, std::string& out)
{
    std::string sealed;
    if (!ReadFile(path, sealed) || sealed.empty())
        return ProtectedRead::Absent;
    std::string plain, error;
    if (UnprotectData(sealed, entropy, plain, error)) {
        // What the output held goes with the swap and is wiped here.
        out.swap(plain);
        WipeText(plain);
        return ProtectedRead::Opened;
    }
    // A file that doesn't open is called absent only with the key in hand: without it, any
    // file may be a good one that opens once the keyring does.
    return SealingKeyReachable() ? ProtectedRead::Absent : ProtectedRead::KeyUnreachable;
}

bool ReadProtectedFile(const std::filesystem::path& path, std::string_view entropy, std::string& out)
{
    return ReadProtectedFileEx(path, entropy, out) == ProtectedRead::Opened;
}

bool WriteProtectedFile(const std::filesystem::path& path, std::string_view entropy, std::string_view data)
{
    // Sealed first: without the key nothing is made or replaced.
    std::string sealed;
    if (!ProtectData(data, entropy, sealed))
        return false;
    if (path.has_parent_path())
        (void)EnsureFolder(path.parent_path());
    return WriteFileAtomic(path, sealed);
}

bool RemoveProtectedFile(const std::filesystem::path& path)
{
    if (!SealingKeyReachable())
        return false;
    std::error_code error;
    std::filesystem::remove(path, error);
    return !error;
}

}
