// Making tutorial videos, headless: the pure pieces as tables (sizes, card lengths, the sound
// mix, names), then whole videos drawn through the program's frames with a host whose frame
// picture hands over a known picture and a writer that keeps what it was given, so that every
// time below is a count of frames.

#include "app/app.h"
#include "app/frame.h"
#include "foundation/files.h"
#include "platform/folders.h"
#include "school/demo_school.h"
#include "support/demo_app.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"
#include "tutorial/make_video_window.h"
#include "tutorial/mp4_chapters.h"
#include "tutorial/video_maker.h"
#include "voice/offline_voices.h"

#include "../app/test_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>

using namespace qm;

namespace {

// [SECTION] Pure pieces

TEST(VideoSize, NamesAndWidthByHeight)
{
    // Names and numbers are read with case and outer spaces ignored. Odd sides drop to the even
    // number below, so 1001x601 becomes 1000x600. Each side must lie between 160 and 4096, both
    // included, and a number too big for 32 bits is refused rather than wrapped.
    const struct {
        const char* text;
        bool ok;
        uint32_t width;
        uint32_t height;
    } cases[] = {
        { "720p", true, 1280, 720 }, { "1080p", true, 1920, 1080 }, { "1440p", true, 2560, 1440 },
        { "4k", true, 3840, 2160 }, { "4K", true, 3840, 2160 }, { "2160p", true, 3840, 2160 },
        { "square", true, 1080, 1080 }, { " Vertical ", true, 1080, 1920 }, { "1280x720", true, 1280, 720 },
        { "1001x601", true, 1000, 600 }, { "160x160", true, 160, 160 }, { "4096X4096", true, 4096, 4096 },
        { " 640 x 480 ", true, 640, 480 }, { "159x200", false, 0, 0 }, { "200x4097", false, 0, 0 },
        { "x720", false, 0, 0 }, { "1280x", false, 0, 0 }, { "1280x720x2", false, 0, 0 }, { "1280*720", false, 0, 0 },
        { "-1280x720", false, 0, 0 }, { "1280x7a0", false, 0, 0 }, { "99999999999x720", false, 0, 0 },
        { "", false, 0, 0 }, { "8k", false, 0, 0 },
    };
    for (const auto& c : cases) {
        // Starting values that no case expects: a refused size must leave both numbers untouched,
        // so 7 and 9 have to come back.
        uint32_t width = 7;
        uint32_t height = 9;
        EXPECT_EQ(ParseVideoSize(c.text, width, height), c.ok) << c.text;
        EXPECT_EQ(width, c.ok ? c.width : 7u) << c.text;
        EXPECT_EQ(height, c.ok ? c.height : 9u) << c.text;
    }
}

TEST(VideoCards, LengthsAndFadeAtEachRate)
{
    // The title lasts 3.5 seconds, the closing card 4 and the fade 0.6. At 25 frames a second the
    // title comes to 87.5 frames and rounds up to 88. The fade keeps its length without cards.
    const struct {
        int fps;
        bool cards;
        int title, closing, fade;
    } cases[] = {
        { 30, true, 105, 120, 18 }, { 25, true, 88, 100, 15 }, { 60, true, 210, 240, 36 }, { 10, true, 35, 40, 6 },
        { 30, false, 0, 0, 18 },
    };
    for (const auto& c : cases) {
        const CardFrames frames = VideoCardFrames(c.fps, c.cards);
        EXPECT_EQ(frames.title, c.title) << c.fps;
        EXPECT_EQ(frames.closing, c.closing) << c.fps;
        EXPECT_EQ(frames.fade, c.fade) << c.fps;
    }
}

// A clip of one steady level, so that any sample of a mix can be worked out by adding the levels
// of the clips that cover it.
audio::Wave Constant(int rate, size_t count, int16_t value)
{
    audio::Wave wave;
    wave.rate = rate;
    wave.samples.assign(count, value);
    return wave;
}

TEST(VideoSound, ClipsGoAtTheirTimesAddedAndLimitedAndCutAtTheEnd)
{
    // With no clips the result is empty, not five seconds of silence.
    EXPECT_TRUE(MixVideoSound({}, 5).samples.empty());

    // Two overlapping clips add sample by sample and saturate; one starting 1 s before the end
    // is cut there; an empty one and one without a rate are skipped; a negative time is 0.
    const std::vector<PlacedSound> placed = {
        { 0.5, Constant(48000, 48000, 30000) },
        { 1.0, Constant(48000, 48000, 30000) },
        { 2.0, Constant(48000, 96000, -20000) },
        { 2.5, Constant(48000, 48000, -20000) },
        { 0.1, audio::Wave {} },
        { 0.1, Constant(0, 100, 5) },
        { -1.0, Constant(48000, 10, 7) },
    };
    const audio::Wave track = MixVideoSound(placed, 3.0);
    EXPECT_EQ(track.rate, 48000);
    ASSERT_EQ(track.samples.size(), 3u * 48000 + 1);
    // The clip placed at -1 second starts at 0 with all ten of its samples; sample 10 is silence
    // again.
    EXPECT_EQ(track.samples[0], 7);
    EXPECT_EQ(track.samples[10], 0);
    // Half a second at 48000 Hz is sample 24000, so the one before it is still silent.
    EXPECT_EQ(track.samples[24000 - 1], 0);
    EXPECT_EQ(track.samples[24000], 30000);
    // The first clip covers samples 24000 to 71999 and the second 48000 to 95999. Where they
    // overlap the sum is 60000, which would wrap to a negative number in 16 bits if it weren't
    // limited.
    EXPECT_EQ(track.samples[48000], 32767);   // 30000 + 30000, limited
    // The first clip has just ended, so the level falls back to the second one alone.
    EXPECT_EQ(track.samples[72000], 30000);
    EXPECT_EQ(track.samples[96000], -20000);
    // The clip at 2.5 seconds starts here, on top of the one at 2 seconds.
    EXPECT_EQ(track.samples[120000], -32768); // -20000 - 20000, limited
    EXPECT_EQ(track.samples[144000], -32768); // the last sample; the rest of both clips is cut

    // A clip at another rate is converted: 22050 Hz, 0.5 s, gives 0.5 s at 48 kHz.
    const audio::Wave resampled = MixVideoSound({ { 0, Constant(22050, 11025, 1000) } }, 2.0);
    // Counts the samples that aren't silent, which gives the length of the converted clip.
    size_t loud = 0;
    for (int16_t sample : resampled.samples)
        loud += sample != 0;
    // 11025 samples at 22050 Hz last half a second, or 24000 samples at 48000 Hz. A few may differ
    // at the clip's ends, where conversion can round to zero or add one.
    EXPECT_NEAR(double(loud), 24000, 4);
    EXPECT_EQ(resampled.samples.size(), 96000u);
}

TEST(VideoNames, ExtensionsAndFileNames)
{
    // An ".mp4" ending in any case is replaced; any other name gets the extension added after it.
    // A dot in a folder's name, as in "/v/a.b", is left alone.
    const struct {
        const char* path;
        const char* extension;
        const char* out;
    } cases[] = {
        { "/v/Tour.mp4", ".srt", "/v/Tour.srt" },
        { "/v/Tour.MP4", ".chapters.txt", "/v/Tour.chapters.txt" },
        { "/v/Tour frames", ".srt", "/v/Tour frames.srt" },
        { "/v/a.b/Tour.mp4", ".wav", "/v/a.b/Tour.wav" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReplaceVideoExtension(c.path, c.extension), std::filesystem::path(c.out)) << c.path;
    EXPECT_TRUE(IsMp4Path("a.mp4"));
    EXPECT_TRUE(IsMp4Path("a.Mp4"));
    EXPECT_FALSE(IsMp4Path("a.mp4.png"));
    // The dot is needed: a file called just "mp4" has no extension.
    EXPECT_FALSE(IsMp4Path("mp4"));
    EXPECT_EQ(VideoFileNameOf("Tour: Part 1"), "Tour- Part 1.mp4");
    // Each character that file names can't hold on Windows becomes one "-", so the length stays
    // the same.
    EXPECT_EQ(VideoFileNameOf("a\\b/c:d*e?f\"g<h>i|j"), "a-b-c-d-e-f-g-h-i-j.mp4");
    EXPECT_EQ(VideoFileNameOf(""), "Tutorial.mp4");
}

TEST(VideoPixels, RedFirstRowsBecomeBlueFirstRowsInTheSameOrder)
{
    // Two rows of two pixels, each row padded to 12 bytes.
    const unsigned char rgba[24] = { 1, 2, 3, 4, 5, 6, 7, 8, 0xEE, 0xEE, 0xEE, 0xEE,
                                     9, 10, 11, 12, 13, 14, 15, 16, 0xEE, 0xEE, 0xEE, 0xEE };
    std::vector<unsigned char> out;
    // Twelve is the bytes from one row to the next, of which two pixels use eight. The result is
    // packed, so an 0xEE in it would mean that padding was copied. Red and blue change places;
    // green and alpha stay.
    RgbaToBgra(rgba, 12, 2, 2, out);
    const std::vector<unsigned char> expected = { 3, 2, 1, 4, 7, 6, 5, 8, 11, 10, 9, 12, 15, 14, 13, 16 };
    EXPECT_EQ(out, expected);
}

// [SECTION] Whole videos

// What a writer was given.
struct WriterLog {
    // Counts the writers handed out, while `asked` also holds the tries that were refused.
    int opens = 0;
    std::vector<std::pair<std::filesystem::path, bool>> asked; // path and sound, each open tried
    int frames = 0;
    std::vector<unsigned char> firstFrame;
    int pitch = 0;
    audio::Wave sound;
    bool finished = false;
    // Set by the writer's destructor, so a test can tell that the program let go of it and didn't
    // just finish it.
    bool destroyed = false;
};

// Writes to the shared log, which outlives it, and puts a small file at an .mp4 path so that tests
// can check what stays on the disk.
class KeepingWriter : public platform::VideoWriter {
public:
    KeepingWriter(std::shared_ptr<WriterLog> log, bool takesSound, std::filesystem::path path)
        : m_log(std::move(log)), m_takesSound(takesSound), m_path(std::move(path))
    {
        // An empty file appears as soon as the writer opens, before any frame.
        // AnEmptyVideoIsntLeftBehind needs it to check that the program removes it.
        if (IsMp4Path(m_path))
            (void)WriteFileAtomic(m_path, "");
    }
    ~KeepingWriter() override { m_log->destroyed = true; }
    bool WriteFrame(const unsigned char* pixels, int rowPitch) override
    {
        // Two rows of the first frame are enough: the picture's top row is red and the next is
        // blue, which shows both row order and colour order.
        if (m_log->frames == 0)
            m_log->firstFrame.assign(pixels, pixels + size_t(rowPitch) * 2);
        m_log->pitch = rowPitch;
        ++m_log->frames;
        return true;
    }
    bool WriteSound(const audio::Wave& sound) override
    {
        if (!m_takesSound)
            return false;
        m_log->sound = sound;
        return true;
    }
    bool Finish(std::string& error) override
    {
        // A video without frames can't be closed; this text reaches the status line through
        // `error`.
        if (m_log->frames == 0) {
            error = "no frames";
            return false;
        }
        m_log->finished = true;
        if (IsMp4Path(m_path))
            (void)WriteFileAtomic(m_path, "mp4 bytes");
        return true;
    }
    int FrameCount() override { return m_log->frames; }

private:
    std::shared_ptr<WriterLog> m_log;
    bool m_takesSound;
    std::filesystem::path m_path;
};

// A host whose frame picture works: every frame hands over a picture whose first row is red
// and the rest blue, red first as the host's frame pictures are.
class PictureHost : public test::TestHost {
public:
    // A refusal comes before the callback is stored, so a refused picture leaves the host handing
    // over nothing.
    bool ShowFramePicture(int width, int height, FrameCallback callback) override
    {
        calls.push_back("ShowFramePicture");
        if (refusePicture)
            return false;
        pictureWidth = width;
        pictureHeight = height;
        frameCallback = std::move(callback);
        return true;
    }
    void DropFramePicture() override
    {
        calls.push_back("DropFramePicture");
        // With the callback gone, RenderPresent goes back to being an ordinary frame.
        frameCallback = nullptr;
    }
    void RenderPresent(const float colour[4]) override
    {
        test::TestHost::RenderPresent(colour);
        // No picture is wanted, so no pixels are made.
        if (!frameCallback)
            return;
        std::vector<uint8_t> pixels(size_t(pictureWidth) * pictureHeight * 4);
        // Four bytes to a pixel. Green isn't set and stays 0 from the vector's own filling.
        for (size_t i = 0; i < pixels.size(); i += 4) {
            const bool top = i < size_t(pictureWidth) * 4;
            pixels[i] = top ? 255 : 0;
            pixels[i + 2] = top ? 0 : 255;
            pixels[i + 3] = 255;
        }
        // The callback may end the picture (Esc finishing the video).
        FrameCallback callback = frameCallback;
        // Called through the copy, because DropFramePicture may clear the member during the call,
        // and a function mustn't be destroyed while it runs.
        callback(pixels.data(), pictureWidth * 4);
    }
    void NewFrame() override
    {
        test::TestHost::NewFrame();
        if (frameCallback) {
            // Set after the base class has had its turn, so the UI is laid out at the video's size
            // and not at the window's.
            ImGui::GetIO().DisplaySize = ImVec2((float)pictureWidth, (float)pictureHeight);
        }
    }

    bool refusePicture = false;
    FrameCallback frameCallback;
    int pictureWidth = 0;
    int pictureHeight = 0;
};

// A short run: a chapter with two captions (1.4 s each to read), then a wait.
constexpr const char* kRun = "{\"title\":\"Short: one\",\"description\":\"Two captions.\"}\n"
                             "{\"chapter\":\"Opening\"}\n"
                             "{\"caption\":\"First words\"}\n"
                             "{\"caption\":\"Second words\"}\n"
                             "{\"wait\":0.5}\n";

// Drives the whole program without a window: Frame draws one frame, the host hands its picture to
// the video, and the writer logs it in `log`. With the voice off nothing waits for real time, so a
// test's timings depend only on how many frames it draws.
class VideoMaking : public ::testing::Test {
protected:
    void SetUp() override
    {
        qm::test::OpenDemoSchool(app, host);
        // The try is logged before `refuse` is asked, so refused opens can be counted too.
        // `refuse` and `takesSound` are read at each call, which lets a test change them after
        // SetUp.
        app.video.opener = [this](const std::filesystem::path& path, int, int, int, bool sound, std::string& error)
            -> std::unique_ptr<platform::VideoWriter> {
            log->asked.push_back({ path, sound });
            if (refuse(path, sound)) {
                error = "refused for the test";
                return nullptr;
            }
            ++log->opens;
            return std::make_unique<KeepingWriter>(log, takesSound, path);
        };
        // The "videos" folder isn't made here; MakeVideo has to make it.
        out = home.Root() / "videos" / "Short.mp4";
        Frame();
        Frame();
    }
    // The map's recording is shared by all tests in the program. TearDown runs before the
    // fixture's members are destroyed.
    void TearDown() override { uimap::SetRecording(false); }

    void Frame() { DrawFrame(app); }

    // A small picture keeps the frames cheap, and `voice` is "off" so that the title card starts
    // without waiting for clips.
    VideoOptions Options(int fps = 30, bool cards = true)
    {
        VideoOptions options;
        options.width = 320;
        options.height = 180;
        options.framesPerSecond = fps;
        options.cards = cards;
        options.output = out;
        options.voice = "off";
        return options;
    }

    // Frames until the video is finished; how many (at most `limit`).
    int MakeToEnd(int limit = 3000)
    {
        int frames = 0;
        // The limit is 100 seconds of video at 30 frames a second; it ends the test when a video
        // never finishes.
        while (app.video.making && frames < limit) {
            Frame();
            ++frames;
        }
        return frames;
    }

    // The result of the read is ignored: a missing file shows up in the callers as text without
    // the words they look for.
    std::string Text(const std::filesystem::path& path)
    {
        std::string text;
        (void)ReadFile(path, text);
        return text;
    }

    // Members are destroyed from the last to the first, so the app goes before the host it draws
    // with, and the temporary home goes last.
    test::TempHome home;
    test::ImGuiContextScope context;
    PictureHost host;
    App app;
    std::shared_ptr<WriterLog> log = std::make_shared<WriterLog>();
    std::function<bool(const std::filesystem::path&, bool)> refuse = [](const std::filesystem::path&, bool) {
        return false;
    };
    bool takesSound = true;
    std::filesystem::path out;
};

TEST_F(VideoMaking, CardsAroundTheRunAtThirtyFramesASecond)
{
    std::string error;
    ASSERT_TRUE(app.MakeVideo(kRun, Options(), error)) << error;
    EXPECT_TRUE(app.video.making);
    // Phase 0 is the title card and phase 1 the tutorial; -1, used further down, is the wait for
    // the voice.
    EXPECT_EQ(app.video.phase, 0);
    EXPECT_EQ(app.video.title, "Short: one");
    EXPECT_EQ(app.video.titleFrames, 105);
    EXPECT_EQ(app.video.closingFrames, 120);
    EXPECT_TRUE(std::filesystem::is_directory(out.parent_path()));
    EXPECT_TRUE(app.TutorialTakesInput());

    // The tutorial starts on frame 87 (from 0), under the title card's fade.
    int startedAt = -1;
    int tutorialFrames = 0;
    std::vector<std::string> titles;
    // Bounded by frames as well, so a video that doesn't end fails the checks below instead of
    // hanging.
    while (app.video.making && log->frames < 3000) {
        const bool before = app.video.tutorialStarted;
        // Read before drawing, when the count of frames written equals the number, from 0, of the
        // frame about to be drawn.
        const int frame = log->frames;
        Frame();
        if (!before && app.video.tutorialStarted)
            startedAt = frame;
        // Adds one for each frame that leaves the video in its tutorial phase.
        tutorialFrames += app.video.phase == 1;
    }
    // The fade covers the last 18 of the title's 105 frames, and 105 - 18 is 87.
    EXPECT_EQ(startedAt, 87);
    EXPECT_FALSE(app.video.making);
    EXPECT_TRUE(app.video.tutorialFinished);
    EXPECT_TRUE(log->finished);
    EXPECT_TRUE(log->destroyed);
    // 105 title frames, the run's, 120 closing frames.
    EXPECT_EQ(log->frames, 105 + tutorialFrames + 120) << tutorialFrames;
    const double seconds = log->frames / 30.0;

    // The picture reached the writer blue first, the red top row first.
    ASSERT_EQ(log->pitch, 320 * 4);
    // The host gave red first, so a red pixel must arrive as blue 0, red 255. The second row
    // begins 320 * 4 bytes on and must be the blue one.
    EXPECT_EQ(log->firstFrame[0], 0);
    EXPECT_EQ(log->firstFrame[2], 255);
    EXPECT_EQ(log->firstFrame[320 * 4], 255);
    EXPECT_EQ(log->firstFrame[320 * 4 + 2], 0);

    // Subtitles and chapters beside it; the title came back.
    const std::string srt = Text(home.Root() / "videos" / "Short.srt");
    EXPECT_NE(srt.find("First words"), std::string::npos) << srt;
    EXPECT_NE(srt.find("Second words"), std::string::npos) << srt;
    EXPECT_NE(Text(home.Root() / "videos" / "Short.vtt").find("WEBVTT"), std::string::npos);
    const std::string chapters = Text(home.Root() / "videos" / "Short.chapters.txt");
    // The tutorial starts at frame 87, 2.9 seconds in, and is listed as 0:02 because the time is
    // cut to whole seconds. As the first chapter isn't at 0:00, an "Introduction" is put before
    // it.
    EXPECT_EQ(chapters.rfind("0:00 Introduction\n0:02 Opening", 0), 0u) << chapters;
    EXPECT_NE(Text(home.Root() / "videos" / "Short.chapters.vtt").find("Opening"), std::string::npos);
    EXPECT_EQ(app.status, "Video made: " + out.string() + " (" + ChapterTime(seconds) + ", with subtitles and chapters).");
    EXPECT_FALSE(host.titles.empty());
    // The progress shown in the window's title must give way to the program's own title at the
    // end.
    EXPECT_EQ(host.titles.back(), app.windowTitle);
    // The picture is dropped once: neither forgotten nor dropped again after the end.
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "DropFramePicture"), 1);
    EXPECT_FALSE(app.TutorialTakesInput());
}

TEST_F(VideoMaking, TheWindowTitleCountsVideoSeconds)
{
    std::string error;
    ASSERT_TRUE(app.MakeVideo(kRun, Options(25), error)) << error;
    // Forgets the titles set before the first captured frame, so the list compared below holds
    // only the progress.
    host.titles.clear();
    // Sixty frames take in 0, 25 and 50; the next change would come at 75.
    while (app.video.making && log->frames < 60)
        Frame();
    // Once a second of video: frames 0, 25 and 50.
    const std::vector<std::string> expected = {
        "Making a video of \"Short: one\": 0:00 so far (Esc stops)",
        "Making a video of \"Short: one\": 0:01 so far (Esc stops)",
        "Making a video of \"Short: one\": 0:02 so far (Esc stops)",
    };
    EXPECT_EQ(host.titles, expected);
    EXPECT_EQ(app.video.titleFrames, 88);
    EXPECT_EQ(app.video.closingFrames, 100);
}

TEST_F(VideoMaking, WithoutCardsTheRunStartsAtOnceAndNothingFollowsIt)
{
    std::string error;
    VideoOptions options = Options(30, false);
    // "burn" draws the captions into the picture and so must leave no subtitle file, while the
    // chapter files are still written.
    options.captions = "burn";
    ASSERT_TRUE(app.MakeVideo(kRun, options, error)) << error;
    Frame();
    EXPECT_TRUE(app.video.tutorialStarted);
    EXPECT_TRUE(app.tutorial.playing);
    EXPECT_EQ(log->frames, 1);
    // Starts at 1 for the frame drawn above.
    int tutorialFrames = 1;
    while (app.video.making && log->frames < 3000) {
        Frame();
        // The call that ends the video isn't counted, and the comparison below shows that it
        // writes no frame either.
        tutorialFrames += app.video.making;
    }
    EXPECT_EQ(log->frames, tutorialFrames);
    // The chapter list opens with the title when the first chapter isn't at 0:00.
    const std::string chapters = Text(home.Root() / "videos" / "Short.chapters.txt");
    // Without a title card the first chapter is at 0:00, so no "Introduction" comes before it.
    EXPECT_EQ(chapters.rfind("0:00 Opening", 0), 0u) << chapters;
    // Captions only in the picture: no subtitle files.
    EXPECT_FALSE(std::filesystem::exists(home.Root() / "videos" / "Short.srt"));
    // Builds the length by hand: 300 frames are 10 seconds, and below that the seconds need a
    // leading zero, as in 0:05 for 150 frames.
    EXPECT_EQ(app.status, "Video made: " + out.string() + " (0:" + (log->frames >= 300 ? "" : "0")
            + std::to_string(log->frames / 30) + ", with chapters).");
}

TEST_F(VideoMaking, EscStopsItWithoutAClosingCard)
{
    std::string error;
    ASSERT_TRUE(app.MakeVideo(kRun, Options(), error)) << error;
    // Goes past the 105 title frames, so the tutorial itself is playing when Esc comes.
    while (app.video.making && log->frames < 120)
        Frame();
    ASSERT_TRUE(app.tutorial.playing);
    // Any other input is taken and ignored.
    EXPECT_TRUE(app.HandleTutorialInput(2, 10, 10, 32));
    EXPECT_TRUE(app.HandleTutorialInput(0, 500, 500, 0));
    EXPECT_TRUE(app.video.making);
    // 27 is the Esc key. The video ends inside this call, without waiting for another frame, so
    // the count stays at 120.
    EXPECT_TRUE(app.HandleTutorialInput(2, 10, 10, 27));
    EXPECT_FALSE(app.video.making);
    EXPECT_FALSE(app.tutorial.playing);
    EXPECT_EQ(log->frames, 120);
    EXPECT_TRUE(log->finished);
    EXPECT_EQ(app.status, "The video stopped early (stopped with Esc); what was made is in " + out.string() + ".");
    // Drawing goes on as usual after the stop, and nothing more reaches the writer.
    Frame();
    EXPECT_EQ(log->frames, 120);
}

TEST_F(VideoMaking, RefusalsChangeNothing)
{
    std::string error;
    EXPECT_FALSE(app.MakeVideo("not a run", Options(), error));
    EXPECT_FALSE(error.empty());
    VideoOptions nowhere = Options();
    // A path without any text is refused with a question, before anything is opened.
    nowhere.output.clear();
    EXPECT_FALSE(app.MakeVideo(kRun, nowhere, error));
    EXPECT_EQ(error, "Where should the video go?");
    app.signedInToSchool = true;
    EXPECT_FALSE(app.MakeVideo(kRun, Options(), error));
    EXPECT_EQ(error, "Videos are made in the demonstration school, so they never change reports on the school's "
                     "server. Sign out (Help > Sign out), choose Demonstration mode, then make it.");
    app.signedInToSchool = false;
    // All three refusals so far come before the opener is called, so no file can have been made.
    EXPECT_EQ(log->asked.size(), 0u);
    EXPECT_FALSE(app.video.making);

    ASSERT_TRUE(app.MakeVideo(kRun, Options(), error)) << error;
    EXPECT_FALSE(app.MakeVideo(kRun, Options(), error));
    EXPECT_EQ(error, "A video is being made already.");
    // The second request is turned away without touching the writer of the first.
    EXPECT_EQ(log->opens, 1);

    // A picture the graphics can't make.
    app.FinishVideoCapture();
    host.refusePicture = true;
    EXPECT_FALSE(app.MakeVideo(kRun, Options(), error));
    EXPECT_EQ(error, "The graphics card couldn't make a picture that size.");
    // This refusal comes late, from the host, so whatever MakeVideo had already switched on must
    // be off again.
    EXPECT_FALSE(app.video.making);
    EXPECT_FALSE(app.captionVoice.on);
}

TEST_F(VideoMaking, AnMp4ThatCantTakeSoundKeepsItsNameWithTheSoundBeside)
{
    app.settings.tutorial_voice = "off";
    // Refuses an .mp4 with sound and accepts the same path without it.
    refuse = [](const std::filesystem::path& path, bool sound) { return sound && IsMp4Path(path); };
    app.video.withSound = true;
    // The fallback itself, as a video with its voice on meets it.
    app.video.output = out;
    app.video.width = 320;
    app.video.height = 180;
    app.video.withSound = true;
    std::string error;
    ASSERT_TRUE(app.OpenVideoWriter(error)) << error;
    // The second try keeps the path and gives up only the sound.
    ASSERT_EQ(log->asked.size(), 2u);
    EXPECT_EQ(log->asked[0], std::make_pair(out, true));
    EXPECT_EQ(log->asked[1], std::make_pair(out, false));
    EXPECT_EQ(app.video.output, out);
    // Stays empty because an .mp4 did open; it is filled when none can, as in the next test.
    EXPECT_TRUE(app.video.mp4Failure.empty());
}

TEST_F(VideoMaking, NoMp4AtAllGivesPngFramesAndTheEncoderMessage)
{
    // Refuses every .mp4, with or without sound, but lets a folder of pictures through.
    refuse = [](const std::filesystem::path& path, bool) { return IsMp4Path(path); };
    std::string error;
    ASSERT_TRUE(app.MakeVideo(kRun, Options(), error)) << error;
    const std::filesystem::path frames = home.Root() / "videos" / "Short frames";
    EXPECT_EQ(app.video.output, frames);
    // The name first asked for is remembered beside the folder that took its place.
    EXPECT_EQ(app.video.mp4Path, out);
    EXPECT_EQ(app.video.mp4Failure, "refused for the test");
    MakeToEnd();
    EXPECT_TRUE(log->finished);
    // The folder's name has no .mp4 to replace, so the endings are added after "Short frames".
    EXPECT_TRUE(std::filesystem::exists(home.Root() / "videos" / "Short frames.srt"));
    EXPECT_TRUE(std::filesystem::exists(home.Root() / "videos" / "Short frames.chapters.txt"));
    // Only the start is compared, as the rest of the message depends on the video's length.
    EXPECT_EQ(app.status.rfind("This computer's video encoder isn't available (refused for the test), so the frames are "
                               "PNG pictures in "
                      + frames.string() + " (",
                  0),
        0u)
        << app.status;

    // Nothing opens at all.
    refuse = [](const std::filesystem::path&, bool) { return true; };
    // Now the folder of pictures is refused as well, and the opener's own reason is passed on
    // inside the message.
    EXPECT_FALSE(app.MakeVideo(kRun, Options(), error));
    EXPECT_EQ(error, "The video couldn't be started: refused for the test.");
    EXPECT_FALSE(app.video.making);
}

TEST_F(VideoMaking, AFolderOfFramesIsMadeUnderItsOwnName)
{
    // Without ".mp4" the path is taken as the folder itself: no " frames" is added, and the
    // message is the ordinary one and not the one about a missing encoder.
    out = home.Root() / "videos" / "Short";
    std::string error;
    ASSERT_TRUE(app.MakeVideo(kRun, Options(), error)) << error;
    MakeToEnd();
    EXPECT_EQ(app.status.rfind("Video made: " + out.string() + " (", 0), 0u) << app.status;
    EXPECT_TRUE(std::filesystem::exists(home.Root() / "videos" / "Short.srt"));
}

TEST_F(VideoMaking, TheVoiceIsPreparedFirstAndItsClipsGoIntoTheSound)
{
    // Set for this test alone; the object puts the variable back when the test ends.
    test::ScopedEnv testVoice("QM_TEST_VOICE", "1");
    VideoOptions options = Options();
    options.voice = "test:tones";
    std::string error;
    ASSERT_TRUE(app.MakeVideo(kRun, options, error)) << error;
    EXPECT_TRUE(app.captionVoice.on);
    // Until every clip is made nothing is captured and no writer is open.
    const auto deadline = std::chrono::steady_clock::now() + test::kWaitLimit;
    // The clips aren't made by drawing frames, so this wait is limited by the clock and not by a
    // count of frames.
    while (app.video.phase == -1 && app.video.making && std::chrono::steady_clock::now() < deadline) {
        EXPECT_EQ(log->asked.size(), 0u);
        EXPECT_TRUE(app.status.empty() || app.status.rfind("Preparing the voice for the video: ", 0) == 0) << app.status;
        Frame();
    }
    // The loop also ends when time runs out, so the phase is checked before going on.
    ASSERT_EQ(app.video.phase, 0);
    ASSERT_EQ(log->asked.size(), 1u);
    EXPECT_TRUE(log->asked[0].second);
    MakeToEnd();
    ASSERT_EQ(app.video.placedSounds.size(), 2u);
    // The first caption shows as the run starts (frame 87) and speaks 0.32 s a word.
    EXPECT_NEAR(app.video.placedSounds[0].time, 87 / 30.0, 1.0 / 30 + 1e-9);
    // The first caption has two words, so its clip lasts 0.64 seconds and the second may not start
    // before it ends. The tiny allowance is for rounding.
    EXPECT_GT(app.video.placedSounds[1].time, app.video.placedSounds[0].time + 0.64 - 1e-9);
    // The track is at the mixer's rate, whatever the rate of the clips.
    EXPECT_EQ(log->sound.rate, 48000);
    // As long as the video: its last clip ended before the closing card.
    EXPECT_EQ(log->sound.samples.size(), size_t(std::llround(48000.0 * log->frames / 30)));
    EXPECT_NE(app.status.find(", with the voice-over and subtitles and chapters)."), std::string::npos) << app.status;
}

TEST_F(VideoMaking, EscWhileTheVoiceIsPreparedLeavesNoFile)
{
    // A video waiting for one clip of its voice, as MakeVideo leaves it when the clips take
    // a while.
    std::string error;
    ASSERT_TRUE(app.MakeVideo(kRun, Options(), error)) << error;
    // Ends this first video, which is there to load the run, before its state is replaced.
    app.FinishVideoCapture();
    *log = WriterLog();
    // A fresh state has no opener, so one is set again below.
    app.video = VideoState();
    app.video.opener = [this](const std::filesystem::path& path, int, int, int, bool sound, std::string&) {
        // Logs the try and gives no writer, so an open that comes too early would show in `asked`.
        log->asked.push_back({ path, sound });
        return std::unique_ptr<platform::VideoWriter>();
    };
    app.video.making = true;
    app.video.phase = -1;
    app.video.output = out;
    app.captionVoice.on = true;
    app.captionVoice.work = std::make_shared<VoiceWork>();
    // One clip of three is made and nothing in this test makes another, so the wait lasts until
    // Esc.
    app.captionVoice.work->wanted = 3;
    app.captionVoice.work->made = 1;
    Frame();
    Frame();
    EXPECT_EQ(app.status, "Preparing the voice for the video: 1 of 3 captions (Esc stops).");
    EXPECT_TRUE(app.TutorialTakesInput());
    EXPECT_TRUE(app.HandleTutorialInput(2, 0, 0, 27));
    EXPECT_FALSE(app.video.making);
    EXPECT_FALSE(app.captionVoice.on);
    // The output is opened only once the voice is ready, so stopping here leaves no file to
    // remove.
    EXPECT_EQ(log->asked.size(), 0u);
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(app.status, "The video stopped early (stopped with Esc) before its first frame; nothing was made.");
}

TEST_F(VideoMaking, AnEmptyVideoIsntLeftBehind)
{
    std::string error;
    ASSERT_TRUE(app.MakeVideo(kRun, Options(), error)) << error;
    // The writer made this empty file when it opened, before any frame.
    ASSERT_TRUE(std::filesystem::exists(out));
    // Stopped before its first frame was written: the writer can't close it, and it goes.
    app.video.stoppedEarly = "stopped with Esc";
    // Called without drawing a frame, so the writer's Finish fails with "no frames". That failure
    // is what the status tells, in place of the message about stopping early.
    app.FinishVideoCapture();
    EXPECT_FALSE(std::filesystem::exists(out));
    EXPECT_EQ(app.status, "The video couldn't be finished: no frames.");
}

// [SECTION] The command

TEST_F(VideoMaking, TheCommandChecksItsSettings)
{
    // 9 and 121 lie just outside the range. "Both" fails because the caption choices are compared
    // with their case. The last case has no message to compare, just the refusal.
    const struct {
        cmd::SettingMap settings;
        const char* message;
    } cases[] = {
        { { { "size", "8k" } }, "The size \"8k\" isn't one this program knows (1080p, 720p, 4k, square, 1280x720...)." },
        { { { "fps", "9" } }, "Frames a second should be between 10 and 120 (30 or 60 are usual)." },
        { { { "fps", "121" } }, "Frames a second should be between 10 and 120 (30 or 60 are usual)." },
        { { { "fps", "sixty" } }, "Frames a second should be between 10 and 120 (30 or 60 are usual)." },
        { { { "captions", "Both" } }, "Captions are both, burn, file or none." },
        { { { "name", "nothing" } }, nullptr },
    };
    for (const auto& c : cases) {
        const cmd::Result result = app.registry.Run("tutorial.video", c.settings);
        EXPECT_FALSE(result.ok) << result.message;
        if (c.message) {
            EXPECT_EQ(result.message, c.message);
        }
        EXPECT_FALSE(app.video.making);
    }
    // Every setting is checked before the opener is reached.
    EXPECT_EQ(log->asked.size(), 0u);
}

TEST_F(VideoMaking, TheCommandMakesVerticalSixtyAndNamesTheFileFromTheTitle)
{
    const std::filesystem::path run = home.Root() / "short.run";
    ASSERT_TRUE(WriteFileAtomic(run, kRun));
    const cmd::Result result = app.registry.Run("tutorial.video",
        { { "file", run.string() }, { "size", "vertical" }, { "fps", "60" }, { "voice", "off" }, { "pointer", "false" },
            { "captions", "burn" } });
    ASSERT_TRUE(result.ok) << result.message;
    // No "out" was given, so the file goes to the Videos folder under the run's title, "Short:
    // one", with the colon turned into "-".
    const std::filesystem::path expected = platform::KnownFolder(platform::KnownFolderId::Videos) / "Short- one.mp4";
    EXPECT_EQ(result.message, "Making " + expected.string() + ".");
    EXPECT_EQ(app.video.width, 1080u);
    EXPECT_EQ(app.video.height, 1920u);
    EXPECT_EQ(app.video.framesPerSecond, 60);
    EXPECT_FALSE(app.video.pointer);
    EXPECT_EQ(app.video.captions, "burn");
    EXPECT_TRUE(app.video.fromFile);
    // The same 3.5 and 4 seconds as at other rates: 60 times each gives 210 and 240.
    EXPECT_EQ(app.video.titleFrames, 210);
    EXPECT_EQ(app.video.closingFrames, 240);
    ASSERT_EQ(log->asked.size(), 1u);
    EXPECT_EQ(log->asked[0].first, expected);
    // Ends the video so that the window commands below run with nothing being made.
    app.FinishVideoCapture();

    const cmd::Result window = app.registry.Run("window.make_video", {});
    EXPECT_TRUE(window.ok);
    EXPECT_TRUE(app.makeVideo.open);
    // Closed by hand, so that the check after the refusal shows that the refused command didn't
    // open it.
    app.makeVideo.open = false;
    app.signedInToSchool = true;
    const cmd::Result refused = app.registry.Run("window.make_video", {});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.message, "Videos are made in the demonstration school.");
    EXPECT_FALSE(app.makeVideo.open);
}


// [SECTION] The Make a video window

TEST(MakeVideoWindow, LicenceNotesByVoice)
{
    // Voices without a note give an empty text. A Piper voice that the catalogue doesn't know
    // still gets its note, with "?" for the licence.
    const struct {
        const char* id;
        const char* note;
    } cases[] = {
        { "", "" },
        { "off", "" },
        { "gmw/en-GB-x-rp", "" },
        { "test:tones", "" },
        { "kokoro:3", "Voice licence: Apache 2.0 (hexgrad, Kokoro-82M). Credit the voice where the video is shown when the "
                      "licence asks." },
        { "piper:no_such_voice", "Voice licence: ?. Credit the voice where the video is shown when the licence asks." },
        { "elevenlabs:Mine/Rachel", "ElevenLabs allows commercial use of its audio only on a paid plan." },
        { "openai:Mine/alloy", "Check OpenAI's terms for publishing its audio; tell viewers the voice is AI-generated." },
    };
    for (const auto& c : cases)
        EXPECT_EQ(VoiceLicenceNote(c.id), c.note) << c.id;
    // Every Piper voice of the catalogue has its credit.
    for (const tts::OfflineModel& model : tts::OfflineCatalogue()) {
        // Other kinds are passed over; each Piper model must have its licence quoted in its note.
        if (model.kind == tts::Provider::Piper)
            EXPECT_NE(VoiceLicenceNote("piper:" + model.id).find(model.licence), std::string::npos) << model.id;
    }
}

TEST(MakeVideoWindow, SettingsSentToTheCommand)
{
    MakeVideoChoices choices;
    // The choices are places in the window's lists: size 0 is 720p, rate 1 is 60 and captions 3 is
    // none.
    choices.size = 0;
    choices.framesPerSecond = 1;
    choices.captions = 3;
    choices.pointer = false;
    choices.saveAs = "/v/a.mp4";
    const std::vector<tts::Voice> voices = { { "test:tones", "Test tones", "en-GB", "" } };
    // This run has text and no path, so it is sent by "name". The voice is left at its first
    // choice, for which no "voice" setting is sent at all.
    cmd::SettingMap settings = MakeVideoSettings(choices, { "A tour of the window", "text", "" }, voices);
    const cmd::SettingMap expected = { { "size", "720p" }, { "fps", "60" }, { "captions", "none" }, { "pointer", "false" },
        { "cards", "true" }, { "out", "/v/a.mp4" }, { "name", "A tour of the window" } };
    EXPECT_EQ(settings, expected);
    // Choice 1 is "off" and the listed voices start at 2, so choice 2 is voices[0]. A run with a
    // path is sent as "file", and then without a "name".
    choices.voice = 1;
    EXPECT_EQ(MakeVideoSettings(choices, { "Mine", "", "/r/mine.run" }, voices).at("voice"), "off");
    EXPECT_EQ(MakeVideoSettings(choices, { "Mine", "", "/r/mine.run" }, voices).at("file"), "/r/mine.run");
    EXPECT_EQ(MakeVideoSettings(choices, { "Mine", "", "/r/mine.run" }, voices).count("name"), 0u);
    choices.voice = 2;
    EXPECT_EQ(MakeVideoSettings(choices, { "Mine", "", "" }, voices).at("voice"), "test:tones");
}

TEST_F(VideoMaking, TheWindowNamesTheVideoInTheVideosFolderAndKeepsItsVoiceInTheList)
{
    app.makeVideo.open = true;
    // Far past the end of the list, as a stored choice can be when there are fewer voices than
    // before.
    app.makeVideo.voice = 99;
    Frame();
    const std::filesystem::path videos = platform::KnownFolder(platform::KnownFolderId::Videos);
    EXPECT_EQ(app.makeVideo.saveAs, (videos / "A tour of the window.mp4").string());
    // The choice is brought back to the last entry: with n voices after the two fixed choices, the
    // last place is 1 + n.
    EXPECT_EQ(app.makeVideo.voice, 1 + (int)app.ListVoices().size());
    // A name of the person's own stays.
    app.makeVideo.saveAs = "/tmp/mine.mp4";
    // Drawing the window again must not put the suggested name over one that was typed.
    Frame();
    EXPECT_EQ(app.makeVideo.saveAs, "/tmp/mine.mp4");
    EXPECT_TRUE(app.makeVideo.open);
}

}
