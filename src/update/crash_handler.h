#pragma once
// Crash reports: the handler installed at start-up that writes a record of a crash into the
// crashes folder, for the report window to offer at the next start.

#include <filesystem>
#include <string>

namespace qm::crash {

/// What the handler puts into every record, and where.
struct Installation {
    std::filesystem::path folder;   // the "crashes" folder in the Local folder
    std::string programFolderName;  // "Slatewise"
    std::string displayName;        // "Slatewise"
    std::string release;            // "0.1.0"
    std::string build;              // compiler, build kind and processor
    bool installed = false;
};

/// Installs the crash handler for the rest of the run.
void Install(const std::filesystem::path& folder, const std::string& programFolderName,
    const std::string& displayName, const std::string& release, const std::string& build);

/// The installation's details, as Install kept them.
[[nodiscard]] const Installation& Installed();

}
