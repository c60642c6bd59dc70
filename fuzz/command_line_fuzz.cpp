// Command lines and macros from any bytes: reading never fails badly, a line that reads
// is written back to a line that reads the same, and macros always convert.
#include "commands/command_line.h"
#include "commands/macro_luau.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// Tells whether a parsed name can take part in the round trip: a blank or '#' rules it out, and
// for a setting's key '=' does too. Values aren't tested, so FormatLine has to carry any value
// through.
bool Writable(std::string_view name, bool setting)
{
    for (char c : name) {
        if (qm::cmd::IsBlank(c) || c == '#' || (setting && c == '='))
            return false;
    }
    return true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    // The <= gives the empty piece after a final newline a turn too: "a\n" yields "a", then "" at
    // 2, and at = 3 ends the loop.
    while (at <= text.size()) {
        size_t next = text.find('\n', at);
        if (next == std::string_view::npos)
            next = text.size();
        const std::string_view line = text.substr(at, next - at);
        at = next + 1;

        std::string name, error;
        qm::cmd::SettingMap settings;
        if (!qm::cmd::ParseLine(line, name, settings, error) || name.empty())
            continue;
        bool writable = Writable(name, false);
        for (const auto& [key, value] : settings)
            writable = writable && Writable(key, true);
        if (!writable)
            continue;
        std::string again;
        qm::cmd::SettingMap settingsAgain;
        const std::string formatted = qm::cmd::FormatLine(name, settings);
        // Compares what was parsed, not the text, so the formatted line may differ from the input
        // in its spelling.
        if (!qm::cmd::ParseLine(formatted, again, settingsAgain, error) || again != name || settingsAgain != settings)
            std::abort();
    }
    const std::string script = qm::cmd::MacroToLuau(text, "report");
    // rfind from position 0 can match only at the start, so this is a prefix test.
    if (script.rfind("-- Made from a recorded macro: one call per command.\n", 0) != 0)
        std::abort();
    return 0;
}
