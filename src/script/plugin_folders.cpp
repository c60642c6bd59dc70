#include "script/plugin_folders.h"

#include "app/app.h"
#include "platform/folders.h"
#include "script/script_console.h"

#include <system_error>

namespace qm {

namespace script {

std::filesystem::path PluginsFolder()
{
    std::filesystem::path folder = platform::SettingsFolder() / "plugins";
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

std::string PluginIdOfFile(const std::string& file, const std::filesystem::path& pluginsFolder)
{
    if (file.empty())
        return {};
    const std::filesystem::path folder = std::filesystem::u8path(file).parent_path();
    std::error_code error;
    if (!std::filesystem::equivalent(folder.parent_path(), pluginsFolder, error) || error)
        return {};
    if (!std::filesystem::exists(folder / "plugin.json", error) || error)
        return {};
    return folder.filename().string();
}

}

std::string App::ConsolePluginId() const
{
    if (!scriptConsole || scriptConsole->path.empty())
        return {};
    return script::PluginIdOfFile(scriptConsole->path, script::PluginsFolder());
}

}
