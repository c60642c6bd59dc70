// The writing screen's report panel, a docked panel of the main window. With one pupil chosen
// it is one window holding the page view; with several, one tab per chosen pupil: the current
// pupil's tab holds the page view, the others that pupil's pages to look at, and clicking one
// brings its pupil forward. The tabs' order is the order of the chosen pupils. The pupils
// list, the statement banks, the statements and the section text have files of their own
// (pupils_pane.cpp, statement_banks_pane.cpp, statements_pane.cpp, section_pane.cpp).

#include "app/app.h"
#include "app/ui_helpers.h"
#include "writing/window_background.h"

#include <imgui.h>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

namespace {

constexpr std::string_view kPupilPanel = "ReportPupil";

bool Holds(const std::vector<int>& list, int pupil)
{
    return std::find(list.begin(), list.end(), pupil) != list.end();
}

// The stable id of a pupil's report tab.
std::string PupilPanelId(int pupil)
{
    return std::string(kPupilPanel) + std::to_string(pupil);
}

// The pupil of a report tab's id, or -1.
int PupilOfPanel(std::string_view id)
{
    if (id.substr(0, kPupilPanel.size()) != kPupilPanel || id.size() == kPupilPanel.size())
        return -1;
    const std::string_view digits = id.substr(kPupilPanel.size());
    int pupil = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pupil);
    if (error != std::errc() || end != digits.data() + digits.size())
        return -1;
    return pupil;
}

}

void App::DrawReportWindow()
{
    const int count = openClass.PupilCount();
    const bool hasPupil = currentPupil >= 0 && currentPupil < count;
    const std::vector<int> chosen = SelectedPupils();
    ReportWindowState& state = reportWindow;
    // The pages scroll in the page view's own area, not the panel. The grey area behind them
    // covers most of the panel, whose background is filled only around it.
    const ImGuiWindowFlags flags
        = ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground;

    if (chosen.size() < 2 || !hasPupil) {
        // One window for the current pupil.
        const std::string title = hasPupil
            ? openClass.pupils[size_t(currentPupil)].forename + " " + openClass.pupils[size_t(currentPupil)].surname + "###Report"
            : std::string("Report###Report");
        if (dockLayer.BeginPanel(title.c_str(), nullptr, flags)) {
            ui::WindowBackground background;
            if (hasPupil)
                DrawReportPage();
            else
                ui::CenteredText("No pupil selected.");
        }
        if (dockLayer.IsPanelDocked("Report"))
            state.dockPanel = "Report";
        dockLayer.EndPanel();
        state.visibleLastFrame.clear();
        state.pupilPages.clear();
        return;
    }

    // New tabs join the group where the report last sat; a tab kept in layout.ini from an
    // earlier run joins it too when it first appears in this one.
    if (!state.dockPanel.empty()) {
        for (int pupil : chosen) {
            const std::string id = PupilPanelId(pupil);
            if (!dockLayer.PanelExists(id) || !dockLayer.IsPanelDocked(id))
                dockLayer.DockPanel(id, state.dockPanel);
        }
    }
    // The current pupil's tab comes forward once, before any tab of its group is drawn; a pupil
    // selected while the tabs are drawn asks again for the next frame.
    const bool bringForward = showSelectedTab;
    showSelectedTab = false;
    const bool broughtForward = bringForward && dockLayer.ShowPanel(PupilPanelId(currentPupil));

    int toSelect = -1;
    int toClose = -1;
    std::vector<int> drawn;
    std::vector<int> visible;
    for (int pupil : chosen) {
        if (pupil < 0 || pupil >= count)
            continue;
        const Pupil& record = openClass.pupils[size_t(pupil)];
        const std::string id = PupilPanelId(pupil);
        const std::string title = record.forename + " " + record.surname + "###" + id;
        bool open = true;
        const bool shown = dockLayer.BeginPanel(title.c_str(), &open, flags);
        if (!open) {
            toClose = pupil;
        } else {
            drawn.push_back(pupil);
        }
        if (open && shown) {
            ui::WindowBackground background;
            visible.push_back(pupil);
            if (pupil == currentPupil) {
                DrawReportPage();
            } else {
                DrawPupilPages(pupil);
                // A tab just brought to the front, or a click in it, brings its pupil forward.
                const bool arrived = !Holds(state.visibleLastFrame, pupil);
                const bool clicked = ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)
                    && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
                if (!bringForward && (arrived || clicked))
                    toSelect = pupil;
            }
        }
        if (pupil == currentPupil && dockLayer.IsPanelDocked(id))
            state.dockPanel = id;
        dockLayer.EndPanel();
    }
    // A tab that joined its group only as it was begun is brought forward now, for the next frame.
    if (bringForward && !broughtForward)
        dockLayer.ShowPanel(PupilPanelId(currentPupil));

    // The tabs' order: those of the first chosen pupil's group as they stand, then the rest.
    if (!drawn.empty()) {
        std::vector<int> order;
        for (const std::string& tab : dockLayer.GroupTabs(PupilPanelId(drawn.front()))) {
            const int pupil = PupilOfPanel(tab);
            if (Holds(drawn, pupil) && !Holds(order, pupil))
                order.push_back(pupil);
        }
        for (int pupil : drawn)
            if (!Holds(order, pupil))
                order.push_back(pupil);
        reportTabOrder = std::move(order);
    }
    // Kept pages of pupils no longer shown in tabs are let go.
    for (auto kept = state.pupilPages.begin(); kept != state.pupilPages.end();)
        kept = Holds(drawn, kept->first) ? std::next(kept) : state.pupilPages.erase(kept);

    state.visibleLastFrame = std::move(visible);
    if (toSelect >= 0)
        SelectPupil(toSelect);
    if (toClose >= 0)
        PupilListClick(toClose, true, false);
}

}
