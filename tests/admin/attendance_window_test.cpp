// The Attendance window drawn headless: it closes by itself once the teacher is no longer
// signed in, whatever it was doing, so that a later sign-in starts without it.

#include "app/app.h"

#include "app/test_host.h"

#include <gtest/gtest.h>
#include <imgui.h>

using namespace qm;

namespace {

class AttendanceWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.host = &host;
        app.screen = 4;
        app.signedInToSchool = true;
        app.schoolRecord.details.report = 1;
        app.schoolRecord.loadedReport = 1;
        app.openClass.reportSetId = 1;
        app.CanEditAttendance();
        ASSERT_TRUE(app.attendanceOpen);
    }

    void Frame()
    {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1280, 900);
        io.DeltaTime = 1.0f / 60.0f;
        ImGui::NewFrame();
        app.DrawAttendanceWindow();
        ImGui::EndFrame();
    }

    test::ImGuiContextScope context;
    test::TestHost host;
    App app;
};

}

TEST_F(AttendanceWindow, SigningOutClosesIt)
{
    for (bool changed : { false, true }) {
        app.attendanceOpen = false;
        app.signedInToSchool = true;
        app.CanEditAttendance();
        if (changed)
            app.attendance.edited[7].attended = 3;
        Frame();
        EXPECT_TRUE(app.attendanceOpen) << changed;
        app.signedInToSchool = false;
        Frame();
        EXPECT_FALSE(app.attendanceOpen) << changed;
    }
}
