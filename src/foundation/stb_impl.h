#pragma once
// The two translation units that compile stb_image and stb_image_write, and the bound on
// what their decoders may allocate. stb_impl.cpp compiles the picture decoders and encoders
// without stb's zlib inflater; stb_zlib.cpp compiles that inflater alone, for
// InflateRawDeflate. The picture decoders reach it only through the checked entry point in
// stb_impl.cpp, so PNG data is walked through by qm::CheckRawDeflate (deflate.h) first, as
// raw DEFLATE is. Code that calls stb includes the stb headers themselves
// (<stb/stb_image.h>, <stb/stb_image_write.h>) without the implementation macros.

#include <cstddef>
#include <string>
#include <string_view>

// stb_image_write's zlib compressor (a zlib stream: 2-byte header, DEFLATE data, Adler-32),
// which its header declares only inside the implementation.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int dataLength, int* outLength, int quality);

namespace qm::stb {

// While one lives, every allocation that stb makes on this thread (a picture's pixels, the
// PNG decoder's buffers) fails when it asks for more than `limit` bytes, and stb reports the
// failure as it does any lack of memory. Limits nest: the previous one comes back when this
// one ends.
class ScopedAllocationLimit {
public:
    explicit ScopedAllocationLimit(std::size_t limit);
    ~ScopedAllocationLimit();
    ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
    ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;

private:
    std::size_t m_previous;
};

// The limit in force on this thread (SIZE_MAX when there is none).
[[nodiscard]] std::size_t AllocationLimit();

// While one lives, every allocation that stb makes on this thread comes from a scratch arena
// of this thread's that is emptied when the last one ends; freeing inside it costs nothing.
// For stb_image_write's zlib compressor, which makes thousands of small hash-chain and output
// allocations in each call. What the arena hands out isn't zero-filled: only for stb code
// that reads back nothing it didn't write (the compressor), never for a decoder. Nothing
// allocated inside may be used or freed once it has ended: copy the result out first. The
// allocation limit still applies.
class ScopedScratchArena {
public:
    ScopedScratchArena();
    ~ScopedScratchArena();
    ScopedScratchArena(const ScopedScratchArena&) = delete;
    ScopedScratchArena& operator=(const ScopedScratchArena&) = delete;
};

// Inflates raw DEFLATE data (no zlib header) with stb_image's decoder into `out`, which has
// room for exactly `size` bytes; true when the stream ended within `input` having decoded
// exactly that many. Only for streams that qm::CheckRawDeflate has found sound and `size`
// long: stb's decoder alone takes distance codes 30 and 31 as a distance of 0 and copies
// bytes the buffer never had written. The input is given trailing padding, since stb
// rejects some streams whose last codes sit in the final bits of the input.
[[nodiscard]] bool InflateRawDeflate(std::string_view input, char* out, std::size_t size);

// False for a JPEG that stb's decoder must not be given: one whose Huffman tables count more
// than the 256 symbols stb's arrays hold (stb writes past them). Every caller that hands stb
// bytes from outside checks them here first. True for anything that isn't a JPEG.
[[nodiscard]] bool JpegHuffmanTablesFit(std::string_view bytes);

// stb's allocation functions (the STBI_MALLOC family points here). What they hand out is
// zero-filled, the grown part of a block too, so that no decoder can pass on bytes that an
// earlier owner of the memory left there.
void* Malloc(std::size_t size);
void* ReallocSized(void* block, std::size_t oldSize, std::size_t newSize);
void Free(void* block);

}
