#pragma once
// Adding the program to the desktop AI client's settings file (claude_desktop_config.json):
// finding the file, merging the program's entry into its JSON without disturbing the rest,
// joining two blocks pasted one after the other, and writing it back with a copy of the
// person's own file kept beside it. Pure logic except FindClaudeSettingsFiles and
// WriteClaudeSettingsFile.

#include "foundation/json.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::mcp {

/// The result of merging the entry into a file's text.
struct SettingsEdit {
    bool ok = false;      // the new text may be written
    std::string text;     // the new file text
    std::string message;  // for the person
    bool joined = false;  // two or more pasted blocks were joined
    bool changed = false; // the new text differs in substance and has to be written
};

/// The client's settings files under `configRoot` (the desktop's settings folder,
/// $XDG_CONFIG_HOME or ~/.config): its folder "Claude"'s claude_desktop_config.json, also
/// when that folder doesn't exist yet. Never empty.
[[nodiscard]] std::vector<std::filesystem::path> FindClaudeSettingsFiles(const std::filesystem::path& configRoot);

/// Merges the entry `name` ("command" and "args") into the settings text (empty for a file
/// that doesn't exist).
[[nodiscard]] SettingsEdit AddToClaudeSettings(std::string_view text, std::string_view name,
    std::string_view command, const std::vector<std::string>& arguments);

/// Merges `source` into `target` member by member; both "mcpServers" objects entry by entry.
void MergeSettingsObject(json::Value& target, const json::Value& source);

/// "line L, column C (message)" for a byte offset of `text`, columns counting characters.
[[nodiscard]] std::string JsonErrorPlace(std::string_view text, size_t offset, std::string_view message);

/// The copy of the person's file kept beside it: `path` with ".before-slatewise.json" added.
[[nodiscard]] std::filesystem::path BackupPathFor(const std::filesystem::path& path);

/// Writes `text` to the settings file at `path`: through a link to the file it points at,
/// keeping that file's permission bits. When the file existed, it is first copied to its
/// BackupPathFor unless a copy is already there, so the person's own file is never lost to a
/// later change. False when the write failed.
[[nodiscard]] bool WriteClaudeSettingsFile(const std::filesystem::path& path, bool existed, std::string_view text);

}
