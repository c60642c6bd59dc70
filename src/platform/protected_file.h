#pragma once
// Whole files sealed for the current user (seal.h), read and written in one go. A sealed file
// is written atomically, so a crash leaves the old file or the new one; a file that is
// missing, damaged or sealed by someone else reads as absent; and while the sealing key can't
// be reached, no sealed file is written, replaced or removed, so that files which can't be
// read now are still there when the key comes back.

#include <filesystem>
#include <string>
#include <string_view>

namespace qm::platform {

enum class ProtectedRead {
    Opened,         // the file was unsealed into the output
    Absent,         // missing, empty, damaged, cut short, sealed by another user or with other
                    // entropy: there is nothing here for this user to read
    KeyUnreachable, // the sealing key can't be had now (the keyring stays locked or doesn't
                    // answer): the file may be fine, and must be left as it is
};

/// Reads the whole file at `path` and unseals it with `entropy` (may be empty). On Opened the
/// plaintext replaces `out` (what `out` held before is overwritten before it is freed);
/// otherwise `out` is left alone.
[[nodiscard]] ProtectedRead ReadProtectedFileEx(const std::filesystem::path& path, std::string_view entropy, std::string& out);
/// ReadProtectedFileEx that answers only whether the file was opened.
[[nodiscard]] bool ReadProtectedFile(const std::filesystem::path& path, std::string_view entropy, std::string& out);

/// Seals `data` with `entropy` (may be empty) and writes it to `path` atomically, making the
/// missing folders. True only when both succeed. When the data can't be sealed (the key can't
/// be reached) nothing is touched: no folder is made and an existing file stays as it was.
[[nodiscard]] bool WriteProtectedFile(const std::filesystem::path& path, std::string_view entropy, std::string_view data);

/// Removes a sealed file, unless the sealing key can't be reached now (false, the file stays).
/// A file that isn't there counts as removed.
bool RemoveProtectedFile(const std::filesystem::path& path);

/// Waits for the sealing key to be found (starting the finding when nobody has) and tells
/// whether sealed files can be read and written now.
[[nodiscard]] bool SealingKeyReachable();

}
