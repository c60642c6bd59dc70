#include "foundation/deflate.h"

#include "foundation/stb_impl.h"

#include <climits>
#include <cstdlib>

namespace qm {

namespace {
constexpr std::uint64_t kMaxDeflateRatio = 1032;
}

bool InflateRaw(std::string_view compressed, std::uint32_t statedSize, std::string& out)
{
    if (statedSize > kMaxInflatedSize)
        return false;
    if (statedSize != 0) {
        // DEFLATE can't expand by more than 1032 to 1 (a 258-byte match in two 1-bit codes),
        // so a larger stated size can't be right; refusing it here keeps a forged size
        // from choosing a large allocation for a few bytes of input.
        if (statedSize > kMaxDeflateRatio * static_cast<std::uint64_t>(compressed.size()))
            return false;
        // The stated size is both the first size of the buffer and the only length accepted,
        // so the buffer never needs to grow: a stream that would run past it has the wrong
        // length and fails.
        std::string decoded;
        if (!stb::InflateRawDeflate(compressed, statedSize, false, decoded) || decoded.size() != statedSize)
            return false;
        out = std::move(decoded);
        return true;
    }

    // Unknown size: a growing buffer that starts at four times the input plus 64 and may
    // not grow past the cap.
    std::uint64_t first = 4 * static_cast<std::uint64_t>(compressed.size()) + 64;
    if (first > kMaxInflatedSize)
        first = kMaxInflatedSize;
    stb::ScopedAllocationLimit limit(kMaxInflatedSize);
    return stb::InflateRawDeflate(compressed, static_cast<std::size_t>(first), true, out);
}

std::string DeflateRaw(std::string_view bytes)
{
    if (bytes.size() > static_cast<std::size_t>(INT_MAX))
        return {};
    int length = 0;
    // stb's signature isn't const-correct; it only reads the data.
    unsigned char* zlib = stbi_zlib_compress(
        reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data())), static_cast<int>(bytes.size()),
        &length, 6);
    if (!zlib)
        return {};
    std::string raw;
    // The zlib stream is a 2-byte header, the DEFLATE data and a 4-byte Adler-32.
    if (length >= 7)
        raw.assign(reinterpret_cast<const char*>(zlib) + 2, static_cast<std::size_t>(length) - 6);
    stb::Free(zlib);
    return raw;
}

}
