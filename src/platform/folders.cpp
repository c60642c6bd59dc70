#include "platform/folders.h"

#include "platform/process.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qm::platform {

namespace {

std::filesystem::path g_dataFolderOverride;

constexpr int kUserDirTimeoutMs = 5000; // xdg-user-dir is a small shell script

bool IsAbsolute(const char* value)
{
    return value && value[0] == '/';
}

std::filesystem::path HomeFolder()
{
    if (const char* home = std::getenv("HOME"); IsAbsolute(home))
        return home;
    // No usable HOME (a service, a stripped environment): the user database knows.
    std::vector<char> buffer(16384);
    passwd entry;
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && IsAbsolute(found->pw_dir))
        return found->pw_dir;
    return {};
}

std::filesystem::path FromEnvironment(const char* variable, const char* underHome)
{
    // The base directory rules: a variable that is unset, empty or relative is ignored.
    if (const char* value = std::getenv(variable); IsAbsolute(value))
        return value;
    std::filesystem::path home = HomeFolder();
    return home.empty() ? home : home / underHome;
}


// A user folder (DOCUMENTS, VIDEOS) as xdg-user-dir names it. Where none is set (it then
// answers the home folder itself, which is also how user-dirs.dirs switches a folder off) or
// the tool is missing, the folder `underHome` in the home folder.
std::filesystem::path UserFolder(const char* name, const char* underHome)
{
    std::filesystem::path home = HomeFolder();
    if (std::filesystem::path tool = FindOnPath("xdg-user-dir"); !tool.empty()) {
        std::string output, error;
        if (RunProgram(tool, { name }, output, error, kUserDirTimeoutMs) == 0) {
            while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
                output.pop_back();
            std::filesystem::path answer = std::filesystem::path(output).lexically_normal();
            if (!answer.empty() && answer.is_absolute() && answer != home.lexically_normal()
                && answer != (home / "").lexically_normal())
                return answer;
        }
    }
    return home.empty() ? home : home / underHome;
}

// A folder that is ours alone: a real folder (not a link to one), owned by us, closed to others.
bool IsPrivateFolder(const std::filesystem::path& folder)
{
    struct stat info;
    return ::lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()
        && (info.st_mode & 077) == 0;
}

}

// A program found on PATH, as a shell would find it; relative entries (which would mean the
// current folder) are skipped.
std::filesystem::path FindOnPath(std::string_view name)
{
    const char* path = std::getenv("PATH");
    std::string_view entries = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (!entries.empty()) {
        size_t colon = entries.find(':');
        std::string_view entry = entries.substr(0, colon);
        entries = colon == std::string_view::npos ? std::string_view() : entries.substr(colon + 1);
        if (entry.empty() || entry[0] != '/')
            continue;
        std::filesystem::path candidate = std::filesystem::path(entry) / name;
        struct stat info;
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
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
        folder = UserFolder("DOCUMENTS", "Documents");
        break;
    case KnownFolderId::Videos:
        folder = UserFolder("VIDEOS", "Videos");
        break;
    }
    return EnsureFolder(folder);
}

std::filesystem::path TempFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); IsAbsolute(runtime) && IsPrivateFolder(runtime))
        return runtime;
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec || base.empty())
        base = "/tmp";
    std::filesystem::path folder = base / ("Slatewise-" + std::to_string(::geteuid()));
    ::mkdir(folder.c_str(), 0700);
    if (IsPrivateFolder(folder))
        return folder;
    // Someone else's folder (or link) stands in that place: a fresh folder of our own instead.
    std::string fresh = (base / "Slatewise-XXXXXX").string();
    if (::mkdtemp(fresh.data()))
        return fresh;
    return {};
}

std::filesystem::path ProgramFolder(KnownFolderId id, const char* subFolder)
{
    if (!g_dataFolderOverride.empty())
        return EnsureFolder(g_dataFolderOverride / subFolder);
    std::filesystem::path base = KnownFolder(id);
    if (base.empty())
        base = TempFolder();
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
    // readlink doesn't say when it cut the answer short; a full buffer means it may have.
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
