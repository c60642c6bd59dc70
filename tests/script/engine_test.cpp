// The script host on its own: the sandbox against hostile scripts, the time and memory limits
// (limits the test sets, the JIT on and off), run results, values across the boundary,
// command calls with their did-you-mean answers, events, tasks and waits on a clock the test
// sets, and owners.

#include "script/engine.h"

#include "commands/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qm::script::Engine;
using qm::script::RunResult;
using qm::script::Value;

// A registry of three commands that note what they were given.
struct Commands {
    // The handlers below keep a pointer to this struct, and the fixture hands the registry's
    // address to the engine, so a Commands must stay where it was built: a copy or a move would
    // leave both pointing at the old one.
    qm::cmd::Registry registry;
    std::vector<std::string> calls; // "name a=1 b=x"

    Commands()
    {
        // The name is kept as a bare pointer inside the handler, which outlives this constructor.
        // That works because the names passed below are string literals; a temporary string's
        // c_str() would dangle.
        auto add = [this](const char* name, std::vector<qm::cmd::Param> params) {
            qm::cmd::Command command;
            command.name = name;
            command.title = name;
            command.params = std::move(params);
            // Recordable, so that an empty macro after a script's call shows the call itself being
            // kept out of the recording, not a setting of the command.
            command.recordable = true;
            command.handler = [this, name](const qm::cmd::Args& args) {
                std::string line = name;
                // Parameters the caller left out are skipped, and the rest follow the order of
                // args.values, not that of the script: set_text{text = 'a', size = 1.5} is noted
                // as "section.set_text size=1.5 text=a".
                for (const auto& [key, value] : args.values)
                    if (args.Given(key))
                        line += " " + key + "=" + value;
                calls.push_back(line);
                // The text comes back to the script as the call's value, so a script that prints
                // report.pupil.next() shows "done pupil.next".
                return qm::cmd::Result { true, "done " + line };
            };
            registry.Add(std::move(command));
        };
        qm::cmd::Param pupil("pupil", "Pupil number.");
        pupil.kind = qm::cmd::kWholeNumber;
        // The range 1 to 5 is what lets a later case, pupil = 9, reach the registry as a
        // well-formed call and still be refused there.
        pupil.minimum = 1;
        pupil.maximum = 5;
        qm::cmd::Param text("text", "Any text.");
        qm::cmd::Param size("size", "A number.");
        size.kind = qm::cmd::kNumber;
        add("pupil.next", {});
        add("pupil.select", { pupil });
        add("section.set_text", { text, size });
    }
};

// The bool parameter is engine.native, so each TEST_P here runs once with native code and once
// without. Commands is declared before the engine because the engine is built with the registry's
// address, and members are destroyed in reverse order, so the registry outlives the engine too.
struct EngineTest : ::testing::TestWithParam<bool> {
    Commands commands;
    Engine engine { &commands.registry, "report" };
    std::vector<std::string> printed;
    // Waits of tasks follow this clock. The time limits don't: endless loops are stopped after
    // 0.25 seconds in tests where this value stands still.
    double now = 100; // the engine clock, which the test moves

    EngineTest()
    {
        engine.native = GetParam();
        engine.print = [this](const std::string& line) { printed.push_back(line); };
        engine.clock = [this] { return now; };
        // 64 shifted left by 20 is 67,108,864 bytes, or 64 MiB: small enough for the memory test
        // to reach quickly.
        engine.memoryCap = size_t(64) << 20;
        engine.Reset();
    }

    // The name does two jobs: it is the chunk name that error places start with ("t:3: ...") and
    // it makes the owner, "script:t", of whatever the run leaves behind. A second run under the
    // same name replaces the first one's handlers.
    RunResult Run(const std::string& source, double seconds = 30, const std::string& name = "t")
    {
        return engine.Run(source, name, seconds);
    }

    // After anything, the engine still runs a plain script.
    void ExpectSound()
    {
        // What a test printed before this call is lost, so lines still to be checked must be read
        // first. The ASSERT below returns from this helper alone; the calling test goes on after
        // it.
        printed.clear();
        RunResult after = Run("local t = {} for i = 1, 100 do t[i] = ('x'):rep(i) end print(#t, string.upper('ok'))");
        EXPECT_TRUE(after.ok) << after.message;
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0], "100\tOK");
    }
};

// The generator names the two variants On and Off, which appear at the end of each test's full
// name.
INSTANTIATE_TEST_SUITE_P(Jit, EngineTest, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "On" : "Off"; });

// Each script runs in the same engine, one after another, with a plain script in between, so
// damage done by one case shows up right after it and not in some later test.
TEST_P(EngineTest, HostileScriptsFailWithAMessageAndLeaveTheEngineSound)
{
    struct Case {
        const char* script;
        const char* message; // a part of the failure's text
    };
    // The expected text tells how a thing is missing. "attempt to call" means the table is there
    // but the function is nil, as with os.execute; "attempt to index" means the whole library is
    // nil, as with io. The library tables that remain refuse writes, through rawset and
    // table.insert too.
    const Case cases[] = {
        { "os.execute('touch /tmp/qm-escaped')", "attempt to call" },
        { "print(os.getenv('HOME'))", "attempt to call" },
        { "io.open('/etc/passwd')", "attempt to index" },
        { "local ffi = require('ffi')", "attempt to call" },
        { "package.loadlib('libc.so.6', 'system')", "attempt to index" },
        { "load('return 1')()", "attempt to call" },
        { "loadstring('return 1')()", "attempt to call" },
        { "dofile('/etc/passwd')", "attempt to call" },
        { "string.dump(print)", "attempt to call" },
        { "getfenv(print).x = 1", "attempt to call" },
        { "setfenv(1, {})", "attempt to call" },
        { "debug.getregistry()", "attempt to call" },
        { "debug.sethook(print, 'l')", "attempt to call" },
        { "jit.off()", "attempt to index" },
        { "newproxy(true)", "attempt to call" },
        { "getmetatable('').__index = {}", "readonly" },
        { "getmetatable('').__index.upper = nil", "readonly" },
        { "string.x = 1", "readonly" },
        { "string.upper = nil", "readonly" },
        { "rawset(string, 'x', 1)", "readonly" },
        { "table.insert(math, 1)", "readonly" },
        { "setmetatable(string, {})", "protected metatable" },
        { "report.x = 1", "readonly" },
        { "rawset(report, 'run', print)", "readonly" },
        { "local f f = function() return f() + 1 end f()", "stack overflow" },
        { "local t = setmetatable({}, {__index = function(t, k) return t[k] end}) print(t.x)", "overflow" },
        // Recursion through the program's own C functions.
        { "local function f(s) return (string.gsub(s, '.', f)) end f('ab')", "overflow" },
        { "local function f() report.try('pupil.next') return table.sort({2, 1}, f) end f()", "overflow" },
        { "local t t = setmetatable({}, {__tostring = function() return tostring(t) .. '' end}) print(t)", "overflow" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RunResult result = Run(c.script);
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.message.find(c.message), std::string::npos) << result.message;
        ExpectSound();
    }
    // The first case would have made this file, so its absence shows that the command never ran,
    // whatever the error said. A file left there by something else fails the test as well.
    EXPECT_FALSE(std::filesystem::exists("/tmp/qm-escaped"));
    // What one run did to the string methods is not what the next meets.
    EXPECT_TRUE(Run("print(('a'):upper(), getmetatable('').__index == string)").ok);
    EXPECT_EQ(printed.back(), "A\ttrue");
}

// The limit has to end work that would swallow an ordinary error. The pcall, xpcall and coroutine
// cases start their loop again after each failure, so a stop that they could catch would never end
// the run.
TEST_P(EngineTest, TimeLimitsEndEveryKindOfEndlessWork)
{
    struct Case {
        const char* script;
        std::int32_t line;
    };
    // The two pattern cases spend their time inside one library call, where no line of the script
    // runs. Four lazy items over 100,000 letters with no 'b' to find can be split in about 4e18
    // ways from the first position alone, so the limit must be noticed within the matcher too.
    const Case cases[] = {
        { "local n = 0\nwhile true do n += 1 end", 2 },
        { "\n\nwhile true do pcall(function() while true do end end) end", 3 },
        { "while true do local ok = xpcall(function() while true do end end, function() while true do end end) end", 1 },
        { "while true do coroutine.resume(coroutine.create(function() while true do end end)) end", 1 },
        { "print(string.find(('a'):rep(1e5), '.-.-.-.-b'))", 1 },
        { "print(string.gsub(('a'):rep(1e5), '.-.-.-.-b', ''))", 1 },
        { "local t = setmetatable({}, {__tostring = function() while true do end end})\nprint(tostring(t))", 1 },
        { "table.sort({3, 2, 1}, function(a, b) while true do end end)", 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // A quarter of a second keeps the test short, and the limit reappears in the message as
        // "0.25".
        RunResult result = Run(c.script, 0.25);
        EXPECT_FALSE(result.ok);
        // The stopped flag sets a run ended from outside, by a limit or the stop check, apart from
        // one that failed by itself; the memory and run result tests expect it to be false.
        EXPECT_TRUE(result.stopped);
        EXPECT_EQ(result.message, "The script took longer than 0.25 seconds, so it was stopped.");
        EXPECT_EQ(result.line, c.line);
        ExpectSound();
    }
}

TEST_P(EngineTest, TheStopCheckStopsARun)
{
    int asked = 0;
    // Answers false three times and true from the fourth call on, so the run ends only if the
    // engine keeps asking while the script loops. One question at the start would leave it running
    // until the 30 second limit, with a different message.
    engine.stopCheck = [&] { return ++asked > 3; };
    RunResult result = Run("while true do end");
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.message, "The script was stopped.");
    // Taken off before the next run: the counter is already past 3, so the check would answer true
    // at once. It also refers to a local of this test.
    engine.stopCheck = nullptr;
    ExpectSound();
}

TEST_P(EngineTest, MemoryPastTheCapIsAnErrorOfTheRun)
{
    // The cap is passed in different ways: by one growing table, by many small strings, by a
    // single 2 GiB string, and by strings of about 1 MiB each, of which fewer than 64 fit. The
    // tables keep their contents reachable, so collecting garbage can't make room.
    const char* cases[] = {
        "local t = {} for i = 1, 1e9 do t[i] = i end",
        "local t = {} for i = 1, 1e9 do t[i] = tostring(i) .. 'x' end",
        "local s = ('x'):rep(2^31)",
        "local s = ('x'):rep(2^20) local t = {} for i = 1, 1e6 do t[i] = s .. i end",
    };
    for (const char* script : cases) {
        SCOPED_TRACE(script);
        RunResult result = Run(script);
        EXPECT_FALSE(result.ok);
        EXPECT_FALSE(result.stopped);
        // Either wording will do, since a single huge request may be turned down for its size
        // before the cap comes into it.
        EXPECT_TRUE(result.message.find("not enough memory") != std::string::npos ||
            result.message.find("overflow") != std::string::npos)
            << result.message;
        // The cap still holds right after the failure, without a reset in between.
        EXPECT_LE(engine.MemoryInUse(), engine.memoryCap);
        ExpectSound();
    }
}

TEST_P(EngineTest, RunResults)
{
    struct Case {
        const char* script;
        bool ok;
        std::int32_t line;
        const char* message;
    };
    const Case cases[] = {
        { "print(1)", true, 0, "" },
        { "coroutine.yield()", false, 0, "Scripts can't yield (coroutine.yield) outside a coroutine." },
        { "error()", false, 0, "The script failed." },
        { "error({})", false, 0, "The script failed." },
        { "\n\nlocal = 3", false, 3, "" }, // the parser's message
        { "local x = nil\nx.y = 1", false, 2, "attempt to index" },
        { "error('boom: 12: no')", false, 1, "boom: 12: no" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        RunResult result = Run(c.script);
        EXPECT_EQ(result.ok, c.ok);
        EXPECT_EQ(result.line, c.line);
        EXPECT_FALSE(result.stopped);
        // rfind with position 0 looks at the start of the text and nowhere else, so this is a
        // "starts with" check. Cases without an expected text must still give some message when
        // they fail.
        if (*c.message)
            EXPECT_EQ(result.message.rfind(c.message, 0), 0u) << result.message;
        else if (!c.ok)
            EXPECT_FALSE(result.message.empty());
        // The chunk name must not be left in the message, since the line is reported in its own
        // field.
        EXPECT_EQ(result.message.find("t:"), std::string::npos) << result.message;
    }
    EXPECT_NE(Run("local function f() error('deep') end\nf()").traceback.find("traceback"), std::string::npos);
}

// The second run has the same name and the same engine, yet sees neither the variable nor the
// function. _G.x is nil as well, so _G doesn't lead to a table shared between runs.
TEST_P(EngineTest, EachRunHasItsOwnGlobals)
{
    EXPECT_TRUE(Run("x = 5 function f() end print(x)").ok);
    EXPECT_TRUE(Run("print(x, f, _G.x)").ok);
    EXPECT_EQ(printed.back(), "nil\tnil\tnil");
}

TEST(SplitError, TakesTheFirstPlace)
{
    struct Case {
        const char* text;
        std::int32_t line;
        const char* message;
    };
    const Case cases[] = {
        { "tidy:12: boom", 12, "boom" },
        { "tidy:12:  two spaces", 12, "two spaces" },
        { "no place here", 0, "no place here" },
        { "a:b:c", 0, "a:b:c" },
        { "t:3: x:4: y", 3, "x:4: y" },
        { "t:99999999999: big", 2147483647, "big" },
        { "t::1: odd", 1, "odd" },
    };
    for (const Case& c : cases) {
        // Starts at -1, a value no case expects, so a SplitError that leaves the line unset where
        // there is no place is caught.
        std::int32_t line = -1;
        std::string message;
        qm::script::SplitError(c.text, line, message);
        EXPECT_EQ(line, c.line) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
}

TEST(EngineText, VersionAndCuts)
{
    EXPECT_EQ(qm::script::VersionText(false), "Luau 0.742, run by LuaJIT 2.1");
    EXPECT_EQ(qm::script::VersionText(true), "Luau 0.742, run by LuaJIT 2.1, native code");
    // A cut never splits a character.
    EXPECT_EQ(qm::script::CutText("ab\xc3\xa9", 3), "ab");
    // The euro sign takes three bytes, so the text has five. A limit of 4 would keep two of the
    // three, so the whole sign goes and two bytes remain; a limit of 5 keeps everything.
    EXPECT_EQ(qm::script::CutText("ab\xe2\x82\xac", 4), "ab");
    EXPECT_EQ(qm::script::CutText("ab\xe2\x82\xac", 5), "ab\xe2\x82\xac");
    // Numbers out of range stop at the nearest end, NaN becomes 0, and fractions are cut toward
    // zero, so -2.9 gives -2 and not -3. A plain cast of the first three would be undefined
    // behaviour in C++.
    EXPECT_EQ(qm::script::ClampToInt32(1e300), 2147483647);
    EXPECT_EQ(qm::script::ClampToInt32(-1e300), -2147483647 - 1);
    EXPECT_EQ(qm::script::ClampToInt32(0.0 / 0.0), 0);
    EXPECT_EQ(qm::script::ClampToInt32(-2.9), -2);
}

TEST_P(EngineTest, LongErrorTextsAreCutAtACharacter)
{
    qm::script::Helper helper;
    helper.name = "fail";
    // A helper fails by returning false with its reason in error. The engine puts "report.fail: "
    // in front and raises it in the script, so the limit on length applies to the two together.
    helper.function = [](const std::vector<Value>&, Value&, std::string& error) {
        error = std::string(2030, 'x') + "\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac\xe2\x82\xac";
        return false;
    };
    engine.AddHelper(helper);
    // Helpers enter the script's report table at a reset, so one added without it would not be
    // found.
    engine.Reset();
    RunResult result = Run("report.fail()");
    EXPECT_FALSE(result.ok);
    const std::string expected = "report.fail: " + std::string(2030, 'x');
    // 2047 bytes of text: 13 + 2030 leave four, too few for the second euro sign's three.
    EXPECT_EQ(result.message, expected + "\xe2\x82\xac");
}


TEST_P(EngineTest, CommandCallsAndTheirRefusals)
{
    struct Case {
        const char* script;
        const char* call;    // the command run, or ""
        const char* message; // the failure, or "" when the run is ok
    };
    // A setting reaches the command as text. Numbers are written so that they read back exactly:
    // 0.1 becomes 0.10000000000000001, while 1.5 and 2 need no more digits. A name close to a
    // known one gets a suggestion; "zzzzzz" is near nothing and gets none.
    const Case cases[] = {
        { "report.pupil.next()", "pupil.next", "" },
        { "report.pupil.next{}", "pupil.next", "" },
        { "report.pupil.select{pupil = 2}", "pupil.select pupil=2", "" },
        { "report.section.set_text{text = 'a', size = 1.5}", "section.set_text size=1.5 text=a", "" },
        { "report.section.set_text{text = true, size = 0.1}", "section.set_text size=0.10000000000000001 text=true", "" },
        { "report.run('pupil.select', {pupil = 3})", "pupil.select pupil=3", "" },
        { "report.pupil.select(2)", "", "pupil.select: settings must be a table, as in { pupil = 2 }" },
        { "report.pupil.select{2}", "", "pupil.select: settings are named: { name = value }" },
        { "report.pupil.select{pupil = {}}", "",
            "pupil.select: the setting \"pupil\" must be a number, true/false or text, not table" },
        { "report.pupil.select{pupil = 9}", "", "" }, // the registry's own reason, below
        { "report.pupl.next()", "", "There's no report.pupl. Did you mean report.pupil?" },
        { "report.zzzzzz.next()", "", "There's no report.zzzzzz." },
        { "report.pupil.nxt()", "", "There's no command report.pupil.nxt. Did you mean report.pupil.next?" },
        { "report.run(3)", "", "invalid argument #1 to 'run' (string expected, got number)" },
        { "report.try()", "", "missing argument #1 to 'try' (string expected)" },
        { "report.on('pupl', print)", "", "There's no pupl event. Did you mean pupil?" },
        { "report.wait(1)", "", "report.wait only works inside a task: start one with report.spawn(function() ... end)." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        commands.calls.clear();
        RunResult result = Run(c.script);
        if (*c.call) {
            EXPECT_TRUE(result.ok) << result.message;
            ASSERT_EQ(commands.calls.size(), 1u);
            EXPECT_EQ(commands.calls[0], c.call);
        } else {
            EXPECT_FALSE(result.ok);
            // Bad settings and unknown names are refused before any handler runs, so a refused
            // call has no effect.
            EXPECT_TRUE(commands.calls.empty());
            EXPECT_EQ(result.line, 1);
            if (*c.message)
                EXPECT_EQ(result.message, c.message);
        }
    }
    // The number text of a setting, as the command gets it before its own checks.
    commands.calls.clear();
    EXPECT_TRUE(Run("report.section.set_text{text = 0.1} report.section.set_text{text = 2}").ok);
    ASSERT_EQ(commands.calls.size(), 2u);
    EXPECT_EQ(commands.calls[0], "section.set_text text=0.10000000000000001");
    EXPECT_EQ(commands.calls[1], "section.set_text text=2");
    // report.try never stops the script.
    printed.clear();
    // report.try gives two values, a success flag and the text, where a direct call gives the text
    // alone. That is why the third line printed starts with "true" and a tab and the fourth
    // doesn't.
    RunResult tried = Run("print(report.try('pupil.nxt')) print(report.try('pupil.select', 2)) "
                          "print(report.try('pupil.next')) print(report.pupil.next())");
    EXPECT_TRUE(tried.ok) << tried.message;
    ASSERT_EQ(printed.size(), 4u);
    EXPECT_EQ(printed[0], "false\tThere's no command \"pupil.nxt\". Did you mean \"pupil.next\"?");
    EXPECT_EQ(printed[1], "false\tpupil.select: settings must be a table, as in { pupil = 2 }");
    EXPECT_EQ(printed[2], "true\tdone pupil.next");
    EXPECT_EQ(printed[3], "done pupil.next");
    // Commands run from a script are not recorded into a macro.
    commands.registry.StartRecording();
    EXPECT_TRUE(Run("report.pupil.next()").ok);
    EXPECT_TRUE(commands.registry.StopRecording().empty());
}

TEST_P(EngineTest, ValuesCrossBothWays)
{
    std::vector<Value> received;
    qm::script::Helper echo;
    echo.name = "echo";
    // Each call overwrites received, so it holds the arguments of the latest echo, and pointers
    // into it are good only until the next one.
    echo.function = [&](const std::vector<Value>& arguments, Value& result, std::string&) {
        received = arguments;
        result = arguments.empty() ? Value() : arguments[0];
        return true;
    };
    qm::script::Helper list;
    list.name = "list";
    list.function = [](const std::vector<Value>&, Value& result, std::string&) {
        result.kind = Value::kList;
        // The nested value has a named member inside a list, so one result covers both kinds of
        // table on the way back to the script.
        result.list = { Value::Number(1), Value::Text("two"), Value().Set("x", Value::Boolean(true)) };
        return true;
    };
    engine.AddHelper(echo);
    engine.Reset();
    engine.AddHelper(list); // after the reset: not there until the next one
    EXPECT_NE(Run("report.list()").message.find("There's no report.list."), std::string::npos);
    engine.Reset();

    // One argument for each kind of value. A function has no counterpart on this side and arrives
    // as nil, the trailing nil still counts, which makes eight, and an empty table is taken as a
    // list. In {a = 1, 2} the named member wins and the 2 is dropped.
    EXPECT_TRUE(Run("report.echo(true, 2.5, 'a\\0b', {1, 2}, {a = 1, 2}, {}, print, nil)").ok);
    ASSERT_EQ(received.size(), 8u);
    EXPECT_EQ(received[0].kind, Value::kBoolean);
    EXPECT_TRUE(received[0].boolean);
    EXPECT_EQ(received[1].number, 2.5);
    EXPECT_EQ(received[2].text, "a"); // up to the first zero byte
    EXPECT_EQ(received[3].kind, Value::kList);
    EXPECT_EQ(received[3].list.size(), 2u);
    EXPECT_EQ(received[4].kind, Value::kFields); // named members only
    ASSERT_EQ(received[4].fields.size(), 1u);
    EXPECT_EQ(received[4].fields[0].first, "a");
    EXPECT_EQ(received[5].kind, Value::kList);
    EXPECT_TRUE(received[5].list.empty());
    EXPECT_EQ(received[6].kind, Value::kNil);
    EXPECT_EQ(received[7].kind, Value::kNil);

    // Six levels: the sixth arrives as nil.
    EXPECT_TRUE(Run("report.echo({{{{{{1}}}}}})").ok);
    const Value* level = &received[0];
    // received[0] is the outermost list. Four steps down, at depths 1 to 4, reach the fifth list,
    // whose single item would have been the sixth; the checks after the loop look at that item.
    for (int depth = 1; depth < 5; ++depth) {
        ASSERT_EQ(level->kind, Value::kList) << depth;
        level = &level->list[0];
    }
    ASSERT_EQ(level->kind, Value::kList);
    ASSERT_EQ(level->list.size(), 1u);
    EXPECT_EQ(level->list[0].kind, Value::kNil);

    printed.clear();
    EXPECT_TRUE(Run("local t = report.list() print(#t, t[1], t[2], t[3].x) print(report.echo({a = {b = 'c'}}).a.b)").ok);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], "3\t1\ttwo\ttrue");
    EXPECT_EQ(printed[1], "c");

    // A table whose __index loops is read raw, so nothing of it runs.
    EXPECT_TRUE(Run("report.echo(setmetatable({x = 1}, {__index = function() while true do end end}))", 0.25).ok);
    ASSERT_EQ(received[0].fields.size(), 1u);
}

TEST_P(EngineTest, HandlersRunForTheirEventsAndOneRunReplacesTheLast)
{
    const char* script = "report.on('pupil', function(n) print('pupil', n) end) "
                         "report.on('stop', function() print('stopping') end)";
    ASSERT_TRUE(Run(script, 30, "tidy").ok);
    // Running a script again under its name first stops what the earlier run left, stop handlers
    // included, and then runs the new source. Without that, each run would add another pupil
    // handler and one event would print twice.
    ASSERT_TRUE(Run(script, 30, "tidy").ok);
    ASSERT_EQ(printed.size(), 1u); // the first run's stop handler ran before the second
    EXPECT_EQ(printed[0], "stopping");
    printed.clear();
    // False means that no handler claimed the event: this one prints and returns nothing.
    EXPECT_FALSE(engine.RaiseEvent("pupil", { Value::Number(3) }));
    ASSERT_EQ(printed.size(), 1u); // one handler, not two
    EXPECT_EQ(printed[0], "pupil\t3");
    EXPECT_EQ(engine.LiveOwners(), std::vector<std::string> { "script:tidy" });

    // report.live: false in a new run until it adds something.
    printed.clear();
    // "stopping" comes from the earlier run's stop handler, before the new source starts, so
    // report.live() already answers for the new run alone.
    ASSERT_TRUE(Run("print(report.live()) report.on('change', function() end) print(report.live())", 30, "tidy").ok);
    EXPECT_EQ(printed, (std::vector<std::string> { "stopping", "false", "true" }));

    // A handler that returns true handles the event; one that fails stops its owner.
    ASSERT_TRUE(Run("report.on('key', function(k) return k == 'F2' end)", 30, "keys").ok);
    EXPECT_TRUE(engine.RaiseEvent("key", { Value::Text("F2") }));
    EXPECT_FALSE(engine.RaiseEvent("key", { Value::Text("F3") }));
    ASSERT_TRUE(Run("report.on('section', function() print('s') end)\n"
                    "report.on('section', function()\n error('bad') end)",
                    30, "broken")
                    .ok);
    printed.clear();
    // The first handler has printed by the time the second fails. The failure then removes both,
    // since they share an owner, so the loop below finds nothing of "broken" left.
    engine.RaiseEvent("section", {});
    EXPECT_EQ(printed, (std::vector<std::string> { "s", "broken stopped: line 3: bad" }));
    for (const auto& handler : engine.Handlers())
        EXPECT_NE(handler.owner, "script:broken");

    // A handler that waits fails, and one that loops is stopped at its limit.
    ASSERT_TRUE(Run("report.on('saved', function() coroutine.yield() end)", 30, "waiter").ok);
    ASSERT_TRUE(Run("report.on('saved', function()\n while true do end end)", 30, "looper").ok);
    printed.clear();
    // Both handlers are called although the first one fails. The looping one ends after 0.25
    // seconds: handlers have a limit of their own, and the 30 seconds given to Run don't carry
    // over to them.
    engine.RaiseEvent("saved", {});
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], "waiter stopped: it waited, which only works inside a task (report.spawn).");
    EXPECT_EQ(printed[1], "looper stopped: line 2: The script took longer than 0.25 seconds, so it was stopped.");

    // A failed run leaves nothing behind.
    EXPECT_FALSE(Run("report.on('change', function() end) error('x')", 30, "failing").ok);
    for (const auto& handler : engine.Handlers())
        EXPECT_NE(handler.owner, "script:failing");
}

TEST_P(EngineTest, ReportOffTakesOnlyTheCallersOwnHandlers)
{
    ASSERT_TRUE(Run("id = report.on('change', function() end) print(id)", 30, "a").ok);
    const std::string id = printed.back();
    // The number printed by script "a" is pasted into the source of script "b", which therefore
    // asks for a valid handler that isn't its own. The answer is false, and the handler stays.
    ASSERT_TRUE(Run("print(report.off(" + id + "))", 30, "b").ok);
    EXPECT_EQ(printed.back(), "false");
    EXPECT_EQ(engine.Handlers().size(), 1u);
    ASSERT_TRUE(Run("local h = report.on('change', function() end) local t = report.spawn(function() end)\n"
                    "print(report.off(t), report.off(h), report.off(h), report.off(1e300), report.off(0/0))",
                    30, "c")
                    .ok);
    EXPECT_EQ(printed.back(), "false\ttrue\tfalse\tfalse\tfalse");
}

TEST_P(EngineTest, TasksWaitOnTheEngineClock)
{
    ASSERT_TRUE(Run("report.spawn(function(a, b)\n"
                    "  print('start', a, b)\n"
                    "  report.wait(2)\n"
                    "  print('after two')\n"
                    "  report.wait()\n"
                    "  print('next frame')\n"
                    "  coroutine.yield()\n"
                    "  print('yielded')\n"
                    "end, 'x', 5)",
                    30, "tasks")
                    .ok);
    EXPECT_TRUE(printed.empty()); // the first step is at the next StepTasks
    engine.StepTasks();
    EXPECT_EQ(printed, (std::vector<std::string> { "start\tx\t5" }));
    // The task started at 100 and is due at 102. At 101.9 it must still sleep; the next 0.1 brings
    // the clock to exactly 102, which is enough to wake it.
    now += 1.9;
    engine.StepTasks();
    EXPECT_EQ(printed.size(), 1u);
    now += 0.1;
    engine.StepTasks();
    EXPECT_EQ(printed.back(), "after two");
    // The clock doesn't move from here on. report.wait() without a number, and a bare
    // coroutine.yield(), each resume at the following StepTasks.
    engine.StepTasks();
    EXPECT_EQ(printed.back(), "next frame");
    engine.StepTasks();
    EXPECT_EQ(printed.back(), "yielded");
    EXPECT_TRUE(engine.Tasks().empty());

    // A task that loops is stopped at its limit, with its script's handlers, whose stop
    // handlers run.
    ASSERT_TRUE(Run("report.on('stop', function() print('bye') end)\n"
                    "report.spawn(function()\n while true do end end)",
                    30, "spin")
                    .ok);
    printed.clear();
    engine.StepTasks();
    // The order matters: the reason is printed first and the stop handlers run after it.
    EXPECT_EQ(printed, (std::vector<std::string> { "spin stopped: line 3: The script took longer than 0.25 seconds, so "
                                                   "it was stopped.",
                           "bye" }));
    EXPECT_TRUE(engine.LiveOwners().empty());

    // A task that stops its own script and then fails: its thread goes only after its error
    // has been read.
    ASSERT_TRUE(Run("report.spawn(function()\n report.stop() collectgarbage() error(('x'):rep(3) .. 1) end)", 30,
        "self").ok);
    printed.clear();
    engine.StepTasks();
    EXPECT_EQ(printed, std::vector<std::string> { "self stopped: line 2: xxx1" });
    EXPECT_TRUE(engine.Tasks().empty());
}

TEST_P(EngineTest, StoppingScriptsLeavesPlugInsAlone)
{
    ASSERT_TRUE(Run("report.on('stop', function() print('one stops') end) report.spawn(function() report.wait(9) end)",
        30, "one")
                    .ok);
    ASSERT_TRUE(Run("report.on('change', function() end)", 30, "two").ok);
    // What a plug-in leaves running has its own owner.
    engine.AddHandler("change", 0);
    // Handlers() gives read-only entries, so the owner is changed through a cast to get a
    // plug-in's handler without loading a plug-in.
    const_cast<std::string&>(engine.Handlers().back().owner) = "plugin:p";
    printed.clear();
    // The owner is matched by its beginning: "script:" takes in both "script:one" and
    // "script:two", but not "plugin:p".
    engine.StopOwner("script:");
    EXPECT_EQ(printed, (std::vector<std::string> { "one stops" }));
    EXPECT_EQ(engine.LiveOwners(), std::vector<std::string> { "plugin:p" });
}

TEST_P(EngineTest, PlugInsLoadUnderTheirOwnOwner)
{
    qm::script::PluginManifest manifest;
    manifest.id = "tidy_up";
    manifest.name = "Tidy up";
    manifest.folder = "/plugins/tidy_up";
    // A helper stands in for plugin.command, registering while main.luau loads.
    qm::script::Helper add;
    add.name = "add_command";
    // Registers the command from inside the running source, as AddPluginCommand needs a load in
    // progress to know which plug-in the command belongs to.
    add.function = [this](const std::vector<Value>&, Value&, std::string&) {
        qm::cmd::Command command;
        command.name = "plugin.tidy_up_go";
        command.title = "Go";
        command.handler = [](const qm::cmd::Args&) { return qm::cmd::Result { true, "went" }; };
        engine.AddPluginCommand(command);
        return true;
    };
    engine.AddHelper(add);
    engine.Reset();

    ASSERT_TRUE(engine.LoadPlugin(manifest, "print(plugin.id, plugin.folder)\n"
                                            "plugin.on('change', function() print('plugin sees a change') end)\n"
                                            "report.add_command()"));
    EXPECT_EQ(printed.back(), "tidy_up\t/plugins/tidy_up");
    ASSERT_NE(commands.registry.Find("plugin.tidy_up_go"), nullptr);
    EXPECT_TRUE(Run("print(report.plugin.tidy_up_go())").ok);
    EXPECT_EQ(printed.back(), "went");
    // Outside its load, a plug-in's registrations are refused or dropped.
    engine.UnloadPlugin("tidy_up");
    ASSERT_TRUE(engine.LoadPlugin(manifest, "print(plugin.id, plugin.folder)\n"
                                            "plugin.on('change', function() print('plugin sees a change') end)\n"
                                            "report.add_command()"));
    EXPECT_TRUE(Run("report.add_command()").ok);
    // Three commands from the fixture and one from the plug-in. The call just above succeeds as a
    // script, since the helper returns true, but adds nothing, because no plug-in is loading.
    EXPECT_EQ(commands.registry.commands.size(), 4u);
    EXPECT_NE(Run("plugin.on('change', print)").message.find("attempt to index"), std::string::npos);

    // Stopping scripts leaves it; unloading stops it and takes its command away.
    engine.StopOwner("script:");
    printed.clear();
    engine.RaiseEvent("change", {});
    EXPECT_EQ(printed, std::vector<std::string> { "plugin sees a change" });
    engine.UnloadPlugin("tidy_up");
    EXPECT_EQ(engine.FindPlugin("tidy_up"), nullptr);
    EXPECT_EQ(commands.registry.Find("plugin.tidy_up_go"), nullptr);
    EXPECT_TRUE(engine.LiveOwners().empty());

    struct Case {
        const char* source;
        const char* error;
    };
    // A failed load leaves a record with loaded false and the reason in error, so FindPlugin still
    // finds it. The second case registers a handler before it fails, and that handler must go too.
    // The last case takes five real seconds, the limit for loading.
    const Case cases[] = {
        { "coroutine.yield()", "main.luau can't wait while it loads: start a task with report.spawn." },
        { "plugin.on('change', function() end) error('broken', 0)", "broken" },
        { "error()", "main.luau failed." },
        { "local = 1", "" }, // the parser's message
        { "while true do end", "The script took longer than 5 seconds, so it was stopped." },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_FALSE(engine.LoadPlugin(manifest, c.source));
        const qm::script::LoadedPlugin* plugin = engine.FindPlugin("tidy_up");
        ASSERT_NE(plugin, nullptr);
        EXPECT_FALSE(plugin->loaded);
        if (*c.error)
            EXPECT_NE(plugin->error.find(c.error), std::string::npos) << plugin->error;
        else
            EXPECT_FALSE(plugin->error.empty());
        EXPECT_TRUE(engine.LiveOwners().empty());
        EXPECT_EQ(plugin->environment, 0);
    }
    // plugin.on from a handler, after the load, fails the handler.
    ASSERT_TRUE(engine.LoadPlugin(manifest, "plugin.on('saved', function()\n plugin.on('change', print) end)"));
    printed.clear();
    engine.RaiseEvent("saved", {});
    // The message gives the plug-in's id without the "plugin:" of its owner, just as scripts are
    // named without "script:".
    EXPECT_EQ(printed, std::vector<std::string> { "tidy_up stopped: line 2: plugin.on only works while the plugin's "
                                                  "main.luau is loading." });
    // A load while a script runs is refused.
    qm::script::Helper load;
    load.name = "load";
    load.function = [&](const std::vector<Value>&, Value&, std::string&) {
        engine.LoadPlugin(manifest, "");
        return true;
    };
    engine.AddHelper(load);
    engine.Reset();
    // The run itself is fine, as the helper returns true whatever LoadPlugin did; the refusal is
    // found in the plug-in's own error.
    EXPECT_TRUE(Run("report.load()").ok);
    ASSERT_NE(engine.FindPlugin("tidy_up"), nullptr);
    EXPECT_EQ(engine.FindPlugin("tidy_up")->error, "A script is running: load it again when it has finished.");
}
}
