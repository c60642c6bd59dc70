// Compiles stb_image (decoders, including its zlib inflater) and stb_image_write (encoders,
// including its zlib compressor) once for the whole program. Their allocations go through
// qm::stb::Malloc and friends so that callers can bound them (stb_impl.h).

#include "foundation/stb_impl.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

namespace qm::stb {

namespace {
thread_local std::size_t t_allocationLimit = SIZE_MAX;
}

ScopedAllocationLimit::ScopedAllocationLimit(std::size_t limit)
    : m_previous(t_allocationLimit)
{
    t_allocationLimit = limit < m_previous ? limit : m_previous;
}

ScopedAllocationLimit::~ScopedAllocationLimit()
{
    t_allocationLimit = m_previous;
}

void* Malloc(std::size_t size)
{
    if (size > t_allocationLimit)
        return nullptr;
    return std::malloc(size);
}

void* Realloc(void* block, std::size_t size)
{
    // On refusal the old block stays allocated, as with realloc; stb frees it.
    if (size > t_allocationLimit)
        return nullptr;
    return std::realloc(block, size);
}

void Free(void* block)
{
    std::free(block);
}

}

#define STBI_MALLOC(size) qm::stb::Malloc(size)
#define STBI_REALLOC(block, size) qm::stb::Realloc(block, size)
#define STBI_FREE(block) qm::stb::Free(block)
#define STBIW_MALLOC(size) qm::stb::Malloc(size)
#define STBIW_REALLOC(block, size) qm::stb::Realloc(block, size)
#define STBIW_FREE(block) qm::stb::Free(block)

// Third-party code: its own warnings are not ours to fix.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wtype-limits"

#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#pragma GCC diagnostic pop

namespace qm::stb {

bool InflateRawDeflate(std::string_view input, std::size_t firstSize, bool grow, std::string& out)
{
    // stb works in int sizes.
    constexpr std::size_t kPadding = 8;
    if (input.size() > static_cast<std::size_t>(INT_MAX) - kPadding || firstSize > static_cast<std::size_t>(INT_MAX))
        return false;
    std::string padded(input);
    padded.append(kPadding, '\0');

    stbi__zbuf z;
    z.zbuffer = reinterpret_cast<stbi_uc*>(padded.data());
    z.zbuffer_end = z.zbuffer + padded.size();
    // Bits taken from the input, less those still waiting in the bit buffer: a stream that
    // needed any of the padding was cut short.
    auto endedInInput = [&] {
        const std::uint64_t consumedBits
            = static_cast<std::uint64_t>(z.zbuffer - reinterpret_cast<stbi_uc*>(padded.data())) * 8 - z.num_bits;
        return consumedBits <= static_cast<std::uint64_t>(input.size()) * 8;
    };

    if (!grow) {
        // A fixed buffer: decode straight into the result.
        std::string buffer(firstSize, '\0');
        if (!stbi__do_zlib(&z, buffer.data(), static_cast<int>(firstSize), 0, 0) || !endedInInput())
            return false;
        buffer.resize(static_cast<std::size_t>(z.zout - z.zout_start));
        out = std::move(buffer);
        return true;
    }

    char* buffer = static_cast<char*>(Malloc(firstSize > 0 ? firstSize : 1));
    if (!buffer)
        return false;
    const bool decoded = stbi__do_zlib(&z, buffer, static_cast<int>(firstSize), 1, 0) != 0;
    // On failure as on success the decoder's buffer (perhaps moved by growing) is zout_start.
    buffer = z.zout_start;
    const bool ended = decoded && endedInInput();
    if (ended)
        out.assign(buffer, static_cast<std::size_t>(z.zout - z.zout_start));
    Free(buffer);
    return ended;
}

}
