#pragma once
// The command palette: a floating window in which the teacher finds a command by part of its
// name or title, sees why it can't run now, fills in its settings and runs it, or types a whole
// command line and runs it with Enter. The window is qm::App::DrawCommandPalette; the rules
// below are its pure part (no ImGui, no qm::App).

#include "commands/command.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm::cmd {

/// The palette's search text holds at most this many bytes (and a terminator).
inline constexpr size_t kPaletteTextSize = 96;
/// A setting's text field holds at most this many bytes (and a terminator).
inline constexpr size_t kPaletteValueSize = 512;

/// The search text is a command line to run as it stands: it holds "=".
[[nodiscard]] bool IsPaletteLine(std::string_view text);

/// Reusable buffers of PaletteRows, so that a frame that filters allocates nothing once warm.
struct PaletteFilter {
    std::string lowered;
    std::vector<std::string_view> words;
    std::string haystack;
};

/// The positions in `commands` that the palette lists for `text`, in registry order: the text
/// in ASCII lower case is cut into words at spaces; words holding "=" are settings of a typed
/// line and don't count; a command is listed when every other word occurs in its name, a
/// blank and its title, in lower case. With no word left every command is listed.
void PaletteRows(const std::vector<Command>& commands, std::string_view text, PaletteFilter& filter, std::vector<int>& rows);
[[nodiscard]] std::vector<int> PaletteRows(const std::vector<Command>& commands, std::string_view text);

/// The message the palette shows after a run: the run's message, or "Done." when it has none,
/// after "⚠ " when it failed.
[[nodiscard]] std::string PaletteMessage(const Result& result);

/// The palette closes after a run that succeeded, whose message holds no line feed, of a
/// command that changes something (not read-only).
[[nodiscard]] bool PaletteClosesAfter(const Command* command, const Result& result);

}
