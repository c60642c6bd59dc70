#pragma once
// Luau's string patterns (string.find, match, gmatch and gsub) matched by the program itself,
// so that the matcher asks the time-limit check while it backtracks: LuaJIT's own matcher is
// C that no tick reaches, and a pattern such as ".-.-.-.-b" over a long text would hold the
// program for hours.

struct lua_State;

namespace qm::luau {

struct LuauLibrary;

/// Pushes the four functions find, match, gmatch and gsub, in that order, each bound to
/// `library` (whose check they call every few thousand steps of matching).
void PushPatternFunctions(lua_State* state, LuauLibrary* library);

}
