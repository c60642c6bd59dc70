// Pictures through stb_image as the program compiles it: PNG data reaches stb's inflater only
// after the same walk through the stream that raw DEFLATE gets, what stb allocates holds
// no earlier heap contents, and the PNGs it writes (compressed by zlib) read back as written.
#include "foundation/crc32.h"
#include "foundation/stb_impl.h"

#include <gtest/gtest.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string BigEndian32(std::uint32_t value)
{
    return { char(value >> 24), char(value >> 16), char(value >> 8), char(value) };
}

std::string Chunk(const std::string& type, const std::string& data)
{
    return BigEndian32(static_cast<std::uint32_t>(data.size())) + type + data + BigEndian32(qm::Crc32(type + data));
}

std::uint32_t Adler32(const std::string& bytes)
{
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : bytes) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

// A grey picture 258 pixels wide and one high whose image data is `deflate` (raw DEFLATE
// decoding to `decoded`: the row's filter byte and its pixels) in a zlib stream.
std::string GreyRowPng(const std::string& deflate, const std::string& decoded)
{
    const std::string header = BigEndian32(258) + BigEndian32(1) + std::string("\x08\x00\x00\x00\x00", 5);
    const std::string zlib = "\x78\x01" + deflate + BigEndian32(Adler32(decoded));
    return std::string("\x89PNG\r\n\x1a\n", 8) + Chunk("IHDR", header) + Chunk("IDAT", zlib) + Chunk("IEND", "");
}

unsigned char* Load(const std::string& png, int& width, int& height)
{
    int channels = 0;
    return stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()), static_cast<int>(png.size()), &width,
        &height, &channels, 1);
}

}

TEST(StbPictures, PngImageDataIsCheckedBeforeInflating)
{
    // Fixed codes: literal 0 (the filter byte), literal 'x', 257 bytes from 1 back, end.
    const std::string sound("\x63\xa8\x18\xf1\x00\x00", 6);
    int width = 0, height = 0;
    unsigned char* pixels = Load(GreyRowPng(sound, '\0' + std::string(258, 'x')), width, height);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(width, 258);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pixels), 258), std::string(258, 'x'));
    stbi_image_free(pixels);

    // The same row as literal 0 and 258 bytes from distance code 30, which stands for no
    // distance: stb's inflater alone would copy the buffer's unwritten bytes into the pixels.
    const std::string noDistance("\x63\x18\x7d\x00", 4);
    pixels = Load(GreyRowPng(noDistance, std::string(259, '\0')), width, height);
    EXPECT_EQ(pixels, nullptr);
    stbi_image_free(pixels);
    EXPECT_STREQ(stbi_failure_reason(), "bad zlib data");
}

TEST(StbPictures, AllocationsHoldNoEarlierBytes)
{
    char* block = static_cast<char*>(qm::stb::Malloc(4096));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, 4096), std::string(4096, '\0'));
    std::memset(block, 'x', 4096);
    block = static_cast<char*>(qm::stb::ReallocSized(block, 4096, 1 << 20));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block, 4096), std::string(4096, 'x'));
    EXPECT_EQ(std::string(block + 4096, (1 << 20) - 4096), std::string((1 << 20) - 4096, '\0'));
    qm::stb::Free(block);
}

TEST(StbPictures, WrittenPngsReadBackAsWrittenAtEveryLevel)
{
    struct Case {
        const char* name;
        int width, height, channels;
        bool noise; // random pixels (little to compress) or a flat page with a few lines
    };
    const Case cases[] = {
        { "grey page", 301, 97, 1, false },
        { "grey with alpha, noise", 64, 33, 2, true },
        { "colour page", 640, 120, 3, false },
        { "colour noise", 257, 65, 3, true },
        { "colour with alpha, one pixel", 1, 1, 4, true },
    };
    std::mt19937 random(7);
    for (const Case& c : cases) {
        std::vector<unsigned char> pixels(size_t(c.width) * size_t(c.height) * size_t(c.channels), 0xF4);
        for (size_t i = 0; i < pixels.size(); ++i)
            if (c.noise || (i / size_t(c.width * c.channels)) % 9 == 4)
                pixels[i] = (unsigned char)random();
        // 12 is past zlib's levels and is taken as its highest.
        for (int level : { 0, 1, 6, 8, 9, 12 }) {
            SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level));
            stbi_write_png_compression_level = level;
            std::string png;
            ASSERT_NE(stbi_write_png_to_func(
                          [](void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size_t(size)); },
                          &png, c.width, c.height, c.channels, pixels.data(), c.width * c.channels),
                0);
            int width = 0, height = 0, channels = 0;
            unsigned char* read = stbi_load_from_memory(reinterpret_cast<const unsigned char*>(png.data()), int(png.size()),
                &width, &height, &channels, 0);
            ASSERT_NE(read, nullptr) << stbi_failure_reason();
            EXPECT_EQ(width, c.width);
            EXPECT_EQ(height, c.height);
            EXPECT_EQ(channels, c.channels);
            EXPECT_EQ(std::memcmp(read, pixels.data(), pixels.size()), 0);
            stbi_image_free(read);
        }
    }
    stbi_write_png_compression_level = 8;
}
