// The running copy's lock file: a shared flock held for the process's life; anyone finding
// they can't take it exclusively knows a copy is running.

#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace qm::platform {

InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InstanceLock::Hold(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    int result = 0;
    while ((result = ::flock(fd, LOCK_SH)) != 0 && errno == EINTR) { }
    if (result != 0) {
        ::close(fd);
        return false;
    }
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    return true;
}

bool InstanceRunning(const std::filesystem::path& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false; // no copy has run with this data folder
    int result = 0;
    while ((result = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) { }
    const bool held = result != 0 && errno == EWOULDBLOCK;
    ::close(fd); // closing lets go of the lock if it was taken
    return held;
}

}
