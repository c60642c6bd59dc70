/*
 * Runs WriteFileAtomic in a forked child and holds it between naming its temporary file and
 * renaming it. One pipe brings the name to the parent; the other takes the word to go on to the
 * child. The constructor returns once a name or the end of the pipe arrives. Kill or Finish then
 * reaps the child, and a later call to either returns false.
 */
#include "support/stopped_writer.h"

#include "foundation/files.h"
#include "foundation/files_internal.h"

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::test {

StoppedWriter::StoppedWriter(const std::filesystem::path& target, std::string bytes, bool namedOnly)
{
    int toParent[2];
    int toChild[2];
    if (::pipe2(toParent, O_CLOEXEC) != 0)
        return;
    if (::pipe2(toChild, O_CLOEXEC) != 0) {
        ::close(toParent[0]);
        ::close(toParent[1]);
        return;
    }
    m_child = ::fork();
    if (m_child == 0) {
        // The child: tell the parent the name, then wait for its word (or its end) to go on.
        ::close(toParent[0]);
        ::close(toChild[1]);
        // Set after the fork, so these change the child's copy of the globals and leave the
        // parent's as they were.
        files_internal::namedTemporaryOnly = namedOnly;
        files_internal::afterTemporaryNamed = [&](const std::string& name) {
            std::string line = name + "\n";
            (void)!::write(toParent[1], line.data(), line.size());
            char go;
            (void)!::read(toChild[0], &go, 1);
        };
        bool written = WriteFileAtomic(target, bytes);
        ::_exit(written ? 0 : 1);
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    if (m_child < 0) {
        ::close(toParent[0]);
        ::close(toChild[1]);
        return;
    }
    m_toChild = toChild[1];
    // Up to the line feed, or the end of a child that never got to its rename.
    char c = 0;
    std::string line;
    // The end of the pipe shows up here only because the parent closed its own write end above.
    while (::read(toParent[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(toParent[0]);
    if (c == '\n')
        m_temporary = line;
}

StoppedWriter::~StoppedWriter()
{
    if (m_child > 0)
        Kill();
    if (m_toChild >= 0)
        ::close(m_toChild);
}

bool StoppedWriter::Kill()
{
    if (m_child <= 0)
        return false;
    ::kill(m_child, SIGKILL);
    int status = 0;
    pid_t ended = ::waitpid(m_child, &status, 0);
    // A reaped pid can be given to another process, so it is forgotten before the destructor could
    // signal it.
    m_child = -1;
    return ended > 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

bool StoppedWriter::Finish()
{
    if (m_child <= 0)
        return false;
    (void)!::write(m_toChild, "g", 1);
    int status = 0;
    pid_t ended = ::waitpid(m_child, &status, 0);
    m_child = -1;
    return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}
