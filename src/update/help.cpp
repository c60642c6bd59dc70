#include "update/help.h"

#include "app/about.h"
#include "app/app.h"
#include "app/host.h"
#include "app/imgui_compat.h"

#include <imgui.h>

#include <algorithm>

namespace qm::help {

HelpState& State()
{
    static HelpState state;
    return state;
}

void Open(std::string_view page)
{
    HelpState& state = State();
    const size_t hash = page.find('#');
    std::string name(page.substr(0, hash));
    std::string heading = hash == std::string_view::npos ? std::string() : std::string(page.substr(hash + 1));
    // The page already shown, with no heading, only comes to the front.
    const bool same = state.open && name == state.page && heading.empty();
    state.open = true;
    if (same)
        return;
    state.page = std::move(name);
    state.heading = std::move(heading);
    state.history.push_back(state.page);
}

void DrawWindow(App& app)
{
    HelpState& state = State();
    if (!state.open)
        return;
    // FIXME: the pages, their contents and search come with the help subsystem; until then
    // the window is small, centred when it appears, and sends the person to the help site.
    const float s = app.host ? app.host->DpiScale() : 1.0f;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin("Help###help", &state.open, ImGuiWindowFlags_NoCollapse
            | ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
        // Narrower than the sign-in screen's small window when that is all there is.
        const float wrap = std::min(440 * s, viewport->WorkSize.x - 4 * ImGui::GetStyle().WindowPadding.x);
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
        ImGui::TextUnformatted("The help pages aren't built into this release yet. The same help is on the website:");
        if (ImGui::Button(kHelpSiteAddress))
            app.OpenAddress(kHelpSiteAddress);
        if (!app.openingFailure.empty() && app.linkAddress == kHelpSiteAddress) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.85f, 0.2f, 0.2f, 1.0f));
            ImGui::TextUnformatted(app.openingFailure.c_str());
            ImGui::PopStyleColor();
        }
        ImGui::PopTextWrapPos();
        if (ImGui::Button("Close") || (ImGui::IsWindowFocused() && ui::IsKeyPressed(ui::Key::Escape, false)))
            state.open = false;
    }
    ImGui::End();
}

}
