// The quick PNG writer: signature, IHDR, one IDAT, IEND. The rows are filtered and deflated in
// bands, each band on a thread of its own, and the bands' raw DEFLATE pieces joined into one
// zlib stream (each but the last ends on a byte boundary with an empty stored block, as a sync
// flush leaves it), their Adler-32 sums combined: a picture of a page takes a fraction of the
// time one compressor would.

#include "foundation/png_writer.h"

#include "foundation/crc32.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

namespace qm {

namespace {

// Below this many rows a band isn't worth a thread.
constexpr size_t kLeastRowsPerBand = 64;
constexpr size_t kMostBands = 4;

void PutBigEndian(std::string& out, std::uint32_t value)
{
    out.push_back(char(value >> 24));
    out.push_back(char(value >> 16));
    out.push_back(char(value >> 8));
    out.push_back(char(value));
}

void PutChunk(std::string& out, const char* kind, std::string_view data)
{
    PutBigEndian(out, std::uint32_t(data.size()));
    const size_t start = out.size();
    out.append(kind, 4);
    out.append(data);
    PutBigEndian(out, Crc32(std::string_view(out).substr(start)));
}

// One band of rows: filtered (PNG filter 2, "Up", the picture's first row unfiltered; a row
// the same as the one above, as most of a page's are, is all zeros), then deflated raw at
// zlib's fastest level matching runs only (filtered rows are mostly runs of zeros, and
// looking further back costs far more time than it saves bytes).
struct Band {
    size_t first = 0;  // rows [first, end)
    size_t end = 0;
    bool last = false; // the band that ends the stream
    std::string deflated;
    uLong adler = 0;   // of the band's filtered bytes
    size_t length = 0; // how many filtered bytes
    bool ok = false;

    void Make(const unsigned char* pixels, size_t stride)
    {
        std::string filtered((end - first) * (stride + 1), '\0');
        for (size_t y = first; y < end; ++y) {
            unsigned char* row = reinterpret_cast<unsigned char*>(filtered.data()) + (y - first) * (stride + 1);
            const unsigned char* now = pixels + y * stride;
            if (y == 0) {
                std::memcpy(row + 1, now, stride);
                continue;
            }
            const unsigned char* above = now - stride;
            row[0] = 2;
            if (std::memcmp(now, above, stride) == 0)
                continue;
            for (size_t x = 0; x < stride; ++x)
                row[1 + x] = (unsigned char)(now[x] - above[x]);
        }
        length = filtered.size();
        adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(filtered.data()), uInt(length));

        z_stream z {};
        if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK)
            return;
        deflated.resize(deflateBound(&z, uLong(length)) + 16);
        z.next_in = reinterpret_cast<Bytef*>(filtered.data());
        z.avail_in = uInt(length);
        z.next_out = reinterpret_cast<Bytef*>(deflated.data());
        z.avail_out = uInt(deflated.size());
        const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        ok = last ? result == Z_STREAM_END : result == Z_OK && z.avail_in == 0;
        deflated.resize(z.total_out);
        deflateEnd(&z);
    }
};

}

bool WritePngRgb(int width, int height, std::string_view pixels, std::string& png)
{
    png.clear();
    if (width < 1 || height < 1 || pixels.size() != size_t(width) * size_t(height) * 3)
        return false;
    const size_t stride = size_t(width) * 3;
    const size_t rows = size_t(height);
    const unsigned char* data = reinterpret_cast<const unsigned char*>(pixels.data());

    // The bands, the first made on this thread.
    const size_t count = std::clamp<size_t>(rows / kLeastRowsPerBand, 1, kMostBands);
    std::vector<Band> bands(count);
    for (size_t i = 0; i < count; ++i) {
        bands[i].first = rows * i / count;
        bands[i].end = rows * (i + 1) / count;
        bands[i].last = i + 1 == count;
    }
    std::vector<std::thread> workers;
    for (size_t i = 1; i < count; ++i) {
        try {
            workers.emplace_back([&bands, i, data, stride] { bands[i].Make(data, stride); });
        } catch (const std::system_error&) {
            // No thread to be had: this thread makes the band itself.
            bands[i].Make(data, stride);
        }
    }
    bands[0].Make(data, stride);
    for (std::thread& worker : workers)
        worker.join();

    // One zlib stream: the header (deflate, 32 KB window, fastest), the pieces, the sum.
    std::string stream = "\x78\x01";
    uLong adler = adler32(0, nullptr, 0);
    for (const Band& band : bands) {
        if (!band.ok)
            return false;
        stream += band.deflated;
        adler = adler32_combine(adler, band.adler, z_off_t(band.length));
    }
    PutBigEndian(stream, std::uint32_t(adler));

    std::string header;
    PutBigEndian(header, std::uint32_t(width));
    PutBigEndian(header, std::uint32_t(height));
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, adaptive filters, no interlace
    png.reserve(stream.size() + 64);
    png.append("\x89PNG\r\n\x1a\n", 8);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", stream);
    PutChunk(png, "IEND", {});
    return true;
}

}
