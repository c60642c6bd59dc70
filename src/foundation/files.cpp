#include "foundation/files.h"

#include "foundation/files_internal.h"
#include "foundation/text.h"

#include <atomic>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h> // flock
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// How the temporary files of the atomic write are kept from outliving their writers:
//
//   WriteFileAtomic()
//   | WriteUnnamed()          an unnamed file in the target's folder: locked, filled, synced,
//   |                         and only then named "<target>.new.<random>"
//   | (or WriteNamed())       where the file system has no unnamed files: named, locked,
//   |                         checked to still bear its name, filled, synced
//   | rename()                over the target; the lock goes with the descriptor after it
//   RemoveLeftoverTemporaryFiles()  at start-up, for the program's folders
//   | a "<name>.new.<random>" is removed only when its lock can be taken and the name
//   | still names the file locked
//
// A writer holds an exclusive flock on its temporary file for as long as the file has its
// name, so a file whose lock can be taken has no live writer: it was left by a writer that
// was killed between naming and renaming. flock (not fcntl locks) because its locks belong
// to the open file, so two threads of one process exclude each other as two processes do.
// Where a file system offers no locks, the sweep can't take them either and removes nothing.

namespace qm {

namespace files_internal {

std::function<void(const std::string&)> afterTemporaryNamed;
bool namedTemporaryOnly = false;

}

namespace {

constexpr std::string_view kTemporaryMark = ".new.";
constexpr size_t kRandomLetters = 12;
constexpr int kDeepestFolder = 32;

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
    void Reset(int fd)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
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
    unsigned char random[kRandomLetters];
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != (ssize_t)sizeof random) {
        // No entropy yet (early boot): the pid, the clock and a counter are unique enough,
        // since every file is made with O_EXCL and a clash only means another try.
        unsigned long long mix = ((unsigned long long)::getpid() << 40) ^ (unsigned long long)::time(nullptr) ^ (counter++ * 0x9E3779B97F4A7C15ull);
        for (unsigned char& byte : random) {
            byte = (unsigned char)mix;
            mix = mix * 6364136223846793005ull + 1442695040888963407ull;
        }
    }
    std::string name = target + std::string(kTemporaryMark);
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

// Takes the writer's lock on its temporary file, waiting out a sweep that holds it for a moment.
// A file system without locks refuses them to the sweep too, so the writer goes on without.
void LockTemporary(int fd)
{
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// The open file still bears `name`: the same file, not another under the name nor none.
bool StillNamed(int fd, const char* name)
{
    struct stat opened;
    struct stat named;
    return ::fstat(fd, &opened) == 0 && ::lstat(name, &named) == 0 && opened.st_dev == named.st_dev
        && opened.st_ino == named.st_ino;
}

// Writes the content into an unnamed file in the target's folder and only then gives it a
// temporary name, so that a writer killed while writing leaves nothing behind. The file is
// locked before it has a name, so no sweep can take it from under the writer. On failure
// `name` is empty (the file system may have no unnamed files; the caller then tries a named
// one) or names a file to delete. `fd` stays open, holding the lock, until the caller is done.
bool WriteUnnamed(const std::string& folder, const std::string& target, std::string_view bytes, const mode_t* keepMode,
    FileDescriptor& fd, std::string& name)
{
    name.clear();
    fd.Reset(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
    if (fd.Get() < 0)
        return false;
    LockTemporary(fd.Get());
    if (!Fill(fd.Get(), bytes, keepMode))
        return false;
    std::string self = "/proc/self/fd/" + std::to_string(fd.Get());
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string candidate = TempName(target);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0
            || ::linkat(fd.Get(), "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0) {
            name = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// The same with a named temporary file from the start. Between making the file and locking it
// a sweep may find it unlocked and remove it; the writer then sees its name gone and takes
// another.
bool WriteNamed(const std::string& target, std::string_view bytes, const mode_t* keepMode, FileDescriptor& fd,
    std::string& name)
{
    name.clear();
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string candidate = TempName(target);
        fd.Reset(::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.Get() < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        LockTemporary(fd.Get());
        if (!StillNamed(fd.Get(), candidate.c_str()))
            continue;
        name = candidate;
        return Fill(fd.Get(), bytes, keepMode);
    }
    fd.Reset(-1);
    return false;
}

// Makes the rename itself durable: without this a crash soon after can bring back the old name.
void SyncFolder(const std::filesystem::path& folder)
{
    FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.Get() >= 0)
        ::fsync(fd.Get());
}

// "<name>.new." and twelve letters or digits, as TempName makes them, after a name of at
// least one byte.
bool IsTemporaryName(std::string_view name)
{
    if (name.size() <= kTemporaryMark.size() + kRandomLetters)
        return false;
    std::string_view random = name.substr(name.size() - kRandomLetters);
    if (name.substr(name.size() - kRandomLetters - kTemporaryMark.size(), kTemporaryMark.size()) != kTemporaryMark)
        return false;
    for (char c : random) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// Removes the temporary file `name` of the open folder when no writer holds it.
bool RemoveIfAbandoned(int folder, const char* name)
{
    // Non-blocking, so that a FIFO under such a name can't hold the sweep up; the descriptor
    // only takes the lock, so either access mode will do.
    FileDescriptor fd(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.Get() < 0 && errno == EACCES)
        fd.Reset(::openat(folder, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat opened;
    if (fd.Get() < 0 || ::fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return false;
    // A writer at work holds the lock until its file is renamed.
    if (::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
        return false;
    // The lock is on the file opened; the name must still be that file (a writer may have
    // renamed it over its target between the open and the lock). No writer ever puts a file
    // under an existing temporary name, so while the lock is held the name stays this file's.
    struct stat named;
    if (::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev
        || named.st_ino != opened.st_ino)
        return false;
    return ::unlinkat(folder, name, 0) == 0;
}

// Sweeps the open folder `fd` (taken over) and the folders below it, to a bounded depth; folder
// links are not followed.
int SweepFolder(int fd, int depth)
{
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return 0;
    }
    std::vector<std::string> temporaries;
    std::vector<std::string> folders;
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info;
            if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
        }
        if (type == DT_DIR)
            folders.emplace_back(name);
        else if (type == DT_REG && IsTemporaryName(name))
            temporaries.emplace_back(name);
    }
    int removed = 0;
    for (const auto& name : temporaries)
        removed += RemoveIfAbandoned(::dirfd(dir), name.c_str()) ? 1 : 0;
    if (depth < kDeepestFolder) {
        for (const auto& name : folders) {
            int child = ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0)
                removed += SweepFolder(child, depth + 1);
        }
    }
    ::closedir(dir);
    return removed;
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

MappedFile::~MappedFile()
{
    Close();
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : m_data(other.m_data)
    , m_size(other.m_size)
{
    other.m_data = nullptr;
    other.m_size = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        Close();
        m_data = other.m_data;
        m_size = other.m_size;
        other.m_data = nullptr;
        other.m_size = 0;
    }
    return *this;
}

void MappedFile::Close()
{
    if (m_data)
        ::munmap(m_data, m_size);
    m_data = nullptr;
    m_size = 0;
}

bool MappedFile::Open(const std::filesystem::path& path, std::size_t largest)
{
    Close();
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return false;
    struct stat info;
    if (::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 || (std::uintmax_t)info.st_size > largest)
        return false;
    // Read in whole at once: every user reads all of it, and one call costs less than a fault
    // for every few pages. The mapping stays valid once the descriptor is closed.
    void* data = ::mmap(nullptr, (size_t)info.st_size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd.Get(), 0);
    if (data == MAP_FAILED)
        return false;
    m_data = data;
    m_size = (size_t)info.st_size;
    return true;
}

namespace {
bool WriteAtomic(const std::filesystem::path& path, std::string_view bytes, const mode_t* givenMode);
}

bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes)
{
    return WriteAtomic(path, bytes, nullptr);
}

bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode)
{
    const mode_t given = static_cast<mode_t>(mode & 07777);
    return WriteAtomic(path, bytes, &given);
}

namespace {

bool WriteAtomic(const std::filesystem::path& path, std::string_view bytes, const mode_t* givenMode)
{
    std::filesystem::path folder = path.parent_path();
    std::error_code ec;
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);

    mode_t oldMode = 0;
    const mode_t* keepMode = givenMode;
    if (struct stat old; ::stat(path.c_str(), &old) == 0) {
        // A file its owner may not write is read-only: it is not replaced.
        if (S_ISREG(old.st_mode) && (old.st_mode & S_IWUSR) == 0)
            return false;
        oldMode = old.st_mode & 07777;
        if (!givenMode)
            keepMode = &oldMode;
    }

    // The temporary file lies in the target's folder, so that the rename never crosses file
    // systems, under a name of its own, so that two writers of one target can't meet. Its
    // descriptor, and with it the lock, is held until the name is gone (renamed or removed).
    const std::string target = path.string();
    FileDescriptor temporary(-1);
    std::string temp;
    bool written = !files_internal::namedTemporaryOnly
        && WriteUnnamed(folder.empty() ? "." : folder.string(), target, bytes, keepMode, temporary, temp);
    if (!written && temp.empty())
        written = WriteNamed(target, bytes, keepMode, temporary, temp);
    if (written && files_internal::afterTemporaryNamed)
        files_internal::afterTemporaryNamed(temp);
    if (written && ::rename(temp.c_str(), target.c_str()) == 0) {
        temporary.Close();
        SyncFolder(folder);
        return true;
    }
    if (!temp.empty())
        ::unlink(temp.c_str());
    return false;
}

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

int RemoveLeftoverTemporaryFiles(const std::filesystem::path& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return fd < 0 ? 0 : SweepFolder(fd, 0);
}

// The streaming form of the atomic write: the same temporary file beside the target, filled
// piece by piece, and named and renamed only by Commit.
AtomicFileWriter::~AtomicFileWriter()
{
    Discard();
}

bool AtomicFileWriter::Open(const std::filesystem::path& path)
{
    Discard();
    std::filesystem::path folder = path.parent_path();
    std::error_code ec;
    if (!folder.empty())
        std::filesystem::create_directories(folder, ec);
    m_keepMode = false;
    if (struct stat old; ::stat(path.c_str(), &old) == 0) {
        // A file its owner may not write is read-only: it is not replaced.
        if (S_ISREG(old.st_mode) && (old.st_mode & S_IWUSR) == 0)
            return false;
        m_mode = old.st_mode & 07777;
        m_keepMode = true;
    }
    m_target = path.string();
    if (!files_internal::namedTemporaryOnly) {
        int fd = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            LockTemporary(fd);
            m_fd = fd;
            return true;
        }
    }
    // No unnamed files here: a named one, locked and checked to still bear its name, as
    // WriteNamed makes it.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string candidate = TempName(m_target);
        int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return false;
        }
        LockTemporary(fd);
        if (!StillNamed(fd, candidate.c_str())) {
            ::close(fd);
            continue;
        }
        m_fd = fd;
        m_temporary = candidate;
        return true;
    }
    return false;
}

bool AtomicFileWriter::Write(std::string_view bytes)
{
    return m_fd >= 0 && WriteAll(m_fd, bytes);
}

bool AtomicFileWriter::Commit()
{
    if (m_fd < 0)
        return false;
    bool ready = (!m_keepMode || ::fchmod(m_fd, static_cast<mode_t>(m_mode)) == 0) && ::fsync(m_fd) == 0;
    if (ready && m_temporary.empty()) {
        ready = false;
        std::string self = "/proc/self/fd/" + std::to_string(m_fd);
        for (int attempt = 0; attempt < 16; ++attempt) {
            std::string candidate = TempName(m_target);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0
                || ::linkat(m_fd, "", AT_FDCWD, candidate.c_str(), AT_EMPTY_PATH) == 0) {
                m_temporary = candidate;
                ready = true;
                break;
            }
            if (errno != EEXIST)
                break;
        }
    }
    if (ready && files_internal::afterTemporaryNamed)
        files_internal::afterTemporaryNamed(m_temporary);
    if (ready && ::rename(m_temporary.c_str(), m_target.c_str()) == 0) {
        m_temporary.clear();
        bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        SyncFolder(std::filesystem::path(m_target).parent_path());
        return closed;
    }
    Discard();
    return false;
}

void AtomicFileWriter::Discard()
{
    if (!m_temporary.empty())
        ::unlink(m_temporary.c_str());
    m_temporary.clear();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

std::vector<std::filesystem::directory_entry> FilesWithExtension(const std::filesystem::path& folder,
    std::string_view extension)
{
    std::vector<std::filesystem::directory_entry> files;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec)
        return files;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec)
            break;
        const std::filesystem::directory_entry& entry = *it;
        std::error_code typeError;
        if (!entry.is_regular_file(typeError) || typeError)
            continue;
        if (ToLower(entry.path().extension().string()) == extension)
            files.push_back(entry);
    }
    return files;
}

}
