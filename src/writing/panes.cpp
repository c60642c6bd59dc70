// The writing screen's panels: the pupils list, the statement banks, the report page, the
// section text and the statements, each a docked panel of the main window.
//
// FIXME: the pupils list, the section text, the statement banks and the statements are the
// least the main window needs to be seen and used: the pupils list picks a pupil and the
// section text shows the text as it reads. They come with the writing screen's panes.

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

void App::DrawBanksPane()
{
    if (dockLayer.BeginPanel("Statement banks###Banks")) {
        const OpenLayout& layout = PupilLayout(openClass, currentPupil);
        if (currentSection >= 0 && currentSection < (int)layout.sections.size() && !layout.sections[(size_t)currentSection].bank.empty())
            ImGui::TextDisabled("%s", layout.sections[(size_t)currentSection].bank.c_str());
        ImGui::Separator();
        DrawBanksSettings();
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

void App::DrawSectionPane()
{
    if (dockLayer.BeginPanel("Section text###Section")) {
        if (HasSection(currentPupil, currentSection)) {
            const OpenLayout& layout = PupilLayout(openClass, currentPupil);
            ImGui::TextDisabled("%s", layout.sections[(size_t)currentSection].title.c_str());
            const Section& section = openClass.reports[(size_t)currentPupil].sections[(size_t)currentSection];
            ImGui::PushTextWrapPos(0);
            ImGui::TextUnformatted(section.text.c_str());
            ImGui::PopTextWrapPos();
            // A right click on the section opens its Edit menu.
            if (ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right))
                openSectionMenu = true;
        }
    }
    dockLayer.EndPanel();
}

void App::DrawStatementsPane()
{
    dockLayer.BeginPanel("Statements###Statements");
    dockLayer.EndPanel();
}

}
