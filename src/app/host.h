#pragma once
// The seam through which the program reaches its window, its renderer and the user-interface
// library's platform back-ends. GlfwHost (glfw_host.h) implements it for one GLFW window with
// an OpenGL 3.3 device; tests implement it without a window. Only Wake may be called from a
// thread other than the UI thread.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qm {

/// A rectangle on the screen in pixels.
struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const ScreenRect&) const = default;
};

/// Receives the pixels of a frame picture: 8-bit red, green, blue and alpha, top row first,
/// `rowPitch` bytes from one row to the next. Called on the UI thread inside RenderPresent.
using FrameCallback = std::function<void(const uint8_t* pixels, int rowPitch)>;

/// A texture made by the host, as the user-interface library draws it (its ImTextureID).
using TextureHandle = void*;

class Host {
public:
    virtual ~Host() = default;

    /// Starts the user-interface library's platform and renderer back-ends; true when both start.
    virtual bool InitUi() = 0;
    /// Stops the renderer back-end, then the platform back-end.
    virtual void ShutdownUi() = 0;
    /// Steps the window animation and starts the back-ends' frame.
    virtual void NewFrame() = 0;
    /// Renders the library's draw data over `colour` (red, green, blue, alpha) and presents it;
    /// while a frame picture is shown, renders into the picture instead and shows it letterboxed.
    virtual void RenderPresent(const float colour[4]) = 0;
    /// The window's pixels per 96 dpi.
    virtual float DpiScale() = 0;
    /// Title-bar colours belong to the window manager here; kept for the theme's calls.
    virtual void SetDarkTitleBar(bool dark) = 0;
    virtual void SetTitleBarColours(uint32_t caption, uint32_t text, uint32_t border) = 0;
    /// Sets the window's title (UTF-8).
    virtual void SetTitle(const std::string& text) = 0;
    /// Asks for the window to close, as the close button does: the program decides whether it
    /// may close now (qm::App::RequestClose).
    virtual void RequestClose() = 0;
    /// A rectangle of `width` x `height` (times the DPI scale, at most the work area) centred in
    /// the work area of the window's monitor.
    virtual ScreenRect FitToWorkArea(int width, int height) = 0;
    /// The window's rectangle on the screen.
    virtual ScreenRect WindowRect() = 0;
    /// The place kept in the settings when it has a size and lies at least partly on a monitor;
    /// else 1400 x 900 (times the DPI scale, at most the work area) centred on the monitor.
    virtual ScreenRect SavedPlacement() = 0;
    /// The setting window_maximised.
    virtual bool WasMaximised() = 0;
    /// Moves and sizes the window to `to` over `seconds` (ease-out), maximising it at the end
    /// when asked; with 0 seconds it gets there at once.
    virtual void AnimateTo(ScreenRect to, float seconds, bool maximise) = 0;
    virtual bool IsAnimating() = 0;
    /// Lets the person size and maximise the window, or stops that.
    virtual void SetResizable(bool on) = 0;
    /// True when the desktop asks programs not to animate.
    virtual bool AnimationsOff() = 0;
    /// Ends the UI thread's idle wait so that the next frame is drawn. Safe from any thread,
    /// also after the window has gone.
    virtual void Wake() = 0;
    /// Makes a texture from `pixels` (8-bit red, green, blue, alpha, rows of width x 4 bytes, top
    /// row first) with a full chain of mipmap levels; null on failure.
    virtual TextureHandle CreateTexture(const uint8_t* pixels, int width, int height) = 0;
    /// Releases a texture made by CreateTexture; null is ignored.
    virtual void ReleaseTexture(TextureHandle texture) = 0;
    /// Renders every frame into a picture of a fixed size, shown letterboxed in the window, and
    /// hands its pixels to `callback`; presents stop waiting for the display meanwhile. False
    /// (and the callback dropped) when the picture can't be made.
    virtual bool ShowFramePicture(int width, int height, FrameCallback callback) = 0;
    /// As ShowFramePicture, with the pixels handed over blue, green, red, alpha, top row first:
    /// the order video writers take. By default the picture's pixels are put in that order.
    virtual bool ShowFramePictureBlueFirst(int width, int height, FrameCallback callback);
    /// Ends the frame picture and its callback; presents wait for the display again.
    virtual void DropFramePicture() = 0;
    /// The window's rectangle when it is neither maximised nor minimised, as last seen.
    virtual ScreenRect NormalRect() = 0;
    /// The window is maximised.
    virtual bool IsMaximised() = 0;
    /// The primary display's mode for descriptions of the computer, such as "1920x1080 60Hz",
    /// as read on the UI thread once the window system had started; empty before that.
    virtual std::string DisplayModeText() = 0;
    /// Hands `paths` (UTF-8) to the program as files dropped on the window where the mouse is
    /// now, through the same road as a drop from the desktop; the command channel's "@drop"
    /// uses it, since nothing can drag a file onto the window in a test. A host without a
    /// window ignores it.
    virtual void DropFiles(const std::vector<std::string>& paths) { (void)paths; }
    /// How many key and mouse-button presses and releases the window has received so far. The
    /// frame-count file carries it, so that a test driving the program with a display's fake
    /// input can wait until a key has arrived before it lets the key go.
    virtual uint64_t InputEventCount() { return 0; }
    /// From now on the UI library's clock moves on by at most a thirtieth of a second a frame,
    /// so that what it times (double clicks, key repeat, hover delays) goes by frames drawn and
    /// not by how loaded the machine is. Only for a program driven by a test.
    virtual void UseFrameClock() {}
    /// The renderer's font texture was made again: the next frame is drawn in full even when
    /// its draw lists are the same as the last frame's.
    virtual void FontTextureChanged() {}
};

}
