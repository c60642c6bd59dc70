#include "app/about.h"

#include "app/app.h"
#include "app/release.h"
#include "app/host.h"
#include "app/imgui_compat.h"
#include "app/theme.h"
#include "app/ui_helpers.h"
#include "platform/folders.h"
#include "platform/desktop_open.h"

#include <imgui.h>

#include <filesystem>

namespace qm {

std::string OpeningFailureText(std::string_view address, std::string_view error)
{
    // The address comes first: the status line cuts a long message at its end.
    const std::string why = " (" + std::string(error) + ").";
    if (address.starts_with("mailto:"))
        return "Write to " + std::string(address.substr(7)) + " by hand: the desktop couldn't open a mail program" + why;
    if (address.starts_with("https://") || address.starts_with("http://"))
        return "Open " + std::string(address) + " in your browser by hand: the desktop couldn't" + why;
    return "Open " + std::string(address) + " by hand: the desktop couldn't" + why;
}

void App::OpenAddress(const std::string& address)
{
    linkAddress = address;
    openingFailure.clear();
    linkOpening = platform::OpenWithDesktop(address);
}

void App::ReportOpenings()
{
    // Each opening's outcome once: a failure is said where the person looks, with the address.
    const struct {
        std::shared_ptr<platform::DesktopOpening>& opening;
        const std::string& address;
    } openings[] = { { linkOpening, linkAddress }, { outputOpening, outputOpenedPath }, { wordOpening, wordOpenedPath } };
    for (const auto& entry : openings) {
        if (!entry.opening || !entry.opening->Done())
            continue;
        const std::string error = entry.opening->Error();
        entry.opening.reset();
        if (error.empty())
            continue;
        openingFailure = OpeningFailureText(entry.address, error);
        if (screen == 4)
            ShowStatus(openingFailure);
        else
            signInError = openingFailure;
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
    // The About window covers the status line: a failure to open the site shows here too.
    if (!openingFailure.empty() && linkAddress == kHelpSiteAddress) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 420 * s);
        ImGui::TextUnformatted(openingFailure.c_str());
        ImGui::PopTextWrapPos();
    }
    ImGui::SameLine();
    // 5. Close or Escape.
    if (ImGui::Button("Close") || ui::IsKeyPressed(ui::Key::Escape, false))
        ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}
