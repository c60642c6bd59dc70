#pragma once
// The script checker: reads a script without running it and says what would go wrong:
// syntax errors, commands, settings, events, helpers and library members that don't exist,
// setting values of the wrong kind or out of range, required settings left out, globals read
// but never set, and locals never used. No ImGui, no qm::App.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace qm::cmd {
struct Registry;
}

namespace qm::script {

class Engine;

struct Finding {
    std::int32_t line = 0;      // from 1
    std::int32_t column = 0;    // from 0
    std::int32_t endColumn = 0; // just past the end; the column plus 1 for a place over lines
    std::uint8_t error = 0;     // 1 an error, 0 a warning
    std::string message;
};

/// What the checker knows of the program.
struct CheckNames {
    std::string moduleName = "report";
    const cmd::Registry* registry = nullptr;
    std::vector<std::string> helpers;
    std::vector<std::string> globals; // sorted
    std::map<std::string, std::vector<std::string>> globalTables;
    bool pluginMode = false;
};

/// The names of a running engine (its state is made first when there is none).
CheckNames MakeCheckNames(Engine& engine);

/// The findings of a script, sorted by line and column; a script that doesn't parse gives
/// only its parse errors.
std::vector<Finding> CheckScript(std::string_view text, const CheckNames& names);

}
