// stb_image's zlib inflater compiled on its own, every function of it static to this file,
// so that nothing but InflateRawDeflate reaches it; stb_impl.cpp compiles the picture
// decoders without it (stb_impl.h).

#include "foundation/stb_impl.h"

#include <climits>
#include <cstdint>

#define STBI_MALLOC(size) qm::stb::Malloc(size)
#define STBI_REALLOC_SIZED(block, oldSize, newSize) qm::stb::ReallocSized(block, oldSize, newSize)
#define STBI_FREE(block) qm::stb::Free(block)

// Third-party code: its own warnings are not ours to fix.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wtype-limits"

#define STB_IMAGE_STATIC
#define STBI_SUPPORT_ZLIB
#define STBI_NO_JPEG
#define STBI_NO_PNG
#define STBI_NO_BMP
#define STBI_NO_PSD
#define STBI_NO_TGA
#define STBI_NO_GIF
#define STBI_NO_HDR
#define STBI_NO_PIC
#define STBI_NO_PNM
#define STBI_NO_STDIO
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#pragma GCC diagnostic pop

namespace qm::stb {

bool InflateRawDeflate(std::string_view input, char* out, std::size_t size)
{
    // stb works in int sizes.
    constexpr std::size_t kPadding = 8;
    if (input.size() > static_cast<std::size_t>(INT_MAX) - kPadding || size > static_cast<std::size_t>(INT_MAX))
        return false;
    std::string padded(input);
    padded.append(kPadding, '\0');

    stbi__zbuf z;
    z.zbuffer = reinterpret_cast<stbi_uc*>(padded.data());
    z.zbuffer_end = z.zbuffer + padded.size();
    if (!stbi__do_zlib(&z, out, static_cast<int>(size), 0, 0))
        return false;
    // Bits taken from the input, less those still waiting in the bit buffer: a stream that
    // needed any of the padding was cut short.
    const std::uint64_t consumedBits
        = static_cast<std::uint64_t>(z.zbuffer - reinterpret_cast<stbi_uc*>(padded.data())) * 8 - z.num_bits;
    return consumedBits <= static_cast<std::uint64_t>(input.size()) * 8 && static_cast<std::size_t>(z.zout - z.zout_start) == size;
}

}
