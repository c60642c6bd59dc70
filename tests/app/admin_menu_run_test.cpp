// run-under: with-display
// The toolbar's Admin menu in the real program, signed in to the stand-in school server as its
// administrator: the menu drawn with every item offered, and its record items opening their
// windows.

#include "admin_run.h"

namespace qm::test {
namespace {

class AdminMenuRun : public AdminRunTest { };

TEST_F(AdminMenuRun, TheAdministratorsMenuOpensTheRecordWindows)
{
    ASSERT_NO_FATAL_FAILURE(StartSignedIn());
    Click(*run, window, 513, 30);
    // The open menu: a light popup below the Admin button, as tall as its sixteen items.
    const Picture menu = WaitForShot(*run, window, "admin-menu", [](const Picture& shot) {
        return CountNear(shot, { 255, 255, 255 }, { 520, 90, 700, 400 }, 20) > 10000;
    });
    EXPECT_GT(CountNear(menu, { 255, 255, 255 }, { 520, 90, 700, 400 }, 20), 10000);
    Key(*run, "Escape");

    const struct {
        AdminItem item;
        int window;
    } items[] = { { AdminItem::SchoolDetails, 1 }, { AdminItem::ReportSets, 2 }, { AdminItem::Classes, 3 },
        { AdminItem::Teachers, 5 }, { AdminItem::Pupils, 6 }, { AdminItem::Subjects, 4 } };
    for (const auto& entry : items) {
        ChooseAdminItem(*run, window, entry.item);
        EXPECT_TRUE(WaitForWindow(entry.window)) << int(entry.item) << "\n" << run->StandardError();
    }
    WaitForShot(*run, window, "admin-menu-subjects", [](const Picture&) { return true; });
}

}
}
