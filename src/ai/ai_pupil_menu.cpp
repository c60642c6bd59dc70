// The AI button of a pane and its popup of quick requests for the assistant.
//
// FIXME: the quick requests are asked of the AI assistant, and "Write this pupil's report from
// the assessments..." opens the whole-report window; both come with their windows, so until
// then a teacher with an account sees the requests greyed.

#include "app/app.h"

#include "app/ui_helpers.h"
#include "writing/icon_button.h"

#include <imgui.h>

namespace qm {

void App::DrawAiPupilMenu(const char* id, float buttonSize, const std::vector<std::string>&,
    const std::vector<std::pair<std::string, std::string>>& presets, bool)
{
    if (!AiLevelAllows(3))
        return;
    ImGui::PushID(id);
    if (IconButton("ai", "ai", "Ask the AI assistant about this", buttonSize))
        ImGui::OpenPopup("presets");
    if (ImGui::BeginPopup("presets")) {
        // The school's credits don't count here: the assistant needs an account.
        if (!UsableAiAccounts().empty()) {
            for (const auto& preset : presets)
                (void)ui::MenuItemWithIcon(nullptr, preset.first.c_str(), nullptr, false, false);
        } else if (IsAdministrator() || SchoolAiSettings().ownAllowed) {
            if (ui::MenuItemWithIcon(nullptr, "Set up an AI account..."))
                RunCommand("window.ai_assistants", {});
        } else {
            ImGui::TextDisabled("The school's AI isn't set up yet: ask the administrator.");
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
}

}
