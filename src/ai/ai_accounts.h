#pragma once
// The rules of the teacher's own AI accounts that need no window: the credential target of an
// account's key, the name of a new account, the checked reading of a downloaded ai-models.json,
// and the texts of a model listing's and a test's results. Pure logic: no ImGui, no qm::App.

#include "ai/ai_account.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm::ai {

/// The target the account's key is kept under: "Slatewise AI: " and the account's name.
[[nodiscard]] std::string CredentialTarget(const Account& account);

/// The name of an account added to `accounts`: "My AI", else the first of "My AI 2", "My AI
/// 3", ... that no account has.
[[nodiscard]] std::string NewAccountName(const std::vector<Account>& accounts);

/// The most ai-models.json may hold; a longer download is refused whole.
inline constexpr size_t kModelSettingsMaxBytes = 256 * 1024;

/// Whether a model name may be used as it came from outside: 1 to 128 characters of letters,
/// digits and "-", ".", "_", ":", "/", "@" and "+" (nothing that could break a line, a header
/// or an address).
[[nodiscard]] bool IsSafeModelName(std::string_view name);

/// Reads a downloaded ai-models.json into `out` only when all of it is sound: no longer than
/// kModelSettingsMaxBytes, a JSON object with a "providers" object, and every default,
/// suggested and priced model name safe, every price a finite number of 0 or more. Otherwise
/// false with `out` untouched, so the settings are replaced whole or not at all.
[[nodiscard]] bool ReadDownloadedModelSettings(std::string_view text, ModelSettings& out);

/// Whether the suggested-models list may be fetched from `url`: https, or plain http to this
/// computer (the tests' loopback server), with no user information in it.
[[nodiscard]] bool IsModelSettingsAddress(std::string_view url);

/// The text after a listing of `listed` (not empty) for an account whose model is `model` and
/// whose list was `oldList`: the count, the newest, and a warning when the model was listed
/// before (or nothing was) and isn't now.
[[nodiscard]] std::string ListingText(const std::vector<std::string>& oldList, const std::string& model,
    const std::vector<std::string>& listed);

/// The text after a test of `model`: the reply's first 80 bytes and "It works.", or its error.
[[nodiscard]] std::string TestText(const std::string& model, bool ok, const std::string& text, const std::string& error);

}
