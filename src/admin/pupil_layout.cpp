// The pupils list's context menu: the Sort menu, and for the school's administrator the
// change of the chosen pupils' layout with its confirmation.
//
// FIXME: "Set layout to" and "Force the past report's layout to", their confirmation and the
// requests that carry them out come with the pupils' layout change; until then the menu holds
// the Sort menu and nothing asks for the confirmation.

#include "app/app.h"

#include <imgui.h>

namespace qm {

void App::DrawPupilContextMenu()
{
    if (ImGui::BeginMenu("Sort")) {
        DrawPupilSortMenu(false);
        ImGui::EndMenu();
    }
}

void App::DrawSetLayoutPopup()
{
}

}
