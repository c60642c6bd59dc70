// espeak-ng through its library, in synchronous mode: espeak_Synth calls our callback with the
// samples on the calling thread and returns once the text is spoken.

#include "platform/system_voices.h"
#include "platform/shared_library.h"

#include <espeak-ng/speak_lib.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace qm::platform {

namespace {

// The library's entry points, filled in by TheEspeak. Their types come from espeak-ng's own
// header, so a call with the wrong arguments doesn't compile.
struct Espeak {
    decltype(&::espeak_Initialize) initialize = nullptr;
    decltype(&::espeak_SetSynthCallback) setSynthCallback = nullptr;
    decltype(&::espeak_ListVoices) listVoices = nullptr;
    decltype(&::espeak_SetVoiceByName) setVoiceByName = nullptr;
    decltype(&::espeak_SetParameter) setParameter = nullptr;
    decltype(&::espeak_Synth) synth = nullptr;
    int rate = 0; // espeak-ng's sample rate, from espeak_Initialize
};

// Every espeak-ng call is made under this lock: the library is not reentrant.
std::mutex& EspeakLock()
{
    static std::mutex lock;
    return lock;
}

// Where the callback puts the samples of the text being spoken (under the lock).
std::vector<std::int16_t>* g_spoken = nullptr;

// Appends each block of samples to the vector SpeakToWave has set up. espeak-ng marks the end of
// the speech with null samples, which add nothing.
int Collect(short* samples, int count, espeak_EVENT*)
{
    if (samples && count > 0 && g_spoken)
        g_spoken->insert(g_spoken->end(), samples, samples + count);
    // Zero lets espeak-ng go on speaking; 1 would break the text off.
    return 0;
}

// Loaded and initialised once, under the lock; null when espeak-ng can't be had.
const Espeak* TheEspeak()
{
    static SharedLibrary library("libespeak-ng.so.1");
    static Espeak espeak;
    static bool initialised = false;
    static bool usable = false;
    if (initialised)
        return usable ? &espeak : nullptr;
    // Set before the attempt, so a failure is remembered too: later calls return null at once
    // instead of trying again.
    initialised = true;
    const bool loaded = library.Load([](const SharedLibrary& lib) {
        // The chain stops at the first missing function. The table may then be half filled, but
        // usable stays false and no caller gets it.
        return lib.Take(espeak.initialize, "espeak_Initialize")
            && lib.Take(espeak.setSynthCallback, "espeak_SetSynthCallback")
            && lib.Take(espeak.listVoices, "espeak_ListVoices")
            && lib.Take(espeak.setVoiceByName, "espeak_SetVoiceByName")
            && lib.Take(espeak.setParameter, "espeak_SetParameter") && lib.Take(espeak.synth, "espeak_Synth");
    });
    if (!loaded)
        return nullptr;
    // Without DONT_EXIT the library ends the process when its voice data is missing.
    espeak.rate = espeak.initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, nullptr, espeakINITIALIZE_DONT_EXIT);
    if (espeak.rate <= 0)
        return nullptr;
    espeak.setSynthCallback(Collect);
    usable = true;
    return &espeak;
}

bool TestVoiceWanted()
{
    const char* value = std::getenv("QM_TEST_VOICE");
    return value && value[0] == '1' && std::strlen(value) <= 7;
}

std::string DisplayName(const char* name)
{
    std::string out = name ? name : "";
    std::replace(out.begin(), out.end(), '_', ' ');
    return out;
}

}

// Lower-cases each part between hyphens, then raises some by their length. In "en-gb-x-rp" the
// first part stays "en", "gb" becomes "GB", and "x" keeps "rp" from being taken for a region.
std::string LanguageTagCase(std::string_view language)
{
    std::string out;
    bool privateUse = false;
    bool first = true;
    size_t at = 0;
    // At the very end one more, empty part is read, so a trailing hyphen is kept: "en-" stays
    // "en-".
    while (at <= language.size()) {
        size_t end = language.find('-', at);
        if (end == std::string_view::npos)
            end = language.size();
        std::string part(language.substr(at, end - at));
        for (char& c : part)
            c = char(std::tolower((unsigned char)c));
        // Regions in capitals and scripts in title case, up to a private-use "x".
        if (!first && !privateUse) {
            if (part.size() == 2 && std::isalpha((unsigned char)part[0]) && std::isalpha((unsigned char)part[1])) {
                for (char& c : part)
                    c = char(std::toupper((unsigned char)c));
            } else if (part.size() == 4 && std::all_of(part.begin(), part.end(), [](char c) {
                           return std::isalpha((unsigned char)c);
                       })) {
                part[0] = char(std::toupper((unsigned char)part[0]));
            }
        }
        if (part == "x")
            privateUse = true;
        if (!first)
            out += '-';
        out += part;
        first = false;
        at = end + 1;
    }
    return out;
}

int EspeakWordsPerMinute(double speed)
{
    // Written as a negation so that NaN, which fails every comparison, takes the normal rate too.
    if (!(speed > 0))
        return 175;
    // The cap keeps an infinite speed finite. A speed of 1.5 gives 262.5, rounded to 263; 0.25
    // gives 44, raised to 80; 3 gives 525, cut to 450.
    const double words = std::round(175.0 * std::min(speed, 100.0));
    return int(std::clamp(words, double(espeakRATE_MINIMUM), double(espeakRATE_MAXIMUM)));
}

std::vector<WindowsVoice> ListWindowsVoices()
{
    std::vector<WindowsVoice> voices;
    if (TestVoiceWanted())
        voices.push_back({ std::string(kTestVoiceId), "Test tones", "en-GB" });
    std::lock_guard lock(EspeakLock());
    const Espeak* espeak = TheEspeak();
    if (!espeak)
        return voices;
    // The list ends with a null pointer and belongs to espeak-ng, so its strings are copied into
    // the entries while the lock is held.
    const espeak_VOICE** list = espeak->listVoices(nullptr);
    for (; list && *list; ++list) {
        const espeak_VOICE& voice = **list;
        // The first of its languages: a priority byte, then the language's text.
        const char* language = voice.languages && voice.languages[0] ? voice.languages + 1 : "";
        const std::string tag = LanguageTagCase(language);
        if (!voice.identifier || !*voice.identifier || tag.size() < 2 || std::tolower((unsigned char)tag[0]) != 'e'
            || std::tolower((unsigned char)tag[1]) != 'n')
            continue;
        WindowsVoice entry { voice.identifier, DisplayName(voice.name), tag };
        // A nameless voice shows the last part of its id: "gmw/en-GB-x-rp" gives "en-GB-x-rp".
        // Without a slash, rfind's npos plus 1 wraps to 0 and the whole id is used.
        if (entry.name.empty())
            entry.name = entry.id.substr(entry.id.rfind('/') + 1);
        // Of several voices with the same shown name the first is kept, and the test voice, if
        // listed, comes before them all.
        const bool listed = std::any_of(voices.begin(), voices.end(), [&](const WindowsVoice& v) {
            return v.name == entry.name;
        });
        if (!listed)
            voices.push_back(std::move(entry));
    }
    return voices;
}

// Gives each word an equal slot of samples, a tone followed by silence. Only spaces and newlines
// part words, so a tab counts as part of one.
bool TestTones(std::string_view text, double speed, audio::Wave& wave)
{
    wave = audio::Wave {};
    wave.rate = 22050;
    size_t words = 0;
    bool inWord = false;
    for (char c : text) {
        const bool blank = c == ' ' || c == '\n';
        if (!blank && !inWord)
            ++words;
        inWord = !blank;
    }
    // A speed that is no number is the normal one.
    const double pace = std::isnan(speed) ? 1.0 : std::max(speed, 0.5);
    // At normal speed a slot is 7056 samples (0.32 s), of which the first 4940 sound. The floor of
    // 0.5 on the pace bounds a slot at 14112 samples and keeps a speed of 0 from dividing by zero.
    const auto length = size_t(22050 * 0.32 / pace);
    const double sounding = 0.7 * double(length);
    constexpr double kTwoPi = 6.28318530717958;
    wave.samples.resize(words * length);
    for (size_t i = 0; i < words; ++i) {
        // The pitches run 440, 500, 560, 620 and 680 Hz, and the sixth word is back at 440.
        const double frequency = 440.0 + 60.0 * double(i % 5);
        std::int16_t* tone = wave.samples.data() + i * length;
        // The rest of the slot keeps the zeros resize put there, which is the pause between words.
        for (size_t j = 0; j < length && double(j) < sounding; ++j)
            tone[j] = std::int16_t(std::trunc(9000.0 * std::sin(kTwoPi * frequency * double(j) / 22050.0)));
    }
    return !wave.samples.empty();
}

bool SpeakToWave(std::string_view text, std::string_view voiceId, double speed, audio::Wave& wave,
    std::string& error)
{
    wave = audio::Wave {};
    // Answered before the lock and the library are touched, so the test voice works without
    // espeak-ng.
    if (voiceId == kTestVoiceId) {
        if (TestTones(text, speed, wave))
            return true;
        // TestTones has already set the rate, so the wave is reset to look as it does after any
        // other failure.
        wave = audio::Wave {};
        error = "nothing to say";
        return false;
    }
    std::vector<std::int16_t> samples;
    int rate = 0;
    {
        std::lock_guard lock(EspeakLock());
        const Espeak* espeak = TheEspeak();
        if (!espeak) {
            error = "espeak-ng isn't available on this computer";
            return false;
        }
        // A voice that is no longer there is no error: the default voice speaks.
        const std::string id(voiceId);
        // The voice and the rate stay set inside espeak-ng between calls, so both are set again
        // for every text. An empty id goes straight to the default.
        if (id.empty() || espeak->setVoiceByName(id.c_str()) != EE_OK) {
            if (espeak->setVoiceByName("en") != EE_OK) {
                error = "the voice couldn't be set up";
                return false;
            }
        }
        espeak->setParameter(espeakRATE, EspeakWordsPerMinute(speed), 0);
        // A string_view need not end in a zero, so the text is copied; the size passed to synth
        // counts that zero.
        const std::string spoken(text);
        // Collect writes into this local vector, so the pointer is cleared right after synth,
        // before any return could leave it dangling.
        g_spoken = &samples;
        const espeak_ERROR result = espeak->synth(spoken.c_str(), spoken.size() + 1, 0, POS_CHARACTER, 0,
            espeakCHARS_UTF8, nullptr, nullptr);
        g_spoken = nullptr;
        if (result != EE_OK) {
            error = "the voice couldn't say it (is a voice installed? the espeak-ng-data package)";
            return false;
        }
        rate = espeak->rate;
    }
    // espeak-ng can succeed without making a sound, for an empty text for instance; that counts as
    // a failure here.
    if (samples.empty()) {
        error = "the voice said nothing";
        return false;
    }
    wave.rate = rate;
    wave.samples = std::move(samples);
    // Callers get 22050 Hz whatever rate espeak-ng runs at. The conversion needs nothing of the
    // library, so it happens after the lock is released.
    if (rate != 22050)
        wave = audio::Resample(wave, 22050);
    return true;
}

}
