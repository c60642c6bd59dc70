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
// Missing folders are made. An existing file keeps its permission bits; a new one gets 0644
// (or what the umask leaves of it).
bool WriteFileAtomic(const std::filesystem::path& path, std::string_view bytes);

}
