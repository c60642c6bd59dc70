// The quick PNG writer: signature, IHDR, one IDAT, IEND. The rows are filtered and encoded in
// bands, each band on a thread of its own, as DEFLATE blocks of fixed Huffman codes holding
// literals and runs of the byte before, and the bands' pieces joined into one zlib stream
// (every piece ends on a byte boundary with an empty stored block; the last band then adds the
// final block), their Adler-32 sums combined. A page, mostly blank, takes a fraction of the
// time a compressor that looks for matches would, for a somewhat larger file.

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

// The raw DEFLATE bits of a band, least significant first.
struct BitWriter {
    std::string& out;
    std::uint64_t bits = 0;
    int count = 0;

    void Put(std::uint32_t value, int length)
    {
        bits |= std::uint64_t(value) << count;
        count += length;
        while (count >= 8) {
            out.push_back(char(bits & 0xFF));
            bits >>= 8;
            count -= 8;
        }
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

// The fixed Huffman codes (RFC 1951, 3.2.6) of the literal/length symbols, bits reversed so
// that they go out least significant first.
struct FixedCodes {
    std::uint16_t code[288];
    std::uint8_t length[288];

    FixedCodes()
    {
        for (unsigned symbol = 0; symbol < 288; ++symbol) {
            unsigned value = 0;
            int bits = 0;
            if (symbol < 144) {
                value = 0x30 + symbol;
                bits = 8;
            } else if (symbol < 256) {
                value = 0x190 + symbol - 144;
                bits = 9;
            } else if (symbol < 280) {
                value = symbol - 256;
                bits = 7;
            } else {
                value = 0xC0 + symbol - 280;
                bits = 8;
            }
            unsigned reversed = 0;
            for (int i = 0; i < bits; ++i)
                reversed |= ((value >> i) & 1u) << (bits - 1 - i);
            code[symbol] = std::uint16_t(reversed);
            length[symbol] = std::uint8_t(bits);
        }
    }
};

const FixedCodes& Codes()
{
    static const FixedCodes codes;
    return codes;
}

void PutSymbol(BitWriter& w, unsigned symbol)
{
    const FixedCodes& codes = Codes();
    w.Put(codes.code[symbol], codes.length[symbol]);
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
    PutSymbol(w, 257 + code);
    if (kExtra[code] > 0)
        w.Put(length - kBase[code], kExtra[code]);
    w.Put(0, 5); // distance code 0 (distance 1), five zero bits either way round
}

// `count` more copies of the byte before (any count): runs of up to 258, literals for what a
// run can't take.
void PutRepeats(BitWriter& w, size_t count, unsigned byte)
{
    while (count > 0) {
        if (count < 3) {
            PutSymbol(w, byte);
            --count;
            continue;
        }
        // A remainder of 1 or 2 after a full run is kept long enough for one more.
        unsigned length = unsigned(std::min<size_t>(count, 258));
        if (count > 258 && count - 258 < 3)
            length = unsigned(count - 3);
        PutRun(w, length);
        count -= length;
    }
}

// Bytes as literals and runs of a repeated byte (the previous byte of the band, when
// `havePrevious`), as zlib's run-only matching does, with the fixed codes.
void PutBytes(BitWriter& w, const unsigned char* bytes, size_t size, bool& havePrevious, unsigned& previous)
{
    size_t i = 0;
    while (i < size) {
        if (havePrevious && bytes[i] == previous) {
            size_t run = 1;
            while (i + run < size && bytes[i + run] == previous)
                ++run;
            if (run >= 3) {
                PutRepeats(w, run, previous);
                i += run;
                continue;
            }
        }
        PutSymbol(w, bytes[i]);
        previous = bytes[i];
        havePrevious = true;
        ++i;
    }
}

// One band of rows: filtered (PNG filter 2, "Up", the picture's first row unfiltered) and
// written as one block of fixed Huffman codes, literals and runs of the byte before: filtered
// rows of a page are mostly runs of zeros (a row the same as the one above is all zeros), and
// this costs a fraction of what a compressor that looks for matches does. The band starts
// without a previous byte, so no run reaches back into the band before.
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
        const size_t rowBytes = stride + 1;
        length = (end - first) * rowBytes;
        adler = adler32(0, nullptr, 0);
        deflated.reserve(length / 16 + 64);
        BitWriter w { deflated };
        w.Put(0, 1); // not the last block
        w.Put(1, 2); // fixed Huffman codes
        bool havePrevious = false;
        unsigned previous = 0;
        std::string row(rowBytes, '\0');
        unsigned char* to = reinterpret_cast<unsigned char*>(row.data());
        // The sum of a row the same as the one above.
        std::string blank(rowBytes, '\0');
        blank[0] = 2;
        const uLong blankAdler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(blank.data()),
            uInt(rowBytes));
        for (size_t y = first; y < end; ++y) {
            const unsigned char* now = pixels + y * stride;
            if (y > 0 && std::memcmp(now, now - stride, stride) == 0) {
                adler = adler32_combine(adler, blankAdler, z_off_t(rowBytes));
                unsigned char two = 2;
                PutBytes(w, &two, 1, havePrevious, previous);
                unsigned char zero = 0;
                PutBytes(w, &zero, 1, havePrevious, previous);
                PutRepeats(w, stride - 1, 0);
                continue;
            }
            if (y == 0) {
                to[0] = 0;
                std::memcpy(to + 1, now, stride);
            } else {
                const unsigned char* above = now - stride;
                to[0] = 2;
                for (size_t x = 0; x < stride; ++x)
                    to[1 + x] = (unsigned char)(now[x] - above[x]);
            }
            adler = adler32(adler, to, uInt(rowBytes));
            PutBytes(w, to, rowBytes, havePrevious, previous);
        }
        PutSymbol(w, 256); // end of block
        w.Align();
        // The last band ends the stream with an empty last block of fixed codes.
        if (last) {
            w.Put(1, 1);
            w.Put(1, 2);
            PutSymbol(w, 256);
            if (w.count > 0)
                w.Put(0, 8 - w.count);
        }
        ok = true;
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
