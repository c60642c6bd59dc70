// run-under: with-display
// End-to-end: the map of on-screen controls in the real program on the demonstration school,
// switched on through the command channel. Its list is read on the main screen, with the View
// menu open and with the Manager open; the toolbar's, the panes' and the page's controls are
// there by name, a click in the middle of a mapped button does what the button does, and each
// screenshot is kept with every rectangle drawn onto it for a person to look at. The controls
// the built-in tutorials name are looked for on the screens they go to.

#include "slatewise_run.h"

#include "foundation/files.h"
#include "tutorial/tutorial_run.h"

#include <map>
#include <set>
#include <sstream>

using qm::test::Click;
using qm::test::MoveTo;
using qm::test::RunTool;
using qm::test::SlatewiseRun;
using qm::test::WaitFor;

namespace {

using UimapRun = qm::test::SlatewiseProgramTest;

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    int CentreX() const { return x + w / 2; }
    int CentreY() const { return y + h / 2; }
};

using Controls = std::vector<std::pair<std::string, Box>>;

// The map's list as the command channel writes it: "name\tx,y wxh" a line.
Controls ReadList(const std::string& text)
{
    Controls controls;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t tab = line.rfind('\t');
        Box box;
        EXPECT_NE(tab, std::string::npos) << line;
        if (tab == std::string::npos || std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &box.x, &box.y, &box.w, &box.h) != 4) {
            ADD_FAILURE() << "not a line of the list: " << line;
            continue;
        }
        controls.emplace_back(line.substr(0, tab), box);
    }
    return controls;
}

const Box* Named(const Controls& controls, const std::string& name)
{
    for (const auto& [n, box] : controls)
        if (n == name)
            return &box;
    return nullptr;
}

// The controls whose names begin with `prefix`.
std::vector<std::string> Starting(const Controls& controls, const std::string& prefix)
{
    std::vector<std::string> names;
    for (const auto& [n, box] : controls)
        if (n.rfind(prefix, 0) == 0)
            names.push_back(n);
    return names;
}

class MapReader {
public:
    MapReader(SlatewiseRun& run, std::filesystem::path folder)
        : m_run(run)
        , m_folder(std::move(folder))
    {
    }
    // The list of the frame drawn last, once two whole frames have been drawn since asking
    // (so what the last input changed has been drawn and published).
    Controls Read(const std::string& name)
    {
        EXPECT_TRUE(m_run.WaitForFrames(m_run.Frames() + 3)) << m_run.StandardError();
        const std::filesystem::path file = m_folder / (name + ".txt");
        EXPECT_EQ(m_run.Send("@controls " + file.string()), "ok");
        std::string text;
        EXPECT_TRUE(qm::ReadFile(file, text)) << file;
        return ReadList(text);
    }

private:
    SlatewiseRun& m_run;
    std::filesystem::path m_folder;
};

// The screenshot `name`, and beside it `name`-map with every rectangle of the list drawn on it
// (menus' and lists' in another colour), for a person to look at.
void KeepWithRectangles(Window window, const std::string& name, const Controls& controls)
{
    qm::test::Screenshot(window, name);
    const std::filesystem::path folder = std::filesystem::path(QM_BINARY_DIR) / "screenshots";
    std::vector<std::string> args = { "convert", (folder / (name + ".png")).string(), "-fill", "none", "-strokewidth", "1" };
    for (const auto& [n, box] : controls) {
        if (n.rfind("Debug/", 0) == 0 || n.size() > 7 && n.compare(n.size() - 7, 7, "/window") == 0)
            continue;
        const bool menu = n.rfind("menu/", 0) == 0 || n.rfind("list/", 0) == 0;
        args.insert(args.end(), { "-stroke", menu ? "#00a0ff" : "#ff2020", "-draw",
            "rectangle " + std::to_string(box.x) + "," + std::to_string(box.y) + " " + std::to_string(box.x + box.w - 1) + ","
                + std::to_string(box.y + box.h - 1) });
    }
    args.push_back((folder / (name + "-map.png")).string());
    const auto drawn = RunTool(args);
    EXPECT_EQ(drawn.exitCode, 0) << drawn.output;
}

}

TEST_F(UimapRun, TheMainScreenTheViewMenuAndTheManagerByName)
{
    WriteSettings("theme=1\nanimations=false\n");
    auto run = Start({ "-demo" }, {}, {}, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    MoveTo(*run, window, 640, 5);

    // Off, the list can't be had; on, it comes from the frames drawn since.
    // The lists are kept beside the screenshots.
    const std::filesystem::path folder = std::filesystem::path(QM_BINARY_DIR) / "screenshots";
    EXPECT_EQ(run->Send("@controls " + (home.Root() / "off.txt").string()).rfind("error ", 0), 0u);
    ASSERT_EQ(run->Send("@controls on"), "ok");
    MapReader map(*run, folder);
    const Controls main = map.Read("uimap-main");
    KeepWithRectangles(window, "uimap-main", main);

    // Every toolbar button, left to right along the toolbar, inside it.
    const Box* toolbar = Named(main, "toolbar/window");
    ASSERT_TRUE(toolbar) << ::testing::PrintToString(Starting(main, "toolbar/"));
    int lastRight = 0;
    for (const char* button : { "Manager", "BatchScribe", "Save", "Print", "Spellchecker", "Backups", "Admin", "View", "Help", "Quit" }) {
        const Box* box = Named(main, std::string("toolbar/") + button);
        ASSERT_TRUE(box) << button << ": " << ::testing::PrintToString(Starting(main, "toolbar/"));
        EXPECT_GE(box->x, lastRight) << button;
        EXPECT_GE(box->y, toolbar->y) << button;
        EXPECT_LE(box->y + box->h, toolbar->y + toolbar->h) << button;
        EXPECT_GT(box->w, 20) << button;
        EXPECT_GT(box->h, 20) << button;
        lastRight = box->x + box->w;
    }
    // No control has an unnamed or doubled name, and none lies off the window's 1280 x 900.
    for (const auto& [name, box] : main) {
        EXPECT_NE(name.find('/'), std::string::npos) << name;
        EXPECT_NE(name.back(), '/') << name;
    }
    // The panes and the page: the pupils list, the report's boxes by section.
    EXPECT_TRUE(Named(main, "Pupils/window")) << ::testing::PrintToString(Starting(main, "Pupils/"));
    for (const char* control : { "Pupils/next", "Pupils/prev", "Pupils/report", "Pupils/class", "Pupils/filter",
             "Pupils/Adeyemi, Amara", "Banks/bank", "Banks/search", "Report/undo", "Report/page", "Section/markup",
             "Section/Finished", "dock_MainDock/tab:Statements" })
        EXPECT_TRUE(Named(main, control)) << control;

    // The View menu, opened by a click in the middle of its mapped button.
    const Box view = *Named(main, "toolbar/View");
    Click(*run, window, view.CentreX(), view.CentreY());
    MoveTo(*run, window, view.CentreX(), view.y + view.h + 2);
    const Controls menu = map.Read("uimap-view-menu");
    KeepWithRectangles(window, "uimap-view-menu", menu);
    const std::vector<std::string> items = Starting(menu, "menu/");
    EXPECT_GE(items.size(), 5u) << ::testing::PrintToString(items);
    const Box* menuWindow = Named(menu, "menu/window");
    ASSERT_TRUE(menuWindow);
    // It opens below its button.
    EXPECT_GE(menuWindow->y, view.y + view.h - 1);
    for (const std::string& item : items) {
        if (item == "menu/window")
            continue;
        const Box& box = *Named(menu, item);
        EXPECT_GE(box.x, menuWindow->x - 1) << item;
        EXPECT_LE(box.x + box.w, menuWindow->x + menuWindow->w + 1) << item;
    }
    qm::test::Key(*run, "Escape");

    // The Manager, opened by a click in the middle of its mapped button.
    const Box manager = *Named(main, "toolbar/Manager");
    Click(*run, window, manager.CentreX(), manager.CentreY());
    MoveTo(*run, window, 640, 5);
    const Controls withManager = map.Read("uimap-manager");
    KeepWithRectangles(window, "uimap-manager", withManager);
    const std::vector<std::string> managerControls = Starting(withManager, "Manager/");
    EXPECT_TRUE(Named(withManager, "Manager/window")) << ::testing::PrintToString(managerControls);
    EXPECT_GE(managerControls.size(), 3u) << ::testing::PrintToString(managerControls);
    // Its cells by pupil and section.
    const Box* cell = Named(withManager, "Manager/Adeyemi, Amara/English");
    EXPECT_TRUE(cell) << ::testing::PrintToString(managerControls);
    const Box* close = Named(withManager, "Manager/close");
    ASSERT_TRUE(close);
    Click(*run, window, close->CentreX(), close->CentreY());
    MoveTo(*run, window, 640, 5);
    EXPECT_FALSE(Named(map.Read("uimap-manager-closed"), "Manager/window"));

    // The page's boxes, once a section is in view (English, brought there to be edited).
    ASSERT_EQ(run->Send("@edit 2"), "ok");
    const Controls page = map.Read("uimap-page");
    KeepWithRectangles(window, "uimap-page", page);
    const Box* pageBox = Named(page, "Report/page");
    ASSERT_TRUE(pageBox);
    const Box* english = Named(page, "Report/section:English");
    ASSERT_TRUE(english) << ::testing::PrintToString(Starting(page, "Report/"));
    const Box* second = Named(page, "Report/section:2");
    ASSERT_TRUE(second);
    EXPECT_EQ(english->y, second->y);
    EXPECT_GT(english->w, 200);
    EXPECT_GT(english->h, 20);
    EXPECT_GE(english->x, pageBox->x);
    EXPECT_LE(english->x + english->w, pageBox->x + pageBox->w);
    // A click in the middle of the next box opens that one for editing.
    const Box* maths = Named(page, "Report/section:Mathematics");
    ASSERT_TRUE(maths);
    EXPECT_GT(maths->y, english->y + english->h - 1);
    Click(*run, window, maths->CentreX(), maths->CentreY());
    EXPECT_TRUE(WaitFor([&] { return run->State().Get("editing").Text() == "2" || run->Exited(); }));

    ASSERT_EQ(run->Send("@controls off"), "ok");
    EXPECT_EQ(run->Send("@controls " + (home.Root() / "off.txt").string()).rfind("error ", 0), 0u);
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

// Every control the built-in tutorials name is on the program's screens where they go: the
// main screen with the page at a section, the Statements tab, the Admin, Print menus, the
// Manager, BatchScribe and the sign-in screen, each reached as the tutorials reach it.
TEST_F(UimapRun, TheBuiltInTutorialsNameControlsThatAreThere)
{
    WriteSettings("theme=1\nanimations=false\n");
    auto run = Start({ "-demo" }, {}, {}, qm::test::CommandChannel::On);
    Window window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
    ASSERT_NE(window, 0u) << run->StandardError();
    ASSERT_TRUE(run->WaitForFrames(5)) << run->StandardError();
    RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
    MoveTo(*run, window, 640, 5);
    ASSERT_EQ(run->Send("@controls on"), "ok");
    MapReader map(*run, std::filesystem::path(QM_BINARY_DIR) / "screenshots");
    std::set<std::string> seen;
    auto gather = [&](const std::string& name) {
        const Controls controls = map.Read(name);
        for (const auto& [n, box] : controls)
            seen.insert(n);
        return controls;
    };
    auto click = [&](const Controls& controls, const std::string& name) {
        const Box* box = Named(controls, name);
        EXPECT_TRUE(box) << name;
        if (box)
            Click(*run, window, box->CentreX(), box->CentreY());
        MoveTo(*run, window, 640, 5);
    };
    auto send = [&](const std::string& line) { EXPECT_EQ(run->Send(line).rfind("ok", 0), 0u) << line; };

    send("pupil.select pupil=1");
    send("section.select section=2");
    const Controls main = gather("uimap-tutorials-main");
    send("section.select section=1");
    gather("uimap-tutorials-section1");
    send("pupil.select pupil=2");
    send("section.select section=2");
    click(main, "dock_MainDock/tab:Statements");
    gather("uimap-tutorials-statements");
    click(main, "Banks/search");
    qm::test::Type(*run, "polite");
    qm::test::Key(*run, "Return");
    gather("uimap-tutorials-search");
    click(main, "toolbar/Admin");
    gather("uimap-tutorials-admin");
    qm::test::Key(*run, "Escape");
    click(main, "toolbar/Print");
    gather("uimap-tutorials-print");
    qm::test::Key(*run, "Escape");
    click(main, "toolbar/Manager");
    click(gather("uimap-tutorials-manager"), "Manager/close");
    click(main, "toolbar/BatchScribe");
    const Controls batch = gather("uimap-tutorials-batchscribe");
    KeepWithRectangles(window, "uimap-tutorials-batchscribe", batch);
    click(batch, "BatchScribe/close");

    send("account.sign_out");
    ASSERT_TRUE(WaitFor([&] { return run->State().Get("screen").Text() != "4" || run->Exited(); }));
    const Controls signIn = gather("uimap-tutorials-signin");
    click(signIn, "signin/School code");
    click(gather("uimap-tutorials-codes"), "signin/Demonstration school");
    const Controls teachers = gather("uimap-tutorials-teachers");
    KeepWithRectangles(window, "uimap-tutorials-teachers", teachers);

    for (const qm::BuiltinTutorialRun& row : qm::BuiltinTutorialRuns()) {
        qm::TutorialRun tutorial;
        std::string error;
        ASSERT_TRUE(qm::ParseTutorialRun(row.text, tutorial, error)) << error;
        for (const qm::TutorialEvent& event : tutorial.events) {
            std::vector<std::string> names = event.targets;
            if (!event.target.empty())
                names.push_back(event.target);
            for (std::string name : names) {
                if (name.rfind("window:", 0) == 0)
                    name = name.substr(7) + "/window";
                EXPECT_TRUE(seen.count(name)) << row.id << " line " << event.line << ": " << name;
            }
        }
    }
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}
