// run-under: with-display
// End-to-end: the signed-in main window of the real program, driven with real key presses and
// mouse clicks from outside (xdotool), its screenshots taken from the X server.

#include "slatewise_run.h"
#include "support/run_tool.h"


#include <thread>

using qm::test::ReadText;
using qm::test::RunTool;
using qm::test::SlatewiseRun;
using qm::test::WaitFor;

using qm::test::Screenshot;

namespace {

using MainWindow = qm::test::SlatewiseProgramTest;

const char* kSignedInTitle = "Slatewise (release 0.1.0) - Demonstration school - Logged in as ";

// Dear ImGui 1.86 reads the keys' state once a frame, so a chord is held for a few frames.
void Press(const std::string& chord)
{
    RunTool({ "xdotool", "keydown", chord });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    RunTool({ "xdotool", "keyup", chord });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void Click(Window window, int x, int y)
{
    RunTool({ "xdotool", "mousemove", "--window", std::to_string(window), std::to_string(x), std::to_string(y) });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    RunTool({ "xdotool", "mousedown", "1" });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    RunTool({ "xdotool", "mouseup", "1" });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
}


}

TEST_F(MainWindow, ShortcutKeysRunTheirCommands)
{
    WriteSettings("report_zoom=1\nfit_width=true\n");
    auto run = Start({ "-demo" });
    Window window = x.WaitForWindow(kSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });

    // Ctrl+0 (actual size, from the zoom that fit width gave the page), then Ctrl+= twice:
    // view.zoom_in twice, each once however long the keys are held.
    Press("ctrl+0");
    Press("ctrl+equal");
    Press("ctrl+equal");
    // Ctrl+- would undo it; Ctrl+D only shows a message.
    Press("ctrl+d");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();

    std::string settings = ReadText(SettingsFile());
    EXPECT_NE(settings.find("fit_width=false"), std::string::npos) << settings;
    EXPECT_NE(settings.find("report_zoom=1.21"), std::string::npos) << settings;
}

TEST_F(MainWindow, ScreenshotsOfTheDefaultArrangementPaletteAndAbout)
{
    for (const char* theme : { "1", "2" }) {
        SCOPED_TRACE(theme);
        std::filesystem::remove(LayoutFile());
        WriteSettings(std::string("theme=") + theme + "\n");
        auto run = Start({ "-demo" });
        Window window = x.WaitForWindow(kSignedInTitle);
        ASSERT_NE(window, 0u) << run->StandardError();
        ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
        std::string suffix = theme[0] == '1' ? "light" : "dark";
        auto [width, height] = Screenshot(window, "main-window-" + suffix);
        EXPECT_GT(width, 1000);

        RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
        if (theme[0] == '1') {
            // The palette, with a search typed.
            Press("ctrl+shift+p");
            RunTool({ "xdotool", "type", "--delay", "120", "pupil" });
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            Screenshot(window, "palette");
            Press("Escape");
            // Help, then About: the toolbar's Help button is its ninth.
            Click(window, 624, 30);
            Screenshot(window, "help-menu");
            Click(window, 690, 197);
            Screenshot(window, "about");
        }
        EXPECT_EQ(Close(*run), 0) << run->StandardError();
        // The arrangement is kept for the next start.
        EXPECT_NE(ReadText(LayoutFile()).find("[QmDock][MainDock]"), std::string::npos);
    }
}

TEST_F(MainWindow, TutorialWindowWritesNoLayout)
{
    std::filesystem::remove(LayoutFile());
    auto run = Start({ "-demo", "-guest" });
    Window window = x.WaitForWindow(kSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
    EXPECT_FALSE(std::filesystem::exists(LayoutFile()));
}
