// The Admin menu.
//
// FIXME: the wizards' remaining items come with their own windows; until then the menu holds
// the windows already built.

#include "app/app.h"
#include "app/icon_font.h"
#include "app/menus.h"
#include "app/ui_helpers.h"

#include <imgui.h>

namespace qm {

void App::DrawAdminMenu()
{
    DrawCommandMenuItems(*this, "admin.", icon::kSettings);
    // The record windows: choosing the open one opens it again afresh, its edits dropped.
    if (ui::MenuItemWithIcon(icon::kSettings, "School details", nullptr, adminForm.window == kAdminSchool, IsAdministrator()))
        OpenAdminWindow(*this, kAdminSchool);
    AdminStructureItems();
    DrawImportPupilsItem();
    // The school's layouts: the window opens with its message cleared, its selection kept.
    if (ui::MenuItemWithIcon(icon::kLayoutTemplate, "Layouts", nullptr, layoutsWindow.open, IsAdministrator())) {
        layoutsWindow.message.clear();
        layoutsWindow.open = true;
    }
    // The school's page style: a window not yet open starts from the stored settings.
    if (ui::MenuItemWithIcon(nullptr, "Fonts, colours and page settings", nullptr, styleWindow.open, IsAdministrator()))
        OpenSchoolPageSettings();
    // Why the items above are greyed: the server takes these changes from the administrator alone.
    if (!IsAdministrator()) {
        ImGui::Separator();
        ImGui::MenuItem(signedInToSchool ? "Only the school's administrator can change these." : "Sign in to the school to change these.",
            nullptr, false, false);
    }
    DrawGdprMenuItem();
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

    // The school's AI account and levels: a school on the web platform has its AI credits instead.
    if (ui::MenuItemWithIcon(nullptr, "School AI...", nullptr, schoolAiWindow.open, IsAdministrator() && !webPlatform))
        schoolAiWindow.open = true;
    ui::HoverTip(webPlatform ? "A school on the web platform uses its AI credits: set them up in the web app."
                             : "The school's AI account, which every teacher uses, and how much of the AI each teacher may use.");

    // The rewrite actions teachers are offered: the window reads them afresh each time.
    if (ui::MenuItemWithIcon(nullptr, "AI actions", nullptr, aiActionsEditor.open, IsAdministrator() && signedInToSchool))
        OpenAiActionsEditor();
    AdminQuickstartItem();
}

// The school's structure: its report sets, classes and subjects.
void App::AdminStructureItems()
{
    if (ui::MenuItemWithIcon(nullptr, "Report sets", nullptr, adminForm.window == kAdminReports, IsAdministrator()))
        OpenAdminWindow(*this, kAdminReports);
    if (ui::MenuItemWithIcon(nullptr, "Classes", nullptr, adminForm.window == kAdminClasses, IsAdministrator()))
        OpenAdminWindow(*this, kAdminClasses);
    if (ui::MenuItemWithIcon(nullptr, "Teachers", nullptr, adminForm.window == kAdminTeachers, IsAdministrator()))
        OpenAdminWindow(*this, kAdminTeachers);
    if (ui::MenuItemWithIcon(nullptr, "Pupils", nullptr, adminForm.window == kAdminPupils, IsAdministrator()))
        OpenAdminWindow(*this, kAdminPupils);
    if (ui::MenuItemWithIcon(nullptr, "Subjects", nullptr, adminForm.window == kAdminSubjects, IsAdministrator()))
        OpenAdminWindow(*this, kAdminSubjects);
}

void App::DrawImportPupilsItem()
{
    const bool allowed = signedInToSchool && !offline && CanChangePupils(1);
    if (ui::MenuItemWithIcon(nullptr, "Import pupils...", nullptr, pupilImport.open, allowed))
        OpenPupilImport();
    ImGui::Separator();
}

void App::DrawGdprMenuItem()
{
    ImGui::Separator();
    if (ui::MenuItemWithIcon(nullptr, "GDPR information", nullptr, gdpr.open, IsAdministrator()))
        GdprExport(false);
}

}
