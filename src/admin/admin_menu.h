#pragma once
// The Admin menu's items: which are shown, enabled and checked for the person signed in, as a
// list the menu draws row by row (admin/admin_menu.cpp). Reads qm::App only.

#include <string>
#include <vector>

namespace qm {

class App;

/// What an Admin menu row does when chosen.
enum class AdminEntry {
    SchoolDetails,
    ReportSets,
    Classes,
    Teachers,
    Pupils,
    Subjects,
    ImportPupils,
    Layouts,
    PageSettings,
    Note, // the disabled line saying why the items above are greyed
    Gdpr,
    Pictures,
    StatementBanks,
    Email,
    SchoolAi,
    AiActions,
    Wizard,
    WebApp, // a school on the newer web API: the only row
};

struct AdminMenuRow {
    AdminEntry entry = AdminEntry::SchoolDetails;
    std::string label;
    bool enabled = false;
    bool selected = false;        // the window it opens is open
    bool separatorBefore = false;
    std::string tooltip;          // empty: none
};

/// The rows of the Admin menu, in order, as they stand for `app` now.
[[nodiscard]] std::vector<AdminMenuRow> AdminMenuRows(const App& app);

/// Does what the row `entry` does when chosen (the menu offers only the enabled rows).
void ChooseAdminEntry(App& app, AdminEntry entry);

}
