// The plugin API on the script host alone: what plugin.menu, plugin.command and plugin.panel
// register (names, titles, default help, settings, results), what a reload and an unload take
// away, a name another plug-in owns, and the `ui` table through a recording PluginUi: its
// calls, its arguments, its use outside a draw, and a draw that is too slow.

#include "script/plugin_api.h"

#include "commands/registry.h"
#include "script/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qm::script::Engine;
using qm::script::PluginManifest;

// Records every call; a button whose label is in `clicks` reads as clicked.
struct RecordingUi final : qm::script::PluginUi {
    // One line for each call, in call order: a word for the function, then its arguments. Tests
    // compare the whole list, so order counts too.
    std::vector<std::string> calls;
    std::vector<std::string> clicks;
    void Text(const std::string& text) override { calls.push_back("text " + text); }
    void Heading(const std::string& text) override { calls.push_back("heading " + text); }
    // The call is recorded whether or not the button reads as clicked.
    bool Button(const std::string& label) override
    {
        calls.push_back("button " + label);
        return std::find(clicks.begin(), clicks.end(), label) != clicks.end();
    }
    // The value is recorded and left as it was, and false is returned, as in the other editing
    // controls below. The script therefore gets back what it passed in, after the API's own
    // conversions.
    bool Checkbox(const std::string& label, bool& value) override
    {
        calls.push_back("checkbox " + label + (value ? " on" : " off"));
        return false;
    }
    // whole only changes the recorded word. %g drops trailing zeros, so a range of 10 to 200 reads
    // "10 200" while a value of 40.9 keeps its fraction.
    bool Slider(const std::string& label, double& value, double minimum, double maximum, bool whole) override
    {
        char buffer[96];
        std::snprintf(buffer, sizeof buffer, "%s %s %g %g %g", whole ? "slider_int" : "slider", label.c_str(), value,
            minimum, maximum);
        calls.push_back(buffer);
        return false;
    }
    // The brackets make an empty text visible, as in "input Name []".
    bool Input(const std::string& label, std::string& text) override
    {
        calls.push_back("input " + label + " [" + text + "]");
        return false;
    }
    // The index is recorded as the API hands it over, counted from 0 and -1 for no choice, while
    // the scripts count from 1.
    bool Choice(const std::string& label, std::int32_t& index, const std::vector<std::string>& choices) override
    {
        std::string line = "choice " + label + " " + std::to_string(index);
        for (const std::string& choice : choices)
            line += " " + choice;
        calls.push_back(line);
        return false;
    }
    void Separator() override { calls.push_back("separator"); }
    void SameLine() override { calls.push_back("same_line"); }
};

// GoogleTest builds a new fixture for each test, so plug-ins and commands never carry over from
// one test to another.
class PluginApi : public ::testing::Test {
protected:
    // Declared before engine, which takes its address. Members are destroyed in reverse order, so
    // the registry outlives the engine.
    qm::cmd::Registry registry;
    Engine engine { &registry, "report" };
    std::vector<std::string> printed;

    PluginApi()
    {
        engine.native = false;
        engine.print = [this](const std::string& line) { printed.push_back(line); };
        // 64 MiB; the cast comes before the shift so that it is done in size_t.
        engine.memoryCap = size_t(64) << 20;
        // Called once the fields above are set, so that whatever it builds can go by them.
        engine.Reset();
    }

    // Loads from a string, and the folder is only a path in the manifest. Without a name the
    // plug-in is named after its id. A false result leaves its reason in the plug-in's record,
    // where Error reads it.
    bool Load(const std::string& id, const std::string& source, const std::string& name = "")
    {
        PluginManifest manifest;
        manifest.id = id;
        manifest.name = name.empty() ? id : name;
        manifest.folder = "/plugins/" + id;
        return engine.LoadPlugin(manifest, source);
    }

    // Mostly used in failure messages, so a missing record gives a text instead of a null
    // dereference.
    std::string Error(const std::string& id)
    {
        const qm::script::LoadedPlugin* plugin = engine.FindPlugin(id);
        return plugin ? plugin->error : "(no record)";
    }

    // Runs through the registry and not the engine, so the registry's own checks of the settings
    // are part of what is tested.
    qm::cmd::Result Run(const std::string& name, qm::cmd::SettingMap settings = {})
    {
        return registry.Run(name, settings);
    }

    // One draw of the plug-in's first panel.
    std::vector<std::string> Draw(const std::string& id, std::vector<std::string> clicks = {}, size_t panel = 0)
    {
        // A new recorder for each draw, so the returned calls belong to that draw alone. The
        // script's own variables do last from one draw to the next.
        RecordingUi ui;
        ui.clicks = std::move(clicks);
        EXPECT_TRUE(engine.DrawPanel(id, panel, &ui)) << engine.FindPlugin(id)->panels[panel].error;
        return ui.calls;
    }
};

TEST_F(PluginApi, MenuItemsAndCommandsAreNamedAfterThePluginAndTheItem)
{
    // The command name is "plugin.", the id with its dash turned into an underscore, and the label
    // as a lower-case word: "my-plugin" and "Say hello" give plugin.my_plugin_say_hello. A label
    // of marks alone leaves no word, so "item" takes its place.
    ASSERT_TRUE(Load("my-plugin",
        "plugin.menu{ label = 'Say hello', run = function() return 'Hello.' end }\n"
        "plugin.menu{ label = '!?!', help = 'Only marks.', run = function() end }\n"
        "plugin.command{ name = 'Finish long', run = function() return 42 end }\n"
        "plugin.command{ name = 'tidy', title = 'Tidy up', help = 'Tidies.', run = function() return 'Done.' end }\n",
        "My plugin"))
        << Error("my-plugin");
    // Where the script gives no title, the title is the word made from the name, so "Finish long"
    // shows as "finish_long". Where it gives no help, the help is the plug-in's name and the
    // title. Only a returned string becomes the message.
    struct Expected {
        const char* name;
        const char* title;
        const char* help;
        const char* message;
    } expected[] = {
        { "plugin.my_plugin_say_hello", "Say hello", "My plugin: Say hello.", "Hello." },
        { "plugin.my_plugin_item", "!?!", "Only marks.", "" },
        { "plugin.my_plugin_finish_long", "finish_long", "My plugin: finish_long.", "" }, // a number: no message
        { "plugin.my_plugin_tidy", "Tidy up", "Tidies.", "Done." },
    };
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const qm::cmd::Command* command = registry.Find(e.name);
        // ASSERT, because the lines below dereference the command.
        ASSERT_NE(command, nullptr);
        EXPECT_EQ(command->title, e.title);
        EXPECT_EQ(command->help, e.help);
        EXPECT_TRUE(command->recordable);
        EXPECT_FALSE(command->opensWindow);
        const qm::cmd::Result result = Run(e.name);
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.message, e.message);
    }
    const qm::script::LoadedPlugin* plugin = engine.FindPlugin("my-plugin");
    // Only the plugin.menu calls make menu items, but all four calls make commands, so the two
    // lists differ in size.
    ASSERT_EQ(plugin->menuItems.size(), 2u);
    EXPECT_EQ(plugin->menuItems[0].command, "plugin.my_plugin_say_hello");
    EXPECT_EQ(plugin->menuItems[1].help, "Only marks.");
    EXPECT_EQ(plugin->commands.size(), 4u);
}

TEST_F(PluginApi, ACommandsSettingsAreReadInOrderAndReachItsFunction)
{
    // The list mixes good entries with odd ones. The 5 in seventh place ends the reading, so
    // "after" is never registered and six settings remain. The function sorts its keys because
    // pairs promises no order.
    ASSERT_TRUE(Load("p",
        "plugin.command{ name = 'go', settings = {\n"
        "  { name = 'words', type = 'int', help = 'Fewest words.', default = 40, min = 1, max = 1000 },\n"
        "  { name = 'ratio', type = 'number', min = '0.5' },\n"
        "  { name = 'quiet', type = 'bool', default = true },\n"
        "  { name = 'level', type = 'choice', choices = { 'low', 'high', 3, {}, 'never' }, required = 1 },\n"
        "  { name = 'shout', type = 'Int' },\n"
        "  { name = 'note' },\n"
        "  5,\n"
        "  { name = 'after' } },\n"
        "  run = function(s)\n"
        "    local keys = {}\n"
        "    for k, v in pairs(s) do table.insert(keys, k .. '=' .. tostring(v) .. ':' .. type(v)) end\n"
        "    table.sort(keys)\n"
        "    return table.concat(keys, ' ')\n"
        "  end }\n"))
        << Error("p");
    const qm::cmd::Command* command = registry.Find("plugin.p_go");
    ASSERT_NE(command, nullptr);
    ASSERT_EQ(command->params.size(), 6u) << "the settings stop at the first item that isn't a table";
    const qm::cmd::Param& words = command->params[0];
    EXPECT_EQ(words.kind, qm::cmd::kWholeNumber);
    EXPECT_EQ(words.description, "Fewest words.");
    // Defaults are kept as text, whatever type the script wrote: 40 becomes "40" and true becomes
    // "true".
    EXPECT_EQ(words.defaultValue, "40");
    EXPECT_EQ(words.minimum, 1);
    EXPECT_EQ(words.maximum, 1000);
    EXPECT_EQ(command->params[1].kind, qm::cmd::kNumber);
    // The script gave this minimum as the string '0.5', and it is read as a number.
    EXPECT_EQ(command->params[1].minimum, 0.5);
    EXPECT_EQ(command->params[1].maximum, qm::cmd::kNoMaximum);
    EXPECT_EQ(command->params[2].kind, qm::cmd::kTrueFalse);
    EXPECT_EQ(command->params[2].defaultValue, "true");
    EXPECT_EQ(command->params[3].kind, qm::cmd::kChoice);
    // The script wrote required = 1, and that counts as true.
    EXPECT_TRUE(command->params[3].required);
    // The number 3 is taken as "3". The empty table ends the list, so "never" isn't read.
    EXPECT_EQ(command->params[3].choices, (std::vector<std::string> { "low", "high", "3" }));
    EXPECT_EQ(command->params[4].kind, qm::cmd::kText) << "type names match exactly";
    EXPECT_EQ(command->params[4].minimum, qm::cmd::kNoMinimum);
    EXPECT_EQ(command->params[5].kind, qm::cmd::kText);

    // Values go in as text and reach the function in the type of their setting. Those left out
    // take their default, as words and quiet do here; note has none, so its key is missing from
    // the table.
    qm::cmd::Result result = Run("plugin.p_go", { { "level", "high" }, { "ratio", "2.5" } });
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "level=high:string quiet=true:boolean ratio=2.5:number words=40:number");
    // Given values replace the defaults, and ratio, which has no default, is now the missing key.
    result = Run("plugin.p_go", { { "level", "low" }, { "words", "7" }, { "quiet", "false" }, { "note", "hi" } });
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "level=low:string note=hi:string quiet=false:boolean words=7:number");
    // The registry checks before the function runs.
    EXPECT_FALSE(Run("plugin.p_go", { { "level", "middle" } }).ok);
    // Fails because level is required.
    EXPECT_FALSE(Run("plugin.p_go", {}).ok);
    // Fails because 0 is below the minimum of 1 for words; level is valid here, so it can't be the
    // cause.
    EXPECT_FALSE(Run("plugin.p_go", { { "level", "low" }, { "words", "0" } }).ok);
}

TEST_F(PluginApi, MistakesInMainLuauFailTheLoadAndAddNothing)
{
    // Each source is loaded under the same id, so every case after the first also replaces the
    // record of a failed load.
    struct Case {
        const char* source;
        const char* error; // contained in the load's error
    } cases[] = {
        { "plugin.menu{ run = function() end }", "plugin: \"label\" is needed" },
        { "plugin.menu{ label = 'x' }", "plugin: \"run\" must be a function" },
        { "plugin.menu('x')", "invalid argument #1 to 'menu' (table expected, got string)" },
        { "plugin.panel{ draw = function() end }", "plugin: \"title\" is needed" },
        { "plugin.panel{ title = 3 }", "plugin: \"draw\" must be a function" },
        { "plugin.command{ run = function() end }", "plugin: \"name\" is needed" },
        { "plugin.command{ name = 'a', settings = { { type = 'int' } }, run = function() end }",
            "plugin: \"name\" is needed" },
        { "plugin.command()", "missing argument #1 to 'command' (table expected)" },
        { "plugin.menu{ label = 'a', run = function() end } error('late')", "late" },
        { "ui.text('x')", "" }, // ui isn't a global
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_FALSE(Load("bad", c.source));
        EXPECT_NE(Error("bad").find(c.error), std::string::npos) << Error("bad");
        // The record survives a failed load, which is how the error can be read, but it must list
        // no menu items.
        EXPECT_TRUE(engine.FindPlugin("bad")->menuItems.empty());
        // This is the name a menu item or command "a" would get. In the "late" case the menu call
        // is accepted before the error is raised, so the failure has to leave nothing of it
        // behind.
        EXPECT_EQ(registry.Find("plugin.bad_a"), nullptr);
    }
}

TEST_F(PluginApi, TheRegisteringFunctionsOnlyWorkWhileLoading)
{
    // The saved table outlives the load, so each menu item can call a registering function when it
    // is run later. The call itself must refuse; hiding the global wouldn't be enough.
    ASSERT_TRUE(Load("late",
        "local saved = plugin\n"
        "plugin.menu{ label = 'Add more', run = function() saved.menu{ label = 'More', run = function() end } end }\n"
        "plugin.menu{ label = 'Panel', run = function() saved.panel{ title = 'P', draw = function() end } end }\n"
        "plugin.menu{ label = 'On', run = function() saved.on('change', function() end) end }\n"))
        << Error("late");
    const std::pair<const char*, const char*> cases[] = {
        { "plugin.late_add_more", "plugin.menu only works while the plugin's main.luau is loading." },
        { "plugin.late_panel", "plugin.panel only works while the plugin's main.luau is loading." },
        { "plugin.late_on", "plugin.on only works while the plugin's main.luau is loading." },
    };
    for (const auto& [name, error] : cases) {
        const qm::cmd::Result result = Run(name);
        EXPECT_FALSE(result.ok);
        // Searched for and not compared whole, so the message may carry more than this text, such
        // as a script position.
        EXPECT_NE(result.message.find(error), std::string::npos) << result.message;
    }
    EXPECT_TRUE(engine.FindPlugin("late")->loaded) << "a failing item leaves its plug-in loaded";
    EXPECT_EQ(registry.Find("plugin.late_more"), nullptr);
}

TEST_F(PluginApi, ReloadingStartsAfreshAndUnloadingTakesEverythingAway)
{
    // The first version registers a command, an event handler and a panel, and the second only a
    // menu item, so anything left over from the first shows in the checks that follow.
    ASSERT_TRUE(Load("tidy", "plugin.menu{ label = 'One', run = function() end }\n"
                             "plugin.on('change', function() end)\n"
                             "plugin.panel{ title = 'P', draw = function(ui) end }\n"));
    EXPECT_NE(registry.Find("plugin.tidy_one"), nullptr);
    ASSERT_TRUE(Load("tidy", "plugin.menu{ label = 'Two', run = function() end }\n"));
    EXPECT_EQ(registry.Find("plugin.tidy_one"), nullptr) << "a reload starts from nothing";
    EXPECT_NE(registry.Find("plugin.tidy_two"), nullptr);
    // Handlers covers the whole engine, and it must be empty because no other plug-in is loaded in
    // this test.
    EXPECT_TRUE(engine.Handlers().empty());
    EXPECT_TRUE(engine.FindPlugin("tidy")->panels.empty());
    // A reload that fails adds nothing and keeps nothing of before.
    EXPECT_FALSE(Load("tidy", "plugin.menu{ label = 'Three', run = function() end }\nerror('no')"));
    EXPECT_EQ(registry.Find("plugin.tidy_two"), nullptr);
    EXPECT_EQ(registry.Find("plugin.tidy_three"), nullptr);
    // A failed reload must not block a later good one. This also puts a command in place for the
    // unload to remove.
    ASSERT_TRUE(Load("tidy", "plugin.menu{ label = 'Two', run = function() end }\n"));
    engine.UnloadPlugin("tidy");
    EXPECT_EQ(registry.Find("plugin.tidy_two"), nullptr);
    // Unloading drops the record as well, unlike a failed load, which keeps it for its error.
    EXPECT_EQ(engine.FindPlugin("tidy"), nullptr);
}

TEST_F(PluginApi, ANameAnotherPluginOwnsIsRefused)
{
    ASSERT_TRUE(Load("class-progress", "plugin.menu{ label = 'Go', run = function() return 'first' end }\n",
        "Class progress"));
    // "class_progress" gives the same word: its Go would take the first plug-in's command, and
    // unloading it would take the command away from both.
    EXPECT_FALSE(Load("class_progress", "plugin.menu{ label = 'Go', run = function() return 'second' end }\n"));
    // The message gives the owner's name and its id, since the two ids differ only in a dash and
    // an underscore.
    EXPECT_NE(Error("class_progress").find("plugin: the command plugin.class_progress_go belongs to the plugin Class "
                                           "progress (class-progress)"),
        std::string::npos)
        << Error("class_progress");
    // The refused plug-in still has a record to unload. Doing so must not remove the command of
    // the first plug-in, which the next line runs.
    engine.UnloadPlugin("class_progress");
    EXPECT_EQ(Run("plugin.class_progress_go").message, "first");
    // Within one plug-in the later of two items with one word wins.
    ASSERT_TRUE(Load("twice", "plugin.menu{ label = 'Go', run = function() return 'menu' end }\n"
                              "plugin.command{ name = 'go', run = function() return 'command' end }\n"));
    // "Go" and "go" both become plugin.twice_go, and the later registration answers.
    EXPECT_EQ(Run("plugin.twice_go").message, "command");
    // Both items stay in the plug-in's list even though they share one registered name.
    EXPECT_EQ(engine.FindPlugin("twice")->commands.size(), 2u);
}

TEST_F(PluginApi, APanelDrawsThroughItsUi)
{
    // The variables sit outside draw, so they keep their values between frames, as a real panel
    // would need. The arguments include odd ones on purpose: a nil text, a number given as a
    // string, a fraction for a whole-number slider, and lists of choices with other types in them.
    ASSERT_TRUE(Load("p",
        "local clicks, on, level, name, pick = 0, false, 40.9, nil, 2\n"
        "plugin.panel{ title = 'Panel', draw = function(ui)\n"
        "  ui.heading('Head##1')\n"
        "  ui.text(nil) ui.text(true) ui.text('100% sure') ui.text(0.1) ui.text(12)\n"
        "  if ui.button('Click') then clicks += 1 end\n"
        "  ui.same_line() ui.text(clicks)\n"
        "  on = ui.checkbox('On', on)\n"
        "  local whole = ui.slider_int('Words', level, 10, 200)\n"
        "  ui.text(whole)\n"
        "  ui.text(ui.slider('Share', '0.25', 0, 1))\n"
        "  name = ui.input('Name', name)\n"
        "  ui.text(ui.choice('Pick', pick, { 'a', 'b', 7, false, 'z' }))\n"
        "  ui.text(ui.choice('None', 0, { 'a', 'b' }))\n"
        "  ui.separator()\n"
        "end }\n"));
    // The slider is handed 40.9 as it is, and the script gets 40 back, cut and not rounded. Pick 2
    // goes to the interface as index 1 and returns as 2; pick 0 goes as -1 and returns as 0. The
    // list of choices stops at false, so "z" is missing, while the number 7 is taken as text. A
    // nil input becomes an empty text.
    const std::vector<std::string> expected = { "heading Head##1", "text nil", "text true", "text 100% sure",
        "text 0.1", "text 12", "button Click", "same_line", "text 0", "checkbox On off",
        "slider_int Words 40.9 10 200", "text 40", "slider Share 0.25 0 1", "text 0.25", "input Name []",
        "choice Pick 1 a b 7", "text 2", "choice None -1 a b", "text 0", "separator" };
    EXPECT_EQ(Draw("p"), expected);
    std::vector<std::string> clicked = Draw("p", { "Click" });
    // Entry 8 is the text after same_line. The script adds the click before it writes the count,
    // so the new number shows in the same draw.
    EXPECT_EQ(clicked[8], "text 1");
}

TEST_F(PluginApi, UiOutsideADrawAndWrongArguments)
{
    // Panel A stores its ui table in kept for the three menu items. Panels B to E each make one
    // call with a wrong argument.
    ASSERT_TRUE(Load("p",
        "local kept\n"
        "plugin.panel{ title = 'A', draw = function(ui) kept = ui end }\n"
        "plugin.panel{ title = 'B', draw = function(ui) ui.heading({}) end }\n"
        "plugin.panel{ title = 'C', draw = function(ui) ui.choice('c', 1, 'abc') end }\n"
        "plugin.panel{ title = 'D', draw = function(ui) ui.input('i', 5) end }\n"
        "plugin.panel{ title = 'E', draw = function(ui) ui.slider('s', 'lots', 0, 1) end }\n"
        "plugin.menu{ label = 'Later', run = function() kept.button('x') end }\n"
        "plugin.menu{ label = 'Check', run = function() kept.choice('c', 1, 'abc') end }\n"
        "plugin.menu{ label = 'Write', run = function() kept.text = 1 end }\n"));
    // This draw has to come first: until panel A is drawn, kept is nil and the menu items would
    // fail for another reason.
    Draw("p");
    qm::cmd::Result result = Run("plugin.p_later");
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.message.find("ui is only for drawing a plugin's panel."), std::string::npos) << result.message;
    // This call is wrong twice, outside a draw and with a string for the list, and the argument
    // error is the one reported.
    result = Run("plugin.p_check");
    EXPECT_NE(result.message.find("invalid argument #3 to 'choice' (table expected, got string)"), std::string::npos)
        << "arguments are checked first: " << result.message;
    EXPECT_FALSE(Run("plugin.p_write").ok) << "the ui table is read-only";
    // The first number is the panel's index counted from 0, so 1 to 4 are panels B to E.
    const std::pair<size_t, const char*> panels[] = {
        { 1, "invalid argument #1 to 'heading' (string expected, got table)" },
        { 2, "invalid argument #3 to 'choice' (table expected, got string)" },
        { 3, "invalid argument #2 to 'input' (string expected, got number)" },
        { 4, "invalid argument #2 to 'slider' (number expected, got string)" },
    };
    for (const auto& [index, error] : panels) {
        RecordingUi ui;
        EXPECT_FALSE(engine.DrawPanel("p", index, &ui));
        // The error is kept with the panel and not with the plug-in, so each index has its own and
        // one stopped panel doesn't stop the next.
        const std::string& stored = engine.FindPlugin("p")->panels[index].error;
        EXPECT_NE(stored.find(error), std::string::npos) << stored;
        // A stopped panel isn't drawn until its error is cleared.
        EXPECT_FALSE(engine.DrawPanel("p", index, &ui));
    }
}

TEST_F(PluginApi, APanelThatLoopsOrIsSlowEveryFrameStops)
{
    // The two panels meet different limits. The first never returns and hits the limit on a single
    // run; the second waits 0.06 seconds, far below that limit, and is stopped only for being slow
    // many times in a row.
    ASSERT_TRUE(Load("slow",
        "plugin.panel{ title = 'Loop', draw = function(ui) while true do end end }\n"
        "plugin.panel{ title = 'Slow', draw = function(ui)\n"
        "  local t = os.clock() while os.clock() - t < 0.06 do end\n"
        "end }\n"));
    RecordingUi ui;
    EXPECT_FALSE(engine.DrawPanel("slow", 0, &ui));
    EXPECT_NE(engine.FindPlugin("slow")->panels[0].error.find("The script took longer than 0.5 seconds, so it was stopped."),
        std::string::npos)
        << engine.FindPlugin("slow")->panels[0].error;
    // Only the panel is stopped; the plug-in stays loaded, so its second panel can still be drawn
    // below.
    EXPECT_TRUE(engine.FindPlugin("slow")->loaded);
    // Just over the frame budget each time: it runs until a run of slow frames, then stops.
    for (std::int32_t frame = 1; frame < qm::script::kSlowPanelFrames; ++frame)
        ASSERT_TRUE(engine.DrawPanel("slow", 1, &ui)) << frame;
    // This is draw number kSlowPanelFrames, the first to fail. With a limit of 3, the loop would
    // draw frames 1 and 2 and this line would be the third.
    EXPECT_FALSE(engine.DrawPanel("slow", 1, &ui));
    EXPECT_NE(engine.FindPlugin("slow")->panels[1].error.find("frames in a row"), std::string::npos);
}

}
