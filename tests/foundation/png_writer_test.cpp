// The quick PNG writer against an independent decoder: ffmpeg reads each picture back to the
// same RGB bytes (sizes from one pixel up, rows that repeat and rows that don't), and sizes
// that don't match the pixels make nothing.
#include "foundation/png_writer.h"

#include "foundation/files.h"
#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace qm {
namespace {

std::string Pixels(int width, int height, unsigned seed, bool blankRows)
{
    std::mt19937 random(seed);
    std::string pixels(size_t(width) * size_t(height) * 3, '\xff');
    for (int y = 0; y < height; ++y) {
        if (blankRows && y % 3 != 0)
            continue; // white rows, as most of a page is
        for (int x = 0; x < width * 3; ++x)
            pixels[size_t(y) * size_t(width) * 3 + size_t(x)] = char(random() & 0xFF);
    }
    return pixels;
}

TEST(PngWriter, FfmpegReadsBackTheSamePixels)
{
    test::TempDir folder;
    struct Case {
        int width, height;
        bool blankRows;
    } cases[] = { { 1, 1, false }, { 3, 2, false }, { 7, 9, true }, { 900, 40, true }, { 257, 3, false },
        { 300, 401, true }, { 64, 260, false } }; // the last two in bands on threads
    unsigned seed = unsigned(test::TestSeed());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const std::string pixels = Pixels(c.width, c.height, seed++, c.blankRows);
        std::string png;
        ASSERT_TRUE(WritePngRgb(c.width, c.height, pixels, png));
        const std::filesystem::path file = folder.Path() / "picture.png";
        ASSERT_TRUE(WriteFileAtomic(file, png));
        test::ToolOptions options;
        options.errorsApart = true;
        test::ToolResult run = test::RunTool({ "ffmpeg", "-v", "error", "-i", file.string(), "-f", "rawvideo",
                                                 "-pix_fmt", "rgb24", "-" },
            {}, options);
        ASSERT_EQ(run.exitCode, 0) << run.errors;
        EXPECT_TRUE(run.errors.empty()) << run.errors;
        EXPECT_TRUE(run.output == pixels) << "the decoded pixels differ";
    }
}

TEST(PngWriter, SizesThatDontMatchThePixelsMakeNothing)
{
    std::string png = "left over";
    EXPECT_FALSE(WritePngRgb(2, 2, std::string(11, '\0'), png));
    EXPECT_TRUE(png.empty());
    EXPECT_FALSE(WritePngRgb(0, 5, {}, png));
    EXPECT_FALSE(WritePngRgb(-1, -1, std::string(3, '\0'), png));
}

}
}
