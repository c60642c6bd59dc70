// The icon table: the built-in icons, the icons folder with its prefixed names and banner
// colours, textures made on first use and freed when a file changes or goes, pictures from
// another thread while the folder is reloaded, the menu labels' icons, the banner, and the
// icon pack's daily download through the content updater from the stand-in web server.

#include "writing/icons.h"

#include "app/app.h"
#include "app/test_host.h"
#include "app/ui_helpers.h"
#include "foundation/crc32.h"
#include "foundation/files.h"
#include "foundation/sha256.h"
#include "foundation/stb_impl.h"
#include "platform/content_updater.h"
#include "platform/folders.h"
#include "platform/test_servers.h"
#include "support/run_tool.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wake_host.h"
#include "writing/banner.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace {

using namespace qm;

// A host that makes a numbered texture for each CreateTexture and notes what it was given.
class TextureHost : public test::WakeHost {
public:
    struct Made {
        int width = 0;
        int height = 0;
        std::uint32_t firstPixel = 0; // 0xRRGGBBAA of the top-left pixel
        std::uint32_t crc = 0;        // of every pixel
    };
    std::vector<Made> made;
    std::vector<TextureHandle> released;

    TextureHandle CreateTexture(const uint8_t* pixels, int width, int height) override
    {
        made.push_back({ width, height, std::uint32_t(pixels[0]) << 24 | std::uint32_t(pixels[1]) << 16 | std::uint32_t(pixels[2]) << 8 | pixels[3],
            Crc32(std::string_view(reinterpret_cast<const char*>(pixels), size_t(width) * size_t(height) * 4)) });
        return reinterpret_cast<TextureHandle>(std::uintptr_t(made.size()));
    }
    void ReleaseTexture(TextureHandle texture) override
    {
        if (texture)
            released.push_back(texture);
    }
};

void AppendBytes(void* context, void* data, int size)
{
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), size_t(size));
}

// A PNG of one opaque colour.
std::string Png(int width, int height, std::uint32_t rgb)
{
    std::vector<std::uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = std::uint8_t(rgb >> 16);
        pixels[i + 1] = std::uint8_t(rgb >> 8);
        pixels[i + 2] = std::uint8_t(rgb);
        pixels[i + 3] = 255;
    }
    std::string png;
    EXPECT_TRUE(stbi_write_png_to_func(AppendBytes, &png, width, height, 4, pixels.data(), width * 4));
    return png;
}

// A PNG whose header claims `width` x `height` pixels of RGBA while its data holds a few
// bytes: what a hostile file looks like.
std::string PngClaiming(std::uint32_t width, std::uint32_t height)
{
    auto be32 = [](std::uint32_t v) {
        return std::string { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
    };
    auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(std::uint32_t(data.size())) + type + data + be32(Crc32(type + data));
    };
    std::string header = be32(width) + be32(height) + std::string { 8, 6, 0, 0, 0 };
    unsigned char zeros[64] = {};
    int length = 0;
    unsigned char* z = stbi_zlib_compress(zeros, sizeof zeros, &length, 8);
    std::string idat(reinterpret_cast<char*>(z), size_t(length));
    stb::Free(z);
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", idat) + chunk("IEND", "");
}

// An 8-bit RGBA PNG of `pixels` whose every row has the filter type `filter` (5 is none).
std::string PngFiltered(int width, int height, const std::vector<std::uint8_t>& pixels, int filter)
{
    auto be32 = [](std::uint32_t v) {
        return std::string { char(v >> 24), char(v >> 16), char(v >> 8), char(v) };
    };
    auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(std::uint32_t(data.size())) + type + data + be32(Crc32(type + data));
    };
    const size_t stride = size_t(width) * 4;
    std::vector<unsigned char> rows;
    for (size_t y = 0; y < size_t(height); ++y) {
        rows.push_back(std::uint8_t(filter));
        for (size_t i = 0; i < stride; ++i) {
            const auto at = [&](size_t row, size_t column) { return int(pixels[row * stride + column]); };
            const int a = i >= 4 ? at(y, i - 4) : 0, b = y > 0 ? at(y - 1, i) : 0;
            const int c = i >= 4 && y > 0 ? at(y - 1, i - 4) : 0;
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int paeth = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
            const int predicted[] = { 0, a, b, (a + b) / 2, paeth, 0 };
            rows.push_back(std::uint8_t(at(y, i) - predicted[filter]));
        }
    }
    int length = 0;
    unsigned char* z = stbi_zlib_compress(rows.data(), int(rows.size()), &length, 8);
    std::string idat(reinterpret_cast<char*>(z), size_t(length));
    stb::Free(z);
    const std::string header = be32(std::uint32_t(width)) + be32(std::uint32_t(height)) + std::string { 8, 6, 0, 0, 0 };
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", idat) + chunk("IEND", "");
}

std::uint32_t FirstPixel(const std::vector<std::uint8_t>& pixels)
{
    return std::uint32_t(pixels[0]) << 16 | std::uint32_t(pixels[1]) << 8 | pixels[2];
}

void Write(const std::filesystem::path& path, const std::string& bytes)
{
    ASSERT_TRUE(WriteFileAtomic(path, bytes)) << path;
}

class IconsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitIcons(&host);
        folder = dir.Path() / "icons";
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        InitIcons(nullptr); // frees this test's textures through its host
        SetColourfulIcons(true);
    }

    TextureHost host;
    test::TempDir dir;
    std::filesystem::path folder;
};

TEST_F(IconsTest, TheBuiltInIconsAreTheListsPicturesAndColours)
{
    const auto builtins = BuiltinIcons();
    ASSERT_EQ(builtins.size(), 168u);
    std::set<std::string> names;
    for (const BuiltinIcon& icon : builtins)
        names.insert(icon.name);
    EXPECT_EQ(names.size(), 168u);
    for (const char* name : { "admin", "bullet0", "bullet15", "cross4", "demo", "female", "male", "malefemale", "logo",
             "portrait", "slatewise", "quillmark", "smile5", "tick4", "wizard", "sw_view" })
        EXPECT_TRUE(names.count(name)) << name;

    // Every picture is a 64 x 64 RGBA PNG.
    for (const BuiltinIcon& icon : builtins) {
        int width = 0, height = 0;
        std::vector<std::uint8_t> pixels;
        std::string_view name = icon.name;
        if (name.substr(0, 3) == "sw_")
            continue; // shown under the plain name, checked below
        ASSERT_TRUE(IconPixels(name, width, height, pixels)) << name;
        EXPECT_EQ(width, 64) << name;
        EXPECT_EQ(height, 64) << name;
        EXPECT_EQ(pixels.size(), 64u * 64u * 4u) << name;
    }

    // The colours the list gives; a prefixed icon gives the plain name its picture and colour.
    struct Case {
        const char* name;
        std::uint32_t colour;
    };
    for (const Case& c : { Case { "ai", 0xFF5B6D }, Case { "assessment", 0x00A51B }, Case { "bold", 0x4E637B },
             Case { "bullet0", 0xC0C0C0 }, Case { "fontscolours", 0x31ACFF }, Case { "quit", 0xDA223D },
             Case { "save", 0x6048AA }, Case { "no such icon", 0xC0C0C0 } })
        EXPECT_EQ(IconColour(c.name), c.colour) << c.name;
    const Icon* quit = FindIcon("quit");
    ASSERT_TRUE(quit);
    EXPECT_STREQ(quit->builtin->name, "sw_quit");
    EXPECT_FALSE(HasIcon("sw_quit"));

    // A name not in the table.
    EXPECT_FALSE(HasIcon("no such icon"));
    EXPECT_EQ(FindIcon("no such icon"), nullptr);
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    EXPECT_FALSE(IconPixels("no such icon", width, height, pixels));
}

TEST_F(IconsTest, TexturesFromPicturesDecodedAheadHoldTheSamePixels)
{
    // Each icon's pixels as stb decodes its PNG, and as they are asked for (the pages' path).
    std::vector<std::string> names;
    std::map<std::string, std::uint32_t> expected;
    for (const BuiltinIcon& builtin : BuiltinIcons()) {
        std::string name = builtin.name;
        if (name.substr(0, 3) == "sw_")
            name = name.substr(3);
        if (expected.count(name))
            continue;
        const Icon* icon = FindIcon(name);
        ASSERT_TRUE(icon && icon->builtin) << name;
        int width = 0, height = 0, channels = 0;
        stbi_uc* decoded = stbi_load_from_memory(icon->builtin->png, int(icon->builtin->size), &width, &height, &channels, 4);
        ASSERT_TRUE(decoded) << name;
        const std::string_view stbPixels(reinterpret_cast<const char*>(decoded), size_t(width) * size_t(height) * 4);
        expected[name] = Crc32(stbPixels);
        std::vector<std::uint8_t> pixels;
        ASSERT_TRUE(IconPixels(name, width, height, pixels)) << name;
        EXPECT_TRUE(std::string_view(reinterpret_cast<const char*>(pixels.data()), pixels.size()) == stbPixels) << name;
        stbi_image_free(decoded);
        names.push_back(name);
    }
    ReleaseIconTextures(); // the look-ups above made textures
    // A file in the icons folder wins over the built-in picture decoded ahead.
    Write(folder / "save.png", Png(8, 8, 0x123456));
    ASSERT_EQ(LoadIconFolder(folder), 1);
    std::vector<std::uint8_t> savePixels(8 * 8 * 4);
    for (size_t i = 0; i < savePixels.size(); i += 4)
        savePixels[i] = 0x12, savePixels[i + 1] = 0x34, savePixels[i + 2] = 0x56, savePixels[i + 3] = 255;
    expected["save"] = Crc32(std::string_view(reinterpret_cast<const char*>(savePixels.data()), savePixels.size()));

    auto expectTexture = [&](const std::string& name) {
        const size_t before = host.made.size();
        const Icon* icon = FindIcon(name);
        ASSERT_TRUE(icon && icon->texture) << name;
        ASSERT_EQ(host.made.size(), before + 1) << name;
        EXPECT_EQ(host.made.back().crc, expected[name]) << name;
    };
    // Every other icon is named to the worker, "save" and a name not in the table too. The
    // first half is asked for while the worker runs (each either taken from it or decoded
    // here), the rest once it has ended (a named one taken from it, any other decoded here).
    std::vector<std::string_view> ahead { "save", "no such icon" };
    for (size_t i = 0; i < names.size(); i += 2)
        ahead.push_back(names[i]);
    StartDecodingBuiltinIcons(ahead);
    for (size_t i = 0; i < names.size() / 2; ++i)
        expectTexture(names[i]);
    ASSERT_TRUE(FinishDecodingBuiltinIcons());
    for (size_t i = names.size() / 2; i < names.size(); ++i)
        expectTexture(names[i]);
    // Textures made again after they were let go: the PNGs are decoded once more, the same.
    ReleaseIconTextures();
    for (const char* name : { "ai", "save", "quit", "bullet0" })
        expectTexture(name);
}

TEST_F(IconsTest, TheBuiltInPngsReadWithPythonsZlib)
{
    // The independent reader: the header says 64 x 64, 8-bit RGBA, and the data inflates to
    // 64 rows of a filter byte and 256 bytes.
    std::vector<std::string> pngs;
    for (const BuiltinIcon& icon : BuiltinIcons())
        pngs.emplace_back(reinterpret_cast<const char*>(icon.png), icon.size);
    const std::string script = R"(
import struct, sys, zlib
blob = sys.stdin.buffer.read()
at = 0
while at < len(blob):
    n = struct.unpack('>I', blob[at:at + 4])[0]
    d = blob[at + 4:at + 4 + n]
    at += 4 + n
    assert d[:8] == b'\x89PNG\r\n\x1a\n'
    i, idat, head = 8, b'', None
    while i < len(d):
        size, kind = struct.unpack('>I4s', d[i:i + 8])
        body = d[i + 8:i + 8 + size]
        assert zlib.crc32(kind + body) == struct.unpack('>I', d[i + 8 + size:i + 12 + size])[0]
        if kind == b'IHDR':
            head = struct.unpack('>IIBB', body[:10])
        if kind == b'IDAT':
            idat += body
        i += 12 + size
    print(*head, len(zlib.decompress(idat)))
)";
    std::string input;
    for (const std::string& png : pngs) {
        const std::uint32_t n = std::uint32_t(png.size());
        input += std::string { char(n >> 24), char(n >> 16), char(n >> 8), char(n) } + png;
    }
    const test::ToolResult result = test::RunPython(script, {}, input);
    ASSERT_EQ(result.exitCode, 0) << result.output;
    std::string expected;
    for (size_t i = 0; i < pngs.size(); ++i)
        expected += "64 64 8 6 16448\n";
    EXPECT_EQ(result.output, expected);
}

TEST_F(IconsTest, APrefixedFileWinsAndBannersTxtColoursWhatItNames)
{
    Write(folder / "sw_bold.png", Png(8, 8, 0xFF0000));
    Write(folder / "bold.png", Png(8, 8, 0x0000FF));
    Write(folder / "extra.png", Png(4, 2, 0x00FF00));
    Write(folder / "upper.PNG", Png(8, 8, 0x00FF00));      // not exactly ".png"
    Write(folder / "sub" / "inner.png", Png(8, 8, 0x00FF00)); // sub-folders aren't searched
    Write(folder / "banners.txt",
        "# bold 0x000001\n"
        "bold 0x0000FE\n"         // bold.png is skipped for sw_bold.png, so this names nothing used
        "sw_bold 0x123456\n"
        "extra\n"                 // a name only
        "\n"
        "italic zz\n"             // no hex digits
        "  underline\t0Xabcdefgh\n" // read up to the first character that isn't a hex digit
        "extra2 77\n");
    EXPECT_EQ(LoadIconFolder(folder), 2); // sw_bold.png and extra.png

    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(IconPixels("bold", width, height, pixels));
    EXPECT_EQ(FirstPixel(pixels), 0xFF0000u);
    EXPECT_EQ(IconColour("bold"), 0x123456u);
    ASSERT_TRUE(IconPixels("extra", width, height, pixels));
    EXPECT_EQ(width, 4);
    EXPECT_EQ(height, 2);
    EXPECT_EQ(IconColour("extra"), 0xC0C0C0u); // a name-only line gives no colour
    EXPECT_EQ(IconColour("italic"), 0x4E637Bu);
    EXPECT_EQ(IconColour("underline"), 0x4E637Bu); // only a file of the folder takes a colour
    EXPECT_FALSE(HasIcon("upper"));
    EXPECT_FALSE(HasIcon("inner"));
    EXPECT_FALSE(HasIcon("sw_bold"));

    // Without the prefixed file the plain one is used.
    std::filesystem::remove(folder / "sw_bold.png");
    EXPECT_EQ(LoadIconFolder(folder), 2);
    ASSERT_TRUE(IconPixels("bold", width, height, pixels));
    EXPECT_EQ(FirstPixel(pixels), 0x0000FFu);
    EXPECT_EQ(IconColour("bold"), 0x0000FEu);

    // A missing folder is no error: only the built-in icons remain.
    EXPECT_EQ(LoadIconFolder(dir.Path() / "missing"), 0);
    EXPECT_FALSE(HasIcon("extra"));
    ASSERT_TRUE(IconPixels("bold", width, height, pixels));
    EXPECT_EQ(width, 64);
}

TEST_F(IconsTest, AFileThatGoesGivesTheBuiltInPictureBackOrLeavesTheTable)
{
    Write(folder / "copy.png", Png(8, 8, 0xFF0000));
    Write(folder / "newicon.png", Png(8, 8, 0x00FF00));
    EXPECT_EQ(LoadIconFolder(folder), 2);
    const Icon* copy = FindIcon("copy");
    ASSERT_TRUE(copy && copy->texture);
    ASSERT_EQ(host.made.size(), 1u);
    EXPECT_EQ(host.made[0].width, 8);
    EXPECT_EQ(host.made[0].firstPixel, 0xFF0000FFu);
    const TextureHandle fileTexture = copy->texture;
    ASSERT_TRUE(FindIcon("newicon") && FindIcon("newicon")->texture);

    std::filesystem::remove(folder / "copy.png");
    std::filesystem::remove(folder / "newicon.png");
    EXPECT_EQ(LoadIconFolder(folder), 0);
    EXPECT_FALSE(HasIcon("newicon"));
    EXPECT_EQ(host.released.size(), 2u);
    EXPECT_NE(std::find(host.released.begin(), host.released.end(), fileTexture), host.released.end());
    copy = FindIcon("copy");
    ASSERT_TRUE(copy && copy->texture);
    EXPECT_TRUE(copy->file.empty());
    EXPECT_EQ(host.made.back().width, 64);
}

TEST_F(IconsTest, AReloadKeepsTexturesOfUnchangedFilesAndRemakesChangedOnes)
{
    const std::filesystem::path file = folder / "copy.png";
    Write(file, Png(8, 8, 0xFF0000));
    LoadIconFolder(folder);
    const TextureHandle first = FindIcon("copy")->texture;
    ASSERT_TRUE(first);
    const std::uint64_t stamp = FindIcon("copy")->fileStamp;

    LoadIconFolder(folder);
    EXPECT_EQ(FindIcon("copy")->texture, first);
    EXPECT_EQ(host.made.size(), 1u);
    EXPECT_TRUE(host.released.empty());

    // A new picture with a later time is read again on next use.
    Write(file, Png(16, 16, 0x0000FF));
    std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(10));
    LoadIconFolder(folder);
    EXPECT_NE(FindIcon("copy")->fileStamp, stamp);
    EXPECT_EQ(host.released, std::vector<TextureHandle> { first });
    const Icon* copy = FindIcon("copy");
    ASSERT_TRUE(copy->texture);
    EXPECT_NE(copy->texture, first);
    EXPECT_EQ(host.made.back().width, 16);
    EXPECT_EQ(host.made.back().firstPixel, 0x0000FFFFu);
}

// A page's icons are decoded once: the same picture again until the table changes, then the
// folder's new picture; an icon without a picture and a name the table lacks give none.
TEST_F(IconsTest, PicturesForPagesAreDecodedOnceUntilTheTableChanges)
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(IconPixels("demo", width, height, pixels));
    const std::shared_ptr<const render::Image> demo = IconPicture("demo");
    ASSERT_TRUE(demo);
    EXPECT_EQ(demo->width, width);
    EXPECT_EQ(demo->height, height);
    EXPECT_TRUE(demo->rgba == pixels);
    EXPECT_EQ(IconPicture("demo"), demo);

    Write(folder / "demo.png", Png(8, 8, 0xFF0000));
    Write(folder / "cut.png", "not a picture at all");
    LoadIconFolder(folder);
    const std::shared_ptr<const render::Image> replaced = IconPicture("demo");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->width, 8);
    EXPECT_EQ(FirstPixel(replaced->rgba), 0xFF0000u);
    EXPECT_EQ(demo->width, width) << "a picture held stays as it was";
    EXPECT_EQ(IconPicture("demo"), replaced);
    EXPECT_FALSE(IconPicture("cut"));
    EXPECT_FALSE(IconPicture("no such icon"));

    // The built-in picture again once the file has gone.
    std::filesystem::remove(folder / "demo.png");
    LoadIconFolder(folder);
    ASSERT_TRUE(IconPicture("demo"));
    EXPECT_TRUE(IconPicture("demo")->rgba == pixels);
}

TEST_F(IconsTest, UnreadableAndUndecodablePictures)
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;

    // An empty file falls back to the built-in picture.
    Write(folder / "copy.png", "");
    LoadIconFolder(folder);
    ASSERT_TRUE(IconPixels("copy", width, height, pixels));
    EXPECT_EQ(width, 64);
    ASSERT_TRUE(FindIcon("copy")->texture);
    EXPECT_EQ(host.made.back().width, 64);

    // A file that isn't a picture leaves the icon without one, and isn't tried again.
    Write(folder / "cut.png", "not a picture at all");
    Write(folder / "junk.png", "not a picture at all");
    LoadIconFolder(folder);
    const size_t made = host.made.size();
    EXPECT_FALSE(IconPixels("cut", width, height, pixels));
    const Icon* cut = FindIcon("cut");
    ASSERT_TRUE(cut);
    EXPECT_TRUE(cut->loaded);
    EXPECT_EQ(cut->texture, nullptr);
    EXPECT_EQ(host.made.size(), made);
    EXPECT_TRUE(HasIcon("junk"));
    EXPECT_EQ(FindIcon("junk")->texture, nullptr);
    EXPECT_FALSE(ui::DrawIconPicture("junk", ImVec2(0, 0), 16, 1)); // callers fall back to their glyph
}

TEST_F(IconsTest, EveryRowFilterDecodesAsStbDecodesIt)
{
    // Each filter type on every row, the first one too, of pictures narrower than a pixel's
    // four bytes of history and wider; the sixth, no filter type at all, is refused by both.
    std::mt19937_64 random(test::TestSeed());
    for (const auto [width, height] : { std::pair { 1, 3 }, std::pair { 5, 4 }, std::pair { 64, 64 } }) {
        // Few values, so that the Paeth predictor's distances tie and sums pass 255.
        static constexpr std::uint8_t kValues[] = { 0, 1, 2, 3, 254, 255 };
        std::vector<std::uint8_t> pixels(size_t(width) * size_t(height) * 4);
        for (std::uint8_t& value : pixels)
            value = kValues[random() % std::size(kValues)];
        for (int filter = 0; filter <= 5; ++filter) {
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height) + ", filter " + std::to_string(filter));
            const std::string png = PngFiltered(width, height, pixels, filter);
            Write(folder / "filtered.png", png);
            LoadIconFolder(folder);
            int w = 0, h = 0, channels = 0;
            stbi_uc* decoded = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()), int(png.size()), &w, &h, &channels, 4);
            std::vector<std::uint8_t> ours;
            const bool read = IconPixels("filtered", w, h, ours);
            EXPECT_EQ(read, decoded != nullptr);
            if (filter == 5) {
                EXPECT_FALSE(read);
            } else if (decoded && read) {
                EXPECT_EQ(std::vector<std::uint8_t>(decoded, decoded + pixels.size()), pixels);
                EXPECT_EQ(ours, pixels);
            }
            stbi_image_free(decoded);
        }
    }
}

TEST_F(IconsTest, HugeOrHostilePicturesAreRefusedBeforeDecoding)
{
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    // A header claiming 100000 x 100000 pixels (40 GB decoded) with a few bytes of data.
    Write(folder / "bomb.png", PngClaiming(100000, 100000));
    // A real picture wider than any icon is drawn.
    Write(folder / "wide.png", Png(2000, 1, 0xFF0000));
    // The largest side taken.
    Write(folder / "big.png", Png(1024, 2, 0x00FF00));
    LoadIconFolder(folder);
    EXPECT_FALSE(IconPixels("bomb", width, height, pixels));
    EXPECT_EQ(FindIcon("bomb")->texture, nullptr);
    EXPECT_FALSE(IconPixels("wide", width, height, pixels));
    EXPECT_EQ(FindIcon("wide")->texture, nullptr);
    ASSERT_TRUE(IconPixels("big", width, height, pixels));
    EXPECT_EQ(width, 1024);
    EXPECT_TRUE(FindIcon("big")->texture);
}

TEST_F(IconsTest, PicturesFromAnotherThreadWhileTheFolderReloads)
{
    // The output job asks for pictures, decoded for it or kept, while the UI thread reloads
    // the folder: every answer is a whole picture, the folder's (8 x 8 red) or the built-in
    // one (64 x 64).
    std::atomic<bool> stop = false;
    std::atomic<int> answers = 0;
    std::atomic<int> wrong = 0;
    std::thread output([&] {
        const char* names[] = { "copy", "bold", "extra" };
        for (int i = 0; !stop; ++i) {
            int width = 0, height = 0;
            std::vector<std::uint8_t> pixels;
            if (i % 2 == 0) {
                const std::shared_ptr<const render::Image> kept = IconPicture(names[i % 3]);
                if (!kept)
                    continue;
                width = kept->width;
                height = kept->height;
                pixels = kept->rgba;
            } else if (!IconPixels(names[i % 3], width, height, pixels)) {
                continue;
            }
            const bool whole = (width == 8 && height == 8 && FirstPixel(pixels) == 0xFF0000)
                || (width == 64 && height == 64);
            if (!whole)
                ++wrong;
            ++answers;
        }
    });
    for (int round = 0; round < 60; ++round) {
        if (round % 2 == 0) {
            Write(folder / "copy.png", Png(8, 8, 0xFF0000));
            Write(folder / "sw_bold.png", Png(8, 8, 0xFF0000));
            Write(folder / "extra.png", Png(8, 8, 0xFF0000));
        } else {
            std::filesystem::remove(folder / "copy.png");
            std::filesystem::remove(folder / "sw_bold.png");
            std::filesystem::remove(folder / "extra.png");
        }
        LoadIconFolder(folder);
        (void)FindIcon("copy"); // the UI thread's own lookups, without the lock
        (void)FindIcon("bold");
    }
    while (answers < 100)
        std::this_thread::yield();
    stop = true;
    output.join();
    EXPECT_EQ(wrong, 0);
}

TEST(MenuIconFor, LabelsGiveTheirIcons)
{
    struct Case {
        const char* label;
        const char* icon;
    };
    for (const Case& c : {
             Case { "Copy", "copy" },
             Case { "Copy##section-menu", "copy" },          // an id after two hash signs
             Case { "Report as PDF (selected)", "pdf" },     // by its full text
             Case { "Paste from Word (as it is)", "paste" },
             Case { "Copy (3)", "copy" },                    // by the text before " ("
             Case { "Print selected (5 pupils)##p", "print" },
             Case { "Zoom in##z (1)", "larger" },
             Case { "Download the sharper icons now###iconsdl", "" },
             Case { "copy", "" },                            // labels compare with case
             Case { "Copy ", "" },
             Case { "Unknown (2)", "" },
             Case { "", "" },
             Case { "##only an id", "" },
         })
        EXPECT_EQ(MenuIconFor(c.label), c.icon) << c.label;
}

// The banner and DrawIcon in a frame of the user interface without a window.
class IconDrawingTest : public IconsTest {
protected:
    void SetUp() override
    {
        IconsTest::SetUp();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 300));
        ImGui::Begin("Banner", nullptr, ImGuiWindowFlags_NoDecoration);
    }
    void TearDown() override
    {
        ImGui::End();
        ImGui::EndFrame();
        IconsTest::TearDown();
    }
    test::ImGuiContextScope context;
};

TEST_F(IconDrawingTest, TheBannerShadesFromBlackToTheIconsColourUnderItsTitle)
{
    ImDrawList* list = ImGui::GetWindowDrawList();
    const float top = ImGui::GetCursorPosY();
    const int before = list->VtxBuffer.Size;
    DrawBanner("quit", "Close the program");
    EXPECT_FLOAT_EQ(ImGui::GetCursorPosY() - top, 34 + ImGui::GetStyle().ItemSpacing.y);

    // The band's corners: black on the left, the icon's colour on the right.
    std::set<ImU32> corners;
    for (int i = before; i < before + 4; ++i)
        corners.insert(list->VtxBuffer[i].col);
    EXPECT_EQ(corners, (std::set<ImU32> { IM_COL32(0, 0, 0, 255), IM_COL32(0xDA, 0x22, 0x3D, 255) }));
    // The icon's picture (a texture of the host) and white text follow.
    ASSERT_FALSE(host.made.empty());
    EXPECT_EQ(host.made.back().width, 64);
    bool white = false;
    for (int i = before + 4; i < list->VtxBuffer.Size; ++i)
        white = white || list->VtxBuffer[i].col == IM_COL32(255, 255, 255, 255);
    EXPECT_TRUE(white);

    // Without an icon the band is grey at the right.
    const int next = list->VtxBuffer.Size;
    DrawBanner("no such icon", "");
    EXPECT_EQ(list->VtxBuffer[next + 1].col, IM_COL32(0xC0, 0xC0, 0xC0, 255));
    EXPECT_EQ(list->VtxBuffer.Size, next + 4); // no title, no icon

    // With colourful icons off: nothing at all, and no room taken.
    SetColourfulIcons(false);
    EXPECT_FALSE(ui::HasMenuIconHook());
    const float y = ImGui::GetCursorPosY();
    const int count = list->VtxBuffer.Size;
    DrawBanner("banks", "Statement banks");
    EXPECT_EQ(ImGui::GetCursorPosY(), y);
    EXPECT_EQ(list->VtxBuffer.Size, count);
    SetColourfulIcons(true);
    EXPECT_TRUE(ui::HasMenuIconHook());
}

TEST_F(IconDrawingTest, DrawIconTakesItsSquareForAnyName)
{
    for (const char* name : { "copy", "no such icon" }) {
        const ImVec2 before = ImGui::GetCursorPos();
        DrawIcon(name, 20, 0.5f);
        EXPECT_FLOAT_EQ(ImGui::GetCursorPosY() - before.y, 20 + ImGui::GetStyle().ItemSpacing.y) << name;
    }
    EXPECT_EQ(host.made.size(), 1u); // copy's texture, made on first use
}

// The contact sheet of every built-in icon on a light and a dark background, left in the
// build folder's screenshots for a person to look at.
TEST_F(IconsTest, AContactSheetOfTheBuiltInIcons)
{
    const auto builtins = BuiltinIcons();
    const int columns = 14, cell = 72;
    const int rows = int((builtins.size() + columns - 1) / columns);
    const int width = columns * cell, height = rows * cell * 2;
    std::vector<std::uint8_t> sheet(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t shade = y < rows * cell ? 0xF2 : 0x22;
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &sheet[(size_t(y) * size_t(width) + size_t(x)) * 4];
            p[0] = p[1] = p[2] = shade;
            p[3] = 255;
        }
    }
    for (size_t i = 0; i < builtins.size(); ++i) {
        int w = 0, h = 0;
        std::vector<std::uint8_t> pixels;
        const std::string name = builtins[i].name;
        // The picture itself, whatever name the table shows it under.
        int channels = 0;
        stbi_uc* decoded = stbi_load_from_memory(builtins[i].png, int(builtins[i].size), &w, &h, &channels, 4);
        ASSERT_TRUE(decoded) << name;
        pixels.assign(decoded, decoded + size_t(w) * size_t(h) * 4);
        stbi_image_free(decoded);
        for (int half = 0; half < 2; ++half) {
            const int left = int(i % columns) * cell + 4, top = (int(i / columns) + half * rows) * cell + 4;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const std::uint8_t* s = &pixels[(size_t(y) * size_t(w) + size_t(x)) * 4];
                    std::uint8_t* d = &sheet[(size_t(top + y) * size_t(width) + size_t(left + x)) * 4];
                    for (int k = 0; k < 3; ++k)
                        d[k] = std::uint8_t((s[k] * s[3] + d[k] * (255 - s[3])) / 255);
                }
            }
        }
    }
    const std::filesystem::path out = std::filesystem::path(QM_BINARY_DIR) / "screenshots" / "builtin_icons.png";
    std::filesystem::create_directories(out.parent_path());
    EXPECT_TRUE(stbi_write_png(out.string().c_str(), width, height, 4, sheet.data(), width * 4));
}

// The icon pack on the stand-in web server, and a program object whose check goes there.
class IconPackTest : public IconsTest {
protected:
    void SetUp() override
    {
        IconsTest::SetUp();
        ASSERT_TRUE(server.Start({}, {}, site.Path()));
        address.emplace("QM_ICONS_URL", server.Url("/files").c_str());
        Prepare(app);
    }

    void Prepare(App& program)
    {
        program.host = &host;
        program.settingsPath = home.ConfigHome() / "Slatewise" / "settings.ini";
    }

    // The site's files and their manifest.
    void Publish(const std::vector<std::pair<std::string, std::string>>& files)
    {
        ContentManifest manifest;
        manifest.version = "7";
        for (const auto& [name, bytes] : files) {
            if (IsSafeContentFileName(name))
                Write(site / name, bytes);
            manifest.files.push_back({ name, std::int64_t(bytes.size()), Sha256Hex(bytes) });
        }
        std::string text = WriteContentManifest(manifest);
        Write(site / "manifest.json", text);
    }

    void Finish(App& program)
    {
        ASSERT_TRUE(host.WaitForWakes(++wakes));
        program.PollIconDownload();
        EXPECT_FALSE(program.iconUpdater.busy);
    }

    std::vector<std::string> Requests()
    {
        const std::string log = platform::HttpGet(server.Url("/log"), qm::test::kWaitLimitMs, {}).body;
        std::vector<std::string> all;
        size_t start = 0;
        for (size_t end; (end = log.find('\n', start)) != std::string::npos; start = end + 1)
            all.push_back(log.substr(start, end - start));
        std::vector<std::string> fresh(all.begin() + long(std::min(seen, all.size())), all.end());
        seen = all.size();
        return fresh;
    }

    test::TempHome home;
    test::TempDir site;
    test::WebServer server;
    std::optional<test::ScopedEnv> address;
    App app;
    int wakes = 0;
    size_t seen = 0;
};

TEST_F(IconPackTest, TheDailyCheckDownloadsThePackAndShowsItAtOnce)
{
    Publish({ { "sw_bold.png", Png(8, 8, 0xFF0000) }, { "newpic.png", Png(8, 8, 0x00FF00) },
        { "banners.txt", "sw_bold 0x112233\nnewpic 0x445566\n" } });
    app.StartIconDownload(false);
    EXPECT_TRUE(app.iconUpdater.busy);
    Finish(app);
    EXPECT_EQ(Requests(), (std::vector<std::string> { "/files/manifest.json", "/files/sw_bold.png", "/files/newpic.png",
                              "/files/banners.txt" }));
    EXPECT_TRUE(std::filesystem::exists(platform::LocalFolder() / "icons" / "newpic.png"));

    // The new pictures and colours are in use at once; the date is kept in the settings file.
    EXPECT_EQ(app.iconsFromFolder, 2);
    EXPECT_TRUE(HasIcon("newpic"));
    EXPECT_EQ(IconColour("bold"), 0x112233u);
    EXPECT_EQ(IconColour("newpic"), 0x445566u);
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(IconPixels("bold", width, height, pixels));
    EXPECT_EQ(FirstPixel(pixels), 0xFF0000u);
    EXPECT_EQ(app.settings.icons_checked, TodayIso());
    std::string ini;
    ASSERT_TRUE(ReadFile(app.settingsPath, ini));
    EXPECT_NE(ini.find("icons_checked=" + TodayIso()), std::string::npos);
    EXPECT_FALSE(app.iconPackStatus.empty());
    EXPECT_TRUE(app.status.empty()); // the daily check doesn't speak in the status bar

    // A second start on the same day makes no check.
    App second;
    Prepare(second);
    second.settings.Load(second.settingsPath);
    second.StartIconDownload(false);
    EXPECT_FALSE(second.iconUpdater.busy);
    EXPECT_TRUE(Requests().empty());

    // Forced from the View menu it checks again, and says so in the status bar.
    second.StartIconDownload(true);
    Finish(second);
    EXPECT_EQ(Requests(), std::vector<std::string> { "/files/manifest.json" });
    EXPECT_EQ(second.iconPackStatus, "Icons are up to date.");
    EXPECT_EQ(second.status, "Icons are up to date.");
}

TEST_F(IconPackTest, AListNamingAFileOutsideTheFolderIsRefusedWhole)
{
    Publish({ { "good.png", Png(8, 8, 0xFF0000) }, { "../evil.png", Png(8, 8, 0x00FF00) } });
    app.StartIconDownload(false);
    Finish(app);
    EXPECT_EQ(Requests(), std::vector<std::string> { "/files/manifest.json" });
    EXPECT_FALSE(std::filesystem::exists(platform::LocalFolder() / "evil.png"));
    EXPECT_FALSE(std::filesystem::exists(platform::LocalFolder() / "icons" / "good.png"));
    EXPECT_FALSE(HasIcon("good"));
    // The check didn't go through: the next start tries again.
    EXPECT_TRUE(app.settings.icons_checked.empty());
    EXPECT_NE(app.iconPackStatus.find("couldn't be read"), std::string::npos) << app.iconPackStatus;
}

}
