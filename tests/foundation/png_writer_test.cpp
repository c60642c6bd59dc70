// The quick PNG writer against independent decoders: ffmpeg and Python's zlib read each
// picture back to the same RGB bytes (Python also checks every chunk's CRC and the stream's
// Adler-32), for sizes from one pixel up and for the kinds of rows a page has: rows that repeat
// the row above, rows of text, and rows of one colour, whose runs end at every length the
// run codes split at and, in a very wide row, run on past where the sums are reduced; and
// stretches of bytes without runs, of every length, coded or copied as they are, and between
// repeats of every length, where the file takes the most room. The same picture comes out byte
// for byte the same when several threads make pictures at once, and sizes that don't match the
// pixels make nothing. The band writer's files, given bands of any heights from a buffer that
// is written over after each, read back to the same pixels, and rows the caller marks as
// repeating the row above come out as the writer finds them itself; so do the parts of a
// picture given on threads of their own at once.
#include "foundation/png_writer.h"

#include "foundation/files.h"
#include "foundation/sha256.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qm {
namespace {

enum class Rows {
    random,   // every byte random
    page,     // white, every third row random (the rest repeat the row above)
    bands,    // rows of one grey each, the grey changing every fifth row
    strokes,  // white, with dark spans of every length from 1 up at shifting places
    speckles, // white, with spans of random bytes of every length from 1 up at shifting places
    tight,    // filtered, stretches without repeats of every length, each with repeats of every length
};

std::string Pixels(int width, int height, unsigned seed, Rows rows)
{
    std::mt19937 random(seed);
    const size_t stride = size_t(width) * 3;
    std::string pixels(stride * size_t(height), '\xff');
    for (int y = 0; y < height; ++y) {
        char* row = pixels.data() + size_t(y) * stride;
        switch (rows) {
        case Rows::random:
            for (size_t x = 0; x < stride; ++x)
                row[x] = char(random() & 0xFF);
            break;
        case Rows::page:
            if (y % 3 == 0) {
                for (size_t x = 0; x < stride; ++x)
                    row[x] = char(random() & 0xFF);
            }
            break;
        case Rows::bands:
            std::fill(row, row + stride, char(0x20 + 0x30 * (y / 5 % 4)));
            break;
        case Rows::strokes: {
            // Span lengths 1, 2, 3, ... in bytes, one after another, starting a little further
            // on in each row, so that runs start and end on every side of a 64-byte word.
            size_t x = size_t(y) * 7 % 64;
            for (size_t length = 1; x + length <= stride; length = length % 300 + 1) {
                std::fill(row + x, row + x + length, char(0x40 + length % 64));
                x += length + 3;
            }
            break;
        }
        case Rows::tight: {
            // The row above plus a pattern, so that the filtered row is the pattern: stretches
            // of 1 to 40 bytes with no byte repeating the one before, each followed by 1 to 12
            // more of its last byte, the lengths going round at different paces. Repeats too
            // short to be written as runs join the stretches around them, and the file takes
            // the most room for its bytes where a stretch just long enough to be copied meets
            // a run just long enough to be one.
            const char* above = y > 0 ? row - stride : nullptr;
            size_t x = 0;
            for (size_t k = size_t(y);; ++k) {
                const size_t length = 1 + k % 40;
                const size_t repeats = 1 + k * 7 % 12;
                if (x + length + repeats > stride)
                    break;
                for (size_t i = 0; i < length; ++i)
                    row[x + i] = char(0x10 + (k + i) % 2 * 0x40 + i % 7);
                std::fill(row + x + length, row + x + length + repeats, row[x + length - 1]);
                x += length + repeats;
            }
            for (; x < stride; ++x)
                row[x] = char(x % 2 ? 0x31 : 0x97);
            if (above) {
                for (size_t i = 0; i < stride; ++i)
                    row[i] = char(row[i] + above[i]);
            }
            break;
        }
        case Rows::speckles: {
            // Stretches of bytes with no run in them, 1, 2, 3, ... bytes long, between white
            // gaps long enough to be runs: every stretch shorter and longer than the least
            // that is copied as it is rather than coded.
            size_t x = size_t(y) * 5 % 64;
            for (size_t length = 1; x + length <= stride; length = length % 90 + 1) {
                for (size_t k = 0; k < length; ++k)
                    row[x + k] = char(k % 2 ? random() & 0xFF : 0x80 + k % 64);
                x += length + 9;
            }
            break;
        }
        }
    }
    return pixels;
}

// Python's reading of the file: every chunk's CRC checked, the IDAT stream inflated (which
// checks its Adler-32), the rows' filters undone; prints the width, height and the SHA-256
// of the pixels.
constexpr const char* kReadPng = R"(
import hashlib, struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "signature"
at, idat, header = 8, b"", None
while at < len(data):
    length, kind = struct.unpack(">I4s", data[at:at + 8])
    chunk = data[at + 8:at + 8 + length]
    assert zlib.crc32(kind + chunk) == struct.unpack(">I", data[at + 8 + length:at + 12 + length])[0], kind
    if kind == b"IHDR":
        header = struct.unpack(">IIBBBBB", chunk)
    elif kind == b"IDAT":
        idat += chunk
    at += 12 + length
    if kind == b"IEND":
        break
assert at == len(data), "bytes after IEND"
width, height, depth, colour, method, filtering, interlace = header
assert (depth, colour, method, filtering, interlace) == (8, 2, 0, 0, 0), header
raw = zlib.decompress(idat)
stride = width * 3
assert len(raw) == height * (stride + 1), "length"
out, above = bytearray(), bytes(stride)
for y in range(height):
    kind = raw[y * (stride + 1)]
    row = raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)]
    assert kind in (0, 2), kind
    if kind == 2:
        row = bytes((a + b) & 255 for a, b in zip(row, above))
    out += row
    above = row
print(width, height, hashlib.sha256(out).hexdigest())
)";

// ffmpeg and Python's own reader both read `file` back as `pixels` (RGB, `width` x `height`).
void ExpectReadBackAs(const std::filesystem::path& file, int width, int height, const std::string& pixels)
{
    test::ToolOptions options;
    options.errorsApart = true;
    test::ToolResult run = test::RunTool({ "ffmpeg", "-v", "error", "-i", file.string(), "-f", "rawvideo",
                                             "-pix_fmt", "rgb24", "-" },
        {}, options);
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_TRUE(run.errors.empty()) << run.errors;
    EXPECT_TRUE(run.output == pixels) << "ffmpeg's pixels differ";

    Sha256 digest;
    digest.Update(pixels);
    test::ToolResult read = test::RunPython(kReadPng, { file.string() });
    ASSERT_EQ(read.exitCode, 0) << read.output;
    EXPECT_EQ(read.output, std::to_string(width) + " " + std::to_string(height) + " " + digest.HexDigest() + "\n");
}

TEST(PngWriter, FfmpegAndPythonReadBackTheSamePixels)
{
    test::TempDir folder;
    struct Case {
        int width, height;
        Rows rows;
    } cases[] = {
        { 1, 1, Rows::random }, { 3, 2, Rows::random }, { 7, 9, Rows::page }, { 900, 40, Rows::page },
        { 257, 3, Rows::random }, { 300, 401, Rows::page }, { 64, 260, Rows::random }, // bands on threads
        { 5, 2100, Rows::page },      // more rows than the most bands take
        { 87, 12, Rows::bands },      // a grey row is a run of 260 after its first byte: 258 and 2
        { 173, 12, Rows::bands },     // 518: 258, 258 and 2
        { 86, 12, Rows::bands },      // 257
        { 400, 70, Rows::strokes },   // runs of every length, at every place in a word
        { 22000, 12, Rows::bands },   // a run of 65999 bytes, past where the sums are reduced
        { 500, 90, Rows::speckles },  // literals coded and copied, at every place in a word
        { 22000, 3, Rows::random },   // a stretch of 66000 literals: more than one copied block
        { 700, 60, Rows::tight },     // copied stretches between the shortest runs: the most room
    };
    unsigned seed = unsigned(test::TestSeed());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string pixels = Pixels(c.width, c.height, seed++, c.rows);
        std::string png;
        ASSERT_TRUE(WritePngRgb(c.width, c.height, pixels, png));
        const std::filesystem::path file = folder.Path() / "picture.png";
        ASSERT_TRUE(WriteFileAtomic(file, png));

        ExpectReadBackAs(file, c.width, c.height, pixels);
    }
}

TEST(PngWriter, PicturesMadeOnSeveralThreadsAtOnceComeOutAsEachAlone)
{
    // The threads that share a picture's bands serve every caller; each caller's picture must
    // still come out exactly as it does on its own.
    const unsigned seed = unsigned(test::TestSeed());
    std::vector<std::string> pictures;
    std::vector<std::string> alone;
    for (unsigned i = 0; i < 6; ++i) {
        pictures.push_back(Pixels(300 + int(i) * 11, 300, seed + i, i % 2 ? Rows::page : Rows::strokes));
        alone.emplace_back();
        ASSERT_TRUE(WritePngRgb(300 + int(i) * 11, 300, pictures.back(), alone.back()));
    }
    std::vector<int> made(pictures.size(), 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < pictures.size(); ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 4; ++round) {
                std::string png;
                if (WritePngRgb(300 + int(i) * 11, 300, pictures[i], png) && png == alone[i])
                    ++made[i];
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(made[i], 4) << "picture " << i;
}

TEST(PngWriter, SizesThatDontMatchThePixelsMakeNothing)
{
    std::string png = "left over";
    EXPECT_FALSE(WritePngRgb(2, 2, std::string(11, '\0'), png));
    EXPECT_TRUE(png.empty());
    EXPECT_FALSE(WritePngRgb(0, 5, {}, png));
    EXPECT_FALSE(WritePngRgb(-1, -1, std::string(3, '\0'), png));
}

// Bands of every height, given from one buffer that is written over after each band (as a
// page drawn band by band gives them): the file reads back to the picture's pixels.
TEST(PngBandWriter, BandsOfAnyHeightReadBackTheSamePixels)
{
    test::TempDir folder;
    struct Case {
        int width, height;
        Rows rows;
        std::vector<int> bands; // the bands' heights, the last repeated to the picture's end
    } cases[] = {
        { 1, 1, Rows::random, { 1 } },
        { 7, 9, Rows::page, { 1 } },                      // a band of every row
        { 300, 401, Rows::page, { 401 } },                // the picture in one band
        { 300, 401, Rows::page, { 32 } },                 // the last band shorter
        { 64, 260, Rows::random, { 1, 2, 31, 32, 33, 50 } },
        { 87, 40, Rows::bands, { 5, 3 } },                // bands that start at and within repeats
        { 400, 70, Rows::strokes, { 9 } },
        { 22000, 12, Rows::bands, { 4 } },                // runs past where the sums are reduced
        { 500, 90, Rows::speckles, { 7 } },
        { 22000, 3, Rows::random, { 2 } },                // literals past a copied block's most
        { 700, 60, Rows::tight, { 13 } },
    };
    unsigned seed = unsigned(test::TestSeed());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string pixels = Pixels(c.width, c.height, seed++, c.rows);
        const size_t stride = size_t(c.width) * 3;
        PngBandWriter writer(c.width, c.height);
        std::vector<unsigned char> band;
        size_t k = 0;
        for (int first = 0; first < c.height;) {
            const int count = std::min(c.bands[std::min(k++, c.bands.size() - 1)], c.height - first);
            band.assign(pixels.begin() + std::ptrdiff_t(size_t(first) * stride),
                pixels.begin() + std::ptrdiff_t(size_t(first + count) * stride));
            ASSERT_TRUE(writer.AddRows(band.data(), count));
            std::fill(band.begin(), band.end(), 0x5A);
            first += count;
        }
        std::string png;
        ASSERT_TRUE(writer.Finish(png));
        const std::filesystem::path file = folder.Path() / "picture.png";
        ASSERT_TRUE(WriteFileAtomic(file, png));

        ExpectReadBackAs(file, c.width, c.height, pixels);
    }
}

// Rows the caller marks as the same as the row above are written as such unread: the file
// comes out byte for byte as it does when the writer compares them itself, whatever the rows
// in the buffer hold; the picture's first row is read whatever its mark.
TEST(PngBandWriter, RowsMarkedTheSameAsTheRowAboveComeOutAsFound)
{
    test::TempDir folder;
    const int width = 120;
    const int height = 48;
    std::string pixels = Pixels(width, height, unsigned(test::TestSeed()), Rows::page);
    const size_t stride = size_t(width) * 3;
    // Rows 1 and 2 repeat row 0, and a run of repeats crosses the bands' edge at row 16.
    for (int y : { 1, 2, 14, 15, 16, 17 })
        std::copy_n(pixels.begin() + std::ptrdiff_t(size_t(y - 1) * stride), stride,
            pixels.begin() + std::ptrdiff_t(size_t(y) * stride));
    auto make = [&](bool marked) {
        PngBandWriter writer(width, height);
        std::vector<unsigned char> band;
        bool same[16];
        for (int first = 0; first < height; first += 16) {
            band.assign(pixels.begin() + std::ptrdiff_t(size_t(first) * stride),
                pixels.begin() + std::ptrdiff_t(size_t(first + 16) * stride));
            for (int y = 0; y < 16; ++y) {
                const int row = first + y;
                // The first row marked too, which the writer must pay no heed to.
                same[y] = row == 0 || row == 1 || row == 2 || (row >= 14 && row <= 17);
                // A marked row is never read: what the buffer holds there doesn't count.
                if (marked && row > 0 && same[y])
                    std::fill_n(band.begin() + std::ptrdiff_t(size_t(y) * stride), stride, 0x33);
            }
            EXPECT_TRUE(writer.AddRows(band.data(), 16, marked ? same : nullptr));
        }
        std::string png;
        EXPECT_TRUE(writer.Finish(png));
        return png;
    };
    const std::string found = make(false);
    const std::string marked = make(true);
    EXPECT_TRUE(marked == found) << "the marked rows' file differs";
    const std::filesystem::path file = folder.Path() / "picture.png";
    ASSERT_TRUE(WriteFileAtomic(file, marked));
    ExpectReadBackAs(file, width, height, pixels);
}

// A picture in parts, each part's rows given on a thread of its own, all at once and in any
// order, its first row's above given with them: the file reads back to the picture's pixels,
// and comes out byte for byte as the same parts given one after another on one thread, by
// AddRows across the parts' edges. Marked rows (a part's first row among them, the same as
// the last row of the part before) come out as found.
TEST(PngBandWriter, PartsGivenOnThreadsAtOnceReadBackTheSamePixels)
{
    test::TempDir folder;
    struct Case {
        int width, height, partRows;
        Rows rows;
    } cases[] = {
        { 1, 1, 1, Rows::random },
        { 7, 9, 1, Rows::page },        // a part of every row
        { 300, 401, 142, Rows::page },  // the last part shorter
        { 300, 401, 401, Rows::page },  // one part
        { 300, 401, 1000, Rows::strokes }, // one part, shorter than asked
        { 87, 40, 5, Rows::bands },     // parts that start at and within repeats
        { 500, 90, 7, Rows::speckles },
        { 22000, 12, 4, Rows::bands },  // runs past where the sums are reduced
        { 700, 60, 13, Rows::tight },
    };
    unsigned seed = unsigned(test::TestSeed());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " in parts of "
            + std::to_string(c.partRows));
        std::string pixels = Pixels(c.width, c.height, seed++, c.rows);
        const size_t stride = size_t(c.width) * 3;
        // Each part's first row the same as the row above it, and marked so.
        std::vector<bool> same(size_t(c.height), false);
        for (int y = c.partRows; y < c.height; y += c.partRows) {
            std::copy_n(pixels.begin() + std::ptrdiff_t(size_t(y - 1) * stride), stride,
                pixels.begin() + std::ptrdiff_t(size_t(y) * stride));
            same[size_t(y)] = true;
        }
        const auto* rows = reinterpret_cast<const unsigned char*>(pixels.data());

        PngBandWriter inTurn(c.width, c.height, c.partRows);
        const int parts = inTurn.Parts();
        ASSERT_EQ(parts, (c.height + c.partRows - 1) / c.partRows);
        EXPECT_EQ(inTurn.PartRow(parts), c.height);
        std::unique_ptr<bool[]> flags(new bool[size_t(c.height)]);
        std::copy(same.begin(), same.end(), flags.get());
        // Across the parts' edges: a band of 3 rows at a time.
        for (int first = 0; first < c.height; first += 3) {
            const int count = std::min(3, c.height - first);
            ASSERT_TRUE(inTurn.AddRows(rows + size_t(first) * stride, count, flags.get() + first));
        }
        std::string expected;
        ASSERT_TRUE(inTurn.Finish(expected));

        PngBandWriter writer(c.width, c.height, c.partRows);
        std::vector<std::thread> threads;
        std::vector<int> given(size_t(parts), 0);
        // From the last part to the first, each given from a copy that is written over after.
        for (int part = parts - 1; part >= 0; --part) {
            threads.emplace_back([&, part] {
                const int first = writer.PartRow(part);
                const int count = writer.PartRow(part + 1) - first;
                std::vector<unsigned char> above;
                if (first > 0)
                    above.assign(rows + size_t(first - 1) * stride, rows + size_t(first) * stride);
                std::vector<unsigned char> band(rows + size_t(first) * stride, rows + size_t(first + count) * stride);
                given[size_t(part)] = writer.AddPartRows(part, first > 0 ? above.data() : nullptr, band.data(), count,
                    flags.get() + first);
                std::fill(band.begin(), band.end(), 0x5A);
                std::fill(above.begin(), above.end(), 0x5A);
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(std::count(given.begin(), given.end(), 1), parts);
        std::string png;
        ASSERT_TRUE(writer.Finish(png));
        EXPECT_TRUE(png == expected) << "the parts given at once made another file";
        const std::filesystem::path file = folder.Path() / "picture.png";
        ASSERT_TRUE(WriteFileAtomic(file, png));
        ExpectReadBackAs(file, c.width, c.height, pixels);
    }
}

// A part's rows only with the row above its first, from its first row on, and no more than
// it has; no parts of no rows.
TEST(PngBandWriter, TakesAPartsRowsOnlyWithTheRowAbove)
{
    const std::string pixels = Pixels(5, 10, 1, Rows::random);
    const auto* rows = reinterpret_cast<const unsigned char*>(pixels.data());
    const size_t stride = 15;
    PngBandWriter writer(5, 10, 4); // rows 0-3, 4-7, 8-9
    ASSERT_EQ(writer.Parts(), 3);
    EXPECT_EQ(writer.PartRow(1), 4);
    EXPECT_EQ(writer.PartRow(2), 8);
    EXPECT_FALSE(writer.AddPartRows(1, nullptr, rows + 4 * stride, 4)); // no row above
    EXPECT_FALSE(writer.AddPartRows(3, rows, rows, 1));                  // no such part
    EXPECT_FALSE(writer.AddPartRows(-1, rows, rows, 1));
    EXPECT_FALSE(writer.AddPartRows(2, rows + 7 * stride, rows + 8 * stride, 3)); // more than it has
    EXPECT_FALSE(writer.AddPartRows(2, rows + 7 * stride, rows + 8 * stride, 0));
    EXPECT_TRUE(writer.AddPartRows(2, rows + 7 * stride, rows + 8 * stride, 1));
    EXPECT_TRUE(writer.AddPartRows(2, nullptr, rows + 9 * stride, 1)); // the rest: the row above is kept
    EXPECT_TRUE(writer.AddPartRows(0, nullptr, rows, 4));
    std::string png = "left over";
    EXPECT_FALSE(writer.Finish(png)); // part 1 missing
    EXPECT_TRUE(png.empty());

    PngBandWriter again(5, 10, 4);
    EXPECT_TRUE(again.AddPartRows(1, rows + 3 * stride, rows + 4 * stride, 4));
    EXPECT_TRUE(again.AddPartRows(2, rows + 7 * stride, rows + 8 * stride, 2));
    EXPECT_TRUE(again.AddRows(rows, 4)); // AddRows goes on with the first part not whole
    EXPECT_FALSE(again.AddRows(rows, 1));
    EXPECT_TRUE(again.Finish(png));
    PngBandWriter whole(5, 10);
    ASSERT_TRUE(whole.AddRows(rows, 10));
    std::string one;
    ASSERT_TRUE(whole.Finish(one));
    EXPECT_NE(png, one); // three pieces of stream against one
    EXPECT_EQ(whole.Parts(), 0); // finished

    PngBandWriter negative(5, 10, -1);
    EXPECT_EQ(negative.Parts(), 0);
    EXPECT_FALSE(negative.AddPartRows(0, nullptr, rows, 1));
}

// A file only once every row is given, and never rows past the picture's last.
// The writer's stream alone (a PDF image's) is its file's image data, byte for byte, in one
// part or several; a picture missing a row gives none.
TEST(PngBandWriter, TheStreamAloneIsTheFilesImageData)
{
    const int width = 64;
    const int height = 90;
    const std::string pixels = Pixels(width, height, unsigned(test::TestSeed()), Rows::page);
    const auto* rows = reinterpret_cast<const unsigned char*>(pixels.data());
    for (int partRows : { 0, 32 }) {
        SCOPED_TRACE(partRows);
        PngBandWriter toFile(width, height, partRows);
        PngBandWriter toStream(width, height, partRows);
        ASSERT_TRUE(toFile.AddRows(rows, height));
        ASSERT_TRUE(toStream.AddRows(rows, height));
        std::string png;
        std::string zlib;
        ASSERT_TRUE(toFile.Finish(png));
        ASSERT_TRUE(toStream.FinishStream(zlib));
        // The signature and IHDR, then the one IDAT chunk: its length, its kind, its data.
        ASSERT_GT(png.size(), 41u);
        const auto* at = reinterpret_cast<const unsigned char*>(png.data()) + 33;
        const size_t length = size_t(at[0]) << 24 | size_t(at[1]) << 16 | size_t(at[2]) << 8 | at[3];
        ASSERT_EQ(png.substr(37, 4), "IDAT");
        EXPECT_TRUE(zlib == png.substr(41, length));
    }
    PngBandWriter shortOfARow(width, height);
    ASSERT_TRUE(shortOfARow.AddRows(rows, height - 1));
    std::string zlib = "left over";
    EXPECT_FALSE(shortOfARow.FinishStream(zlib));
    EXPECT_TRUE(zlib.empty());
}

TEST(PngBandWriter, TakesTheRowsThePictureHasAndNoMore)
{
    const std::string pixels = Pixels(5, 4, 1, Rows::random);
    const auto* rows = reinterpret_cast<const unsigned char*>(pixels.data());
    std::string png = "left over";
    {
        PngBandWriter writer(5, 4);
        EXPECT_FALSE(writer.AddRows(rows, 0));
        EXPECT_FALSE(writer.AddRows(rows, 5)); // more than the picture has
        EXPECT_TRUE(writer.AddRows(rows, 3));
        EXPECT_FALSE(writer.AddRows(rows, 2)); // more than it has left
        EXPECT_FALSE(writer.Finish(png));      // a row missing
        EXPECT_TRUE(png.empty());
        EXPECT_FALSE(writer.AddRows(rows, 1)); // finished
    }
    for (auto [width, height] : { std::pair { 0, 5 }, std::pair { -1, 1 }, std::pair { 3, 0 } }) {
        PngBandWriter writer(width, height);
        EXPECT_FALSE(writer.AddRows(rows, 1));
        png = "left over";
        EXPECT_FALSE(writer.Finish(png));
        EXPECT_TRUE(png.empty());
    }
}

}
}
