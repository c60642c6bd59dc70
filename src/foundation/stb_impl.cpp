// Compiles stb_image's picture decoders and stb_image_write (encoders; PNGs are compressed by
// zlib, ZlibCompress) once for the whole program. stb_image's own zlib inflater is left out
// (STBI_NO_ZLIB): the PNG decoder's one call into it, stbi_zlib_decode_malloc_guesssize_headerflag,
// is defined here, and walks the data through qm::CheckRawDeflate before the inflater
// compiled in stb_zlib.cpp decodes it. Allocations go through qm::stb::Malloc and friends so
// that callers can bound them and nothing stb hands out holds old heap bytes (stb_impl.h).

#include "foundation/stb_impl.h"

#include "foundation/deflate.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

namespace qm::stb {

namespace {
thread_local std::size_t t_allocationLimit = SIZE_MAX;

// The scratch arena: chunks handed out front to back, the last allocation grown in place.
class Arena {
public:
    void* Allocate(std::size_t size)
    {
        const std::size_t rounded = (size + 15) & ~std::size_t(15);
        if (rounded < size)
            return nullptr;
        while (m_current < m_chunks.size() && m_chunks[m_current].size - m_used < rounded) {
            ++m_current;
            m_used = 0;
        }
        if (m_current == m_chunks.size()) {
            const std::size_t chunkSize = std::max(kChunkSize, rounded);
            Chunk chunk { static_cast<char*>(std::malloc(chunkSize)), chunkSize };
            if (!chunk.bytes)
                return nullptr;
            m_chunks.push_back(chunk);
            m_used = 0;
        }
        char* block = m_chunks[m_current].bytes + m_used;
        m_used += rounded;
        m_last = block;
        m_lastSize = rounded;
        return block;
    }

    // Grows the last allocation in place when its chunk has the room; false otherwise.
    bool Extend(void* block, std::size_t newSize)
    {
        if (block != m_last || m_current >= m_chunks.size())
            return false;
        const std::size_t rounded = (newSize + 15) & ~std::size_t(15);
        const std::size_t start = m_used - m_lastSize;
        if (rounded < newSize || m_chunks[m_current].size - start < rounded)
            return false;
        m_used = start + rounded;
        m_lastSize = rounded;
        return true;
    }

    bool Contains(const void* block) const
    {
        const char* at = static_cast<const char*>(block);
        for (const Chunk& chunk : m_chunks) {
            if (at >= chunk.bytes && at < chunk.bytes + chunk.size)
                return true;
        }
        return false;
    }

    // Empties the arena, keeping its first chunks for the next use.
    void Reset()
    {
        std::size_t kept = 0;
        std::size_t keep = 0;
        while (keep < m_chunks.size() && kept + m_chunks[keep].size <= kKeptSize)
            kept += m_chunks[keep++].size;
        for (std::size_t i = keep; i < m_chunks.size(); ++i)
            std::free(m_chunks[i].bytes);
        m_chunks.resize(keep);
        m_current = 0;
        m_used = 0;
        m_last = nullptr;
        m_lastSize = 0;
    }

    ~Arena()
    {
        for (const Chunk& chunk : m_chunks)
            std::free(chunk.bytes);
    }

private:
    static constexpr std::size_t kChunkSize = 4u << 20;
    static constexpr std::size_t kKeptSize = 16u << 20;
    struct Chunk {
        char* bytes;
        std::size_t size;
    };
    std::vector<Chunk> m_chunks;
    std::size_t m_current = 0;
    std::size_t m_used = 0;
    char* m_last = nullptr;
    std::size_t m_lastSize = 0;
};

thread_local Arena t_scratch;
thread_local int t_scratchDepth = 0;
}

ScopedScratchArena::ScopedScratchArena()
{
    ++t_scratchDepth;
}

ScopedScratchArena::~ScopedScratchArena()
{
    if (--t_scratchDepth == 0)
        t_scratch.Reset();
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

std::size_t AllocationLimit()
{
    return t_allocationLimit;
}

void* Malloc(std::size_t size)
{
    if (size > t_allocationLimit)
        return nullptr;
    if (t_scratchDepth > 0)
        return t_scratch.Allocate(size);
    return std::calloc(1, size);
}

void* ReallocSized(void* block, std::size_t oldSize, std::size_t newSize)
{
    // On refusal the old block stays allocated, as with realloc; stb frees it.
    if (newSize > t_allocationLimit)
        return nullptr;
    if (t_scratchDepth > 0 && (!block || t_scratch.Contains(block))) {
        if (block && t_scratch.Extend(block, newSize))
            return block;
        void* grown = t_scratch.Allocate(newSize);
        if (grown && block)
            std::memcpy(grown, block, std::min(oldSize, newSize));
        return grown;
    }
    void* grown = std::realloc(block, newSize);
    if (grown && newSize > oldSize)
        std::memset(static_cast<char*>(grown) + oldSize, 0, newSize - oldSize);
    return grown;
}

void Free(void* block)
{
    // What the scratch arena handed out goes when the arena is emptied.
    if (t_scratchDepth > 0 && t_scratch.Contains(block))
        return;
    std::free(block);
}

// stb_image builds a JPEG Huffman table from the 16 code counts of a DHT segment without
// checking that they come to at most the 256 symbols its arrays hold, and writes past them
// when they don't. stb meets a DHT marker only as a 0xFF byte followed by 0xC4 (in the header,
// between scans, or where a scan's data ends), so each such pair in the file is read here as
// stb would read the segment after it, bytes past the end being 0 as stb reads them. A file
// with more tables than could ever be sound (a few dozen is a lot) is refused too, so that
// this check stays linear.
bool JpegHuffmanTablesFit(std::string_view bytes)
{
    // stb takes a file for a JPEG only when it starts with the start-of-image marker.
    if (bytes.size() < 2 || bytes[0] != '\xff' || bytes[1] != '\xd8')
        return true;
    const auto byteAt = [&](std::size_t i) -> unsigned {
        return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0;
    };
    std::size_t tablesLeft = std::size_t(1) << 16;
    using namespace std::string_view_literals;
    for (std::size_t at = bytes.find("\xff\xc4"sv); at != std::string_view::npos; at = bytes.find("\xff\xc4"sv, at + 1)) {
        std::size_t position = at + 2;
        int length = int(byteAt(position) << 8 | byteAt(position + 1)) - 2;
        position += 2;
        while (length > 0 && position < bytes.size()) {
            if (tablesLeft-- == 0)
                return false;
            const unsigned kind = byteAt(position++);
            // A table class above 1 or a number above 3 ends stb's reading with an error.
            if ((kind >> 4) > 1 || (kind & 15) > 3)
                break;
            unsigned symbols = 0;
            for (int i = 0; i < 16; ++i)
                symbols += byteAt(position++);
            if (symbols > 256)
                return false;
            position += symbols;
            length -= 17 + int(symbols);
        }
    }
    return true;
}

}

namespace qm::stb {

// The PNG writer's compressor: zlib at the level stb asks for (stbi_write_png_compression_level)
// instead of stb's own, a plain search for matches that takes many times longer for the same
// pictures (a page for e-mail, every frame of a video). A zlib stream, as stb's is, in a block
// from Malloc, which the writer hands back to Free.
unsigned char* ZlibCompress(unsigned char* data, int length, int* outLength, int quality)
{
    if (!data || length < 0 || !outLength)
        return nullptr;
    uLongf size = compressBound(uLong(length));
    auto* out = static_cast<unsigned char*>(Malloc(size));
    if (!out)
        return nullptr;
    if (compress2(out, &size, data, uLong(length), std::clamp(quality, 0, 9)) != Z_OK || size > uLongf(INT_MAX)) {
        Free(out);
        return nullptr;
    }
    *outLength = int(size);
    return out;
}

}

#define STBI_MALLOC(size) qm::stb::Malloc(size)
#define STBI_REALLOC_SIZED(block, oldSize, newSize) qm::stb::ReallocSized(block, oldSize, newSize)
#define STBI_FREE(block) qm::stb::Free(block)
#define STBIW_MALLOC(size) qm::stb::Malloc(size)
#define STBIW_REALLOC_SIZED(block, oldSize, newSize) qm::stb::ReallocSized(block, oldSize, newSize)
#define STBIW_FREE(block) qm::stb::Free(block)

// Third-party code: its own warnings are not ours to fix.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#pragma GCC diagnostic ignored "-Wtype-limits"

#define STBI_NO_ZLIB
#define STB_IMAGE_IMPLEMENTATION
#include <stb/stb_image.h>

#define STBIW_ZLIB_COMPRESS qm::stb::ZlibCompress
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#pragma GCC diagnostic pop

namespace {

// Sets stb's failure reason (stbi_failure_reason) for a refused stream.
char* Refuse(const char* reason)
{
    stbi__err(reason, "Corrupt PNG");
    return nullptr;
}

}

// The inflater as the PNG decoder calls it: `buffer` holds a zlib stream (a raw one when
// `parseHeader` is 0, as in the altered PNGs of some phones); the result is a block from
// qm::stb::Malloc of exactly the decoded length, or null with stb's failure reason set.
extern "C" char* stbi_zlib_decode_malloc_guesssize_headerflag(
    const char* buffer, int length, int initialSize, int* outLength, int parseHeader)
{
    if (length < 0)
        return nullptr;
    std::string_view input(buffer, static_cast<std::size_t>(length));
    if (parseHeader) {
        // The zlib header, checked as stb checks it: a multiple of 31, no preset
        // dictionary, DEFLATE.
        if (input.size() < 2)
            return Refuse("bad zlib header");
        const unsigned method = static_cast<unsigned char>(input[0]);
        const unsigned flags = static_cast<unsigned char>(input[1]);
        if ((method * 256 + flags) % 31 != 0 || (flags & 32) || (method & 15) != 8)
            return Refuse("bad zlib header");
        input.remove_prefix(2);
    }
    std::uint64_t size = 0;
    std::string error;
    const std::size_t limit = std::min<std::size_t>(qm::stb::AllocationLimit(), INT_MAX);
    if (!qm::CheckRawDeflate(input, limit, size, error))
        return Refuse("bad zlib data");
    char* out = static_cast<char*>(qm::stb::Malloc(size > 0 ? static_cast<std::size_t>(size) : 1));
    if (!out)
        return Refuse("outofmem");
    if (!qm::stb::InflateRawDeflate(input, out, static_cast<std::size_t>(size))) {
        qm::stb::Free(out);
        return Refuse("bad zlib data");
    }
    if (outLength)
        *outLength = static_cast<int>(size);
    return out;
}
