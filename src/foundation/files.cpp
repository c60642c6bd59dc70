#include "foundation/files.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {

namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    {
    }
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return m_fd; }
    bool Close()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int m_fd;
};

// A name for a temporary file beside the target: "<target>.new." and twelve random letters.
std::string TempName(const std::string& target)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<unsigned long long> counter { 0 };
    unsigned char random[12];
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != (ssize_t)sizeof random) {
        // No entropy yet (early boot): the pid, the clock and a counter are unique enough,
        // since every file is made with O_EXCL and a clash only means another try.
        unsigned long long mix = ((unsigned long long)::getpid() << 40) ^ (unsigned long long)::time(nullptr) ^ (counter++ * 0x9E3779B97F4A7C15ull);
        for (unsigned char& byte : random) {
            byte = (unsigned char)mix;
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
        }
    }
    std::string name = target + ".new.";
    for (unsigned char byte : random)
        name += letters[byte % (sizeof letters - 1)];
    return name;
}

// Writes the bytes, gives the file the old file's permission bits (a new file keeps what the
// umask left of 0666), and flushes it to the disk.
bool Fill(int fd, std::string_view bytes, const mode_t* keepMode)
{
    return (!keepMode || ::fchmod(fd, *keepMode) == 0) && WriteAll(fd, bytes) && ::fsync(fd) == 0;
}

// Writes the content into an unnamed file in the target's folder and only then gives it a
// temporary name, so that a writer killed while writing leaves nothing behind. On failure
// `name` is empty (the file system may have no unnamed files; the caller then tries a named
// one) or names a file to delete.
bool WriteUnnamed(const std::string& folder, const std::string& target, std::string_view bytes, const mode_t* keepMode, std::string& name)
{
    name.clear();
    FileDescriptor fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd.Get() < 0 || !Fill(fd.Get(), bytes, keepMode))
        return false;
    std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string candidate = TempName(target);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0
            || ::linkat(fd.Get(), "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0) {
            name = candidate;
            return fd.Close();
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// The same with a named temporary file from the start.
bool WriteNamed(const std::string& target, std::string_view bytes, const mode_t* keepMode, std::string& name)
{
    name.clear();
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string candidate = TempName(target);
        FileDescriptor fd(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.Get() < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        name = candidate;
        bool ok = Fill(fd.Get(), bytes, keepMode);
        return fd.Close() && ok;
    }
    return false;
}

// Makes the rename itself durable: without this a crash soon after can bring back the old name.
void SyncFolder(const std::filesystem::path& folder)
{
    FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0)
        ::fsync(fd.Get());
}

}

bool ReadFile(const std::filesystem::path& path, std::string& out)
{
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    struct stat info;
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    out.resize((size_t)info.st_size);
    size_t done = 0;
    while (done < out.size()) {
        ssize_t got = ::read(fd.Get(), out.data() + done, out.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += (size_t)got;
    }
    return true;
}

bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::path folder = path.parent_path();
    std::error_code ec;
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);

    mode_t oldMode = 0;
    const mode_t* keepMode = nullptr;
    if (struct stat old; ::stat(path.c_str(), &old) == 0) {
        // A file its owner may not write is read-only: it is not replaced.
        if (S_ISREG(old.st_mode) && (old.st_mode & S_IWUSR) == 0)
            return false;
        oldMode = old.st_mode & 07777;
        keepMode = &oldMode;
    }

    // The temporary file lies in the target's folder, so that the rename never crosses file
    // systems, under a name of its own, so that two writers of one target can't meet.
    const std::string target = path.string();
    std::string temp;
    bool written = WriteUnnamed(folder.empty() ? "." : folder.string(), target, bytes, keepMode, temp);
    if (!written && temp.empty())
        written = WriteNamed(target, bytes, keepMode, temp);
    if (written && ::rename(temp.c_str(), target.c_str()) == 0) {
        SyncFolder(folder);
        return true;
    }
    if (!temp.empty())
        ::unlink(temp.c_str());
    return false;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix((size_t)written);
    }
    return true;
}

}
