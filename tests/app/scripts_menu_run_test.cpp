// run-under: with-display
// End-to-end on the demonstration school: a script put in the scripts folder is offered under
// View > Scripts and runs from there as one undo step that one Ctrl+Z takes away; an endless
// script is stopped by holding Escape and the window answers again; "Run a script..." takes a
// file from the dialog and "Open the scripts folder" hands the folder to the desktop; a macro
// is recorded from clicks, played as one step and saved; the live examples answer frames and F2.

#include "platform/desktop_open.h"
#include "script/examples.h"
#include "slatewise_run.h"
#include "support/recording_opener.h"
#include "support/run_tool.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using qm::test::Click;
using qm::test::CommandChannel;
using qm::test::HoldForFrames;
using qm::test::Key;
using qm::test::MoveTo;
using qm::test::ReadText;
using qm::test::RunTool;
using qm::test::Screenshot;
using qm::test::Shot;
using qm::test::SlatewiseRun;
using qm::test::WaitFor;

namespace fs = std::filesystem;

namespace {

class ScriptsMenuRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        data = home.Root() / "data";
        scripts = data / "Settings" / "scripts";
        fs::create_directories(scripts);
    }

    std::unique_ptr<SlatewiseRun> StartDemo(Window& window)
    {
        WriteSettings("theme=1\nanimations=false\n");
        auto run = Start({ "-demo" }, { { "QM_DATA_DIR", data.string() } }, {}, CommandChannel::On);
        window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
        EXPECT_NE(window, 0u) << run->StandardError();
        EXPECT_TRUE(run->WaitForFrames(5)) << run->StandardError();
        RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
        EXPECT_EQ(run->Send("@controls on"), "ok");
        return run;
    }

    static std::string Text(SlatewiseRun& run, const char* member) { return run.State().Get(member).Text(); }

    // The output log's lines as the command channel's state tells them.
    static std::vector<std::string> Output(SlatewiseRun& run)
    {
        std::vector<std::string> lines;
        const qm::json::Value state = run.State();
        for (const qm::json::Value& line : state.Get("scriptOutput").items)
            lines.push_back(line.Text());
        return lines;
    }
    static bool HasLine(const std::vector<std::string>& lines, const std::string& start)
    {
        for (const std::string& line : lines)
            if (line.rfind(start, 0) == 0)
                return true;
        return false;
    }

    // Opens View > Scripts on the 1280 x 900 window and clicks the submenu's item `label`, found
    // where the last frame drew it. With `holdsWindow` the item starts a run that holds the
    // program's window, which then draws no frame to wait for: the wait is for the frame that
    // took the button's release, in which the item was chosen (a key pressed before that could
    // close the menu first).
    void ChooseScriptsItem(SlatewiseRun& run, Window window, const std::string& label, const char* shot = nullptr,
        bool holdsWindow = false)
    {
        Click(run, window, 572, 30);   // View
        Click(run, window, 620, 665);  // Scripts
        int x = 1000;
        int y = 0;
        ASSERT_TRUE(ItemPlace(run, "menu/" + label, x, y)) << label;
        MoveTo(run, window, x, y);
        if (shot)
            Screenshot(window, shot);
        if (!holdsWindow) {
            Click(run, window, x, y);
            return;
        }
        qm::test::MouseButton(run, 1, true);
        const long long before = run.InputEvents();
        RunTool({ "xdotool", "mouseup", "1" });
        EXPECT_TRUE(run.WaitForInputEvents(before + 1)) << run.StandardError();
    }

    // The centre of the control `name` as the last frame drew it.
    bool ItemPlace(SlatewiseRun& run, const std::string& name, int& x, int& y)
    {
        EXPECT_TRUE(run.WaitForFrames(run.Frames() + 3)) << run.StandardError();
        const fs::path file = home.Root() / "controls.txt";
        if (run.Send("@controls " + file.string()) != "ok")
            return false;
        std::istringstream lines(ReadText(file));
        std::string line;
        while (std::getline(lines, line)) {
            const size_t tab = line.rfind('\t');
            int left = 0, top = 0, width = 0, height = 0;
            if (tab == std::string::npos || line.substr(0, tab) != name ||
                std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &left, &top, &width, &height) != 4)
                continue;
            x = left + width / 2;
            y = top + height / 2;
            return true;
        }
        return false;
    }

    fs::path data;
    fs::path scripts;
};

}

// The submenu's items.
const char* const kForever = "forever";
const char* const kMarks = "marks";
const char* const kRunAScript = "Run a script...";
const char* const kOpenFolder = "Open the scripts folder";
const char* const kRecord = "Record a macro";
const char* const kStopRecording = "Stop recording";
const char* const kPlayLast = "Play the last macro";
const char* const kSaveLast = "Save the last macro...";

TEST_F(ScriptsMenuRun, AScriptInTheFolderRunsFromTheMenuAsOneUndoStepAndEscapeStopsAnEndlessOne)
{
    std::ofstream(scripts / "marks.luau") << "report.section.set_text{section = 2, text = 'Scripted one.'}\n"
                                             "report.section.set_text{section = 3, text = 'Scripted two.'}\n"
                                             "print('marked')\n";
    std::ofstream(scripts / "forever.luau") << "while true do end\n";
    Window window = 0;
    auto run = StartDemo(window);
    ASSERT_NE(window, 0u);
    const std::string second = qm::test::TextOf(*run, 1);
    const std::string third = qm::test::TextOf(*run, 2);
    ASSERT_NE(second, "Scripted one.");

    ChooseScriptsItem(*run, window, kMarks, "scripts-menu");
    EXPECT_EQ(WaitForStatus(*run, "marks: "), "marks: finished.");
    const std::vector<std::string> output = Output(*run);
    ASSERT_GE(output.size(), 3u);
    EXPECT_EQ(output[output.size() - 3], "> marks");
    EXPECT_EQ(output[output.size() - 2], "marked");
    EXPECT_EQ(output.back().rfind("Finished in ", 0), 0u) << output.back();
    EXPECT_EQ(Text(*run, "undoStep"), "Script: marks");
    EXPECT_EQ(qm::test::TextOf(*run, 1), "Scripted one.");
    EXPECT_EQ(qm::test::TextOf(*run, 2), "Scripted two.");
    MoveTo(*run, window, 5, 5);
    Screenshot(window, "scripts-ran");

    // One Ctrl+Z takes both away.
    Key(*run, "ctrl+z");
    EXPECT_TRUE(WaitFor([&] { return qm::test::TextOf(*run, 1) == second; }));
    EXPECT_EQ(qm::test::TextOf(*run, 2), third);

    // The endless one holds the window until Escape is held down.
    ChooseScriptsItem(*run, window, kForever, nullptr, true);
    RunTool({ "xdotool", "keydown", "Escape" });
    const std::string stopped = WaitForStatus(*run, "forever: ");
    RunTool({ "xdotool", "keyup", "Escape" });
    EXPECT_EQ(stopped, "forever: The script was stopped.") << run->StandardError();
    EXPECT_TRUE(HasLine(Output(*run), "Line 1: The script was stopped."));
    // The window answers again: frames are drawn and a click reaches it.
    ASSERT_TRUE(run->WaitForFrames(run->Frames() + 3)) << run->StandardError();
    Click(*run, window, 52, 112); // the Pupils pane's next pupil
    EXPECT_TRUE(WaitFor([&] { return Text(*run, "pupil") != "0"; }));
    Screenshot(window, "scripts-stopped");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(ScriptsMenuRun, RunAScriptTakesTheDialogsFileAndTheFolderGoesToTheDesktop)
{
    std::ofstream(scripts / "marks.luau") << "print('marks')\n";
    std::ofstream(scripts / "forever.luau") << "while true do end\n";
    const fs::path chosen = home.Root() / "elsewhere" / "chosen.luau";
    fs::create_directories(chosen.parent_path());
    std::ofstream(chosen) << "print('chosen, ' .. report.class_info().pupils .. ' pupils')\n";
    const fs::path record = home.Root() / "opened.txt";
    qm::test::RecordingOpener opener(home.Root() / "opener", record);
    Window window = 0;
    auto run = StartDemo(window);
    ASSERT_NE(window, 0u);

    Answer({ chosen.string() });
    ChooseScriptsItem(*run, window, kRunAScript);
    EXPECT_EQ(WaitForStatus(*run, "chosen: "), "chosen: finished.");
    EXPECT_TRUE(HasLine(Output(*run), "chosen, 24 pupils"));

    ChooseScriptsItem(*run, window, kOpenFolder);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }));
    EXPECT_EQ(ReadText(record), "1\n" + scripts.string() + "\n");
    // A desktop that can't open it: the status bar says where the folder is.
    fs::remove(record);
    opener.Write(3);
    ChooseScriptsItem(*run, window, kOpenFolder);
    EXPECT_EQ(WaitForStatus(*run, "Open "), "Open " + scripts.string() + " by hand: the desktop couldn't (" +
            qm::platform::DesktopOpenErrorText(3) + ").");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(ScriptsMenuRun, AMacroRecordedFromClicksPlaysAsOneStepAndIsSaved)
{
    std::ofstream(scripts / "marks.luau") << "print('marks')\n";
    std::ofstream(scripts / "forever.luau") << "while true do end\n";
    Window window = 0;
    auto run = StartDemo(window);
    ASSERT_NE(window, 0u);

    ChooseScriptsItem(*run, window, kRecord);
    EXPECT_TRUE(WaitFor([&] { return Text(*run, "recording") == "true"; }));
    // Next pupil, then the palette's line that marks the section finished.
    Click(*run, window, 52, 112);
    EXPECT_TRUE(WaitFor([&] { return Text(*run, "pupil") == "1"; }));
    Key(*run, "ctrl+shift+p");
    RunTool({ "xdotool", "type", "--delay", "60", "section.finish finished=false" });
    HoldForFrames(*run);
    Key(*run, "Return");
    Key(*run, "Escape");
    MoveTo(*run, window, 5, 5);
    Screenshot(window, "scripts-recording");
    ChooseScriptsItem(*run, window, kStopRecording, "scripts-menu-recording");
    EXPECT_EQ(WaitForStatus(*run, "2 commands"), "2 commands recorded.");
    EXPECT_EQ(Text(*run, "lastMacro"), "pupil.next\nsection.finish finished=false\n");

    const long long steps = std::stoll(run->State().Get("undoSteps").Text());
    ChooseScriptsItem(*run, window, kPlayLast, "scripts-menu-macro");
    EXPECT_TRUE(WaitFor([&] { return Text(*run, "pupil") == "2"; }));
    EXPECT_TRUE(WaitFor([&] { return Text(*run, "undoStep") == "Macro: macro"; }));
    EXPECT_LE(std::stoll(run->State().Get("undoSteps").Text()), steps + 1);

    const fs::path saved = home.Root() / "kept.macro";
    Answer({ saved.string() });
    ChooseScriptsItem(*run, window, kSaveLast);
    ASSERT_TRUE(WaitFor([&] { return fs::exists(saved); }));
    EXPECT_EQ(ReadText(saved), "pupil.next\nsection.finish finished=false\n");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

// The live examples in the real window: the countdown's task prints while the program goes on,
// the timer tells the pupil left when the next is chosen, and F2 pressed on the keyboard goes to
// the next unfinished section.
TEST_F(ScriptsMenuRun, TheLiveExamplesAnswerTheProgramsFramesAndKeys)
{
    for (const qm::script::ExampleScript& example : qm::script::ExampleScripts()) {
        if (example.category == "Live")
            std::ofstream(scripts / (example.title + ".luau")) << example.code;
    }
    Window window = 0;
    auto run = StartDemo(window);
    ASSERT_NE(window, 0u);

    EXPECT_EQ(run->Send("script.run path=Countdown"), "ok Running Countdown.");
    EXPECT_TRUE(WaitFor([&] { return HasLine(Output(*run), "Time to save and stretch."); }));
    std::vector<std::string> output = Output(*run);
    const auto five = std::find(output.begin(), output.end(), "5...");
    ASSERT_NE(five, output.end());
    EXPECT_EQ(std::vector<std::string>(five, five + 6),
        (std::vector<std::string> { "5...", "4...", "3...", "2...", "1...", "Time to save and stretch." }));
    EXPECT_EQ(Text(*run, "liveScripts"), "0");

    EXPECT_EQ(run->Send("script.run path=\"Time on each pupil\""), "ok Running Time on each pupil.");
    EXPECT_TRUE(WaitFor([&] { return HasLine(Output(*run), "Timing each pupil."); }));
    Click(*run, window, 52, 112); // next pupil
    EXPECT_TRUE(WaitFor([&] { return HasLine(Output(*run), "Amara Adeyemi: "); }));
    ASSERT_TRUE(run->Send("script.stop").rfind("ok", 0) == 0);
    EXPECT_TRUE(WaitFor([&] { return HasLine(Output(*run), "No longer timing."); }));

    EXPECT_EQ(run->Send("script.run path=\"F2 for the next unfinished\""), "ok Running F2 for the next unfinished.");
    EXPECT_TRUE(WaitFor([&] { return HasLine(Output(*run), "F2 now goes to the next section that isn't finished."); }));
    const std::string before = Text(*run, "pupil") + "/" + Text(*run, "section");
    MoveTo(*run, window, 5, 5);
    Key(*run, "F2");
    EXPECT_TRUE(WaitFor([&] { return Text(*run, "pupil") + "/" + Text(*run, "section") != before; }));
    HoldForFrames(*run);
    Screenshot(window, "scripts-f2");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
