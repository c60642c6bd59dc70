// Loading, encoding and sending pictures: the shrinking to the size the school server takes
// (thin pictures too), PNG or JPEG as the picture and the sizes decide (checked with Python's
// zlib and ImageMagick), files of every format read or refused, and the upload to the stand-in
// school server with the new id found again.

#include "app/app.h"
#include "foundation/base64.h"
#include "foundation/files.h"
#include "school/request_fields.h"
#include "support/run_tool.h"
#include "support/school_app.h"
#include "writing/picture_decode.h"
#include "writing/picture_upload.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace qm;

namespace {

std::vector<std::uint8_t> Filled(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255)
{
    std::vector<std::uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r;
        pixels[i + 1] = g;
        pixels[i + 2] = b;
        pixels[i + 3] = a;
    }
    return pixels;
}

// A picture like a photograph: colour that changes everywhere, which PNG packs badly.
std::vector<std::uint8_t> Noisy(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<std::uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            p[0] = std::uint8_t(x * 3 + random() % 40);
            p[1] = std::uint8_t(y * 2 + random() % 40);
            p[2] = std::uint8_t((x + y) + random() % 40);
            p[3] = 255;
        }
    return pixels;
}

bool IsPng(const std::string& file)
{
    return file.rfind("\x89PNG\r\n\x1a\n", 0) == 0;
}

bool IsJpeg(const std::string& file)
{
    return file.rfind("\xFF\xD8\xFF", 0) == 0;
}

}

TEST(ShrinkPicture, SizesAtAndAroundTheLimit)
{
    struct Case {
        int width, height;
        int newWidth, newHeight;
    };
    for (const Case& c : {
             Case { 1024, 768, 930, 698 },  // exactly 786,432 pixels: one step
             Case { 786431, 1, 786431, 1 }, // one under: as it is
             Case { 1023, 768, 1023, 768 }, // under the limit
             Case { 2048, 1536, 955, 716 }, // eight steps
             Case { 0, 5000000, 0, 5000000 },
         }) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<std::uint8_t> pixels = Filled(c.width, c.height, 10, 20, 30);
        int width = c.width, height = c.height;
        ShrinkPicture(pixels, width, height);
        EXPECT_EQ(width, c.newWidth);
        EXPECT_EQ(height, c.newHeight);
        EXPECT_EQ(pixels.size(), size_t(c.newWidth) * size_t(c.newHeight) * 4);
    }
}

TEST(ShrinkPicture, ThinPicturesEndWithinTheLimitToo)
{
    // One pixel high: after the first step the height's integer part is 0 and is raised to 1;
    // the steps go on until the picture really is within the limit (three steps here, where
    // stopping after one would send 909,090 pixels).
    for (auto [w, h] : { std::pair { 1000000, 1 }, std::pair { 1, 1000000 }, std::pair { 3000000, 1 } }) {
        std::vector<std::uint8_t> pixels = Filled(w, h, 200, 100, 50);
        int width = w, height = h;
        ShrinkPicture(pixels, width, height);
        EXPECT_LE(std::int64_t(width) * height, kMostSentPixels) << w << "x" << h;
        EXPECT_GE(std::int64_t(width) * height * 1.1 * 1.1, kMostSentPixels) << "within a step of the limit";
        EXPECT_EQ(std::min(width, height), 1);
        EXPECT_EQ(pixels[0], 200);
    }
    {
        int width = 1000000, height = 1;
        std::vector<std::uint8_t> pixels = Filled(width, height, 1, 2, 3);
        ShrinkPicture(pixels, width, height);
        EXPECT_EQ(width, 751314); // 1,000,000 / 1.1 three times
    }

    // Any shape: the result never passes the limit and never has a side of 0.
    const unsigned long long seed = test::TestSeed();
    std::mt19937_64 random(seed);
    for (int round = 0; round < 40; ++round) {
        const int w = 1 + int(random() % 3000);
        const int h = int(kShrinkPixels / w) + 1 + int(random() % 2000);
        int width = w, height = h;
        std::vector<std::uint8_t> pixels(size_t(w) * size_t(h) * 4, 7);
        ShrinkPicture(pixels, width, height);
        ASSERT_LE(std::int64_t(width) * height, kMostSentPixels) << w << "x" << h << " seed " << seed;
        ASSERT_GE(width, 1);
        ASSERT_GE(height, 1);
    }
}

TEST(ShrinkPicture, EachPixelIsTheAverageOfItsBox)
{
    // Left half red, right half blue, the alpha a steady 128: each side stays pure, and a box
    // across the middle averages both channel by channel, rounding down.
    int width = 2048, height = 768;
    std::vector<std::uint8_t> pixels(size_t(width) * size_t(height) * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
            p[0] = x < width / 2 ? 255 : 0;
            p[2] = x < width / 2 ? 0 : 255;
            p[3] = 128;
        }
    ShrinkPicture(pixels, width, height);
    ASSERT_LE(std::int64_t(width) * height, kMostSentPixels);
    auto at = [&](int x, int y) { return pixels.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; };
    EXPECT_EQ(at(0, 0)[0], 255);
    EXPECT_EQ(at(0, 0)[2], 0);
    EXPECT_EQ(at(width - 1, height - 1)[2], 255);
    EXPECT_EQ(at(width - 1, height - 1)[0], 0);
    for (int x = 0; x < width; ++x) {
        const std::uint8_t* p = at(x, height / 2);
        EXPECT_EQ(p[3], 128);
        EXPECT_LE(int(p[0]) + int(p[2]), 255); // truncated, never rounded up
        EXPECT_GE(int(p[0]) + int(p[2]), 254);
    }
}

TEST(EncodePicture, NothingForAPictureThatIsntWhole)
{
    EXPECT_TRUE(EncodePicture({}, 0, 0).empty());
    EXPECT_TRUE(EncodePicture(Filled(4, 4, 1, 2, 3), 4, 0).empty());
    EXPECT_TRUE(EncodePicture(Filled(4, 3, 1, 2, 3), 4, 4).empty()); // too few bytes
}

TEST(EncodePicture, APictureWithTransparencyIsAPngWithAlpha)
{
    std::vector<std::uint8_t> pixels = Noisy(300, 200, 5);
    pixels[4 * 1234 + 3] = 254; // one pixel not quite opaque
    const std::string file = EncodePicture(pixels, 300, 200);
    ASSERT_TRUE(IsPng(file));
    // Read by Python's own zlib: RGBA (colour type 6), and every pixel as given.
    const test::ToolResult read = test::RunPython(R"(
import struct, sys, zlib
data = sys.stdin.buffer.read()
pos, idat, header = 8, b"", None
while pos < len(data):
    length, kind = struct.unpack(">I4s", data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    assert zlib.crc32(kind + body) == struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])[0]
    if kind == b"IHDR": header = struct.unpack(">IIBBBBB", body)
    if kind == b"IDAT": idat += body
    pos += 12 + length
w, h, depth, colour = header[:4]
raw = zlib.decompress(idat)
stride = w * 4
rows, prev = [], bytearray(stride)
i = 0
for y in range(h):
    f = raw[i]; line = bytearray(raw[i + 1:i + 1 + stride]); i += 1 + stride
    for x in range(stride):
        a = line[x - 4] if x >= 4 else 0; b = prev[x]; c = prev[x - 4] if x >= 4 else 0
        if f == 1: line[x] = (line[x] + a) & 255
        elif f == 2: line[x] = (line[x] + b) & 255
        elif f == 3: line[x] = (line[x] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    rows.append(bytes(line)); prev = line
sys.stdout.buffer.write(b"%d %d %d %d\n" % (w, h, depth, colour) + b"".join(rows))
)",
        {}, file);
    ASSERT_EQ(read.exitCode, 0) << read.output;
    const size_t lineEnd = read.output.find('\n');
    ASSERT_NE(lineEnd, std::string::npos);
    EXPECT_EQ(read.output.substr(0, lineEnd), "300 200 8 6");
    EXPECT_EQ(read.output.substr(lineEnd + 1), std::string(pixels.begin(), pixels.end()));
}

TEST(EncodePicture, AnOpaquePictureIsTheSmallerOfPngAndJpeg)
{
    // A photograph-like picture: a baseline JPEG of quality 90, three components.
    const std::string photo = EncodePicture(Noisy(320, 240, 9), 320, 240);
    ASSERT_TRUE(IsJpeg(photo));
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("qm-encode-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(WriteFileAtomic(folder / "photo.jpg", photo));
    const test::ToolResult identified
        = test::RunTool({ "/usr/bin/identify", "-format", "%m %w %h %Q %[interlace] %[channels]", (folder / "photo.jpg").string() });
    EXPECT_EQ(identified.exitCode, 0) << identified.output;
    EXPECT_EQ(identified.output.substr(0, identified.output.find(" srgb")), "JPEG 320 240 90 None") << identified.output;
    // Baseline: a start-of-frame 0 marker, no progressive one.
    EXPECT_NE(photo.find("\xFF\xC0"), std::string::npos);
    EXPECT_EQ(photo.find("\xFF\xC2"), std::string::npos);

    // Few colours with sharp edges (a crest, a chart) pack smaller as a PNG: RGB, three
    // channels, every pixel as it was.
    std::vector<std::uint8_t> stripes = Filled(320, 240, 40, 90, 160);
    for (size_t i = 0; i < stripes.size(); i += 4)
        if ((i / 4) % 320 / 8 % 2 == 0)
            stripes[i] = stripes[i + 1] = stripes[i + 2] = 255;
    const std::string flat = EncodePicture(stripes, 320, 240);
    ASSERT_TRUE(IsPng(flat)) << flat.size();
    EXPECT_EQ(flat[25], 2); // colour type 2, RGB
    int width = 0, height = 0;
    std::vector<std::uint8_t> back;
    ASSERT_TRUE(DecodeImageBytes(flat, width, height, back));
    EXPECT_EQ(back, stripes);
    std::filesystem::remove_all(folder);
}

namespace {

class PictureUploadTest : public test::SchoolAppTest {
protected:
    void SetUp() override
    {
        SchoolAppTest::SetUp();
        app.signInPassword = test::kStandInAdmin.password;
        app.StartServerSignIn(test::kStandInAdmin.login);
        ASSERT_TRUE(Pump([&] { return !app.busy; }));
        ASSERT_TRUE(app.signInError.empty()) << app.signInError;
    }

    struct Outcome {
        bool called = false;
        std::int32_t id = -1;
        std::string error;
    };

    PictureUploadDone Into(Outcome& outcome)
    {
        return [&outcome](std::int32_t id, const std::string& error) {
            outcome.called = true;
            outcome.id = id;
            outcome.error = error;
        };
    }

    bool Wait(Outcome& outcome) { return Pump([&] { return outcome.called; }); }

    // The stand-in's record of picture `id`.
    json::Value Record(std::int32_t id) const
    {
        const json::Value tables = server.Tables();
        for (const json::Value& record : tables.Get("images").items)
            if (record.Get("id").Text() == std::to_string(id))
                return record;
        return {};
    }

    std::string Folder() const { return (home.Root() / "pictures").string(); }
};

}

TEST_F(PictureUploadTest, APictureIsSentAndFoundAgainByItsName)
{
    Outcome sent;
    app.UploadPicturePixels(Noisy(200, 120, 3), 200, 120, PictureKind::Signature, "Signature - Jane Smith - scan", Into(sent));
    ASSERT_TRUE(Wait(sent));
    EXPECT_EQ(sent.error, "");
    ASSERT_GT(sent.id, 2);

    // What the server received, field by field, in order.
    json::Value log = server.Log();
    const json::Value* upload = nullptr;
    for (const json::Value& entry : log.items)
        if (entry.Get("name").Text() == "uploadimage")
            upload = &entry;
    ASSERT_NE(upload, nullptr);
    const json::Value& fields = upload->Get("fields");
    const std::vector<std::string>& keys = fields.keys;
    ASSERT_GE(keys.size(), 8u);
    EXPECT_EQ(std::vector<std::string>(keys.end() - 8, keys.end()),
        (std::vector<std::string> { "name", "graphic", "crc", "imagetype", "resizex", "resizey", "offsetx", "offsety" }));
    const std::string graphic = fields.Get("graphic").Text();
    EXPECT_EQ(graphic.find_first_of("+/="), std::string::npos); // URL-safe, unpadded
    EXPECT_EQ(fields.Get("crc").Text(), legacy::TextChecksum(graphic));
    EXPECT_EQ(fields.Get("imagetype").Text(), "2");
    EXPECT_EQ(fields.Get("resizex").Text(), "0");
    EXPECT_EQ(fields.Find("old"), nullptr);
    // Then the pictures were read again, and the new record is in the school's list.
    EXPECT_EQ(log.items.back().Get("name").Text(), "getimages");
    EXPECT_EQ(Record(sent.id).Get("name").Text(), "Signature - Jane Smith - scan");
    EXPECT_EQ(Record(sent.id).Get("imagetype_id").Text(), "2");
    EXPECT_TRUE(std::any_of(app.schoolRecord.images.begin(), app.schoolRecord.images.end(),
        [&](const legacy::Image& image) { return image.id == sent.id; }));

    // The picture comes back through the cache as it was sent.
    app.WantImage(sent.id);
    ASSERT_TRUE(Pump([&] { return app.pictureCache[sent.id].state != 0; }));
    ASSERT_EQ(app.pictureCache[sent.id].state, 1);
    EXPECT_EQ(app.pictureCache[sent.id].image->width, 200);

    // A second picture of the same name: the larger id is the new one.
    Outcome again;
    app.UploadPicturePixels(Filled(10, 10, 0, 0, 0), 10, 10, PictureKind::Signature, "Signature - Jane Smith - scan", Into(again));
    ASSERT_TRUE(Wait(again));
    EXPECT_EQ(again.error, "");
    EXPECT_GT(again.id, sent.id);
}

TEST_F(PictureUploadTest, ABigPictureIsShrunkBeforeItIsSent)
{
    Outcome sent;
    app.UploadPicturePixels(Filled(1024, 768, 90, 90, 90), 1024, 768, PictureKind::Picture, "Sports day", Into(sent));
    ASSERT_TRUE(Wait(sent));
    ASSERT_GT(sent.id, 0) << sent.error;
    std::string file;
    ASSERT_TRUE(Base64Decode(server.Tables().Get("pictures").Get(std::to_string(sent.id)).Text(), file));
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    ASSERT_TRUE(DecodeImageBytes(file, width, height, pixels));
    EXPECT_EQ(width, 930);
    EXPECT_EQ(height, 698);
}

TEST_F(PictureUploadTest, FailuresSayWhy)
{
    // The server refuses: its words, id 0, and nothing read again.
    ASSERT_TRUE(server.Script(R"([{"request":"uploadimage","error":"The school has too many pictures."}])"));
    Outcome refused;
    app.UploadPicturePixels(Filled(8, 8, 1, 1, 1), 8, 8, PictureKind::Logo, "Crest", Into(refused));
    ASSERT_TRUE(Wait(refused));
    EXPECT_EQ(refused.id, 0);
    EXPECT_NE(refused.error.find("too many pictures"), std::string::npos) << refused.error;
    EXPECT_NE(server.Log().items.back().Get("name").Text(), "getimages");

    // Sent, but the pictures can't be read again: found in the list as it stands, or 0.
    ASSERT_TRUE(server.Script(R"([{"request":"getimages","error":"Busy.","times":0}])"));
    Outcome lost;
    app.UploadPicturePixels(Filled(8, 8, 1, 1, 1), 8, 8, PictureKind::Logo, "Crest", Into(lost));
    ASSERT_TRUE(Wait(lost));
    EXPECT_EQ(lost.id, 0);
    EXPECT_EQ(lost.error, "the picture was sent, but couldn't be found again");
    Outcome known;
    app.UploadPicturePixels(Filled(8, 8, 1, 1, 1), 8, 8, PictureKind::Logo, "School logo", Into(known));
    ASSERT_TRUE(Wait(known));
    EXPECT_EQ(known.id, 1); // the old record of that name
    EXPECT_EQ(known.error, "the picture was sent, but couldn't be found again");
}

TEST_F(PictureUploadTest, FilesOfEachFormatAreReadAndOthersRefused)
{
    std::filesystem::create_directories(Folder());
    const std::string png = Folder() + "/a.png";
    std::string logo;
    ASSERT_TRUE(Base64Decode(server.Tables().Get("pictures").Get("1").Text(), logo));
    ASSERT_TRUE(WriteFileAtomic(png, logo));
    // BMP and GIF made by ImageMagick, read through the second decoder.
    for (const char* name : { "b.bmp", "c.gif" }) {
        const test::ToolResult made = test::RunTool({ "/usr/bin/convert", "-size", "30x20", "xc:#3366cc", Folder() + "/" + name });
        ASSERT_EQ(made.exitCode, 0) << made.output;
    }
    const std::string text = Folder() + "/notes.txt";
    ASSERT_TRUE(WriteFileAtomic(text, "This is no picture.\n"));

    struct Case {
        std::string path;
        bool sent;
    };
    for (const Case& c : { Case { png, true }, Case { Folder() + "/b.bmp", true }, Case { Folder() + "/c.gif", true },
             Case { text, false }, Case { Folder() + "/missing.png", false } }) {
        SCOPED_TRACE(c.path);
        const size_t before = server.Log().items.size();
        Outcome outcome;
        UploadPictureFile(app, c.path, PictureKind::Portrait, "Portrait - " + std::filesystem::path(c.path).stem().string(),
            Into(outcome));
        if (!c.sent) {
            // Said at once, nothing sent.
            EXPECT_TRUE(outcome.called);
            EXPECT_EQ(outcome.id, 0);
            EXPECT_EQ(outcome.error, "that file isn't a picture this program can read (PNG, JPEG, BMP or GIF)");
            EXPECT_EQ(app.client->PendingCount(), 0);
            EXPECT_EQ(server.Log().items.size(), before);
            continue;
        }
        ASSERT_TRUE(Wait(outcome));
        EXPECT_EQ(outcome.error, "");
        EXPECT_GT(outcome.id, 2);
        EXPECT_EQ(Record(outcome.id).Get("imagetype_id").Text(), "3");
    }
}
