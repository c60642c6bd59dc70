// The speech program's text on arbitrary bytes: the normaliser gives plain ASCII, at most
// eight bytes for each byte it read, and the command line's last argument never reads as
// an option, whatever the caption holds.

#include "voice/offline_voices.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view bytes((const char*)data, size);
    const std::string text = qm::tts::NormaliseSpeechText(bytes);
    for (unsigned char c : text)
        if (c >= 128 || c == '\t' || c == '\n' || c == '\r')
            std::abort();
    // " pounds " is the longest replacement, and a stray byte 0xA3 is read as the pound sign.
    if (text.size() > size * 8)
        std::abort();

    static const qm::tts::VoiceId voices[] = {
        qm::tts::ParseVoiceId("piper:en_GB-alba-medium"),
        qm::tts::ParseVoiceId("kokoro:7"),
    };
    for (const auto& voice : voices) {
        const auto args = qm::tts::SpeechProgramArgs(voice, "/o", bytes, 1, "/t.wav");
        if (args.empty() || args.back().starts_with('-'))
            std::abort();
        const std::string& last = args.back();
        if (last != text && last != " " + text)
            std::abort();
    }
    return 0;
}
