#pragma once
// The command language: one command per line, its name followed by name=value settings
// ("section.finish section=2"), and the "Did you mean" search for names that don't exist.
// Pure logic: no ImGui, no qm::App.

#include "commands/command.h"

#include <string>
#include <string_view>
#include <vector>

namespace qm::cmd {

// Space, tab, line feed, vertical tab, form feed and carriage return.
bool IsBlank(char c);

/// Reads one command line. A line that is empty, blank or a comment gives true with an
/// empty `name`. On failure `error` holds the sentence for the person.
[[nodiscard]] bool ParseLine(std::string_view line, std::string& name, SettingMap& settings, std::string& error);

/// Writes a command line that ParseLine reads back to the same name and settings, as long as
/// the names hold no blank, "=" or "#" (names are never quoted; values are when they must be).
std::string FormatLine(std::string_view name, const SettingMap& settings);

/// The first candidate nearest to `name` ignoring ASCII case, within a limit that grows with
/// the name's length; empty when none is near enough. Keeps the candidate's own spelling.
std::string ClosestName(std::string_view name, const std::vector<std::string>& candidates);

/// Levenshtein distance over bytes.
int EditDistance(std::string_view a, std::string_view b);

}
