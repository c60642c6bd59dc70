#pragma once
// Sealing bytes for the current user: AES-256-GCM under the user's own sealing key. The key is
// kept where the desktop keeps secrets, in the Secret Service; only a computer without one keeps
// it in seal.key in the Settings folder. Sealed files copied to another user or computer can't
// be opened there.
//
// The key is found once a run, on a worker thread (StartFindingSealingKey), since the keyring
// may ask the person to unlock it first. While it is being found, ProtectData and
// UnprotectData wait for it; the UI thread asks SealingKeyStatus instead of waiting.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qm::platform {

/// Seals `data` for the current user. `entropy` (may be empty) is bound to the blob: opening
/// it takes the same bytes. On success fills `out` and returns true; on failure leaves `out`
/// alone and sets `error` to a lower-case fragment that the caller prefixes.
[[nodiscard]] bool ProtectData(std::string_view data, std::string_view entropy, std::string& out, std::string& error);
[[nodiscard]] bool ProtectData(std::string_view data, std::string_view entropy, std::string& out);

/// Opens a blob made by ProtectData with the same entropy. A blob that was changed, cut short,
/// sealed with other entropy or by another user is refused with an error, never read as
/// empty; `out` is then left alone.
[[nodiscard]] bool UnprotectData(std::string_view blob, std::string_view entropy, std::string& out, std::string& error);

enum class SealingKeyState {
    NotStarted,         // nobody has asked for the key yet
    Finding,            // the worker is looking (the keyring may be showing its unlock prompt)
    Ready,              // sealing and opening work
    KeyringUnreachable, // the key is in a keyring that stays locked, doesn't answer or isn't
                        // there: nothing sealed can be opened or written now
    Failed,             // the key can't be had for another reason (seal.key damaged, no
                        // random numbers, the Settings folder can't be written)
};

/// Starts finding the sealing key of the Settings folder on a worker thread, unless it is found
/// or being found already. After KeyringUnreachable or Failed it looks again. `wake` (may be
/// empty) is called from the worker when it is done, so that the UI thread looks at the state.
void StartFindingSealingKey(std::function<void()> wake = {});

/// Where the finding stands; with `error`, why the key can't be had (a lower-case fragment).
[[nodiscard]] SealingKeyState SealingKeyStatus(std::string* error = nullptr);

/// True once for each finding that ended with KeyringUnreachable, so that the program says so
/// once; false otherwise.
[[nodiscard]] bool TakeKeyringUnreachableNews();

/// Forgets the sealing key held in memory (stopping a finding under way), so that the next call
/// looks for it again (after the data folder changes; tests use it between fresh homes).
void ForgetSealingKeys();

/// Fills `buffer` from the system's secure random source (waiting for it at early boot);
/// false when it gives nothing. For keys, nonces and names nobody may guess.
[[nodiscard]] bool RandomBytes(unsigned char* buffer, size_t size);

}
