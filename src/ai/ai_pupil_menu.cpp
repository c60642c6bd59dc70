// The AI button of a pane and its popup of quick requests for the assistant.
//
// FIXME: the quick requests, the whole report and the assistant come with the teacher's AI
// accounts; until a teacher has an account there is none to use, so the popup offers the way
// to set one up, as the section's AI menu does.

#include "app/app.h"

#include "app/ui_helpers.h"
#include "writing/icon_button.h"

#include <imgui.h>

namespace qm {

void App::DrawAiPupilMenu(const char* id, float buttonSize, const std::vector<std::string>&,
    const std::vector<std::pair<std::string, std::string>>&, bool)
{
    if (!AiLevelAllows(3))
        return;
    ImGui::PushID(id);
    if (IconButton("ai", "ai", "Ask the AI assistant about this", buttonSize))
        ImGui::OpenPopup("presets");
    if (ImGui::BeginPopup("presets")) {
        // No usable AI account: the school's credits don't count here.
        if (IsAdministrator() || SchoolAiSettings().ownAllowed) {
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
