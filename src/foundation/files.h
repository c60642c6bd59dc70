#pragma once
// Whole-file reading and the atomic file write that everything the program saves goes through.

#include <filesystem>
#include <string>
#include <string_view>

namespace qm {

// Reads the whole file into `out`. On failure to open or size the file, `out` is left as it was.
bool ReadFile(const std::filesystem::path& path, std::string& out);

// Replaces the file with `bytes` so that it holds either its old content or the new content
// whole, never a mix or nothing, even when the process dies or the power fails part way.
// Missing folders are made. An existing file keeps its permission bits; a new one gets what
// the umask leaves of 0666. A file without its owner's write permission is read-only and is
// not replaced (false). Where the file system allows, the temporary file beside the target
// ("<name>.new.<random>") has its name only for the moment of the rename, so a writer killed
// part way leaves nothing behind. The writer holds a lock on its temporary file for as long
// as the file bears that name (see RemoveLeftoverTemporaryFiles).
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

// Removes, in `folder` and the folders below it, the temporary files ("<name>.new." and twelve
// letters or digits) that atomic writes killed between naming and renaming them left behind.
// Only a file whose writer's lock can be taken is removed, so a write under way in this or
// another process keeps its file. Folder links are not followed. Returns how many were removed.
int RemoveLeftoverTemporaryFiles(const std::filesystem::path& folder);

// Writes all of the bytes to the open descriptor, going on after short writes and
// interruptions; false on the first error.
bool WriteAll(int fd, std::string_view bytes);

}
