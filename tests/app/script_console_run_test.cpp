// run-under: with-display
// End-to-end on the demonstration school: View > Scripts > "Script console" opens the console;
// a typed mistake is squiggled with its did-you-mean; F5 runs the script and Output shows how it
// went; Ctrl+S saves through the dialog into the scripts folder; New with unsaved text asks
// first; breakpoints from F9 and the gutter stop a debug run, which steps with F10, F11 and
// Shift+F11, goes on with F5 and ends with Stop, while the program stays usable; the last macro
// opens as Luau; the native-code option resets the engine. Screenshots in light and dark.

#include "foundation/json.h"
#include "slatewise_run.h"
#include "support/run_tool.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using qm::test::Click;
using qm::test::CommandChannel;
using qm::test::Key;
using qm::test::MoveTo;
using qm::test::ReadText;
using qm::test::RunTool;
using qm::test::Screenshot;
using qm::test::SlatewiseRun;
using qm::test::Type;
using qm::test::WaitFor;

namespace fs = std::filesystem;

namespace {

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int CentreX() const { return x + w / 2; }
    int CentreY() const { return y + h / 2; }
};

class ScriptConsoleRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        data = home.Root() / "data";
        scripts = data / "Settings" / "scripts";
        settings = data / "Settings" / "settings.ini";
        fs::create_directories(scripts);
    }

    std::unique_ptr<SlatewiseRun> StartDemo(Window& window, int theme)
    {
        // With QM_DATA_DIR the program's Settings folder is the data folder's.
        fs::create_directories(settings.parent_path());
        std::ofstream(settings, std::ios::binary) << "theme=" << theme << "\nanimations=false\n";
        auto run = Start({ "-demo" }, { { "QM_DATA_DIR", data.string() } }, {}, CommandChannel::On);
        window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
        EXPECT_NE(window, 0u) << run->StandardError();
        EXPECT_TRUE(run->WaitForFrames(5)) << run->StandardError();
        RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
        EXPECT_EQ(run->Send("@controls on"), "ok");
        return run;
    }

    static qm::json::Value Console(SlatewiseRun& run) { return run.State().Get("console"); }
    static std::string Field(SlatewiseRun& run, const char* member) { return Console(run).Get(member).Text(); }
    static std::vector<std::string> List(SlatewiseRun& run, const char* member)
    {
        std::vector<std::string> items;
        const qm::json::Value console = Console(run);
        for (const qm::json::Value& item : console.Get(member).items)
            items.push_back(item.Text());
        return items;
    }
    static bool HasLine(SlatewiseRun& run, const std::string& start)
    {
        const qm::json::Value state = run.State();
        for (const qm::json::Value& line : state.Get("scriptOutput").items)
            if (line.Text().rfind(start, 0) == 0)
                return true;
        return false;
    }

    // Where the frame drawn last put the control whose name ends with `suffix` in a window whose
    // name begins with `window` (the map's "window/label" names).
    bool Find(SlatewiseRun& run, const std::string& window, const std::string& suffix, Box& box)
    {
        EXPECT_TRUE(run.WaitForFrames(run.Frames() + 3)) << run.StandardError();
        const fs::path file = home.Root() / "controls.txt";
        if (run.Send("@controls " + file.string()) != "ok")
            return false;
        std::istringstream lines(ReadText(file));
        std::string line;
        while (std::getline(lines, line)) {
            const size_t tab = line.rfind('\t');
            if (tab == std::string::npos)
                continue;
            const std::string name = line.substr(0, tab);
            if (name.rfind(window, 0) != 0 || name.size() < suffix.size() ||
                name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            return std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &box.x, &box.y, &box.w, &box.h) == 4;
        }
        return false;
    }
    void ClickControl(SlatewiseRun& run, Window window, const std::string& in, const std::string& suffix)
    {
        Box box;
        ASSERT_TRUE(Find(run, in, suffix, box)) << in << " ... " << suffix;
        Click(run, window, box.CentreX(), box.CentreY());
    }
    // A menu of the console's menu bar, then one of its items.
    void ConsoleMenu(SlatewiseRun& run, Window window, const std::string& menu, const std::string& item)
    {
        ClickControl(run, window, "Script console", "/" + menu);
        ClickControl(run, window, "menu", "/" + item);
    }
    void OpenConsoleFromTheMenu(SlatewiseRun& run, Window window)
    {
        Click(run, window, 572, 30);  // View
        Click(run, window, 620, 665); // Scripts
        ClickControl(run, window, "menu", "/Script console");
        ASSERT_TRUE(WaitFor([&] { return Field(run, "open") == "true"; })) << run.StandardError();
    }
    // Clicks into the console's editor so that it has the keyboard.
    void FocusEditor(SlatewiseRun& run, Window window)
    {
        Box box;
        ASSERT_TRUE(Find(run, "Script console", "/breakpoint 1", box));
        Click(run, window, box.x + box.w + 200, box.CentreY());
    }

    fs::path data;
    fs::path scripts;
    fs::path settings;
};

}

TEST_F(ScriptConsoleRun, WriteCheckSaveRunAndDebugAScript)
{
    Window window = 0;
    auto run = StartDemo(window, 1);
    ASSERT_NE(window, 0u);
    OpenConsoleFromTheMenu(*run, window);
    EXPECT_EQ(Field(*run, "name"), "untitled");
    EXPECT_FALSE(Field(*run, "text").empty()) << "the first example";

    // A new script, typed: the mistake is squiggled with its did-you-mean.
    ConsoleMenu(*run, window, "File", "New");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "text").empty(); }));
    FocusEditor(*run, window);
    Type(*run, "report.pupil.nxet");
    Key(*run, "braceleft");
    Key(*run, "braceright");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "summary") == "1 problem"; })) << Field(*run, "summary");
    const std::vector<std::string> findings = List(*run, "findings");
    ASSERT_EQ(findings.size(), 1u);
    EXPECT_NE(findings[0].find("Did you mean report.pupil.next?"), std::string::npos) << findings[0];
    EXPECT_EQ(Field(*run, "squiggles"), "1");
    Screenshot(window, "script-console-problem");

    // F5 runs it; Output says how it went.
    Key(*run, "F5");
    ASSERT_TRUE(WaitFor([&] { return HasLine(*run, "Line 1: There's no command report.pupil.nxet."); }))
        << run->StandardError();

    // Ctrl+S saves it into the scripts folder through the dialog.
    const fs::path saved = scripts / "typo.luau";
    Answer({ saved.string() });
    Key(*run, "ctrl+s");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "name") == "typo" && Field(*run, "changed") == "false"; }));
    EXPECT_EQ(ReadText(saved), "report.pupil.nxet{}");

    // New with unsaved text asks first: Cancel keeps it, "Don't save" lets it go.
    Type(*run, "x");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "changed") == "true"; }));
    ConsoleMenu(*run, window, "File", "New");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "asking") == "true"; }));
    Screenshot(window, "script-console-ask");
    ClickControl(*run, window, "", "/Cancel");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "asking") == "false"; }));
    EXPECT_EQ(Field(*run, "text"), "report.pupil.nxet{}x");
    ConsoleMenu(*run, window, "File", "New");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "asking") == "true"; }));
    ClickControl(*run, window, "", "/Don't save");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "text").empty(); }));

    // A script to debug, opened with Ctrl+O.
    const fs::path adds = home.Root() / "adds.luau";
    std::ofstream(adds) << "local function add(a, b)\n"     // 1
                           "    local sum = a + b\n"        // 2
                           "    return sum\n"               // 3
                           "end\n"                          // 4
                           "local total = 0\n"              // 5
                           "for i = 1, 3 do\n"              // 6
                           "    total = add(total, i) * 1\n" // 7
                           "end\n"                          // 8
                           "print(total)\n";                // 9
    // The seam's answers are taken in order: the save's was the first.
    Answer({ saved.string(), adds.string() });
    FocusEditor(*run, window);
    Key(*run, "ctrl+o");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "name") == "adds"; }));
    // F9 on line 7 and a click in the gutter of line 9.
    FocusEditor(*run, window);
    Key(*run, "ctrl+Home");
    for (int i = 0; i < 6; ++i)
        Key(*run, "Down");
    Key(*run, "F9");
    ClickControl(*run, window, "Script console", "/breakpoint 9");
    ASSERT_TRUE(WaitFor([&] { return List(*run, "marks") == std::vector<std::string> { "7", "9" }; }))
        << ::testing::PrintToString(List(*run, "marks"));

    // F5 stops at the first: read-only, paused marker, Variables and Call stack filled.
    Key(*run, "F5");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "paused") == "true"; })) << run->StandardError();
    EXPECT_EQ(Field(*run, "pauseLine"), "7");
    EXPECT_EQ(Field(*run, "pauseReason"), "breakpoint");
    EXPECT_EQ(Field(*run, "readOnly"), "true");
    EXPECT_EQ(List(*run, "stack"), (std::vector<std::string> { "main chunk:7" }));
    EXPECT_EQ(List(*run, "locals"), (std::vector<std::string> { "add = function", "total = 0", "i = 1" }));
    EXPECT_EQ(Field(*run, "pane"), "2");
    MoveTo(*run, window, 5, 5);
    Screenshot(window, "script-console-paused");

    // While paused the program is usable: another pupil is chosen.
    const std::string pupil = run->State().Get("pupil").Text();
    Click(*run, window, 52, 112);
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("pupil").Text() != pupil; }));

    // F11 into add, F10 over its line, Shift+F11 out to line 7's multiplication, F5 on to the
    // breakpoint's next pass, then Stop.
    Key(*run, "F11");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "pauseLine") == "2"; }));
    EXPECT_EQ(List(*run, "stack"), (std::vector<std::string> { "add:2", "main chunk:7" }));
    Key(*run, "F10");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "pauseLine") == "3"; }));
    Key(*run, "shift+F11");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "pauseLine") == "7" && List(*run, "stack").size() == 1; }));
    Key(*run, "F5");
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> locals = List(*run, "locals");
        return Field(*run, "pauseLine") == "7" && !locals.empty() && locals.back() == "i = 2";
    })) << ::testing::PrintToString(List(*run, "locals"));
    ClickControl(*run, window, "Script console", "/Stop");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "paused") == "false"; }));
    EXPECT_TRUE(HasLine(*run, "Stopped. What it had changed stays (undo takes it away)."));
    EXPECT_EQ(Field(*run, "readOnly"), "false");

    // The native-code option resets the engine and is kept.
    const std::string native = Field(*run, "native");
    ConsoleMenu(*run, window, "Options", "Native code");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "native") != native; }));
    EXPECT_NE(ReadText(settings).find(native == "true" ? "script_native=false" : "script_native=true"),
        std::string::npos);

    // The last macro, recorded from a click, opens as Luau.
    EXPECT_EQ(run->Send("macro.record"), "ok Recording: everything you do is written down as commands until you stop.");
    Click(*run, window, 52, 112);
    EXPECT_EQ(run->Send("macro.stop").rfind("ok ", 0), 0u);
    Click(*run, window, 572, 30);  // View
    Click(*run, window, 620, 665); // Scripts
    ClickControl(*run, window, "menu", "/Edit the last macro as a script");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "text").rfind("-- Made from a recorded macro", 0) == 0; }))
        << Field(*run, "text");
    EXPECT_EQ(Field(*run, "name"), "untitled");
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(ScriptConsoleRun, TheConsoleInTheDarkTheme)
{
    std::ofstream(scripts / "counts.luau") << "-- counts\nlocal n = 0\nfor i = 1, 3 do\n    n += i\nend\nprint(n)\n";
    Window window = 0;
    auto run = StartDemo(window, 2);
    ASSERT_NE(window, 0u);
    OpenConsoleFromTheMenu(*run, window);
    Answer({ (scripts / "counts.luau").string() });
    FocusEditor(*run, window);
    Key(*run, "ctrl+o");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "name") == "counts"; }));
    // F10 starts it paused at its first line of code.
    Key(*run, "F10");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "paused") == "true"; })) << run->StandardError();
    EXPECT_EQ(Field(*run, "pauseLine"), "2");
    EXPECT_EQ(Field(*run, "pauseReason"), "step");
    MoveTo(*run, window, 5, 5);
    Screenshot(window, "script-console-dark");
    Key(*run, "shift+F5");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "paused") == "false"; }));
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
