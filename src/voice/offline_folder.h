#pragma once
// Where the offline speech program and the voice models live (Local/voices/offline) and how
// the program tells that they are installed: the ".installed" marker the voice installer
// writes after a complete unpack. Plain file-system queries; any thread.

#include "voice/offline_voices.h"

#include <filesystem>

namespace qm::tts {

/// The Local folder's "voices/offline". Not made here.
[[nodiscard]] std::filesystem::path OfflineFolder();

/// The speech program's release folder inside the offline folder.
[[nodiscard]] std::filesystem::path SpeechProgramFolder(const std::filesystem::path& offlineFolder);

/// The speech program's path inside the offline folder.
[[nodiscard]] std::filesystem::path SpeechProgramPath(const std::filesystem::path& offlineFolder);

/// A model's folder inside the offline folder.
[[nodiscard]] std::filesystem::path ModelFolder(const std::filesystem::path& offlineFolder, const OfflineModel& model);

/// True when `path` is a regular file (after links) that this user may run.
[[nodiscard]] bool IsRunnableFile(const std::filesystem::path& path);

/// True when the speech program's marker exists and the program is a regular file that may be
/// run. A folder or a file without its execute bit at the program's path is no program.
[[nodiscard]] bool SpeechProgramInstalled(const std::filesystem::path& offlineFolder);

/// True when the model's marker exists; the marker's content is never read.
[[nodiscard]] bool ModelInstalled(const std::filesystem::path& offlineFolder, const OfflineModel& model);

}
