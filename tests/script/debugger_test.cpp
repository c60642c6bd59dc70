// The engine's debugger on its own: debug runs as tables of (script, breakpoints, pause at
// the start, steps) giving the pauses met (line, reason, call stack, locals), breakpoints moved
// onto code, the pause key, limits per stretch, the inspector's globals and names, and how
// values are described.

#include "script/engine.h"

#include "commands/registry.h"
#include "support/wait_limit.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <chrono>
#include <set>
#include <string>
#include <vector>

namespace {

using qm::script::Engine;
using qm::script::RunResult;
using qm::script::Step;

// Runs small scripts under the engine's debugger and checks what can be seen at each stop and how
// the run ends. The fixture's engine reports through two hooks, which fill `printed` and count
// `stretches`. DebugRun sets the breakpoints, starts a script and, at each pause, has PauseText
// read the live stack before it resumes, since the reason, frames and locals belong to the pause
// of that moment. The table test compares those texts; the tests after it call the engine directly
// for breakpoint moves, limits, refusals and the inspector. Describe is tested last on a bare Lua
// state, without the fixture.
struct DebuggerTest : ::testing::Test {
    // Declared before the engine, which is built with its address: members are destroyed in
    // reverse order, so the registry outlives the engine.
    qm::cmd::Registry registry;
    Engine engine { &registry, "report" };
    std::vector<std::string> printed;
    // Counts calls of runStart. Starting a debug run is one stretch and resuming it is another, so
    // a script paused once and then continued to its end gives 2.
    int stretches = 0;

    DebuggerTest()
    {
        engine.print = [this](const std::string& line) { printed.push_back(line); };
        engine.runStart = [this](const std::string&) { ++stretches; };
        engine.memoryCap = size_t(64) << 20;
        engine.Reset();
    }

    // "line reason [frame:line, ...] name = value, ..." for the pause the engine is at.
    std::string PauseText(const RunResult& result)
    {
        // Frames run from the innermost outwards, and Locals(0) gives the innermost one's
        // variables. Stopped in add, the text is "2 step [add:2, main chunk:5] a = 1, b = 2". With
        // no locals it ends at the bracket, because the separating space is only added along with
        // the first local.
        std::string text = std::to_string(result.line) + " " + engine.PauseReason() + " [";
        const auto frames = engine.CallStack();
        for (size_t i = 0; i < frames.size(); ++i)
            text += (i ? ", " : "") + frames[i].function + ":" + std::to_string(frames[i].line);
        text += "]";
        const auto locals = engine.Locals(0);
        for (size_t i = 0; i < locals.size(); ++i)
            text += (i ? ", " : " ") + locals[i].name + " = " + locals[i].value;
        return text;
    }

    // Debugs the script, answering each pause with the next step (Continue once they run out),
    // and gives every pause met; `last` is how it ended.
    std::vector<std::string> DebugRun(const std::string& script, const std::set<int>& breakpoints, bool pauseAtStart,
        const std::vector<Step>& steps, RunResult& last, double seconds = 30)
    {
        // Breakpoints stay in the engine from one run to the next, so those of the previous table
        // case must go first.
        engine.ClearBreakpoints();
        for (int line : breakpoints)
            engine.SetBreakpoint(line, true);
        std::vector<std::string> pauses;
        RunResult result = engine.Debug(script, "t", seconds, pauseAtStart);
        // The bound of 50 keeps a script that goes on pausing from hanging the test. If it is
        // reached, `last` is still a paused result and the engine is still debugging, which the
        // caller's check of Debugging() shows up.
        for (size_t step = 0; result.paused && pauses.size() < 50; ++step) {
            EXPECT_TRUE(engine.Paused());
            pauses.push_back(PauseText(result));
            // With an empty step list this continues from breakpoint to breakpoint until the
            // script ends.
            result = engine.Resume(step < steps.size() ? steps[step] : Step::Continue);
        }
        last = result;
        return pauses;
    }
};

const char* const kAdd = "local function add(a, b)\n" // 1
                         "    local s = a + b\n"      // 2
                         "    return s\n"             // 3
                         "end\n"                      // 4
                         "local x = add(1, 2)\n"      // 5
                         "print(x)\n";                // 6

const char* const kLoop = "local t = 0\n"      // 1
                          "for i = 1, 3 do\n"  // 2
                          "    t += i\n"       // 3
                          "end\n"              // 4
                          "print(t)\n";        // 5

TEST_F(DebuggerTest, DebugRunsPauseWhereTheyShould)
{
    // The steps may be fewer than the pauses, as DebugRun fills in Continue. The pauses are
    // compared whole, so an extra stop fails a case just as a missing one does.
    struct Case {
        const char* name;
        const char* script;
        std::set<int> breakpoints;
        bool pauseAtStart;
        std::vector<Step> steps;
        std::vector<std::string> pauses;
        std::string printed; // the script's last printed line
    };
    const Case cases[] = {
        { "over runs a call through", kAdd, {}, true, { Step::Over, Step::Over, Step::Over },
            { "1 step [main chunk:1]", "5 step [main chunk:5] add = function", "6 step [main chunk:6] add = function, x = 3" },
            "3" },
        // The call is the last of line 5's work, so the caller goes on at line 6.
        { "into stops in the called function, out in the caller", kAdd, {}, true,
            { Step::Over, Step::Into, Step::Out },
            { "1 step [main chunk:1]", "5 step [main chunk:5] add = function", "2 step [add:2, main chunk:5] a = 1, b = 2",
                "6 step [main chunk:6] add = function, x = 3" },
            "3" },
        { "over at a function's end stops in its caller", kAdd, { 3 }, false, { Step::Over },
            { "3 breakpoint [add:3, main chunk:5] a = 1, b = 2, s = 3", "6 step [main chunk:6] add = function, x = 3" },
            "3" },
        { "after a step out, a breakpoint on the caller's line stops on the next pass",
            "local function add(a, b)\n    return a + b\nend\nlocal t = 0\nfor i = 1, 2 do\n    t = add(t, i) * 1\nend\nprint(t)\n",
            { 6 }, false, { Step::Into, Step::Out, Step::Continue },
            { "6 breakpoint [main chunk:6] add = function, t = 0, i = 1", "2 step [add:2, main chunk:6] a = 0, b = 1",
                "6 step [main chunk:6] add = function, t = 0, i = 1", "6 breakpoint [main chunk:6] add = function, t = 1, i = 2" },
            "3" },
        { "out stops on the caller's line when it has work left",
            "local function add(a, b)\n    return a + b\nend\nlocal x = add(1, 2) * 10\nprint(x)\n", { 2 }, false,
            { Step::Out, Step::Over },
            { "2 breakpoint [add:2, main chunk:4] a = 1, b = 2", "4 step [main chunk:4] add = function",
                "5 step [main chunk:5] add = function, x = 30" },
            "30" },
        { "out of the top level runs to the end", kAdd, {}, true, { Step::Out }, { "1 step [main chunk:1]" }, "3" },
        { "a breakpoint in a loop stops once a pass", kLoop, { 3 }, false, {},
            { "3 breakpoint [main chunk:3] t = 0, i = 1", "3 breakpoint [main chunk:3] t = 1, i = 2",
                "3 breakpoint [main chunk:3] t = 3, i = 3" },
            "6" },
        { "a breakpoint on a line with a call stops there once", "local function f() return 1 end\nlocal a = f() + f()\nprint(a)\n",
            { 2 }, false, {}, { "2 breakpoint [main chunk:2] f = function" }, "2" },
        { "a breakpoint on a comment moves to the next code", "-- a comment\n\nlocal a = 1\nprint(a)\n", { 1 }, false, {},
            { "3 breakpoint [main chunk:3]" }, "1" },
        { "a breakpoint past the last code never stops", "local a = 1\nprint(a)\n-- the end\n", { 3 }, false, {}, {}, "1" },
        { "a pause inside pcall", "local ok = pcall(function()\n    local z = 5\n    error('no')\nend)\nprint(ok)\n", { 3 },
            false, {}, { "3 breakpoint [function:3, main chunk:1] z = 5" }, "false" },
        { "no pause where a C function calls the script", "local a = {3, 1, 2}\ntable.sort(a, function(x, y)\n    return x < y\nend)\nprint(a[1])\n",
            { 3, 5 }, false, {}, { "5 breakpoint [main chunk:5] a = {1, 2, 3} (3)" }, "1" },
        { "a breakpoint in a branch not taken never stops", "local t = 5\nif t < 0 then\n    print(t)\nend\nprint('done')\n",
            { 3 }, false, {}, {}, "done" },
        { "a breakpoint on a loop's last line stops once a pass", "local n = 0\nwhile n < 2 do\n    n += 1\nend\nprint(n)\n",
            { 3 }, false, {}, { "3 breakpoint [main chunk:3] n = 0", "3 breakpoint [main chunk:3] n = 1" }, "2" },
        { "translator temporaries stay hidden", "local n = 0\nwhile n < 2 do\n    n += 1\n    continue\nend\nprint(n)\n", { 6 },
            false, {}, { "6 breakpoint [main chunk:6] n = 2" }, "2" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared so that the last line checked below was printed by this case and not by an
        // earlier one.
        printed.clear();
        RunResult last;
        EXPECT_EQ(DebugRun(c.script, c.breakpoints, c.pauseAtStart, c.steps, last), c.pauses);
        EXPECT_TRUE(last.ok) << last.message;
        EXPECT_FALSE(engine.Debugging());
        // An assertion rather than an expectation, because back() on an empty vector is undefined.
        ASSERT_FALSE(printed.empty());
        EXPECT_EQ(printed.back(), c.printed);
    }
}

TEST_F(DebuggerTest, BreakpointsMoveOntoCodeAndStayAcrossRuns)
{
    engine.SetBreakpoint(1, true);
    engine.SetBreakpoint(4, true);
    EXPECT_EQ(engine.SetBreakpoint(0, true), 0);
    EXPECT_EQ(engine.Breakpoints(), (std::set<std::int32_t> { 1, 4 }));
    RunResult result = engine.Debug("-- one\nlocal a = 1\n\n\nprint(a)\n", "t", 30, false);
    ASSERT_TRUE(result.paused);
    EXPECT_EQ(engine.Breakpoints(), (std::set<std::int32_t> { 2, 5 }));
    // While paused: set where it applies, or nowhere past the code.
    EXPECT_EQ(engine.SetBreakpoint(3, true), 5);
    EXPECT_EQ(engine.SetBreakpoint(9, true), 0);
    EXPECT_EQ(engine.SetBreakpoint(2, false), 2);
    EXPECT_EQ(engine.Breakpoints(), (std::set<std::int32_t> { 5 }));
    result = engine.Resume(Step::Continue);
    ASSERT_TRUE(result.paused);
    EXPECT_EQ(result.line, 5);
    // Ending the run drops the paused script and its call stack but keeps the breakpoints, which
    // go only when cleared.
    engine.EndDebug();
    EXPECT_FALSE(engine.Debugging());
    EXPECT_TRUE(engine.CallStack().empty());
    EXPECT_EQ(engine.Breakpoints(), (std::set<std::int32_t> { 5 }));
    engine.ClearBreakpoints();
    EXPECT_TRUE(engine.Breakpoints().empty());
}

TEST_F(DebuggerTest, ThePauseKeyPausesAnEndlessLoop)
{
    bool held = false;
    engine.pauseCheck = [&held] { return held; };
    held = true;
    RunResult result = engine.Debug("local n = 0\nwhile true do end\n", "t", 30, false);
    ASSERT_TRUE(result.paused) << result.message;
    EXPECT_EQ(result.line, 2);
    EXPECT_EQ(engine.PauseReason(), "paused");
    // Released first, so that the plain run below isn't asked to pause.
    held = false;
    engine.EndDebug();
    EXPECT_FALSE(engine.Debugging());
    // The engine runs scripts as before.
    EXPECT_TRUE(engine.Run("print('after')", "t", 30).ok);
    EXPECT_EQ(printed.back(), "after");
}

TEST_F(DebuggerTest, EachStretchHasTheWholeLimitAndOneUndoStep)
{
    RunResult result = engine.Debug("local a = 1\nprint(a)\n", "t", 0.25, true);
    ASSERT_TRUE(result.paused);
    // Paused for longer than the limit: that time doesn't count.
    const auto paused = std::chrono::steady_clock::now();
    const auto deadline = qm::test::WaitDeadline();
    // Waits 400 ms against a limit of 250 ms, so if paused time counted, the resumed script would
    // be stopped. The deadline bounds the wait itself.
    while (std::chrono::steady_clock::now() - paused < std::chrono::milliseconds(400) &&
        std::chrono::steady_clock::now() < deadline) {
    }
    result = engine.Resume(Step::Continue);
    EXPECT_TRUE(result.ok) << result.message;
    // One stretch from Debug and one from Resume. This has to be read before the next Debug call,
    // which starts another.
    EXPECT_EQ(stretches, 2);

    // One stretch that runs too long ends as a run does.
    result = engine.Debug("while true do end\n", "t", 0.25, false);
    EXPECT_FALSE(result.ok);
    // `stopped` tells a run cut off by the limit from one that failed with an error of its own.
    EXPECT_TRUE(result.stopped);
    EXPECT_EQ(result.message, "The script took longer than 0.25 seconds, so it was stopped.");
    EXPECT_FALSE(engine.Debugging());
}

TEST_F(DebuggerTest, RefusalsAndFailures)
{
    RunResult result = engine.Resume(Step::Over);
    EXPECT_EQ(result.message, "The script isn't paused.");
    // A syntax error is reported before the pause at the start could happen, so nothing is left to
    // resume.
    result = engine.Debug("local = 1\n", "t", 30, true);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.line, 1);
    EXPECT_FALSE(engine.Debugging());

    result = engine.Debug("local a = 1\nerror('boom')\n", "t", 30, true);
    ASSERT_TRUE(result.paused);
    EXPECT_EQ(engine.Debug("print(1)", "u", 30, false).message, "A script is already running.");
    EXPECT_EQ(engine.Run("print(1)", "u", 30).message, "A script is already running.");
    result = engine.Resume(Step::Continue);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.line, 2);
    // Lua's error puts the script's name and line before a text message; here the message comes
    // without them and the place is in `line`.
    EXPECT_EQ(result.message, "boom");
    EXPECT_FALSE(engine.Debugging());

    result = engine.Debug("coroutine.yield()\n", "t", 30, false);
    EXPECT_EQ(result.message, "Scripts can't yield (coroutine.yield) outside a coroutine.");
}

TEST_F(DebuggerTest, TheInspectorShowsWhatTheScriptMade)
{
    const char* script = "x = 1\n"
                         "local y = 2\n"
                         "zeta = {}\n"
                         "alpha = 'a'\n"
                         "local big = { 1, 2, 3, 4, 5, 6, 7, 8 }\n"
                         "local nested = { inner = { 1 } }\n"
                         "local long = string.rep('a', 100)\n"
                         "local wide = string.rep('\\u{e9}', 50)\n"
                         "local looping = setmetatable({}, { __tostring = function() while true do end end })\n"
                         "local shown = setmetatable({}, { __tostring = function() return 'shown' end })\n"
                         "print(y)\n";
    // The script's last line, where all its locals are in scope and its globals are set.
    engine.SetBreakpoint(11, true);
    RunResult result = engine.Debug(script, "t", 30, false);
    ASSERT_TRUE(result.paused) << result.message;
    std::vector<std::string> globals;
    for (const auto& global : engine.Globals())
        globals.push_back(global.name + " = " + global.value);
    // Sorted by name, not in the order of assignment (x, zeta, alpha). The script's locals and the
    // library tables aren't among them.
    EXPECT_EQ(globals, (std::vector<std::string> { "alpha = \"a\"", "x = 1", "zeta = {} (0)" }));

    struct Case {
        const char* name;
        std::string value;
    };
    // A table shows six entries and then its full count, and a table inside it is only {...}. Text
    // over the limit keeps up to 77 bytes plus the dots, 80 in all; for two-byte characters byte
    // 77 would split the 39th, so 76 bytes stay. The endless __tostring is stopped after 0.25
    // seconds although the run itself was given 30. Names find locals (y) and globals (x) alike,
    // and an unknown name gives empty text.
    const Case cases[] = {
        { "y", "2" },
        { "big", "{1, 2, 3, 4, 5, 6, ...} (8)" },
        { "nested", "{inner = {...}} (1)" },
        { "long", "\"" + std::string(77, 'a') + "...\"" },
        // Cut at a character's boundary: 38 whole characters are 76 bytes.
        { "wide", "\"" + [] { std::string s; for (int i = 0; i < 38; ++i) s += "\xc3\xa9"; return s; }() + "...\"" },
        { "looping", "table (its __tostring failed: The script took longer than 0.25 seconds, so it was stopped.)" },
        { "shown", "shown" },
        { "x", "1" },
        { "nothing", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine.Evaluate(c.name), c.value) << c.name;
    // The shared library through its read-only proxy.
    const std::string math = engine.Evaluate("math");
    // Only fragments are matched, so the test doesn't depend on which of the library's fields come
    // first or on how many there are.
    EXPECT_NE(math.find("= function"), std::string::npos) << math;
    EXPECT_NE(math.find(", ...} ("), std::string::npos) << math;

    qm::script::Query query;
    query.kind = 0;
    qm::script::Inspect(engine.State(), query);
    ASSERT_EQ(query.frames.size(), 1u);
    EXPECT_EQ(query.frames[0].function, "main chunk");

    // The stretch's own limit is as it was after the __tostring was stopped.
    result = engine.Resume(Step::Continue);
    EXPECT_TRUE(result.ok) << result.message;
    EXPECT_EQ(printed.back(), "2");
    // Once the script has ended there is nothing to inspect, so the list and the value are empty
    // rather than left over from the pause.
    EXPECT_TRUE(engine.Globals().empty());
    EXPECT_EQ(engine.Evaluate("y"), "");
}

TEST(Describe, ValuesAsTheDebuggerShowsThem)
{
    lua_State* state = luaL_newstate();
    ASSERT_NE(state, nullptr);
    luaL_openlibs(state);
    // Describe reads the value on top of the stack, so this must come before anything is pushed.
    EXPECT_EQ(qm::script::Describe(state, 0), "no value");
    struct Case {
        const char* lua;
        int depth;
        const char* text;
    };
    // The depth says how far inside other tables the value is: at 1 even an empty table is cut to
    // {...}, while at 0 the entries and their count are written out. A null text marks the case
    // whose expected value is built in the loop.
    const Case cases[] = {
        { "return nil", 0, "nil" },
        { "return true", 0, "true" },
        { "return 1.5", 0, "1.5" },
        { "return 'hi'", 0, "\"hi\"" },
        { "return print", 0, "function" },
        { "return {}", 1, "{...}" },
        { "return { a = 1 }", 0, "{a = 1} (1)" },
        { "return coroutine.create(print)", 0, "thread" },
        { "return string.rep('b', 80)", 0, nullptr },
    };
    for (const Case& c : cases) {
        ASSERT_EQ(luaL_dostring(state, c.lua), 0) << c.lua;
        const std::string text = qm::script::Describe(state, c.depth);
        if (c.text)
            EXPECT_EQ(text, c.text) << c.lua;
        else
            EXPECT_EQ(text, "\"" + std::string(80, 'b') + "\"") << "80 bytes stay whole";
        // Drops the chunk's result, so the next case's value is alone on the stack.
        lua_settop(state, 0);
    }
    lua_close(state);
}

}
