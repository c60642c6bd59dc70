// The writing screen's report panel, a docked panel of the main window. The pupils list, the
// statement banks, the statements and the section text have files of their own
// (pupils_pane.cpp, statement_banks_pane.cpp, statements_pane.cpp, section_pane.cpp).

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
