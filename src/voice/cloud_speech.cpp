// The cloud voice services' synthesis requests, their replies and their errors.
//
// SpeechRequest
//  | clamp the speed to 0.5..2
//  | per service: the address (ServiceOrigin and the service's path), the key header, the
//  | body (compact JSON with members in a fixed order, or Azure's SSML)
//  | Amazon Polly: CloudRequest::SignAws (aws_signature.cpp) adds date and Authorization
//
// ReadSpeechReply turns a 200 reply into a Wave (raw 16-bit PCM at the service's rate, or
// Google's base64 "audioContent" holding a WAV file or bare PCM); anything else is worded by
// ServiceError, whose detail comes from the service's reply as it came: it is shown to the
// teacher, never written to a log.

#include "voice/cloud_speech.h"

#include "foundation/base64.h"
#include "foundation/json.h"
#include "foundation/text.h"
#include "output/email/email_address.h" // qm::Trim

#include <algorithm>
#include <cmath>

namespace qm::tts {

namespace {

constexpr std::string_view kInstructions =
    "Speak clearly and warmly, at an even pace, like a friendly teacher showing someone a computer program.";

// The namespace of SSML's elements, as the standard defines it.
constexpr std::string_view kSsmlNamespace = "http://www.w3.org/2001/10/synthesis";

bool IsHostLabel(std::string_view label)
{
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
        return false;
    return std::all_of(label.begin(), label.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

// The language of a voice name such as "en-GB-SoniaNeural": the name up to its second "-".
std::string VoiceLanguage(std::string_view voiceName)
{
    const size_t first = voiceName.find('-');
    const size_t second = first == std::string_view::npos ? first : voiceName.find('-', first + 1);
    if (second == std::string_view::npos)
        return "en-GB";
    return std::string(voiceName.substr(0, second));
}

// A whole number rounded with halves away from zero.
long long RoundAway(double value)
{
    return std::llround(value);
}

void AddJsonHeaders(CloudRequest& request, std::string_view keyHeader, std::string keyValue)
{
    request.headers.emplace_back(std::string(keyHeader), std::move(keyValue));
    request.headers.emplace_back("Content-Type", "application/json");
}

// The sound of a body of raw 16-bit little-endian mono PCM; a last odd byte is left out.
audio::Wave RawPcm(std::string_view bytes, int rate)
{
    audio::Wave wave;
    wave.rate = rate;
    wave.samples.reserve(bytes.size() / 2);
    for (size_t at = 0; at + 1 < bytes.size(); at += 2) {
        const auto low = static_cast<unsigned char>(bytes[at]);
        const auto high = static_cast<unsigned char>(bytes[at + 1]);
        wave.samples.push_back(static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8))));
    }
    return wave;
}

}

std::string ServiceOrigin(const VoiceAccount& account)
{
    switch (account.provider) {
    case Provider::OpenAi:
        return "https://api.openai.com";
    case Provider::ElevenLabs:
        return "https://api.elevenlabs.io";
    case Provider::Google:
        return "https://texttospeech.googleapis.com";
    case Provider::Azure:
    case Provider::Polly: {
        // The region becomes part of the host name: anything but one plain label would let
        // the text choose another host ("evil.example/#"), which would then get the key.
        const std::string region = EffectiveRegion(account);
        if (!IsHostLabel(region))
            return {};
        if (account.provider == Provider::Azure)
            return "https://" + region + ".tts.speech.microsoft.com";
        return "https://polly." + region + ".amazonaws.com";
    }
    default:
        return {};
    }
}

CloudRequest SpeechRequest(const VoiceAccount& account, std::string_view key, std::string_view voiceName,
    std::string_view text, double speed, std::string_view amzDate)
{
    CloudRequest request;
    request.method = "POST";
    // An account whose region can't be a host name gets no address, and nothing else.
    const std::string origin = ServiceOrigin(account);
    if (origin.empty())
        return request;
    // A speed that is no number (a stored "nan") would go out as null or a nonsense rate.
    if (std::isnan(speed))
        speed = 1.0;
    speed = std::clamp(speed, 0.5, 2.0);
    const std::string model = EffectiveModel(account);

    switch (account.provider) {
    case Provider::OpenAi: {
        request.url = origin + "/v1/audio/speech";
        AddJsonHeaders(request, "Authorization", "Bearer " + std::string(key));
        json::Value body = json::Value::MakeObject()
                               .Set("model", json::Value::MakeString(model))
                               .Set("voice", json::Value::MakeString(std::string(voiceName)))
                               .Set("input", json::Value::MakeString(std::string(text)))
                               .Set("response_format", json::Value::MakeString("pcm"))
                               .Set("speed", json::Value::MakeNumber(speed));
        if (model.rfind("tts-1", 0) != 0)
            body.Set("instructions", json::Value::MakeString(std::string(kInstructions)));
        request.body = json::Value::Dump(body);
        break;
    }
    case Provider::ElevenLabs: {
        request.url = origin + "/v1/text-to-speech/" + UrlEncode(voiceName, false) + "?output_format=pcm_22050";
        AddJsonHeaders(request, "xi-api-key", std::string(key));
        json::Value settings = json::Value::MakeObject().Set("speed", json::Value::MakeNumber(std::clamp(speed, 0.7, 1.2)));
        request.body = json::Value::Dump(json::Value::MakeObject()
                                             .Set("text", json::Value::MakeString(std::string(text)))
                                             .Set("model_id", json::Value::MakeString(model))
                                             .Set("voice_settings", std::move(settings)));
        break;
    }
    case Provider::Azure: {
        request.url = origin + "/cognitiveservices/v1";
        request.headers.emplace_back("Ocp-Apim-Subscription-Key", std::string(key));
        request.headers.emplace_back("Content-Type", "application/ssml+xml");
        request.headers.emplace_back("X-Microsoft-OutputFormat", "raw-24khz-16bit-mono-pcm");
        request.headers.emplace_back("User-Agent", "Quillmark");
        const long long rate = RoundAway((speed - 1.0) * 100.0);
        std::string ssml = "<speak version='1.0' xmlns='";
        ssml += kSsmlNamespace;
        ssml += "' xml:lang='";
        ssml += XmlEscape(VoiceLanguage(voiceName));
        ssml += "'><voice name='";
        ssml += XmlEscape(voiceName);
        ssml += "'><prosody rate='";
        ssml += (rate >= 0 ? "+" : "") + std::to_string(rate) + "%";
        ssml += "'>";
        ssml += XmlEscape(text);
        ssml += "</prosody></voice></speak>";
        request.body = std::move(ssml);
        break;
    }
    case Provider::Google: {
        request.url = origin + "/v1/text:synthesize";
        AddJsonHeaders(request, "X-Goog-Api-Key", std::string(key));
        json::Value audio = json::Value::MakeObject()
                                .Set("audioEncoding", json::Value::MakeString("LINEAR16"))
                                .Set("sampleRateHertz", json::Value::MakeInteger(24000));
        if (speed != 1.0)
            audio.Set("speakingRate", json::Value::MakeNumber(speed));
        request.body = json::Value::Dump(
            json::Value::MakeObject()
                .Set("input", json::Value::MakeObject().Set("text", json::Value::MakeString(std::string(text))))
                .Set("voice", json::Value::MakeObject()
                                  .Set("languageCode", json::Value::MakeString(VoiceLanguage(voiceName)))
                                  .Set("name", json::Value::MakeString(std::string(voiceName))))
                .Set("audioConfig", std::move(audio)));
        break;
    }
    case Provider::Polly: {
        request.url = origin + "/v1/speech";
        // "Amy@standard": the voice id before the first "@", the engine after it.
        const size_t at = voiceName.find('@');
        const std::string voiceId(voiceName.substr(0, at));
        const std::string engine = at == std::string_view::npos ? "neural" : std::string(voiceName.substr(at + 1));
        std::string spoken(text);
        std::string textType = "text";
        if (speed != 1.0) {
            spoken = "<speak><prosody rate='" + std::to_string(RoundAway(speed * 100.0)) + "%'>" + XmlEscape(text)
                + "</prosody></speak>";
            textType = "ssml";
        }
        request.body = json::Value::Dump(json::Value::MakeObject()
                                             .Set("Engine", json::Value::MakeString(engine))
                                             .Set("OutputFormat", json::Value::MakeString("pcm"))
                                             .Set("SampleRate", json::Value::MakeString("16000"))
                                             .Set("Text", json::Value::MakeString(std::move(spoken)))
                                             .Set("TextType", json::Value::MakeString(std::move(textType)))
                                             .Set("VoiceId", json::Value::MakeString(voiceId)));
        request.SignAws(account, key, "/v1/speech", "", amzDate);
        break;
    }
    default:
        break;
    }
    return request;
}

bool ReadSpeechReply(const VoiceAccount& account, int status, std::string_view body, audio::Wave& wave,
    std::string& error)
{
    wave = {};
    if (status != 200) {
        error = ServiceError(status, body);
        return false;
    }
    switch (account.provider) {
    case Provider::OpenAi:
    case Provider::Azure:
        wave = RawPcm(body, 24000);
        break;
    case Provider::ElevenLabs:
        wave = RawPcm(body, 22050);
        break;
    case Provider::Polly:
        wave = RawPcm(body, 16000);
        break;
    case Provider::Google: {
        json::Value reply;
        std::string bytes;
        if (!json::Parse(body, reply) || !Base64Decode(reply.Get("audioContent").Text(), bytes)) {
            error = "Google's reply had no sound in it.";
            return false;
        }
        if (bytes.rfind("RIFF", 0) == 0) {
            if (!audio::ReadWav(bytes, wave, error)) {
                wave = {};
                return false;
            }
        } else {
            wave = RawPcm(bytes, 24000);
        }
        break;
    }
    default:
        error = "Not a cloud voice.";
        return false;
    }
    if (wave.samples.empty() || wave.rate <= 0) {
        wave = {};
        error = "The voice service sent no sound.";
        return false;
    }
    return true;
}

std::string ServiceError(int status, std::string_view body)
{
    std::string detail;
    json::Value reply;
    if (json::Parse(body, reply) && reply.kind == json::KindObject) {
        for (std::string_view name : { "error", "detail", "message", "Message" }) {
            const json::Value* member = reply.Find(name);
            if (!member)
                continue;
            if (member->kind == json::KindString) {
                detail = member->text;
                break;
            }
            if (member->kind == json::KindObject) {
                // A string as it is, a number or true/false as written, anything else (null
                // among them) as compact JSON; no "message" at all is the empty text.
                const json::Value* message = member->Find("message");
                detail = !message ? std::string() : message->kind == json::KindNull ? "null" : message->Text();
                if (!detail.empty())
                    break;
            }
        }
    }
    if (detail.empty()) {
        // The first 200 bytes, cut before a character that wouldn't fit whole: a split UTF-8
        // sequence would be shown as a stray sign.
        size_t cut = 0;
        while (cut < body.size()) {
            const size_t length = Utf8Length(body, cut);
            if (cut + length > 200)
                break;
            cut += length;
        }
        detail = Trim(body.substr(0, cut));
    }

    std::string sentence;
    if (status == 401 || status == 403)
        sentence = "The key wasn't accepted (check it, and that the account can use speech)";
    else if (status == 429)
        sentence = "The account is over its limit or out of credit";
    else if (status == 0)
        sentence = "No reply";
    else
        sentence = "The voice service said " + std::to_string(status);
    if (!detail.empty())
        sentence += ": " + detail;
    return sentence;
}

}
