// stb_image_write compiled a second time, every function static to this file and with no
// compressor handed in, so that stbi_zlib_compress is stb's own. Nothing here is visible to
// the program's stb build (src/foundation/stb_impl.cpp), which links beside it.
#include "stb_own_zlib.h"

#include <climits>
#include <cstdlib>

#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace qm::bench {

std::size_t StbOwnZlibLength(const unsigned char* data, std::size_t size, int quality)
{
    if (size > std::size_t(INT_MAX))
        return 0;
    int length = 0;
    unsigned char* stream = stbi_zlib_compress(const_cast<unsigned char*>(data), int(size), &length, quality);
    if (stream == nullptr)
        return 0;
    STBIW_FREE(stream);
    return std::size_t(length);
}

}
