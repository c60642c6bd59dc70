/*
 * Converts the school's AI settings between a SchoolAi and the text variables of the school's
 * details, and decides which level of AI use a user has. ReadSchoolAi parses the variables and
 * unscrambles the account's key; SchoolAiValues writes them back, scrambling it with the same
 * school code and label, which must match in both directions. SchoolAiValues doesn't look for line
 * breaks, so SchoolAiValuesRefusal has to be asked first. In the App, SchoolAiSettings keeps the
 * last reading until its sources change, and AiLevelAllows compares the user's level with the one
 * a feature needs.
 */
#include "ai/school_ai.h"

#include "app/app.h"
#include "foundation/base64.h"
#include "foundation/sha256.h"
#include "foundation/text.h"
#include "page/leading_int.h"

#include <algorithm>
#include <string_view>

namespace qm::ai {

namespace {

constexpr std::string_view kScrambledPrefix = "qm1:";

// Indexed by level, 0 to 3, in step with kLevelTexts. A further level would also need the upper
// bound of 3 raised in Level, LevelName, LevelText, SchoolAiValues, TeacherLevel and
// AiLevelAllows.
constexpr const char* kLevelNames[4] = { "No AI", "Rewrite only", "Rewrite and new text", "Everything (the whole report)" };
constexpr const char* kLevelTexts[4] = {
    "No AI features at all.",
    "Rewriting what's already written (the school's actions, or to fit the attainment), and AI Copy.",
    "As Rewrite only, plus writing new text for a section and different wordings for each pupil in BatchScribe.",
    "Everything: as above, plus writing the whole report and the AI assistant.",
};

// The order counts: SchoolAiValues picks these by index. ReadSchoolAi spells the same names out
// itself, so a renamed key must change there too.
constexpr const char* kVariableKeys[7] = { "aiprovider", "aimodel", "aiurl", "aikey", "aiown", "aidefault", "ailevels" };

// The result points into `text` and mustn't outlive it; a text of blanks alone gives an empty
// view.
std::string_view TrimBlanks(std::string_view text)
{
    const char* blanks = " \t\r\n";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    size_t last = text.find_last_not_of(blanks);
    return text.substr(first, last - first + 1);
}

// Numbers outside the range go to its nearer end, so "9" means level 3.
int Level(std::string_view text)
{
    return int(std::clamp<std::int64_t>(ParseLeadingInt(text, 1000), 0, 3));
}

// The key XOR the keystream of the school code, byte for byte.
std::string XorWithStream(std::string_view bytes, std::string_view schoolCode, std::string_view label)
{
    // XOR undoes itself, so this one function both scrambles and unscrambles, given the same code
    // and label.
    std::string out(bytes);
    const std::string stream = SchoolKeyStream(schoolCode, bytes.size(), label);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = char(static_cast<unsigned char>(out[i]) ^ static_cast<unsigned char>(stream[i]));
    return out;
}

// A value that would break the key=value line it goes into.
bool BreaksLine(std::string_view value)
{
    // A line break counts anywhere, even at the ends, but the "=" is looked for after leading
    // blanks: "  =x" is caught as well.
    return value.find_first_of("\r\n") != std::string_view::npos || TrimBlanks(value).starts_with('=');
}

}

// ReadSchoolAi never sets the name, so it is given here; App::OwnAiAccounts leaves out a teacher's
// account that bears it.
SchoolAi::SchoolAi()
{
    account.name = std::string(kSchoolAccountName);
}

const char* LevelName(int level)
{
    return kLevelNames[std::clamp(level, 0, 3)];
}

const char* LevelText(int level)
{
    return kLevelTexts[std::clamp(level, 0, 3)];
}

const char* ProviderDisplayName(Provider kind)
{
    // The names stand in the order of Provider's values, which index them; a value out of range
    // gives an empty text.
    constexpr const char* kNames[kProviderCount] = { "Anthropic (Claude)", "OpenAI", "Google Gemini", "Local (Ollama, LM Studio...)" };
    const int index = int(kind);
    return index >= 0 && index < kProviderCount ? kNames[index] : "";
}

// `provider` is left as it was when no name matches, so only the result tells whether it was read.
bool ProviderFromText(std::string_view text, Provider& provider)
{
    for (int kind = 0; kind < kProviderCount; ++kind) {
        if (EqualsIgnoringCase(text, ProviderJsonName(Provider(kind)))) {
            provider = Provider(kind);
            return true;
        }
    }
    return false;
}

// A missing variable and a blank one both come back empty, which ReadSchoolAi takes as "keep the
// default".
std::string SchoolDetailValue(const std::map<std::string, std::string>& variables, const std::string& key)
{
    auto found = variables.find(key);
    return found == variables.end() ? std::string() : std::string(TrimBlanks(found->second));
}

std::string SchoolKeyStream(std::string_view schoolCode, size_t length, std::string_view label)
{
    // Case and outer blanks don't count, so " AB12 " and "ab12" give the same stream. Changing
    // this would make keys already stored unreadable.
    const std::string code = ToLower(std::string(TrimBlanks(schoolCode)));
    std::string stream;
    stream.reserve(length + 32);
    // Each round adds the 32 bytes of a SHA-256 over label, code and counter. For a 40-byte key,
    // counters 0 and 1 give 64 bytes, cut to 40 below; the overshoot is at most 31, hence the
    // reserve.
    for (std::uint64_t counter = 0; stream.size() < length; ++counter) {
        std::string text(label);
        text += code;
        text += ' ';
        text += std::to_string(counter);
        stream += Sha256Bytes(text);
    }
    stream.resize(length);
    return stream;
}

std::string ScrambleSchoolKey(std::string_view key, std::string_view schoolCode, std::string_view label)
{
    // No key is stored as an empty text, not as a bare prefix.
    if (key.empty())
        return {};
    std::string scrambled = XorWithStream(key, schoolCode, label);
    // The XOR can produce any byte, line breaks included; Base64 makes it fit a line of text.
    std::string stored = std::string(kScrambledPrefix) + Base64Encode(scrambled);
    WipeText(scrambled);
    return stored;
}

std::string UnscrambleSchoolKey(std::string_view stored, std::string_view schoolCode, std::string_view label)
{
    // A key stored as it is is never taken: only the scrambled form reads.
    std::string_view text = TrimBlanks(stored);
    if (!text.starts_with(kScrambledPrefix))
        return {};
    std::string bytes;
    // Unreadable Base64 gives an empty key, as a missing prefix does. A different code or label
    // still gives a text of the same length, just not the key that was stored.
    if (!Base64Decode(text.substr(kScrambledPrefix.size()), bytes))
        return {};
    std::string key = XorWithStream(bytes, schoolCode, label);
    WipeText(bytes);
    return key;
}

SchoolAi ReadSchoolAi(const std::map<std::string, std::string>& variables, const std::string& schoolCode, std::string_view label)
{
    SchoolAi settings;
    Provider provider = Provider::anthropic;
    // An unknown or missing provider skips only the account; the permissions and levels below are
    // still read.
    if (ProviderFromText(SchoolDetailValue(variables, "aiprovider"), provider)) {
        settings.account.provider = provider;
        settings.account.model = SchoolDetailValue(variables, "aimodel");
        if (settings.account.model.empty())
            settings.account.model = DefaultModel(provider);
        settings.account.baseUrl = SchoolDetailValue(variables, "aiurl");
        settings.key = UnscrambleSchoolKey(SchoolDetailValue(variables, "aikey"), schoolCode, label);
        // A local server may work without a key; for the other providers the account counts only
        // when one was unscrambled.
        settings.usable = !settings.key.empty() || provider == Provider::local;
    }
    const std::string own = SchoolDetailValue(variables, "aiown");
    if (!own.empty())
        settings.ownAllowed = ParseLeadingInt(own) != 0;
    const std::string level = SchoolDetailValue(variables, "aidefault");
    if (!level.empty())
        settings.defaultLevel = Level(level);
    const std::string levels = SchoolDetailValue(variables, "ailevels");
    size_t start = 0;
    // Pieces that don't fit are skipped one by one: "12:2,x,15:9" gives teacher 12 level 2 and
    // teacher 15 level 3. After the last piece `start` is one past the length, which ends the
    // loop.
    while (start <= levels.size()) {
        size_t comma = levels.find(',', start);
        if (comma == std::string::npos)
            comma = levels.size();
        std::string_view piece = TrimBlanks(std::string_view(levels).substr(start, comma - start));
        start = comma + 1;
        size_t colon = piece.find(':');
        if (piece.empty() || colon == std::string_view::npos)
            continue;
        std::int32_t id = ParseLeadingInt(piece.substr(0, colon));
        if (id <= 0)
            continue;
        // When an id is repeated, its last entry holds.
        settings.levels[id] = Level(piece.substr(colon + 1));
    }
    return settings;
}

std::vector<std::pair<std::string, std::string>> SchoolAiValues(const SchoolAi& settings, const std::string& schoolCode,
    std::string_view label)
{
    std::vector<std::pair<std::string, std::string>> values;
    // All seven keys are returned in every case; without a usable account its four values are
    // empty rather than left out.
    const bool account = settings.usable;
    values.emplace_back(kVariableKeys[0], account ? std::string(ProviderJsonName(settings.account.provider)) : "");
    values.emplace_back(kVariableKeys[1], account ? settings.account.model : "");
    values.emplace_back(kVariableKeys[2], account ? settings.account.baseUrl : "");
    values.emplace_back(kVariableKeys[3], account ? ScrambleSchoolKey(settings.key, schoolCode, label) : "");
    values.emplace_back(kVariableKeys[4], settings.ownAllowed ? "1" : "0");
    values.emplace_back(kVariableKeys[5], std::to_string(std::clamp(settings.defaultLevel, 0, 3)));
    std::string levels;
    // Written as "12:2,15:1", the form ReadSchoolAi splits. A level goes out as it stands here and
    // is brought into range when read.
    for (const auto& [id, level] : settings.levels) {
        if (!levels.empty())
            levels += ',';
        levels += std::to_string(id) + ':' + std::to_string(level);
    }
    values.emplace_back(kVariableKeys[6], std::move(levels));
    return values;
}

int TeacherLevel(const SchoolAi& settings, std::int32_t teacherId, bool administrator)
{
    if (administrator)
        return 3;
    // A teacher's own entry goes before the default even when it is lower, so 0 bars one teacher
    // in a school whose default is 3.
    auto found = settings.levels.find(teacherId);
    return found != settings.levels.end() ? found->second : settings.defaultLevel;
}

std::string SchoolAiValuesRefusal(const SchoolAi& settings)
{
    // Without a usable account SchoolAiValues writes these three values empty, so there is nothing
    // to refuse.
    if (!settings.usable)
        return {};
    if (BreaksLine(settings.account.model))
        return "The model's name can't hold a line break or begin with \"=\".";
    if (BreaksLine(settings.account.baseUrl))
        return "The address can't hold a line break or begin with \"=\".";
    if (BreaksLine(settings.key))
        return "The key can't hold a line break or begin with \"=\": paste it again.";
    return {};
}

}

namespace qm {

const ai::SchoolAi& App::SchoolAiSettings()
{
    // Read again only when the school, the label or one of the variables changed.
    const std::map<std::string, std::string>& variables = schoolRecord.details.variables;
    // The separator after each part keeps a value that moves from one variable to the next from
    // looking unchanged: "a" then "" differs from "" then "a".
    std::string cache = credentials.schoolCode + '\x1f' + settings.ai_school_key_label + '\x1f';
    for (const char* key : ai::kVariableKeys) {
        auto found = variables.find(key);
        if (found != variables.end())
            cache += found->second;
        cache += '\x1f';
    }
    if (cache != schoolAiCache) {
        // The old texts hold the key, stored and readable; both are wiped first because assigning
        // over them could leave their bytes in memory.
        WipeText(schoolAiCache);
        schoolAiCache = std::move(cache);
        WipeText(schoolAi.key);
        schoolAi = ai::ReadSchoolAi(variables, credentials.schoolCode, settings.ai_school_key_label);
    }
    // This refers to the App's own copy, which a later call may replace; copy what has to last
    // longer.
    return schoolAi;
}

// A level includes those below it: a teacher at 2 is allowed 1 and 2 but not 3. The bar is tested
// first and so holds for administrators too.
bool App::AiLevelAllows(int level)
{
    // A school on the web API whose AI is barred allows no level above 0.
    if (signedInToSchool && webPlatform && schoolCredits.banned)
        return level <= 0;
    const bool administrator = IsAdministrator();
    return (administrator ? 3 : ai::TeacherLevel(SchoolAiSettings(), currentUser.id, false)) >= level;
}

}
