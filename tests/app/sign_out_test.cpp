// Signing out of the demonstration school, headless, through whole frames of the program.

#include "app/app.h"
#include "app/start_up.h"
#include "support/temp_home.h"
#include "test_host.h"

#include <gtest/gtest.h>

namespace {

using qm::App;
using qm::StartOptions;

TEST(SignOut, EndsOnTheFirstScreenAndStaysThere)
{
    qm::test::TempHome home;
    qm::test::TestHost host;
    App app;
    qm::LoadSettings(app);
    qm::ApplyStartOptions(app, StartOptions::Parse({ "-demo" }));
    ASSERT_TRUE(qm::InitUi(app, host));
    app.uiRunning = true;

    // The start options' teacher is signed in by the first frame.
    qm::DrawFrame(app);
    ASSERT_EQ(app.screen, 4);
    ASSERT_TRUE(app.RunCommand("section.set_text", { { "pupil", "1" }, { "section", "1" }, { "text", "Written." } }).ok);

    ASSERT_TRUE(app.RunCommand("account.sign_out", {}).ok);
    for (int frame = 0; frame < 4; ++frame)
        qm::DrawFrame(app);
    EXPECT_EQ(app.screen, 3);
    EXPECT_TRUE(app.userName.empty());
    // The teacher last signed in is chosen on the list again, but nobody is signed in.
    ASSERT_GE(app.signInTeacher, 0);
    EXPECT_EQ(app.demoSchool.teachers[size_t(app.signInTeacher)].login, app.settings.last_user);
    EXPECT_TRUE(app.undo.done.empty());

    app.uiRunning = false;
    qm::Shutdown(app);
}

}
