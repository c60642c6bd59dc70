#pragma once
// The report toolbar's buttons: their table in the order they are drawn, when each may be
// used and what its tooltip says. App::DrawReportToolbar (writing/report_toolbar.cpp) draws
// them above the pages; the several-pupils switch after them is an icon button of its own.

#include <span>
#include <string>
#include <string_view>

namespace qm {

class App;

/// One entry of the toolbar's table; the id "|" stands for a separator.
struct ReportToolbarButton {
    const char* id = nullptr;      // the UI library id, also the control map's name
    const char* icon = nullptr;    // the icon table's name of its picture
    const char* tooltip = nullptr; // shown while it is hovered (undo and redo say more)
};

/// The table, in the order drawn.
[[nodiscard]] std::span<const ReportToolbarButton> ReportToolbarButtons();

/// Whether the button of `id` may be used now; false for an id not in the table.
[[nodiscard]] bool ReportToolbarEnabled(App& app, std::string_view id);

/// The tooltip of the button of `id` now: the table's text, except for undo and redo, which
/// name the step they would take back or do again; "" for an id not in the table.
[[nodiscard]] std::string ReportToolbarTooltip(const App& app, std::string_view id);

/// The several-pupils switch's tooltip while it is on or off.
[[nodiscard]] const char* MultiPupilSwitchTooltip(bool on);

}
