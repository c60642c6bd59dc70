// run-under: with-display
// The GLFW host with a real window: waking the UI thread, closing, the frame picture, places.

#include "app/app.h"
#include "app/font_texture.h"
#include "app/glfw_host.h"
#include "app/start_up.h"
#include "support/temp_home.h"

#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <atomic>
#include <set>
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

    // What the window shows, read from its back buffer after a frame (which then holds the
    // frame shown), three bytes a pixel.
    std::vector<uint8_t> Shown()
    {
        const uint32_t texture = host.device.CopyWindowPicture();
        std::vector<uint8_t> pixels((size_t)host.device.clientWidth * host.device.clientHeight * 3);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        host.device.ReleaseTexture(texture);
        return pixels;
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

TEST_F(Host, AFrameThatShowsNothingNewIsCopiedFromTheLastOne)
{
    // Reading what the window shows makes a texture, so the frame after a reading is drawn in full.
    auto shown = [this] { return Shown(); };
    // Nothing on the screen may change with time alone.
    ImGui::GetIO().ConfigInputTextCursorBlink = false;
    qm::DrawFrame(app);
    const uint64_t copied = host.keptFramesShown;
    qm::DrawFrame(app);
    EXPECT_EQ(host.keptFramesShown, copied + 1);
    const std::vector<uint8_t> fromTheCopy = shown();
    qm::DrawFrame(app);
    EXPECT_EQ(host.keptFramesShown, copied + 1);
    const std::vector<uint8_t> drawn = shown();
    EXPECT_TRUE(fromTheCopy == drawn);
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < drawn.size(); i += 3)
        colours.insert((uint32_t)drawn[i] << 16 | (uint32_t)drawn[i + 1] << 8 | drawn[i + 2]);
    EXPECT_GT(colours.size(), 10u); // the screen itself, not an empty window

    // Something new on the screen is drawn: a window the UI library shows from its second
    // frame (the first only measures it).
    qm::DrawFrame(app);
    qm::DrawFrame(app);
    EXPECT_EQ(host.keptFramesShown, copied + 2);
    app.showUiDemo = true;
    qm::DrawFrame(app);
    qm::DrawFrame(app);
    EXPECT_LE(host.keptFramesShown, copied + 3);
    EXPECT_TRUE(shown() != drawn);
}

TEST_F(Host, TheFontTextureHasOneChannelAndDrawsAsTheBackEndsOwn)
{
    auto shown = [this] { return Shown(); };
    auto fontTextureFormat = [] {
        GLint format = 0;
        glBindTexture(GL_TEXTURE_2D, (GLuint)(intptr_t)ImGui::GetIO().Fonts->TexID);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
        glBindTexture(GL_TEXTURE_2D, 0);
        return format;
    };
    ImGui::GetIO().ConfigInputTextCursorBlink = false;
    // Made with the renderer's first frame: one byte a pixel.
    EXPECT_EQ(fontTextureFormat(), GL_R8);
    qm::DrawFrame(app);
    const std::vector<uint8_t> ours = shown();

    // The back-end's own four-channel texture of the same atlas draws the same pixels.
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui_ImplOpenGL3_CreateFontsTexture();
    host.FontTextureChanged();
    EXPECT_NE(fontTextureFormat(), GL_R8);
    qm::DrawFrame(app);
    const std::vector<uint8_t> theirs = shown();
    EXPECT_TRUE(ours == theirs);
    std::set<uint32_t> colours;
    for (size_t i = 0; i + 2 < ours.size(); i += 3)
        colours.insert((uint32_t)ours[i] << 16 | (uint32_t)ours[i + 1] << 8 | ours[i + 2]);
    EXPECT_GT(colours.size(), 10u); // text, drawn with the texture's edges in between

    // Made again (new glyphs, a new scale): one channel again.
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    EXPECT_TRUE(qm::CreateFontTexture());
    host.FontTextureChanged();
    EXPECT_EQ(fontTextureFormat(), GL_R8);
    qm::DrawFrame(app);
    EXPECT_TRUE(shown() == ours);
}

TEST_F(Host, TexturesHaveEveryLevelEachTheMeanOfTheOneAbove)
{
    // 4 x 2 pixels: level 1 is 2 x 1, level 2 is 1 x 1; each pixel the rounded mean of 2 x 2.
    const std::vector<uint8_t> pixels = {
        0, 10, 200, 255, 1, 20, 201, 255, 100, 0, 0, 0, 101, 0, 0, 0,
        2, 30, 202, 255, 4, 40, 203, 255, 102, 0, 0, 255, 103, 0, 0, 255,
    };
    qm::TextureHandle texture = host.CreateTexture(pixels.data(), 4, 2);
    ASSERT_NE(texture, nullptr);
    glBindTexture(GL_TEXTURE_2D, (GLuint)(intptr_t)texture);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<uint8_t> level1(2 * 4), level2(4);
    glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1.data());
    glGetTexImage(GL_TEXTURE_2D, 2, GL_RGBA, GL_UNSIGNED_BYTE, level2.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(level1, (std::vector<uint8_t> { 2, 25, 202, 255, 102, 0, 0, 128 }));
    EXPECT_EQ(level2, (std::vector<uint8_t> { 52, 13, 101, 192 }));
    EXPECT_EQ(level2, qm::platform::HalvedLevel(level1.data(), 2, 1));
    host.ReleaseTexture(texture);
}

}
