#pragma once
// A seam of the PDF writer for tests of its offset arithmetic (pdf_writer.h): a file of many
// gigabytes is never written to check that its offsets hold. The program leaves it alone.

#include <cstdint>

namespace qm::pdf_internal {

/// The position the writer counts its file from, as though that many bytes stood before the
/// header. 0 in the program.
extern std::uint64_t positionBase;

}
