/*
 * Runs commands by name, by line and by script against small registries, and checks the answer,
 * what the handler receives, what the observer is told and what gets recorded. A run passes
 * through the name lookup, the availability check and the settings check before its handler, and
 * the observer hears the outcome afterwards, refusals included. Within one test the runs share a
 * registry, so the counts and lists expected later depend on the order of the earlier calls.
 * Recording keeps lines only between StartRecording and StopRecording, and those lines can be fed
 * back through RunScript.
 */
#include "commands/command_line.h"
#include "commands/registry.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qm::cmd;

namespace {

// Sets only the lower limit. The upper one stays as Param starts it, which is where the 1000000000
// in the expected messages comes from.
Param WholeSetting(std::string name, std::string defaultValue = "")
{
    Param param;
    param.name = std::move(name);
    param.kind = kWholeNumber;
    param.minimum = 1;
    // An empty default means the setting may be left out: pupil.next runs with no pupil, although
    // an empty text isn't a number from 1 up.
    param.defaultValue = std::move(defaultValue);
    param.description = "From 1.";
    return param;
}

Command MakeCommand(std::string name, std::vector<Param> params = {})
{
    Command command;
    // The title has to be built first, since the next line moves the name away.
    command.title = "Title of " + name;
    command.name = std::move(name);
    command.params = std::move(params);
    command.recordable = true;
    command.handler = [](const Args&) { return Result {}; };
    return command;
}

// A registry with a few commands and an observer that keeps what it saw.
struct Fixture {
    Registry registry;
    std::vector<std::pair<std::string, Result>> observed;
    std::vector<Args> handled;

    // The observer and the handlers capture this, so a Fixture must stay where it was built: a
    // copy or a moved one would still write into the first object's lists.
    Fixture()
    {
        registry.observer = [this](const std::string& line, const Result& result) { observed.emplace_back(line, result); };
        for (const char* name : { "pupil.previous", "pupil.next", "pupil.select" }) {
            Command command = MakeCommand(name, { WholeSetting("pupil") });
            command.handler = [this](const Args& args) {
                handled.push_back(args);
                return Result { true, "Done." };
            };
            registry.Add(std::move(command));
        }
        Command finish = MakeCommand("section.finish", { WholeSetting("section", "1") });
        finish.handler = [this](const Args& args) {
            handled.push_back(args);
            return Result {};
        };
        registry.Add(std::move(finish));
    }
};

}

TEST(Registry, AddReplacesInPlaceAndRemoveKeepsOrder)
{
    Registry registry;
    EXPECT_TRUE(registry.Add(MakeCommand("a.one")));
    EXPECT_TRUE(registry.Add(MakeCommand("a.two")));
    EXPECT_TRUE(registry.Add(MakeCommand("a.three")));
    Command replacement = MakeCommand("a.one");
    replacement.title = "New";
    EXPECT_TRUE(registry.Add(std::move(replacement)));
    ASSERT_EQ(registry.commands.size(), 3u);
    EXPECT_EQ(registry.commands[0].title, "New");
    EXPECT_TRUE(registry.Add(MakeCommand("A.one"))) << "names are compared byte for byte";
    EXPECT_EQ(registry.commands.size(), 4u);

    // Removing an unknown name answers false and leaves the list alone. Removing a.two then closes
    // the gap, so a.three moves from index 2 to 1 and A.one from 3 to 2.
    EXPECT_FALSE(registry.Remove("a.four"));
    EXPECT_EQ(registry.commands.size(), 4u);
    EXPECT_TRUE(registry.Remove("a.two"));
    std::vector<std::string> names;
    for (const Command& command : registry.commands)
        names.push_back(command.name);
    EXPECT_EQ(names, (std::vector<std::string> { "a.one", "a.three", "A.one" }));

    ASSERT_NE(registry.Find("a.three"), nullptr);
    EXPECT_EQ(registry.Find("a.three")->name, "a.three");
    EXPECT_EQ(registry.Find("A.THREE"), nullptr);
}

TEST(Registry, RefusesNamesThatCantBeWrittenAsALine)
{
    Registry registry;
    // Whitespace separates the words of a line and # marks a comment, so these names couldn't be
    // read back. Setting names can't hold = either: a=b=1 could be read as setting a with the
    // value b=1.
    for (const char* name : { "", "two words", "tab\tname", "note#1" })
        EXPECT_FALSE(registry.Add(MakeCommand(name))) << name;
    for (const char* setting : { "", "a b", "a=b", "#a" })
        EXPECT_FALSE(registry.Add(MakeCommand("x.y", { Param(setting, "") }))) << setting;
    EXPECT_TRUE(registry.commands.empty());
    EXPECT_TRUE(registry.Add(MakeCommand("élève.suivant", { Param("nom", "") })));
}

TEST(Registry, UnknownNamesAndSuggestions)
{
    Fixture f;
    // A name that differs only in case isn't run, it only earns the suggestion. pupil.nxt below is
    // one letter short of pupil.next, while the third name is near nothing in the list and gets no
    // suggestion.
    Result result = f.registry.Run("Pupil.Next", {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "There's no command \"Pupil.Next\". Did you mean \"pupil.next\"?");
    result = f.registry.Run("pupil.nxt", { { "pupil", "2" } });
    EXPECT_EQ(result.message, "There's no command \"pupil.nxt\". Did you mean \"pupil.next\"?");
    result = f.registry.Run("print.everything.twice", {});
    EXPECT_EQ(result.message, "There's no command \"print.everything.twice\".");
    EXPECT_TRUE(f.handled.empty());
    ASSERT_EQ(f.observed.size(), 3u);
    EXPECT_EQ(f.observed[1].first, "pupil.nxt pupil=2");
    EXPECT_FALSE(f.observed[1].second.ok);
}

TEST(Registry, UnavailableCommandsFailBeforeTheirSettingsAreLookedAt)
{
    Fixture f;
    Command command = MakeCommand("class.close", { WholeSetting("pupil") });
    command.title = "Close class";
    bool called = false;
    command.handler = [&](const Args&) {
        called = true;
        return Result {};
    };
    command.available = [] { return std::string("Sign in first."); };
    f.registry.Add(std::move(command));
    // Both settings are wrong, as the command has no colour and zero isn't written as a number.
    // Getting the availability message shows that this check comes first and that its non-empty
    // answer is the reason quoted after the title.
    Result result = f.registry.Run("class.close", { { "colour", "red" }, { "pupil", "zero" } });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Close class isn't available now: Sign in first.");
    EXPECT_FALSE(called);
    ASSERT_EQ(f.observed.size(), 1u);
    EXPECT_EQ(f.observed[0].first, "class.close colour=red pupil=zero");
}

TEST(Registry, HandlersGetCheckedArgs)
{
    Fixture f;
    // Hexadecimal 0x3 reaches the handler as decimal 3. The observer and the recording get the
    // text as the caller wrote it, as RecordingRules shows with +2.
    Result result = f.registry.Run("pupil.select", { { "pupil", "0x3" } });
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "Done.");
    ASSERT_EQ(f.handled.size(), 1u);
    EXPECT_EQ(f.handled[0].Get("pupil"), "3");

    result = f.registry.Run("pupil.select", { { "pupil", "0" } });
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "\"pupil\" must be from 1 to 1000000000, not 0.");
    EXPECT_EQ(f.handled.size(), 1u) << "the handler isn't called with refused settings";
    EXPECT_EQ(f.observed.size(), 2u);
}

TEST(Registry, RecordingRules)
{
    Fixture f;
    Command info = MakeCommand("info.class");
    info.readOnly = true;
    f.registry.Add(std::move(info));
    Command dialog = MakeCommand("pupil.add");
    dialog.recordable = false;
    f.registry.Add(std::move(dialog));
    Command failing = MakeCommand("section.fail");
    failing.handler = [](const Args&) { return Result { false, "No." }; };
    f.registry.Add(std::move(failing));

    f.registry.Run("pupil.next", {});
    EXPECT_TRUE(f.registry.recorded.empty()) << "nothing is recorded before recording starts";

    f.registry.recorded = { "left over" };
    f.registry.StartRecording();
    EXPECT_TRUE(f.registry.recorded.empty());
    f.registry.Run("section.finish", {}); // recorded without its default
    f.registry.Run("pupil.select", { { "pupil", "+2" } }); // as given, not normalised
    f.registry.Run("info.class", {});  // read-only, though recordable
    f.registry.Run("pupil.add", {});   // not recordable
    f.registry.Run("section.fail", {}); // failed: observed, never recorded
    f.registry.Run("pupil.nxt", {});
    // Recorded as pupil.next pupil=3: the line is rebuilt from what was parsed, so the needless
    // quotes and the comment are gone.
    f.registry.RunLine("pupil.next pupil=\"3\" # comment");
    // A command script's commands aren't recorded, nested scripts neither.
    Command script = MakeCommand("script.run_lines");
    script.handler = [&f](const Args&) { return f.registry.RunScript("pupil.next\npupil.previous"); };
    f.registry.Add(std::move(script));
    // Nothing here is recorded, neither pupil.next nor script.run_lines, because both run inside a
    // script. The inner RunScript nests a second level, and nesting must be back at 0 afterwards
    // or the later top-level run would be left out too.
    Result result = f.registry.RunScript("pupil.next\nscript.run_lines");
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(f.registry.nesting, 0);
    f.registry.Run("script.run_lines", {}); // the top-level run is recorded, its lines aren't

    const std::vector<std::string> lines = f.registry.StopRecording();
    EXPECT_FALSE(f.registry.recording);
    EXPECT_EQ(lines, (std::vector<std::string> { "section.finish", "pupil.select pupil=+2", "pupil.next pupil=3", "script.run_lines" }));
    EXPECT_TRUE(f.registry.recorded.empty());

    // Every run reached the observer, the script's own lines included.
    std::vector<std::string> seen;
    for (const auto& [line, r] : f.observed)
        seen.push_back(line);
    // A script command comes after its own lines, since the observer is called once the handler
    // has returned: pupil.next, pupil.previous, then script.run_lines. Failed and unrecorded runs
    // are here too, which makes 15 lines against the 4 recorded.
    EXPECT_EQ(seen, (std::vector<std::string> { "pupil.next", "section.finish", "pupil.select pupil=+2", "info.class",
                        "pupil.add", "section.fail", "pupil.nxt", "pupil.next pupil=3", "pupil.next", "pupil.next",
                        "pupil.previous", "script.run_lines", "pupil.next", "pupil.previous", "script.run_lines" }));
}

TEST(Registry, RecordedLinesReplayAsTheSameRuns)
{
    Registry registry;
    std::vector<SettingMap> runs;
    Command command = MakeCommand("section.set_text", { Param("text", ""), Param("note", "") });
    command.handler = [&](const Args& args) {
        runs.push_back(args.values);
        return Result {};
    };
    registry.Add(std::move(command));
    registry.StartRecording();
    // Texts the line format must carry through unchanged: no characters at all, spaces, quotes, a
    // backslash right before the closing quote, line breaks, the comment sign, an equals sign,
    // UTF-8 and bare whitespace.
    const std::vector<std::string> texts = { "", "a b", "say \"hi\"", "c:\\path\\", "line\nfeed\r\n", "#hash", "x=y",
        "Zoë 😀", " \t\v\f" };
    // The second setting shares the line with the first, so a value whose quoting ends too early
    // or too late also spoils note and shows up in the comparison.
    for (const std::string& text : texts)
        registry.Run("section.set_text", { { "text", text }, { "note", text + "=" } });
    std::string macro;
    // Joining with a line break works only if each recorded entry is a single line, so the text
    // with \n and \r has to be recorded in some escaped form.
    for (const std::string& line : registry.StopRecording())
        macro += line + "\n";
    const std::vector<SettingMap> first = runs;
    runs.clear();
    Result result = registry.RunScript(macro);
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.message, "9 commands run.");
    EXPECT_EQ(runs, first);
}

TEST(Registry, RunLineAndRunScriptMessages)
{
    Fixture f;
    EXPECT_TRUE(f.registry.RunLine("").ok);
    EXPECT_EQ(f.registry.RunLine("   ").message, "");
    EXPECT_TRUE(f.registry.RunLine("# note").ok);
    EXPECT_TRUE(f.observed.empty()) << "lines without a command run nothing";
    Result result = f.registry.RunLine("pupil.select 3");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Expected name=value after pupil.select, near \"3\".");

    EXPECT_EQ(f.registry.RunScript("").message, "0 commands run.");
    EXPECT_EQ(f.registry.RunScript("pupil.next").message, "1 command run.");
    EXPECT_EQ(f.registry.RunScript("pupil.next\r\n\r\n# x\r\npupil.previous\r\n").message, "2 commands run.");
    result = f.registry.RunScript("pupil.next\n\n# comment\npupil.select pupil=\"2");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Line 4: The quoted value for \"pupil\" isn't closed.");
    result = f.registry.RunScript("pupil.next\npupil.select pupil=0\npupil.next");
    EXPECT_EQ(result.message, "Line 2 (pupil.select): \"pupil\" must be from 1 to 1000000000, not 0.");
    result = f.registry.RunScript("pupil.nxt");
    EXPECT_EQ(result.message, "Line 1 (pupil.nxt): There's no command \"pupil.nxt\". Did you mean \"pupil.next\"?");
    EXPECT_EQ(f.registry.nesting, 0);
    // The lines before a failing one keep their effect; the line after it doesn't run.
    f.handled.clear();
    f.registry.RunScript("pupil.next pupil=1\nsection.finish section=x\npupil.next pupil=2");
    ASSERT_EQ(f.handled.size(), 1u);
    EXPECT_EQ(f.handled[0].Get("pupil"), "1");
}

TEST(Registry, HandlersMayChangeTheListWhileTheyRun)
{
    // A handler that removes or replaces its own command and adds enough others to move the
    // list in memory: the run must still read its flags and call the observer safely, and the
    // handler's captures must stay alive until it returns (AddressSanitizer checks both).
    Registry registry;
    std::vector<std::string> seen;
    registry.observer = [&](const std::string& line, const Result& result) { seen.push_back(line + " " + result.message); };
    for (int i = 0; i < 3; ++i)
        registry.Add(MakeCommand("filler." + std::to_string(i)));

    auto state = std::make_shared<std::string>("captured state that must outlive the replacement");
    Command replacing = MakeCommand("plugin.reload");
    replacing.handler = [&registry, state](const Args&) {
        // Replace this very command, then grow the list past its capacity several times.
        Command newer = MakeCommand("plugin.reload");
        newer.recordable = false;
        newer.handler = [](const Args&) { return Result { true, "newer" }; };
        registry.Add(std::move(newer));
        for (int i = 0; i < 200; ++i)
            registry.Add(MakeCommand("plugin.command" + std::to_string(i)));
        return Result { true, "reloaded with " + *state };
    };
    registry.Add(std::move(replacing));

    Command removing = MakeCommand("plugin.unload");
    removing.readOnly = false;
    // By the time this runs, its captured state is the last reference, as the reload handler has
    // been replaced. If Remove destroyed the running handler, the return below would read the text
    // after it was freed.
    removing.handler = [&registry, state](const Args&) {
        registry.Remove("plugin.unload");
        for (int i = 0; i < 200; ++i)
            registry.Remove("plugin.command" + std::to_string(i));
        registry.commands.shrink_to_fit();
        return Result { true, "unloaded " + *state };
    };
    registry.Add(std::move(removing));
    state.reset(); // the handlers hold the only references now

    registry.StartRecording();
    Result result = registry.Run("plugin.reload", {});
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "reloaded with captured state that must outlive the replacement");
    EXPECT_EQ(registry.commands.size(), 205u);
    result = registry.Run("plugin.unload", {});
    EXPECT_EQ(result.message, "unloaded captured state that must outlive the replacement");
    EXPECT_EQ(registry.Find("plugin.unload"), nullptr);
    // This run finds the replacement, which has recordable off. That is why three runs are
    // observed but only two lines are recorded.
    EXPECT_EQ(registry.Run("plugin.reload", {}).message, "newer");

    // The flags of the record that ran decide the recording, not those of its replacement.
    EXPECT_EQ(registry.StopRecording(), (std::vector<std::string> { "plugin.reload", "plugin.unload" }));
    EXPECT_EQ(seen.size(), 3u);
}

TEST(Registry, ObserverAndChecksThatChangeTheRegistry)
{
    Registry registry;
    int calls = 0;
    // The first run adds 1 and the second 100, which gives 101. Had the old observer stayed, it
    // would be 2.
    registry.observer = [&](const std::string&, const Result&) {
        ++calls;
        // An observer that replaces itself ends its own call safely.
        registry.observer = [&](const std::string&, const Result&) { calls += 100; };
    };
    Command command = MakeCommand("x.y");
    command.available = [&registry] {
        // A check that drops its own command: the run goes on with its copy.
        registry.Remove("x.y");
        for (int i = 0; i < 50; ++i)
            registry.Add(MakeCommand("z." + std::to_string(i)));
        return std::string();
    };
    registry.Add(std::move(command));
    EXPECT_TRUE(registry.Run("x.y", {}).ok);
    // The availability check removed x.y during the first run, so this one fails as an unknown
    // command and still reaches the observer.
    registry.Run("x.y", {});
    EXPECT_EQ(calls, 101);
}

TEST(Registry, ACommandWithoutAHandlerFails)
{
    Registry registry;
    Command command = MakeCommand("x.y");
    // An empty std::function throws when called, so the run has to notice it beforehand and answer
    // with a failure that names the title.
    command.handler = nullptr;
    command.title = "Nothing";
    registry.Add(std::move(command));
    Result result = registry.Run("x.y", {});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Nothing can't run: it has nothing to do.");
}
