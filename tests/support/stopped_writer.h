#pragma once
// A writer in a child process of its own, stopped inside qm::WriteFileAtomic just after its
// temporary file got its name and before the rename: the moment at which a kill leaves the
// temporary file behind. The test then kills it there or lets it finish.

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace qm::test {

class StoppedWriter {
public:
    /// Forks a child that writes `bytes` to `target` and stops at that moment; returns once the
    /// child is there (TemporaryName() is then the file's path) or has ended without getting
    /// there (TemporaryName() is then empty). `namedOnly` makes the temporary file under its
    /// name from the start, as on a file system without unnamed files.
    StoppedWriter(const std::filesystem::path& target, std::string bytes, bool namedOnly = false);
    /// Kills the child if it still runs.
    ~StoppedWriter();
    StoppedWriter(const StoppedWriter&) = delete;
    StoppedWriter& operator=(const StoppedWriter&) = delete;

    [[nodiscard]] const std::string& TemporaryName() const { return m_temporary; }
    /// SIGKILL where it stands; true when the child ended by that signal.
    bool Kill();
    /// Lets the child rename its file and end; true when the write succeeded.
    bool Finish();

private:
    pid_t m_child = -1;
    int m_toChild = -1;
    std::string m_temporary;
};

}
