#pragma once
// Seams of the PDF writer for tests (pdf_writer.h): its offset arithmetic, without writing a
// file of many gigabytes to check that its offsets hold (the program leaves it alone), and the
// page encoder's checksum.

#include <cstddef>
#include <cstdint>

namespace qm::pdf_internal {

/// The position the writer counts its file from, as though that many bytes stood before the
/// header. 0 in the program.
extern std::uint64_t positionBase;

/// zlib's adler32 of `count` bytes at `bytes` going on from `adler` (1 to start), as the page
/// encoder works it out, sixteen bytes at a time.
[[nodiscard]] std::uint32_t Adler32(std::uint32_t adler, const std::uint8_t* bytes, std::size_t count);

}
