// Parsing a 10,000-line script against LuaJIT's own luaL_loadbuffer of the same text, which
// reads it and makes its bytecode too. The script is Lua 5.1 as a plug-in's might be written:
// functions, locals, loops, tables, strings and calls.

#include "against_reference.h"

#include "script/luau/parser.h"

#include <lua.hpp>

#include <cstdio>
#include <string>

namespace {

std::string MakeScript(int lines)
{
    // Functions of one module table: a chunk may hold only 200 locals.
    std::string text = "local M = {}\n";
    int made = 1;
    for (int i = 0; made < lines; ++i) {
        const std::string n = std::to_string(i);
        text += "function M.helper" + n + "(pupil, section, ...)\n"
            "  local name = pupil.forename .. \" \" .. pupil.surname\n"
            "  local count, total = 0, #section.text\n"
            "  for index = 1, total, 2 do\n"
            "    if section.text:sub(index, index) == \"a\" then count = count + 1 end\n"
            "  end\n"
            "  local marks = { first = 1, second = 2.5, [\"third\"] = 0x1F, name, count }\n"
            "  for key, value in pairs(marks) do\n"
            "    report.log(string.format(\"%s=%s\", tostring(key), tostring(value)))\n"
            "  end\n"
            "  while count > 10 and not pupil.hidden do count = count - (total / 3) % 7 end\n"
            "  return name, count * 2 ^ 3, select(\"#\", ...)\n"
            "end\n";
        made += 13;
    }
    return text;
}

}

int main(int argc, char** argv)
{
    static const std::string script = MakeScript(10000);

    // Both read it without an error before either is timed.
    lua_State* state = luaL_newstate();
    if (luaL_loadbuffer(state, script.data(), script.size(), "script") != 0) {
        std::fprintf(stderr, "LuaJIT refused the script: %s\n", lua_tostring(state, -1));
        return 1;
    }
    lua_pop(state, 1);
    auto ours = [] {
        qm::luau::Allocator allocator;
        qm::luau::NameTable names(allocator);
        qm::luau::ParseResult result = qm::luau::Parser::parse(script, names, allocator);
        benchmark::DoNotOptimize(result.root);
        return result.errors.empty();
    };
    if (!ours()) {
        std::fprintf(stderr, "our parser refused the script\n");
        return 1;
    }

    qm::bench::Comparison c;
    c.name = "Parse/10000-line script";
    c.reference = "LuaJIT's luaL_loadbuffer";
    c.bytesPerRun = double(script.size());
    c.unit = benchmark::kMillisecond;
    qm::bench::CompareRuns(c, ours, [state] {
        const bool loaded = luaL_loadbuffer(state, script.data(), script.size(), "script") == 0;
        lua_pop(state, 1);
        lua_gc(state, LUA_GCSTEP, 0);
        return loaded;
    });
    const int status = qm::bench::RunComparisons(argc, argv);
    lua_close(state);
    return status;
}
