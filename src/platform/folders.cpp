#include "platform/folders.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace qm::platform {

namespace {

std::filesystem::path g_dataFolderOverride;

std::filesystem::path FromEnvironment(const char* variable, const char* underHome)
{
    // The base directory rules: a variable that is unset, empty or relative is ignored.
    if (const char* value = std::getenv(variable); value && value[0] == '/')
        return value;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / underHome;
    return {};
}

}

std::filesystem::path EnsureFolder(const std::filesystem::path& path)
{
    std::error_code ec;
    if (!path.empty())
        std::filesystem::create_directories(path, ec);
    return path;
}

std::filesystem::path KnownFolder(KnownFolderId id)
{
    std::filesystem::path folder;
    switch (id) {
    case KnownFolderId::Settings:
        folder = FromEnvironment("XDG_CONFIG_HOME", ".config");
        break;
    case KnownFolderId::Local:
        folder = FromEnvironment("XDG_DATA_HOME", ".local/share");
        break;
    case KnownFolderId::Documents:
        folder = FromEnvironment("QM_NO_SUCH_VARIABLE", "Documents");
        break;
    }
    return EnsureFolder(folder);
}

std::filesystem::path ProgramFolder(KnownFolderId id, const char* subFolder)
{
    if (!g_dataFolderOverride.empty())
        return EnsureFolder(g_dataFolderOverride / subFolder);
    std::filesystem::path base = KnownFolder(id);
    if (base.empty()) {
        std::error_code ec;
        base = std::filesystem::temp_directory_path(ec);
    }
    return EnsureFolder(base / "Slatewise");
}

std::filesystem::path SettingsFolder()
{
    return ProgramFolder(KnownFolderId::Settings, "Settings");
}

std::filesystem::path LocalFolder()
{
    return ProgramFolder(KnownFolderId::Local, "Local");
}

void SetDataFolderOverride(const std::filesystem::path& folder)
{
    g_dataFolderOverride = folder;
}

const std::filesystem::path& DataFolderOverride()
{
    return g_dataFolderOverride;
}

std::filesystem::path ExecutablePath()
{
    std::string buffer(260, '\0');
    for (;;) {
        ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length <= 0)
            return {};
        if ((size_t)length < buffer.size()) {
            buffer.resize((size_t)length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

}
