#pragma once
// GlfwHost: the host of one GLFW window with an OpenGL 3.3 device and the UI library's GLFW
// and OpenGL 3 back-ends. Its callbacks play the part of a window procedure: they keep the
// device's size, draw during live resizing, keep dropped files, notice DPI changes and close
// through qm::App::RequestClose. UI thread only, except Wake.

#include "app/drawn_frame.h"
#include "app/host.h"
#include "platform/gl_device.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

struct GLFWwindow;

namespace qm {

class App;

/// Ends the UI thread's idle wait. Safe from any thread at any time, also before the window
/// system starts and after it has stopped (it then does nothing), so that worker threads that
/// outlive the window never reach a window system that is gone.
void WakeUiThread();

/// How the main window could not be made.
enum class WindowFailure {
    None,
    Window, // the window system couldn't start or make the window
    Device, // no OpenGL 3.3 core context could be had, not even from the software renderer
};

class GlfwHost final : public Host {
public:
    explicit GlfwHost(App& app);
    ~GlfwHost() override;
    GlfwHost(const GlfwHost&) = delete;
    GlfwHost& operator=(const GlfwHost&) = delete;

    // Start-up and shut-down
    /// Starts GLFW; false (with GLFW's reason in `error`) when there is no display to use.
    [[nodiscard]] bool StartWindowSystem(std::string& error);
    /// The DPI scale of the primary monitor (its content scale), for the window's first size.
    [[nodiscard]] float SystemDpiScale();
    /// The work area of the primary monitor.
    [[nodiscard]] ScreenRect PrimaryWorkArea();
    /// Makes the hidden main window with `title` at `rect`, not resizable, and its device.
    [[nodiscard]] WindowFailure CreateMainWindow(const ScreenRect& rect, const char* title, std::string& error);
    /// Shows the window, maximised when asked.
    void Show(bool maximised);
    /// Releases the device's objects (while the context still exists).
    void ReleaseDevice();
    /// Destroys the window and stops GLFW; Wake does nothing from here on.
    void Destroy();

    // Message loop
    /// Waits for an event or `seconds`, whichever comes first, and handles what arrived; a
    /// negative time waits until an event arrives.
    void WaitEvents(double seconds);
    /// Handles every event that is waiting.
    void PollEvents();
    /// True when an event arrived (input, window changes, a wake) since the last call.
    [[nodiscard]] bool TakeEventSeen();
    /// The window has agreed to close: the message loop ends.
    [[nodiscard]] bool QuitRequested() const { return m_quit; }
    [[nodiscard]] bool IsMinimised();

    // qm::Host
    bool InitUi() override;
    void ShutdownUi() override;
    void NewFrame() override;
    void RenderPresent(const float colour[4]) override;
    float DpiScale() override { return dpiScale; }
    void SetDarkTitleBar(bool dark) override;
    void SetTitleBarColours(uint32_t caption, uint32_t text, uint32_t border) override;
    void SetTitle(const std::string& text) override;
    void RequestClose() override;
    ScreenRect FitToWorkArea(int width, int height) override;
    ScreenRect WindowRect() override;
    ScreenRect SavedPlacement() override;
    bool WasMaximised() override;
    void AnimateTo(ScreenRect to, float seconds, bool maximise) override;
    bool IsAnimating() override { return animating; }
    void SetResizable(bool on) override;
    bool AnimationsOff() override;
    void Wake() override { WakeUiThread(); }
    TextureHandle CreateTexture(const uint8_t* pixels, int width, int height) override;
    void ReleaseTexture(TextureHandle texture) override;
    bool ShowFramePicture(int width, int height, FrameCallback callback) override;
    bool ShowFramePictureBlueFirst(int width, int height, FrameCallback callback) override;
    void DropFramePicture() override;
    ScreenRect NormalRect() override;
    bool IsMaximised() override;
    std::string DisplayModeText() override { return m_displayMode; }
    void DropFiles(const std::vector<std::string>& paths) override;
    uint64_t InputEventCount() override { return m_inputEvents; }
    void UseFrameClock() override { m_frameClock = true; }
    void FontTextureChanged() override { drawnFrame.Forget(); }

    GLFWwindow* window = nullptr;      // the main window; null until created
    platform::GlDevice device;         // context, framebuffers and the frame picture
    float dpiScale = 1.0f;             // the window's pixels per 96 dpi
    FrameCallback frameCallback;       // receives every frame's pixels while a picture is shown
    DrawnFrame drawnFrame;             // what the window's last frame drew
    uint64_t keptFramesShown = 0;      // frames shown from the kept pixels of the one before
    bool presentSameFrames = false;    // a frame the window already shows is presented again
                                       // (the loop counts on the present's wait for its pace)
    ScreenRect animFrom;               // window rectangle when the animation began
    ScreenRect animTo;                 // its target
    float animSeconds = 0.0f;          // never negative
    int64_t animStart = 0;             // steady-clock nanoseconds when the animation began
    bool animating = false;
    bool maximiseAtEnd = false;

private:
    uint64_t m_framesPresented = 0; // to the window, since it was made
    void StepAnimation();
    void HandleCloseRequest();
    void ApplyMinimumSize();
    void NoteEvent() { m_eventSeen = true; }
    ScreenRect WorkAreaOf(const ScreenRect& rect);

    static GlfwHost* From(GLFWwindow* window);
    static void OnClose(GLFWwindow* window);
    static void OnFramebufferSize(GLFWwindow* window, int width, int height);
    static void OnWindowPos(GLFWwindow* window, int x, int y);
    static void OnWindowSize(GLFWwindow* window, int width, int height);
    static void OnContentScale(GLFWwindow* window, float x, float y);
    static void OnDrop(GLFWwindow* window, int count, const char** paths);
    static void OnRefresh(GLFWwindow* window);
    static void OnIconify(GLFWwindow* window, int iconified);
    static void OnMaximize(GLFWwindow* window, int maximized);
    static void OnFocus(GLFWwindow* window, int focused);
    static void OnCursorEnter(GLFWwindow* window, int entered);
    static void OnCursorPos(GLFWwindow* window, double x, double y);
    static void OnMouseButton(GLFWwindow* window, int button, int action, int mods);
    static void OnScroll(GLFWwindow* window, double x, double y);
    static void OnKey(GLFWwindow* window, int key, int scancode, int action, int mods);
    static void OnChar(GLFWwindow* window, unsigned int codepoint);
    static void GateMouseButton(GLFWwindow* window, int button, int action, int mods);
    static void GateScroll(GLFWwindow* window, double x, double y);
    static void GateKey(GLFWwindow* window, int key, int scancode, int action, int mods);
    static void GateChar(GLFWwindow* window, unsigned int codepoint);

    App& m_app;
    bool m_glfwStarted = false;
    bool m_uiStarted = false;
    bool m_rendererObjects = false; // the back-end's shaders, buffers and font texture made
    bool m_eventSeen = false;
    uint64_t m_inputEvents = 0; // key and mouse-button callbacks
    bool m_frameClock = false;
    bool m_cursorHidden = false;               // hidden while a tutorial takes the input
    bool m_quit = false;
    std::atomic<bool> m_closeAsked { false }; // RequestClose, handled on the next pass
    ScreenRect m_normalRect;                   // last rectangle neither maximised nor minimised
    int m_minimumWidth = 0;                    // size limits last applied
    int m_minimumHeight = 0;
    std::string m_displayMode;                 // read once the context is current
};

}
