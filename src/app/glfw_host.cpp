// The GLFW window host.
//
// How it fits together:
//
//   RunSlatewise()                        start_up.cpp
//   | StartWindowSystem()                 glfwInit
//   | CreateMainWindow()                  window + OpenGL 3.3 core context; the device checks it
//   | InitUi() -> Host::InitUi()          ImGui's GLFW back-end (chaining our callbacks), then
//   |                                     its OpenGL 3 back-end
//   | RunMessageLoop()                    message_loop.cpp: WaitEvents / PollEvents, DrawFrame
//   |   callbacks                         events mark the pass as "found a message"; size
//   |                                     changes redraw at once; close asks qm::App
//   | Shutdown() -> Host::ShutdownUi()
//   | ReleaseDevice(), Destroy()          the window and GLFW go last
//
// NOTE: GLFW's context belongs to its window, so the window is only hidden when the program
// agrees to close, and destroyed after the user interface has been shut down.
//
// Only WakeUiThread (Host::Wake) may be called from other threads. It goes through a lock and
// a flag that Destroy clears before glfwTerminate, and both are trivially destructible, so a
// worker that wakes the UI thread during or after shut-down finds nothing to post to instead
// of a window system that is gone.

#include "app/glfw_host.h"

#include "app/app.h"
#include "app/font_texture.h"
#include "app/theme.h"
#include "platform/system_info.h"

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace qm {

namespace {

// A frame that isn't presented is told to a measuring tool preloaded into the program, which
// counts frames by their presents otherwise (the start-up benchmark's frame marker): looked up
// once, and nothing without one.
void NoteFrameNotPresented()
{
    using Hook = void (*)();
    static const Hook hook = reinterpret_cast<Hook>(dlsym(RTLD_DEFAULT, "qm_frame_not_presented"));
    if (hook)
        hook();
}

std::mutex g_wakeLock;              // guards g_windowSystemUp against glfwTerminate
bool g_windowSystemUp = false;      // glfwPostEmptyEvent may be called
std::atomic<bool> g_woken { false }; // a wake arrived since the loop last looked

int64_t SteadyNanoseconds()
{
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

bool Overlaps(const ScreenRect& a, const ScreenRect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

ScreenRect MonitorWorkArea(GLFWmonitor* monitor)
{
    ScreenRect area;
    if (monitor)
        glfwGetMonitorWorkarea(monitor, &area.x, &area.y, &area.width, &area.height);
    return area;
}

ScreenRect CentreIn(const ScreenRect& area, int width, int height)
{
    return { area.x + (area.width - width) / 2, area.y + (area.height - height) / 2, width, height };
}

// GLFW's error codes that mean the OpenGL version or profile asked for can't be had.
bool IsContextFailure(int code)
{
    return code == GLFW_VERSION_UNAVAILABLE || code == GLFW_API_UNAVAILABLE || code == GLFW_FORMAT_UNAVAILABLE
        || code == GLFW_NO_WINDOW_CONTEXT;
}

}

void WakeUiThread()
{
    g_woken = true;
    std::lock_guard lock(g_wakeLock);
    if (g_windowSystemUp)
        glfwPostEmptyEvent();
}

GlfwHost::GlfwHost(App& app)
    : m_app(app)
{
}

GlfwHost::~GlfwHost()
{
    frameCallback = nullptr;
    Destroy();
}

// [SECTION] Start-up and shut-down

bool GlfwHost::StartWindowSystem(std::string& error)
{
    if (m_glfwStarted)
        return true;
    if (!glfwInit()) {
        const char* description = nullptr;
        glfwGetError(&description);
        error = description ? description : "the window system couldn't start";
        return false;
    }
    m_glfwStarted = true;
    std::lock_guard lock(g_wakeLock);
    g_windowSystemUp = true;
    return true;
}

float GlfwHost::SystemDpiScale()
{
    float x = 1.0f;
    float y = 1.0f;
    if (GLFWmonitor* monitor = glfwGetPrimaryMonitor())
        glfwGetMonitorContentScale(monitor, &x, &y);
    return x > 0 ? x : 1.0f;
}

ScreenRect GlfwHost::PrimaryWorkArea()
{
    return MonitorWorkArea(glfwGetPrimaryMonitor());
}

WindowFailure GlfwHost::CreateMainWindow(const ScreenRect& rect, const char* title, std::string& error)
{
    auto hints = [] {
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
        glfwWindowHint(GLFW_FOCUS_ON_SHOW, GLFW_TRUE);
        // The window manager's name for the window's kind.
        glfwWindowHintString(GLFW_X11_CLASS_NAME, "SlatewiseWindow");
        glfwWindowHintString(GLFW_X11_INSTANCE_NAME, "slatewise");
    };

    hints();
    window = glfwCreateWindow(rect.width, rect.height, title, nullptr, nullptr);
    const char* description = nullptr;
    int code = window ? GLFW_NO_ERROR : glfwGetError(&description);
    if (!window && IsContextFailure(code)) {
        // The driver couldn't give OpenGL 3.3 core: try Mesa's software renderer once.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        hints();
        window = glfwCreateWindow(rect.width, rect.height, title, nullptr, nullptr);
        code = window ? GLFW_NO_ERROR : glfwGetError(&description);
    }
    if (!window) {
        error = description ? description : "the window couldn't be made";
        return IsContextFailure(code) ? WindowFailure::Device : WindowFailure::Window;
    }

    glfwSetWindowUserPointer(window, this);
    glfwSetWindowPos(window, rect.x, rect.y);
    m_normalRect = rect;

    // Ours first: the UI library's back-end chains the input callbacks to these.
    glfwSetWindowCloseCallback(window, OnClose);
    glfwSetFramebufferSizeCallback(window, OnFramebufferSize);
    glfwSetWindowPosCallback(window, OnWindowPos);
    glfwSetWindowSizeCallback(window, OnWindowSize);
    glfwSetWindowContentScaleCallback(window, OnContentScale);
    glfwSetDropCallback(window, OnDrop);
    glfwSetWindowRefreshCallback(window, OnRefresh);
    glfwSetWindowIconifyCallback(window, OnIconify);
    glfwSetWindowMaximizeCallback(window, OnMaximize);
    glfwSetWindowFocusCallback(window, OnFocus);
    glfwSetCursorEnterCallback(window, OnCursorEnter);
    glfwSetCursorPosCallback(window, OnCursorPos);
    glfwSetMouseButtonCallback(window, OnMouseButton);
    glfwSetScrollCallback(window, OnScroll);
    glfwSetKeyCallback(window, OnKey);
    glfwSetCharCallback(window, OnChar);

    float scaleX = 1.0f;
    float scaleY = 1.0f;
    glfwGetWindowContentScale(window, &scaleX, &scaleY);
    dpiScale = scaleX > 0 ? scaleX : 1.0f;

    if (!device.Create(window)) {
        error = "the OpenGL context is older than 3.3";
        return WindowFailure::Device;
    }
    // The page fonts' atlas is one texture: it must stay within what the device takes.
    m_app.pageFonts.maxTextureSide = device.maxTextureSize;
    ApplyMinimumSize();
    // GLFW's monitor calls belong to this thread; other threads read the copy.
    m_displayMode = platform::DisplayModeText();
    return WindowFailure::None;
}

void GlfwHost::Show(bool maximised)
{
    if (!window)
        return;
    glfwShowWindow(window);
    if (maximised)
        glfwMaximizeWindow(window);
}

void GlfwHost::ReleaseDevice()
{
    if (window) {
        glfwMakeContextCurrent(window);
        device.Release();
    }
}

void GlfwHost::Destroy()
{
    {
        std::lock_guard lock(g_wakeLock);
        g_windowSystemUp = false;
    }
    if (window) {
        glfwDestroyWindow(window);
        window = nullptr;
        device.window = nullptr;
    }
    if (m_glfwStarted) {
        glfwTerminate();
        m_glfwStarted = false;
    }
}

// [SECTION] Message loop

void GlfwHost::WaitEvents(double seconds)
{
    if (seconds < 0)
        glfwWaitEvents();
    else
        glfwWaitEventsTimeout(seconds);
    if (m_closeAsked.exchange(false))
        HandleCloseRequest();
}

void GlfwHost::PollEvents()
{
    glfwPollEvents();
    if (m_closeAsked.exchange(false))
        HandleCloseRequest();
}

bool GlfwHost::TakeEventSeen()
{
    bool seen = m_eventSeen;
    m_eventSeen = false;
    return g_woken.exchange(false) || seen;
}

bool GlfwHost::IsMinimised()
{
    return window && glfwGetWindowAttrib(window, GLFW_ICONIFIED);
}

void GlfwHost::HandleCloseRequest()
{
    if (m_quit || !m_app.RequestClose())
        return;
    // The window looks closed at once; it goes with the context after shut-down.
    m_quit = true;
    if (window)
        glfwHideWindow(window);
}

// [SECTION] qm::Host

bool GlfwHost::InitUi()
{
    if (!window || !ImGui_ImplGlfw_InitForOpenGL(window, true))
        return false;
    // The back-end chained our callbacks before its own; these gates come first, so that
    // while a tutorial plays the user's input goes to the player instead of the back-end.
    glfwSetMouseButtonCallback(window, GateMouseButton);
    glfwSetScrollCallback(window, GateScroll);
    glfwSetKeyCallback(window, GateKey);
    glfwSetCharCallback(window, GateChar);
    if (!ImGui_ImplOpenGL3_Init("#version 330 core")) {
        ImGui_ImplGlfw_Shutdown();
        return false;
    }
    m_uiStarted = true;
    m_rendererObjects = false;
    return true;
}

void GlfwHost::ShutdownUi()
{
    if (!m_uiStarted)
        return;
    if (window)
        glfwMakeContextCurrent(window);
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplGlfw_Shutdown();
    m_uiStarted = false;
    m_rendererObjects = false;
}

void GlfwHost::NewFrame()
{
    StepAnimation();
    ApplyMinimumSize();
    // Made here rather than by the back-end's first frame, so that its font texture has one
    // channel (app/font_texture.h).
    if (!m_rendererObjects && m_uiStarted)
        m_rendererObjects = CreateRendererObjects();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    // The player draws a pointer of its own while it plays; the back-end leaves the cursor
    // alone meanwhile (the player sets NoMouseCursorChange).
    if (const bool hide = m_app.TutorialTakesInput(); hide != m_cursorHidden) {
        m_cursorHidden = hide;
        glfwSetInputMode(window, GLFW_CURSOR, hide ? GLFW_CURSOR_HIDDEN : GLFW_CURSOR_NORMAL);
    }
    if (m_frameClock)
        ImGui::GetIO().DeltaTime = std::min(ImGui::GetIO().DeltaTime, 1.0f / 30.0f);
    // A frame picture is drawn at its own size; the picture's maker (video capture, the
    // screenshot hook) lays the interface out for it.
    if (device.frameWidth && device.frameHeight) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2((float)device.frameWidth, (float)device.frameHeight);
        io.DisplayFramebufferScale = ImVec2(1, 1);
    }
}

void GlfwHost::RenderPresent(const float colour[4])
{
    ImDrawData* drawData = ImGui::GetDrawData();
    if (!device.frameBuffer) {
        // A frame that draws what the last one drew is shown from the last one's pixels: an
        // idle screen costs a copy a frame, not a drawing. Every frame drawn is kept so.
        // The first frame goes straight to the window: the copy's first use costs a software
        // OpenGL a program of its own, which waits for the second.
        // When the window still shows those pixels, nothing is copied or presented at all
        // (under a software OpenGL the copy and the present cost a few milliseconds a frame),
        // unless the loop counts on the present's wait for the display to pace it.
        bool same = drawnFrame.Take(drawData, colour, device.clientWidth, device.clientHeight, device.textureChanges);
        if (same && device.keptBuffer && device.keptShown && !presentSameFrames) {
            ++keptFramesShown;
            NoteFrameNotPresented();
            return;
        }
        bool kept = true;
        if (same && device.keptBuffer) {
            device.ShowKeptFrame();
            ++keptFramesShown;
        } else if (m_framesPresented > 0 && device.BindKeptFrame(colour)) {
            if (drawData && drawData->Valid)
                ImGui_ImplOpenGL3_RenderDrawData(drawData);
            device.ShowKeptFrame();
        } else {
            drawnFrame.Forget();
            device.BindWindow(colour);
            if (drawData && drawData->Valid)
                ImGui_ImplOpenGL3_RenderDrawData(drawData);
            kept = false;
        }
        device.Present();
        device.keptShown = kept;
        ++m_framesPresented;
        return;
    }
    // The frame picture's frames are each drawn; the window's kept frame is of no use to them.
    drawnFrame.Forget();
    device.BindFrame(colour);
    if (drawData && drawData->Valid)
        ImGui_ImplOpenGL3_RenderDrawData(drawData);
    if (frameCallback) {
        if (const uint8_t* pixels = device.ReadFrame())
            frameCallback(pixels, (int)device.frameWidth * 4);
    }
    device.BeginFrame();
}

void GlfwHost::SetDarkTitleBar(bool dark)
{
    // The window manager draws the title bar in its own colours.
    (void)dark;
}

void GlfwHost::SetTitleBarColours(uint32_t caption, uint32_t text, uint32_t border)
{
    (void)caption;
    (void)text;
    (void)border;
}

void GlfwHost::SetTitle(const std::string& text)
{
    if (window)
        glfwSetWindowTitle(window, text.c_str());
}

void GlfwHost::RequestClose()
{
    // Handled by the loop's next pass, as a posted close message would be.
    m_closeAsked = true;
    WakeUiThread();
}

ScreenRect GlfwHost::WorkAreaOf(const ScreenRect& rect)
{
    // The monitor that holds most of the rectangle; the primary one when none does.
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    GLFWmonitor* best = nullptr;
    long bestArea = 0;
    for (int i = 0; i < count; ++i) {
        ScreenRect area;
        glfwGetMonitorPos(monitors[i], &area.x, &area.y);
        if (const GLFWvidmode* mode = glfwGetVideoMode(monitors[i])) {
            area.width = mode->width;
            area.height = mode->height;
        }
        long w = std::min(rect.x + rect.width, area.x + area.width) - std::max(rect.x, area.x);
        long h = std::min(rect.y + rect.height, area.y + area.height) - std::max(rect.y, area.y);
        if (w > 0 && h > 0 && w * h > bestArea) {
            bestArea = w * h;
            best = monitors[i];
        }
    }
    return MonitorWorkArea(best ? best : glfwGetPrimaryMonitor());
}

ScreenRect GlfwHost::FitToWorkArea(int width, int height)
{
    ScreenRect area = window ? WorkAreaOf(WindowRect()) : PrimaryWorkArea();
    int w = std::min(area.width, (int)((float)width * dpiScale));
    int h = std::min(area.height, (int)((float)height * dpiScale));
    return CentreIn(area, w, h);
}

ScreenRect GlfwHost::WindowRect()
{
    ScreenRect rect;
    if (window) {
        glfwGetWindowPos(window, &rect.x, &rect.y);
        glfwGetWindowSize(window, &rect.width, &rect.height);
    }
    return rect;
}

ScreenRect GlfwHost::SavedPlacement()
{
    const Settings& settings = m_app.settings;
    ScreenRect saved { settings.window_x, settings.window_y, settings.window_w, settings.window_h };
    if (saved.width > 0 && saved.height > 0) {
        int count = 0;
        GLFWmonitor** monitors = glfwGetMonitors(&count);
        for (int i = 0; i < count; ++i) {
            ScreenRect area;
            glfwGetMonitorPos(monitors[i], &area.x, &area.y);
            if (const GLFWvidmode* mode = glfwGetVideoMode(monitors[i])) {
                area.width = mode->width;
                area.height = mode->height;
            }
            if (Overlaps(saved, area))
                return saved;
        }
    }
    ScreenRect area = window ? WorkAreaOf(WindowRect()) : PrimaryWorkArea();
    int w = std::min(area.width, (int)(1400 * dpiScale));
    int h = std::min(area.height, (int)(900 * dpiScale));
    return CentreIn(area, w, h);
}

bool GlfwHost::WasMaximised()
{
    return m_app.settings.window_maximised;
}

void GlfwHost::AnimateTo(ScreenRect to, float seconds, bool maximise)
{
    animFrom = WindowRect();
    animTo = to;
    animSeconds = std::max(seconds, 0.0f);
    maximiseAtEnd = maximise;
    animStart = SteadyNanoseconds();
    animating = true;
    if (animSeconds == 0)
        StepAnimation();
}

void GlfwHost::StepAnimation()
{
    if (!animating)
        return;
    double t = 1.0;
    if (animSeconds > 0)
        t = std::min(1.0, (double)(SteadyNanoseconds() - animStart) / 1e9 / animSeconds);
    double e = 1.0 - std::pow(1.0 - t, 3.0);
    auto step = [e](int from, int to) { return from + (int)std::lround((double)(to - from) * e); };
    if (window) {
        glfwSetWindowPos(window, step(animFrom.x, animTo.x), step(animFrom.y, animTo.y));
        glfwSetWindowSize(window, step(animFrom.width, animTo.width), step(animFrom.height, animTo.height));
    }
    if (t >= 1.0) {
        animating = false;
        if (maximiseAtEnd && window)
            glfwMaximizeWindow(window);
    }
}

void GlfwHost::SetResizable(bool on)
{
    if (window)
        glfwSetWindowAttrib(window, GLFW_RESIZABLE, on ? GLFW_TRUE : GLFW_FALSE);
}

bool GlfwHost::AnimationsOff()
{
    // The desktop's own switch, from its look as last read (off the UI thread).
    return DesktopAnimationsOff();
}

TextureHandle GlfwHost::CreateTexture(const uint8_t* pixels, int width, int height)
{
    uint32_t texture = device.CreateTexture(pixels, width, height);
    return texture ? (TextureHandle)(intptr_t)texture : nullptr;
}

void GlfwHost::ReleaseTexture(TextureHandle texture)
{
    if (texture)
        device.ReleaseTexture((uint32_t)(intptr_t)texture);
}

bool GlfwHost::ShowFramePicture(int width, int height, FrameCallback callback)
{
    if (width <= 0 || height <= 0 || !device.SetFrame((uint32_t)width, (uint32_t)height))
        return false;
    frameCallback = std::move(callback);
    device.vsync = false;
    return true;
}

bool GlfwHost::ShowFramePictureBlueFirst(int width, int height, FrameCallback callback)
{
    if (!ShowFramePicture(width, height, std::move(callback)))
        return false;
    device.blueFirst = true;
    return true;
}

void GlfwHost::DropFramePicture()
{
    device.DropFrame();
    frameCallback = nullptr;
    device.vsync = !m_app.inSizeMove;
}

ScreenRect GlfwHost::NormalRect()
{
    if (window && !glfwGetWindowAttrib(window, GLFW_MAXIMIZED) && !glfwGetWindowAttrib(window, GLFW_ICONIFIED))
        m_normalRect = WindowRect();
    return m_normalRect;
}

bool GlfwHost::IsMaximised()
{
    return window && glfwGetWindowAttrib(window, GLFW_MAXIMIZED);
}

void GlfwHost::ApplyMinimumSize()
{
    if (!window)
        return;
    // Smaller than this the sign-in screen, or the signed-in window, can't be laid out.
    bool signedIn = m_app.screen == 4;
    int width = (int)std::lround((signedIn ? 800 : 360) * dpiScale);
    int height = (int)std::lround((signedIn ? 500 : 420) * dpiScale);
    if (width == m_minimumWidth && height == m_minimumHeight)
        return;
    m_minimumWidth = width;
    m_minimumHeight = height;
    glfwSetWindowSizeLimits(window, width, height, GLFW_DONT_CARE, GLFW_DONT_CARE);
}

// [SECTION] Callbacks

GlfwHost* GlfwHost::From(GLFWwindow* window)
{
    return static_cast<GlfwHost*>(glfwGetWindowUserPointer(window));
}

void GlfwHost::OnClose(GLFWwindow* window)
{
    GlfwHost* host = From(window);
    // The program decides; GLFW's own flag would end nothing here.
    glfwSetWindowShouldClose(window, GLFW_FALSE);
    host->NoteEvent();
    host->HandleCloseRequest();
}

void GlfwHost::OnFramebufferSize(GLFWwindow* window, int width, int height)
{
    GlfwHost* host = From(window);
    host->NoteEvent();
    // A minimised window reports no size; nothing is resized or drawn.
    if (width <= 0 || height <= 0 || !host->m_app.uiRunning)
        return;
    if ((uint32_t)width != host->device.clientWidth || (uint32_t)height != host->device.clientHeight)
        host->device.Resize(width, height);
    // Keeps the content live while an edge is dragged; a size change that arrives during a
    // frame is left to the next one.
    if (!host->m_app.inFrame)
        DrawFrame(host->m_app);
}

void GlfwHost::OnWindowPos(GLFWwindow* window, int x, int y)
{
    GlfwHost* host = From(window);
    host->NoteEvent();
    if (!glfwGetWindowAttrib(window, GLFW_MAXIMIZED) && !glfwGetWindowAttrib(window, GLFW_ICONIFIED)) {
        host->m_normalRect.x = x;
        host->m_normalRect.y = y;
    }
}

void GlfwHost::OnWindowSize(GLFWwindow* window, int width, int height)
{
    GlfwHost* host = From(window);
    host->NoteEvent();
    if (width > 0 && height > 0 && !glfwGetWindowAttrib(window, GLFW_MAXIMIZED)
        && !glfwGetWindowAttrib(window, GLFW_ICONIFIED)) {
        host->m_normalRect.width = width;
        host->m_normalRect.height = height;
    }
}

void GlfwHost::OnContentScale(GLFWwindow* window, float x, float y)
{
    GlfwHost* host = From(window);
    host->NoteEvent();
    if (x > 0)
        host->dpiScale = x;
    host->m_app.themeChanged = true;
}

void GlfwHost::OnDrop(GLFWwindow* window, int count, const char** paths)
{
    GlfwHost* host = From(window);
    host->NoteEvent();
    if (!host->m_app.uiRunning)
        return;
    // GLFW's paths are UTF-8 already.
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i)
        files.emplace_back(paths[i]);
    double x = 0;
    double y = 0;
    glfwGetCursorPos(window, &x, &y);
    App& app = host->m_app;
    app.droppedFiles = std::move(files);
    app.dropPoint[0] = (float)x;
    app.dropPoint[1] = (float)y;
    app.framesSinceDrop = 0;
    WakeUiThread();
}

void GlfwHost::DropFiles(const std::vector<std::string>& paths)
{
    if (!window)
        return;
    // The desktop's drop arrives as this callback; a drop handed over here takes the same road,
    // with the point where the mouse is now.
    std::vector<const char*> texts;
    for (const std::string& path : paths)
        texts.push_back(path.c_str());
    OnDrop(window, int(texts.size()), texts.data());
}

void GlfwHost::OnRefresh(GLFWwindow* window)
{
    // The window lost some of its pixels (uncovered, restored): the next frame presents again.
    From(window)->device.keptShown = false;
    From(window)->NoteEvent();
}

void GlfwHost::OnIconify(GLFWwindow* window, int)
{
    From(window)->device.keptShown = false;
    From(window)->NoteEvent();
}

void GlfwHost::OnMaximize(GLFWwindow* window, int)
{
    From(window)->NoteEvent();
}

void GlfwHost::OnFocus(GLFWwindow* window, int)
{
    From(window)->NoteEvent();
}

void GlfwHost::OnCursorEnter(GLFWwindow* window, int)
{
    From(window)->NoteEvent();
}

void GlfwHost::OnCursorPos(GLFWwindow* window, double x, double y)
{
    GlfwHost* host = From(window);
    host->NoteEvent();
    if (host->m_app.TutorialTakesInput())
        (void)host->m_app.HandleTutorialInput(0, (float)x, (float)y, 0);
}

void GlfwHost::OnMouseButton(GLFWwindow* window, int, int, int)
{
    GlfwHost* host = From(window);
    host->NoteEvent();
    ++host->m_inputEvents;
}

void GlfwHost::OnScroll(GLFWwindow* window, double, double)
{
    From(window)->NoteEvent();
}

void GlfwHost::OnKey(GLFWwindow* window, int, int, int, int)
{
    GlfwHost* host = From(window);
    host->NoteEvent();
    ++host->m_inputEvents;
}

void GlfwHost::OnChar(GLFWwindow* window, unsigned int)
{
    From(window)->NoteEvent();
}

// The gates in front of the back-end's input callbacks.

void GlfwHost::GateMouseButton(GLFWwindow* window, int button, int action, int mods)
{
    GlfwHost* host = From(window);
    if (!host->m_app.TutorialTakesInput()) {
        ImGui_ImplGlfw_MouseButtonCallback(window, button, action, mods);
        return;
    }
    OnMouseButton(window, button, action, mods);
    double x = 0;
    double y = 0;
    glfwGetCursorPos(window, &x, &y);
    (void)host->m_app.HandleTutorialInput(1, (float)x, (float)y, 0);
}

void GlfwHost::GateScroll(GLFWwindow* window, double x, double y)
{
    GlfwHost* host = From(window);
    if (!host->m_app.TutorialTakesInput()) {
        ImGui_ImplGlfw_ScrollCallback(window, x, y);
        return;
    }
    OnScroll(window, x, y);
    double mouseX = 0;
    double mouseY = 0;
    glfwGetCursorPos(window, &mouseX, &mouseY);
    (void)host->m_app.HandleTutorialInput(1, (float)mouseX, (float)mouseY, 0);
}

void GlfwHost::GateKey(GLFWwindow* window, int key, int scancode, int action, int mods)
{
    GlfwHost* host = From(window);
    App& app = host->m_app;
    if (app.TutorialTakesInput()) {
        OnKey(window, key, scancode, action, mods);
        // Key-ups are swallowed; a key held down repeats as a key-down.
        if (action != GLFW_RELEASE) {
            double x = 0;
            double y = 0;
            glfwGetCursorPos(window, &x, &y);
            const int virtualKey = key == GLFW_KEY_ESCAPE ? 27 : key;
            (void)app.HandleTutorialInput(2, (float)x, (float)y, virtualKey);
        }
        return;
    }
    // While paused, Space plays on.
    if (app.tutorial.playing && app.tutorial.paused && key == GLFW_KEY_SPACE && action == GLFW_PRESS) {
        OnKey(window, key, scancode, action, mods);
        app.ResumeTutorial();
        return;
    }
    ImGui_ImplGlfw_KeyCallback(window, key, scancode, action, mods);
}

void GlfwHost::GateChar(GLFWwindow* window, unsigned int codepoint)
{
    GlfwHost* host = From(window);
    if (!host->m_app.TutorialTakesInput()) {
        ImGui_ImplGlfw_CharCallback(window, codepoint);
        return;
    }
    OnChar(window, codepoint);
}

}
