// run-under: with-display
// The OpenGL 3.3 device: context check, frame picture, read-back, textures.

#include "platform/gl_device.h"

// This has to come before the OpenGL headers: they declare newer functions, such as
// glIsFramebuffer, only when it is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

using qm::platform::GlDevice;
using qm::platform::Letterbox;

namespace {

TEST(Letterbox, WidePictureInASquareWindowHasBarsAboveAndBelow)
{
    // The smaller scale wins, here 1000 / 1920. The height is then 1080 × 1000 / 1920 = 562.5, and
    // the 437.5 left over makes two bars of 218.75.
    auto rect = Letterbox(1920, 1080, 1000, 1000);
    EXPECT_FLOAT_EQ(rect.width, 1000.0f);
    EXPECT_FLOAT_EQ(rect.height, 562.5f);
    EXPECT_FLOAT_EQ(rect.left, 0.0f);
    EXPECT_FLOAT_EQ(rect.top, 218.75f);

    // Here the height sets the scale, 800 / 400 = 2, so the width is 200 and the remaining 600
    // gives 300 on each side.
    auto tall = Letterbox(100, 400, 800, 800);
    EXPECT_FLOAT_EQ(tall.width, 200.0f);
    EXPECT_FLOAT_EQ(tall.left, 300.0f);
    EXPECT_FLOAT_EQ(tall.top, 0.0f);
    EXPECT_FLOAT_EQ(Letterbox(0, 10, 100, 100).width, 0.0f);
}

class Device : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(glfwInit()) << "no display: run under tests/fixtures/with-display";
        // Hints count only for windows created after them, so they are all set before
        // glfwCreateWindow.
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        window = glfwCreateWindow(120, 80, "device test", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(device.Create(window));
    }
    void TearDown() override
    {
        // The device goes first, because its OpenGL objects need the context that is destroyed
        // with the window. This also runs after a failed SetUp, when window may still be null.
        device.Release();
        if (window)
            glfwDestroyWindow(window);
        glfwTerminate();
    }
    GLFWwindow* window = nullptr;
    GlDevice device;
};

TEST_F(Device, CreateTakesTheWindowsSize)
{
    EXPECT_EQ(device.clientWidth, 120u);
    EXPECT_EQ(device.clientHeight, 80u);
    device.Resize(0, -3);
    EXPECT_EQ(device.clientWidth, 1u);
    EXPECT_EQ(device.clientHeight, 1u);
}

TEST_F(Device, FramePictureIsReadBackTopRowFirst)
{
    ASSERT_TRUE(device.SetFrame(32, 16));
    const float red[4] = { 1, 0, 0, 1 };
    device.BindFrame(red);
    // The top half green; OpenGL counts rows from the bottom.
    glEnable(GL_SCISSOR_TEST);
    // A clear is limited to the scissor box. Rows 8 to 15 from the bottom are rows 0 to 7 from the
    // top, so in the picture read back row 7 is green and row 8 red.
    glScissor(0, 8, 32, 8);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);

    const uint8_t* pixels = device.ReadFrame();
    ASSERT_NE(pixels, nullptr);
    auto at = [&](int x, int y) { return pixels + ((size_t)y * 32 + x) * 4; };
    EXPECT_EQ(at(0, 0)[0], 0);
    EXPECT_EQ(at(0, 0)[1], 255);
    EXPECT_EQ(at(31, 7)[1], 255);
    EXPECT_EQ(at(0, 8)[0], 255);
    EXPECT_EQ(at(31, 15)[0], 255);
    EXPECT_EQ(at(31, 15)[3], 255);
    // Shown letterboxed and presented without an error.
    device.BeginFrame();
    EXPECT_EQ(glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(Device, SettingAPictureTwiceLeavesOnlyTheSecond)
{
    ASSERT_TRUE(device.SetFrame(64, 64));
    GLuint firstBuffer = device.frameBuffer;
    GLuint firstTexture = device.frameTexture;
    ASSERT_TRUE(device.SetFrame(20, 10));
    // OpenGL may give a freed name to the next object, so an old name may still be in use only if
    // it is the new picture's.
    EXPECT_FALSE(glIsFramebuffer(firstBuffer) && firstBuffer != device.frameBuffer);
    EXPECT_FALSE(glIsTexture(firstTexture) && firstTexture != device.frameTexture);
    EXPECT_EQ(device.frameWidth, 20u);
    EXPECT_EQ(device.frameHeight, 10u);
    ASSERT_NE(device.ReadFrame(), nullptr);
    EXPECT_EQ(device.readback.size(), 20u * 10 * 4);

    device.DropFrame();
    EXPECT_EQ(device.frameWidth, 0u);
    EXPECT_EQ(device.frameBuffer, 0u);
    EXPECT_EQ(device.ReadFrame(), nullptr);
    EXPECT_FALSE(device.SetFrame(0, 10));
}

TEST_F(Device, TexturesHaveAFullMipmapChain)
{
    std::vector<uint8_t> pixels(8 * 4 * 4, 200);
    uint32_t texture = device.CreateTexture(pixels.data(), 8, 4);
    ASSERT_NE(texture, 0u);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint width = 0;
    // An 8 by 4 picture halves to 4 by 2, 2 by 1 and 1 by 1, so the last level is number 3 and is
    // one pixel wide.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1);
    glBindTexture(GL_TEXTURE_2D, 0);
    device.ReleaseTexture(texture);
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(device.CreateTexture(nullptr, 8, 4), 0u);
    EXPECT_EQ(device.CreateTexture(pixels.data(), 0, 4), 0u);
}

}
