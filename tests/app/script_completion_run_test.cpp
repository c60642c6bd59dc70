// run-under: with-display
// End-to-end in the script console of the demonstration school: Ctrl+F and a word select its
// first match and Ctrl+G the next; the bar's "Replace All" replaces every match and one Ctrl+Z
// undoes it; typing report.pu opens the suggestions with pupil, which Enter takes; resting the
// mouse over report.pupil.next shows the command's reference. Screenshots of the bar, the
// suggestions and the hover help.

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

class ScriptCompletionRun : public qm::test::SlatewiseProgramTest {
protected:
    std::unique_ptr<SlatewiseRun> StartDemo(Window& window)
    {
        const fs::path data = home.Root() / "data";
        const fs::path settings = data / "Settings" / "settings.ini";
        fs::create_directories(settings.parent_path());
        std::ofstream(settings, std::ios::binary) << "theme=1\nanimations=false\n";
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
    // Where the last frame put the control whose name ends with `suffix` in a window whose name
    // begins with `window`.
    bool Find(SlatewiseRun& run, const std::string& window, const std::string& suffix, Box& box)
    {
        EXPECT_TRUE(run.WaitForFrames(run.Frames() + 3)) << run.StandardError();
        const fs::path file = home.Root() / "controls.txt";
        if (run.Send("@controls " + file.string()) != "ok")
            return false;
        controls = ReadText(file);
        std::istringstream lines(controls);
        std::string line;
        while (std::getline(lines, line)) {
            const size_t tab = line.rfind('\t');
            if (tab == std::string::npos)
                continue;
            const std::string name = line.substr(0, tab);
            if (name.rfind(window, 0) != 0 || name.size() < suffix.size()
                || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
                continue;
            return std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &box.x, &box.y, &box.w, &box.h) == 4;
        }
        return false;
    }
    void ClickControl(SlatewiseRun& run, Window window, const std::string& in, const std::string& suffix)
    {
        Box box;
        ASSERT_TRUE(Find(run, in, suffix, box)) << in << " ... " << suffix << "\n" << controls;
        Click(run, window, box.CentreX(), box.CentreY());
    }
    // The middle of the glyph at line and column (from 0) of the console's text, in window pixels.
    static std::pair<int, int> GlyphAt(SlatewiseRun& run, int line, int column)
    {
        const qm::json::Value area = Console(run).Get("textArea");
        if (area.items.size() != 4)
            return { -1, -1 };
        const double x0 = std::stod(area.items[0].Text()), y0 = std::stod(area.items[1].Text());
        const double w = std::stod(area.items[2].Text()), h = std::stod(area.items[3].Text());
        return { int(x0 + (column + 0.5) * w), int(y0 + (line + 0.5) * h) };
    }

    std::string controls;
};

}

TEST_F(ScriptCompletionRun, FindReplaceSuggestionsAndHoverHelp)
{
    Window window = 0;
    auto run = StartDemo(window);
    ASSERT_NE(window, 0u);

    // A script opened with Ctrl+O once the console is open.
    const fs::path file = home.Root() / "totals.luau";
    std::ofstream(file, std::ios::binary) << "local total = 1\ntotal = total + 1\nprint(total)\n";
    EXPECT_EQ(run->Send("script.console"), "ok");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "open") == "true"; })) << run->StandardError();
    Box gutter;
    ASSERT_TRUE(Find(*run, "Script console", "/breakpoint 1", gutter)) << controls;
    Click(*run, window, gutter.x + gutter.w + 200, gutter.CentreY());
    Answer({ file.string() });
    Key(*run, "ctrl+o");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "name") == "totals"; })) << run->StandardError();
    Click(*run, window, gutter.x + gutter.w + 300, gutter.CentreY());

    // Ctrl+F and a word: its first match; Ctrl+G: the next.
    Key(*run, "ctrl+f");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "findBar") == "true"; }));
    Type(*run, "total");
    ASSERT_TRUE(WaitFor([&] { return List(*run, "cursors") == std::vector<std::string> { "1:7-1:12" }; }))
        << List(*run, "cursors").size();
    Key(*run, "ctrl+g");
    ASSERT_TRUE(WaitFor([&] { return List(*run, "cursors") == std::vector<std::string> { "2:1-2:6" }; }));
    Key(*run, "ctrl+g");
    ASSERT_TRUE(WaitFor([&] { return List(*run, "cursors") == std::vector<std::string> { "2:9-2:14" }; }));

    // The bar's replace field and "Replace All": every match at once, one Ctrl+Z undoes it.
    ClickControl(*run, window, "Script console", "/replace");
    Type(*run, "sum");
    // The letters went into the replace field, not the text.
    ASSERT_EQ(Field(*run, "text"), "local total = 1\ntotal = total + 1\nprint(total)\n") << controls;
    Screenshot(window, "script-console-find-bar");
    ClickControl(*run, window, "Script console", "/Replace All");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "text") == "local sum = 1\nsum = sum + 1\nprint(sum)\n"; }))
        << Field(*run, "text");
    Key(*run, "ctrl+z");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "text") == "local total = 1\ntotal = total + 1\nprint(total)\n"; }))
        << Field(*run, "text");
    Key(*run, "Escape");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "findBar") == "false"; }));

    // Typing report.pu opens the suggestions with pupil; Enter takes it.
    Key(*run, "ctrl+End");
    Type(*run, "report.pu");
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> shown = List(*run, "suggestions");
        return Field(*run, "completion") == "true" && std::find(shown.begin(), shown.end(), "pupil") != shown.end();
    })) << run->StandardError();
    Screenshot(window, "script-console-suggestions");
    Key(*run, "Return");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "text").ends_with("print(total)\nreport.pupil"); })) << Field(*run, "text");
    EXPECT_EQ(Field(*run, "completion"), "false");

    // .next, the suggestions let go with Escape, and the mouse resting over "next".
    Type(*run, ".next");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "text").ends_with("report.pupil.next"); }));
    Key(*run, "Escape");
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "completion") == "false"; }));
    auto [hx, hy] = GlyphAt(*run, 3, 14);
    ASSERT_GE(hx, 0);
    MoveTo(*run, window, hx, hy);
    MoveTo(*run, window, hx + 1, hy);
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "hover").rfind("report.pupil.next  -  ", 0) == 0; })) << Field(*run, "hover");
    Screenshot(window, "script-console-hover");
    // Over "pupil": the group.
    auto [gx, gy] = GlyphAt(*run, 3, 9);
    MoveTo(*run, window, gx, gy);
    MoveTo(*run, window, gx + 1, gy);
    ASSERT_TRUE(WaitFor([&] { return Field(*run, "hover") == "report.pupil: a group of commands"; })) << Field(*run, "hover");
}
