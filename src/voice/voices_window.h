#pragma once
// The "More voices" window: the free offline voice models to download, try and remove, and
// the teacher's own voice-service accounts, with their voice lists and the form that adds one
// (its key goes to the desktop's keyring and nowhere else). Opened from Help > Tutorials >
// Voice > More voices...; UI thread only.

#include "voice/offline_voices.h"
#include "voice/voice_id.h"

#include <string>
#include <vector>

namespace qm {

struct VoicesWindowState {
    bool open = false;
    bool adding = false;      // the add-account form is shown
    tts::VoiceAccount form;   // the account being typed
    std::string key;          // the secret key being typed; wiped once handed to the keyring
};

namespace tts {

/// Why "Add" is refused for `form` with `key` beside `accounts`: empty when it may be added.
/// The reasons a person is told on hovering come first: "There's already an account with that
/// name." and "The name can't have | / or : in it."; the others ("a name", "a key", "an access
/// key ID") are shown by the empty fields themselves.
[[nodiscard]] std::string AddAccountRefusal(const VoiceAccount& form, const std::string& key,
    const std::vector<VoiceAccount>& accounts);

/// The note under the form for a service.
[[nodiscard]] const char* ProviderNote(Provider provider);

/// The form as "Add an account..." resets it, and as choosing `provider` in it sets it: the
/// model and region the service starts with.
[[nodiscard]] VoiceAccount NewAccountForm();
void ChooseFormProvider(VoiceAccount& form, Provider provider);

/// The `voice_account` lines of `accounts`.
[[nodiscard]] std::vector<std::string> AccountLines(const std::vector<VoiceAccount>& accounts);

/// The offline table's first column for a model of the catalogue: a Piper voice's name, or
/// "Kokoro: " and the first word of each of its speakers' names.
[[nodiscard]] std::string OfflineModelTitle(const OfflineModel& model);

/// The installer's progress for the bar: 0.9 of the bytes fetched and 0.1 of those unpacked,
/// over the total (1 when it is below 2), at most 1.
[[nodiscard]] float InstallProgress(long long done, long long unpacked, long long total);

}

}
