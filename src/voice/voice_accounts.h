#pragma once
// Voice-service accounts as the `voice_account` setting keeps them (one line each:
// provider|name|region|model|key id, never the key), OpenAI's built-in voices, and each cloud
// service's voice list: the request that asks for it and the reader of its reply (English
// voices only, in the order of VoiceBefore). Pure functions of their arguments.

#include "voice/cloud_speech.h"
#include "voice/voice_id.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm::tts {

/// The accounts of a text of account lines (separated by line feeds), in order. Lines that
/// are no account of a cloud service with a name are skipped.
[[nodiscard]] std::vector<VoiceAccount> ParseAccounts(std::string_view text);

/// Each account's line, ending with a line feed.
[[nodiscard]] std::string FormatAccounts(const std::vector<VoiceAccount>& accounts);

/// One field without carriage returns, line feeds and "|".
[[nodiscard]] std::string CleanAccountField(std::string_view field);

/// OpenAI's built-in voices for the account's model.
[[nodiscard]] std::vector<Voice> OpenAiVoices(const VoiceAccount& account);

/// The GET that asks the account's service for its voices; OpenAI's has no address (its list
/// is built in). `amzDate` is used by Amazon Polly only.
[[nodiscard]] CloudRequest VoiceListRequest(const VoiceAccount& account, std::string_view key, std::string_view amzDate);

/// True with the English voices of a voice-list reply, or false with a sentence and `voices`
/// empty. OpenAI's built-in list needs no reply.
bool ReadVoiceList(const VoiceAccount& account, int status, std::string_view body, std::vector<Voice>& voices,
    std::string& error);

}
