#pragma once
// The cloud voice services' speech: the one HTTPS request that asks a service (OpenAI speech,
// ElevenLabs, Azure AI Speech, Google Cloud Text-to-Speech, Amazon Polly) to speak a text,
// Amazon's AWS Signature Version 4, the reply read into a sound, and the sentence for a
// service's error. Pure functions of their arguments (AmzDate reads the clock); nothing here
// sends anything or keeps a key.

#include "foundation/wave.h"
#include "voice/voice_id.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::tts {

/// One request to a voice service, sent as it stands (headers in list order).
struct CloudRequest {
    std::string method = "POST"; // "POST" or "GET"
    std::string url;             // the full address; empty when there is none to ask
    std::string body;            // bytes; may be empty
    std::vector<std::pair<std::string, std::string>> headers;

    /// Adds Amazon's headers for `path` and `query` at `amzDate`: X-Amz-Date, Content-Type
    /// for a POST, and the Authorization of SignV4 over host, x-amz-date (and content-type).
    void SignAws(const VoiceAccount& account, std::string_view secretKey, std::string_view path,
        std::string_view query, std::string_view amzDate);
};

/// The address a service is reached at ("https://" and the host, no path) for the account's
/// effective region: empty for a provider that isn't a cloud service, and for an Azure or
/// Polly region that isn't a plain host-name label (letters, digits and "-"), so that a
/// mistyped region never sends a key to some other host.
[[nodiscard]] std::string ServiceOrigin(const VoiceAccount& account);

/// The request that asks the account's service to speak `text` (UTF-8) in `voiceName` at
/// `speed` (1 normal, clamped to 0.5..2). `amzDate` is used by Amazon Polly only. An account
/// of no cloud service gives a POST with no address.
[[nodiscard]] CloudRequest SpeechRequest(const VoiceAccount& account, std::string_view key, std::string_view voiceName,
    std::string_view text, double speed, std::string_view amzDate);

/// True with the sound of a synthesis reply, or false with a full sentence in `error`.
bool ReadSpeechReply(const VoiceAccount& account, int status, std::string_view body, audio::Wave& wave,
    std::string& error);

/// The sentence shown for a failed request: a lead for the status (0: no reply came) and the
/// service's own detail from the body. The detail is shown, never logged.
[[nodiscard]] std::string ServiceError(int status, std::string_view body);

/// The current UTC time as AWS writes it ("20261215T005312Z").
[[nodiscard]] std::string AmzDate();
/// The same for a given time (seconds since 1970, UTC).
[[nodiscard]] std::string AmzDateAt(long long secondsSince1970);

/// The Authorization header's value of AWS Signature Version 4 ("AWS4-HMAC-SHA256
/// Credential=..., SignedHeaders=..., Signature=..."). `path` and `query` are as they stand
/// before encoding; `signedHeaders` are every header the signature covers.
[[nodiscard]] std::string SignV4(std::string_view method, std::string_view path, std::string_view query,
    const std::vector<std::pair<std::string, std::string>>& signedHeaders, std::string_view payload,
    std::string_view accessKeyId, std::string_view secretKey, std::string_view region, std::string_view service,
    std::string_view amzDate);

}
