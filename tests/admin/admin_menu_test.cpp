// The Admin menu's rows for each kind of person: the administrator, a teacher with or without
// the add-pupils right, the head, the demonstration school, working offline and a school on
// the newer web API; and the wizard item's two names.

#include "admin/admin_menu.h"

#include "admin/admin_form.h"

#include "app/app.h"
#include "app/section_fixture.h"
#include "platform/desktop_open.h"
#include "support/recording_opener.h"
#include "support/temp_home.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace qm;

// One letter per row, in order: E enabled, d disabled, n the note; "|" for a separator.
std::string Shape(const std::vector<AdminMenuRow>& rows)
{
    std::string shape;
    for (const AdminMenuRow& row : rows) {
        if (row.separatorBefore)
            shape += '|';
        shape += row.entry == AdminEntry::Note ? 'n' : row.enabled ? 'E' : 'd';
    }
    return shape;
}

std::vector<std::string> Labels(const std::vector<AdminMenuRow>& rows)
{
    std::vector<std::string> labels;
    for (const AdminMenuRow& row : rows)
        labels.push_back(row.label);
    return labels;
}

class AdminMenu : public ::testing::Test {
protected:
    App app;

    // A teacher of Oakfield (user id 12) signed in online, with pupils in the open class and
    // no report sets yet.
    void SetUp() override
    {
        app.screen = 4;
        app.signedInToSchool = true;
        app.offline = false;
        app.credentials.schoolCode = "oakfield";
        app.credentials.userName = "jsmith";
        app.currentUser.id = 12;
        app.currentUser.login = "jsmith";
        app.openClass = test::MakeTestClass();
    }
    void BeAdministrator()
    {
        app.currentUser.login = "Oakfield";
        app.credentials.userName = "Oakfield";
    }
};

TEST_F(AdminMenu, ItemsInOrder)
{
    BeAdministrator();
    const std::vector<std::string> expected = { "School details", "Report sets", "Classes", "Teachers", "Pupils",
        "Subjects", "Import pupils...", "Layouts", "Fonts, colours and page settings", "GDPR information", "Pictures",
        "Statement banks", "E-Mail Documents...", "School AI...", "AI actions", "Quickstart wizard" };
    EXPECT_EQ(Labels(AdminMenuRows(app)), expected);
    // Once the school has a report set, the wizard makes another.
    app.schoolRecord.reports.resize(1);
    EXPECT_EQ(AdminMenuRows(app).back().label, "New set of reports wizard");
}

TEST_F(AdminMenu, WhoMayChooseWhat)
{
    enum Who { Administrator, Teacher, TeacherWithAddRight, TeacherBySwitch, Head, Demonstration, OfflineAdmin,
        AdminWithoutPupils };
    struct Case {
        Who who;
        const char* shape;
        const char* note; // empty: no note
    };
    //                       record items  import | layouts,page [note] | gdpr pics banks email ai actions wizard
    const Case cases[] = {
        { Administrator, "EEEEEEE|EE|EEEEEEE", "" },
        { Teacher, "ddddddd|dd|n|ddddddd", "Only the school's administrator can change these." },
        { TeacherWithAddRight, "ddddddE|dd|n|ddddddd", "Only the school's administrator can change these." },
        { TeacherBySwitch, "ddddddE|dd|n|ddddddd", "Only the school's administrator can change these." },
        { Head, "ddddddE|dd|n|ddddddd", "Only the school's administrator can change these." },
        { Demonstration, "ddddddd|dd|n|ddddddd", "Sign in to the school to change these." },
        // Offline nobody is the administrator, and pupils can't be added.
        { OfflineAdmin, "ddddddd|dd|n|ddddddd", "Only the school's administrator can change these." },
        { AdminWithoutPupils, "EEEEEEE|EE|EEEdEEE", "" },
    };
    for (const Case& c : cases) {
        SetUp();
        switch (c.who) {
        case Administrator:
            BeAdministrator();
            break;
        case Teacher:
            break;
        case TeacherWithAddRight:
            app.currentUser.students = 1;
            break;
        case TeacherBySwitch:
            app.schoolRecord.details.variables["studentadd"] = "1";
            break;
        case Head:
            app.schoolRecord.details.headTeacher = "12";
            break;
        case Demonstration:
            app.signedInToSchool = false;
            break;
        case OfflineAdmin:
            BeAdministrator();
            app.offline = true;
            app.currentUser.students = 1;
            break;
        case AdminWithoutPupils:
            BeAdministrator();
            app.openClass = ClassData();
            break;
        }
        const std::vector<AdminMenuRow> rows = AdminMenuRows(app);
        EXPECT_EQ(Shape(rows), c.shape) << "case " << int(c.who);
        std::string note;
        for (const AdminMenuRow& row : rows)
            if (row.entry == AdminEntry::Note)
                note = row.label;
        EXPECT_EQ(note, c.note) << "case " << int(c.who);
    }
}

TEST_F(AdminMenu, AWebApiSchoolOnlyOpensItsWebApp)
{
    BeAdministrator();
    app.webPlatform = true;
    const std::vector<AdminMenuRow> rows = AdminMenuRows(app);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].entry, AdminEntry::WebApp);
    EXPECT_EQ(rows[0].label, "Manage the school in the web app...");
    EXPECT_TRUE(rows[0].enabled);
    EXPECT_NE(rows[0].tooltip.find("Changes there reach this program the next time you sign in."), std::string::npos);
    // A teacher of such a school is offered the same single item.
    SetUp();
    app.webPlatform = true;
    EXPECT_EQ(Labels(AdminMenuRows(app)), std::vector<std::string> { "Manage the school in the web app..." });
}

TEST_F(AdminMenu, CheckMarksFollowTheOpenWindows)
{
    BeAdministrator();
    app.adminForm.window = kAdminSubjects;
    app.gdpr.open = true;
    app.quickstart.open = true;
    std::vector<std::string> checked;
    for (const AdminMenuRow& row : AdminMenuRows(app))
        if (row.selected)
            checked.push_back(row.label);
    EXPECT_EQ(checked, (std::vector<std::string> { "Subjects", "GDPR information", "Quickstart wizard" }));
}

TEST_F(AdminMenu, TheWebAppAddressGoesToTheDesktopAsOneArgument)
{
    test::TempDir dir;
    const std::filesystem::path record = dir / "opened.txt";
    test::RecordingOpener opener(dir / "bin", record);
    // The address is a setting: whatever it holds reaches xdg-open whole, never a shell.
    app.settings.school_web_app = "https://app.slatewise.example/school?x=1;touch gone";
    app.webPlatform = true;
    ChooseAdminEntry(app, AdminMenuRows(app).front().entry);
    ASSERT_NE(app.linkOpening, nullptr);
    ASSERT_TRUE(app.linkOpening->WaitDone(test::kWaitLimitMs));
    std::ifstream in(record);
    const std::string opened((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(opened, "1\nhttps://app.slatewise.example/school?x=1;touch gone\n");
    EXPECT_FALSE(std::filesystem::exists("gone"));
}

TEST_F(AdminMenu, ChoosingARecordItemOpensItsWindow)
{
    BeAdministrator();
    ChooseAdminEntry(app, AdminEntry::Classes);
    EXPECT_EQ(app.adminForm.window, kAdminClasses);
    ChooseAdminEntry(app, AdminEntry::Teachers);
    EXPECT_EQ(app.adminForm.window, kAdminTeachers);
}

}
