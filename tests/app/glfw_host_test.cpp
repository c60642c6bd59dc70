// run-under: with-display
// The GLFW host with a real window: waking the UI thread, closing, the frame picture, places.

#include "app/app.h"
#include "app/glfw_host.h"
#include "app/start_up.h"
#include "support/temp_home.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using qm::App;
using qm::GlfwHost;
using qm::ScreenRect;

namespace {

class Host : public ::testing::Test {
protected:
    void SetUp() override
    {
        qm::LoadSettings(app);
        std::string error;
        ASSERT_TRUE(host.StartWindowSystem(error)) << error;
        ASSERT_EQ(host.CreateMainWindow({ 100, 120, 382, 432 }, "Slatewise", error), qm::WindowFailure::None) << error;
        ASSERT_TRUE(qm::InitUi(app, host));
        app.uiRunning = true;
        host.Show(false);
        for (int i = 0; i < 3; ++i)
            qm::DrawFrame(app);
    }
    void TearDown() override
    {
        app.uiRunning = false;
        qm::Shutdown(app);
        host.ReleaseDevice();
        host.Destroy();
    }

    qm::test::TempHome home;
    App app;
    GlfwHost host { app };
};

TEST_F(Host, WakeFromAWorkerThreadEndsTheWaitAndTheNextFrameIsDrawn)
{
    for (int round = 0; round < 3; ++round) {
        (void)host.TakeEventSeen();
        std::thread worker([this] { host.Wake(); });
        // Without a wake this would wait for ever: no time-out.
        host.WaitEvents(-1);
        worker.join();
        EXPECT_TRUE(host.TakeEventSeen());
        int before = app.frameCount;
        qm::DrawFrame(app);
        EXPECT_EQ(app.frameCount, before + 1);
    }
}

TEST_F(Host, WakeIsHarmlessOnceTheWindowSystemHasGone)
{
    app.uiRunning = false;
    qm::Shutdown(app);
    host.ReleaseDevice();
    host.Destroy();
    std::atomic<int> woken { 0 };
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) {
            qm::WakeUiThread();
            ++woken;
        }
    });
    worker.join();
    EXPECT_EQ(woken, 100);
}

TEST_F(Host, CloseRequestThroughTheHostEndsTheLoopAndSavesTheSettings)
{
    EXPECT_FALSE(host.QuitRequested());
    host.RequestClose();
    host.WaitEvents(-1);
    EXPECT_TRUE(host.QuitRequested());
    EXPECT_TRUE(std::filesystem::exists(app.settingsPath));
    EXPECT_FALSE(glfwGetWindowAttrib(host.window, GLFW_VISIBLE));
}

TEST_F(Host, FramePictureHandsEveryFramesPixelsOver)
{
    int frames = 0;
    int pitch = 0;
    uint8_t topLeft[4] = {};
    ASSERT_TRUE(host.ShowFramePicture(320, 200, [&](const uint8_t* pixels, int rowPitch) {
        ++frames;
        pitch = rowPitch;
        std::copy(pixels, pixels + 4, topLeft);
    }));
    EXPECT_FALSE(host.device.vsync);
    qm::DrawFrame(app);
    qm::DrawFrame(app);
    EXPECT_EQ(frames, 2);
    EXPECT_EQ(pitch, 320 * 4);
    // The sign-in window covers the whole frame, square-cornered: the light theme's window
    // background.
    EXPECT_EQ(topLeft[0], 249);
    EXPECT_EQ(topLeft[2], 249);
    EXPECT_EQ(topLeft[3], 255);

    host.DropFramePicture();
    EXPECT_TRUE(host.device.vsync);
    qm::DrawFrame(app);
    EXPECT_EQ(frames, 2);
    EXPECT_FALSE(host.ShowFramePicture(0, 200, [](const uint8_t*, int) { }));
}

TEST_F(Host, PlacesOnTheScreen)
{
    EXPECT_EQ(host.WindowRect(), (ScreenRect { 100, 120, 382, 432 }));
    // At most the 1280 x 1024 work area, centred.
    EXPECT_EQ(host.FitToWorkArea(2000, 500), (ScreenRect { 0, 262, 1280, 500 }));
    EXPECT_EQ(host.FitToWorkArea(800, 600), (ScreenRect { 240, 212, 800, 600 }));

    app.settings.window_x = 50;
    app.settings.window_y = 60;
    app.settings.window_w = 900;
    app.settings.window_h = 700;
    EXPECT_EQ(host.SavedPlacement(), (ScreenRect { 50, 60, 900, 700 }));
    // A place on no monitor, or without a size, gives 1400 x 900 within the work area.
    app.settings.window_x = 5000;
    EXPECT_EQ(host.SavedPlacement(), (ScreenRect { 0, 62, 1280, 900 }));
    app.settings.window_x = 50;
    app.settings.window_w = 0;
    EXPECT_EQ(host.SavedPlacement(), (ScreenRect { 0, 62, 1280, 900 }));

    // An animation of no time is there at once.
    host.AnimateTo({ 200, 100, 500, 450 }, 0.0f, false);
    EXPECT_FALSE(host.IsAnimating());
    glfwPollEvents();
    EXPECT_EQ(host.WindowRect(), (ScreenRect { 200, 100, 500, 450 }));
    host.AnimateTo({ 210, 110, 520, 460 }, -2.0f, false);
    EXPECT_EQ(host.animSeconds, 0.0f);
}

TEST_F(Host, DisplayModeIsReadOnceTheWindowSystemHasStarted)
{
    std::string mode = host.DisplayModeText();
    EXPECT_EQ(mode.rfind("1280x1024 ", 0), 0u) << mode;
    EXPECT_EQ(mode.substr(mode.size() - 2), "Hz");
    App other;
    GlfwHost notStarted(other);
    EXPECT_EQ(notStarted.DisplayModeText(), "");
}

TEST_F(Host, TexturesThroughTheHost)
{
    std::vector<uint8_t> pixels(16 * 16 * 4, 90);
    qm::TextureHandle texture = host.CreateTexture(pixels.data(), 16, 16);
    EXPECT_NE(texture, nullptr);
    host.ReleaseTexture(texture);
    host.ReleaseTexture(nullptr);
    EXPECT_EQ(host.CreateTexture(nullptr, 16, 16), nullptr);
}

}
