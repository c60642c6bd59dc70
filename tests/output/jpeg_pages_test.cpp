// JPEG pages as the PDF writer encodes them (the encoder's own coefficients, Huffman tables and
// file): byte for byte the file libjpeg's own compressor makes of the same rows at quality 90
// with optimal tables, for pictures blank, flat, drawn, noisy and grey, at sizes that
// leave partial blocks and squares at the right and bottom edges; and ffmpeg, a decoder of its
// own, gives back the page's pixels within JPEG's difference.
#include "output/pdf_writer.h"
#include "output/render_page.h"

#include "foundation/files.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <jpeglib.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using qm::render::Bitmap;

Bitmap Filled(int width, int height, std::uint32_t colour)
{
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.pixels.resize(size_t(width) * size_t(height) * 3);
    for (size_t i = 0; i < bitmap.pixels.size(); i += 3) {
        bitmap.pixels[i] = std::uint8_t(colour >> 16);
        bitmap.pixels[i + 1] = std::uint8_t(colour >> 8);
        bitmap.pixels[i + 2] = std::uint8_t(colour);
    }
    return bitmap;
}

// A report page in small: white paper, lines of dark strokes with soft edges at fractional
// positions, a coloured box, and a lone pixel in the last column and the last row, so that
// blank squares, blocks partly drawn and the padded edge blocks all come up.
Bitmap Drawn(int width, int height)
{
    Bitmap bitmap = Filled(width, height, 0xFFFFFF);
    qm::render::Raster raster { &bitmap, 0, 0, width, height };
    for (float y = 3.3f; y + 2 < height; y += 11.7f) {
        for (float x = 2.6f; x + 3 < width; x += 6.9f)
            qm::render::FillRect(raster, x, y, x + 3.4f, y + 4.2f, 0x202020, 1);
    }
    qm::render::FillRect(raster, width * 0.55f, height * 0.4f, width * 0.8f, height * 0.7f, 0x3366CC, 1);
    auto set = [&](int x, int y, std::uint32_t colour) {
        std::uint8_t* p = &bitmap.pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
        p[0] = std::uint8_t(colour >> 16);
        p[1] = std::uint8_t(colour >> 8);
        p[2] = std::uint8_t(colour);
    };
    set(width - 1, height / 2, 0xCC2200);
    set(width / 2, height - 1, 0x0022CC);
    return bitmap;
}

// Every pixel different: no block is flat, and the coefficients take every size.
Bitmap Noise(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    Bitmap bitmap = Filled(width, height, 0);
    for (std::uint8_t& byte : bitmap.pixels)
        byte = std::uint8_t(random());
    return bitmap;
}

// The file libjpeg's compressor makes of the rows: quality 90, its defaults otherwise, with
// optimal Huffman tables, the encoding the pages had before the encoder worked out its own
// coefficients.
std::string LibjpegFile(const Bitmap& page)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long length = 0;
    jpeg_mem_dest(&info, &buffer, &length);
    info.image_width = JDIMENSION(page.width);
    info.image_height = JDIMENSION(page.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    info.optimize_coding = TRUE;
    jpeg_start_compress(&info, TRUE);
    for (int y = 0; y < page.height; ++y) {
        JSAMPROW row = const_cast<JSAMPROW>(page.pixels.data() + size_t(y) * size_t(page.width) * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string file(reinterpret_cast<const char*>(buffer), length);
    std::free(buffer);
    return file;
}

struct Picture {
    const char* name;
    Bitmap bitmap;
};

// Grey noise (red, green and blue equal) in every row, or in every other row with colour
// noise between: squares of grey pixels and squares whose rows are partly grey.
Bitmap GreyNoise(int width, int height, unsigned seed, bool colourRows)
{
    Bitmap bitmap = Noise(width, height, seed);
    for (int y = 0; y < height; ++y) {
        if (colourRows && y % 2 == 1)
            continue;
        std::uint8_t* row = &bitmap.pixels[size_t(y) * size_t(width) * 3];
        for (int x = 0; x < width; ++x)
            row[x * 3 + 1] = row[x * 3 + 2] = row[x * 3];
    }
    return bitmap;
}

std::vector<Picture> Pictures(int width, int height)
{
    const unsigned seed = unsigned(width * 1000 + height);
    return { { "white", Filled(width, height, 0xFFFFFF) },
             { "flat", Filled(width, height, 0x3366CC) },
             { "black", Filled(width, height, 0x000000) },
             { "drawn", Drawn(width, height) },
             { "noise", Noise(width, height, seed) },
             { "grey noise", GreyNoise(width, height, seed, false) },
             { "grey and colour rows", GreyNoise(width, height, seed, true) } };
}

// Sizes with every kind of edge: one pixel, less than a block, a block, less than a square,
// a square and a pixel more, odd block counts across and down.
const std::vector<std::pair<int, int>> kSizes = { { 1, 1 },   { 7, 9 },   { 8, 8 },    { 9, 7 },    { 16, 16 },
                                                  { 17, 33 }, { 33, 17 }, { 24, 40 }, { 50, 14 }, { 2, 30 },
                                                  { 100, 61 }, { 161, 121 } };

TEST(JpegPages, TheFileIsWhatLibjpegMakesOfTheSameRows)
{
    for (const auto& [width, height] : kSizes) {
        for (const Picture& picture : Pictures(width, height)) {
            qm::PdfPageImage image;
            ASSERT_TRUE(qm::PdfWriter::EncodePageImage(picture.bitmap, true, image)) << picture.name << " " << width << "x" << height;
            EXPECT_EQ(image.filter, "DCTDecode");
            EXPECT_TRUE(image.data == LibjpegFile(picture.bitmap)) << picture.name << " " << width << "x" << height;
        }
    }
}

TEST(JpegPages, RowsGivenInBandsOfAnySizeMakeTheSameFile)
{
    const Bitmap page = Drawn(100, 61);
    qm::PdfPageImage whole;
    ASSERT_TRUE(qm::PdfWriter::EncodePageImage(page, true, whole));
    const size_t stride = size_t(page.width) * 3;
    qm::PdfPageEncoder encoder;
    // Bands that fill a 16-row group exactly, cross it, and leave part of one for the end.
    for (int rows : { 1, 3, 15, 16, 17, 33, 60 }) {
        ASSERT_TRUE(encoder.Begin(page.width, page.height, true));
        for (int first = 0; first < page.height; first += rows)
            ASSERT_TRUE(encoder.AddRows(page.pixels.data() + size_t(first) * stride, std::min(rows, page.height - first)));
        qm::PdfPageImage banded;
        ASSERT_TRUE(encoder.Finish(banded)) << rows;
        EXPECT_TRUE(banded.data == whole.data) << rows;
    }
    // A page short of rows is no page.
    ASSERT_TRUE(encoder.Begin(page.width, page.height, true));
    ASSERT_TRUE(encoder.AddRows(page.pixels.data(), page.height - 1));
    qm::PdfPageImage shortPage;
    EXPECT_FALSE(encoder.Finish(shortPage));
    EXPECT_FALSE(shortPage.ok);
}

// One encoder keeps its memory from page to page: pages large and small, blank and noisy, one
// after another (and one abandoned part way), each the file libjpeg makes of its rows.
TEST(JpegPages, OneEncoderForPageAfterPageMakesEachPagesOwnFile)
{
    qm::PdfPageEncoder encoder;
    const std::vector<Picture> pictures = { { "noise", Noise(161, 121, 7) },     { "white", Filled(9, 7, 0xFFFFFF) },
                                            { "drawn", Drawn(100, 61) },         { "grey noise", GreyNoise(17, 33, 3, false) },
                                            { "noise", Noise(33, 17, 5) },       { "black", Filled(1, 1, 0) } };
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Bitmap& page = pictures[i].bitmap;
        if (i == 2) {
            ASSERT_TRUE(encoder.Begin(page.width, page.height, true));
            ASSERT_TRUE(encoder.AddRows(page.pixels.data(), 20));
        }
        ASSERT_TRUE(encoder.Begin(page.width, page.height, true)) << i;
        ASSERT_TRUE(encoder.AddRows(page.pixels.data(), page.height)) << i;
        qm::PdfPageImage image;
        ASSERT_TRUE(encoder.Finish(image)) << i;
        EXPECT_TRUE(image.data == LibjpegFile(page)) << pictures[i].name << ", page " << i;
    }
}

struct Difference {
    int largest = 0;
    double mean = 0;
    double psnr = 0; // dB; 99 where the pictures are equal
};

Difference Compare(const std::string& decoded, const Bitmap& page)
{
    Difference out;
    double squares = 0;
    double sum = 0;
    for (size_t i = 0; i < page.pixels.size(); ++i) {
        const int d = std::abs(int(std::uint8_t(decoded[i])) - int(page.pixels[i]));
        out.largest = std::max(out.largest, d);
        sum += d;
        squares += double(d) * d;
    }
    const double n = double(page.pixels.size());
    out.mean = sum / n;
    out.psnr = squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / (squares / n));
    return out;
}

TEST(JpegPages, FfmpegDecodesThePageWithinJpegsDifference)
{
    struct Bound {
        const char* name;
        int largest;     // at most
        double mean;     // at most
        double psnr;     // at least
    };
    // Flat pictures come back within the colour conversions' rounding, drawn ones within
    // quality 90's loss around the strokes' edges; noise has the most to lose.
    const Bound bounds[] = { { "white", 1, 0.5, 45 },
                             { "flat", 3, 1.5, 40 },
                             { "black", 1, 0.5, 45 },
                             { "drawn", 128, 5, 28 },
                             { "noise", 255, 55, 10 } };
    qm::test::TempDir folder;
    for (const auto& [width, height] : { std::pair { 1, 1 }, std::pair { 17, 33 }, std::pair { 161, 121 } }) {
        for (const Picture& picture : Pictures(width, height)) {
            const std::string what = std::string(picture.name) + " " + std::to_string(width) + "x" + std::to_string(height);
            qm::PdfPageImage image;
            ASSERT_TRUE(qm::PdfWriter::EncodePageImage(picture.bitmap, true, image)) << what;
            const auto jpeg = folder / "page.jpg";
            const auto raw = folder / "page.rgb";
            std::ofstream(jpeg, std::ios::binary) << image.data;
            auto decoded = qm::test::RunTool({ "ffmpeg", "-v", "error", "-nostdin", "-y", "-i", jpeg.string(), "-f", "rawvideo",
                                               "-pix_fmt", "rgb24", raw.string() });
            ASSERT_EQ(decoded.exitCode, 0) << what << ": " << decoded.output;
            std::string pixels;
            ASSERT_TRUE(qm::ReadFile(raw, pixels)) << what;
            ASSERT_EQ(pixels.size(), picture.bitmap.pixels.size()) << what;
            const Difference difference = Compare(pixels, picture.bitmap);
            std::printf("%-16s largest %3d, mean %6.3f, PSNR %5.1f dB\n", what.c_str(), difference.largest, difference.mean,
                        difference.psnr);
            for (const Bound& bound : bounds) {
                if (std::string(bound.name) != picture.name)
                    continue;
                EXPECT_LE(difference.largest, bound.largest) << what;
                EXPECT_LE(difference.mean, bound.mean) << what;
                EXPECT_GE(difference.psnr, bound.psnr) << what;
            }
        }
    }
}

}
