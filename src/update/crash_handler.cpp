#include "update/crash_handler.h"

namespace qm::crash {

namespace {

Installation g_installation;

}

void Install(const std::filesystem::path& folder, const std::string& programFolderName,
    const std::string& displayName, const std::string& release, const std::string& build)
{
    // FIXME: the signal handlers that write the crash record (prepared here so that nothing is
    // allocated while handling a crash) come with crash reports; until then only the details
    // the records will carry are kept.
    g_installation = { folder, programFolderName, displayName, release, build, true };
}

const Installation& Installed()
{
    return g_installation;
}

}
