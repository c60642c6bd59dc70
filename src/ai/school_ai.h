#pragma once
// The school's AI settings as the school details keep them, as far as every AI feature's level
// check needs them: whether teachers may use AI accounts of their own, the default level and
// each teacher's own level. Levels: 0 no AI, 1 rewrite only, 2 rewrite and new text, 3
// everything. Pure logic: no ImGui, no qm::App.
//
// FIXME: the school's own AI account (provider, model, address, scrambled key) and the School
// AI window come with the AI settings; this is the level rule alone.

#include <cstdint>
#include <map>
#include <string>

namespace qm::ai {

/// The school's AI settings.
struct SchoolAi {
    bool ownAllowed = true;              // teachers may use AI accounts of their own
    int defaultLevel = 3;                // the level of a teacher without one of their own
    std::map<std::int32_t, int> levels;  // by teacher id, each 0 to 3
};

/// A variable of the school's details with blanks, tabs, CR and LF removed from both ends;
/// empty when it is missing.
[[nodiscard]] std::string SchoolDetailValue(const std::map<std::string, std::string>& variables, const std::string& key);

/// Reads the settings from the school's details variables: "aiown" (empty: allowed, else
/// allowed unless the number is 0), "aidefault" (empty: 3, else the number kept to 0..3) and
/// "ailevels" (teacher id, ":" and level items joined by ","; items without ":" or with an id
/// below 1 are skipped, levels kept to 0..3, a later item for an id wins).
[[nodiscard]] SchoolAi ReadSchoolAi(const std::map<std::string, std::string>& variables, const std::string& schoolCode);

}
