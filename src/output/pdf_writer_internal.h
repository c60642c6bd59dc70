#pragma once
// A seam of the PDF writer for tests (pdf_writer.h): its offset arithmetic, without writing a
// file of many gigabytes to check that its offsets hold (the program leaves it alone).

#include <cstdint>

namespace qm::pdf_internal {

/// The position the writer counts its file from, as though that many bytes stood before the
/// header. 0 in the program.
extern std::uint64_t positionBase;

}
