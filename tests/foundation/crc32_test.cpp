// The CRC-32 against zlib's, at every length up to a few folds and beyond, from any start, and
// continued piece by piece.

#include "foundation/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace {

std::uint32_t Zlib(std::uint32_t crc, const std::string& bytes, size_t from, size_t length)
{
    return std::uint32_t(crc32(crc, reinterpret_cast<const Bytef*>(bytes.data() + from), uInt(length)));
}

TEST(Crc32, MatchesZlibAtEveryLengthAndOffsetAndWhenContinued)
{
    std::mt19937 random(7);
    std::string bytes(2100, '\0');
    for (char& c : bytes)
        c = char(random());
    for (size_t length = 0; length < 2000; ++length) {
        for (size_t from : { size_t(0), size_t(1), size_t(13), size_t(64) }) {
            const std::string_view piece = std::string_view(bytes).substr(from, length);
            ASSERT_EQ(qm::Crc32(piece), Zlib(0, bytes, from, length)) << length << " from " << from;
            // Continued after another piece's sum, as a chunk's type and then its data.
            const std::uint32_t before = Zlib(0, bytes, 0, 5);
            ASSERT_EQ(qm::Crc32Update(before, piece), Zlib(before, bytes, from, length)) << length << " from " << from;
        }
    }
}

}
