// run-under: with-display
// End-to-end on the demonstration school: Manage plugins from View > Plugins; "Add the example"
// makes Class progress, whose panel shows the class's progress and whose menu item runs from
// View > Plugins; "Edit main.luau" puts it in the script console, where a change and F5 load it
// again; a broken plug-in says why it didn't load; off and on again survive a restart;
// "Open the folder" goes to the desktop; "New plugin..." makes one from the template.

#include "script/plugin_folders.h"
#include "slatewise_run.h"
#include "support/recording_opener.h"
#include "support/run_tool.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using qm::test::Click;
using qm::test::CommandChannel;
using qm::test::Key;
using qm::test::MoveTo;
using qm::test::ReadText;
using qm::test::RunTool;
using qm::test::Screenshot;
using qm::test::SlatewiseRun;
using qm::test::WaitFor;

namespace fs = std::filesystem;

namespace {

// Tests here drive the real program through mouse, keys and its command channel, and judge it by
// the state it reports and the files it leaves. Controls are found by name in a listing the
// program writes, so no window position is fixed. The screenshots aren't compared with anything.
class PluginsRun : public qm::test::SlatewiseProgramTest {
protected:
    void SetUp() override
    {
        SlatewiseProgramTest::SetUp();
        data = home.Root() / "data";
        plugins = data / "Settings" / "plugins";
        // Made before the first start, so that a test can put plug-ins in it for the program to
        // find.
        fs::create_directories(plugins);
    }

    // Writes the settings file afresh on each call, so anything an earlier run saved there is
    // lost; a restart that must keep it has to call Start itself. The checks are EXPECTs, because
    // a gtest ASSERT can't be used in a function that returns a value, so the caller must ASSERT
    // that `window` isn't 0 before going on.
    std::unique_ptr<SlatewiseRun> StartDemo(Window& window, const char* theme = "1")
    {
        // With QM_DATA_DIR the Settings folder is inside it.
        WriteDataSettings(std::string("theme=") + theme + "\nanimations=false\n" + extraSettings);
        auto run = Start({ "-demo" }, { { "QM_DATA_DIR", data.string() } }, {}, CommandChannel::On);
        window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
        EXPECT_NE(window, 0u) << run->StandardError();
        EXPECT_TRUE(run->WaitForFrames(5)) << run->StandardError();
        // xdotool's typing further down names no window and goes to whichever has the focus;
        // --sync waits until this one really has it.
        RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
        EXPECT_EQ(run->Send("@controls on"), "ok");
        return run;
    }

    fs::path DataSettings() const { return data / "Settings" / "settings.ini"; }
    void WriteDataSettings(const std::string& text)
    {
        fs::create_directories(DataSettings().parent_path());
        // Replaces the whole file. The temporary stream closes at the end of the statement, so the
        // text is written out before the program is started.
        std::ofstream(DataSettings(), std::ios::binary) << text;
    }

    // Asks for the state anew on each call, so it suits a WaitFor, but two calls in a row may see
    // different moments.
    static std::string Text(SlatewiseRun& run, const char* member) { return run.State().Get(member).Text(); }

    // The loaded plug-in `id` as the state tells it; null when the engine has none.
    static qm::json::Value Plugin(SlatewiseRun& run, const std::string& id)
    {
        // Held in a variable because the loop walks items inside it; with the call chained in the
        // for, the state could be destroyed before the first pass.
        const qm::json::Value state = run.State();
        for (const qm::json::Value& plugin : state.Get("plugins").items)
            if (plugin.Get("id").Text() == id)
                return plugin;
        return qm::json::Value();
    }
    // While a wait runs the plug-in may not be there yet, so this counts on Get and Text accepting
    // the null value that Plugin then returns.
    static bool Loaded(SlatewiseRun& run, const std::string& id) { return Plugin(run, id).Get("loaded").Text() == "true"; }

    // The centre of the control `name` as the last frame drew it.
    bool ItemPlace(SlatewiseRun& run, const std::string& name, int& x, int& y)
    {
        // WaitForFrames takes a total, not a number of further frames, hence the current count
        // plus 3. The extra frames let the result of the last click or move be drawn before the
        // places are asked for.
        EXPECT_TRUE(run.WaitForFrames(run.Frames() + 3)) << run.StandardError();
        const fs::path file = home.Root() / "controls.txt";
        if (run.Send("@controls " + file.string()) != "ok")
            return false;
        std::istringstream lines(ReadText(file));
        std::string line;
        while (std::getline(lines, line)) {
            // The last tab parts the name from the place. The name must match in full, so
            // "menu/Plugins" doesn't find a longer name that starts the same way, and a line whose
            // four numbers can't be read is passed over.
            const size_t tab = line.rfind('\t');
            int left = 0, top = 0, width = 0, height = 0;
            if (tab == std::string::npos || line.substr(0, tab) != name ||
                std::sscanf(line.c_str() + tab + 1, "%d,%d %dx%d", &left, &top, &width, &height) != 4)
                continue;
            // For "100,40 80x20" this gives x = 100 + 40 = 140 and y = 40 + 10 = 50.
            x = left + width / 2;
            y = top + height / 2;
            return true;
        }
        // Kept so that the caller's failure message can show which controls were there instead.
        lastControls = ReadText(file);
        return false;
    }

    // Records the failure itself, with the listing, and returns false; the caller's ASSERT_TRUE is
    // what stops the test.
    [[nodiscard]] bool ClickControl(SlatewiseRun& run, Window window, const std::string& name)
    {
        int x = 0, y = 0;
        if (!ItemPlace(run, name, x, y)) {
            ADD_FAILURE() << name << " isn't drawn:\n" << lastControls;
            return false;
        }
        Click(run, window, x, y);
        return true;
    }

    // View > Plugins > `label`.
    void ChoosePluginsItem(SlatewiseRun& run, Window window, const std::string& label, const char* shot = nullptr)
    {
        // A failed ASSERT leaves only this function, not the test, so callers must check
        // HasFatalFailure afterwards.
        ASSERT_TRUE(ClickControl(run, window, "toolbar/View"));
        int x = 0, y = 0;
        ASSERT_TRUE(ItemPlace(run, "menu/Plugins", x, y)) << lastControls;
        // Resting the pointer on Plugins brings up its submenu; the next ItemPlace waits for
        // frames, so the submenu's items are in the listing it reads.
        MoveTo(run, window, x, y);
        ASSERT_TRUE(ItemPlace(run, "menu/" + label, x, y)) << label << "\n" << lastControls;
        MoveTo(run, window, x, y);
        // Taken before the click, while the menu is still up.
        if (shot)
            Screenshot(window, shot);
        Click(run, window, x, y);
    }

    static std::vector<std::string> Items(SlatewiseRun& run, const char* member)
    {
        std::vector<std::string> items;
        const qm::json::Value state = run.State();
        for (const qm::json::Value& item : state.Get(member).items)
            items.push_back(item.Text());
        return items;
    }
    static std::vector<std::string> Of(SlatewiseRun& run, const std::string& id, const char* member)
    {
        std::vector<std::string> items;
        const qm::json::Value plugin = Plugin(run, id);
        for (const qm::json::Value& item : plugin.Get(member).items)
            items.push_back(item.Text());
        return items;
    }
    // Compares only the end of each line, so a test needn't know what comes first, such as the
    // number in front of " sections marked finished.".
    static bool HasLine(SlatewiseRun& run, const std::string& end)
    {
        for (const std::string& line : Items(run, "scriptOutput"))
            if (line.size() >= end.size() && line.compare(line.size() - end.size(), end.size(), end) == 0)
                return true;
        return false;
    }
    static std::string Console(SlatewiseRun& run, const char* member)
    {
        return run.State().Get("console").Get(member).Text();
    }

    void OpenManage(SlatewiseRun& run, Window window)
    {
        ChoosePluginsItem(run, window, "Manage plugins...");
        // Without this, a menu that failed to open would be followed by a full wait for a window
        // that can't come.
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_TRUE(WaitFor([&] { return Text(run, "pluginsOpen") == "true"; }));
    }

    // Handed to the program as QM_DATA_DIR; the settings file and the plug-ins both lie under its
    // Settings folder.
    fs::path data;
    fs::path plugins;
    // Further settings lines for StartDemo to append, each with its own line end; set it before
    // the call.
    std::string extraSettings;
    // The listing from the last ItemPlace that searched and didn't find its control.
    std::string lastControls;
};

}

// Starts with an empty plug-ins folder, so whatever is loaded later came from the button.
TEST_F(PluginsRun, TheExampleIsAddedShowsTheClassAndItsItemsRun)
{
    Window window = 0;
    auto run = StartDemo(window);
    ASSERT_NE(window, 0u);
    ChoosePluginsItem(*run, window, "Manage plugins...", "plugins-menu");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(WaitFor([&] { return Text(*run, "pluginsOpen") == "true"; }));
    // Moves the pointer to the corner so that it isn't resting on a control in the picture.
    MoveTo(*run, window, 5, 5);
    Screenshot(window, "plugins-empty");

    ASSERT_TRUE(ClickControl(*run, window, "Manage plugins/Add the example"));
    ASSERT_FALSE(HasFatalFailure());
    // The click returns before the plug-in is loaded, so this is polled. The checks after it read
    // once, and count on the messages being in place by then.
    ASSERT_TRUE(WaitFor([&] { return Loaded(*run, "class-progress"); }));
    EXPECT_EQ(Text(*run, "pluginsMessage"), "Added Class progress: its panel is open, and View > Plugins has its menu item.");
    EXPECT_EQ(Text(*run, "status"), "Class progress loaded.");
    // Here a panel reads as id/title, while the plug-in's own list below gives the title and
    // whether it's open.
    EXPECT_EQ(Text(*run, "pluginPanels"), "class-progress/Class progress");
    EXPECT_EQ(Of(*run, "class-progress", "panels"), std::vector<std::string> { "Class progress (open)" });
    MoveTo(*run, window, 5, 5);
    Screenshot(window, "plugins-example");
    // A second time: refused, nothing reloaded.
    ASSERT_TRUE(ClickControl(*run, window, "Manage plugins/Add the example"));
    ASSERT_TRUE(WaitFor([&] { return Text(*run, "pluginsMessage") == "There's already a plugin called class-progress."; }));
    ASSERT_TRUE(ClickControl(*run, window, "Manage plugins/Close"));
    ASSERT_TRUE(WaitFor([&] { return Text(*run, "pluginsOpen") == "false"; }));

    // Its panel, a tab beside the report: the class's progress, and its buttons work.
    ASSERT_TRUE(ClickControl(*run, window, "dock_MainDock/tab:Class progress"));
    ASSERT_FALSE(HasFatalFailure());
    int x = 0, y = 0;
    // Shows that the panel is drawn before its picture is taken; the place itself isn't used.
    ASSERT_TRUE(ItemPlace(*run, "Class progress/Count again", x, y)) << lastControls;
    MoveTo(*run, window, 5, 5);
    const auto shot = Screenshot(window, "plugins-panel");
    (void)shot;
    ASSERT_TRUE(ClickControl(*run, window, "Class progress/Finish sections with 40 words or more"));
    ASSERT_TRUE(WaitFor([&] { return HasLine(*run, " sections marked finished."); }));

    // Its menu item, from View > Plugins: goes to the next unfinished section and says where.
    ChoosePluginsItem(*run, window, "Next unfinished section", "plugins-menu-items");
    ASSERT_FALSE(HasFatalFailure());
    const std::string status = WaitForStatus(*run, "Amara: ");
    // rfind from position 0 can match only at the front, so 0 means that the status starts with
    // this text.
    EXPECT_EQ(status.rfind("Amara: ", 0), 0u) << status;
    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(PluginsRun, EditReloadABrokenOneAndTheFolder)
{
    std::string error;
    ASSERT_TRUE(qm::script::CreatePlugin(plugins, "class-progress", "Class progress", "Counts.",
        qm::script::ExampleMainLuau(), error));
    fs::create_directories(plugins / "broken");
    // The JSON breaks off after a comma with no closing brace, so it can't be parsed.
    std::ofstream(plugins / "broken" / "plugin.json") << "{ \"name\": \"Broken\", ";
    const fs::path record = home.Root() / "opened.txt";
    // Set up before the program starts, and it lives until the test ends, so both openings below
    // are recorded.
    qm::test::RecordingOpener opener(home.Root() / "opener", record);
    Window window = 0;
    auto run = StartDemo(window, "2");
    ASSERT_NE(window, 0u);
    OpenManage(*run, window);
    ASSERT_FALSE(HasFatalFailure());
    // Listed when the window opens, before anything is loaded: Broken first, in red.
    const std::vector<std::string> listed = Items(*run, "pluginList");
    // An ASSERT, because the next lines index both entries.
    ASSERT_EQ(listed.size(), 2u);
    // Only the fixed front is compared, not the parser's own wording. A plug-in without a fault is
    // listed by its bare id.
    EXPECT_EQ(listed[0].rfind("broken: plugin.json couldn't be read: ", 0), 0u) << listed[0];
    EXPECT_EQ(listed[1], "class-progress");
    // Selected without a click; Reload and Open the folder below act on it.
    EXPECT_EQ(Text(*run, "pluginsSelected"), "broken");
    MoveTo(*run, window, 5, 5);
    Screenshot(window, "plugins-broken-dark");

    // Reload loads the selected one; the broken one only says why.
    ASSERT_TRUE(ClickControl(*run, window, "Manage plugins/Reload"));
    // "broken: " is 8 characters, so substr(8) leaves the reason alone, and the status must give
    // the same reason as the list.
    EXPECT_EQ(WaitForStatus(*run, "broken: "), "broken: " + listed[0].substr(8));
    ASSERT_TRUE(ClickControl(*run, window, "Manage plugins/Open the folder"));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }));
    EXPECT_EQ(ReadText(record), "1\n" + (plugins / "broken").string() + "\n");

    // Edit main.luau opens the example in the script console; a line typed there and F5 save
    // it and load it again.
    ASSERT_TRUE(ClickControl(*run, window, "Manage plugins/Class progress"));
    // Reload and Edit act on the selected plug-in, so clicking before the selection has changed
    // would reach the broken one.
    ASSERT_TRUE(WaitFor([&] { return Text(*run, "pluginsSelected") == "class-progress"; }));
    ASSERT_TRUE(ClickControl(*run, window, "Manage plugins/Reload"));
    ASSERT_TRUE(WaitFor([&] { return Loaded(*run, "class-progress"); }));
    ASSERT_TRUE(ClickControl(*run, window, "Manage plugins/Edit main.luau"));
    ASSERT_TRUE(WaitFor([&] { return Console(*run, "open") == "true"; }));
    EXPECT_EQ(Console(*run, "path"), (plugins / "class-progress" / "main.luau").string());
    EXPECT_EQ(Console(*run, "text"), qm::script::ExampleMainLuau());
    ASSERT_TRUE(ClickControl(*run, window, "Manage plugins/Close"));
    int x = 0, y = 0;
    ASSERT_TRUE(ItemPlace(*run, "Script console - plugin class-progress/breakpoint 1", x, y)) << lastControls;
    Click(*run, window, x + 400, y);
    // To the end of the script and onto a new line, so that the typed text doesn't join existing
    // code; the check on the saved file looks for that line break.
    Key(*run, "ctrl+End");
    Key(*run, "Return");
    RunTool({ "xdotool", "type", "--delay", "60", "local added = 1" });
    ASSERT_TRUE(WaitFor([&] { return Console(*run, "changed") == "true"; }));
    Key(*run, "F5");
    // This wait comes before the one for Loaded because the plug-in was loaded before F5 too, so
    // Loaded alone wouldn't show that the key had done anything.
    ASSERT_TRUE(WaitFor([&] { return Console(*run, "changed") == "false"; })) << run->StandardError();
    ASSERT_TRUE(WaitFor([&] { return Loaded(*run, "class-progress"); }));
    EXPECT_NE(ReadText(plugins / "class-progress" / "main.luau").find("\nlocal added = 1"), std::string::npos);
    MoveTo(*run, window, 5, 5);
    Screenshot(window, "plugins-console-dark");

    // Help > Save the scripting reference...: the reference and commands.json where the dialog
    // says, and the reference handed to the desktop.
    const fs::path reference = home.Root() / "out" / "scripting-reference.md";
    fs::create_directories(reference.parent_path());
    // Given before the menu item is clicked, so that the answer is ready when the dialog asks.
    Answer({ reference.string() });
    // The record still holds the broken plug-in's folder from above; left there, the wait below
    // would end at once on the old file.
    fs::remove(record);
    ASSERT_TRUE(ClickControl(*run, window, "Script console - plugin class-progress/Help"));
    ASSERT_TRUE(ClickControl(*run, window, "menu/Save the scripting reference..."));
    ASSERT_TRUE(WaitFor([&] { return fs::exists(record); }));
    EXPECT_EQ(ReadText(record), "1\n" + reference.string() + "\n");
    EXPECT_EQ(ReadText(reference).rfind("# Slatewise scripting reference\n", 0), 0u);
    EXPECT_NE(ReadText(reference.parent_path() / "commands.json").find("\"name\":\"plugin_class_progress_finish_long\""),
        std::string::npos);

    // A change made outside, and Reload in Manage plugins: its new menu item is there.
    std::ofstream(plugins / "class-progress" / "main.luau", std::ios::app)
        << "\nplugin.menu{ label = 'Added', run = function() return 'added' end }\n";
    OpenManage(*run, window);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(ClickControl(*run, window, "Manage plugins/Reload"));
    // Waits for the new command, not for Loaded, which was already true. Its name comes from the
    // id class-progress, with the hyphen as an underscore, and the label Added.
    ASSERT_TRUE(WaitFor([&] {
        const std::vector<std::string> commands = Of(*run, "class-progress", "commands");
        return std::find(commands.begin(), commands.end(), "plugin.class_progress_added") != commands.end();
    })) << run->StandardError();

    EXPECT_EQ(Close(*run), 0) << run->StandardError();
}

TEST_F(PluginsRun, OffAndOnSurviveARestartAndANewOneComesFromTheTemplate)
{
    std::string error;
    ASSERT_TRUE(qm::script::CreatePlugin(plugins, "class-progress", "Class progress", "Counts.",
        qm::script::ExampleMainLuau(), error));
    // Names the panel in the same id/title form that the state uses for pluginPanels.
    extraSettings = "plugin_panels=class-progress/Class progress\n";
    {
        // The block ends the first run's objects before the second run starts on the same data
        // folder.
        Window window = 0;
        auto run = StartDemo(window);
        ASSERT_NE(window, 0u);
        OpenManage(*run, window);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(ClickControl(*run, window, "Manage plugins/Reload"));
        ASSERT_TRUE(WaitFor([&] { return Loaded(*run, "class-progress"); }));
        // The same control turns the plug-in off here and on again in the second run.
        ASSERT_TRUE(ClickControl(*run, window, "Manage plugins/on"));
        ASSERT_FALSE(HasFatalFailure());
        // A plug-in that is off is missing from the state's plug-ins altogether, not listed with
        // loaded as false.
        ASSERT_TRUE(WaitFor([&] { return Plugin(*run, "class-progress").kind == qm::json::KindNull; }));
        EXPECT_EQ(Text(*run, "pluginsOff"), "class-progress");
        MoveTo(*run, window, 5, 5);
        Screenshot(window, "plugins-off");
        EXPECT_EQ(Close(*run), 0) << run->StandardError();
    }
    // Read after Close, once the program has ended and its settings are written.
    EXPECT_NE(ReadText(DataSettings()).find("plugins_off=class-progress"), std::string::npos) << ReadText(DataSettings());
    extraSettings.clear();
    {
        // The settings file as the last run left it.
        Window window = 0;
        // Started directly, because StartDemo would overwrite the settings file and the
        // plugins_off line with it.
        auto run = Start({ "-demo" }, { { "QM_DATA_DIR", data.string() } }, {}, CommandChannel::On);
        window = x.WaitForWindow(qm::test::kDemoSignedInTitle);
        ASSERT_NE(window, 0u) << run->StandardError();
        ASSERT_TRUE(run->WaitForFrames(5));
        RunTool({ "xdotool", "windowfocus", "--sync", std::to_string(window) });
        EXPECT_EQ(run->Send("@controls on"), "ok");
        // Read before anything is clicked, so the value can only have come from the saved
        // settings.
        EXPECT_EQ(Text(*run, "pluginsOff"), "class-progress");
        OpenManage(*run, window);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_TRUE(ClickControl(*run, window, "Manage plugins/on"));
        // Turning it on is enough to load it; no Reload is clicked in this run.
        ASSERT_TRUE(WaitFor([&] { return Loaded(*run, "class-progress"); }));
        EXPECT_EQ(Text(*run, "pluginsOff"), "");
        EXPECT_EQ(Of(*run, "class-progress", "panels"), std::vector<std::string> { "Class progress (open)" });

        // New plugin...: the row, then Create with the name it suggests.
        ASSERT_TRUE(ClickControl(*run, window, "Manage plugins/New plugin..."));
        ASSERT_TRUE(ClickControl(*run, window, "Manage plugins/Create"));
        ASSERT_FALSE(HasFatalFailure());
        // The suggested name, My plugin, gives the id my-plugin. On failure the window's own
        // message is printed.
        ASSERT_TRUE(WaitFor([&] { return Loaded(*run, "my-plugin"); })) << Text(*run, "pluginsMessage");
        EXPECT_EQ(Text(*run, "pluginsMessage"),
            "Made My plugin: it's open in the script console. F5 there saves it and loads it again.");
        EXPECT_EQ(Text(*run, "pluginsSelected"), "my-plugin");
        EXPECT_EQ(Of(*run, "my-plugin", "panels"), std::vector<std::string> { "My plugin (open)" });
        // Polled separately, as the console may show the new script a little after the plug-in is
        // loaded.
        ASSERT_TRUE(WaitFor([&] { return Console(*run, "path") == (plugins / "my-plugin" / "main.luau").string(); }));
        // Entries are parted by "||", with the new panel after the one from the earlier run.
        EXPECT_EQ(Text(*run, "pluginPanels"), "class-progress/Class progress||my-plugin/My plugin");
        MoveTo(*run, window, 5, 5);
        Screenshot(window, "plugins-new");
        EXPECT_EQ(Close(*run), 0) << run->StandardError();
    }
}
