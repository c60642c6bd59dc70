// run-under: with-display
// The script editor in a real window (tests/tools/editor_window.cpp: the program's GLFW host,
// fonts and theme), driven with the display's fake input through xdotool and the real X
// clipboard through xclip, its text and cursors read back after each step, and screenshots in
// the dark and light palettes kept in build/test/screenshots for a person to look at.
#include "app/slatewise_run.h"
#include "support/run_tool.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

using qm::test::Click;
using qm::test::Key;
using qm::test::MouseButton;
using qm::test::MoveTo;
using qm::test::RunTool;
using qm::test::SlatewiseRun;
using qm::test::Type;
using qm::test::WaitFor;

extern char** environ;

namespace {

struct EditorState {
    std::vector<unsigned long long> cursors; // anchor line, column, caret line, column, ...
    float scrollX = 0, scrollY = 0;
    float originX = 0, originY = 0, textStart = 0, cell = 0, lineHeight = 0;
    float numbersLeft = 0, numbersRight = 0, miniMapLeft = 0, top = 0, miniMapRow = 0;
    std::string text;
};

class EditorWindowRun : public qm::test::SlatewiseProgramTest {
protected:
    std::filesystem::path StateFile() const { return home.Root() / "editor-state.txt"; }

    void Launch(std::vector<std::string> options)
    {
        options.insert(options.begin(), StateFile().string());
        run = std::make_unique<SlatewiseRun>(home.Root(), options, std::vector<std::pair<std::string, std::string>> {},
            std::vector<std::string> {}, qm::test::CommandChannel::Off, QM_EDITOR_WINDOW);
        window = x.WaitForWindow("Script editor");
        ASSERT_NE(window, 0u) << run->StandardError();
        ASSERT_TRUE(run->WaitForFrames(3)) << run->StandardError();
        RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
        ASSERT_TRUE(WaitFor([&] { return !State().text.empty() || std::filesystem::exists(StateFile()); }));
    }

    EditorState State() const
    {
        EditorState state;
        std::istringstream in(qm::test::ReadText(StateFile()));
        std::string word;
        std::string line;
        std::getline(in, line);
        std::istringstream cursors(line);
        cursors >> word;
        for (unsigned long long n; cursors >> n;)
            state.cursors.push_back(n);
        in >> word >> state.scrollX >> state.scrollY;
        in >> word >> state.originX >> state.originY >> state.textStart >> state.cell >> state.lineHeight >> state.numbersLeft
            >> state.numbersRight >> state.miniMapLeft >> state.top >> state.miniMapRow;
        std::getline(in, line);
        std::getline(in, line);
        std::stringstream rest;
        rest << in.rdbuf();
        state.text = rest.str();
        return state;
    }

    // Waits until the editor holds `text`; what it holds then.
    std::string WaitForText(std::string const& text)
    {
        std::string now;
        WaitFor([&] { return (now = State().text) == text || run->Exited(); });
        return now;
    }

    // The middle of the cell of (line, column) in window pixels, with the view as it is now.
    std::pair<int, int> Cell(uint64_t line, uint64_t column) const
    {
        EditorState s = State();
        return { int(s.originX + s.textStart + (float(column) + 0.5f) * s.cell), int(s.originY + (float(line) + 0.5f) * s.lineHeight) };
    }

    void ClickCell(uint64_t line, uint64_t column)
    {
        auto [cx, cy] = Cell(line, column);
        Click(*run, window, cx, cy);
    }

    // A key of the display's own held while `inside` runs.
    void Holding(std::string const& key, std::function<void()> const& inside)
    {
        long long before = run->InputEvents();
        RunTool({ "xdotool", "keydown", key });
        EXPECT_TRUE(run->WaitForInputEvents(before + 1));
        inside();
        before = run->InputEvents();
        RunTool({ "xdotool", "keyup", key });
        EXPECT_TRUE(run->WaitForInputEvents(before + 1));
    }

    std::unique_ptr<SlatewiseRun> run;
    Window window = 0;
};

// xclip serving the clipboard with a text until it is ended (it owns the selection meanwhile).
class ClipboardOwner {
public:
    explicit ClipboardOwner(std::filesystem::path const& file)
    {
        std::vector<std::string> argv = { "xclip", "-quiet", "-selection", "clipboard", "-i", file.string() };
        std::vector<char*> pointers;
        for (auto& a : argv)
            pointers.push_back(a.data());
        pointers.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid, "xclip", &actions, nullptr, pointers.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // It owns the selection once xclip -o reads the text back.
        std::string text = qm::test::ReadText(file);
        WaitFor([&] { return RunTool({ "xclip", "-selection", "clipboard", "-o" }).output == text; });
    }
    ~ClipboardOwner()
    {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }

private:
    pid_t pid = -1;
};

}

TEST_F(EditorWindowRun, TypingAFunctionWithBracketsIndentsAndLineKeys)
{
    ASSERT_TRUE(qm::test::AddWelshKey(home.Root()));
    Launch({ "dark" });
    MoveTo(*run, window, 400, 300);
    Type(*run, "local function croeso");
    Key(*run, "parenleft");
    EXPECT_EQ(WaitForText("local function croeso()"), "local function croeso()");
    // A closer typed straight after its opener steps over it; after other typing, the caret
    // steps over it with the arrow key.
    Type(*run, "\xC5\xB5");
    Key(*run, "Right");
    EXPECT_EQ(WaitForText("local function croeso(\xC5\xB5)"), "local function croeso(\xC5\xB5)");
    EXPECT_EQ(State().cursors, (std::vector<unsigned long long> { 0, 24, 0, 24 }));
    Key(*run, "Return");
    Key(*run, "Tab");
    Type(*run, "return ");
    Key(*run, "quotedbl");
    Type(*run, "Bore da");
    Key(*run, "End");
    Key(*run, "Return");
    EXPECT_EQ(WaitForText("local function croeso(\xC5\xB5)\n\treturn \"Bore da\"\n\t"), "local function croeso(\xC5\xB5)\n\treturn \"Bore da\"\n\t");
    Key(*run, "shift+Tab");
    Type(*run, "end");
    std::string const function = "local function croeso(\xC5\xB5)\n\treturn \"Bore da\"\nend";
    EXPECT_EQ(WaitForText(function), function);

    // Alt+Up moves the last line up, and Alt+Down back.
    Key(*run, "alt+Up");
    EXPECT_EQ(WaitForText("local function croeso(\xC5\xB5)\nend\n\treturn \"Bore da\""), "local function croeso(\xC5\xB5)\nend\n\treturn \"Bore da\"");
    Key(*run, "alt+Down");
    EXPECT_EQ(WaitForText(function), function);
    // The comment key, twice.
    Key(*run, "ctrl+slash");
    EXPECT_EQ(WaitForText("local function croeso(\xC5\xB5)\n\treturn \"Bore da\"\n-- end"), "local function croeso(\xC5\xB5)\n\treturn \"Bore da\"\n-- end");
    Key(*run, "ctrl+slash");
    EXPECT_EQ(WaitForText(function), function);
    // Shift+arrows select: "end" backwards from its end.
    Key(*run, "End");
    for (int i = 0; i < 3; ++i)
        Key(*run, "shift+Left");
    EXPECT_TRUE(WaitFor([&] { return State().cursors == std::vector<unsigned long long> { 2, 3, 2, 0 }; }));
    // Tab with a selection indents the line; Shift+Tab takes it back.
    Key(*run, "Tab");
    EXPECT_EQ(WaitForText("local function croeso(\xC5\xB5)\n\treturn \"Bore da\"\n\tend"), "local function croeso(\xC5\xB5)\n\treturn \"Bore da\"\n\tend");
    Key(*run, "shift+Tab");
    EXPECT_EQ(WaitForText(function), function);
    // Undo goes back one step at a time.
    Key(*run, "ctrl+z");
    EXPECT_EQ(WaitForText(function.substr(0, function.size() - 3) + "\tend"), function.substr(0, function.size() - 3) + "\tend");
}

TEST_F(EditorWindowRun, TheRealClipboardBothWays)
{
    std::ofstream(home.Root() / "text.lua", std::ios::binary) << "print(1)\n";
    Launch({ "light", "text=" + (home.Root() / "text.lua").string() });
    MoveTo(*run, window, 400, 300);
    std::ofstream(home.Root() / "clip.txt", std::ios::binary) << "local face = \"\xF0\x9F\x98\x80\"\n";
    {
        ClipboardOwner owner(home.Root() / "clip.txt");
        Key(*run, "ctrl+v");
        // The emoji is kept whole in the text, however it is drawn.
        EXPECT_EQ(WaitForText("local face = \"\xF0\x9F\x98\x80\"\nprint(1)\n"), "local face = \"\xF0\x9F\x98\x80\"\nprint(1)\n");
    }
    // Ctrl+C with no selection copies the caret's line; another program reads it.
    Key(*run, "Up");
    Key(*run, "ctrl+c");
    std::string copied;
    EXPECT_TRUE(WaitFor([&] { return (copied = RunTool({ "xclip", "-selection", "clipboard", "-o" }).output) == "local face = \"\xF0\x9F\x98\x80\"\n"; }))
        << copied;
}

TEST_F(EditorWindowRun, MouseSelectionsCursorsGutterMinimapAndMiddleButton)
{
    std::string text;
    for (int i = 0; i < 300; ++i)
        text += "local value_" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    std::ofstream(home.Root() / "long.lua", std::ios::binary) << text;
    Launch({ "dark", "minimap", "text=" + (home.Root() / "long.lua").string() });

    // A drag selects from where the button went down to where it came up.
    auto [x0, y0] = Cell(1, 6);
    auto [x1, y1] = Cell(2, 11);
    MoveTo(*run, window, x0, y0);
    MouseButton(*run, 1, true);
    MoveTo(*run, window, (x0 + x1) / 2, (y0 + y1) / 2);
    MoveTo(*run, window, x1, y1);
    MouseButton(*run, 1, false);
    EXPECT_TRUE(WaitFor([&] { return State().cursors == std::vector<unsigned long long> { 1, 6, 2, 11 }; }));

    // Ctrl+click adds a second cursor; typing goes to both.
    ClickCell(4, 0);
    Holding("ctrl", [&] { ClickCell(5, 0); });
    EXPECT_TRUE(WaitFor([&] { return State().cursors == std::vector<unsigned long long> { 4, 0, 4, 0, 5, 0, 5, 0 }; }));
    Type(*run, "x");
    EXPECT_TRUE(WaitFor([&] { return State().text.find("xlocal value_4 = 4\nxlocal value_5 = 5\n") != std::string::npos; }));
    Key(*run, "Escape");
    EXPECT_TRUE(WaitFor([&] { return State().cursors.size() == 4; }));

    // A click on a line number selects the line.
    EditorState s = State();
    Click(*run, window, int((s.numbersLeft + s.numbersRight) / 2), int(s.originY + 7.5f * s.lineHeight));
    EXPECT_TRUE(WaitFor([&] { return State().cursors == std::vector<unsigned long long> { 7, 0, 8, 0 }; }));

    // A click low on the minimap, outside the rows in view, scrolls its line to the middle.
    s = State();
    ASSERT_EQ(s.scrollY, 0.0f);
    Click(*run, window, int(s.miniMapLeft + 10), int(s.top + 150 * s.miniMapRow));
    EXPECT_TRUE(WaitFor([&] { return State().scrollY > 100 * s.lineHeight; })) << State().scrollY;

    // A middle-button drag upward pans the text down.
    s = State();
    MoveTo(*run, window, 400, 300);
    MouseButton(*run, 2, true);
    for (int y = 280; y >= 200; y -= 20)
        MoveTo(*run, window, 400, y);
    MouseButton(*run, 2, false);
    EXPECT_TRUE(WaitFor([&] { return State().scrollY > s.scrollY; })) << State().scrollY << " from " << s.scrollY;
    qm::test::Picture picture;
    EXPECT_TRUE(qm::test::CaptureWindow(window, "editor-scrolled-dark", picture.width, picture.height, picture.rgb));
}

TEST_F(EditorWindowRun, ScreenshotsInBothPalettes)
{
    std::string const script = "-- Greets each pupil\nlocal function greet(names)\n\tfor i, name in ipairs(names) do\n"
                               "\t\tprint(\"Bore da, \" .. name)\n\tend\nend\n\ngreet({ \"Ann\", \"Ifan\" })\n";
    std::ofstream(home.Root() / "greet.lua", std::ios::binary) << script;
    for (std::string palette : { "dark", "light" }) {
        SCOPED_TRACE(palette);
        Launch({ palette, "minimap", "text=" + (home.Root() / "greet.lua").string(), "squiggle=3:2:3:7:unknown global 'print'",
            "marker=2:breakpoint" });
        // The caret just after the "(" of greet's call: its pair is drawn.
        ClickCell(7, 6);
        EXPECT_TRUE(WaitFor([&] { return State().cursors == std::vector<unsigned long long> { 7, 6, 7, 6 }; }));
        MoveTo(*run, window, 600, 500);
        qm::test::Picture picture;
        ASSERT_TRUE(qm::test::CaptureWindow(window, "editor-" + palette, picture.width, picture.height, picture.rgb));
        // The background is the palette's: dark grey or white, at the text area's right.
        EditorState s = State();
        auto pixel = [&](int px, int py) {
            size_t at = (size_t(py) * size_t(picture.width) + size_t(px)) * 3;
            return std::array<int, 3> { picture.rgb[at], picture.rgb[at + 1], picture.rgb[at + 2] };
        };
        auto background = pixel(int(s.miniMapLeft) - 40, int(s.originY + 12.5f * s.lineHeight));
        if (palette == "dark")
            EXPECT_EQ(background, (std::array<int, 3> { 0x1E, 0x1E, 0x1E }));
        else
            EXPECT_EQ(background, (std::array<int, 3> { 255, 255, 255 }));
        // The squiggle's red wave under "print".
        bool red = false;
        for (int py = int(s.originY + 3.8f * s.lineHeight); py < int(s.originY + 4 * s.lineHeight) && !red; ++py)
            for (int px = Cell(3, 8).first; px < Cell(3, 13).first && !red; ++px) {
                auto p = pixel(px, py);
                red = p[0] > 180 && p[1] < 100 && p[2] < 100;
            }
        EXPECT_TRUE(red);
        run.reset();
    }
}
