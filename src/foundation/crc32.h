#pragma once
// The standard CRC-32 (IEEE 802.3, as ZIP and zlib use it): reflected polynomial EDB88320,
// initial value all ones, final complement.

#include <cstdint>
#include <string_view>

namespace qm {

// Continues a CRC-32 over more bytes: start with 0, pass the previous result back in.
// Crc32Update(Crc32Update(0, a), b) equals Crc32 of a followed by b.
[[nodiscard]] std::uint32_t Crc32Update(std::uint32_t crc, std::string_view bytes);

// The CRC-32 of the bytes.
[[nodiscard]] inline std::uint32_t Crc32(std::string_view bytes)
{
    return Crc32Update(0, bytes);
}

}
