// Opening the Updates window and asking for a check.
//
// FIXME: the check of the signed update information runs on the updater's worker thread once
// the updater is built; until then this copy has no key to check with, and its window says so.

#include "app/about.h"
#include "app/app.h"
#include "app/host.h"
#include "app/release.h"
#include "app/ui_helpers.h"

#include <imgui.h>

namespace qm {

void App::CheckForUpdates(bool quiet)
{
    if (!quiet)
        updatesOpen = true;
}

void App::DrawUpdates()
{
    if (!updatesOpen)
        return;
    const float s = host ? host->DpiScale() : 1.0f;
    ImGui::SetNextWindowSize(ImVec2(560 * s, 420 * s), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Updates###updates", &updatesOpen, ImGuiWindowFlags_NoCollapse)) {
        ImGui::Text("This is release %s of %s.", kReleaseText, "Slatewise");
        ImGui::Spacing();
        // Without the update address and key (none until the updater is built) nothing is
        // checked, and the window says where new releases are.
        ImGui::TextWrapped("This copy of %s can't check for updates: it has no key to check them with. Download new "
                           "releases from %s.",
            "Slatewise", kWebsiteAddress);
        if (ImGui::Button("Open the website"))
            OpenAddress(kWebsiteAddress);
        if (!openingFailure.empty() && linkAddress == kWebsiteAddress) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.85f, 0.2f, 0.2f, 1.0f));
            ImGui::TextWrapped("%s", openingFailure.c_str());
            ImGui::PopStyleColor();
        }
        ImGui::Spacing();
        ImGui::Separator();
        if (ImGui::Checkbox("Check for updates once a day", &settings.check_updates))
            SaveSettings();
        ui::HoverTip("Looks at the website quietly; a new release is mentioned, never installed without asking.");
    }
    ImGui::End();
}

}
