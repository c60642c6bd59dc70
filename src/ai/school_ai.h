#pragma once
// The school's AI settings as the school details keep them: the school's own AI account
// (provider, model, address and a key scrambled with the school code), whether teachers may
// use AI accounts of their own, the default level and each teacher's own level. Levels: 0 no
// AI, 1 rewrite only, 2 rewrite and new text, 3 everything. Pure logic: no ImGui, no qm::App.
//
// The scrambling is obfuscation, not protection: every teacher's copy of the program reads the
// key from the details, so anyone who knows how can too. It keeps the key from being read at a
// glance in the details, an offline copy or an export, and nothing more.

#include "ai/ai_account.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::ai {

/// The label the keystream of a school's key is made with unless the settings give another
/// (ai_school_key_label): 26 ASCII characters, the same in every copy of the program, so that
/// every teacher's copy reads what the administrator's wrote.
inline constexpr std::string_view kSchoolKeyLabel = "Slatewise school AI key v1";

/// The school's AI settings.
struct SchoolAi {
    SchoolAi();
    bool usable = false;                 // a known provider with a key that reads, or the local kind
    Account account;                     // named "School AI"; provider, model and address from the details
    std::string key;                     // the unscrambled key
    bool ownAllowed = true;              // teachers may use AI accounts of their own
    int defaultLevel = 3;                // the level of a teacher without one of their own
    std::map<std::int32_t, int> levels;  // by teacher id, each 0 to 3
};

/// The name of the school's account, which no own account may take.
inline constexpr std::string_view kSchoolAccountName = "School AI";

/// The level names and what each allows, as the School AI window shows them; level 0 to 3.
[[nodiscard]] const char* LevelName(int level);
[[nodiscard]] const char* LevelText(int level);

/// The kind's name in the AI windows' provider choices ("Anthropic (Claude)", "OpenAI",
/// "Google Gemini", "Local (Ollama, LM Studio...)"); empty for another value.
[[nodiscard]] const char* ProviderDisplayName(Provider kind);

/// The provider an id text names ("anthropic", "openai", "google", "local", letters compared
/// without case, nothing trimmed); false when it names none.
[[nodiscard]] bool ProviderFromText(std::string_view text, Provider& provider);

/// A variable of the school's details with blanks, tabs, CR and LF removed from both ends;
/// empty when it is missing.
[[nodiscard]] std::string SchoolDetailValue(const std::map<std::string, std::string>& variables, const std::string& key);

/// `length` bytes of the keystream of a school code: SHA-256 digests of the label, the code
/// trimmed and its ASCII letters made small, a blank and a counter from 0, one after another.
[[nodiscard]] std::string SchoolKeyStream(std::string_view schoolCode, size_t length,
    std::string_view label = kSchoolKeyLabel);
/// The key of a stored "qm1:" text (base64 of the key XOR the keystream); empty when the text
/// has no "qm1:" in front or its base64 doesn't read.
[[nodiscard]] std::string UnscrambleSchoolKey(std::string_view stored, std::string_view schoolCode,
    std::string_view label = kSchoolKeyLabel);
/// The stored form of a key: "qm1:" and the scrambled bytes in base64; empty for an empty key.
[[nodiscard]] std::string ScrambleSchoolKey(std::string_view key, std::string_view schoolCode,
    std::string_view label = kSchoolKeyLabel);

/// Reads the settings from the school's details variables: "aiprovider" (a provider's id, else
/// no school account), "aimodel" (empty: the provider's default), "aiurl", "aikey" (scrambled),
/// "aiown" (empty: allowed, else allowed unless the number is 0), "aidefault" (empty: 3, else
/// the number kept to 0..3) and "ailevels" (teacher id, ":" and level items joined by ",";
/// items without ":" or with an id below 1 are skipped, levels kept to 0..3, a later item for
/// an id wins).
[[nodiscard]] SchoolAi ReadSchoolAi(const std::map<std::string, std::string>& variables, const std::string& schoolCode,
    std::string_view label = kSchoolKeyLabel);

/// The seven variables to store, in this order: "aiprovider", "aimodel", "aiurl" and "aikey"
/// (empty unless usable; "aikey" also empty without a key), "aiown", "aidefault", "ailevels".
[[nodiscard]] std::vector<std::pair<std::string, std::string>> SchoolAiValues(const SchoolAi& settings,
    const std::string& schoolCode, std::string_view label = kSchoolKeyLabel);

/// A teacher's AI level: 3 for the administrator, else their own level, else the default.
[[nodiscard]] int TeacherLevel(const SchoolAi& settings, std::int32_t teacherId, bool administrator);

/// Why the account's values can't go into the details' key=value lines: a CR or LF in the
/// model, the address or the key, or one of them beginning with "=", would make lines of its
/// own or change what the line reads as. Empty when they can.
[[nodiscard]] std::string SchoolAiValuesRefusal(const SchoolAi& settings);

}
