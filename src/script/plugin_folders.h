#pragma once
// Plug-in folders: where plug-ins live (the Settings folder's "plugins"), and which plug-in a
// file belongs to. No ImGui, no qm::App.

#include <filesystem>
#include <string>

namespace qm::script {

/// The Settings folder joined with "plugins", made with its parents on every call (a failure
/// to make it is ignored).
std::filesystem::path PluginsFolder();

/// The id of the plug-in whose own folder holds `file` (UTF-8): the folder's name when its
/// parent is `pluginsFolder` and it holds a plugin.json; empty otherwise.
std::string PluginIdOfFile(const std::string& file, const std::filesystem::path& pluginsFolder);

}
