#pragma once
// Plug-in folders: where plug-ins live (the Settings folder's "plugins"), what plugin.json
// says of each, making a new one (the template and the example "Class progress"), and which
// plug-in a file belongs to. No ImGui, no qm::App.

#include "script/engine.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qm::script {

/// One plug-in found in the plugins folder: what its folder says, its main file's bytes
/// (empty when not read) and why it can't be loaded (empty when it can).
struct PluginEntry {
    PluginManifest manifest;
    std::string source;
    std::string error;
};

/// The Settings folder joined with "plugins", made with its parents on every call (a failure
/// to make it is ignored).
std::filesystem::path PluginsFolder();

/// Every sub-folder of `folder` that holds a readable plugin.json, sorted by name (ASCII
/// letters lower-cased, then byte by byte). A plug-in that can't be loaded is listed with its
/// error. A folder that isn't there, or can't be read, lists nothing.
std::vector<PluginEntry> ListPlugins(const std::filesystem::path& folder);

/// The folder name for a new plug-in: ASCII letters and digits lower-cased, every run of other
/// bytes one "-" (none leading or trailing); "plugin" when nothing is left.
std::string PluginFolderName(const std::string& name);

/// The plugin.json the program writes for a new plug-in.
std::string NewPluginJson(const std::string& name, const std::string& description);

/// Makes the plug-in's folder inside `pluginsFolder` with its plugin.json and main.luau.
/// False, with the message for the person in `error`, when something is there already or a
/// write fails. Nothing is loaded.
bool CreatePlugin(const std::filesystem::path& pluginsFolder, const std::string& folderName, const std::string& name,
    const std::string& description, const std::string& mainText, std::string& error);

/// The main.luau of the example plug-in, Class progress.
const std::string& ExampleMainLuau();

/// The main.luau of a new plug-in called `name` (inserted as it is).
std::string NewPluginMainLuau(const std::string& name);

/// The id of the plug-in whose own folder holds `file` (UTF-8): the folder's name when its
/// parent is `pluginsFolder` and it holds a plugin.json; empty otherwise.
std::string PluginIdOfFile(const std::string& file, const std::filesystem::path& pluginsFolder);

}
