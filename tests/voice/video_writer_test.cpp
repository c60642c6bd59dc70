// The video writers: the NV12 conversion's arithmetic, the bit rate rule, the choice of writer
// by name, the PNG folder read by ImageMagick, and MP4 files read back by ffprobe, ffmpeg and
// sox.

#include "voice/mp4_writer.h"
#include "voice/tone.h"
#include "voice/video_writer.h"
#include "tutorial/mp4_chapters.h"

#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using qm::platform::Mp4Writer;
using qm::platform::OpenVideoWriter;
using qm::platform::VideoWriter;
using qm::test::RunTool;

// A frame of top-down BGRA pixels with a pitch of its own.
struct Frame {
    int width = 0;
    int height = 0;
    int pitch = 0;
    // Must stay declared after pitch: members are initialised in declaration order, and the
    // constructor sizes this buffer from the pitch member.
    std::vector<unsigned char> bytes;

    // Each row is width * 4 bytes and then the padding, so Frame(4, 2, 8) has a pitch of 24 and 48
    // bytes in all. Every byte starts as 0xEE and Fill leaves the padding alone, so a converter
    // that took the pitch to be width * 4 would read 0xEE as colour.
    Frame(int width, int height, int padding = 0)
        : width(width), height(height), pitch(width * 4 + padding), bytes(size_t(pitch) * height, 0xEE)
    {
    }
    // The caller keeps x and y inside the frame; nothing is checked here. In Frame(64, 48, 12) the
    // pitch is 268, so At(5, 7) is byte 7 * 268 + 5 * 4 = 1896.
    unsigned char* At(int x, int y) { return bytes.data() + size_t(y) * pitch + size_t(x) * 4; }
    void Fill(unsigned char b, unsigned char g, unsigned char r)
    {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                unsigned char* p = At(x, y);
                p[0] = b, p[1] = g, p[2] = r, p[3] = 255;
            }
        }
    }
};

// Luma holds one byte a pixel. Chroma holds a U byte and then a V byte for each block of 2 x 2
// pixels, so it is half the size of luma.
struct Nv12 {
    std::vector<unsigned char> luma, chroma;
};

// Both planes come out without padding: a row of either is frame.width bytes, whatever the pitch
// of the source. Width and height must be even, since chroma is sized in whole blocks of 2 x 2: a
// 4 x 2 frame gives 8 luma bytes and 4 chroma bytes.
Nv12 Convert(const Frame& frame)
{
    Nv12 out;
    // Zero is a value the formulas tested below can't give (luma starts at 16, chroma at 15), so a
    // byte the conversion failed to write shows up as a wrong one.
    out.luma.assign(size_t(frame.width) * frame.height, 0);
    out.chroma.assign(size_t(frame.width) * frame.height / 2, 0);
    Mp4Writer::ToNv12(frame.bytes.data(), frame.pitch, frame.width, frame.height, out.luma.data(), frame.width,
        out.chroma.data(), frame.width);
    return out;
}

TEST(ToNv12, FlatColoursGiveStudioRangeBt709)
{
    // The values are what whole-number arithmetic gives. White's luma is ((47 + 157 + 16) * 255 +
    // 128) >> 8 = 219, plus 16 = 235. Its U weights add up to -1, so over four pixels (-1020 +
    // 512) >> 10 = -1 and U is 127, while grey's -512 + 512 is 0 and gives 128.
    struct Case {
        const char* name;
        unsigned char b, g, r;
        int y, u, v;
    } cases[] = {
        { "white", 255, 255, 255, 235, 127, 128 },
        { "black", 0, 0, 0, 16, 128, 128 },
        { "red", 0, 0, 255, 63, 102, 240 },
        { "green", 0, 255, 0, 172, 41, 26 },
        { "blue", 255, 0, 0, 32, 240, 118 },
        { "grey", 128, 128, 128, 126, 128, 128 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame frame(4, 2, 8); // a pitch wider than the row: the padding is never read as pixels
        frame.Fill(c.b, c.g, c.r);
        const Nv12 out = Convert(frame);
        for (unsigned char y : out.luma)
            EXPECT_EQ(y, c.y);
        // U and V alternate, so the step is 2; a 4 x 2 frame has two such pairs, side by side.
        for (size_t i = 0; i < out.chroma.size(); i += 2) {
            EXPECT_EQ(out.chroma[i], c.u);
            EXPECT_EQ(out.chroma[i + 1], c.v);
        }
        // Within one step of BT.709's own equations in real numbers.
        const double y = 16 + 219 * (0.2126 * c.r + 0.7152 * c.g + 0.0722 * c.b) / 255;
        const double u = 128 + 224 * (-0.1146 * c.r - 0.3854 * c.g + 0.5 * c.b) / 255;
        const double v = 128 + 224 * (0.5 * c.r - 0.4542 * c.g - 0.0458 * c.b) / 255;
        // This holds the table itself against the equations, as the loops above held the output
        // against the table. White's U is a whole step off, 127 against 128, so a chroma limit of
        // 1.0 would hang on floating-point rounding; the widest gap in luma is green's, 172
        // against about 172.6.
        EXPECT_NEAR(c.y, y, 1.0);
        EXPECT_NEAR(c.u, u, 1.5);
        EXPECT_NEAR(c.v, v, 1.5);
    }
}

TEST(ToNv12, ChromaIsTheBlockOfFourInItsRowAndColumn)
{
    // 4 x 4: the top-left block is red and blue side by side over black; the rest white.
    Frame frame(4, 4);
    frame.Fill(255, 255, 255);
    // Leaves the alpha byte as Fill set it. The arguments go blue, green, red, the order of the
    // bytes in memory.
    auto set = [&](int x, int y, unsigned char b, unsigned char g, unsigned char r) {
        unsigned char* p = frame.At(x, y);
        p[0] = b, p[1] = g, p[2] = r;
    };
    set(0, 0, 0, 0, 255);
    set(1, 0, 255, 0, 0);
    set(0, 1, 0, 0, 0);
    set(1, 1, 0, 0, 0);
    const Nv12 out = Convert(frame);
    // Rows of luma are 4 bytes long here, so index 4 is the first pixel of the second row, one of
    // the black ones.
    EXPECT_EQ(out.luma[0], 63);
    EXPECT_EQ(out.luma[1], 32);
    EXPECT_EQ(out.luma[4], 16);
    EXPECT_EQ(out.luma[2], 235);
    // Sums 255 blue, 0 green, 255 red: U = ((112*255 - 26*255 + 512) >> 10) + 128.
    EXPECT_EQ(out.chroma[0], ((112 * 255 - 26 * 255 + 512) >> 10) + 128);
    // The pair comes to 149 and 153. Taking the top-left pixel alone, which is red, would give 102
    // and 240 instead, so this shows that all four pixels are summed.
    EXPECT_EQ(out.chroma[1], ((112 * 255 - 10 * 255 + 512) >> 10) + 128);
    // The block to its right, and the row of blocks below, are white.
    EXPECT_EQ(out.chroma[2], 127);
    EXPECT_EQ(out.chroma[3], 128);
    // The second row of pairs starts at byte 4, because a chroma row is as many bytes long as the
    // frame is wide.
    EXPECT_EQ(out.chroma[4], 127);
    EXPECT_EQ(out.chroma[5], 128);
}

TEST(ToNv12, EveryBlockFollowsTheSignedFormulaWithItsShiftsRoundingDown)
{
    // The formulas as written, in signed arithmetic: chroma sums below zero round towards minus
    // infinity. Seeded random blocks, and blocks of only 0 and 255 (the sums' extremes), each
    // alpha byte different so that it is seen never to count.
    const auto expected = [](const Frame& frame, int x, int y, int& luma, int& u, int& v) {
        // At has no const form, hence the cast; the frame is only read through it.
        const unsigned char* p = const_cast<Frame&>(frame).At(x, y);
        luma = ((47 * p[2] + 157 * p[1] + 16 * p[0] + 128) >> 8) + 16;
        int sb = 0, sg = 0, sr = 0;
        // Clearing the lowest bit finds the block's corner: x = 5 belongs to the block that starts
        // at 4.
        const int left = x & ~1, top = y & ~1;
        for (int dy = 0; dy < 2; ++dy) {
            for (int dx = 0; dx < 2; ++dx) {
                const unsigned char* q = const_cast<Frame&>(frame).At(left + dx, top + dy);
                sb += q[0], sg += q[1], sr += q[2];
            }
        }
        // The clamp is a guard that these weights never reach: with sums from 0 to 1020, U runs
        // from 15 to 240 and V from 16 to 240. The shift of a negative sum has to round down, as
        // -508 >> 10 = -1 does for white; a division would give 0 and make it 128.
        u = std::clamp(((112 * sb - 87 * sg - 26 * sr + 512) >> 10) + 128, 0, 255);
        v = std::clamp(((112 * sr - 102 * sg - 10 * sb + 512) >> 10) + 128, 0, 255);
    };
    std::mt19937_64 random(qm::test::TestSeed());
    for (const bool extremes : { false, true }) {
        SCOPED_TRACE(extremes ? "0 and 255" : "random");
        // The padding of 12 makes the pitch 268 rather than 256, so the rows have to be stepped by
        // pitch here too.
        Frame frame(64, 32, 12);
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                unsigned char* p = frame.At(x, y);
                // The fourth byte is alpha and gets a random value like the rest; the expected
                // formula never looks at it, so a conversion that used it would differ.
                for (int c = 0; c < 4; ++c)
                    p[c] = (unsigned char)(extremes ? (random() & 1) * 255 : random() & 255);
            }
        }
        const Nv12 out = Convert(frame);
        // Mismatches are counted and checked once, so that a broken formula gives one failure a
        // round and not up to 3072 (2048 luma bytes and 1024 chroma bytes).
        int wrong = 0;
        for (int y = 0; y < frame.height; ++y) {
            for (int x = 0; x < frame.width; ++x) {
                int luma = 0, u = 0, v = 0;
                expected(frame, x, y, luma, u, v);
                wrong += out.luma[size_t(y) * frame.width + x] != luma;
                // Chroma is compared once a block, at its even corner. The pair for column x / 2
                // starts at byte 2 * (x / 2), which is x itself when x is even: pixel (6, 4) has
                // its pair at 2 * 64 + 6 = 134.
                if (x % 2 == 0 && y % 2 == 0) {
                    const size_t at = size_t(y / 2) * frame.width + x;
                    wrong += out.chroma[at] != u;
                    wrong += out.chroma[at + 1] != v;
                }
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST(Mp4Writer, BitRateFollowsTheSizeBetweenItsBounds)
{
    // These values fit 0.12 bits for each pixel of each frame: 1920 * 1080 * 30 * 0.12 = 7464960.
    // The second case would come to 276480 and is raised to 4000000; the third would come to
    // 119439360 and is cut to 60000000.
    EXPECT_EQ(Mp4Writer::BitRate(1920, 1080, 30), 7464960);
    EXPECT_EQ(Mp4Writer::BitRate(640, 360, 10), 4000000);
    EXPECT_EQ(Mp4Writer::BitRate(3840, 2160, 120), 60000000);
    EXPECT_EQ(Mp4Writer::BitRate(2560, 1440, 30), 13271040);
}

// Binary mode keeps the bytes as they are on disk. A file that can't be opened gives an empty
// string and no error, so the callers' own checks have to notice it.
std::string Read(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// ffprobe's answer for `entries` as key=value lines.
std::string Probe(const std::filesystem::path& path, const std::string& stream, const std::string& entries)
{
    auto probed = RunTool({ "ffprobe", "-v", "error", "-select_streams", stream, "-show_entries",
                              "stream=" + entries, "-of", "default=nw=1", path.string() },
        {}, { {}, true });
    // A failure here doesn't stop the caller, which goes on with whatever was printed. The error
    // text is checked as well as the exit code, so that a mere complaint about the file also fails
    // the test.
    EXPECT_EQ(probed.exitCode, 0) << probed.errors;
    EXPECT_EQ(probed.errors, "");
    return probed.output;
}

// Reads the number after the first equals sign, so ask for a single entry. Without an equals sign
// the answer is -1, and a value that isn't a number, such as N/A, reads as 0; both fall below the
// lower bounds the tests set.
int64_t ProbeNumber(const std::filesystem::path& path, const std::string& stream, const std::string& entry)
{
    const std::string text = Probe(path, stream, entry);
    const size_t equals = text.find('=');
    return equals == std::string::npos ? -1 : std::atoll(text.c_str() + equals + 1);
}

TEST(OpenVideoWriter, ChoosesByTheNameAndMakesTheFolder)
{
    qm::test::TempDir dir;
    std::string error;
    Frame frame(16, 16);
    frame.Fill(10, 20, 30);
    // .mp4 in any case is a video file.
    {
        auto writer = OpenVideoWriter(dir / "Clip.MP4", 16, 16, 30, false, error);
        ASSERT_TRUE(writer) << error;
        EXPECT_TRUE(writer->WriteFrame(frame.bytes.data(), frame.pitch));
        EXPECT_TRUE(writer->Finish(error)) << error;
        // The writer is still alive here, so Finish by itself must have left a complete file,
        // without help from the destructor.
        EXPECT_EQ(Probe(dir / "Clip.MP4", "v", "codec_name"), "codec_name=h264\n");
    }
    // Anything else is a folder of pictures, made with its parents.
    for (const char* name : { "video", "deeper/still/video.mov" }) {
        SCOPED_TRACE(name);
        // Asking for sound doesn't make a folder of pictures fail to open, though it has nowhere
        // to put any. The .mov name shows that other video endings aren't recognised and become
        // folders.
        auto writer = OpenVideoWriter(dir / name, 16, 16, 30, true, error);
        ASSERT_TRUE(writer) << error;
        // The folder must be there as soon as the writer is open, before any frame is written.
        EXPECT_TRUE(std::filesystem::is_directory(dir / name));
        EXPECT_TRUE(writer->WriteFrame(frame.bytes.data(), frame.pitch));
        EXPECT_TRUE(writer->Finish(error));
        EXPECT_TRUE(std::filesystem::exists(dir / name / "frame_00001.png"));
    }
    // A file where the folder should be; a video in a folder that isn't there.
    std::ofstream(dir / "taken") << "a file";
    EXPECT_FALSE(OpenVideoWriter(dir / "taken", 16, 16, 30, false, error));
    EXPECT_EQ(error, "the folder for the frames couldn't be made");
    // Unlike the folder of pictures, a video file doesn't get its missing parent folders made.
    EXPECT_FALSE(OpenVideoWriter(dir / "missing" / "video.mp4", 16, 16, 30, false, error));
    EXPECT_EQ(error, "the video file couldn't be made (-2)");
}

TEST(PngFrames, NumberedPicturesWithTheirColoursInOrder)
{
    qm::test::TempDir dir;
    std::string error;
    auto writer = OpenVideoWriter(dir / "frames", 64, 48, 30, false, error);
    ASSERT_TRUE(writer) << error;
    Frame frame(64, 48, 12);
    for (int i = 0; i < 3; ++i) {
        // A different colour in each frame, blue in byte 0 and red in byte 2.
        frame.Fill(static_cast<unsigned char>(200 + i), 100, static_cast<unsigned char>(10 + i));
        // One pixel with a green of its own marks a place: a picture that was flipped, or read
        // with a pitch of 256 in place of 268, would have it elsewhere.
        frame.At(5, 7)[1] = 250;
        EXPECT_TRUE(writer->WriteFrame(frame.bytes.data(), frame.pitch));
    }
    // Sound is refused without spoiling the writer: the count stays at the three pictures and
    // Finish still succeeds.
    EXPECT_FALSE(writer->WriteSound(qm::audio::Tone(440, 100, 0.5)));
    EXPECT_EQ(writer->FrameCount(), 3);
    EXPECT_TRUE(writer->Finish(error));
    for (int i = 0; i < 3; ++i) {
        // The four zeros are fixed text, so this name is right only for numbers up to 9.
        const auto path = dir / "frames" / ("frame_0000" + std::to_string(i + 1) + ".png");
        auto identified = RunTool({ "identify", "-format", "%m %w %h %[channels]", path.string() });
        EXPECT_EQ(identified.exitCode, 0) << identified.output;
        EXPECT_EQ(identified.output, "PNG 64 48 srgb");
        const std::string png = Read(path);
        int w = 0, h = 0, n = 0;
        // The last argument asks for three bytes a pixel whatever the file holds, while n reports
        // the file's own channels; n being 3 shows that no alpha was stored. The pixels come back
        // red first, the reverse of the frame's order.
        unsigned char* rgb = stbi_load_from_memory((const unsigned char*)png.data(), int(png.size()), &w, &h, &n, 3);
        ASSERT_NE(rgb, nullptr);
        EXPECT_EQ(n, 3);
        EXPECT_EQ(rgb[0], 10 + i);
        EXPECT_EQ(rgb[1], 100);
        EXPECT_EQ(rgb[2], 200 + i);
        EXPECT_EQ(rgb[(7 * 64 + 5) * 3 + 1], 250);
        stbi_image_free(rgb);
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "frames" / "frame_00004.png"));
}

TEST(PngFrames, AFailedPictureIsReportedAtTheEnd)
{
    qm::test::TempDir dir;
    std::string error;
    auto writer = OpenVideoWriter(dir / "frames", 8, 8, 30, false, error);
    ASSERT_TRUE(writer) << error;
    // A folder where the second picture goes: it can't be written (root can't overwrite a folder).
    std::filesystem::create_directories(dir / "frames" / "frame_00002.png");
    Frame frame(8, 8);
    frame.Fill(1, 2, 3);
    EXPECT_TRUE(writer->WriteFrame(frame.bytes.data(), frame.pitch));
    // The failure is told at once and again by Finish, and the lost picture isn't counted. What
    // was written before it stays in the folder.
    EXPECT_FALSE(writer->WriteFrame(frame.bytes.data(), frame.pitch));
    EXPECT_EQ(writer->FrameCount(), 1);
    EXPECT_FALSE(writer->Finish(error));
    EXPECT_EQ(error, "a frame couldn't be written (is the disk full?)");
    EXPECT_TRUE(std::filesystem::exists(dir / "frames" / "frame_00001.png"));
}

// Frames of 8 x 8 blocks of random colours, about two thirds of them new in each frame: enough
// detail and motion that the encoder spends about the bits it is given (ffmpeg's own command
// gives 3.9 Mbit/s for these frames at 640 x 360 and a target of 4).
void WriteBlocks(VideoWriter& writer, int width, int height, int count)
{
    // A fixed seed and plain remainders, with no library distribution, give the same pictures on
    // every run and platform, which keeps the measured bit rate steady.
    std::mt19937 random(7);
    // Width and height must be multiples of 8, or the last partial column would index into the
    // next row of blocks. 640 x 360 gives 80 x 45 = 3600 blocks.
    const int across = width / 8;
    const int down = height / 8;
    std::vector<int> blocks(size_t(across) * down);
    for (int& block : blocks)
        block = int(random() % 256);
    Frame frame(width, height);
    for (int i = 0; i < count; ++i) {
        // As many draws as there are blocks, but with repeats: some blocks are hit twice and
        // others not at all, which leaves about 63 in 100 of them redrawn.
        for (size_t n = 0; n < blocks.size(); ++n)
            blocks[random() % blocks.size()] = int(random() % 256);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int v = blocks[size_t(y / 8) * across + x / 8];
                unsigned char* p = frame.At(x, y);
                // One number makes all three channels, so chroma changes along with luma: v = 100
                // gives blue 100, green 700 & 255 = 188 and red 155.
                p[0] = (unsigned char)v, p[1] = (unsigned char)((v * 7) & 255), p[2] = (unsigned char)(255 - v), p[3] = 255;
            }
        }
        // A failed assertion leaves only this helper, and the calling test runs on; the frame
        // count it checks next would then fall short.
        ASSERT_TRUE(writer.WriteFrame(frame.bytes.data(), frame.pitch)) << i;
    }
}

TEST(Mp4Writer, FfprobeFindsHighProfileBt709AndAacMono)
{
    qm::test::TempDir dir;
    const auto path = dir / "video.mp4";
    std::string error;
    auto writer = OpenVideoWriter(path, 640, 360, 30, true, error);
    ASSERT_TRUE(writer) << error;
    WriteBlocks(*writer, 640, 360, 60);
    EXPECT_EQ(writer->FrameCount(), 60);
    // 2000 ms matches the 60 frames at 30 a second, so picture and sound end together.
    EXPECT_TRUE(writer->WriteSound(qm::audio::Tone(440, 2000, 0.5)));
    EXPECT_FALSE(writer->WriteSound(qm::audio::Tone(440, 2000, 0.5))); // once only
    ASSERT_TRUE(writer->Finish(error)) << error;

    // ffprobe answers in its own order, not the order asked for: pix_fmt is requested third but
    // printed after height.
    EXPECT_EQ(Probe(path, "v", "codec_name,profile,pix_fmt,width,height,r_frame_rate,field_order,color_range,"
                               "color_space,color_transfer,color_primaries,nb_frames"),
        "codec_name=h264\nprofile=High\nwidth=640\nheight=360\npix_fmt=yuv420p\ncolor_range=tv\n"
        "color_space=bt709\ncolor_transfer=bt709\ncolor_primaries=bt709\nfield_order=progressive\n"
        "r_frame_rate=30/1\nnb_frames=60\n");
    const int64_t videoRate = ProbeNumber(path, "v", "bit_rate");
    // At this size and rate the target is the lower bound of 4000000, and the encoder may miss it
    // by a fifth either way.
    EXPECT_GT(videoRate, 4000000 * 8 / 10);
    EXPECT_LT(videoRate, 4000000 * 12 / 10);
    EXPECT_EQ(Probe(path, "a", "codec_name,sample_rate,channels"), "codec_name=aac\nsample_rate=48000\nchannels=1\n");
    const int64_t soundRate = ProbeNumber(path, "a", "bit_rate");
    EXPECT_GT(soundRate, 100000);
    EXPECT_LT(soundRate, 140000);

    // Decoded whole without a word.
    auto decoded = RunTool({ "ffmpeg", "-nostdin", "-v", "error", "-i", path.string(), "-f", "null", "-" });
    EXPECT_EQ(decoded.exitCode, 0);
    EXPECT_EQ(decoded.output, "");

    // Frame k at k / 30 s.
    auto times = RunTool({ "ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", "frame=pts",
                             "-of", "default=nw=1", path.string() },
        {}, { {}, true });
    // In the stream's time base (a tick of 1 / 15360 s, as the muxer chose it for 30 frames a second).
    EXPECT_EQ(Probe(path, "v", "time_base"), "time_base=1/15360\n");
    std::vector<std::string> pts;
    std::istringstream lines(times.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("pts=", 0) == 0)
            pts.push_back(line.substr(4));
    }
    // Stops here on a wrong count, since the loop below indexes all 60.
    ASSERT_EQ(pts.size(), 60u) << times.output;
    // A frame lasts 15360 / 30 = 512 ticks, so the last one, k = 59, starts at 30208.
    for (int k = 0; k < 60; ++k)
        EXPECT_EQ(pts[k], std::to_string(k * 512)) << k;
    // The movie box is last, where chapters can go.
    std::vector<qm::Mp4Box> boxes;
    const std::string bytes = Read(path);
    ASSERT_TRUE(qm::ReadMp4Boxes(bytes, 0, bytes.size(), boxes));
    EXPECT_EQ(boxes.back().type, "moov");
}

TEST(Mp4Writer, WhiteAndBlackDecodeToTheStudioRangeEnds)
{
    qm::test::TempDir dir;
    const auto path = dir / "flat.mp4";
    std::string error;
    Mp4Writer writer;
    ASSERT_TRUE(writer.Open(path, 64, 48, 30, false, error)) << error;
    EXPECT_FALSE(writer.WriteSound(qm::audio::Tone(440, 100, 0.5))); // opened without sound
    Frame frame(64, 48);
    frame.Fill(255, 255, 255);
    ASSERT_TRUE(writer.WriteFrame(frame.bytes.data(), frame.pitch));
    frame.Fill(0, 0, 0);
    ASSERT_TRUE(writer.WriteFrame(frame.bytes.data(), frame.pitch));
    ASSERT_TRUE(writer.Finish(error)) << error;
    // A second finish, and frames after it, fail without a word.
    error.clear();
    // error was cleared just before, so its staying empty shows that the second call leaves the
    // caller's text alone.
    EXPECT_FALSE(writer.Finish(error));
    EXPECT_EQ(error, "");
    EXPECT_FALSE(writer.WriteFrame(frame.bytes.data(), frame.pitch));
    EXPECT_EQ(writer.FrameCount(), 2);

    auto raw = RunTool({ "ffmpeg", "-nostdin", "-v", "error", "-i", path.string(), "-f", "rawvideo", "-pix_fmt",
                           "yuv420p", "-" },
        {}, { {}, true });
    ASSERT_EQ(raw.exitCode, 0) << raw.errors;
    // A full plane of 3072 luma bytes, then U and V planes of 768 each: 4608 bytes a frame.
    const size_t frameBytes = 64 * 48 * 3 / 2;
    ASSERT_EQ(raw.output.size(), 2 * frameBytes);
    // Luma has to match exactly, as the frames are flat and yuv420p is what the file stores, so no
    // colour conversion comes between. Chroma is allowed one step because white's U is 127.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const int want = i == 0 ? 235 : 16;
        for (size_t p = 0; p < 64 * 48; ++p)
            ASSERT_EQ((unsigned char)raw.output[i * frameBytes + p], want) << p;
        // Both chroma planes at the middle.
        for (size_t p = 64 * 48; p < frameBytes; ++p)
            ASSERT_NEAR((unsigned char)raw.output[i * frameBytes + p], 128, 1) << p;
    }
}

TEST(Mp4Writer, AToneDecodesBackAtItsPitchAndLength)
{
    qm::test::TempDir dir;
    const auto path = dir / "tone.mp4";
    std::string error;
    // 15 frames at 10 a second last as long as the tone. At 48000 Hz its 1.5 s are 72000 samples:
    // 70 full frames of 1024 and 320 samples over, which must not be lost.
    auto writer = OpenVideoWriter(path, 32, 32, 10, true, error);
    ASSERT_TRUE(writer) << error;
    Frame frame(32, 32);
    frame.Fill(0, 128, 255);
    for (int i = 0; i < 15; ++i)
        ASSERT_TRUE(writer->WriteFrame(frame.bytes.data(), frame.pitch));
    // 1.5 s at 22050 Hz: resampled to 48000 and cut into frames of 1024 with a short last one.
    ASSERT_TRUE(writer->WriteSound(qm::audio::Tone(440, 1500, 0.5)));
    ASSERT_TRUE(writer->Finish(error)) << error;

    const auto wav = dir / "tone.wav";
    auto decoded = RunTool({ "ffmpeg", "-nostdin", "-v", "error", "-i", path.string(), "-vn", wav.string() });
    ASSERT_EQ(decoded.exitCode, 0) << decoded.output;
    auto stat = RunTool({ "sox", wav.string(), "-n", "stat" });
    ASSERT_EQ(stat.exitCode, 0) << stat.output;
    const size_t at = stat.output.find("Rough   frequency:");
    ASSERT_NE(at, std::string::npos) << stat.output;
    // 18 is the length of the label searched for, its three spaces included, and atof skips the
    // blanks before the number. The 17 used for the length line below is counted the same way.
    EXPECT_NEAR(std::atof(stat.output.c_str() + at + 18), 440, 4) << stat.output;
    const size_t length = stat.output.find("Length (seconds):");
    ASSERT_NE(length, std::string::npos);
    // The encoder's priming is trimmed again: the sound is as long as it was.
    EXPECT_NEAR(std::atof(stat.output.c_str() + length + 17), 1.5, 0.03) << stat.output;
}

TEST(Mp4Writer, ChaptersGoIntoTheWritersFile)
{
    qm::test::TempDir dir;
    const auto path = dir / "chapters.mp4";
    std::string error;
    auto writer = OpenVideoWriter(path, 32, 32, 30, true, error);
    ASSERT_TRUE(writer) << error;
    Frame frame(32, 32);
    frame.Fill(50, 60, 70);
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(writer->WriteFrame(frame.bytes.data(), frame.pitch));
    ASSERT_TRUE(writer->WriteSound(qm::audio::Tone(330, 2000, 0.3)));
    ASSERT_TRUE(writer->Finish(error)) << error;
    // The chapters are added to a finished file, so this has to follow Finish. 60 frames at 30 a
    // second make the 2 s that the two chapters cover.
    ASSERT_TRUE(qm::AddMp4ChaptersToFile(path, { { 0, 1, "Start" }, { 1, 2, "Later" } }, error)) << error;
    auto probed = RunTool({ "ffprobe", "-v", "error", "-show_entries", "chapter=start_time,end_time:chapter_tags=title",
                              "-of", "csv=p=0", path.string() },
        {}, { {}, true });
    EXPECT_EQ(probed.errors, "");
    EXPECT_EQ(probed.output.substr(0, probed.output.find('\n')), "0.000000,1.000000,Start");
    EXPECT_NE(probed.output.find("1.000000,"), std::string::npos) << probed.output;
    EXPECT_NE(probed.output.find(",Later"), std::string::npos) << probed.output;
}

}
