// The Admin menu: every window that sets up the school, reached from the toolbar's Admin
// button. The rows and their enabling live in AdminMenuRows, so that what a person may choose
// is decided in one place.

#include "admin/admin_menu.h"

#include "admin/admin_form.h"
#include "app/app.h"
#include "app/icon_font.h"
#include "app/menus.h"
#include "app/ui_helpers.h"

#include <imgui.h>

namespace qm {

namespace {

constexpr const char* kWebAppTip
    = "Teachers, classes, pupils, layouts, report sets, pictures and the school's details are managed in the web "
      "app for schools on the new platform, by its administrators. Changes there reach this program the next time "
      "you sign in.";

const char* RowIcon(AdminEntry entry)
{
    switch (entry) {
    case AdminEntry::SchoolDetails:
        return icon::kSettings;
    case AdminEntry::Layouts:
        return icon::kLayoutTemplate;
    case AdminEntry::StatementBanks:
        return icon::kLibrary;
    case AdminEntry::Email:
        return icon::kMail;
    case AdminEntry::WebApp:
        return icon::kExternalLink;
    default:
        return nullptr;
    }
}

}

std::vector<AdminMenuRow> AdminMenuRows(const App& app)
{
    std::vector<AdminMenuRow> rows;
    // A school on the newer web API is run from its web app: nothing else is offered here.
    if (app.signedInToSchool && app.webPlatform) {
        rows.push_back({ AdminEntry::WebApp, "Manage the school in the web app...", true, false, false, kWebAppTip });
        return rows;
    }
    const bool admin = app.IsAdministrator();
    const bool signedIn = app.signedInToSchool;
    auto add = [&rows](AdminEntry entry, std::string label, bool enabled, bool selected, bool separatorBefore = false,
                   std::string tooltip = {}) {
        rows.push_back({ entry, std::move(label), enabled, selected, separatorBefore, std::move(tooltip) });
    };
    const int window = app.adminForm.window;
    add(AdminEntry::SchoolDetails, "School details", admin, window == kAdminSchool);
    add(AdminEntry::ReportSets, "Report sets", admin, window == kAdminReports);
    add(AdminEntry::Classes, "Classes", admin, window == kAdminClasses);
    add(AdminEntry::Teachers, "Teachers", admin, window == kAdminTeachers);
    // Teachers with pupil rights use the pupils window from the class list; the menu keeps the
    // whole school's list for the administrator.
    add(AdminEntry::Pupils, "Pupils", admin, window == kAdminPupils);
    add(AdminEntry::Subjects, "Subjects", admin, window == kAdminSubjects);
    // Adding pupils: the head, the administrator, a teacher with the add right, or every
    // teacher when the school's switch allows it; always on the school server.
    add(AdminEntry::ImportPupils, "Import pupils...", signedIn && !app.offline && app.CanChangePupils(1),
        app.pupilImport.open);
    add(AdminEntry::Layouts, "Layouts", admin, app.layoutsWindow.open, true);
    add(AdminEntry::PageSettings, "Fonts, colours and page settings", admin, app.styleWindow.open);
    // Why the items above are greyed: the server takes these changes from the administrator alone.
    if (!admin)
        add(AdminEntry::Note,
            signedIn ? "Only the school's administrator can change these." : "Sign in to the school to change these.",
            false, false, true);
    add(AdminEntry::Gdpr, "GDPR information", admin, app.gdpr.open, true);
    add(AdminEntry::Pictures, "Pictures", admin, app.picturesWindow.open);
    add(AdminEntry::StatementBanks, "Statement banks", admin, app.banksWindow.open, false,
        "Choose the statement banks the school's teachers are offered.");
    add(AdminEntry::Email, "E-Mail Documents...", admin && signedIn && app.openClass.PupilCount() > 0,
        app.emailWindow.open, false,
        "Email each pupil's report to the addresses in their record (a parent's), straight from the school's mail "
        "server.");
    add(AdminEntry::SchoolAi, "School AI...", admin && signedIn && !app.webPlatform, app.schoolAiWindow.open, false,
        "The school's AI account, which every teacher uses, and how much of the AI each teacher may use.");
    add(AdminEntry::AiActions, "AI actions", admin && signedIn, app.aiActionsEditor.open);
    add(AdminEntry::Wizard, app.schoolRecord.reports.empty() ? "Quickstart wizard" : "New set of reports wizard",
        admin && signedIn, app.quickstart.open);
    return rows;
}

void ChooseAdminEntry(App& app, AdminEntry entry)
{
    switch (entry) {
    // The record windows: choosing the open one opens it again afresh, its edits dropped.
    case AdminEntry::SchoolDetails:
        OpenAdminWindow(app, kAdminSchool);
        break;
    case AdminEntry::ReportSets:
        OpenAdminWindow(app, kAdminReports);
        break;
    case AdminEntry::Classes:
        OpenAdminWindow(app, kAdminClasses);
        break;
    case AdminEntry::Teachers:
        OpenAdminWindow(app, kAdminTeachers);
        break;
    case AdminEntry::Pupils:
        OpenAdminWindow(app, kAdminPupils);
        break;
    case AdminEntry::Subjects:
        OpenAdminWindow(app, kAdminSubjects);
        break;
    case AdminEntry::ImportPupils:
        app.OpenPupilImport();
        break;
    // The school's layouts: the window opens with its message cleared, its selection kept.
    case AdminEntry::Layouts:
        app.layoutsWindow.message.clear();
        app.layoutsWindow.open = true;
        break;
    // The school's page style: a window not yet open starts from the stored settings.
    case AdminEntry::PageSettings:
        app.OpenSchoolPageSettings();
        break;
    case AdminEntry::Gdpr:
        app.GdprExport(false);
        break;
    // The school's pictures: a window not yet open starts afresh.
    case AdminEntry::Pictures:
        app.OpenPicturesAdmin();
        break;
    case AdminEntry::StatementBanks:
        app.RunCommand("window.banks_admin", {});
        break;
    case AdminEntry::Email:
        app.LoadEmailSettings();
        break;
    case AdminEntry::SchoolAi:
        app.schoolAiWindow.open = true;
        break;
    // The rewrite actions teachers are offered: the window reads them afresh each time.
    case AdminEntry::AiActions:
        app.OpenAiActionsEditor();
        break;
    case AdminEntry::Wizard:
        if (!app.quickstart.open)
            app.ResetQuickstart();
        break;
    // Opened by the desktop (xdg-open, given the address as its argument).
    case AdminEntry::WebApp:
        app.OpenAddress(app.settings.school_web_app);
        break;
    case AdminEntry::Note:
        break;
    }
}

void App::DrawAdminMenu()
{
    DrawCommandMenuItems(*this, "admin.", icon::kSettings);
    // Chosen after the loop: a row's action may change what the rows were made from.
    bool chosen = false;
    AdminEntry entry = AdminEntry::Note;
    for (const AdminMenuRow& row : AdminMenuRows(*this)) {
        if (row.separatorBefore)
            ImGui::Separator();
        if (row.entry == AdminEntry::Note) {
            ImGui::MenuItem(row.label.c_str(), nullptr, false, false);
            continue;
        }
        if (ui::MenuItemWithIcon(RowIcon(row.entry), row.label.c_str(), nullptr, row.selected, row.enabled)) {
            chosen = true;
            entry = row.entry;
        }
        if (!row.tooltip.empty())
            ui::HoverTip(row.tooltip.c_str());
    }
    if (chosen)
        ChooseAdminEntry(*this, entry);
}

}
