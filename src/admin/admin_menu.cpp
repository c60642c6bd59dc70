// The Admin menu.
//
// FIXME: the administration windows (school details, report sets, classes, subjects, teachers,
// pupils) come with the administration subsystem; until then the menu lists its commands.

#include "app/app.h"
#include "app/icon_font.h"
#include "app/menus.h"
#include "app/ui_helpers.h"

namespace qm {

void App::DrawAdminMenu()
{
    DrawCommandMenuItems(*this, "admin.", icon::kSettings);
    bool any = false;
    for (const cmd::Command& command : registry.commands)
        any |= command.name.rfind("admin.", 0) == 0;
    if (!any)
        ui::MenuItemWithIcon(icon::kSettings, "School administration", nullptr, false, false);
    // The school's layouts: the window opens with its message cleared, its selection kept.
    if (ui::MenuItemWithIcon(icon::kLayoutTemplate, "Layouts", nullptr, layoutsWindow.open, IsAdministrator())) {
        layoutsWindow.message.clear();
        layoutsWindow.open = true;
    }
    // The school's page style: a window not yet open starts from the stored settings.
    if (ui::MenuItemWithIcon(nullptr, "Fonts, colours and page settings", nullptr, styleWindow.open, IsAdministrator()))
        OpenSchoolPageSettings();
    // The school's pictures: a window not yet open starts afresh.
    if (ui::MenuItemWithIcon(nullptr, "Pictures", nullptr, picturesWindow.open, IsAdministrator()))
        OpenPicturesAdmin();
    if (ui::MenuItemWithIcon(icon::kLibrary, "Statement banks", nullptr, banksWindow.open, IsAdministrator()))
        RunCommand("window.banks_admin", {});
    ui::HoverTip("Choose the statement banks the school's teachers are offered.");

    // E-mailing the reports from the school's mail server.
    if (ui::MenuItemWithIcon(icon::kMail, "E-Mail Documents...", nullptr, emailWindow.open, openClass.PupilCount() > 0))
        LoadEmailSettings();
    ui::HoverTip("Email each pupil's report to the addresses in their record (a parent's), straight from the school's mail server.");
}

}
