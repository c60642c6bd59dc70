#include "app/about.h"

#include "app/app.h"
#include "app/release.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/theme.h"
#include "app/ui_helpers.h"
#include "platform/folders.h"
#include "platform/process.h"

#include <imgui.h>

#include <filesystem>

namespace qm {

void OpenAddress(const char* address)
{
    // Started in its own session and not waited for: a browser that opens a window keeps
    // xdg-open running, and nothing here needs its answer.
    for (const char* program : { "/usr/bin/xdg-open", "/bin/xdg-open" }) {
        std::error_code ec;
        if (std::filesystem::exists(program, ec)) {
            platform::StartProgram(program, { address });
            return;
        }
    }
}

void App::DrawAbout()
{
    // 1. A one-frame request opens the popup.
    if (aboutOpen) {
        ImGui::OpenPopup("About");
        aboutOpen = false;
    }

    // 2-3. Centred each time it opens, sized to its contents.
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal("About", nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
        return;

    // 4.1. The logo, when the icon set has it.
    float s = host ? host->DpiScale() : 1.0f;
    if (ui::DrawIconPicture("slatewise", ImGui::GetCursorScreenPos(), 64 * s, 1.0f)) {
        ImGui::Dummy(ImVec2(64 * s, 64 * s));
        ImGui::SameLine();
    }

    // 4.2-4.4. Name, release and the UI library's version.
    ImGui::BeginGroup();
    if (ui::titleFont)
        ImGui::PushFont(ui::titleFont);
    ImGui::TextUnformatted("Slatewise");
    if (ui::titleFont)
        ImGui::PopFont();
    ImGui::Text("Release %s (%s build)", kReleaseText, "release");
    ImGui::Text("Dear ImGui %s", ImGui::GetVersion());
    ImGui::EndGroup();

    // 4.5. Where the program keeps its files.
    ImGui::Separator();
    ImGui::TextUnformatted("Settings");
    ImGui::TextDisabled("%s", platform::SettingsFolder().string().c_str());
    ImGui::TextUnformatted("Downloaded data and caches");
    ImGui::TextDisabled("%s", platform::LocalFolder().string().c_str());

    // 4.6. The help site, and Close.
    ImGui::Separator();
    if (ImGui::Button(kHelpSiteAddress))
        OpenAddress(kHelpSiteAddress);
    ImGui::SameLine();
    // 5. Close or Escape.
    if (ImGui::Button("Close") || ui::IsKeyPressed(ui::Key::Escape, false))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}
