// The writing screen's panels: the pupils list and the report page, each a docked panel of the
// main window. The statement banks, the statements and the section text have files of their
// own (statement_banks_pane.cpp, statements_pane.cpp, section_pane.cpp).
//
// FIXME: the pupils list is the least the main window needs to be seen and used: it picks a
// pupil. It comes with the writing screen's pupils pane.

#include "app/app.h"
#include "page/open_class_layout.h"
#include "text/markup.h"

#include <imgui.h>

namespace qm {

namespace {

std::string PupilName(const App& app, int pupil)
{
    MarkupContext context = app.MarkupContextFor(pupil, 0);
    return markup::FullName(context);
}

}

void App::DrawPupilsPane()
{
    if (dockLayer.BeginPanel("Pupils###Pupils")) {
        const ImGuiStyle& style = ImGui::GetStyle();
        DrawReportSetChooser(ImGui::CalcTextSize("Report").x + style.ItemSpacing.x * 2.0f);
        ImGui::Separator();
        int chosen = -1;
        std::vector<int> order = PupilOrder();
        for (int pupil : order) {
            std::string name = PupilName(*this, pupil);
            ImGui::PushID(pupil);
            if (ImGui::Selectable(name.c_str(), pupil == currentPupil))
                chosen = pupil;
            ImGui::PopID();
        }
        // Applied after the list, so the list isn't changed while it is drawn.
        if (chosen >= 0)
            SelectPupil(chosen);
    }
    dockLayer.EndPanel();
}

void App::DrawReportWindow()
{
    bool hasPupil = currentPupil >= 0 && currentPupil < openClass.PupilCount();
    std::string title = (hasPupil ? PupilName(*this, currentPupil) : std::string()) + "###Report";
    // The pages scroll in the page view's own area, not the panel.
    if (dockLayer.BeginPanel(title.c_str(), nullptr, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse))
        DrawReportPage();
    dockLayer.EndPanel();
}

}
