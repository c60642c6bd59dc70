#include "foundation/crc32.h"

#include <array>

namespace qm {

namespace {

using Table = std::array<std::uint32_t, 256>;

// The table is made on first use; a function-local static is initialised once even when
// two threads get here together.
const Table& CrcTable()
{
    static const Table table = [] {
        Table t {};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

}

std::uint32_t Crc32Update(std::uint32_t crc, std::string_view bytes)
{
    const Table& table = CrcTable();
    std::uint32_t c = ~crc;
    for (unsigned char byte : bytes)
        c = table[(c ^ byte) & 0xFF] ^ (c >> 8);
    return ~c;
}

}
