#pragma once
// Sealing bytes for the current user: AES-256-GCM under the user's own sealing key, which is
// kept in the Secret Service and in seal.key in the Settings folder. Sealed files copied to
// another user or computer can't be opened there.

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

/// Forgets the sealing keys held in memory, so that the next call looks for them again (after
/// the data folder changes; tests use it between fresh homes).
void ForgetSealingKeys();

}
