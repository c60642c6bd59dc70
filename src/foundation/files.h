#pragma once
// Whole-file reading and the atomic file write that everything the program saves goes through.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// Reads the whole file into `out`. On failure to open or size the file, `out` is left as it was.
bool ReadFile(const std::filesystem::path& path, std::string& out);

// A regular file's bytes mapped read-only for as long as the object lives, shared with the
// system's cache of the file instead of copied into fresh memory. The file should be one that is
// replaced (as WriteFileAtomic and package installers do) rather than rewritten in place: a
// file cut short by another program while it is mapped makes a read of its lost part fatal.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    /// Maps the whole file (dropping what was mapped before), its pages read in at once. False,
    /// with nothing mapped, when it can't be opened, isn't a regular file, is empty, or is
    /// larger than `largest` bytes.
    [[nodiscard]] bool Open(const std::filesystem::path& path, std::size_t largest = SIZE_MAX);
    /// The file's bytes; empty when nothing is mapped.
    [[nodiscard]] std::string_view Bytes() const { return { static_cast<const char*>(m_data), m_size }; }

private:
    void Close();
    void* m_data = nullptr;
    std::size_t m_size = 0;
};

// Replaces the file with `bytes` so that it holds either its old content or the new content
// whole, never a mix or nothing, even when the process dies or the power fails part way.
// Missing folders are made. An existing file keeps its permission bits; a new one gets what
// the umask leaves of 0666. A file without its owner's write permission is read-only and is
// not replaced (false). Where the file system allows, the temporary file beside the target
// ("<name>.new.<random>") has its name only for the moment of the rename, so a writer killed
// part way leaves nothing behind. The writer holds a lock on its temporary file for as long
// as the file bears that name (see RemoveLeftoverTemporaryFiles).
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);
// The same, the new file getting exactly the permission bits `mode` (0600 for a file that
// holds personal data), also when it replaces a file that had others. The bytes go in only
// once the temporary file has that mode.
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes, unsigned mode);

// Removes, in `folder` and the folders below it, the temporary files ("<name>.new." and twelve
// letters or digits) that atomic writes killed between naming and renaming them left behind.
// Only a file whose writer's lock can be taken is removed, so a write under way in this or
// another process keeps its file. Folder links are not followed. Returns how many were removed.
int RemoveLeftoverTemporaryFiles(const std::filesystem::path& folder);

// The regular files of `folder` (not of its subfolders) whose extension, with A to Z made
// small, is `extension` (".txt"), in listing order. A folder that can't be opened gives none;
// a listing that fails part way gives what it had listed.
[[nodiscard]] std::vector<std::filesystem::directory_entry> FilesWithExtension(
    const std::filesystem::path& folder, std::string_view extension);

// Writes all of the bytes to the open descriptor, going on after short writes and
// interruptions; false on the first error.
bool WriteAll(int fd, std::string_view bytes);

// A file written front to back in pieces that takes the place of its target only when it is
// committed, for files too large to hold whole in memory (a PDF of a whole school); anything
// smaller goes through WriteFileAtomic. Until Commit the bytes go to a temporary file beside
// the target (unnamed where the file system allows, else "<name>.new.<random>", locked as
// WriteFileAtomic's are), so a run that stops or fails part way leaves an existing file as it
// was and nothing of its own behind. The permission rules are WriteFileAtomic's. One thread
// at a time.
class AtomicFileWriter {
public:
    AtomicFileWriter() = default;
    /// Discards what was written when it wasn't committed.
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    /// Starts a new temporary file for `path` (discarding one still open); missing folders are
    /// made. False when the folder can't hold a file or the target is read-only.
    [[nodiscard]] bool Open(const std::filesystem::path& path);
    /// Appends the bytes, going on after short writes; false on the first error.
    [[nodiscard]] bool Write(std::string_view bytes);
    [[nodiscard]] bool IsOpen() const { return m_fd >= 0; }
    /// Flushes the file to the disk and renames it over the target; the writer is closed
    /// afterwards whatever the result. False (the target untouched) when anything fails.
    [[nodiscard]] bool Commit();
    /// Closes and removes the temporary file; the target stays as it was.
    void Discard();

private:
    int m_fd = -1;
    std::string m_target;
    std::string m_temporary; // its name while it has one; empty while unnamed
    bool m_keepMode = false; // an existing target's permission bits go to the new file
    unsigned m_mode = 0;
};

}
