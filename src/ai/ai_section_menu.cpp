// The AI items of a section's menu (the Edit menu's "AI" submenu).
//
// FIXME: the rewrites, new text, the whole report and AI Copy come with the teacher's AI
// accounts and the school's credits; until a teacher has an account there is none to use, so
// the menu offers the way to set one up.

#include "app/app.h"

#include "app/ui_helpers.h"

#include <imgui.h>

namespace qm {

void App::DrawAiSectionMenu()
{
    if (!AiLevelAllows(1)) {
        ImGui::TextDisabled("The school hasn't given you any AI.");
        return;
    }
    // No usable AI account, and the school's credits not in use.
    if (IsAdministrator() || SchoolAiSettings().ownAllowed) {
        if (ui::MenuItemWithIcon(nullptr, "Set up an AI account..."))
            RunCommand("window.ai_assistants", {});
        ui::HoverTip("Rewriting, new text and AI Copy use one of your AI accounts: Claude, ChatGPT, Gemini or a "
                     "model on this computer.");
        return;
    }
    ImGui::TextDisabled("The school's AI isn't set up yet: ask the administrator.");
}

}
