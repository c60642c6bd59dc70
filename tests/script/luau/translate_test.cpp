// Luau run on LuaJIT: what each construct prints (with the compiler on and off), number text,
// the library as Luau has it and nothing more, the time-limit checks in every kind of endless
// loop, and translations that LuaJIT's compiler and an independent Lua parser both accept.

#include "script/luau/library.h"
#include "script/luau/translate.h"

#include "support/run_tool.h"
#include "support/temp_home.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

namespace {

// What one run leaves behind, held in plain strings so that tests can read it after RunScript has
// closed the Lua state.
struct ScriptRun {
    bool ok = false;
    std::string printed; // each print's line, then "\n"
    std::string error;
};

// Each call gets a Lua state of its own, so a global set by one script can't reach the next. The
// script is always named "t", which is why the expected errors start with "t:" and a line number.
// The time-limit tests pass a check that counts its calls; the other tests leave it empty.
ScriptRun RunScript(const std::string& script, bool jit, std::function<bool()> check = {})
{
    lua_State* state = luaL_newstate();
    luaL_openlibs(state);
    // Index 0 with the ENGINE mode switches the compiler for the whole state, not for one
    // function, so this has to come before the script runs.
    if (!jit)
        luaJIT_setmode(state, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    ScriptRun run;
    qm::luau::LuauLibrary library;
    // The line comes without its newline, which is added here, so an expected text needs "\n"
    // after each print. The lambda holds run by reference, so run has to stay alive until RunLuau
    // returns.
    library.print = [&run](std::string_view line) { run.printed += std::string(line) + "\n"; };
    library.check = std::move(check);
    run.ok = qm::luau::RunLuau(state, script, "t", library, run.error);
    lua_close(state);
    return run;
}

// A script and the exact text it must print: a tab between the values of one print and "\n" after
// each print.
struct Row {
    const char* script;
    const char* printed;
};

// Two tests walk this table, so a new row is run with the compiler on and off, and its translation
// is also parsed twice. Every script here has to succeed; errors belong in the tests below. Some
// rows hold a rule in their numbers: -7 // 2 is -4 because the division rounds down, 7 % -3 is -2
// because the result takes the divisor's sign, and t[k()] += 2 prints "k" once because the key is
// worked out a single time.
const Row kRows[] = {
    { "print(0.1 + 0.2, 1/3)", "0.30000000000000004\t0.3333333333333333\n" },
    { "print(2^53, 1e15, 1e20, 1e21)", "9007199254740992\t1000000000000000\t100000000000000000000\t1e+21\n" },
    { "print(0.00001, 1e-7, 5e-324, -0.0, 1/0, 0/0)", "0.00001\t1e-07\t5e-324\t-0\tinf\tnan\n" },
    { "print(7 // 2, -7 // 2, 7 % -3, 10 / 2)", "3\t-4\t-2\t5\n" },
    { "local t = {x = 1} local function k() print(\"k\") return \"x\" end t[k()] += 2 print(t.x)", "k\n3\n" },
    { "local s = \"a\" s ..= 1 .. \"b\" print(s)", "a1b\n" },
    { "local t = {n = 5} t.n //= 2 t.n ^= 2 print(t.n)", "4\n" },
    { "print(if 1 > 2 then \"a\" elseif false then \"b\" else \"c\", if true then 1 else error(\"no\"))", "c\t1\n" },
    { "local x = false print(if x then nil else false, if not x then nil else 1)", "false\tnil\n" },
    { "for i = 1, 5 do if i % 2 == 0 then continue end print(i) end", "1\n3\n5\n" },
    { "local i = 0 repeat i += 1 if i % 2 == 0 then continue end print(i) until i >= 5", "1\n3\n5\n" },
    { "local i = 0 while i < 4 do i += 1 if i == 2 then continue end local j = i * 10 print(j) end", "10\n30\n40\n" },
    { "local n = 2 print(`{n} + {n} = {n + n}, \\{x}`)", "2 + 2 = 4, {x}\n" },
    { "print(`{0.1 + 0.2} {nil} {true}`)", "0.30000000000000004 nil true\n" },
    { "local s = 0 for _, v in {10, 20, 30} do s += v end print(s)", "60\n" },
    { "local t = setmetatable({}, {__iter = function() return next, {a = 1} end}) for k, v in t do print(k, v) end",
        "a\t1\n" },
    { "print(0b1010, 1_000_000, \"\\u{48}\\x49\\z   J\")", "10\t1000000\tHIJ\n" },
    { "type G<T> = {T} local x: number = 3 :: any print(x)", "3\n" },
    { "print(#string.split(\"a,b,,c\", \",\"), math.round(-2.5), typeof({}))", "4\t-3\ttable\n" },
    { "print(string.format(\"%s|%5.1f\", 1e15, 3.14159))", "1000000000000000|  3.1\n" },
    { "print(string.format(\"%* %d%%\", 0.5, 7), (\"ab\"):rep(2), tostring(1e100))", "0.5 7%\tabab\t1e+100\n" },
    { "print(1 .. \"\", 0.1 .. \"\", -0.0 .. \"|\" .. 2^63)", "1\t0.1\t-0|9223372036854776000\n" },
    // The library beyond Lua 5.1
    { "local t = {1, 2, 3} print(table.find(t, 2), table.find(t, 4), #table.clone(t), table.pack(1, nil, 3).n)",
        "2\tnil\t3\t3\n" },
    { "local t = table.create(3, 'x') table.clear(t) print(#t, next(t)) print(table.concat(table.move({1, 2, 3}, 1, 3, 2), ','))",
        "0\tnil\n1,1,2,3\n" },
    { "local t = table.freeze({a = 1}) print(table.isfrozen(t), pcall(function() t.b = 2 end))",
        "true\tfalse\tt:1: attempt to modify a readonly table\n" },
    { "print(math.clamp(5, 1, 3), math.sign(-2), math.sign(0), math.round(2.5), math.round(0.49999999999999994))",
        "3\t-1\t0\t3\t0\n" },
    { "print(bit32.band(0xFF, 0x0F), bit32.bnot(0), bit32.lshift(1, 31), bit32.rshift(0x80000000, 31), bit32.arshift(0x80000000, 31))",
        "15\t4294967295\t2147483648\t1\t4294967295\n" },
    { "print(bit32.extract(0xF0, 4, 4), bit32.replace(0, 5, 8, 3), bit32.countlz(1), bit32.countrz(8), bit32.byteswap(0x01020304))",
        "15\t1280\t31\t3\t67305985\n" },
    { "print(utf8.char(72, 233, 8364), utf8.len(\"h\\u{E9}\\u{20AC}\"), utf8.codepoint(\"\\u{20AC}\"), utf8.len(\"\\xFF\"))",
        "Hé€\t3\t8364\tnil\t1\n" },
    { "for p, c in utf8.codes(\"a\\u{E9}\") do print(p, c) end print(utf8.offset(\"a\\u{E9}b\", 3))", "1\t97\n2\t233\n4\n" },
    { "local co = coroutine.create(function() coroutine.yield(coroutine.isyieldable()) end) "
      "print(coroutine.resume(co)) print(coroutine.close(co), coroutine.status(co), coroutine.isyieldable())",
        "true\ttrue\ntrue\tdead\tfalse\n" },
    { "local function f() return debug.info(1, 'sl') end print(f()) print(type(debug.traceback('x')))", "t\t1\nstring\n" },
    { "print(type(os.clock()), type(os.time()), os.date('!%Y', 0), os.difftime(5, 2))", "number\tnumber\t1970\t3\n" },
    { "print(_VERSION, rawlen({1, 2}), select('#', 1, nil), gcinfo() > 0)", "Luau\t2\t2\ttrue\n" },
};

}

TEST(LuauOnLuaJit, EachConstructPrintsWhatLuauPrints)
{
    for (bool jit : { true, false }) {
        for (const Row& row : kRows) {
            const ScriptRun run = RunScript(row.script, jit);
            // EXPECT rather than ASSERT, so one failing row doesn't hide the rows after it.
            EXPECT_TRUE(run.ok) << row.script << "\n" << run.error;
            EXPECT_EQ(run.printed, row.printed) << row.script << (jit ? " (compiled)" : " (interpreted)");
        }
    }
}

TEST(LuauOnLuaJit, ErrorsNameTheScriptAndItsLine)
{
    const ScriptRun boom = RunScript("local a = 1\n-- two\nerror(\"boom\")\n", true);
    EXPECT_FALSE(boom.ok);
    EXPECT_EQ(boom.error, "t:3: boom");
    // A line deep in a multi-line statement keeps its number.
    const ScriptRun field = RunScript("local t = {\n  a = 1,\n  b = nil .. \"x\",\n}\n", true);
    EXPECT_EQ(field.error.rfind("t:3:", 0), 0u) << field.error;
    const ScriptRun parse = RunScript("local x = \n", true);
    EXPECT_EQ(parse.error, "t:2: Expected identifier when parsing expression, got <eof>");
    // Luau refuses a continue that skips a local the until condition reads.
    const ScriptRun skipped = RunScript("repeat\n  if x then continue end\n  local y = 1\nuntil y\n", true);
    EXPECT_EQ(skipped.error,
        "t:4: Local y used in the repeat..until condition is undefined because continue statement on line 2 jumps over it");
}

TEST(LuauOnLuaJit, TheLibraryHoldsLuausNamesOnly)
{
    // Nothing of Lua 5.1 or LuaJIT that Luau lacks; Luau's own names are there.
    const ScriptRun run = RunScript(
        "local gone = {} for _, name in {'io', 'package', 'require', 'ffi', 'jit', 'load', 'loadstring', 'dofile', "
        "'getfenv', 'setfenv', 'newproxy', 'module', 'bit'} do if _G[name] ~= nil then "
        "table.insert(gone, name) end end "
        "for _, name in {'dump'} do if string[name] then table.insert(gone, 'string.' .. name) end end "
        "for _, name in {'getinfo', 'sethook', 'getlocal', 'getupvalue', 'setupvalue', 'getregistry'} do if debug[name] "
        "then table.insert(gone, 'debug.' .. name) end end "
        "for _, name in {'execute', 'exit', 'remove', 'rename', 'getenv', 'tmpname'} do if os[name] then "
        "table.insert(gone, 'os.' .. name) end end "
        "print(#gone == 0 and 'none' or table.concat(gone, ' '), ('x').dump, typeof(string.split), typeof(bit32.band))",
        true);
    // The script gathers each unwanted name it still finds, so a failure prints those names.
    // ('x').dump goes through the metatable of strings, a second way to the same library, and has
    // to be nil there too.
    EXPECT_EQ(run.printed, "none\tnil\tfunction\tfunction\n") << run.error;
}

TEST(LuauOnLuaJit, EveryEndlessLoopStopsAtTheLimit)
{
    // Each entry repeats in a different way: a while, a repeat, a counting for, a tail call that
    // never grows the stack, an iterator that never returns nil, a continue, and a pcall. In the
    // last one the stop has to get past pcall; if the script could catch it, the outer loop would
    // carry on and RunScript wouldn't return.
    const char* loops[] = {
        "while true do end",
        "repeat until false",
        "for i = 1, math.huge do end",
        "local function f() return f() end f()",
        "for x in function() return 1 end do end",
        "local n = 0 while true do n += 1 if n % 2 == 0 then continue end end",
        "while true do pcall(function() while true do end end) end",
    };
    for (bool jit : { true, false }) {
        for (const char* loop : loops) {
            int checks = 0;
            // The check answers true 49 times and false from the 50th call on, so the stop depends
            // on a count and not on the speed of the machine.
            const ScriptRun run = RunScript(loop, jit, [&checks] { return ++checks < 50; });
            EXPECT_FALSE(run.ok) << loop;
            EXPECT_EQ(run.error, "t:1: the script ran too long") << loop << (jit ? " (compiled)" : " (interpreted)");
            // At least 50 and not exactly 50, since the check may be asked again after its first
            // false.
            EXPECT_GE(checks, 50) << loop;
        }
    }
    // A script that ends is checked now and then, never stopped.
    int checks = 0;
    // The comma expression counts the call and then yields true, so this check never asks for a
    // stop.
    const ScriptRun run = RunScript("local s = 0 for i = 1, 100000 do s += i end print(s)", true, [&checks] { return ++checks, true; });
    EXPECT_TRUE(run.ok) << run.error;
    // The sum of 1 to 100000 is 100000 * 100001 / 2 = 5000050000.
    EXPECT_EQ(run.printed, "5000050000\n");
    // 90 checks in 100000 turns is about one in every 1100, so the compiled loop has to keep
    // asking as well.
    EXPECT_GE(checks, 90);
}

TEST(LuauOnLuaJit, NumbersAreWrittenWithTheFewestDigitsThatReadBack)
{
    // The pairs sit on both sides of each change of form: 1e-6 is written out but 1.5e-7 gets an
    // exponent, and 2.5e20 is written out but 1e21 gets one. In 123456789012345680 the last zero
    // only fills the place after the 17 digits needed to read the value back.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        { 0, "0" }, { -0.0, "-0" }, { 1, "1" }, { -1.5, "-1.5" }, { 0.1, "0.1" }, { 1.0 / 3, "0.3333333333333333" },
        { 1e-6, "0.000001" }, { 1.5e-7, "1.5e-07" }, { 123456789012345678.0, "123456789012345680" },
        { 1e21, "1e+21" }, { 1.25e300, "1.25e+300" }, { 5e-324, "5e-324" }, { INFINITY, "inf" }, { -INFINITY, "-inf" },
        { NAN, "nan" }, { 2.5e20, "250000000000000000000" },
    };
    for (const auto& row : cases)
        EXPECT_EQ(qm::luau::LuauNumberText(row.value), row.text) << row.value;
}

TEST(LuauOnLuaJit, TranslationsReadInLuaJitAndAnIndependentParser)
{
    const std::string npm = std::string(QM_SOURCE_DIR) + "/build/npm";
    ASSERT_TRUE(std::filesystem::exists(npm + "/node_modules/luaparse")) << "luaparse is missing: run scripts/setup.sh";
    qm::test::TempDir folder;
    std::string all;
    int index = 0;
    for (const Row& row : kRows) {
        const qm::luau::Translation translation = qm::luau::TranslateToLua(row.script);
        ASSERT_TRUE(translation.errors.empty()) << row.script;
        const std::string path = (folder / ("row" + std::to_string(index++) + ".lua")).string();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before luajit opens it.
        std::ofstream(path, std::ios::binary) << translation.lua;
        // -bl compiles the file and lists its bytecode without running it. The listing goes to
        // /dev/null, so the captured output is left for error messages.
        const qm::test::ToolResult luajit = qm::test::RunTool({ "luajit", "-bl", path, "/dev/null" });
        EXPECT_EQ(luajit.exitCode, 0) << row.script << "\n" << luajit.output;
        // All translations go to one node process, with a form feed on a line of its own between
        // them.
        all += translation.lua + "\n\f\n";
    }
    const qm::test::ToolResult parsed
        = qm::test::RunTool({ "node", std::string(QM_SOURCE_DIR) + "/tests/fixtures/luaparse_check.js", npm }, all);
    ASSERT_EQ(parsed.exitCode, 0) << parsed.output;
    // One "ok" per row, so a lost or merged chunk shows up as a wrong count.
    std::string expected;
    for (size_t i = 0; i < std::size(kRows); ++i)
        expected += "ok\n";
    EXPECT_EQ(parsed.output, expected);
}
