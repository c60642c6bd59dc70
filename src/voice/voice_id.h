#pragma once
// Voice ids: the one text that names a voice wherever it is stored or passed (settings, the
// Voice menu, tutorial plans, tutorial.say, the voices window), the providers they name, the
// voice records that lists show, voice-service accounts with their defaults, the order of a
// cloud voice list, the name a caption's clip is stored under, and the text encoders the
// service requests share. Plain functions on values; none keeps state.

#include <string>
#include <string_view>

namespace qm::tts {

/// Who speaks a voice; stored as an int. Values above 2 are the cloud services.
enum class Provider : int {
    Windows = 0, // the computer's own voices (espeak-ng); its id stays "windows", as stored
    Piper = 1,
    Kokoro = 2,
    OpenAi = 3,
    ElevenLabs = 4,
    Azure = 5,
    Google = 6,
    Polly = 7,
};

[[nodiscard]] inline bool IsCloud(Provider provider) { return int(provider) > 2; }

struct VoiceId {
    Provider provider = Provider::Windows;
    std::string account; // the voice-service account's name; cloud voices only
    std::string name;    // the provider's own name of the voice

    bool operator==(const VoiceId&) const = default;
};

/// One entry of a voice list.
struct Voice {
    std::string id;       // the voice id
    std::string name;     // shown to the user
    std::string language; // a language tag such as "en-GB"; may be empty
    std::string note;     // the smaller second line

    bool operator==(const Voice&) const = default;
};

/// The user's account with one voice service. Its secret key is never part of it.
struct VoiceAccount {
    std::string name;
    Provider provider = Provider::OpenAi; // always a cloud value
    std::string region;                   // Azure AI Speech and Amazon Polly
    std::string model;                    // OpenAI and ElevenLabs
    std::string keyId;                    // Amazon Polly's access key id
};

/// The provider's id in voice ids and account lines, and its display name. A value outside
/// 1 to 7 is the computer's own voices.
[[nodiscard]] const char* ProviderId(Provider provider);
[[nodiscard]] const char* ProviderName(Provider provider);

/// True and `provider` when `id`, ASCII letters lower-cased, is one of the providers' ids.
bool ProviderFromId(std::string_view id, Provider& provider);

/// Never fails: a text that names no other provider is a voice of the computer's own.
[[nodiscard]] VoiceId ParseVoiceId(std::string_view text);
[[nodiscard]] std::string FormatVoiceId(const VoiceId& id);

/// The account's model or region, or the service's default when it has none.
[[nodiscard]] std::string EffectiveModel(const VoiceAccount& account);
[[nodiscard]] std::string EffectiveRegion(const VoiceAccount& account);

/// A cloud voice of `account`, its note the account's name and, when given, ", " and `detail`.
[[nodiscard]] Voice MakeCloudVoice(const VoiceAccount& account, std::string_view voiceName,
    std::string_view displayName, std::string_view language, std::string_view detail);

/// True when the tag, lower-cased, begins with "en".
[[nodiscard]] bool IsEnglish(std::string_view language);

/// The order of a cloud voice list (sorted stably with it): British English first, then by
/// language, then by name.
[[nodiscard]] bool VoiceBefore(const Voice& a, const Voice& b);

/// The 32 hex digits a caption's clip is stored under: the same engine, voice, speed (to
/// 1/100) and text find the same clip.
[[nodiscard]] std::string ClipName(std::string_view engine, std::string_view voiceId, double speed,
    std::string_view text);

/// Two lower-case hex digits per byte.
[[nodiscard]] std::string ToHex(std::string_view bytes);

/// Percent-encoding of the UTF-8 bytes: letters, digits and "-._~" (and "/" when `keepSlash`)
/// stay, every other byte becomes "%" and two upper-case hex digits.
[[nodiscard]] std::string UrlEncode(std::string_view text, bool keepSlash);

/// The five XML special characters replaced by their entities.
[[nodiscard]] std::string XmlEscape(std::string_view text);

}
