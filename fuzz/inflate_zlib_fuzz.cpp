// Inflates any bytes as raw DEFLATE with the program's inflater and with zlib's, which must
// agree: both refuse, or both give the same bytes. With the length zlib found stated, the
// program's inflater must give them again, and refuse the length one off either way; the
// PNG decoder's way into stb's inflater, behind the stream walk (a raw stream, as some phones'
// PNGs hold), must agree too.
#include "foundation/deflate.h"

#include <stb_image.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// zlib's raw inflate (window bits -15) of the whole input; false unless it reaches the end
// of the last block. Bytes after it are left alone, as by the program's inflater.
bool ZlibInflateRaw(std::string_view input, std::string& out)
{
    z_stream z {};
    if (inflateInit2(&z, -15) != Z_OK)
        std::abort();
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    z.avail_in = static_cast<uInt>(input.size());
    int result = Z_OK;
    char buffer[16384];
    while (result == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        result = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
        // DEFLATE expands by at most 1032 to 1, so this only stops a broken zlib.
        if (out.size() > qm::kMaxInflatedSize)
            std::abort();
    }
    inflateEnd(&z);
    return result == Z_STREAM_END;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string theirs;
    const bool zlibInflated = ZlibInflateRaw(input, theirs);

    std::string ours = "kept";
    const bool inflated = qm::InflateRaw(input, 0, ours);
    if (inflated != zlibInflated)
        std::abort();
    if (!inflated && ours != "kept")
        std::abort();
    if (inflated && ours != theirs)
        std::abort();

    std::uint64_t walked = 0;
    std::string error;
    const bool sound = qm::CheckRawDeflate(input, qm::kMaxInflatedSize, walked, error);
    if (sound != zlibInflated || (sound && walked != theirs.size()) || (!sound && error.empty()))
        std::abort();

    if (zlibInflated && !theirs.empty()) {
        const auto length = static_cast<std::uint32_t>(theirs.size());
        std::string stated;
        if (!qm::InflateRaw(input, length, stated) || stated != theirs)
            std::abort();
        if (qm::InflateRaw(input, length + 1, stated))
            std::abort();
        if (length > 1 && qm::InflateRaw(input, length - 1, stated))
            std::abort();
    }

    int pngLength = 0;
    char* png = stbi_zlib_decode_malloc_guesssize_headerflag(input.data(), static_cast<int>(input.size()), 1, &pngLength, 0);
    if ((png != nullptr) != zlibInflated)
        std::abort();
    if (png && std::string_view(png, static_cast<std::size_t>(pngLength)) != theirs)
        std::abort();
    stbi_image_free(png);
    return 0;
}
