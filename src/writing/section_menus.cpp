// The section's Edit menu: a popup opened by a right click on the section, holding the items
// that work on the section being edited (or, when none is, the current section).
//
// The popup's items read the section's local history when the menu opens; what they read is
// kept for as long as the popup stays open and forgotten as it opens and as it closes, so that
// each opening reads the file once and afresh.

#include "app/app.h"

#include <imgui.h>

namespace qm {

void App::DrawEditMenu()
{
    const int section = edit.editing ? edit.editedSection : currentSection;
    DrawRestoreItems(section);
}

void App::DrawSectionMenus()
{
    if (openSectionMenu) {
        openSectionMenu = false;
        historyMenu.valid = false;
        ImGui::OpenPopup("EditMenu");
    }
    constexpr ImGuiWindowFlags flags
        = ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoSavedSettings;
    if (!ImGui::BeginPopup("EditMenu", flags)) {
        // Only in the frame it closes: another menu may hold the copies it read.
        if (historyMenu.editMenuOpen) {
            historyMenu.editMenuOpen = false;
            historyMenu.valid = false;
            historyMenu.copies.clear();
        }
        return;
    }
    historyMenu.editMenuOpen = true;
    DrawEditMenu();
    ImGui::EndPopup();
}

}
