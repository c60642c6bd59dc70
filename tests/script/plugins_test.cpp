// Plug-ins in the program object: ReloadPlugin over a real plugins folder (the example, a
// broken one, one turned off, one whose folder went, one refused while a script is paused),
// the example's panel, menu item and command on the test class, its commands in the palette's
// registry, macros and AI tools and gone when it unloads, the panels' setting (restored,
// reopened, two of one title), panels drawn by the frame (a failing one in the log), and the
// scripting reference and command descriptors as QM_SCRIPT_REFERENCE writes them.

#include "app/section_fixture.h"
#include "app/test_host.h"
#include "foundation/files.h"
#include "foundation/json.h"
#include "mcp/server.h"
#include "script/checker.h"
#include "script/plugin_folders.h"
#include "script/plugins.h"
#include "support/mapped_click.h"
#include "support/run_tool.h"
#include "support/window_frames.h"
#include "support/scoped_env.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Takes the place of the real drawing so a panel's output can be compared as text: a heading is
// recorded as "# x", a button as "[x]", a slider as "<x>". Checkbox, Input, Choice and SameLine
// leave no record, so a panel that uses them shows nothing for it in calls.
struct RecordingUi final : qm::script::PluginUi {
    std::vector<std::string> calls;
    std::vector<std::string> clicks;
    void Text(const std::string& text) override { calls.push_back(text); }
    void Heading(const std::string& text) override { calls.push_back("# " + text); }
    bool Button(const std::string& label) override
    {
        calls.push_back("[" + label + "]");
        // A label in clicks counts as pressed every time a button with that label is drawn; it
        // isn't used up.
        return std::find(clicks.begin(), clicks.end(), label) != clicks.end();
    }
    bool Checkbox(const std::string&, bool&) override { return false; }
    // Returns false and leaves the value alone, so a panel drawn here keeps whatever setting it
    // had.
    bool Slider(const std::string& label, double&, double, double, bool) override
    {
        calls.push_back("<" + label + ">");
        return false;
    }
    bool Input(const std::string&, std::string&) override { return false; }
    bool Choice(const std::string&, std::int32_t&, const std::vector<std::string>&) override { return false; }
    void Separator() override { calls.push_back("---"); }
    void SameLine() override {}
};

// Gives each test a signed-in app with its own temporary home, an ImGui context and a fresh
// scripting engine. Tests put plug-ins under folder, then call ReloadPlugin, as writing the files
// loads nothing.
class Plugins : public qm::test::SignedInTest {
protected:
    qm::test::TempHome home;
    qm::test::ImGuiContextScope ui;
    fs::path folder;

    void SetUp() override
    {
        SignedInTest::SetUp();
        // Settings are saved inside the temporary home, where a test can read the file back.
        app.settingsPath = home.Root() / "settings.ini";
        ImGuiIO& io = ImGui::GetIO();
        // There's no window backend to set these, and ImGui's NewFrame needs a display size that
        // isn't negative and a time step above zero.
        io.DisplaySize = ImVec2(1000, 700);
        io.DeltaTime = 1.0f / 60;
        app.InitScripting();
        folder = qm::script::PluginsFolder();
    }

    // Makes the example's files and names its panel in plugin_panels, but doesn't load it. The
    // title given here must match the title the script gives its panel, or the panel stays closed
    // after loading.
    void AddExample()
    {
        std::string error;
        ASSERT_TRUE(qm::script::CreatePlugin(folder, "class-progress", "Class progress", "Counts.",
            qm::script::ExampleMainLuau(), error))
            << error;
        qm::AddPluginPanelEntry(app, "class-progress", "Class progress");
    }

    // Writes the files directly instead of through CreatePlugin, so a test can use a manifest or
    // script that is wrong on purpose.
    void Write(const std::string& id, const std::string& json, const std::string& main)
    {
        fs::create_directories(folder / id);
        ASSERT_TRUE(qm::WriteFileAtomic(folder / id / "plugin.json", json));
        ASSERT_TRUE(qm::WriteFileAtomic(folder / id / "main.luau", main));
    }

    // Null when the plug-in is turned off, gone, or refused for its manifest; one whose script
    // failed still has a record, with loaded false. Ask again after a reload rather than keeping
    // the pointer.
    const qm::script::LoadedPlugin* Record(const std::string& id) { return app.scriptEngine->FindPlugin(id); }

    // Draws the example's first panel into a RecordingUi, with no ImGui frame needed, and returns
    // what it drew. The plug-in must be loaded: the failure message reads its record without a
    // null check.
    std::vector<std::string> DrawExample(std::vector<std::string> clicks = {})
    {
        RecordingUi recording;
        recording.clicks = std::move(clicks);
        EXPECT_TRUE(app.scriptEngine->DrawPanel("class-progress", 0, &recording))
            << Record("class-progress")->panels[0].error;
        return recording.calls;
    }

    // EndFrame closes the frame without rendering, which is enough here. Posted work runs after
    // it, so whatever drawing has queued is carried out outside the frame.
    void Frame()
    {
        ImGui::NewFrame();
        app.DrawPluginPanels();
        ImGui::EndFrame();
        app.RunPosted();
    }

    // Builds a new server over the registry at each call, so the names show the commands
    // registered at that moment. A tool's name has underscores where the command's has dots.
    std::vector<std::string> Tools()
    {
        qm::mcp::Server server(app.registry, "Slatewise", "Slatewise", "1");
        server.accessLevel = qm::mcp::kAccessEdit;
        std::vector<std::string> names;
        for (const qm::json::Value& tool : server.ListTools().items)
            names.push_back(tool.Get("name").Text());
        return names;
    }
};

TEST_F(Plugins, TheTemplateAndTheExampleCheckClean)
{
    // The names come from the running engine, so the two texts are checked against what it really
    // offers. Findings are gathered into one string so that a failure prints them all at once.
    qm::script::CheckNames names = qm::script::MakeCheckNames(*app.scriptEngine);
    names.pluginMode = true;
    for (const std::string& text : { qm::script::ExampleMainLuau(), qm::script::NewPluginMainLuau("My plugin") }) {
        std::string found;
        for (const qm::script::Finding& finding : qm::script::CheckScript(text, names))
            found += std::to_string(finding.line) + ": " + finding.message + "\n";
        EXPECT_EQ(found, "");
    }
}

TEST_F(Plugins, TheExampleShowsTheClassAndItsItemsWork)
{
    AddExample();
    app.ReloadPlugin("class-progress");
    // The status uses the manifest's name, not the folder's.
    EXPECT_EQ(app.status, "Class progress loaded.");
    ASSERT_NE(Record("class-progress"), nullptr);
    ASSERT_TRUE(Record("class-progress")->loaded) << Record("class-progress")->error;
    ASSERT_EQ(app.pluginEntries.size(), 1u);
    EXPECT_TRUE(Record("class-progress")->panels.at(0).open) << "its panel was named in plugin_panels";

    // Five pupils: four sections each but Dan's two, so 18; made empty here.
    for (qm::PupilReport& report : app.openClass.reports)
        for (qm::Section& section : report.sections) {
            section.text.clear();
            section.state = qm::kNotStarted;
        }
    // The loop wrote straight into the reports instead of running commands, so the change event is
    // raised by hand to have the example count again.
    app.scriptEngine->RaiseEvent("change", {});
    std::vector<std::string> shown = DrawExample();
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown[0], "# 0% finished");
    EXPECT_EQ(shown[1], "0 of 18 sections finished, 0 started");
    EXPECT_EQ(shown[2], "0 words, 0 a pupil");

    // A change marks the counts stale; the next draw counts again.
    ImGui::NewFrame();
    app.RaiseScriptEvents();
    ImGui::EndFrame();
    // Commands count pupils and sections from 1, while SectionOf and currentPupil count from 0:
    // this is SectionOf(0, 0).
    ASSERT_TRUE(app.RunCommand("section.set_text", { { "pupil", "1" }, { "section", "1" }, { "text", "One two three." } }).ok);
    ASSERT_TRUE(app.RunCommand("section.finish", { { "pupil", "2" }, { "section", "1" } }).ok);
    ImGui::NewFrame();
    app.RaiseScriptEvents();
    ImGui::EndFrame();
    shown = DrawExample();
    // 1 of 18 is 5.6%, shown rounded to the nearest whole number.
    EXPECT_EQ(shown[0], "# 6% finished");
    // The first 29 characters end after "1 ", so the word that follows the number of started
    // sections isn't compared.
    EXPECT_EQ(shown[1].substr(0, 29), "1 of 18 sections finished, 1 ");
    // Three words over five pupils is 0.6, shown as 0: unlike the percentage, the average is
    // rounded down.
    EXPECT_EQ(shown[2], "3 words, 0 a pupil");

    // The menu item goes to the first section that isn't finished, from the selected pupil.
    app.currentPupil = 1;
    qm::cmd::Result result = app.RunCommand("plugin.class_progress_next_unfinished_section", {});
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "Bobby: Maths");
    EXPECT_EQ(app.currentSection, 1);
    // The command with settings marks long sections finished, as one undo step.
    result = app.RunCommand("plugin.class_progress_finish_long", { { "words", "3" } });
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "1 sections marked finished.");
    EXPECT_EQ(SectionOf(0, 0).state, qm::kFinished);
    // The step is named after the command's label here; the same work started from the panel's
    // button is named "Plugin: Class progress", as the end of this test checks.
    EXPECT_EQ(app.undo.done.back().name, "Plugin: Finish long sections");
    EXPECT_FALSE(app.RunCommand("plugin.class_progress_finish_long", { { "words", "0" } }).ok) << "below its minimum";
    // The panel's own button runs the same function.
    shown = DrawExample({ "Finish sections with 40 words or more" });
    EXPECT_NE(std::find(shown.begin(), shown.end(), "<Words>"), shown.end());
    ASSERT_FALSE(app.scriptOutput.empty());
    EXPECT_EQ(app.scriptOutput.back(), "0 sections marked finished.");
    std::string many;
    // 45 words, so this section passes the panel's limit of 40.
    for (int i = 0; i < 45; ++i)
        many += "word ";
    ASSERT_TRUE(app.RunCommand("section.set_text", { { "pupil", "3" }, { "section", "4" }, { "text", many } }).ok);
    DrawExample({ "Finish sections with 40 words or more" });
    EXPECT_EQ(app.scriptOutput.back(), "1 sections marked finished.");
    // Pupil 3, section 4 in the command's counting.
    EXPECT_EQ(SectionOf(2, 3).state, qm::kFinished);
    EXPECT_EQ(app.undo.done.back().name, "Plugin: Class progress");
}

TEST_F(Plugins, ItsCommandsAreEverywhereCommandsAreUntilItUnloads)
{
    AddExample();
    app.ReloadPlugin("class-progress");
    const qm::cmd::Command* command = app.registry.Find("plugin.class_progress_finish_long");
    ASSERT_NE(command, nullptr);
    EXPECT_TRUE(command->recordable) << "macros";
    std::vector<std::string> tools = Tools();
    EXPECT_NE(std::find(tools.begin(), tools.end(), "plugin_class_progress_finish_long"), tools.end());
    EXPECT_NE(std::find(tools.begin(), tools.end(), "plugin_class_progress_next_unfinished_section"), tools.end());
    // A script calls it like any command.
    const qm::script::RunResult run =
        app.scriptEngine->Run("print(report.plugin.class_progress_finish_long{ words = 60 })", "t", 30);
    // The same function is reached through report.plugin from a script that isn't a plug-in.
    EXPECT_TRUE(run.ok) << run.message;

    // Turned off: unloaded, and gone from everywhere; on again: back, its panel reopened.
    qm::SetPluginOff(app, "class-progress", true);
    EXPECT_EQ(app.settings.plugins_off, "class-progress");
    app.ReloadPlugin("class-progress");
    EXPECT_EQ(Record("class-progress"), nullptr);
    EXPECT_EQ(app.registry.Find("plugin.class_progress_finish_long"), nullptr);
    tools = Tools();
    EXPECT_EQ(std::find(tools.begin(), tools.end(), "plugin_class_progress_finish_long"), tools.end());
    qm::SetPluginOff(app, "class-progress", false);
    EXPECT_EQ(app.settings.plugins_off, "");
    app.ReloadPlugin("class-progress");
    ASSERT_NE(Record("class-progress"), nullptr);
    // The panel's piece in plugin_panels outlasts the time the plug-in was off, which is why it
    // opens again.
    EXPECT_TRUE(Record("class-progress")->panels.at(0).open);
    EXPECT_NE(app.registry.Find("plugin.class_progress_finish_long"), nullptr);

    // Its folder gone: unloaded, with the reason.
    fs::remove_all(folder / "class-progress");
    // Reloading is also how a deleted folder is noticed: the record, the commands and the listed
    // entry all go.
    app.ReloadPlugin("class-progress");
    EXPECT_EQ(app.status, "The plugin class-progress isn't in the plugins folder any more.");
    EXPECT_EQ(app.registry.Find("plugin.class_progress_finish_long"), nullptr);
    EXPECT_TRUE(app.pluginEntries.empty());
}

TEST_F(Plugins, WhatCantLoadSaysWhy)
{
    Write("broken", R"({"name": "Broken"})", "plugin.menu{ label = 'x' }\n");
    app.ReloadPlugin("broken");
    // The manifest was read, so the message has its name, "Broken", rather than the folder's. The
    // script itself then failed, because its menu item has no run function.
    EXPECT_EQ(app.status.rfind("Broken didn't load: ", 0), 0u) << app.status;
    EXPECT_NE(app.status.find("plugin: \"run\" must be a function"), std::string::npos) << app.status;
    ASSERT_FALSE(app.scriptOutput.empty());
    EXPECT_EQ(app.scriptOutput.back().rfind("Plugin Broken didn't load: ", 0), 0u);
    ASSERT_NE(Record("broken"), nullptr);
    // A script that fails while loading leaves a record behind; compare "listed" below, whose
    // manifest is refused and which gets none.
    EXPECT_FALSE(Record("broken")->loaded);

    Write("listed", "[1]", "");
    app.ReloadPlugin("listed");
    EXPECT_EQ(app.status, "listed: plugin.json couldn't be read: it isn't a JSON object.");
    EXPECT_EQ(Record("listed"), nullptr);

    // While a script is paused in the debugger nothing changes.
    Write("fine", "{}", "plugin.menu{ label = 'Go', run = function() end }\n");
    // Starts a two-line script that halts in the debugger; the next line makes sure of that, since
    // the refusal below depends on it.
    const qm::script::RunResult paused = app.scriptEngine->Debug("local a = 1\nprint(a)\n", "d", 30, true);
    ASSERT_TRUE(app.scriptEngine->Paused()) << paused.message;
    app.ReloadPlugin("fine");
    EXPECT_EQ(app.status, "A script is running: try again when it has finished.");
    EXPECT_EQ(Record("fine"), nullptr);
    // The debugged script has to be ended first; the same reload then goes through with nothing
    // else changed.
    app.scriptEngine->EndDebug();
    app.ReloadPlugin("fine");
    EXPECT_EQ(app.status, "fine loaded.");
}

TEST_F(Plugins, OpenPanelsAreRememberedAndAClosedOneCanBeReopened)
{
    // Neither piece opens anything: "gone" isn't loaded, and "twin" has no panel titled Other.
    app.settings.plugin_panels = "gone/Kept||twin/Other";
    Write("twin", "{}",
        "plugin.panel{ title = 'Same', draw = function(ui) ui.text('a') end }\n"
        "plugin.panel{ title = 'Same', draw = function(ui) ui.text('b') end }\n"
        "plugin.panel{ title = 'Odd/one, out', draw = function(ui) ui.text('c') end }\n");
    app.ReloadPlugin("twin");
    const qm::script::LoadedPlugin* twin = Record("twin");
    ASSERT_NE(twin, nullptr);
    ASSERT_EQ(twin->panels.size(), 3u);
    EXPECT_FALSE(twin->panels[0].open);
    EXPECT_FALSE(twin->panels[2].open);

    // Reopened from View > Plugins: open, and written down with its separators escaped; the
    // piece of a plug-in that isn't loaded stays.
    app.ReopenPluginPanel("twin", 2);
    EXPECT_TRUE(Record("twin")->panels[2].open);
    // The list is rewritten with the pieces of twin's open panels in place of its old ones, so
    // twin/Other goes. In the title the slash becomes %2F and the comma %2C.
    EXPECT_EQ(app.settings.plugin_panels, "gone/Kept||twin/Odd%2Fone%2C out");
    // Opens the second panel alone, but what is stored is twin/Same, which fits the first one as
    // well. That's why both are open after the reload.
    app.ReopenPluginPanel("twin", 1);
    app.ReloadPlugin("twin");
    EXPECT_TRUE(Record("twin")->panels[0].open) << "two panels of one title share one piece";
    EXPECT_TRUE(Record("twin")->panels[1].open);
    EXPECT_TRUE(Record("twin")->panels[2].open);
    std::string saved;
    // Reads the file itself, as the setting in memory would look right even if nothing had been
    // saved.
    ASSERT_TRUE(qm::ReadFile(app.settingsPath, saved));
    EXPECT_NE(saved.find("twin/Odd%2Fone%2C out"), std::string::npos) << "saved at once";
}

TEST_F(Plugins, TheFrameDrawsPanelsAndAFailingOneStops)
{
    Write("p", R"({"name": "Pan"})",
        "local n = 0\n"
        "plugin.panel{ title = 'Good', draw = function(ui) n += 1 ui.text('frame ' .. n) end }\n"
        "plugin.panel{ title = 'Bad', draw = function(ui) error('oops') end }\n");
    // Both panels have to be open, or the frame wouldn't call their draw functions.
    app.settings.plugin_panels = "p/Good||p/Bad";
    app.ReloadPlugin("p");
    Frame();
    // The second frame matters: Bad fails in the first and must be left alone in this one, while
    // Good goes on being drawn.
    Frame();
    const qm::script::LoadedPlugin* p = Record("p");
    EXPECT_EQ(p->panels[0].error, "");
    EXPECT_NE(p->panels[1].error.find("oops"), std::string::npos) << p->panels[1].error;
    // Counts the log lines that start with the manifest's name and the panel's title. A panel
    // called again after failing would give two.
    const size_t failures = std::count_if(app.scriptOutput.begin(), app.scriptOutput.end(),
        [](const std::string& line) { return line.rfind("Pan, Bad: ", 0) == 0; });
    EXPECT_EQ(failures, 1u) << "a stopped panel isn't called again";
}

TEST_F(Plugins, AStoppedPanelTriesAgainAndAClosedOneStaysClosed)
{
    Write("p", R"({"name": "Pan"})",
        "local fail = true\n"
        "plugin.panel{ title = 'Flaky', draw = function(ui)\n"
        "  if fail then fail = false error('once') end\n"
        "  ui.text('fine')\n"
        "end }\n");
    // The script's fail variable is set to false just before the error, and it outlives the call.
    // The first draw therefore fails and the next one works without a reload.
    app.settings.plugin_panels = "p/Flaky";
    app.ReloadPlugin("p");
    // Controls are recorded by name while this is on, which is how ClickMapped finds "Flaky/Try
    // again". It isn't tied to the fixture, so the test turns it off again at its end.
    qm::uimap::SetRecording(true);
    // Starts outside the window, so the first frame has nothing under the mouse.
    ImVec2 mouse(-100, -100);
    // Holds the mouse by reference, so when ClickMapped moves it the next frame is drawn with the
    // new position.
    auto frame = [&] {
        qm::test::DrawHeadlessFrame(ImVec2(1000, 700), mouse, [&] { app.DrawPluginPanels(); });
        app.RunPosted();
    };
    frame();
    ASSERT_NE(Record("p")->panels[0].error.find("once"), std::string::npos);
    std::string names;
    // Lists what was recorded, so a click that finds no control prints the names there were.
    for (const qm::uimap::Control& control : qm::uimap::Controls())
        names += control.name + "\n";
    EXPECT_TRUE(qm::test::ClickMapped("Flaky/Try again", mouse, frame)) << names;
    EXPECT_EQ(Record("p")->panels[0].error, "");
    EXPECT_TRUE(Record("p")->panels[0].open);
    // Its close button: closed, and remembered so.
    EXPECT_TRUE(qm::test::ClickMapped("Flaky/close", mouse, frame)) << names;
    EXPECT_FALSE(Record("p")->panels[0].open);
    // Closing takes the panel's piece out of the setting, and with no piece the reload below
    // leaves it closed.
    EXPECT_EQ(app.settings.plugin_panels, "");
    app.ReloadPlugin("p");
    EXPECT_FALSE(Record("p")->panels[0].open);
    qm::uimap::SetRecording(false);
}

TEST_F(Plugins, TheReferenceAndDescriptorsAreWrittenAtStart)
{
    // Loaded here on purpose: the second InitScripting makes a new engine, and the written
    // descriptors must not have this plug-in's commands.
    AddExample();
    app.ReloadPlugin("class-progress");
    // Neither folder exists yet, so the program has to make both.
    const fs::path out = home.Root() / "reference" / "deeper";
    {
        // Set for this block alone. InitScripting has to run inside it, because that is when the
        // variable is read and the files are written.
        qm::test::ScopedEnv env("QM_SCRIPT_REFERENCE", out.string().c_str());
        app.InitScripting();
    }
    std::string markdown;
    std::string descriptors;
    // A failed ASSERT inside AddExample ends the helper but not this test, so the test stops here
    // rather than go on to read files that may not be there.
    if (::testing::Test::HasFailure())
        return;
    ASSERT_TRUE(qm::ReadFile(out / "scripting-reference.md", markdown));
    ASSERT_TRUE(qm::ReadFile(out / "commands.json", descriptors));
    EXPECT_EQ(markdown.rfind("# Slatewise scripting reference\n\nWritten by the program itself", 0), 0u);
    // Fixed pieces from across the reference, from the helpers to the examples. They're looked for
    // one by one, so text between them can change without breaking the test.
    const char* pieces[] = {
        "## Helpers\n\n### `report.class_info() -> {",
        "### pupil\n\n#### `report.pupil.next{}`  Next pupil\n\nSelects the next pupil in the list (wraps round); with "
        "several selected, the next of those.\n\n#### ",
        "#### `report.section.finish{ pupil?, section?, finished? }`  Mark section finished\n\n",
        "#### `report.info.class{}`  Class information (a question: changes nothing)\n\n",
        "- `level` (choice, required): The assessment. One of: `none`, `below`, `at`, `above`.\n",
        "## Luau libraries\n\nAs this build has them (read from the running engine):\n\n",
        "- **math**: abs, ",
        "\nLeft out on purpose: `io`, file access, networking and loading other code.\n\n",
        "- `os` has `clock`, `time`, `date` and `difftime` only.\n",
        "`main.luau` runs once when the plugin loads (when it's turned on or reloaded in Manage plugins",
        "### The example plugin\n\n```lua\n-- Class progress: an example plugin.",
        "## Examples\n\n### ",
    };
    for (const char* piece : pieces)
        EXPECT_NE(markdown.find(piece), std::string::npos) << piece;

    EXPECT_EQ(markdown.find("when the program starts"), std::string::npos) << "plug-ins load only when asked";
    // Library entries are written as "- **name**", like math above; these three names must not
    // appear as such.
    EXPECT_EQ(markdown.find("- **report**"), std::string::npos);
    EXPECT_EQ(markdown.find("- **_G**"), std::string::npos);
    EXPECT_EQ(markdown.find("- **io**"), std::string::npos);
    // Groups in byte order.
    EXPECT_LT(markdown.find("### account\n"), markdown.find("### edit\n"));
    EXPECT_LT(markdown.find("### edit\n"), markdown.find("### pupil\n"));
    EXPECT_LT(markdown.find("### pupil\n"), markdown.find("### view\n"));

    // The descriptors read with Python's json; every inputSchema passes jsonschema's check;
    // window commands are left out and read-only ones are annotated.
    const qm::test::ToolResult checked = qm::test::RunPython(R"py(
import json, sys
from jsonschema import Draft7Validator, Draft202012Validator
tools = json.load(open(sys.argv[1], encoding="utf-8"))
for tool in tools:
    assert list(tool)[:4] == ["name", "title", "description", "inputSchema"], tool
    Draft7Validator.check_schema(tool["inputSchema"])
    Draft202012Validator.check_schema(tool["inputSchema"])
names = {tool["name"]: tool for tool in tools}
assert "window_palette" not in names and "script_console" not in names and "plugins_manage" not in names
assert names["info_class"]["annotations"] == {"readOnlyHint": True}
assert "annotations" not in names["pupil_next"]
assert "plugin_class_progress_finish_long" not in names, "the new engine dropped the plug-in"
print(len(tools))
)py",
        { (out / "commands.json").string() });
    // The script's asserts end Python with a nonzero code, and its output then says which one
    // failed.
    EXPECT_EQ(checked.exitCode, 0) << checked.output;
    // The first tool is pupil_next although info_class is in the file too, so the descriptors
    // aren't sorted by name as the reference's groups are.
    EXPECT_EQ(descriptors.rfind("[\n{\"name\":\"pupil_next\",\"title\":\"Next pupil\",", 0), 0u);
    EXPECT_EQ(descriptors.substr(descriptors.size() - 4), "}\n]\n");
}

}
