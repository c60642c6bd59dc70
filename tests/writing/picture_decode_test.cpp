// Picture decoding: files in every format made by ImageMagick decode to the pixels they were
// made from; the scanned picture is taken out of PDFs made by img2pdf and of small PDFs
// written here for what img2pdf can't make; headers that claim huge pictures, streams that
// inflate far beyond their stated size and sizes that overflow are refused without the
// memory they ask for.

#include "writing/picture_decode.h"

#include "foundation/crc32.h"
#include "foundation/deflate.h"
#include "foundation/files.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <thread>

// Every operator new of this test program is measured, so that a test can tell that a call
// allocated nothing large: the largest single request since the last ResetLargest.
namespace {
std::atomic<std::size_t> g_largestAllocation { 0 };
}

void* operator new(std::size_t size)
{
    std::size_t seen = g_largestAllocation.load(std::memory_order_relaxed);
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    return operator new(size);
}
void operator delete(void* block) noexcept
{
    std::free(block);
}
void operator delete[](void* block) noexcept
{
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept
{
    std::free(block);
}

using namespace qm;

namespace {

void ResetLargest()
{
    g_largestAllocation = 0;
}

std::size_t Largest()
{
    return g_largestAllocation.load();
}

using Pixels = std::vector<std::uint8_t>;

struct Picture {
    int width = 0;
    int height = 0;
    Pixels pixels; // RGBA
};

// A small picture with distinct colours, greys and (when `alpha`) partly transparent pixels.
Picture TestPicture(bool alpha)
{
    Picture p { 6, 4, {} };
    const std::uint8_t colours[][4] = {
        { 255, 0, 0, 255 }, { 0, 255, 0, 255 }, { 0, 0, 255, 255 }, { 255, 255, 255, 255 }, { 0, 0, 0, 255 },
        { 128, 128, 128, 255 }, { 10, 200, 90, 255 }, { 250, 120, 30, 255 }, { 60, 60, 200, 255 },
        // A clear pixel's colour is black: some encoders drop the colour of what is clear.
        { 200, 40, 160, 128 }, { 30, 90, 30, 64 }, { 0, 0, 0, 0 },
    };
    for (int i = 0; i < p.width * p.height; ++i) {
        const auto& c = colours[i % 12];
        p.pixels.insert(p.pixels.end(), { c[0], c[1], c[2], alpha ? c[3] : std::uint8_t(255) });
    }
    return p;
}

// A smooth picture, for the lossy formats.
Picture Gradient(int width, int height)
{
    Picture p { width, height, {} };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.pixels.insert(p.pixels.end(),
                { std::uint8_t(x * 255 / (width - 1)), std::uint8_t(y * 255 / (height - 1)), std::uint8_t(128), 255 });
    return p;
}

// The picture as a PAM file, which ImageMagick reads exactly.
std::string Pam(const Picture& p, bool alpha)
{
    std::string out = "P7\nWIDTH " + std::to_string(p.width) + "\nHEIGHT " + std::to_string(p.height) + "\nDEPTH "
        + (alpha ? "4" : "3") + "\nMAXVAL 255\nTUPLTYPE " + (alpha ? "RGB_ALPHA" : "RGB") + "\nENDHDR\n";
    for (std::size_t i = 0; i < p.pixels.size(); i += 4)
        out.append(reinterpret_cast<const char*>(&p.pixels[i]), alpha ? 4 : 3);
    return out;
}

std::string ReadAll(const std::filesystem::path& path)
{
    std::string bytes;
    EXPECT_TRUE(ReadFile(path, bytes)) << path;
    return bytes;
}

// Runs ImageMagick's convert with `args` between the inputs and the output; the file it wrote.
std::string Convert(const test::TempDir& dir, const std::vector<std::string>& inputs, const std::vector<std::string>& args,
    const std::string& output)
{
    std::vector<std::string> command { "convert" };
    command.insert(command.end(), inputs.begin(), inputs.end());
    command.insert(command.end(), args.begin(), args.end());
    command.push_back(output);
    const test::ToolResult result = test::RunTool(command, {}, { dir.Path(), false });
    EXPECT_EQ(result.exitCode, 0) << result.output;
    const std::string colon = output.substr(output.find(':') + 1);
    return ReadAll(dir / colon);
}

std::string WritePam(const test::TempDir& dir, const std::string& name, const Picture& p, bool alpha)
{
    EXPECT_TRUE(WriteFileAtomic(dir / name, Pam(p, alpha)));
    return name;
}

// Largest difference of any channel between two pictures of the same size.
int MaxDifference(const Pixels& a, const Pixels& b)
{
    if (a.size() != b.size())
        return 256;
    int most = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

// [SECTION] Files in every format

struct FormatCase {
    const char* output;             // convert's output name, with its format
    std::vector<std::string> args;  // convert's options
    bool alpha;                     // made from a picture with transparent pixels
    int tolerance;                  // largest difference allowed in any channel
    bool readByImageBytes;          // PNG and JPEG: DecodeImageBytes reads it too
    bool grey = false;              // made grey by convert with `args`: the pixels to expect are its own
};

TEST(PictureDecode, EveryFormatDecodesToThePixelsItWasMadeFrom)
{
    const FormatCase cases[] = {
        { "png:out.png", {}, true, 0, true },
        { "png:grey.png", { "-colorspace", "Gray" }, false, 0, true, true },
        { "bmp:out.bmp", {}, false, 0, false },
        { "gif:out.gif", {}, false, 0, false },
        { "tiff:out.tif", { "-compress", "lzw" }, false, 0, false },
        { "tiff:zip.tif", { "-compress", "zip" }, false, 0, false },
        // A scanner's black and white page: 1 bit a pixel, fax coded.
        { "tiff:fax.tif", { "-monochrome", "-compress", "group4" }, false, 0, false, true },
        { "tiff:grey.tif", { "-colorspace", "Gray", "-depth", "8" }, false, 0, false, true },
        // libtiff gives alpha premultiplied: undoing it is off by up to half a step of alpha.
        { "tiff:alpha.tif", {}, true, 2, false },
        { "webp:out.webp", { "-define", "webp:lossless=true" }, true, 0, false },
    };
    test::TempDir dir;
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.output);
        Picture source = TestPicture(c.alpha);
        const std::string input = WritePam(dir, "source.pam", source, c.alpha);
        const std::string file = Convert(dir, { input }, c.args, c.output);
        if (c.grey) {
            // ImageMagick's own grey of each colour, as raw samples.
            std::vector<std::string> args(c.args.begin(), c.args.begin() + 1 + (c.args[0] != "-monochrome"));
            args.insert(args.end(), { "-depth", "8" });
            const std::string samples = Convert(dir, { input }, args, "gray:grey.raw");
            ASSERT_EQ(samples.size(), 24u);
            source.pixels.clear();
            for (unsigned char v : samples)
                source.pixels.insert(source.pixels.end(), { v, v, v, 255 });
        }

        int width = -1, height = -1;
        Pixels pixels;
        ASSERT_TRUE(DecodePicture(file, width, height, pixels));
        EXPECT_EQ(width, source.width);
        EXPECT_EQ(height, source.height);
        EXPECT_LE(MaxDifference(pixels, source.pixels), c.tolerance);

        int imageWidth = -1, imageHeight = -1;
        Pixels imagePixels;
        EXPECT_EQ(DecodeImageBytes(file, imageWidth, imageHeight, imagePixels), c.readByImageBytes);
        if (c.readByImageBytes) {
            EXPECT_EQ(imageWidth, source.width);
            EXPECT_EQ(imagePixels, pixels);
        }
    }
}

TEST(PictureDecode, JpegDecodesCloseToItsPicture)
{
    test::TempDir dir;
    const Picture source = Gradient(64, 48);
    const std::string file = Convert(dir, { WritePam(dir, "source.pam", source, false) }, { "-quality", "95" }, "jpg:out.jpg");
    for (auto* decode : { &DecodeImageBytes, &DecodePicture }) {
        int width = 0, height = 0;
        Pixels pixels;
        ASSERT_TRUE(decode(file, width, height, pixels));
        ASSERT_EQ(width, 64);
        ASSERT_EQ(height, 48);
        EXPECT_LE(MaxDifference(pixels, source.pixels), 12);
    }
}

// A Huffman table whose 16 code counts come to more than 256 symbols: the decoder's tables
// hold 256, and the file is refused before it can write past them.
TEST(PictureDecode, JpegHuffmanTablesOfMoreThan256SymbolsAreRefused)
{
    test::TempDir dir;
    const std::string jpeg = Convert(dir, { WritePam(dir, "source.pam", Gradient(32, 24), false) }, {}, "jpg:out.jpg");
    const std::size_t table = jpeg.find("\xff\xc4");
    ASSERT_NE(table, std::string::npos);
    const std::size_t counts = table + 5; // after the marker, the length and the table's class and number
    int symbols = 0;
    for (int i = 0; i < 16; ++i)
        symbols += static_cast<unsigned char>(jpeg[counts + i]);
    struct Case {
        int added; // to the count of the longest codes
        bool decodes;
    } cases[] = { { 0, true }, { 257 - symbols, false }, { 255 - static_cast<unsigned char>(jpeg[counts + 15]), false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.added);
        std::string altered = jpeg;
        altered[counts + 15] = char(static_cast<unsigned char>(altered[counts + 15]) + c.added);
        int width = 0, height = 0;
        Pixels pixels;
        EXPECT_EQ(DecodeImageBytes(altered, width, height, pixels), c.decodes);
        EXPECT_EQ(DecodePicture(altered, width, height, pixels), c.decodes);
    }
}

// An animation or a file of several pages gives its first frame or page only.
TEST(PictureDecode, FirstFrameOrPageOnly)
{
    test::TempDir dir;
    Picture first { 5, 3, {} }, second { 5, 3, {} };
    for (int i = 0; i < 15; ++i) {
        first.pixels.insert(first.pixels.end(), { 200, 30, 30, 255 });
        second.pixels.insert(second.pixels.end(), { 20, 40, 220, 255 });
    }
    const std::string a = WritePam(dir, "a.pam", first, false);
    const std::string b = WritePam(dir, "b.pam", second, false);
    for (const char* output : { "gif:anim.gif", "tiff:pages.tif", "webp:anim.webp" }) {
        SCOPED_TRACE(output);
        const std::vector<std::string> args = std::string(output).starts_with("webp")
            ? std::vector<std::string> { "-define", "webp:lossless=true" }
            : std::vector<std::string> {};
        const std::string file = Convert(dir, { a, b }, args, output);
        int width = 0, height = 0;
        Pixels pixels;
        ASSERT_TRUE(DecodePicture(file, width, height, pixels));
        EXPECT_EQ(width, 5);
        EXPECT_EQ(height, 3);
        EXPECT_LE(MaxDifference(pixels, first.pixels), 0);
    }
}

TEST(PictureDecode, WhatNoDecoderReadsFails)
{
    const std::string notPictures[] = {
        "",
        "hello, world",
        std::string("\x89PNG\r\n\x1a\n", 8),       // a PNG signature and nothing else
        std::string("II*\0\x08\0\0\0", 8),         // a TIFF header pointing at nothing
        "RIFF\x10\0\0\0WEBPVP8 ",                  // a WebP with no frame
        "BM",
        "GIF89a",
        std::string(18, '\0'),                      // stb would take this for a TGA
    };
    for (const std::string& bytes : notPictures) {
        int width = 7, height = 7;
        Pixels pixels;
        EXPECT_FALSE(DecodePicture(bytes, width, height, pixels)) << bytes.size();
        EXPECT_EQ(width, 0);
        EXPECT_EQ(height, 0);
        EXPECT_FALSE(DecodeImageBytes(bytes, width, height, pixels));
    }
}

// [SECTION] Hand-made PNG files

std::string Be32(std::uint32_t v)
{
    return { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
}

std::string Le32(std::uint32_t v)
{
    return { char(v), char(v >> 8), char(v >> 16), char(v >> 24) };
}

std::string Le16(std::uint32_t v)
{
    return { char(v), char(v >> 8) };
}

std::string Chunk(const std::string& type, const std::string& data)
{
    return Be32(std::uint32_t(data.size())) + type + data + Be32(Crc32(type + data));
}

// A PNG of `width` × `height` 8-bit grey pixels whose IDAT holds `zlib`.
std::string GreyPng(std::uint32_t width, std::uint32_t height, const std::string& zlib)
{
    const std::string header = Be32(width) + Be32(height) + std::string("\x08\x00\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", zlib) + Chunk("IEND", "");
}

// DEFLATE's bits, least significant first; Huffman codes go in most significant bit first.
class Bits {
public:
    void Put(std::uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i)
            PutBit((value >> i) & 1);
    }
    void PutCode(std::uint32_t code, int length)
    {
        for (int i = length - 1; i >= 0; --i)
            PutBit((code >> i) & 1);
    }
    // A literal or length symbol of the fixed code.
    void PutFixed(unsigned symbol)
    {
        if (symbol < 144)
            PutCode(0x30 + symbol, 8);
        else if (symbol < 256)
            PutCode(0x190 + symbol - 144, 9);
        else if (symbol < 280)
            PutCode(symbol - 256, 7);
        else
            PutCode(0xc0 + symbol - 280, 8);
    }
    std::string Bytes() const { return m_bytes; }

private:
    void PutBit(unsigned bit)
    {
        if (m_count % 8 == 0)
            m_bytes.push_back(0);
        m_bytes.back() = char(m_bytes.back() | (bit << (m_count % 8)));
        ++m_count;
    }
    std::string m_bytes;
    int m_count = 0;
};

// The bytes 0 (no filter) and 7, then a match of 3 at distance code `distanceCode`: a 4×1 grey
// row of 7s when the code is 0 (a distance of 1). The codes 30 and 31 stand for nothing.
std::string RowWithMatch(unsigned distanceCode)
{
    Bits bits;
    bits.Put(1, 1); // the last block
    bits.Put(1, 2); // fixed codes
    bits.PutFixed(0);
    bits.PutFixed(7);
    bits.PutFixed(257); // length 3
    bits.PutCode(distanceCode, 5);
    bits.PutFixed(256);
    return std::string("\x78\x01", 2) + bits.Bytes() + std::string(4, '\0');
}

TEST(PictureDecode, PngDistanceCodesThatStandForNothingAreRefused)
{
    struct Case {
        unsigned distanceCode;
        bool decodes;
    } cases[] = { { 0, true }, { 30, false }, { 31, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distanceCode);
        int width = 0, height = 0;
        Pixels pixels;
        ASSERT_EQ(DecodeImageBytes(GreyPng(4, 1, RowWithMatch(c.distanceCode)), width, height, pixels), c.decodes);
        if (c.decodes) {
            const Pixels sevens = { 7, 7, 7, 255, 7, 7, 7, 255, 7, 7, 7, 255, 7, 7, 7, 255 };
            EXPECT_EQ(pixels, sevens);
        }
    }
}

// [SECTION] Headers that claim huge pictures

// A little-endian TIFF of one grey strip whose header claims `width` × `height`.
std::string TiffClaiming(std::uint32_t width, std::uint32_t height)
{
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t count, value;
    };
    const Entry entries[] = {
        { 256, 4, 1, width }, { 257, 4, 1, height }, { 258, 3, 1, 8 }, { 259, 3, 1, 1 }, { 262, 3, 1, 1 },
        { 273, 4, 1, 8 + 2 + 9 * 12 + 4 }, { 277, 3, 1, 1 }, { 278, 4, 1, height }, { 279, 4, 1, 16 },
    };
    std::string out = std::string("II*\0", 4) + Le32(8) + Le16(9);
    for (const Entry& e : entries)
        out += Le16(e.tag) + Le16(e.type) + Le32(e.count) + Le32(e.value);
    out += Le32(0) + std::string(16, '\x80');
    return out;
}

TEST(PictureDecode, HugeClaimedSizesAreRefusedWithoutAllocating)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each claims more than 200,000,000 pixels, or a size that overflows 32 bits when multiplied.
    const Case cases[] = {
        { "png", GreyPng(20000, 20000, RowWithMatch(0)) },
        { "png overflowing", GreyPng(0x10000, 0x10000, RowWithMatch(0)) },
        { "tiff", TiffClaiming(20000, 20000) },
        { "tiff overflowing", TiffClaiming(0x10000, 0x10000) },
        // An animation's canvas (flag 2), which is all WebP reads before it would decode.
        { "webp",
            std::string("RIFF", 4) + Le32(22) + "WEBPVP8X" + Le32(10) + std::string("\x02\0\0\0", 4)
                + std::string("\xff\x3f\x00\xff\x3f\x00", 6) },
        { "bmp",
            "BM" + Le32(54 + 16) + Le32(0) + Le32(54) + Le32(40) + Le32(20000) + Le32(20000) + Le16(1) + Le16(24)
                + Le32(0) + Le32(16) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0) + std::string(16, '\0') },
        { "gif", "GIF89a" + Le16(65535) + Le16(65535) + std::string("\x00\x00\x00,", 4) + std::string(16, '\0') },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int width = 0, height = 0;
        Pixels pixels;
        ResetLargest();
        EXPECT_FALSE(DecodePicture(c.bytes, width, height, pixels));
        EXPECT_FALSE(DecodeImageBytes(c.bytes, width, height, pixels));
        EXPECT_LT(Largest(), std::size_t(1) << 20);
        EXPECT_TRUE(pixels.empty());
    }
    // Within the cap, the same hand-made TIFF is read: its one strip holds 4 × 4 grey bytes.
    int width = 0, height = 0;
    Pixels pixels;
    ASSERT_TRUE(DecodePicture(TiffClaiming(4, 4), width, height, pixels));
    EXPECT_EQ(width, 4);
    EXPECT_EQ(pixels[0], 0x80);
}

// Hostile files written by Python's standard library: each claims a picture that its bytes
// can't pay for (a canvas its one frame doesn't fill, rows that inflate a thousandfold, a
// frame whose data spells out far more than the frame), and stb would spend the whole
// claim's work and memory on it. Each is refused; the sound file beside each is decoded.
const char* const kHostilePictures = R"PY(
import struct, sys, zlib

def chunk(kind, data):
    return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))

def png(width, height, rows):
    header = struct.pack('>IIBBBBB', width, height, 8, 0, 0, 0, 0)
    return (b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', header) + chunk(b'IDAT', zlib.compress(rows, 9))
            + chunk(b'IEND', b''))

def lzw_codes(codes, size):
    # LZW codes packed least significant bit first, the code size growing as a decoder's does.
    out, bits, count, width, available = bytearray(), 0, 0, size + 1, (1 << size) + 2
    for code, adds in codes:
        bits |= code << count
        count += width
        while count >= 8:
            out.append(bits & 255)
            bits >>= 8
            count -= 8
        if code == (1 << size):
            width, available = size + 1, (1 << size) + 2
        elif adds:
            available += 1
            if available == (1 << width) and width < 12:
                width += 1
    if count:
        out.append(bits & 255)
    return bytes(out)

def gif(canvas, frame, codes, padding=0):
    data = lzw_codes(codes, 8)
    blocks = b''.join(bytes([len(data[i:i + 255])]) + data[i:i + 255] for i in range(0, len(data), 255))
    comment = b''
    left = padding
    while left > 0:
        part = min(left, 255)
        comment += bytes([part]) + b'c' * part
        left -= part
    return (b'GIF89a' + struct.pack('<HHBBB', canvas[0], canvas[1], 0xF7, 0, 0) + bytes(768)
            + (b'\x21\xfe' + comment + b'\x00' if padding else b'')
            + b',' + struct.pack('<HHHHB', 0, 0, frame[0], frame[1], 0) + b'\x08' + blocks + b'\x00;')

def frame_codes(pixels):
    # A clear code, then pixels of colour 1 one literal at a time, the table reset before it
    # fills.
    codes = []
    while pixels > 0:
        run = min(pixels, 3000)
        codes.append((256, False))
        codes += [(1, i > 0) for i in range(run)]
        pixels -= run
    return codes + [(257, False)]

def spelled(count):
    # After a clear code, colour 0 and then each new code at once: strings of 1, 2, 3, ...
    return [(256, False), (0, False)] + [(258 + i, True) for i in range(count)] + [(257, False)]

name = sys.argv[1]
folder = sys.argv[2]
files = {
    'gif canvas far beyond its one-pixel frame': gif((3000, 3000), (1, 1), frame_codes(1)),
    'gif canvas a frame short of filling, paid for by a comment':
        gif((1100, 1000), (10, 10), frame_codes(100), padding=6000),
    'gif frame whose data spells out millions of pixels': gif((100, 100), (100, 100), spelled(3700)),
    'png of blank rows, 2000 square': png(2000, 2000, bytes(2001 * 2000)),
    'png of blank rows, 4 million tall': png(1, 4000000, bytes(2 * 4000000)),
    'sound gif, the frame filling its canvas': gif((300, 200), (300, 200), frame_codes(60000)),
    'sound gif, a small frame on a small canvas': gif((1000, 1000), (10, 10), frame_codes(100)),
    'sound png, 1200 square of varied rows':
        png(1200, 1200, b''.join(b'\x00' + bytes((x * y + y) & 255 for x in range(1200)) for y in range(1200))),
}
open(folder + '/' + name, 'wb').write(files[name])
)PY";

TEST(PictureDecode, PicturesTheirBytesDontPayForAreRefused)
{
    test::TempDir dir;
    struct Case {
        const char* name;
        bool decodes;
        int width, height;
    };
    const Case cases[] = {
        { "gif canvas far beyond its one-pixel frame", false, 0, 0 },
        { "gif canvas a frame short of filling, paid for by a comment", false, 0, 0 },
        { "gif frame whose data spells out millions of pixels", false, 0, 0 },
        { "png of blank rows, 2000 square", false, 0, 0 },
        { "png of blank rows, 4 million tall", false, 0, 0 },
        { "sound gif, the frame filling its canvas", true, 300, 200 },
        { "sound gif, a small frame on a small canvas", true, 1000, 1000 },
        { "sound png, 1200 square of varied rows", true, 1200, 1200 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const test::ToolResult made = test::RunPython(kHostilePictures, { c.name, dir.Path().string() });
        ASSERT_EQ(made.exitCode, 0) << made.output;
        const std::string bytes = ReadAll(dir / c.name);
        int width = 0, height = 0;
        Pixels pixels;
        ResetLargest();
        EXPECT_EQ(DecodePicture(bytes, width, height, pixels), c.decodes);
        if (c.decodes) {
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
        } else {
            EXPECT_LT(Largest(), std::size_t(1) << 20);
        }
    }
}

// Decoding keeps nothing between calls: several threads decoding at once each get their own
// pictures, as when the picture cache and a Word template's pictures are loaded together.
TEST(PictureDecode, ThreadsDecodeAtOnce)
{
    test::TempDir dir;
    const Picture source = TestPicture(true);
    const std::string input = WritePam(dir, "source.pam", source, true);
    const std::vector<std::string> files = {
        Convert(dir, { input }, {}, "png:out.png"),
        Convert(dir, { input }, { "-define", "webp:lossless=true" }, "webp:out.webp"),
        Convert(dir, { input }, { "-alpha", "off", "-compress", "lzw" }, "tiff:out.tif"),
        Convert(dir, { input }, { "-alpha", "off" }, "gif:out.gif"),
    };
    std::vector<Pixels> expected;
    for (const std::string& file : files) {
        int width = 0, height = 0;
        expected.emplace_back();
        ASSERT_TRUE(DecodePicture(file, width, height, expected.back()));
    }
    std::atomic<int> wrong { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 20; ++round) {
                const std::size_t which = std::size_t(t + round) % files.size();
                int width = 0, height = 0;
                Pixels pixels;
                if (!DecodePicture(files[which], width, height, pixels) || pixels != expected[which])
                    ++wrong;
                // A refused file between good ones leaves nothing behind for the next.
                if (DecodePicture(TiffClaiming(20000, 20000), width, height, pixels))
                    ++wrong;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// [SECTION] Row filters

TEST(PictureDecode, UndoPngPredictorRebuildsEveryFilterType)
{
    struct Case {
        const char* name;
        int columns, colours, bits, rows;
        std::string stored;
        std::string rebuilt;
    };
    const Case cases[] = {
        { "none", 3, 1, 8, 1, std::string("\0\x01\x02\x03", 4), "\x01\x02\x03" },
        { "sub", 3, 1, 8, 1, std::string("\x01\x05\x01\xff", 4), std::string("\x05\x06\x05", 3) },
        { "sub, three bytes a pixel", 2, 3, 8, 1, std::string("\x01\x0a\x14\x1e\x01\x01\x01", 7), "\x0a\x14\x1e\x0b\x15\x1f" },
        { "up", 2, 1, 8, 2, std::string("\0\x10\x20\x02\x01\xf0", 6), std::string("\x10\x20\x11\x10", 4) },
        // Average: (left + up) / 2 rounded down; the first byte has no left.
        { "average", 2, 1, 8, 2, std::string("\0\x10\x21\x03\x01\x01", 6), std::string("\x10\x21\x09\x16", 4) },
        // Paeth: the estimate left + up - upper-left is nearest to up in both bytes.
        { "paeth", 2, 1, 8, 2, std::string("\0\x10\x30\x04\x01\x02", 6), std::string("\x10\x30\x11\x32", 4) },
        // Filter types PNG doesn't define leave the row's bytes as stored.
        { "type 7", 3, 1, 8, 2, std::string("\0\x01\x02\x03\x07\x09\x08\x07", 8), std::string("\x01\x02\x03\x09\x08\x07", 6) },
        // 1-bit rows: 10 pixels are 2 bytes; Sub works a byte at a time.
        { "1-bit sub", 10, 1, 1, 1, std::string("\x01\x0f\x01", 3), std::string("\x0f\x10", 2) },
        // Bytes after the last row are dropped.
        { "extra data", 1, 1, 8, 1, std::string("\0\x05\x09\x09", 4), "\x05" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data = c.stored;
        ASSERT_TRUE(UndoPngPredictor(data, c.columns, c.colours, c.bits, c.rows));
        EXPECT_EQ(data, c.rebuilt);
    }
}

TEST(PictureDecode, UndoPngPredictorRefusesTooLittleDataAndOverflowingSizes)
{
    struct Case {
        const char* name;
        int columns, colours, bits, rows;
        std::size_t size;
    };
    const Case cases[] = {
        { "one byte short", 4, 3, 8, 2, 2 * 13 - 1 },
        { "row bytes overflow 32 bits", INT_MAX, INT_MAX, 8, 1, 64 },
        { "rows × (row bytes + 1) overflows 32 bits", 0x10000, 4, 8, 0x4000, 64 },
        { "rows × (row bytes + 1) overflows 64 bits", INT_MAX, INT_MAX, 16, INT_MAX, 64 },
        { "negative", -1, 1, 8, 1, 64 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string data(c.size, '\x01');
        EXPECT_FALSE(UndoPngPredictor(data, c.columns, c.colours, c.bits, c.rows));
        EXPECT_EQ(data.size(), c.size);
    }
}

// [SECTION] PDFs made by img2pdf

std::string Img2Pdf(const test::TempDir& dir, const std::string& picture)
{
    const test::ToolResult result = test::RunTool({ "img2pdf", picture, "-o", "out.pdf" }, {}, { dir.Path(), true });
    EXPECT_EQ(result.exitCode, 0) << result.errors;
    return ReadAll(dir / "out.pdf");
}

TEST(PdfPicture, JpegScanComesBackAsItsOwnBytes)
{
    test::TempDir dir;
    const std::string jpeg = Convert(dir, { WritePam(dir, "s.pam", Gradient(120, 90), false) }, {}, "jpg:scan.jpg");
    const PdfPicture picture = ExtractPdfPicture(Img2Pdf(dir, "scan.jpg"));
    EXPECT_EQ(picture.error, "");
    EXPECT_EQ(picture.encoded, jpeg);
    EXPECT_EQ(picture.width, 0);
    EXPECT_TRUE(picture.pixels.empty());
    int width = 0, height = 0;
    Pixels pixels;
    EXPECT_TRUE(DecodeImageBytes(picture.encoded, width, height, pixels));
    EXPECT_EQ(width, 120);
    EXPECT_EQ(height, 90);
}

// img2pdf keeps a PNG's compressed rows with their filters (Predictor 15); each filter type
// that the PNG encoder can be told to use comes back to the same pixels.
TEST(PdfPicture, FlateScansWithRowFiltersComeBackAsPixels)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        { "grey, no filter", { "-colorspace", "Gray", "-define", "png:compression-filter=0" } },
        { "grey, sub", { "-colorspace", "Gray", "-define", "png:compression-filter=1" } },
        { "grey, up", { "-colorspace", "Gray", "-define", "png:compression-filter=2" } },
        { "grey, average", { "-colorspace", "Gray", "-define", "png:compression-filter=3" } },
        { "grey, paeth", { "-colorspace", "Gray", "-define", "png:compression-filter=4" } },
        { "grey, adaptive", { "-colorspace", "Gray" } },
        { "rgb, paeth", { "-define", "png:compression-filter=4" } },
        { "rgb, average", { "-define", "png:compression-filter=3" } },
        { "1-bit", { "-monochrome" } },
    };
    test::TempDir dir;
    Picture source = Gradient(97, 61); // odd sizes: rows that aren't whole words or bytes
    for (std::size_t i = 0; i < source.pixels.size(); i += 4)
        source.pixels[i + 2] = std::uint8_t((i / 4 * 37) % 256); // noise, so the filters matter
    const std::string input = WritePam(dir, "s.pam", source, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), { "-depth", "8" });
        if (std::string(c.name) == "1-bit")
            args = { "-monochrome" };
        const std::string png = Convert(dir, { input }, args, "png:scan.png");
        int width = 0, height = 0;
        Pixels expected;
        ASSERT_TRUE(DecodeImageBytes(png, width, height, expected));

        const PdfPicture picture = ExtractPdfPicture(Img2Pdf(dir, "scan.png"));
        EXPECT_EQ(picture.error, "");
        EXPECT_TRUE(picture.encoded.empty());
        EXPECT_EQ(picture.width, 97);
        EXPECT_EQ(picture.height, 61);
        EXPECT_EQ(picture.pixels, expected);
    }
}

// A page-sized scan, decoded and written out again as a PNG to look at.
TEST(PdfPicture, ScannedPageWrittenOutToLookAt)
{
    test::TempDir dir;
    const test::ToolResult made = test::RunTool({ "convert", "-size", "850x1100", "xc:white", "-fill", "black", "-draw",
                                                    "rectangle 80,80 770,140", "-draw", "circle 425,550 425,350", "-fill",
                                                    "gray50", "-draw", "rectangle 80,900 770,1000", "-colorspace", "Gray",
                                                    "-depth", "8", "page.png" },
        {}, { dir.Path(), false });
    ASSERT_EQ(made.exitCode, 0) << made.output;
    const PdfPicture picture = ExtractPdfPicture(Img2Pdf(dir, "page.png"));
    ASSERT_EQ(picture.error, "");
    ASSERT_EQ(picture.width, 850);
    ASSERT_EQ(picture.height, 1100);
    const auto at = [&](int x, int y) { return picture.pixels[(std::size_t(y) * 850 + x) * 4]; };
    EXPECT_EQ(at(10, 10), 255);
    EXPECT_EQ(at(100, 100), 0);
    EXPECT_EQ(at(425, 550), 0);
    EXPECT_NEAR(at(400, 950), 127, 2);
    const std::filesystem::path shots = std::filesystem::path(QM_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(shots);
    EXPECT_TRUE(stbi_write_png((shots / "pdf_scanned_page.png").c_str(), 850, 1100, 4, picture.pixels.data(), 850 * 4));
}

// [SECTION] PDFs written by hand

// One image object: its dictionary entries (without << >>) and its stream's bytes.
std::string ImageObject(int number, const std::string& entries, const std::string& data, bool length = true)
{
    return std::to_string(number) + " 0 obj\n<< /Type /XObject /Subtype /Image " + entries
        + (length ? " /Length " + std::to_string(data.size()) : "") + " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

std::string Pdf(const std::string& objects)
{
    return "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n" + objects
        + "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
}

// zlib's own compression of the bytes, through Python.
std::string Zlib(const std::string& bytes)
{
    return test::PythonMap("zlib", "zlib.compress(data)", { bytes }).at(0);
}

Pixels Grey(std::initializer_list<int> values)
{
    Pixels out;
    for (int v : values)
        out.insert(out.end(), { std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255 });
    return out;
}

TEST(PdfPicture, SamplesOfEachKindBecomeRgba)
{
    struct Case {
        const char* name;
        std::string entries;
        std::string data;
        Pixels expected;
    };
    const Case cases[] = {
        { "grey", "/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", std::string("\x00\x80\xff", 3),
            Grey({ 0, 128, 255 }) },
        { "grey inverted", "/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]",
            std::string("\x00\x80\xff", 3), Grey({ 255, 127, 0 }) },
        { "rgb", "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", "\x01\x02\x03\xfa\xfb\xfc",
            { 1, 2, 3, 255, 250, 251, 252, 255 } },
        // (255 - C) × (255 - K) / 255, rounded down.
        { "cmyk", "/Width 2 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8",
            std::string("\x00\x00\x00\x00\x40\x80\xc0\x33", 8), { 255, 255, 255, 255, 152, 101, 50, 255 } },
        // No colour space named: the components come from the data's size.
        { "components from the size", "/Width 2 /Height 2 /ColorSpace 5 0 R",
            "\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c",
            { 1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255 } },
        // 1 bit: 1 is white; the rows start on a byte each.
        { "1-bit", "/Width 10 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1",
            std::string("\xa0\x40\x00\xc0", 4), Grey({ 255, 0, 255, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255 }) },
        { "1-bit inverted", "/Width 10 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 1 /Decode[1 0]",
            std::string("\xa0\x40\x00\xc0", 4),
            Grey({ 0, 255, 0, 255, 255, 255, 255, 255, 255, 0, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0 }) },
        { "flate", "/Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
            Zlib(std::string("\x05\x06\x07", 3)), Grey({ 5, 6, 7 }) },
        // A predictor whose /Columns differ from the width: the rows are the columns' width.
        { "flate with predictor",
            "/Width 2 /Height 2 /ColorSpace /DeviceGray /Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 2 >>",
            Zlib(std::string("\x02\x10\x20\x02\x01\x01", 6)), Grey({ 16, 32, 17, 33 }) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PdfPicture picture = ExtractPdfPicture(Pdf(ImageObject(3, c.entries, c.data)));
        EXPECT_EQ(picture.error, "");
        EXPECT_TRUE(picture.encoded.empty());
        EXPECT_EQ(picture.width * picture.height * 4, int(c.expected.size()));
        EXPECT_EQ(picture.pixels, c.expected);
    }
}

const std::string kNoPicture = "No scanned picture was found in that PDF (only scans can be read, not typed text or drawings).";
const std::string kFax
    = "The PDF's picture is in a format this program can't read (fax or JPEG 2000): save the scan as PNG or JPEG instead.";

TEST(PdfPicture, ErrorsForTheUser)
{
    struct Case {
        const char* name;
        std::string file;
        std::string error;
    };
    const std::string text = "3 0 obj\n<< /Length 44 >>\nstream\nBT /F1 12 Tf 72 712 Td (A letter home) Tj ET\nendstream\nendobj\n";
    const Case cases[] = {
        { "four bytes", "%PDF", "That isn't a PDF file." },
        { "empty", "", "That isn't a PDF file." },
        { "another file", "\x89PNG\r\n\x1a\n", "That isn't a PDF file." },
        { "text only", Pdf(text), kNoPicture },
        { "fax", Pdf(ImageObject(3, "/Width 8 /Height 8 /BitsPerComponent 1 /Filter /CCITTFaxDecode", "\x26\xa0")), kFax },
        { "jbig2", Pdf(ImageObject(3, "/Width 8 /Height 8 /BitsPerComponent 1 /Filter /JBIG2Decode", "xx")), kFax },
        { "jpeg 2000", Pdf(ImageObject(3, "/Width 8 /Height 8 /Filter /JPXDecode", "xx")), kFax },
        // A stencil mask is no picture; nor is an image of another filter or too little data.
        { "image mask", Pdf(ImageObject(3, "/Width 1 /Height 1 /ImageMask true /BitsPerComponent 1", "\x80")), kNoPicture },
        { "other filter", Pdf(ImageObject(3, "/Width 2 /Height 1 /ColorSpace /DeviceGray /Filter /LZWDecode", "ab")),
            kNoPicture },
        { "too little data", Pdf(ImageObject(3, "/Width 4 /Height 1 /ColorSpace /DeviceRGB", "abc")), kNoPicture },
        { "16 bits", Pdf(ImageObject(3, "/Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 16", "ab")),
            kNoPicture },
        { "no width", Pdf(ImageObject(3, "/Height 1 /ColorSpace /DeviceGray", "a")), kNoPicture },
        { "no endstream", Pdf("3 0 obj\n<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray >>\nstream\nA"),
            kNoPicture },
        { "damaged flate", Pdf(ImageObject(3, "/Width 2 /Height 1 /ColorSpace /DeviceGray /Filter /FlateDecode", "x\x9c\xff\xff")),
            kNoPicture },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PdfPicture picture = ExtractPdfPicture(c.file);
        EXPECT_EQ(picture.error, c.error);
        EXPECT_TRUE(picture.encoded.empty());
        EXPECT_TRUE(picture.pixels.empty());
        EXPECT_EQ(picture.width, 0);
    }
}

TEST(PdfPicture, TheLargestImageWinsWhateverTheOrder)
{
    const std::string logo = ImageObject(3, "/Width 2 /Height 1 /ColorSpace /DeviceGray", "\x10\x20");
    const std::string page = ImageObject(4, "/Width 3 /Height 2 /ColorSpace /DeviceGray", "\x01\x02\x03\x04\x05\x06");
    const std::string jpegPage = ImageObject(5, "/Width 3 /Height 2 /Filter /DCTDecode", "\xff\xd8\xff-jpeg");
    for (const std::string& file : { Pdf(logo + page), Pdf(page + logo) }) {
        const PdfPicture picture = ExtractPdfPicture(file);
        EXPECT_EQ(picture.width, 3);
        EXPECT_EQ(picture.pixels, Grey({ 1, 2, 3, 4, 5, 6 }));
    }
    // JPEG after raw samples, and raw samples after JPEG: the larger one's outcome alone.
    PdfPicture picture = ExtractPdfPicture(Pdf(logo + jpegPage));
    EXPECT_EQ(picture.encoded, "\xff\xd8\xff-jpeg");
    EXPECT_TRUE(picture.pixels.empty());
    EXPECT_EQ(picture.width, 0);
    const std::string jpegLogo = ImageObject(6, "/Width 2 /Height 1 /Filter /DCTDecode", "logo");
    picture = ExtractPdfPicture(Pdf(jpegLogo + page));
    EXPECT_TRUE(picture.encoded.empty());
    EXPECT_EQ(picture.width, 3);
    // A tie keeps the earlier image; a damaged larger one leaves the smaller in place.
    const std::string samePage = ImageObject(7, "/Width 2 /Height 3 /ColorSpace /DeviceGray", "\x09\x09\x09\x09\x09\x09");
    picture = ExtractPdfPicture(Pdf(page + samePage));
    EXPECT_EQ(picture.width, 3);
    const std::string damaged = ImageObject(8, "/Width 30 /Height 20 /ColorSpace /DeviceGray", "short");
    picture = ExtractPdfPicture(Pdf(logo + damaged));
    EXPECT_EQ(picture.pixels, Grey({ 16, 32 }));
    // A fax image larger than the JPEG found doesn't undo it.
    const std::string fax = ImageObject(9, "/Width 80 /Height 80 /Filter /CCITTFaxDecode", "fax");
    picture = ExtractPdfPicture(Pdf(jpegPage + fax));
    EXPECT_EQ(picture.error, "");
    EXPECT_EQ(picture.encoded, "\xff\xd8\xff-jpeg");
}

TEST(PdfPicture, StreamEnds)
{
    // An indirect /Length is no length: the data ends at endstream, less the line end.
    const std::string indirect = "3 0 obj\n<< /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /Filter /DCTDecode "
                                 "/Length 9 0 R >>\nstream\r\nJPEG\r\n\r\nendstream\nendobj\n9 0 obj 4 endobj\n";
    EXPECT_EQ(ExtractPdfPicture(Pdf(indirect)).encoded, "JPEG");
    // A stated length is taken as it is, even when the bytes run on to endstream.
    const std::string stated = "3 0 obj\n<< /Subtype /Image /Width 2 /Height 1 /Filter /DCTDecode /Length 3 >>\nstream\nJPEG\nendstream\nendobj\n";
    EXPECT_EQ(ExtractPdfPicture(Pdf(stated)).encoded, "JPE");
    // A length past the end of the file falls back to endstream.
    const std::string beyond = "3 0 obj\n<< /Subtype /Image /Width 2 /Height 1 /Filter /DCTDecode /Length 99999 >>\nstream\nJPEG\nendstream\nendobj\n";
    EXPECT_EQ(ExtractPdfPicture(Pdf(beyond)).encoded, "JPEG");
    // The keyword's line end may be CR LF or LF; a bare CR is dropped too.
    const std::string crOnly = "3 0 obj\n<< /Subtype /Image /Width 2 /Height 1 /Filter /DCTDecode >>\nstream\rJPEG\rendstream\nendobj\n";
    EXPECT_EQ(ExtractPdfPicture(Pdf(crOnly)).encoded, "JPEG");
}

// [SECTION] Sizes and streams from outside

// Sizes whose products overflow 32 bits: width × height × components wraps to a small number,
// which would pass the check for enough data and read past the end of it.
TEST(PdfPicture, SizesThatOverflowAreRefused)
{
    const std::string entries[] = {
        "/Width 65536 /Height 65536 /ColorSpace /DeviceGray",        // 2^32 pixels: 0 in 32 bits
        "/Width 32768 /Height 32768 /ColorSpace /DeviceCMYK",         // 2^32 bytes
        "/Width 4294967297 /Height 1 /ColorSpace /DeviceGray",        // a width of 1 in 32 bits
        "/Width 99999999999999999999999 /Height 1 /ColorSpace /DeviceGray",
        "/Width 1 /Height 1 /ColorSpace /DeviceGray /Filter /FlateDecode /Predictor 15 /Columns 2147483647 /Colors 2147483647",
        "/Width 20000 /Height 10001 /ColorSpace /DeviceGray /BitsPerComponent 1", // 200,020,000 pixels
    };
    for (const std::string& e : entries) {
        SCOPED_TRACE(e);
        ResetLargest();
        const PdfPicture picture = ExtractPdfPicture(Pdf(ImageObject(3, e, Zlib(std::string(64, '\x7f')))));
        EXPECT_EQ(picture.error, kNoPicture);
        EXPECT_LT(Largest(), std::size_t(1) << 20);
    }
}

// A few kilobytes that inflate to 50 MB, for a 1×1 picture: inflating stops at the one byte
// the dictionary implies.
TEST(PdfPicture, FlateStreamsInflateNoFurtherThanTheirPictureNeeds)
{
    const std::string bomb = test::PythonMap("zlib", "zlib.compress(bytes(50000000), 9)", { "" }).at(0);
    ASSERT_LT(bomb.size(), 100'000u);
    const std::string entries[] = {
        "/Width 1 /Height 1 /ColorSpace /DeviceGray /Filter /FlateDecode",
        "/Width 1 /Height 1 /Filter /FlateDecode",
        "/Width 1 /Height 1 /ColorSpace /DeviceGray /Filter /FlateDecode /DecodeParms << /Predictor 15 >>",
        "/Width 1 /Height 1 /BitsPerComponent 1 /ColorSpace /DeviceGray /Filter /FlateDecode",
    };
    for (const std::string& e : entries) {
        SCOPED_TRACE(e);
        ResetLargest();
        const PdfPicture picture = ExtractPdfPicture(Pdf(ImageObject(3, e, bomb)));
        EXPECT_EQ(picture.error, kNoPicture);
        EXPECT_LT(Largest(), bomb.size() * 4 + (std::size_t(1) << 20));
    }
}

// A file made of one object header and the word stream nearly two million times: the walk
// through it stays linear (each "stream" once, no search going back over the file), where
// searching each one's dictionary text back to the header would take the square of that.
TEST(PdfPicture, ManyStreamKeywordsAreWalkedOnce)
{
    std::string file = "%PDF-1.4\n1 0 obj << /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray >>\n";
    file.reserve(12'100'000);
    while (file.size() < 12'000'000)
        file += "stream ";
    const PdfPicture picture = ExtractPdfPicture(file);
    EXPECT_EQ(picture.error, kNoPicture);
    // An image whose data holds the word as often: it is found, and what follows is its data.
    std::string image = "%PDF-1.4\n3 0 obj\n<< /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /Length 1 "
                        ">>\nstream\n\x42";
    while (image.size() < 12'000'000)
        image += " stream";
    image += "\nendstream\nendobj\n";
    EXPECT_EQ(ExtractPdfPicture(image).pixels, Grey({ 0x42 }));
}

}
