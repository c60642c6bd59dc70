// run-under: with-display --screen 1920x1080
// End-to-end: a frame of the real program's window, taken through its frame picture at
// 1920 x 1080, encoded by the MP4 writer and decoded again by ffmpeg. The two pictures are
// kept in build/test/screenshots/ (video-frame-original.png, video-frame-decoded.png) to be
// looked at side by side.

#include "voice/mp4_writer.h"

#include "../app/slatewise_run.h"

#include <stb_image.h>

#include <cmath>

using qm::test::ReadText;
using qm::test::WaitFor;

namespace {

using VideoFrameRun = qm::test::SlatewiseProgramTest;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb; // three bytes a pixel, top row first

    const unsigned char* At(int x, int y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
};

bool Load(const std::filesystem::path& path, Picture& picture)
{
    const std::string png = ReadText(path);
    int channels = 0;
    unsigned char* pixels = stbi_load_from_memory(
        (const unsigned char*)png.data(), int(png.size()), &picture.width, &picture.height, &channels, 3);
    if (!pixels)
        return false;
    picture.rgb.assign(pixels, pixels + size_t(picture.width) * picture.height * 3);
    stbi_image_free(pixels);
    return true;
}

// The mean of one channel over a rectangle.
double Mean(const Picture& p, int channel, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            sum += p.At(x, y)[channel];
    return sum / (double(x1 - x0) * (y1 - y0));
}

// How much a rectangle's luma varies from pixel to pixel across: the sharpness of its text.
double Edges(const Picture& p, int x0, int y0, int x1, int y1)
{
    double sum = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0 + 1; x < x1; ++x) {
            auto luma = [&](int at) {
                const unsigned char* q = p.At(at, y);
                return 0.2126 * q[0] + 0.7152 * q[1] + 0.0722 * q[2];
            };
            sum += std::fabs(luma(x) - luma(x - 1));
        }
    }
    return sum / (double(x1 - x0 - 1) * (y1 - y0));
}

TEST_F(VideoFrameRun, TheWindowsFrameSurvivesTheEncoder)
{
    WriteSettings("window_x=0\nwindow_y=0\nwindow_w=1920\nwindow_h=1080\n");
    const auto shot = home.Root() / "shot.png";
    auto run = Start({ "-demo" }, { { "QM_SCREENSHOT", shot.string() } });
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(shot); })) << run->StandardError();
    EXPECT_EQ(Close(*run), 0) << run->StandardError();

    Picture original;
    ASSERT_TRUE(Load(shot, original));
    ASSERT_EQ(original.width, 1920);
    ASSERT_EQ(original.height, 1080);

    // The writer takes top-down blue, green, red, alpha.
    std::vector<unsigned char> bgra(size_t(1920) * 1080 * 4);
    for (size_t i = 0; i < size_t(1920) * 1080; ++i) {
        bgra[i * 4 + 0] = original.rgb[i * 3 + 2];
        bgra[i * 4 + 1] = original.rgb[i * 3 + 1];
        bgra[i * 4 + 2] = original.rgb[i * 3 + 0];
        bgra[i * 4 + 3] = 255;
    }
    const auto video = home.Root() / "frame.mp4";
    qm::platform::Mp4Writer writer;
    std::string error;
    ASSERT_TRUE(writer.Open(video, 1920, 1080, 30, false, error)) << error;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer.WriteFrame(bgra.data(), 1920 * 4));
    ASSERT_TRUE(writer.Finish(error)) << error;

    // ffmpeg decodes the first frame to a PNG, converting as the file's BT.709 tags say.
    const auto screenshots = std::filesystem::path(QM_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(screenshots);
    const auto decodedPath = home.Root() / "decoded.png";
    auto decoded = qm::test::RunTool({ "ffmpeg", "-nostdin", "-v", "error", "-i", video.string(), "-frames:v", "1",
        "-pix_fmt", "rgb24", decodedPath.string() });
    ASSERT_EQ(decoded.exitCode, 0) << decoded.output;
    std::filesystem::copy_file(shot, screenshots / "video-frame-original.png",
        std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(decodedPath, screenshots / "video-frame-decoded.png",
        std::filesystem::copy_options::overwrite_existing);
    Picture back;
    ASSERT_TRUE(Load(decodedPath, back));
    ASSERT_EQ(back.width, 1920);
    ASSERT_EQ(back.height, 1080);

    // Close to the original everywhere, and far from it upside down: a flipped frame would fail.
    double difference = 0;
    double flipped = 0;
    for (int y = 0; y < 1080; ++y) {
        for (int x = 0; x < 1920 * 3; ++x) {
            const int ours = back.rgb[size_t(y) * 1920 * 3 + x];
            difference += std::abs(ours - int(original.rgb[size_t(y) * 1920 * 3 + x]));
            flipped += std::abs(ours - int(original.rgb[size_t(1079 - y) * 1920 * 3 + x]));
        }
    }
    const double pixels = 1920.0 * 1080 * 3;
    EXPECT_LT(difference / pixels, 3.0);
    EXPECT_GT(flipped / pixels, 3 * difference / pixels);
    // The progress bar's yellow stays yellow: red and blue in their places.
    const double bar[3] = { Mean(original, 0, 140, 1058, 600, 1070), Mean(original, 1, 140, 1058, 600, 1070),
        Mean(original, 2, 140, 1058, 600, 1070) };
    ASSERT_GT(bar[0], 200);
    ASSERT_LT(bar[2], 30);
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_NEAR(Mean(back, channel, 140, 1058, 600, 1070), bar[channel], 5.0) << channel;
    // Each area keeps its colours (within the step the conversion's rounding costs: white's U
    // is 127, which ffmpeg turns back into blue two or three steps short) and its text keeps
    // its edges.
    struct Area {
        const char* name;
        int x0, y0, x1, y1;
    } areas[] = {
        { "toolbar", 0, 0, 960, 60 },
        { "pupil list", 30, 250, 440, 730 },
        { "section text", 470, 870, 1600, 900 },
        { "status bar", 0, 1050, 1920, 1080 },
    };
    for (const Area& a : areas) {
        SCOPED_TRACE(a.name);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(Mean(back, channel, a.x0, a.y0, a.x1, a.y1), Mean(original, channel, a.x0, a.y0, a.x1, a.y1), 4.0);
        const double edges = Edges(original, a.x0, a.y0, a.x1, a.y1);
        EXPECT_GT(edges, 1.0); // there is text or an icon here at all
        EXPECT_GT(Edges(back, a.x0, a.y0, a.x1, a.y1), edges * 0.85);
    }
}

}
