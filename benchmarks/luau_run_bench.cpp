// Luau scripts as they run: loops, calls, table and string work translated to Lua, against the
// same written by hand in Lua on the same LuaJIT in the same run, with its compiler on and off;
// and parsing and translating 10,000 lines.

#include "against_reference.h"

#include "script/luau/library.h"
#include "script/luau/translate.h"

#include <lua.hpp>

#include <cstdio>
#include <string>

namespace {

// Runs one workload twice, as Luau put through LoadLuau and as hand-written Lua, each in a
// lua_State of its own held by a Side, and then times translation alone on a generated script.
// Each pair must first return equal results before its comparison is set up, so an edit to the
// work in one script has to be made in the other too. RunComparisons comes last, after every
// comparison has been set up.
const char* const kLuau = R"(
local function add(a: number, b: number): number return a + b end
local function work(n: number): number
  local t = {}
  for i = 1, n do t[i] = i * 2 end
  local s = 0
  for i = 1, #t do s += t[i] % 7 end
  local parts = {}
  for i = 1, 300 do parts[#parts + 1] = "item" .. i end
  local text = table.concat(parts, ",")
  local count = 0
  for word in string.gmatch(text, "[^,]+") do count += #word end
  for i = 1, n do s = add(s, i) end
  local k = 0
  while k < n do k += 1 if k % 3 == 0 then continue end s -= 1 end
  return s + count
end
return work(20000)
)";

// The while loop has no continue here, so the test is turned round: s drops by 1 for each k that
// isn't a multiple of 3, 13334 times for n = 20000, as in the Luau text.
const char* const kLua = R"(
local function add(a, b) return a + b end
local function work(n)
  local t = {}
  for i = 1, n do t[i] = i * 2 end
  local s = 0
  for i = 1, #t do s = s + t[i] % 7 end
  local parts = {}
  for i = 1, 300 do parts[#parts + 1] = "item" .. i end
  local text = table.concat(parts, ",")
  local count = 0
  for word in string.gmatch(text, "[^,]+") do count = count + #word end
  for i = 1, n do s = add(s, i) end
  local k = 0
  while k < n do k = k + 1 if k % 3 ~= 0 then s = s - 1 end end
  return s + count
end
return work(20000)
)";

// A plain handle: copies share the state and the registry reference, which is valid only in that
// state.
struct Side {
    lua_State* state = nullptr;
    int function = LUA_NOREF;
};

bool Call(const Side& side, double& result)
{
    // The registry keeps the function alive between runs. Success and failure each leave one value
    // to pop, so repeated calls don't grow the stack; result is left untouched on failure.
    lua_rawgeti(side.state, LUA_REGISTRYINDEX, side.function);
    if (lua_pcall(side.state, 0, 1, 0) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(side.state, -1));
        lua_pop(side.state, 1);
        return false;
    }
    result = lua_tonumber(side.state, -1);
    lua_pop(side.state, 1);
    return true;
}

std::string MakeScript(int lines)
{
    std::string text = "local M = {}\n";
    // Each pass adds six lines, so 10000 gives 1667 functions and 10003 lines with the first. They
    // are fields of M because a Lua function may hold only 200 locals.
    for (int i = 1; i < lines; i += 6)
        text += "function M.f" + std::to_string(i) + "(a: number, b)\n  local t = { x = a, [b] = `v{a}` }\n"
            "  for k, v in t do a += #tostring(v) end\n  if a > b then return a // 2 else return b .. \"!\" end\n"
            "  -- a comment\nend\n";
    return text;
}

}

int main(int argc, char** argv)
{
    static qm::luau::LuauLibrary library;
    for (bool jit : { true, false }) {
        Side ours, theirs;
        for (Side* side : { &ours, &theirs }) {
            side->state = luaL_newstate();
            luaL_openlibs(side->state);
            // This comes after luaL_openlibs because opening the jit library switches the compiler
            // on.
            if (!jit)
                luaJIT_setmode(side->state, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
        }
        std::string error;
        if (!qm::luau::LoadLuau(ours.state, kLuau, "bench", library, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        // luaL_ref pops the chunk that loading left on the stack.
        ours.function = luaL_ref(ours.state, LUA_REGISTRYINDEX);
        if (luaL_loadstring(theirs.state, kLua) != 0)
            return 1;
        theirs.function = luaL_ref(theirs.state, LUA_REGISTRYINDEX);
        double a = 0, b = 0;
        // Exact comparison works because the scripts compute only whole numbers small enough for a
        // double.
        if (!Call(ours, a) || !Call(theirs, b) || a != b) {
            std::fprintf(stderr, "the two scripts differ: %.17g and %.17g\n", a, b);
            return 1;
        }
        qm::bench::Comparison c;
        c.name = jit ? "Run/compiled" : "Run/interpreted";
        c.reference = "the same in Lua";
        c.unit = benchmark::kMillisecond;
        // Captured by value, since both Side objects end with this pass; their states stay open.
        qm::bench::CompareRuns(
            c, [ours] { double r; return Call(ours, r); }, [theirs] { double r; return Call(theirs, r); });
    }

    // Parse and translation of 10,000 lines, against LuaJIT compiling their translation.
    static const std::string script = MakeScript(10000);
    static const std::string translated = qm::luau::TranslateToLua(script).lua;
    if (translated.empty()) {
        std::fprintf(stderr, "the 10,000-line script didn't translate\n");
        return 1;
    }
    // No libraries are opened, as the translation is only compiled here and never run.
    static lua_State* state = luaL_newstate();
    qm::bench::Comparison t;
    t.name = "Translate/10000 lines";
    t.reference = "LuaJIT compiling the translation";
    t.bytesPerRun = double(script.size());
    t.unit = benchmark::kMillisecond;
    qm::bench::CompareRuns(
        t, [] { return !qm::luau::TranslateToLua(script).lua.empty(); },
        [] {
            const bool loaded = luaL_loadbuffer(state, translated.data(), translated.size(), "t") == 0;
            // Either the chunk or an error message is on the stack, so one pop suits both.
            lua_pop(state, 1);
            return loaded;
        });
    return qm::bench::RunComparisons(argc, argv);
}
