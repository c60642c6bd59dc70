#include "foundation/deflate.h"

#include "foundation/stb_impl.h"

#include <climits>
#include <cstdlib>
#include <stb/stb_image.h>

namespace qm {

namespace {
constexpr std::uint64_t kMaxDeflateRatio = 1032;
}

bool InflateRaw(std::string_view compressed, std::uint32_t statedSize, std::string& out)
{
    // stb takes int lengths.
    if (compressed.size() > static_cast<std::size_t>(INT_MAX))
        return false;
    if (statedSize > kMaxInflatedSize)
        return false;
    const int inputLength = static_cast<int>(compressed.size());

    if (statedSize != 0) {
        // DEFLATE can't expand by more than 1032 to 1 (a 258-byte match in two 1-bit codes),
        // so a larger stated size can't be right; refusing it here keeps a forged size
        // from choosing a large allocation for a few bytes of input.
        if (statedSize > kMaxDeflateRatio * static_cast<std::uint64_t>(compressed.size()))
            return false;
        // The stated size is both the first size of the buffer and the only length accepted,
        // so the buffer never needs to grow: a stream that would run past it has the wrong
        // length and fails here.
        std::string buffer(statedSize, '\0');
        int decoded = stbi_zlib_decode_noheader_buffer(buffer.data(), static_cast<int>(statedSize),
                                                       compressed.data(), inputLength);
        if (decoded < 0 || static_cast<std::uint32_t>(decoded) != statedSize)
            return false;
        out = std::move(buffer);
        return true;
    }

    // Unknown size: a growing buffer that starts at four times the input plus 64 and may
    // not grow past the cap.
    std::uint64_t first = 4 * static_cast<std::uint64_t>(compressed.size()) + 64;
    if (first > kMaxInflatedSize)
        first = kMaxInflatedSize;
    stb::ScopedAllocationLimit limit(kMaxInflatedSize);
    int decoded = 0;
    char* result = stbi_zlib_decode_malloc_guesssize_headerflag(compressed.data(), inputLength,
                                                                static_cast<int>(first), &decoded, 0);
    if (!result)
        return false;
    out.assign(result, static_cast<std::size_t>(decoded));
    stb::Free(result);
    return true;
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
