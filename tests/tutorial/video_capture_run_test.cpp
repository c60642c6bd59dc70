// run-under: with-display
// A video's frames from the real window host: the GL frame picture, read bottom row first and
// red first, reaches the writer top row first and blue first; a program closed while a video is
// being made finishes it.

#include "app/app.h"
#include "app/frame.h"
#include "app/glfw_host.h"
#include "app/start_up.h"
#include "school/demo_school.h"
#include "support/temp_home.h"
#include "tutorial/tutorial_run.h"
#include "tutorial/video_maker.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// What the writer received, held apart from it so that a test can still read the frames after the
// program has let the writer go. The fixture and its writers share one of these.
struct Kept {
    std::vector<std::vector<unsigned char>> frames;
    int pitch = 0;
    bool finished = false;
};

class KeepingWriter : public qm::platform::VideoWriter {
public:
    explicit KeepingWriter(std::shared_ptr<Kept> kept) : m_kept(std::move(kept)) { }
    bool WriteFrame(const unsigned char* pixels, int rowPitch) override
    {
        m_kept->pitch = rowPitch;
        // Copies the frame, since the pixels are lent for the call. The 180 rows match the height
        // in Options; a different height there needs the same change here.
        m_kept->frames.emplace_back(pixels, pixels + size_t(rowPitch) * 180);
        return true;
    }
    bool WriteSound(const qm::audio::Wave&) override { return false; }
    bool Finish(std::string&) override
    {
        m_kept->finished = true;
        return true;
    }
    int FrameCount() override { return (int)m_kept->frames.size(); }

private:
    std::shared_ptr<Kept> m_kept;
};

class VideoCapture : public ::testing::Test {
protected:
    // The order matters: the window system, then the hidden main window, then the UI that draws in
    // it. Assertions stop at the first failure with the host's message.
    void SetUp() override
    {
        qm::LoadSettings(app);
        app.settings.tutorial_voice = "off";
        std::string error;
        ASSERT_TRUE(host.StartWindowSystem(error)) << error;
        ASSERT_EQ(host.CreateMainWindow({ 0, 0, 800, 600 }, "Slatewise", error), qm::WindowFailure::None) << error;
        ASSERT_TRUE(qm::InitUi(app, host));
        app.uiRunning = true;
        host.Show(false);
        app.school = app.demoSchool = qm::demo::MakeSchool();
        app.openClass = qm::demo::MakeClassData();
        app.RegisterCommands();
        app.screen = 4;
        app.userName = app.school.teachers.front().login;
        // A few frames are drawn before any video starts, so the captured ones aren't the
        // program's first.
        for (int i = 0; i < 3; ++i)
            qm::DrawFrame(app);
        // Stands in for the real encoder. It is called when a video opens its output, and every
        // writer it makes fills the same `kept`.
        app.video.opener = [this](const std::filesystem::path&, int, int, int, bool, std::string&) {
            return std::make_unique<KeepingWriter>(kept);
        };
    }
    void TearDown() override
    {
        // ClosingTheProgramFinishesTheVideo shuts the program down itself and clears uiRunning, so
        // this guard keeps Shutdown from running twice.
        if (app.uiRunning) {
            app.uiRunning = false;
            qm::Shutdown(app);
        }
        host.ReleaseDevice();
        host.Destroy();
    }

    qm::VideoOptions Options()
    {
        qm::VideoOptions options;
        options.width = 320;
        options.height = 180;
        options.output = home.Root() / "v.mp4";
        options.voice = "off";
        return options;
    }

    qm::test::TempHome home;
    qm::App app;
    // Built with a reference to `app`, so it is declared after it and destroyed before it.
    qm::GlfwHost host { app };
    std::shared_ptr<Kept> kept = std::make_shared<Kept>();
};

TEST_F(VideoCapture, FramesReachTheWriterTopRowFirstAndBlueFirst)
{
    std::string error;
    ASSERT_TRUE(app.MakeVideo(qm::BuiltinTutorialRuns().front().text, Options(), error)) << error;
    qm::DrawFrame(app);
    qm::DrawFrame(app);
    ASSERT_EQ(kept->frames.size(), 2u);
    ASSERT_EQ(kept->pitch, 320 * 4);
    // The title card, opaque: its gradient's top colour, (14, 41, 41), in the top row, and its
    // bottom colour, (12, 14, 20), in the bottom row, each as blue, green, red, alpha.
    const std::vector<unsigned char>& frame = kept->frames[0];
    // Pixel 160 is the middle of a 320-pixel row. The bottom row is row 179, so its sample starts
    // at byte 179 * 1280 + 640 = 229760.
    const unsigned char* top = &frame[160 * 4];
    const unsigned char* bottom = &frame[size_t(179) * 320 * 4 + 160 * 4];
    EXPECT_NEAR(top[0], 41, 1);
    EXPECT_NEAR(top[1], 41, 1);
    EXPECT_NEAR(top[2], 14, 1);
    EXPECT_NEAR(bottom[0], 20, 1);
    EXPECT_NEAR(bottom[1], 14, 1);
    EXPECT_NEAR(bottom[2], 12, 1);
    EXPECT_EQ(top[3], 255);
}

TEST_F(VideoCapture, ClosingTheProgramFinishesTheVideo)
{
    std::string error;
    ASSERT_TRUE(app.MakeVideo(qm::BuiltinTutorialRuns().front().text, Options(), error)) << error;
    for (int i = 0; i < 5; ++i)
        qm::DrawFrame(app);
    // Cleared before Shutdown, in the same order as TearDown, which then sees that there is
    // nothing left to shut down.
    app.uiRunning = false;
    qm::Shutdown(app);
    EXPECT_FALSE(app.video.making);
    EXPECT_TRUE(kept->finished);
    // Five frames drawn, five written: closing adds none.
    EXPECT_EQ(kept->frames.size(), 5u);
    EXPECT_EQ(app.status, "The video stopped early (the program was closed); what was made is in "
            + (home.Root() / "v.mp4").string() + ".");
}

}
