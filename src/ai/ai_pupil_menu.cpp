// The AI button of a pane and its popup of quick requests for the assistant.

#include "app/app.h"

#include "ai/assistant.h"
#include "app/ui_helpers.h"
#include "writing/icon_button.h"

#include <imgui.h>

namespace qm {

// Draws the button and, while it is open, its popup; a chosen preset's second string goes to the
// assistant with panelKey, the first being only the menu label.
void App::DrawAiPupilMenu(const char* id, float buttonSize, const std::vector<std::string>& panelKey,
    const std::vector<std::pair<std::string, std::string>>& presets, bool offerReport)
{
    if (!AiLevelAllows(3))
        return;
    // The popup's name is the same for every caller, so this id keeps their popups apart;
    // OpenPopup and BeginPopup must both run under it.
    ImGui::PushID(id);
    if (IconButton("ai", "ai", "Ask the AI assistant about this", buttonSize))
        ImGui::OpenPopup("presets");
    if (ImGui::BeginPopup("presets")) {
        // The school's credits don't count here: the assistant needs an account.
        if (!UsableAiAccounts().empty()) {
            // Only the presets are greyed while the assistant is busy; the report and assistant
            // windows can still be opened.
            const bool idle = !assistantJob && !assistant.confirming;
            if (offerReport) {
                if (ui::MenuItemWithIcon(nullptr, "Write this pupil's report from the assessments...")) {
                    // The status is shared with other AI writing, so only a whole report's old
                    // message is cleared, which lets the report window show its footer estimate
                    // again.
                    if (aiWriting.kind == 3)
                        aiWriting.status.clear();
                    aiWriting.reportOpen = true;
                }
                ImGui::Separator();
            }
            for (const auto& preset : presets) {
                if (ui::MenuItemWithIcon(nullptr, preset.first.c_str(), nullptr, false, idle))
                    AskAssistantFromPanel(*this, panelKey, preset.second);
            }
            ImGui::Separator();
            if (ui::MenuItemWithIcon(nullptr, "Open the assistant..."))
                RunCommand("window.assistant", {});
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
