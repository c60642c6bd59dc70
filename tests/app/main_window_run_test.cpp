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
using qm::test::Click;
using qm::test::Key;

namespace {

using MainWindow = qm::test::SlatewiseProgramTest;




}

TEST_F(MainWindow, ShortcutKeysRunTheirCommands)
{
    WriteSettings("report_zoom=1\nfit_width=true\n");
    auto run = Start({ "-demo" });
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });

    // Ctrl+0 (actual size, from the zoom that fit width gave the page), then Ctrl+= twice:
    // view.zoom_in twice, each once however long the keys are held.
    Key(*run, "ctrl+0");
    Key(*run, "ctrl+equal");
    Key(*run, "ctrl+equal");
    // Ctrl+- would undo it; Ctrl+D only shows a message.
    Key(*run, "ctrl+d");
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
        Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
        ASSERT_NE(window, 0u) << run->StandardError();
        ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
        std::string suffix = theme[0] == '1' ? "light" : "dark";
        auto [width, height] = Screenshot(window, "main-window-" + suffix);
        EXPECT_GT(width, 1000);

        RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
        if (theme[0] == '1') {
            // The palette, with a search typed.
            Key(*run, "ctrl+shift+p");
            RunTool({ "xdotool", "type", "--delay", "120", "pupil" });
            qm::test::HoldForFrames(*run);
            Screenshot(window, "palette");
            Key(*run, "Escape");
            // Help, then About: the toolbar's Help button is its ninth.
            Click(*run, window, 624, 30);
            Screenshot(window, "help-menu");
            Click(*run, window, 690, 219);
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
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
    EXPECT_FALSE(std::filesystem::exists(LayoutFile()));
}
