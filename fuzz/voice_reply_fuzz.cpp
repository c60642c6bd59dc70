// Cloud voice services' replies as hostile bytes: the first byte chooses the service, the
// second the HTTP status; the rest is the reply's body, read as a synthesis reply, as a voice
// list and as an error, and as account lines. Whatever comes, a failure has one sentence and
// leaves no sound or voices, a sound has samples and a rate, a list is English (ElevenLabs'
// apart) and in the list order (OpenAI's built-in one apart), and account lines, once
// written, read back as they were.
#include "voice/cloud_speech.h"
#include "voice/voice_accounts.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

static void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "voice reply fuzz: %s\n", what);
        std::abort();
    }
}

constexpr int kStatuses[] = { 200, 200, 200, 200, 0, 400, 401, 403, 429, 500 };

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    using namespace qm::tts;
    VoiceAccount account;
    account.name = "Fuzz";
    account.provider = static_cast<Provider>(data[0] % 8);
    const int status = kStatuses[data[1] % std::size(kStatuses)];
    const std::string_view body(reinterpret_cast<const char*>(data) + 2, size - 2);

    qm::audio::Wave wave;
    std::string error;
    if (ReadSpeechReply(account, status, body, wave, error)) {
        Check(!wave.samples.empty() && wave.rate > 0, "a sound without samples or rate");
    } else {
        Check(!error.empty() && wave.samples.empty(), "a failed reply without a sentence, or with sound");
    }

    std::vector<Voice> voices;
    error.clear();
    if (ReadVoiceList(account, status, body, voices, error)) {
        Check(!voices.empty(), "a list without voices");
        for (const Voice& voice : voices)
            Check(account.provider == Provider::ElevenLabs || IsEnglish(voice.language), "a voice not in English");
        // OpenAI's built-in voices keep their own order.
        Check(account.provider == Provider::OpenAi || std::is_sorted(voices.begin(), voices.end(), VoiceBefore),
            "a list out of order");
    } else {
        Check(!error.empty() && voices.empty(), "a failed list without a sentence, or with voices");
    }

    Check(!ServiceError(status, body).empty(), "an empty error sentence");

    // Formatting cleans fields and reading trims lines, so the first round may change what
    // came; from then on the lines read back as they were written.
    const std::vector<VoiceAccount> accounts = ParseAccounts(body);
    const std::vector<VoiceAccount> back = ParseAccounts(FormatAccounts(accounts));
    Check(back.size() <= accounts.size(), "account lines that grew when read back");
    const std::string lines = FormatAccounts(back);
    Check(FormatAccounts(ParseAccounts(lines)) == lines, "account lines that change when read back");
    return 0;
}
