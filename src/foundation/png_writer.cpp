// The quick PNG writer: signature, IHDR, one IDAT, IEND. The rows are filtered and deflated in
// bands, each band on a thread of its own, and the bands' raw DEFLATE pieces joined into one
// zlib stream (every piece ends on a byte boundary with an empty stored block, as a sync flush
// leaves it; the last band then adds the final block), their Adler-32 sums combined. Rows the
// same as the row above are written as runs without asking zlib: a picture of a page, mostly
// blank, takes a fraction of the time one compressor would.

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

// The raw DEFLATE bits of a band, least significant first, for the blocks written here.
struct BitWriter {
    std::string& out;
    std::uint32_t bits = 0;
    int count = 0;

    void Put(std::uint32_t value, int length)
    {
        bits |= value << count;
        count += length;
        while (count >= 8) {
            out.push_back(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
    }
    // A Huffman code goes most significant bit first.
    void PutCode(std::uint32_t code, int length)
    {
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed |= ((code >> i) & 1u) << (length - 1 - i);
        Put(reversed, length);
    }
    // An empty stored block: what follows starts on a byte boundary.
    void Align()
    {
        Put(0, 3); // not the last block, stored
        if (count > 0)
            Put(0, 8 - count);
        out.append("\x00\x00\xff\xff", 4);
    }
};

// The fixed Huffman codes (RFC 1951, 3.2.6).
void PutLiteral(BitWriter& w, unsigned value)
{
    if (value < 144)
        w.PutCode(0x30 + value, 8);
    else if (value < 256)
        w.PutCode(0x190 + value - 144, 9);
    else if (value < 280)
        w.PutCode(value - 256, 7);
    else
        w.PutCode(0xC0 + value - 280, 8);
}

// A match of `length` (3 to 258) bytes at distance 1: a run of the byte before.
void PutRun(BitWriter& w, unsigned length)
{
    static constexpr unsigned short kBase[] = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59,
        67, 83, 99, 115, 131, 163, 195, 227, 258 };
    static constexpr unsigned char kExtra[] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5,
        5, 5, 5, 0 };
    unsigned code = 28;
    while (kBase[code] > length)
        --code;
    PutLiteral(w, 257 + code);
    if (kExtra[code] > 0)
        w.Put(length - kBase[code], kExtra[code]);
    w.PutCode(0, 5); // distance code 0: distance 1
}

// `rows` rows of one filter byte 2 and `stride` zeros (rows the same as the ones above), as
// one fixed-Huffman block, then aligned.
void PutSameRows(std::string& out, size_t rows, size_t stride)
{
    BitWriter w { out };
    w.Put(0, 1); // not the last block
    w.Put(1, 2); // fixed Huffman codes
    for (size_t r = 0; r < rows; ++r) {
        PutLiteral(w, 2);
        PutLiteral(w, 0);
        size_t left = stride - 1;
        while (left > 0) {
            if (left < 3) {
                PutLiteral(w, 0);
                --left;
                continue;
            }
            // A remainder of 1 or 2 after a full match is kept long enough for one more.
            unsigned length = unsigned(std::min<size_t>(left, 258));
            if (left > 258 && left - 258 < 3)
                length = unsigned(left - 3);
            PutRun(w, length);
            left -= length;
        }
    }
    PutLiteral(w, 256); // end of block
    w.Align();
}

// Runs of fewer rows the same as the one above go to zlib with the rows around them.
constexpr size_t kLeastSameRows = 12;

// How many rows from `y` (before `end`) are the same as the row above each.
size_t SameRows(const unsigned char* pixels, size_t stride, size_t y, size_t end)
{
    size_t same = 0;
    while (y + same < end && y + same > 0
        && std::memcmp(pixels + (y + same) * stride, pixels + (y + same - 1) * stride, stride) == 0)
        ++same;
    return same;
}

// One band of rows: filtered (PNG filter 2, "Up", the picture's first row unfiltered). A run
// of rows the same as the ones above, as most of a page's are, is all zeros and written here
// as runs; the other rows are deflated by zlib at its fastest level, matching runs only
// (filtered rows are mostly runs of zeros, and looking further back costs far more time than
// it saves bytes), each stretch of them from a fresh start, since zlib's window doesn't hold
// the runs written here.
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
        z_stream z {};
        if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK)
            return;
        const size_t rowBytes = stride + 1;
        std::string filtered(rowBytes, '\0');
        adler = adler32(0, nullptr, 0);
        length = (end - first) * rowBytes;
        bool failed = false;
        size_t y = first;
        while (y < end && !failed) {
            // A long run of rows the same as above (a short one stays with zlib's rows: each
            // stretch of those costs zlib a fresh start).
            const size_t same = SameRows(pixels, stride, y, end);
            if (same >= kLeastSameRows) {
                // The sum of one such row, joined on once for each.
                filtered.assign(rowBytes, '\0');
                filtered[0] = 2;
                const uLong row = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(filtered.data()),
                    uInt(rowBytes));
                for (size_t r = 0; r < same; ++r)
                    adler = adler32_combine(adler, row, z_off_t(rowBytes));
                PutSameRows(deflated, same, stride);
                y += same;
                continue;
            }
            // Then the rows up to the next long run.
            size_t other = 0;
            while (y + other < end) {
                const size_t run = SameRows(pixels, stride, y + other, end);
                if (run >= kLeastSameRows)
                    break;
                other += std::max<size_t>(run, 1);
            }
            filtered.assign(other * rowBytes, '\0');
            for (size_t r = 0; r < other; ++r) {
                const size_t row = y + r;
                unsigned char* to = reinterpret_cast<unsigned char*>(filtered.data()) + r * rowBytes;
                const unsigned char* now = pixels + row * stride;
                if (row == 0) {
                    std::memcpy(to + 1, now, stride);
                    continue;
                }
                const unsigned char* above = now - stride;
                to[0] = 2;
                if (std::memcmp(now, above, stride) == 0)
                    continue;
                for (size_t x = 0; x < stride; ++x)
                    to[1 + x] = (unsigned char)(now[x] - above[x]);
            }
            adler = adler32(adler, reinterpret_cast<const Bytef*>(filtered.data()), uInt(filtered.size()));
            failed = deflateReset(&z) != Z_OK;
            const size_t at = deflated.size();
            deflated.resize(at + deflateBound(&z, uLong(filtered.size())) + 16);
            z.next_in = reinterpret_cast<Bytef*>(filtered.data());
            z.avail_in = uInt(filtered.size());
            z.next_out = reinterpret_cast<Bytef*>(deflated.data() + at);
            z.avail_out = uInt(deflated.size() - at);
            const int result = deflate(&z, Z_SYNC_FLUSH);
            failed = failed || result != Z_OK || z.avail_in != 0;
            deflated.resize(deflated.size() - z.avail_out);
            y += other;
        }
        deflateEnd(&z);
        // The last band ends the stream with an empty last block of fixed codes.
        if (!failed && last) {
            BitWriter w { deflated };
            w.Put(1, 1);
            w.Put(1, 2);
            PutLiteral(w, 256);
            if (w.count > 0)
                w.Put(0, 8 - w.count);
        }
        ok = !failed;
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
