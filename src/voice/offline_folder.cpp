/*
 * Joins paths below one offline folder and asks the disk afresh on each call whether the speech
 * program or a model is installed, so no answer is cached here.
 */
#include "voice/offline_folder.h"

#include "platform/folders.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qm::tts {

namespace {

constexpr const char* kMarker = ".installed";

// Any kind of entry counts: the marker's existence is what says "installed".
bool Exists(const std::filesystem::path& path)
{
    struct stat info;
    // lstat doesn't follow links, so even a dangling link counts; any failure, such as a denied
    // folder, reads as absent.
    return ::lstat(path.c_str(), &info) == 0;
}

}

std::filesystem::path OfflineFolder()
{
    return platform::LocalFolder() / "voices" / "offline";
}

std::filesystem::path SpeechProgramFolder(const std::filesystem::path& offlineFolder)
{
    return offlineFolder / kSpeechProgramFolder;
}

std::filesystem::path SpeechProgramPath(const std::filesystem::path& offlineFolder)
{
    return SpeechProgramFolder(offlineFolder) / kSpeechProgramFile;
}

std::filesystem::path ModelFolder(const std::filesystem::path& offlineFolder, const OfflineModel& model)
{
    return offlineFolder / model.folder;
}

bool IsRunnableFile(const std::filesystem::path& path)
{
    struct stat info;
    // Both tests matter: with mode 0655 access alone would let root through, but the owner's
    // missing execute bit refuses it.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR)
        && ::access(path.c_str(), X_OK) == 0;
}

bool SpeechProgramInstalled(const std::filesystem::path& offlineFolder)
{
    // The marker outlives a deleted program, so the file itself is checked too.
    return Exists(SpeechProgramFolder(offlineFolder) / kMarker) && IsRunnableFile(SpeechProgramPath(offlineFolder));
}

bool ModelInstalled(const std::filesystem::path& offlineFolder, const OfflineModel& model)
{
    return Exists(ModelFolder(offlineFolder, model) / kMarker);
}

}
