#include "voice/offline_voices.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

// The catalogue is a function-local static: built on first use, thread-safe, alive for the
// whole run. Its sizes and digests are constants: the program file is what vouches for them
// (updates check that file against the signed update information), so they are never fetched.
// A download whose digest this version doesn't know stays in the catalogue with an empty
// digest, and the installer refuses it before fetching anything.
//
// Test builds (QM_TEST_HOOKS) also read QM_VOICES_CATALOGUE once, when the catalogue is first
// built: a file of lines "<folder> <size> <sha256>" that give the sizes and digests of the
// archives a test made. The program people run never reads it.

namespace qm::tts {

namespace {

struct KokoroSpeakerEntry {
    int number;
    const char* name;
    const char* language;
};

constexpr KokoroSpeakerEntry kKokoroSpeakers[] = {
    { 7, "Emma", "en-GB" },
    { 8, "Isabella", "en-GB" },
    { 9, "George", "en-GB" },
    { 10, "Lewis", "en-GB" },
    { 0, "Heart", "en-US" },
    { 1, "Bella", "en-US" },
    { 2, "Nicole", "en-US" },
    { 3, "Sarah", "en-US" },
    { 4, "Sky", "en-US" },
    { 5, "Adam", "en-US" },
    { 6, "Michael", "en-US" },
};

const std::map<std::string, std::string>& PiperDisplayNames()
{
    static const std::map<std::string, std::string> names = {
        { "en_GB-alba-medium", "Alba (Scottish English)" },
        { "en_GB-cori-high", "Cori (English)" },
        { "en_GB-northern_english_male-medium", "Northern English man" },
        { "en_GB-southern_english_female-low", "Southern English woman" },
    };
    return names;
}

#ifdef QM_TEST_HOOKS
// A test's replacement sizes and digests, by archive folder.
void ApplyTestCatalogue(Download& runtime, std::vector<OfflineModel>& models)
{
    const char* file = std::getenv("QM_VOICES_CATALOGUE");
    if (!file || !*file)
        return;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string folder, digest;
        int64_t size = 0;
        if (!(fields >> folder >> size >> digest))
            continue;
        if (folder == kSpeechProgramFolder) {
            runtime.size = size;
            runtime.sha256 = digest;
        }
        for (auto& model : models)
            if (model.folder == folder) {
                model.download.size = size;
                model.download.sha256 = digest;
            }
    }
}
#endif

struct Catalogue {
    Download runtime;
    std::vector<OfflineModel> models;
};

OfflineModel Model(Provider kind, const char* id, const char* folder, int64_t size, const char* licence)
{
    OfflineModel model;
    model.kind = kind;
    model.id = id;
    model.folder = folder;
    model.download.url = std::string(kReleaseDownloadBase) + "tts-models/" + folder + ".tar.bz2";
    model.download.size = size;
    // NOTE: no digest of these archives is known to this version yet; until one is written
    // here, the installer refuses the entry.
    model.licence = licence;
    return model;
}

const Catalogue& BuiltCatalogue()
{
    static const Catalogue catalogue = [] {
        Catalogue built;
        built.runtime.url = std::string(kReleaseDownloadBase) + "v1.13.6/" + kSpeechProgramFolder + ".tar.bz2";
        // NOTE: neither the size nor the digest of the Linux release archive is known to this
        // version; until both are written here, the installer refuses it.
        built.models = {
            Model(Provider::Piper, "en_GB-alba-medium", "vits-piper-en_GB-alba-medium", 67212349,
                "CC BY 4.0 (University of Edinburgh, CSTR)"),
            Model(Provider::Piper, "en_GB-cori-high", "vits-piper-en_GB-cori-high", 115574061, "Public domain (LibriVox)"),
            Model(Provider::Piper, "en_GB-northern_english_male-medium", "vits-piper-en_GB-northern_english_male-medium",
                67210490, "CC BY-SA 4.0 (Google, OpenSLR 83)"),
            Model(Provider::Piper, "en_GB-southern_english_female-low", "vits-piper-en_GB-southern_english_female-low",
                67073626, "CC BY-SA 4.0 (Google, OpenSLR 83)"),
            Model(Provider::Kokoro, "kokoro-en-v0_19", "kokoro-en-v0_19", 319625534, "Apache 2.0 (hexgrad, Kokoro-82M)"),
        };
#ifdef QM_TEST_HOOKS
        ApplyTestCatalogue(built.runtime, built.models);
#endif
        return built;
    }();
    return catalogue;
}

bool IsLowerHex(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string LengthScale(double speed)
{
    speed = std::clamp(speed, 0.5, 2.0);
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", 1.0 / speed);
    return text;
}

}

const Download& RuntimeDownload()
{
    return BuiltCatalogue().runtime;
}

const std::vector<OfflineModel>& OfflineCatalogue()
{
    return BuiltCatalogue().models;
}

bool IsCheckable(const Download& download)
{
    return download.size > 0 && download.sha256.size() == 64 && IsLowerHex(download.sha256);
}

std::optional<OfflineModel> FindOfflineModel(const VoiceId& id)
{
    if (id.provider != Provider::Piper && id.provider != Provider::Kokoro)
        return std::nullopt;
    for (const auto& model : OfflineCatalogue()) {
        if (model.kind != id.provider)
            continue;
        if (id.provider == Provider::Kokoro || model.id == id.name)
            return model;
    }
    return std::nullopt;
}

std::vector<Voice> OfflineVoices()
{
    std::vector<Voice> voices;
    for (const auto& model : OfflineCatalogue()) {
        if (model.kind == Provider::Piper) {
            Voice voice;
            voice.id = "piper:" + model.id;
            auto named = PiperDisplayNames().find(model.id);
            voice.name = named != PiperDisplayNames().end() ? named->second : model.id;
            if (model.id.size() >= 5)
                voice.language = model.id.substr(0, 2) + "-" + model.id.substr(3, 2);
            voice.note = model.licence;
            voices.push_back(std::move(voice));
            continue;
        }
        for (const auto& speaker : kKokoroSpeakers) {
            Voice voice;
            voice.id = "kokoro:" + std::to_string(speaker.number);
            voice.name = std::string(speaker.name)
                + (std::string_view(speaker.language) == "en-GB" ? " (British English)" : " (American English)");
            voice.language = speaker.language;
            voice.note = model.licence;
            voices.push_back(std::move(voice));
        }
    }
    return voices;
}

std::optional<int> KokoroSpeaker(std::string_view name)
{
    if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int number = 0;
    auto [end, status] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (status != std::errc() || end != name.data() + name.size())
        return std::nullopt;
    return number;
}

std::vector<std::string> SpeechProgramArgs(const VoiceId& id, const std::string& offlineFolder, std::string_view text,
    double speed, const std::string& outputPath)
{
    std::optional<OfflineModel> model = FindOfflineModel(id);
    if (!model)
        return {};
    const std::string folder = offlineFolder + "/" + model->folder;
    const std::string scale = LengthScale(speed);
    std::vector<std::string> args;
    if (model->kind == Provider::Piper) {
        args = {
            "--vits-model=" + folder + "/" + model->id + ".onnx",
            "--vits-tokens=" + folder + "/tokens.txt",
            "--vits-data-dir=" + folder + "/espeak-ng-data",
            "--vits-length-scale=" + scale,
        };
    } else {
        // A speaker that isn't a number would speak as speaker 0 without a word: refused.
        std::optional<int> speaker = KokoroSpeaker(id.name);
        if (!speaker)
            return {};
        args = {
            "--kokoro-model=" + folder + "/model.onnx",
            "--kokoro-voices=" + folder + "/voices.bin",
            "--kokoro-tokens=" + folder + "/tokens.txt",
            "--kokoro-data-dir=" + folder + "/espeak-ng-data",
            "--kokoro-length-scale=" + scale,
            "--sid=" + std::to_string(*speaker),
        };
    }
    args.push_back("--num-threads=2");
    args.push_back("--output-filename=" + outputPath);
    std::string spoken = NormaliseSpeechText(text);
    // A text that begins like an option would be read as one.
    if (spoken.starts_with('-'))
        spoken.insert(0, 1, ' ');
    args.push_back(std::move(spoken));
    return args;
}

std::string NormaliseSpeechText(std::string_view text)
{
    // U+00C0..U+00FF, one replacement each.
    static const char* const kLatin1[64] = {
        "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
        "D", "N", "O", "O", "O", "O", "O", "x", "O", "U", "U", "U", "U", "Y", "Th", "ss",
        "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
        "d", "n", "o", "o", "o", "o", "o", "/", "o", "u", "u", "u", "u", "y", "th", "y",
    };
    // U+0100..U+017F, one letter each (U+0152 and U+0153 are written out below).
    static constexpr std::string_view kExtendedA =
        "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIiJjJjKkkLlLlLlLlLlNnNnNnnNnOoOoOoOoRrRrRrSsSsSsSsTtTtTtUuUuUuUuUuUuWwYyYZzZzZzs";
    static_assert(kExtendedA.size() == 128);

    std::string out;
    out.reserve(text.size());
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        uint32_t c = bytes[i];
        size_t left = size - i - 1;
        // Continuation bytes are taken as they come: only their low six bits count.
        if (c >= 0xF0 && left >= 3) {
            c = (c & 0x07) << 18 | (bytes[i + 1] & 0x3Fu) << 12 | (bytes[i + 2] & 0x3Fu) << 6 | (bytes[i + 3] & 0x3Fu);
            i += 4;
        } else if (c >= 0xE0 && left >= 2) {
            c = (c & 0x0F) << 12 | (bytes[i + 1] & 0x3Fu) << 6 | (bytes[i + 2] & 0x3Fu);
            i += 3;
        } else if (c >= 0xC0 && left >= 1) {
            c = (c & 0x1F) << 6 | (bytes[i + 1] & 0x3Fu);
            i += 2;
        } else {
            i += 1;
        }

        if (c < 128) {
            out += (c == '\t' || c == '\n' || c == '\r') ? ' ' : char(c);
        } else if (c == 0xA0 || c == 0x2009 || c == 0x202F) {
            out += ' ';
        } else if (c == 0xA3) {
            out += " pounds ";
        } else if (c == 0x20AC) {
            out += " euros ";
        } else if (c >= 0xC0 && c <= 0xFF) {
            out += kLatin1[c - 0xC0];
        } else if (c == 0x152) {
            out += "OE";
        } else if (c == 0x153) {
            out += "oe";
        } else if (c >= 0x100 && c <= 0x17F) {
            out += kExtendedA[c - 0x100];
        } else if (c == 0x2013 || c == 0x2014 || c == 0x2212) {
            out += " - ";
        } else if (c == 0x2018 || c == 0x2019 || c == 0x201A || c == 0x2032) {
            out += '\'';
        } else if (c == 0x201C || c == 0x201D || c == 0x201E || c == 0x2033) {
            out += '"';
        } else if (c == 0x2026) {
            out += "...";
        }
        // Every other code point is dropped.
    }
    return out;
}

}
