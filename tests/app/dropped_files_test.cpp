// run-under: with-display
// Files dropped on the real window: the host's drop road keeps the paths and the point where
// the mouse is, in the coordinates of the library's windows, and the window under that point
// takes the first file. Nothing can drag a file onto a window here, so the drop is handed to
// the host as the command channel's "@drop" hands it.

#include "app/app.h"
#include "app/automation.h"
#include "app/glfw_host.h"
#include "app/start_up.h"
#include "support/temp_home.h"
#include "writing/window_helpers.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <imgui.h>

#include <string>

namespace {

class DroppedFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        qm::LoadSettings(app);
        std::string error;
        ASSERT_TRUE(host.StartWindowSystem(error)) << error;
        ASSERT_EQ(host.CreateMainWindow({ 100, 120, 600, 400 }, "Slatewise", error), qm::WindowFailure::None) << error;
        ASSERT_TRUE(qm::InitUi(app, host));
        app.uiRunning = true;
        host.Show(false);
        for (int i = 0; i < 3; ++i)
            qm::DrawFrame(app);
    }
    void TearDown() override
    {
        app.uiRunning = false;
        qm::Shutdown(app);
        host.ReleaseDevice();
        host.Destroy();
    }
    // One frame of the host with a window at (100, 50), 200 x 150, that asks for a dropped file.
    bool FrameTaking(std::string& path)
    {
        host.NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(100, 50));
        ImGui::SetNextWindowSize(ImVec2(200, 150));
        ImGui::Begin("Target", nullptr, ImGuiWindowFlags_NoSavedSettings);
        bool taken = qm::TakeDroppedFile(app, path);
        ImGui::End();
        ImGui::Render();
        const float grey[4] = { 0.5f, 0.5f, 0.5f, 1.0f };
        host.RenderPresent(grey);
        return taken;
    }

    qm::test::TempHome home;
    qm::App app;
    qm::GlfwHost host { app };
};

TEST_F(DroppedFiles, TheHostKeepsTheDropAndTheWindowUnderTheMouseTakesIt)
{
    std::string path;
    (void)FrameTaking(path);

    // Outside the window: the host keeps the drop where the mouse is, and the window leaves it.
    glfwSetCursorPos(host.window, 350, 300);
    EXPECT_EQ(qm::Automation::AnswerLine(app, host, "@drop /tmp/class photo, 2027.png"), "ok");
    ASSERT_EQ(app.droppedFiles.size(), 1u);
    EXPECT_EQ(app.droppedFiles[0], "/tmp/class photo, 2027.png");
    EXPECT_FLOAT_EQ(app.dropPoint[0], 350);
    EXPECT_FLOAT_EQ(app.dropPoint[1], 300);
    EXPECT_EQ(app.framesSinceDrop, 0);
    EXPECT_FALSE(FrameTaking(path));
    EXPECT_EQ(app.droppedFiles.size(), 1u);

    // Over the window: it takes the file.
    glfwSetCursorPos(host.window, 150, 100);
    host.DropFiles({ "/tmp/first.png", "/tmp/second.png" });
    EXPECT_FLOAT_EQ(app.dropPoint[0], 150);
    EXPECT_FLOAT_EQ(app.dropPoint[1], 100);
    EXPECT_TRUE(FrameTaking(path));
    EXPECT_EQ(path, "/tmp/first.png");
    EXPECT_TRUE(app.droppedFiles.empty());

    EXPECT_EQ(qm::Automation::AnswerLine(app, host, "@drop"), "error @drop needs a file's path");
}

}
