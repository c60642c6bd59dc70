#pragma once
// The one translation unit that compiles stb_image and stb_image_write (stb_impl.cpp), and
// the bound on what their decoders may allocate. Code that calls stb includes the stb
// headers themselves (<stb/stb_image.h>, <stb/stb_image_write.h>) without the
// implementation macros.

#include <cstddef>
#include <string>
#include <string_view>

// stb_image_write's zlib compressor (a zlib stream: 2-byte header, DEFLATE data, Adler-32),
// which its header declares only inside the implementation.
extern "C" unsigned char* stbi_zlib_compress(unsigned char* data, int dataLength, int* outLength, int quality);

namespace qm::stb {

// While one lives, every allocation that stb makes on this thread (the zlib decoder's
// growing output buffer, a picture's pixels) fails when it asks for more than `limit`
// bytes, and stb reports the failure as it does any lack of memory. Limits nest: the
// previous one comes back when this one ends.
class ScopedAllocationLimit {
public:
    explicit ScopedAllocationLimit(std::size_t limit);
    ~ScopedAllocationLimit();
    ScopedAllocationLimit(const ScopedAllocationLimit&) = delete;
    ScopedAllocationLimit& operator=(const ScopedAllocationLimit&) = delete;

private:
    std::size_t m_previous;
};

// Inflates raw DEFLATE data (no zlib header) with stb_image's decoder into a buffer of
// `firstSize` bytes that grows (doubling) only when `grow` is set. Succeeds only when the
// stream ends within `input`: stb's own entry points reject some streams whose last codes
// sit in the final bits of the input, and read zeros past the end of others, so the input
// is given trailing padding and what the decoder consumed is checked afterwards.
[[nodiscard]] bool InflateRawDeflate(std::string_view input, std::size_t firstSize, bool grow, std::string& out);

// stb's allocation functions (the STBI_MALLOC family points here).
void* Malloc(std::size_t size);
void* Realloc(void* block, std::size_t size);
void Free(void* block);

}
