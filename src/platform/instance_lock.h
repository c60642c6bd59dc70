#pragma once
// The lock that tells other processes a copy of the program is running with this data folder:
// every copy holds it on instance.lock in its Local folder for its whole run, and the AI-access
// bridge looks at it instead of looking for a window.

#include <filesystem>

namespace qm::platform {

class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    /// Takes a shared hold of the lock file at `path` (made when missing) for as long as this
    /// object lives; several copies may hold it at once. False when the file can't be opened.
    bool Hold(const std::filesystem::path& path);

private:
    int m_fd = -1;
};

/// Whether some process holds the lock file at `path` now.
[[nodiscard]] bool InstanceRunning(const std::filesystem::path& path);

}
