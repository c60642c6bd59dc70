/*
 * Draws the window's picture through OpenGL. A frame is drawn either straight into the window's
 * framebuffer, into an off-screen picture of fixed size that is later read back or scaled into the
 * window, or into a kept copy that can be shown again without redrawing. Each off-screen target is
 * a texture with a framebuffer around it, and what is on screen changes only through Present.
 * Create comes first, because the rest relies on its current context; the client size that Resize
 * stores drives the viewports, the letterboxing and the remaking of the kept copy.
 */
#include "platform/gl_device.h"

// Has to stand before the GL headers, which declare functions such as glGenFramebuffers only when
// it is defined.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qm::platform {

namespace {

// Errors left by earlier calls would be taken for ours.
void ClearErrors()
{
    // The bound matters: without a usable context glGetError can report an error on every call,
    // and an open loop would never end.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) { }
}

}

LetterboxRect Letterbox(uint32_t frameWidth, uint32_t frameHeight, uint32_t clientWidth, uint32_t clientHeight)
{
    // A frame without area has no aspect ratio and would divide by zero below; the caller gets an
    // all-zero rectangle.
    if (frameWidth == 0 || frameHeight == 0)
        return {};
    // The side that limits the scale fills the window exactly.
    double width = clientWidth;
    double height = clientHeight;
    // Compares the two scales and takes the smaller. A 1920 x 1080 frame in a 1000 x 1000 window
    // has 0.52 across and 0.93 down, so the width stays 1000 and the height becomes 1080 * 1000 /
    // 1920 = 562.5, with 218.75 above and below. The casts keep the products out of 32-bit
    // arithmetic.
    if ((double)clientWidth / frameWidth <= (double)clientHeight / frameHeight)
        height = (double)frameHeight * clientWidth / frameWidth;
    else
        width = (double)frameWidth * clientHeight / frameHeight;
    LetterboxRect rect;
    rect.width = (float)width;
    rect.height = (float)height;
    rect.left = (float)((clientWidth - width) / 2);
    rect.top = (float)((clientHeight - height) / 2);
    return rect;
}

bool GlDevice::Create(GLFWwindow* glfwWindow)
{
    window = glfwWindow;
    glfwMakeContextCurrent(window);
    // A null version string means that no context became current, so no later query could be
    // relied on.
    if (!glGetString(GL_VERSION))
        return false;
    GLint major = 0;
    GLint minor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    if (major < 3 || (major == 3 && minor < 3))
        return false;
    GLint side = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
    maxTextureSize = side;
    int width = 0;
    int height = 0;
    // The framebuffer size is in pixels, which on a scaled display differs from the window size in
    // screen coordinates; viewports and blits need pixels.
    glfwGetFramebufferSize(window, &width, &height);
    Resize(width, height);
    return true;
}

void GlDevice::Resize(int width, int height)
{
    // A minimised window can report 0 x 0. At least 1 keeps the kept frame's texture a size that a
    // framebuffer accepts. The kept frame itself isn't touched here: BindKeptFrame notices the new
    // size.
    clientWidth = (uint32_t)std::max(width, 1);
    clientHeight = (uint32_t)std::max(height, 1);
}

bool GlDevice::SetFrame(uint32_t width, uint32_t height)
{
    // Dropping also sets blueFirst back to false, so a caller that wants blue first sets it after
    // this call. A size of 0 amounts to a plain drop that returns false.
    DropFrame();
    if (width == 0 || height == 0)
        return false;

    ClearErrors();
    // Asked for after the drop, so a name deleted there can't be bound again below: deleting a
    // bound object puts its binding back to 0.
    GLint previousTexture = 0;
    GLint previousFrameBuffer = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previousFrameBuffer);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)width, (GLsizei)height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);

    GLuint buffer = 0;
    glGenFramebuffers(1, &buffer);
    glBindFramebuffer(GL_FRAMEBUFFER, buffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // The error check catches what the status may not tell, such as a texture refused for its size
    // or for lack of memory.
    bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;

    glBindTexture(GL_TEXTURE_2D, (GLuint)previousTexture);
    glBindFramebuffer(GL_FRAMEBUFFER, (GLuint)previousFrameBuffer);
    // The members take the names before the result is looked at, so that DropFrame can free both
    // objects on failure.
    frameBuffer = buffer;
    frameTexture = texture;
    if (!complete) {
        DropFrame();
        return false;
    }
    frameWidth = width;
    frameHeight = height;
    return true;
}

// Can be called at any time with the context current, also twice or with a half-made picture: each
// name is checked before deletion and zeroed afterwards.
void GlDevice::DropFrame()
{
    if (frameBuffer) {
        GLuint buffer = frameBuffer;
        glDeleteFramebuffers(1, &buffer);
    }
    if (frameTexture) {
        GLuint texture = frameTexture;
        glDeleteTextures(1, &texture);
    }
    if (packBuffer) {
        GLuint buffer = packBuffer;
        glDeleteBuffers(1, &buffer);
    }
    packBuffer = 0;
    packSize = 0;
    blueFirst = false;
    frameBuffer = 0;
    frameTexture = 0;
    frameWidth = 0;
    frameHeight = 0;
    readback.clear();
    // clear() alone keeps the capacity, which for a 3840 x 2160 picture is about 33 MB.
    readback.shrink_to_fit();
}

void GlDevice::BindWindow(const float colour[4])
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, (GLsizei)clientWidth, (GLsizei)clientHeight);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    // glClear ignores the viewport but obeys the scissor box and the colour mask, so a scissor
    // test left on would clear only part of the window.
    glClear(GL_COLOR_BUFFER_BIT);
}

// Needs a picture made by SetFrame: with frameBuffer at 0 this would bind and clear the window
// instead.
void GlDevice::BindFrame(const float colour[4])
{
    glBindFramebuffer(GL_FRAMEBUFFER, frameBuffer);
    glViewport(0, 0, (GLsizei)frameWidth, (GLsizei)frameHeight);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
}

bool GlDevice::BindKeptFrame(const float colour[4])
{
    // The kept frame must match the window pixel for pixel, so a resize throws it away and the
    // block below makes a new one.
    if (keptBuffer && (keptWidth != clientWidth || keptHeight != clientHeight))
        DropKeptFrame();
    if (!keptBuffer) {
        ClearErrors();
        GLint previousTexture = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, (GLsizei)clientWidth, (GLsizei)clientHeight, 0, GL_RGBA,
            GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, (GLuint)previousTexture);
        GLuint buffer = 0;
        glGenFramebuffers(1, &buffer);
        glBindFramebuffer(GL_FRAMEBUFFER, buffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
        bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE && glGetError() == GL_NO_ERROR;
        // Unlike SetFrame this doesn't restore the earlier binding: on success the kept buffer is
        // bound next, and on failure the window's framebuffer stays bound.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        keptBuffer = buffer;
        keptTexture = texture;
        if (!complete) {
            DropKeptFrame();
            return false;
        }
        keptWidth = clientWidth;
        keptHeight = clientHeight;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, keptBuffer);
    glViewport(0, 0, (GLsizei)keptWidth, (GLsizei)keptHeight);
    glClearColor(colour[0], colour[1], colour[2], colour[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    return true;
}

void GlDevice::ShowKeptFrame()
{
    glBindFramebuffer(GL_READ_FRAMEBUFFER, keptBuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glViewport(0, 0, (GLsizei)clientWidth, (GLsizei)clientHeight);
    // Source and target rectangles are the same, so pixels are copied unscaled from the
    // bottom-left corner. Nothing appears on screen until Present is called.
    glBlitFramebuffer(0, 0, (GLint)keptWidth, (GLint)keptHeight, 0, 0, (GLint)keptWidth, (GLint)keptHeight,
        GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlDevice::DropKeptFrame()
{
    if (keptBuffer) {
        GLuint buffer = keptBuffer;
        glDeleteFramebuffers(1, &buffer);
    }
    if (keptTexture) {
        GLuint texture = keptTexture;
        glDeleteTextures(1, &texture);
    }
    keptBuffer = 0;
    keptTexture = 0;
    keptWidth = 0;
    keptHeight = 0;
}

// The returned pointer leads into `readback`, so it holds only until the next ReadFrame or
// DropFrame. Null also comes back when the buffer can't be mapped.
const uint8_t* GlDevice::ReadFrame()
{
    if (!frameBuffer)
        return nullptr;
    const size_t rowBytes = (size_t)frameWidth * 4;
    const size_t size = rowBytes * frameHeight;
    readback.resize(size);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer);
    // Rows must be packed without gaps for the rowBytes arithmetic. With an alignment of 8 left
    // set, a row 3 pixels wide would take 16 bytes instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Read through a pixel-pack buffer kept from frame to frame, in the order asked for (blue
    // first is the drawing's own, so the driver copies rather than converts), then turned: the
    // one copy a frame that the caller's order needs.
    if (!packBuffer) {
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        packBuffer = buffer;
        packSize = 0;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    if (packSize != size) {
        glBufferData(GL_PIXEL_PACK_BUFFER, (GLsizeiptr)size, nullptr, GL_STREAM_READ);
        packSize = size;
    }
    // While a pack buffer is bound the last argument is an offset into it, so nullptr means its
    // start. The mapping that follows waits until the pixels have arrived.
    glReadPixels(0, 0, (GLsizei)frameWidth, (GLsizei)frameHeight, blueFirst ? GL_BGRA : GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    const uint8_t* bottomUp = (const uint8_t*)glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, (GLsizeiptr)size, GL_MAP_READ_BIT);
    // OpenGL's rows start at the bottom; callers get the top row first.
    if (bottomUp) {
        // With 3 rows, row 0 is taken from source row 2, row 1 from 1 and row 2 from 0.
        for (uint32_t row = 0; row < frameHeight; ++row)
            std::memcpy(readback.data() + row * rowBytes, bottomUp + (frameHeight - 1 - row) * rowBytes, rowBytes);
        // Has to be unmapped before the next frame, since glReadPixels fails on a buffer that is
        // still mapped.
        glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    }
    // Left bound, it would make any later glReadPixels take its memory pointer for an offset.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return bottomUp ? readback.data() : nullptr;
}

void GlDevice::BeginFrame()
{
    BindWindow(kLetterboxColour);
    if (frameBuffer && frameWidth && frameHeight) {
        LetterboxRect rect = Letterbox(frameWidth, frameHeight, clientWidth, clientHeight);
        // The blit scales with linear filtering; its target is counted from the bottom edge,
        // which for a centred picture is the same distance as from the top.
        GLint left = (GLint)std::lround(rect.left);
        // Edges are rounded rather than position and size: 218.75 and 781.25 become 219 and 781, a
        // picture 562 rows high.
        GLint bottom = (GLint)std::lround(rect.top);
        GLint right = (GLint)std::lround(rect.left + rect.width);
        GLint top = (GLint)std::lround(rect.top + rect.height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, frameBuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        glBlitFramebuffer(0, 0, (GLint)frameWidth, (GLint)frameHeight, left, bottom, right, top, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    Present();
}

void GlDevice::Present()
{
    // Cleared on every present, so a caller that presents the kept frame has to set the flag after
    // this call, not before.
    keptShown = false;
    int interval = vsync ? 1 : 0;
    // The interval is set only when it changes. The initial -1 equals neither 0 nor 1, so the
    // first present sets it.
    if (interval != swapInterval) {
        glfwSwapInterval(interval);
        swapInterval = interval;
    }
    glfwSwapBuffers(window);
}

void GlDevice::Release()
{
    // Without a window there was never a context to make these calls in. Textures handed out by
    // CreateTexture aren't tracked here; their holders pass them to ReleaseTexture.
    if (!window)
        return;
    DropFrame();
    DropKeptFrame();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glFinish();
}

uint32_t GlDevice::CopyWindowPicture()
{
    ClearErrors();
    GLint previousTexture = 0;
    GLint previousRead = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    // The read buffer is a setting of the bound framebuffer, so it is asked for, and later
    // restored, while the window's own is bound.
    glGetIntegerv(GL_READ_BUFFER, &previousRead);
    // Called within a frame before it draws anything, when the back buffer still holds a
    // frame already shown (the front buffer can't be read back on every system: software
    // GL over X gives black). Its alpha is whatever blending left there, so only the colours
    // are taken.
    glReadBuffer(GL_BACK);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // GL_RGB8 stores no alpha, so sampling the copy gives an alpha of 1.
    glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, 0, 0, (GLsizei)clientWidth, (GLsizei)clientHeight, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    const bool ok = glGetError() == GL_NO_ERROR;
    glReadBuffer((GLenum)previousRead);
    glBindTexture(GL_TEXTURE_2D, (GLuint)previousTexture);
    if (!ok) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    ++textureChanges;
    return texture;
}

// Needs both sides to be at least 1, which CreateTexture checks; a side of 0 would make the clamps
// below yield index -1.
std::vector<uint8_t> HalvedLevel(const uint8_t* pixels, int width, int height)
{
    // Each pixel is the rounded mean of the 2 x 2 pixels above it; a last odd row or column
    // of the larger level is left out, as OpenGL sizes the levels.
    const int halfWidth = std::max(1, width / 2);
    const int halfHeight = std::max(1, height / 2);
    std::vector<uint8_t> half((size_t)halfWidth * (size_t)halfHeight * 4);
    for (int y = 0; y < halfHeight; ++y) {
        const int y0 = std::min(2 * y, height - 1);
        // The clamp matters only when a side is 1: a 4 x 1 level uses its single row twice, so
        // each result is the mean of two pixels.
        const int y1 = std::min(2 * y + 1, height - 1);
        for (int x = 0; x < halfWidth; ++x) {
            const int x0 = std::min(2 * x, width - 1);
            const int x1 = std::min(2 * x + 1, width - 1);
            for (int c = 0; c < 4; ++c) {
                auto at = [&](int px, int py) { return (unsigned)pixels[((size_t)py * (size_t)width + (size_t)px) * 4 + (size_t)c]; };
                unsigned sum = at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1);
                // Adding 2 rounds to nearest: 1, 2, 2, 2 sum to 7 and give 9 / 4 = 2, where plain
                // division gives 1. Four times 255 gives 255, so the byte can't overflow.
                half[((size_t)y * (size_t)halfWidth + (size_t)x) * 4 + (size_t)c] = (uint8_t)((sum + 2) / 4);
            }
        }
    }
    return half;
}

uint32_t GlDevice::CreateTexture(const uint8_t* pixels, int width, int height)
{
    if (!pixels || width <= 0 || height <= 0)
        return 0;
    ClearErrors();
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Caller's rows are tightly packed. An alignment or row length left by other code would skew
    // the picture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // The smaller levels are made here rather than by glGenerateMipmap: a software OpenGL
    // compiles a program of its own for that the first time, which held the first frame that
    // shows a picture up by a quarter of a second.
    std::vector<uint8_t> level;
    const uint8_t* above = pixels;
    int levelWidth = width;
    int levelHeight = height;
    // The chain must reach 1 x 1, or the mipmapping filter set below would find the texture
    // incomplete. A 5 x 3 picture gets levels of 2 x 1 and 1 x 1.
    for (int n = 1; levelWidth > 1 || levelHeight > 1; ++n) {
        std::vector<uint8_t> next = HalvedLevel(above, levelWidth, levelHeight);
        levelWidth = std::max(1, levelWidth / 2);
        levelHeight = std::max(1, levelHeight / 2);
        // `above` may point into the old `level`, so the new level is computed first and `above`
        // is moved on before the old memory goes at the end of the round.
        level.swap(next);
        glTexImage2D(GL_TEXTURE_2D, n, GL_RGBA8, levelWidth, levelHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, level.data());
        above = level.data();
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    bool ok = glGetError() == GL_NO_ERROR;
    glBindTexture(GL_TEXTURE_2D, (GLuint)previous);
    if (!ok) {
        glDeleteTextures(1, &texture);
        return 0;
    }
    ++textureChanges;
    return texture;
}

// Accepts 0, so the result of a failed CreateTexture or CopyWindowPicture can be passed on
// unchecked. OpenGL may give the freed number to a later texture, hence the count.
void GlDevice::ReleaseTexture(uint32_t texture)
{
    if (!texture)
        return;
    GLuint name = texture;
    glDeleteTextures(1, &name);
    ++textureChanges;
}

}
