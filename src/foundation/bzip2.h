#pragma once
// A streaming bzip2 decoder: compressed bytes are pulled from a source, and each decoded
// block is pushed to a sink once its CRC has been checked. Concatenated streams decode as
// one. Memory stays bounded: one 64 KiB input buffer, the work array of one block and the
// block's decoded bytes.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace qm::archive {

/// Fills `buffer` with at most `size` bytes and returns how many it gave; 0 is the end.
using ByteSource = std::function<size_t(char* buffer, size_t size)>;
/// Receives the decoded bytes of one block; returns false to stop decoding.
using BlockSink = std::function<bool(std::string_view block)>;

/// Decodes the bzip2 input of `source` into `sink`. Returns true on success, also when the
/// sink stopped the decoding; on false `error` holds one sentence for the teacher, such as
/// "This isn't a bzip2 file.", "The archive is damaged." or "The archive is cut short.".
[[nodiscard]] bool DecompressBzip2(const ByteSource& source, const BlockSink& sink, std::string& error);

}
