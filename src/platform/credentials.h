#pragma once
// The keys of AI and voice services and the AI-access token, kept outside settings.ini: in
// the Secret Service when it answers, else in credentials.dat in the Settings folder, sealed
// for the current user. Callers choose the target names (the program's name and what the key
// belongs to), so that keys of different accounts or services don't collide.

#include "foundation/credential_store.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace qm::platform {

/// Creates or replaces the secret kept under `target` (the user is always "Slatewise").
[[nodiscard]] bool SaveCredential(std::string_view target, std::string_view secret);
/// The same, telling in `inKeyring` whether the Secret Service took it (else credentials.dat did).
[[nodiscard]] bool SaveCredential(std::string_view target, std::string_view secret, bool& inKeyring);

/// Empties `secret`, then fills it with the secret kept under `target`; false when there is none
/// (or it can't be read now).
[[nodiscard]] bool LoadCredential(std::string_view target, std::string& secret);

/// Whether credentials.dat (rather than the keyring) holds a secret under `target`.
[[nodiscard]] bool CredentialInFile(std::string_view target);

/// Removes the secret kept under `target`; true when removed or when there was none. False when
/// a place that may hold it couldn't be changed (a keyring that didn't answer, a credentials.dat
/// that can't be opened or written).
[[nodiscard]] bool DeleteCredential(std::string_view target);

/// The secrets of credentials.dat by target.
using CredentialEntries = std::map<std::string, std::string, std::less<>>;

/// The plaintext of credentials.dat: "QMC1", then per credential its target and its secret,
/// each after its length in 4 bytes (little-endian).
[[nodiscard]] std::string WriteCredentialsText(const CredentialEntries& entries);

/// Reads the plaintext of credentials.dat into `entries` (emptied first). False, with no
/// entries (and what was read wiped), unless the whole text is well-formed.
[[nodiscard]] bool ReadCredentialsText(std::string_view plain, CredentialEntries& entries);

/// The credential store above, for code in foundation that keeps secrets (the settings file).
class SystemCredentialStore : public CredentialStore {
public:
    bool Save(std::string_view target, std::string_view secret) override { return SaveCredential(target, secret); }
    bool Load(std::string_view target, std::string& secret) override { return LoadCredential(target, secret); }
    bool Delete(std::string_view target) override { return DeleteCredential(target); }
};

}
