// Modal frames over the program's window.
//
//   RunModal(frame)                      from inside a frame of the program (platform)
//   | a context of its own               sharing the program's font atlas and style
//   | back-ends for it                   GLFW without callbacks of its own: the window's
//   |                                    callbacks feed whichever context is current
//   | the window's last frame            kept as a texture, drawn behind the dialog, which
//   |                                    dims it as a system dialog's owner stays in view
//   | loop: wait for events, NewFrame, frame(), Render, present
//   | back to the program's context      its frame goes on where it stopped
//
// A frame of the program asked for meanwhile (a size change, a refresh) returns at once, as
// the program is inside a frame.
#include "app/modal_frames.h"

#include "app/glfw_host.h"
#include "platform/modal_ui.h"

#include <GLFW/glfw3.h>
#include <cstdint>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

namespace qm {

static bool RunModalFrames(GlfwHost& host, const std::function<bool()>& frame)
{
    ImGuiContext* outer = ImGui::GetCurrentContext();
    if (!host.window || !outer)
        return false;
    ImFontAtlas* fonts = ImGui::GetIO().Fonts;
    const ImTextureID fontTexture = fonts->TexID;
    const ImGuiStyle style = ImGui::GetStyle();
    const ImGuiConfigFlags flags = ImGui::GetIO().ConfigFlags;

    ImGuiContext* inner = ImGui::CreateContext(fonts);
    ImGui::SetCurrentContext(inner);
    ImGui::GetStyle() = style;
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags = flags;
    bool platformStarted = ImGui_ImplGlfw_InitForOpenGL(host.window, false);
    bool rendererStarted = platformStarted && ImGui_ImplOpenGL3_Init("#version 330 core");
    if (rendererStarted) {
        const uint32_t behind = host.device.CopyWindowPicture();
        const ImVec4 background = style.Colors[ImGuiCol_WindowBg];
        const float colour[4] = { background.x * 0.6f, background.y * 0.6f, background.z * 0.6f, 1.0f };
        for (bool open = true; open && !glfwWindowShouldClose(host.window);) {
            glfwWaitEventsTimeout(0.1);
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ImGui::NewFrame();
            // OpenGL's rows run bottom up, so the picture is drawn with its v turned over.
            if (behind)
                ImGui::GetBackgroundDrawList()->AddImage(ImTextureID(std::intptr_t(behind)),
                    ImVec2(0, 0), io.DisplaySize, ImVec2(0, 1), ImVec2(1, 0));
            open = frame();
            ImGui::Render();
            host.device.BindWindow(colour);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            host.device.Present();
        }
        if (behind)
            host.device.ReleaseTexture(behind);
        ImGui_ImplOpenGL3_Shutdown();
    }
    if (platformStarted)
        ImGui_ImplGlfw_Shutdown();
    ImGui::DestroyContext(inner); // the shared atlas stays the program's
    ImGui::SetCurrentContext(outer);
    // The dialog's renderer made and dropped a font texture of its own in the shared atlas.
    fonts->SetTexID(fontTexture);
    return rendererStarted;
}

void InstallModalFrames(GlfwHost& host)
{
    platform::SetModalRunner([&host](const std::function<bool()>& frame) { return RunModalFrames(host, frame); });
}

}
