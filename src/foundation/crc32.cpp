#include "foundation/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace qm {

// zlib's CRC-32 is the same checksum (the reflected polynomial 0xEDB88320, inverted before
// and after), computed several bytes at a time; its length is an unsigned int, so a text
// larger than that goes in pieces.
std::uint32_t Crc32Update(std::uint32_t crc, std::string_view bytes)
{
    uLong c = crc;
    const auto* data = reinterpret_cast<const Bytef*>(bytes.data());
    size_t left = bytes.size();
    while (left > 0) {
        const size_t piece = std::min<size_t>(left, UINT_MAX);
        c = crc32(c, data, static_cast<uInt>(piece));
        data += piece;
        left -= piece;
    }
    return static_cast<std::uint32_t>(c);
}

}
