#pragma once
// The OpenGL 3.3 core device of the main window: the window's context and default
// framebuffer, and an optional frame picture, an off-screen framebuffer of a fixed size into
// which the user interface is drawn instead of the window (to record videos and take
// screenshots at an exact size), with its read-back copy. The picture is shown letterboxed in
// the window. UI thread only: every call needs the window's context to be current.

#include <cstddef>
#include <cstdint>
#include <vector>

struct GLFWwindow;

namespace qm::platform {

/// Where a picture of frameWidth x frameHeight lies when shown as large as fits, centred, in a
/// window of clientWidth x clientHeight pixels (left and top from the window's top-left corner).
struct LetterboxRect {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};
[[nodiscard]] LetterboxRect Letterbox(uint32_t frameWidth, uint32_t frameHeight, uint32_t clientWidth, uint32_t clientHeight);

/// The colour around a letterboxed frame picture.
inline constexpr float kLetterboxColour[4] = { 0.12f, 0.12f, 0.13f, 1.0f };

/// The next smaller mipmap level of RGBA8 `pixels` of `width` x `height` (each halved, at
/// least 1): every pixel the rounded mean of the 2 x 2 above it.
[[nodiscard]] std::vector<uint8_t> HalvedLevel(const uint8_t* pixels, int width, int height);

struct GlDevice {
    GLFWwindow* window = nullptr;   // the window whose context this is; null until created
    uint32_t frameBuffer = 0;       // the frame picture's framebuffer object
    uint32_t frameTexture = 0;      // its colour texture: RGBA8, one mip level
    uint32_t frameWidth = 0;        // size of the frame picture; 0 when there is none
    uint32_t frameHeight = 0;
    std::vector<uint8_t> readback;  // the picture's pixels as last read, top row first
    bool blueFirst = false;         // they are read blue, green, red, alpha (else red first)
    uint32_t packBuffer = 0;        // the pixel-pack buffer the picture is read through
    size_t packSize = 0;            // its size in bytes
    uint32_t clientWidth = 1;       // the window's framebuffer size as last applied (at least 1)
    uint32_t clientHeight = 1;
    bool vsync = true;              // present waiting for the display (swap interval 1) or not
    int swapInterval = -1;          // the swap interval last set; -1 before the first present
    int maxTextureSize = 0;         // GL_MAX_TEXTURE_SIZE: the largest texture side, in pixels
    uint32_t keptBuffer = 0;        // the last frame drawn for the window, kept so that a frame
    uint32_t keptTexture = 0;       // showing the same is copied instead of drawn again
    uint32_t keptWidth = 0;         // its size; 0 when there is none
    uint32_t keptHeight = 0;
    uint64_t textureChanges = 0;    // counts textures made and released: a frame that
                                    // names the same texture numbers may show other pixels
    bool keptShown = false;         // the window shows the kept frame, as last presented
                                    // (a present of anything else, or an expose, ends it)

    /// Makes the window's context current and checks that it is OpenGL 3.3 core or later;
    /// false when it isn't.
    [[nodiscard]] bool Create(GLFWwindow* glfwWindow);
    /// Takes a new framebuffer size of the window (each at least 1).
    void Resize(int width, int height);

    /// Makes the frame picture, dropping an earlier one first; false (nothing kept) when the
    /// framebuffer can't be made.
    [[nodiscard]] bool SetFrame(uint32_t width, uint32_t height);
    /// Releases the frame picture and its read-back copy; frameWidth and frameHeight become 0.
    void DropFrame();

    /// Binds the window's framebuffer with a viewport over all of it and clears it to `colour`.
    void BindWindow(const float colour[4]);
    /// Binds the frame picture's framebuffer with a viewport over all of it and clears it.
    void BindFrame(const float colour[4]);
    /// Binds the kept frame's framebuffer at the window's size (made or remade as needed) with
    /// a viewport over all of it and clears it; false when it can't be made (nothing kept).
    [[nodiscard]] bool BindKeptFrame(const float colour[4]);
    /// Copies the kept frame into the window's framebuffer.
    void ShowKeptFrame();
    /// Releases the kept frame.
    void DropKeptFrame();
    /// Copies the frame picture into `readback` (top row first, red or blue first as
    /// `blueFirst` says) through the pixel-pack buffer; returns its first byte, or null without
    /// a picture. Rows are frameWidth x 4 bytes apart.
    const uint8_t* ReadFrame();
    /// When a frame picture exists, shows it letterboxed in the window; then presents.
    void BeginFrame();
    /// Presents the window's framebuffer, with the swap interval that `vsync` asks for.
    void Present();
    /// Drops the frame picture and waits for the device to finish; the context itself goes
    /// with the window.
    void Release();

    /// A texture of `width` x `height` from RGBA8 pixels, top row first, with a full chain of
    /// mipmap levels; 0 on failure.
    [[nodiscard]] uint32_t CreateTexture(const uint8_t* pixels, int width, int height);
    void ReleaseTexture(uint32_t texture);
    /// A texture holding what the window's back buffer holds, bottom row first as OpenGL reads
    /// it: within a frame that hasn't drawn yet, a frame already shown. 0 when it can't be read.
    [[nodiscard]] uint32_t CopyWindowPicture();
};

}
