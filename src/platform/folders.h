#pragma once
// The program's folders: Settings (settings, window layout, the user's own banks, words and
// scripts) and Local (downloaded content, the school's data, crash reports, voices, tutorials).

#include <filesystem>
#include <string_view>

namespace qm::platform {

enum class KnownFolderId {
    Settings,  // $XDG_CONFIG_HOME, else ~/.config
    Local,     // $XDG_DATA_HOME, else ~/.local/share
    Documents, // the user's documents folder (xdg-user-dir DOCUMENTS), else ~/Documents
    Videos,    // the user's videos folder (xdg-user-dir VIDEOS), else ~/Videos
};

// The folder behind a kind, created when missing; empty when it can't be found. The base
// directory variables count only when they hold an absolute path; without HOME the home folder
// comes from the user database.
std::filesystem::path KnownFolder(KnownFolderId id);

// This user's temporary folder: $XDG_RUNTIME_DIR when it is a private folder of ours, else
// "Slatewise-<uid>" (mode 0700, checked to be ours) in the system's temporary folder. The shared
// temporary folder itself is never used, since another user could have made our folder there
// first. Empty when none can be had.
std::filesystem::path TempFolder();

// A program found on PATH as a shell would find it (relative entries skipped); empty when none.
std::filesystem::path FindOnPath(std::string_view name);

// Creates the folder and every missing parent; failures are ignored. Returns the path.
std::filesystem::path EnsureFolder(const std::filesystem::path& path);

// The program's own folder of a kind: with the data-folder override, the override joined with
// `subFolder`; without it, the known folder (or this user's temporary folder) joined with
// "Slatewise".
std::filesystem::path ProgramFolder(KnownFolderId id, const char* subFolder);
std::filesystem::path SettingsFolder();
std::filesystem::path LocalFolder();

// The data-folder override chosen at start-up (the "data-dir" option or QM_DATA_DIR); set once
// before any other thread starts, read afterwards.
void SetDataFolderOverride(const std::filesystem::path& folder);
const std::filesystem::path& DataFolderOverride();

// The full path of the running program's file; empty on failure.
std::filesystem::path ExecutablePath();

}
