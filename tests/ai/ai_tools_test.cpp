// The commands as AI tools: tool names, the tools offered at each access level and with a
// prefix list, one call run through the registry (refusals, settings from the arguments, the
// observers, the result's text), and ajv compiling the parameters of every tool the real
// command table offers.
#include "ai/ai_tools.h"
#include "app/section_fixture.h"
#include "commands/param_builders.h"
#include "support/run_tool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm {
namespace {

using ai::ToolCall;

// The command comes back without a handler; SetUp's add gives it one before registering it. The
// flags for windows and files aren't set here either, so a test command that needs one sets it
// afterwards.
cmd::Command Make(std::string name, std::string title, bool readOnly, std::vector<cmd::Param> params = {})
{
    cmd::Command command;
    command.name = std::move(name);
    command.title = std::move(title);
    // The help is built from the title, which is how a test can tell that a tool's description
    // comes from the help and not from the title itself.
    command.help = "Help of " + command.title + ".";
    command.readOnly = readOnly;
    command.params = std::move(params);
    return command;
}

// The name is taken as it stands, so a test can also ask for a tool that doesn't exist. The fixed
// id lets a test check that the result carries it back. Arguments that don't parse are reported as
// a failure, but the test goes on.
ToolCall Call(std::string name, const std::string& arguments = "{}")
{
    ToolCall call;
    call.id = "call_1";
    call.name = std::move(name);
    EXPECT_TRUE(json::Parse(arguments, call.arguments)) << arguments;
    return call;
}

// A small registry: each handler notes its settings and answers as its command says.
class ToolRegistry : public ::testing::Test {
protected:
    // The order of registration matters: the offered lists are compared in this order, the macro
    // test takes commands[0] to be view.zoom_in, and the schema test takes the third tool at level
    // 2 to be section.set_text.
    void SetUp() override
    {
        auto add = [&](cmd::Command command, cmd::Result answer) {
            // Copied before the command is moved into the registry, since the handler needs the
            // name long after that.
            const std::string name = command.name;
            // The name and answer are captured by value because both are gone once add returns.
            // The two counters are noted while the handler runs, as they are back at 0 when the
            // call has returned.
            command.handler = [this, name, answer](const cmd::Args& args) {
                runs.push_back(name);
                lastArgs = args.values;
                nestingSeen = registry.nesting;
                aiCallsSeen = registry.aiCalls;
                return answer;
            };
            ASSERT_TRUE(registry.Add(std::move(command)));
        };
        using cmd::IntParam;
        using cmd::TextParam;
        add(Make("view.zoom_in", "Zoom in", false), { true, "" });
        add(Make("info.class", "Class information", true), { true, "Class: Year 5" });
        add(Make("section.set_text", "Set the text", false,
                { IntParam("pupil", "Pupil.", false, 1, 30), TextParam("text", "The text.", false, ""),
                    cmd::FlagParam("finished", "Finished.", "") }),
            { true, "" });
        // Both this name and section.set_text become the tool name section_set_text. This one
        // answers "second", so a call that reached the wrong command would show in its result.
        add(Make("section_set.text", "Second of the name", false), { true, "second" });
        // No file flag is set on this command, unlike print.all below, yet the tests expect it to
        // need level 3 and the teacher's confirmation just the same.
        add(Make("script.run", "Run a script", false, { TextParam("code", "Luau.", false, "") }), { true, "" });
        add(Make("pupil.fail", "Fails", false), { false, "The pupil is read-only." });
        // Failing without a message is a case of its own: the AI must still be given some text,
        // "It failed."
        add(Make("pupil.silent_fail", "Fails quietly", false), { false, "" });
        cmd::Command window = Make("window.manager", "Manager", false);
        window.opensWindow = true;
        add(window, { true, "" });
        cmd::Command printing = Make("print.all", "Print all", false);
        printing.usesFiles = true;
        add(printing, { true, "" });
    }

    // Runs one call with both observers attached. They add to before and after, which nothing here
    // clears, so a test that runs several cases empties the lists it checks before each call.
    ai::ToolResult RunAt(int level, const ToolCall& call, const ai::ToolTextFilter& filter = {})
    {
        return ai::RunToolCall(
            registry, level, call, filter, [&](const cmd::Command& c) { before.push_back(c.name); },
            [&](const cmd::Command& c, const cmd::Result& r) { after.push_back(c.name + (r.ok ? " ok" : " failed")); });
    }

    std::vector<std::string> Names(const std::vector<ai::ToolSpec>& tools)
    {
        std::vector<std::string> names;
        for (const ai::ToolSpec& tool : tools)
            names.push_back(tool.name);
        return names;
    }

    cmd::Registry registry;
    std::vector<std::string> runs, before, after;
    cmd::SettingMap lastArgs;
    // Starts at -1, a value no assertion expects, so a handler that never ran can't pass for one
    // that saw a counter at 0 or 1.
    int nestingSeen = -1;
    int aiCallsSeen = -1;
};

TEST(ToolName, KeepsLettersDigitsUnderscoresAndHyphensAndCutsAt64Bytes)
{
    // Each byte that isn't kept becomes one underscore: the two bytes of the accented letter and
    // the dot give the three in "caf___x". In the last case 63 letters and a two-byte character
    // make 65 bytes; the cut at 64 falls inside that character and leaves a single underscore,
    // never half a character.
    struct Case {
        std::string command;
        std::string tool;
    } cases[] = {
        { "pupil.next", "pupil_next" },
        { "view.zoom_in", "view_zoom_in" },
        { "my-plugin.Do2", "my-plugin_Do2" },
        { "a b#c=d", "a_b_c_d" },
        { "caf\xc3\xa9.x", "caf___x" }, // each byte of a non-ASCII character
        { "", "" },
        { std::string(70, 'x'), std::string(64, 'x') },
        { std::string(63, 'x') + "\xc3\xa9", std::string(64, 'x').replace(63, 1, "_") },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ai::ToolName(c.command), c.tool) << c.command;
}

TEST_F(ToolRegistry, EachLevelOffersItsCommandsInRegistryOrderAndNeverAWindow)
{
    // Level 1 offers questions only, level 2 adds commands that change something, and level 3 adds
    // scripts and files. section_set_text is listed twice because commands that share a tool name
    // aren't merged. The prefix is compared with the command's name, not the tool's: "section."
    // takes section.set_text but not section_set.text.
    struct Case {
        int level;
        std::vector<std::string> prefixes;
        std::vector<std::string> tools;
    } cases[] = {
        { 0, {}, {} },
        { 1, {}, { "info_class" } },
        { 2, {}, { "view_zoom_in", "info_class", "section_set_text", "section_set_text", "pupil_fail", "pupil_silent_fail" } },
        { 3, {}, { "view_zoom_in", "info_class", "section_set_text", "section_set_text", "script_run", "pupil_fail",
                     "pupil_silent_fail", "print_all" } },
        // Read-only commands whatever the list holds; the others by an exact, case-sensitive start.
        { 3, { "section." }, { "info_class", "section_set_text" } },
        { 3, { "Section.", "pupil" }, { "info_class", "pupil_fail", "pupil_silent_fail" } },
        { 1, { "section." }, { "info_class" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("level " + std::to_string(c.level));
        EXPECT_EQ(Names(ai::OfferedTools(registry, c.prefixes, c.level)), c.tools);
    }
}

TEST_F(ToolRegistry, AToolIsDescribedByTheHelpTextAndTheSettingsSchema)
{
    // At level 2 the first two tools are view_zoom_in and info_class, so index 2 is
    // section.set_text, the only command here with settings of three kinds.
    std::vector<ai::ToolSpec> tools = ai::OfferedTools(registry, {}, 2);
    ASSERT_GE(tools.size(), 3u);
    const ai::ToolSpec& set = tools[2];
    EXPECT_EQ(set.name, "section_set_text");
    EXPECT_EQ(set.description, "Help of Set the text.");
    EXPECT_EQ(set.parameters.Get("type").Text(), "object");
    EXPECT_EQ(set.parameters.Get("additionalProperties").Text(), "false");
    ASSERT_EQ(set.parameters.Get("properties").keys, (std::vector<std::string> { "pupil", "text", "finished" }));
    EXPECT_EQ(set.parameters.Get("properties").Get("pupil").Get("type").Text(), "integer");
    EXPECT_EQ(set.parameters.Get("required").kind, json::KindArray);
    // A command without settings still has an object schema.
    EXPECT_EQ(json::Value::Dump(tools[0].parameters.Get("properties")), "{}");
}

TEST_F(ToolRegistry, RefusalsComeInTheirOrderAsErrorsForTheAi)
{
    // The order of the checks shows where two refusals would apply. A window command is refused as
    // such even at level 0, before the access level is looked at, and script_run at level 1 gets
    // the Read refusal, not the one about files. The first row fails because a command's own name,
    // with its dot, isn't a tool name.
    struct Case {
        int level;
        std::string tool;
        std::string content; // empty: it ran
    } cases[] = {
        { 2, "view.zoom_in", "There's no tool called view.zoom_in." },
        { 2, "nothing", "There's no tool called nothing." },
        { 3, "window_manager", "Manager opens a window for a person, so it isn't offered to AIs." },
        { 0, "window_manager", "Manager opens a window for a person, so it isn't offered to AIs." },
        { 0, "info_class", "AI access is off." },
        { 1, "info_class", "" },
        { 1, "view_zoom_in", "AI access is set to Read: questions only, nothing can be changed." },
        { 1, "script_run", "AI access is set to Read: questions only, nothing can be changed." },
        { 2, "script_run", "Run a script uses files, macros or scripts, which needs AI access set to Files." },
        { 2, "print_all", "Print all uses files, macros or scripts, which needs AI access set to Files." },
        { 3, "script_run", "" },
        { 2, "view_zoom_in", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool + " at " + std::to_string(c.level));
        // Emptied for each case, so that a size of 1 means this call ran its handler exactly once.
        runs.clear();
        ai::ToolResult result = RunAt(c.level, Call(c.tool));
        EXPECT_EQ(result.callId, "call_1");
        // The result repeats the name that was asked for, also when no such tool exists.
        EXPECT_EQ(result.name, c.tool);
        EXPECT_TRUE(result.picture.empty());
        if (c.content.empty()) {
            EXPECT_FALSE(result.isError) << result.content;
            EXPECT_EQ(runs.size(), 1u);
        } else {
            EXPECT_TRUE(result.isError);
            EXPECT_EQ(result.content, c.content);
            EXPECT_TRUE(runs.empty());
        }
    }
}

TEST_F(ToolRegistry, TwoCommandsOfOneToolNameGoToTheFirstRegistered)
{
    // The first command succeeds with an empty message, which becomes "Done."; the second would
    // have answered "second".
    ai::ToolResult result = RunAt(2, Call("section_set_text"));
    ASSERT_EQ(runs, (std::vector<std::string> { "section.set_text" }));
    EXPECT_EQ(result.content, "Done.");
}

TEST_F(ToolRegistry, ArgumentsBecomeSettingsAsWrittenAndOthersStopTheCall)
{
    // A null counts as not given, so it doesn't wipe out an earlier value: "kept" followed by null
    // stays "kept", while of two texts the later wins. The number 2.0 arrives as "2". Arguments
    // that are no object at all, such as [1, 2], run the command without settings, but a list or
    // object as the value of one setting stops the call.
    struct Case {
        std::string arguments;
        cmd::SettingMap given; // the settings the handler saw that were given
        std::string refusal;
    } cases[] = {
        { R"({"pupil": 3, "text": null})", { { "pupil", "3" } }, "" },
        { R"({"pupil": 2.0, "finished": true, "text": "Pupil 2 reads."})",
            { { "pupil", "2" }, { "finished", "true" }, { "text", "<Pupil 2 reads.>" } }, "" },
        { R"({"text": "one", "text": "two"})", { { "text", "<two>" } }, "" },
        { R"({"text": "kept", "text": null})", { { "text", "<kept>" } }, "" },
        { R"({"pupil": [1]})", {}, "The setting \"pupil\" must be a number, true/false or text." },
        { R"({"text": "x", "pupil": {"a": 1}})", {}, "The setting \"pupil\" must be a number, true/false or text." },
        { R"([1, 2])", {}, "" },
        { R"("text")", {}, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        runs.clear();
        before.clear();
        lastArgs.clear();
        // The filter puts angle brackets round what it is given, so the expected values show where
        // it was applied: to text settings, but not to numbers or true/false.
        ai::ToolResult result
            = RunAt(2, Call("section_set_text", c.arguments), [](std::string_view text) { return "<" + std::string(text) + ">"; });
        if (!c.refusal.empty()) {
            EXPECT_TRUE(result.isError);
            EXPECT_EQ(result.content, c.refusal);
            EXPECT_TRUE(runs.empty());
            EXPECT_TRUE(before.empty()) << "refused before anything was observed";
            continue;
        }
        ASSERT_EQ(runs.size(), 1u) << result.content;
        for (const auto& [name, value] : c.given)
            EXPECT_EQ(lastArgs[name], value) << name;
        // A text that was left out stays empty and isn't "<>", so the filter isn't applied to a
        // setting that wasn't given.
        if (!c.given.count("text")) {
            EXPECT_EQ(lastArgs["text"], "");
        }
        if (!c.given.count("pupil")) {
            EXPECT_EQ(lastArgs["pupil"], "");
        }
    }
}

TEST_F(ToolRegistry, TheResultTextObserversAndCountersOfARun)
{
    // An empty list of observed runs marks a read-only command: info_class runs and answers, but
    // neither observer hears of it. An empty message becomes "Done." after a success and "It
    // failed." after a failure.
    struct Case {
        std::string tool;
        bool isError;
        std::string content;
        std::vector<std::string> observed; // after-observer
    } cases[] = {
        { "view_zoom_in", false, "Done.", { "view.zoom_in ok" } },
        { "info_class", false, "Class: Year 5", {} },
        { "pupil_fail", true, "The pupil is read-only.", { "pupil.fail failed" } },
        { "pupil_silent_fail", true, "It failed.", { "pupil.silent_fail failed" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        before.clear();
        after.clear();
        ai::ToolResult result = RunAt(2, Call(c.tool));
        EXPECT_EQ(result.isError, c.isError);
        EXPECT_EQ(result.content, c.content);
        EXPECT_EQ(after, c.observed);
        // A changing command reaches the before-observer even when its run then fails.
        EXPECT_EQ(before.size(), c.observed.size());
        EXPECT_EQ(nestingSeen, 1) << "a raised nesting keeps the call out of a recorded macro";
        EXPECT_EQ(aiCallsSeen, 1);
        // Both counters must come down after failed runs too. One left raised would make the next
        // case see 2 instead of 1.
        EXPECT_EQ(registry.nesting, 0);
        EXPECT_EQ(registry.aiCalls, 0);
    }
    // Empty observers and filter are fine.
    EXPECT_EQ(ai::RunToolCall(registry, 2, Call("view_zoom_in"), {}, {}, {}).content, "Done.");
}

TEST_F(ToolRegistry, ACallIsNotRecordedIntoAMacro)
{
    // Marked recordable by hand, so that the empty recording below is due to the call coming from
    // an AI and not to a command that is never recorded.
    registry.commands[0].recordable = true;
    registry.StartRecording();
    (void)RunAt(2, Call("view_zoom_in"));
    EXPECT_TRUE(registry.StopRecording().empty());
}

TEST_F(ToolRegistry, CallsReachingFilesMacrosScriptsOrPluginsNeedTheTeachersWord)
{
    // Changing something isn't enough to need confirmation: section_set_text changes a text and
    // goes without, while the two commands that need level 3 ask for it.
    for (const auto& [name, confirm] : std::vector<std::pair<std::string, bool>> {
             { "script_run", true }, { "print_all", true }, { "section_set_text", false }, { "info_class", false } }) {
        const cmd::Command* command = ai::FindToolCommand(registry, name);
        ASSERT_TRUE(command) << name;
        EXPECT_EQ(ai::ToolNeedsConfirmation(*command), confirm) << name;
    }
}

// Every tool the real command table offers, at each level, has parameters that ajv compiles
// in strict mode, and that take a value built from their own defaults and refuse an unknown
// member.
class OfferedToolSchemas : public test::SignedInTest {};

// The tools of all three levels are gathered into one JSON list and judged in a single run of
// node. Each case holds a schema, the values it must accept and the values it must refuse. A tool
// offered at several levels is checked once for each, with the level in its name to tell the cases
// apart.
TEST_F(OfferedToolSchemas, AjvCompilesTheParametersOfEveryToolAtEachLevel)
{
    json::Value cases = json::Value::MakeArray();
    size_t count = 0;
    for (int level = 1; level <= 3; ++level) {
        std::vector<ai::ToolSpec> tools = ai::OfferedTools(app.registry, {}, level);
        ASSERT_FALSE(tools.empty());
        for (ai::ToolSpec& tool : tools) {
            json::Value sample = json::Value::MakeObject();
            const json::Value& properties = tool.parameters.Get("properties");
            for (size_t i = 0; i < properties.keys.size(); ++i) {
                // A setting without a default is left out of the sample, which therefore holds
                // only what the schema itself proposes.
                if (const json::Value* given = properties.values[i].Find("default"))
                    sample.Set(properties.keys[i], *given);
            }
            // Copied here because the schema is moved into the case further down, after which
            // tool.parameters can't be read any more.
            json::Value required = tool.parameters.Get("required");
            json::Value valid = json::Value::MakeArray();
            // Where a tool has required settings, its defaults alone may not be a complete value,
            // so no sample is put forward as valid and that list stays empty.
            if (required.items.empty())
                valid.Append(sample);
            // Differs from the sample by a single extra member, which a schema that allows no
            // additional properties has to refuse.
            json::Value unknown = sample;
            unknown.Set("no_such_setting_here", json::Value::MakeString("x"));
            cases.Append(json::Value::MakeObject()
                             .Set("name", json::Value::MakeString(std::to_string(level) + " " + tool.name))
                             .Set("schema", std::move(tool.parameters))
                             .Set("valid", std::move(valid))
                             .Set("invalid", json::Value::MakeArray().Append(std::move(unknown))));
            ++count;
        }
    }
    test::ToolResult run = test::RunTool({ "node", std::string(QM_FIXTURES_DIR) + "/schema_referee.js",
                                             std::string(QM_SOURCE_DIR) + "/build/npm" },
        json::Value::Dump(cases));
    // Checked before the output is parsed, so that when node or the script fails, the test shows
    // what it printed and not a parsing error.
    ASSERT_EQ(run.exitCode, 0) << run.output;
    json::Value out;
    ASSERT_TRUE(json::Parse(run.output, out)) << run.output;
    // The loop below judges only the answers that came back, so without this count a schema the
    // script left out would go unnoticed.
    ASSERT_EQ(out.items.size(), count);
    for (const json::Value& one : out.items) {
        SCOPED_TRACE(one.Get("name").Text());
        EXPECT_EQ(one.Get("compiled").Text(), "true") << one.Get("error").Text();
        for (const json::Value& ok : one.Get("valid").items)
            EXPECT_EQ(ok.Text(), "true") << "its own defaults";
        for (const json::Value& refused : one.Get("invalid").items)
            EXPECT_EQ(refused.Text(), "false") << "an unknown setting";
    }
}

}
}
