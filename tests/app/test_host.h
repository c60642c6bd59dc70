#pragma once
// A host without a window for headless tests of the program object: the UI library runs with
// a fixed display size and a built font atlas, and every call the program makes is noted.

#include "app/host.h"
#include "app/imgui_compat.h"

#include <imgui.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace qm::test {

/// The key map of the GLFW back-end, so that named keys and keyboard navigation work as they
/// do in the program.
inline void MapKeysLikeTheBackEnd()
{
    using qm::ui::Key;
    int* map = ImGui::GetIO().KeyMap;
    map[ImGuiKey_Tab] = (int)Key::Tab;
    map[ImGuiKey_LeftArrow] = (int)Key::LeftArrow;
    map[ImGuiKey_RightArrow] = (int)Key::RightArrow;
    map[ImGuiKey_UpArrow] = (int)Key::UpArrow;
    map[ImGuiKey_DownArrow] = (int)Key::DownArrow;
    map[ImGuiKey_PageUp] = (int)Key::PageUp;
    map[ImGuiKey_PageDown] = (int)Key::PageDown;
    map[ImGuiKey_Home] = (int)Key::Home;
    map[ImGuiKey_End] = (int)Key::End;
    map[ImGuiKey_Insert] = (int)Key::Insert;
    map[ImGuiKey_Delete] = (int)Key::Delete;
    map[ImGuiKey_Backspace] = (int)Key::Backspace;
    map[ImGuiKey_Space] = (int)Key::Space;
    map[ImGuiKey_Enter] = (int)Key::Enter;
    map[ImGuiKey_Escape] = (int)Key::Escape;
    map[ImGuiKey_KeyPadEnter] = (int)Key::KeypadEnter;
    map[ImGuiKey_A] = (int)Key::A;
    map[ImGuiKey_C] = (int)Key::C;
    map[ImGuiKey_V] = (int)Key::V;
    map[ImGuiKey_X] = (int)Key::X;
    map[ImGuiKey_Y] = (int)Key::Y;
    map[ImGuiKey_Z] = (int)Key::Z;
}

class TestHost : public Host {
public:
    std::vector<std::string> calls;          // names of the calls, in order
    std::vector<std::array<float, 4>> clearColours; // the colour of each RenderPresent
    std::vector<std::string> titles;         // every SetTitle
    bool initUiAnswer = true;
    std::function<void()> onShutdownUi;      // runs inside ShutdownUi
    ScreenRect normalRect { 10, 20, 1300, 800 };
    bool maximised = false;
    int closeRequests = 0;

    bool InitUi() override
    {
        calls.push_back("InitUi");
        if (!initUiAnswer)
            return false;
        MapKeysLikeTheBackEnd();
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        return true;
    }
    void ShutdownUi() override
    {
        calls.push_back("ShutdownUi");
        if (onShutdownUi)
            onShutdownUi();
    }
    void NewFrame() override
    {
        calls.push_back("NewFrame");
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
    }
    void RenderPresent(const float colour[4]) override
    {
        calls.push_back("RenderPresent");
        clearColours.push_back({ colour[0], colour[1], colour[2], colour[3] });
    }
    float DpiScale() override { return 1.0f; }
    void SetDarkTitleBar(bool) override { }
    void SetTitleBarColours(uint32_t, uint32_t, uint32_t) override { }
    void SetTitle(const std::string& text) override { titles.push_back(text); }
    void RequestClose() override { ++closeRequests; }
    ScreenRect FitToWorkArea(int width, int height) override { return { 0, 0, width, height }; }
    ScreenRect WindowRect() override { return normalRect; }
    ScreenRect SavedPlacement() override { return normalRect; }
    bool WasMaximised() override { return false; }
    void AnimateTo(ScreenRect, float, bool) override { }
    bool IsAnimating() override { return false; }
    void SetResizable(bool) override { }
    bool AnimationsOff() override { return false; }
    void Wake() override { }
    TextureHandle CreateTexture(const uint8_t*, int, int) override { return nullptr; }
    void ReleaseTexture(TextureHandle) override { }
    bool ShowFramePicture(int, int, FrameCallback) override { return false; }
    void DropFramePicture() override { }
    ScreenRect NormalRect() override { return normalRect; }
    bool IsMaximised() override { return maximised; }
    std::string DisplayModeText() override { return {}; }
};

/// Starts a UI library context for a test and ends it with the test.
class ImGuiContextScope {
public:
    ImGuiContextScope()
    {
        ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        MapKeysLikeTheBackEnd();
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    }
    ~ImGuiContextScope()
    {
        if (ImGui::GetCurrentContext())
            ImGui::DestroyContext();
    }
};

}
