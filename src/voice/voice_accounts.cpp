// Account lines, OpenAI's built-in voices, and the cloud services' voice lists.
//
// A voice-list reply is read per service into Voice entries (the fields of each service's
// own shape, as named in ReadVoiceList's table below), kept only when English (ElevenLabs'
// list is taken whole), then sorted stably with VoiceBefore. Members of unexpected kinds
// read as empty texts: a list is only refused when it isn't JSON or holds no English voice.

#include "voice/voice_accounts.h"

#include "foundation/json.h"
#include "foundation/text.h"
#include "output/email/email_address.h" // qm::Trim

#include <algorithm>

namespace qm::tts {

namespace {

// Keeps empty parts, so field positions hold: "a||b" gives "a", "" and "b", and an empty text
// gives one empty part. The result is therefore never empty. The parts are views into `text`,
// which has to outlive them.
std::vector<std::string_view> SplitAt(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    size_t at = 0;
    for (;;) {
        const size_t end = text.find(separator, at);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(at));
            return parts;
        }
        parts.push_back(text.substr(at, end - at));
        at = end + 1;
    }
}

// Changes ASCII a to z alone: "marin" becomes "Marin", and a text that starts with anything else
// is returned as it came.
std::string UpperFirst(std::string text)
{
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = char(text[0] - 'a' + 'A');
    return text;
}

// The JSON text rule: a member's text (empty when missing or null, compact JSON for an array
// or object), its name found without regard to ASCII case.
std::string TextOf(const json::Value& value, std::string_view name)
{
    return value.Get(name).Text();
}

// The first element of an array member as a text (compact JSON for what isn't a scalar);
// empty when there is none.
std::string FirstOf(const json::Value& value, std::string_view name)
{
    const json::Value& list = value.Get(name);
    if (list.kind != json::KindArray || list.items.empty())
        return {};
    const json::Value& first = list.items.front();
    return first.kind == json::KindNull ? "null" : first.Text(); // compact JSON for null too
}

// Lets the callers loop over a member without checking its kind: anything but an array gives zero
// rounds. The empty list is static because a reference to it is returned.
const std::vector<json::Value>& ItemsOf(const json::Value& value)
{
    static const std::vector<json::Value> none;
    return value.kind == json::KindArray ? value.items : none;
}

// The match is exact, and a voice whose SupportedEngines is missing or isn't an array counts as
// not neural.
bool HasNeural(const json::Value& voice)
{
    const auto& engines = ItemsOf(voice.Get("SupportedEngines"));
    return std::any_of(engines.begin(), engines.end(),
        [](const json::Value& engine) { return engine.kind == json::KindString && engine.text == "neural"; });
}

}

// Reads lines of provider id, name, region, model and key id, parted by "|". Lines that don't fit
// are skipped without a report, so one bad line doesn't cost the others. Order and duplicate names
// are kept, and fields after the fifth are ignored.
std::vector<VoiceAccount> ParseAccounts(std::string_view text)
{
    std::vector<VoiceAccount> accounts;
    for (std::string_view rawLine : SplitAt(text, '\n')) {
        const std::string line = Trim(rawLine);
        // The fields are views into `line`, which lives for this round alone; that is why each is
        // copied into a std::string below.
        const std::vector<std::string_view> fields = SplitAt(line, '|');
        // The size test must come first, because a blank line has just one field and fields[1]
        // wouldn't exist.
        if (fields.size() < 2 || fields[1].empty())
            continue;
        Provider provider = Provider::Windows;
        // A known provider that isn't a cloud service is refused too, since the other voices need
        // no account.
        if (!ProviderFromId(fields[0], provider) || !IsCloud(provider))
            continue;
        VoiceAccount account;
        account.provider = provider;
        account.name = std::string(fields[1]);
        // The last three fields are optional: a line that ends after the name leaves them at their
        // defaults.
        if (fields.size() > 2)
            account.region = std::string(fields[2]);
        if (fields.size() > 3)
            account.model = std::string(fields[3]);
        if (fields.size() > 4)
            account.keyId = std::string(fields[4]);
        accounts.push_back(std::move(account));
    }
    return accounts;
}

// Drops the characters that would break the line format instead of escaping them. "My|Work" is
// therefore saved as "MyWork" and read back under that name, which the lookups by account name
// treat as a different one.
std::string CleanAccountField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (char c : field) {
        if (c != '\r' && c != '\n' && c != '|')
            out.push_back(c);
    }
    return out;
}

// Writes what ParseAccounts reads. All five fields are written even when empty, so an account
// "Work" with just a model still has that model in fourth place: id|Work||tts-1| and a line feed.
// The feed after the last line makes one more empty line on reading, which the parser skips.
std::string FormatAccounts(const std::vector<VoiceAccount>& accounts)
{
    std::string out;
    for (const VoiceAccount& account : accounts) {
        out += ProviderId(account.provider);
        out += '|';
        out += CleanAccountField(account.name);
        out += '|';
        out += CleanAccountField(account.region);
        out += '|';
        out += CleanAccountField(account.model);
        out += '|';
        out += CleanAccountField(account.keyId);
        out += '\n';
    }
    return out;
}

// Gives the voices in the table's order; they aren't sorted with VoiceBefore as the fetched lists
// are.
std::vector<Voice> OpenAiVoices(const VoiceAccount& account)
{
    static constexpr std::string_view kNames[] = {
        "marin", "cedar", "alloy", "ash", "coral", "echo", "fable", "nova", "onyx", "sage", "shimmer", "ballad", "verse",
    };
    // The older tts-1 models don't have the newer voices.
    static constexpr std::string_view kNewer[] = { "marin", "cedar", "ballad", "verse" };
    // A search from position 0 tests the start of the text, so "tts-1-hd" counts as older as well
    // and gets 13 - 4 = 9 voices. An account with no model set doesn't match and gets all 13.
    const bool older = account.model.rfind("tts-1", 0) == 0;
    const std::string model = EffectiveModel(account);
    std::vector<Voice> voices;
    for (std::string_view name : kNames) {
        if (older && std::find(std::begin(kNewer), std::end(kNewer), name) != std::end(kNewer))
            continue;
        voices.push_back(MakeCloudVoice(account, name, UpperFirst(std::string(name)), "en", model));
    }
    return voices;
}

// Builds the request without sending it. The key is copied into the headers, or handed to SignAws
// for Polly, so the caller must wipe the headers after use, as FetchVoices does.
CloudRequest VoiceListRequest(const VoiceAccount& account, std::string_view key, std::string_view amzDate)
{
    CloudRequest request;
    request.method = "GET";
    const std::string origin = ServiceOrigin(account);
    // Without an origin the request goes back with no address, and the key hasn't been put into
    // it.
    if (origin.empty())
        return request;
    switch (account.provider) {
    case Provider::ElevenLabs:
        request.url = origin + "/v1/voices";
        request.headers.emplace_back("xi-api-key", std::string(key));
        break;
    case Provider::Azure:
        request.url = origin + "/cognitiveservices/voices/list";
        request.headers.emplace_back("Ocp-Apim-Subscription-Key", std::string(key));
        break;
    case Provider::Google:
        // The service is asked for English voices here, yet ReadVoiceList still checks each
        // voice's language itself.
        request.url = origin + "/v1/voices?languageCode=en";
        request.headers.emplace_back("X-Goog-Api-Key", std::string(key));
        break;
    case Provider::Polly:
        request.url = origin + "/v1/voices";
        // An AWS signature covers the path, so this text must match the path in the address above;
        // change both together or the service refuses the request.
        request.SignAws(account, key, "/v1/voices", "", amzDate);
        break;
    default:
        // OpenAI's voices are built in: nothing is asked.
        break;
    }
    return request;
}

// Turns the reply into sorted entries in three stages: refuse a bad status or bad JSON, collect by
// the service's own shape, then sort and refuse an empty result. When it returns false, `voices`
// is empty.
bool ReadVoiceList(const VoiceAccount& account, int status, std::string_view body, std::vector<Voice>& voices,
    std::string& error)
{
    voices.clear();
    // The status and the body aren't looked at here, as no request is needed for this list.
    if (account.provider == Provider::OpenAi) {
        voices = OpenAiVoices(account);
        return true;
    }
    // Anything but 200 is a failure, other 2xx codes included; ServiceError gets the body to make
    // the sentence from.
    if (status != 200) {
        error = ServiceError(status, body);
        return false;
    }
    json::Value root;
    if (!json::Parse(body, root)) {
        error = "The voice list couldn't be read.";
        return false;
    }

    switch (account.provider) {
    case Provider::ElevenLabs:
        for (const json::Value& voice : ItemsOf(root.Get("voices"))) {
            const json::Value& labels = voice.Get("labels");
            const std::string accent = TextOf(labels, "accent");
            const std::string gender = TextOf(labels, "gender");
            std::string detail = accent;
            // The comma is added when both parts are there: "british" and "female" give "british,
            // female", while either one alone stands without a comma.
            if (!accent.empty() && !gender.empty())
                detail += ", ";
            detail += gender;
            voices.push_back(MakeCloudVoice(
                account, TextOf(voice, "voice_id"), TextOf(voice, "name"), TextOf(labels, "language"), detail));
        }
        break;
    case Provider::Azure:
        for (const json::Value& voice : ItemsOf(root)) {
            const std::string locale = TextOf(voice, "Locale");
            if (!IsEnglish(locale))
                continue;
            voices.push_back(MakeCloudVoice(
                account, TextOf(voice, "ShortName"), TextOf(voice, "DisplayName"), locale, TextOf(voice, "LocaleName")));
        }
        break;
    case Provider::Google:
        for (const json::Value& voice : ItemsOf(root.Get("voices"))) {
            // The first language code alone decides, so a voice that lists an English code second
            // is left out.
            const std::string language = FirstOf(voice, "languageCodes");
            if (!IsEnglish(language))
                continue;
            const std::string name = TextOf(voice, "name");
            // The one name is both the voice's id and its shown name.
            voices.push_back(MakeCloudVoice(account, name, name, language, ToLower(TextOf(voice, "ssmlGender"))));
        }
        break;
    case Provider::Polly:
        for (const json::Value& voice : ItemsOf(root.Get("Voices"))) {
            const std::string language = TextOf(voice, "LanguageCode");
            if (!IsEnglish(language))
                continue;
            // A voice with several engines is listed once, as neural if it has that engine.
            // Otherwise the id gets a suffix: Id "Abc" becomes "Abc@standard", which records the
            // engine in the id itself, and the shown name says "(standard)".
            const bool neural = HasNeural(voice);
            voices.push_back(MakeCloudVoice(account, TextOf(voice, "Id") + (neural ? "" : "@standard"),
                TextOf(voice, "Name") + (neural ? "" : " (standard)"), language, TextOf(voice, "LanguageName")));
        }
        break;
    default:
        break;
    }

    // Stable, so voices that VoiceBefore ranks as equal keep the order in which the service sent
    // them.
    std::stable_sort(voices.begin(), voices.end(), VoiceBefore);
    // Also reached by valid JSON of another shape: a missing list gives no entries, so it ends
    // here instead of as a success with nothing in it.
    if (voices.empty()) {
        error = "The account has no English voices.";
        return false;
    }
    return true;
}

}
