#pragma once
// Luau's libraries on a LuaJIT state, and loading a translated script into it.
//
// The environment is an allow-list: Luau's base functions and its string, table, math, bit32,
// utf8, coroutine, debug (traceback and info) and os (clock, time, date, difftime) libraries,
// made afresh for each call, and nothing of Lua 5.1 or LuaJIT that Luau lacks (no io, package,
// require, ffi, jit, load, loadstring, dofile, getfenv, setfenv, newproxy, string.dump).
// Numbers print as Luau prints them (LuauNumberText). The state itself (its allocator, its
// limits) is the engine's.

#include <functional>
#include <string>
#include <string_view>

struct lua_State;

namespace qm::luau {

struct LuauLibrary {
    /// Where `print` writes each line (its values, tab-separated, without the newline).
    std::function<void(std::string_view)> print;
    /// The time-limit check, called every `tickInterval` ticks; true goes on, false stops the
    /// script with `stopMessage`.
    std::function<bool()> check;
    int tickInterval = 1000;
    std::string stopMessage = "the script ran too long";
    /// True once the running code has been told to stop: from then on pcall and xpcall pass
    /// the stop on instead of catching it. May be empty.
    std::function<bool()> stopped;
    /// Adds the program's own members to each new environment (at stack index `env`; the
    /// runtime, whose `protect` makes a read-only proxy of a table, at `runtime`). The stack
    /// is put back as it was afterwards. May be empty.
    std::function<void(lua_State* state, int env, int runtime)> extend;
    /// Where the C stack stood when the running code was started, and how far below it the
    /// program's functions that call back into Luau may go: LuaJIT doesn't bound the recursion
    /// of C functions that call Lua (gsub with a function, sort, resume), and the C stack would
    /// overflow. No bound while `stackBase` is null.
    const char* stackBase = nullptr;
    size_t stackLimit = size_t(1) << 20;
};

/// Raises "C stack overflow" when the C stack has grown past the library's bound.
void CheckCStack(lua_State* state, const LuauLibrary* library);

/// Pushes a fresh Luau environment table onto the stack, and makes it the one strings' methods
/// come from. `library` must outlive every call of the script. The libraries in it are
/// read-only proxies; a proxy's metatable's `__index` is the table it reads through to.
void PushLuauEnvironment(lua_State* state, LuauLibrary& library);

/// Translates and loads a script: on success pushes the script's function (its environment
/// set, its runtime bound) and returns true; otherwise pushes nothing and sets `error` to
/// "name:line: message". `chunkName` names the script in error messages ("t" gives "t:3:").
bool LoadLuau(lua_State* state, std::string_view script, const std::string& chunkName, LuauLibrary& library,
    std::string& error);

/// Loads and runs a script with no arguments; false with the error ("t:3: boom") when it fails.
bool RunLuau(lua_State* state, std::string_view script, const std::string& chunkName, LuauLibrary& library,
    std::string& error);

}
