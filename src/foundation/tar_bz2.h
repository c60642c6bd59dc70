#pragma once
// Unpacking a .tar.bz2 download into a folder in one pass, without temporary files: the
// bzip2 decoder pulls the archive from the file and pushes each decoded block into the tar
// reader, which writes each file as its data goes by.

#include "foundation/tar_reader.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>

namespace qm::archive {

/// The caller's progress record; other threads may read it while an extraction runs.
struct Progress {
    std::atomic<uint64_t> bytesRead { 0 };  // bytes read so far from the archive file; only ever grows
};

/// Unpacks `archive` into `folder` (made with its parents when missing). `filter` chooses
/// entries by name (empty: all); `progress` and `stop` may be null, and `stop` is read
/// before every read of the archive file. Returns true when the archive was unpacked; on
/// false `error` holds one sentence for the teacher ("Stopped." after a stop). Files
/// written before a failure or a stop stay in the folder.
[[nodiscard]] bool ExtractTarBz2(const std::filesystem::path& archive, const std::filesystem::path& folder,
    const EntryFilter& filter, std::string& error, Progress* progress, const std::atomic<bool>* stop);

}
