/*
 * Turns voice ids into their parts and back, and gives the service code its shared defaults,
 * ordering and encoders. The provider table ties it together: ParseVoiceId looks a prefix up in it
 * through ProviderFromId, and FormatVoiceId writes the prefix back from the same row.
 * MakeCloudVoice builds its ids with FormatVoiceId, so a listed cloud voice can be parsed back to
 * its account. Ids and clip names are compared as text, so a change to their layout stops stored
 * ones from matching.
 */
#include "voice/voice_id.h"

#include "foundation/hex.h"
#include "foundation/sha256.h"
#include "school/web_api.h"

#include <algorithm>
#include <cmath>

namespace qm::tts {

namespace {

struct ProviderRow {
    const char* id;
    const char* name;
};

// In the order of the values. The computer's own voices are espeak-ng's; their id stays
// "windows", since settings and tutorial plans store it.
constexpr ProviderRow kProviders[] = {
    { "windows", "espeak-ng" },
    { "piper", "Piper" },
    { "kokoro", "Kokoro" },
    { "openai", "OpenAI" },
    { "elevenlabs", "ElevenLabs" },
    { "azure", "Azure AI Speech" },
    { "google", "Google Cloud" },
    { "polly", "Amazon Polly" },
};

// The enum's value is the row index, so the table and the enum must change together, as must the 7
// here, in ProviderFromId and in FormatVoiceId. Values such as -1 or 8 fall back to row 0 instead
// of reading outside the table.
const ProviderRow& Row(Provider provider)
{
    const int value = int(provider);
    return kProviders[value >= 1 && value <= 7 ? value : 0];
}

// Touches A to Z only, whatever the locale, so the bytes of UTF-8 letters pass unchanged.
char Lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

std::string Lowered(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = Lower(c);
    return out;
}

}

const char* ProviderId(Provider provider)
{
    return Row(provider).id;
}

const char* ProviderName(Provider provider)
{
    return Row(provider).name;
}

// Leaves `provider` as it was when nothing matches.
bool ProviderFromId(std::string_view id, Provider& provider)
{
    const std::string lowered = Lowered(id);
    for (int value = 0; value <= 7; ++value) {
        if (lowered == kProviders[value].id) {
            provider = Provider(value);
            return true;
        }
    }
    return false;
}

VoiceId ParseVoiceId(std::string_view text)
{
    VoiceId id;
    const size_t colon = text.find(':');
    Provider provider = Provider::Windows;
    // Without a known prefix the whole text is the name, colon included. "windows:x" is kept whole
    // too, since FormatVoiceId writes no prefix for these voices and so gives the same text back.
    if (colon == std::string_view::npos || !ProviderFromId(text.substr(0, colon), provider)
        || provider == Provider::Windows) {
        id.name = std::string(text);
        return id;
    }
    id.provider = provider;
    const std::string_view rest = text.substr(colon + 1);
    if (!IsCloud(provider)) {
        id.name = std::string(rest);
        return id;
    }
    // The last slash divides, so an account's name may hold slashes itself: "openai:A/B/nova" is
    // the account "A/B" and the voice "nova".
    const size_t slash = rest.rfind('/');
    if (slash == std::string_view::npos) {
        id.name = std::string(rest);
    } else {
        id.account = std::string(rest.substr(0, slash));
        id.name = std::string(rest.substr(slash + 1));
    }
    return id;
}

std::string FormatVoiceId(const VoiceId& id)
{
    const int value = int(id.provider);
    if (value < 1 || value > 7)
        return id.name;
    std::string out = ProviderId(id.provider);
    out += ':';
    if (IsCloud(id.provider)) {
        out += id.account;
        out += '/';
    }
    out += id.name;
    return out;
}

std::string EffectiveModel(const VoiceAccount& account)
{
    if (!account.model.empty())
        return account.model;
    if (account.provider == Provider::OpenAi)
        return "gpt-4o-mini-tts";
    if (account.provider == Provider::ElevenLabs)
        return "eleven_multilingual_v2";
    // The other services get an empty text, which callers must take as no model.
    return {};
}

std::string EffectiveRegion(const VoiceAccount& account)
{
    if (!account.region.empty())
        return account.region;
    if (account.provider == Provider::Azure)
        return "uksouth";
    if (account.provider == Provider::Polly)
        return "eu-west-2";
    return {};
}

Voice MakeCloudVoice(const VoiceAccount& account, std::string_view voiceName, std::string_view displayName,
    std::string_view language, std::string_view detail)
{
    Voice voice;
    voice.id = FormatVoiceId({ account.provider, account.name, std::string(voiceName) });
    voice.name = std::string(displayName);
    voice.language = std::string(language);
    voice.note = account.name;
    if (!detail.empty()) {
        voice.note += ", ";
        voice.note += detail;
    }
    return voice;
}

// The size is tested first, so an empty or one-letter tag is false and never indexed past its end.
bool IsEnglish(std::string_view language)
{
    return language.size() >= 2 && Lower(language[0]) == 'e' && Lower(language[1]) == 'n';
}

// Gives for example en-GB, en-AU, en-US. Two voices equal in language and name are before each
// other in neither direction, as sorting requires.
bool VoiceBefore(const Voice& a, const Voice& b)
{
    const bool aBritish = Lowered(a.language) == "en-gb";
    const bool bBritish = Lowered(b.language) == "en-gb";
    if (aBritish != bBritish)
        return aBritish;
    if (a.language == b.language)
        return a.name < b.name; // std::string compares bytes as unsigned
    return a.language < b.language;
}

std::string ClipName(std::string_view engine, std::string_view voiceId, double speed, std::string_view text)
{
    // Halves away from zero; a speed no clip could be made at still gives a name.
    const double hundredths = std::round(speed * 100.0);
    // Converting a double too large for the integer is undefined, so it is clamped first; NaN and
    // infinity become 0. A speed of 1.25 gives 125, and so does 1.254.
    const long long digits = std::isfinite(hundredths) ? (long long)std::clamp(hundredths, -1e15, 1e15) : 0;
    std::string hashed(engine);
    // The line feeds keep neighbouring fields from running together: without them "ab" then "c"
    // would hash like "a" then "bc".
    hashed += '\n';
    hashed += voiceId;
    hashed += '\n';
    hashed += std::to_string(digits);
    hashed += '\n';
    hashed += text;
    return Sha256Hex(hashed).substr(0, 32);
}

std::string ToHex(std::string_view bytes)
{
    // The `qm::` is needed: a plain ToHex here would find this function and call itself without
    // end.
    return qm::ToHex(bytes);
}

std::string UrlEncode(std::string_view text, bool keepSlash)
{
    if (!keepSlash)
        return webapi::PercentEncode(text);
    // What lies between the slashes encoded, the slashes kept.
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t slash = text.find('/', at);
        // For the last piece the length is npos, which substr takes as all that is left. After a
        // trailing slash `at` equals the text's size, which substr allows and answers with an
        // empty piece. "a b/c" becomes "a%20b/c".
        const size_t length = slash == std::string_view::npos ? std::string_view::npos : slash - at;
        out += webapi::PercentEncode(text.substr(at, length));
        if (slash == std::string_view::npos)
            return out;
        out += '/';
        at = slash + 1;
    }
}

std::string XmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Each character is replaced once in a single pass, so the "&" of an entity just written is
    // not escaped again.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

}
