#pragma once
// Loading a script with translation options of the caller's: the debugger's, whose translation
// asks the runtime's breakpoint set at each statement. Otherwise as LoadLuau (library.h).

#include "script/luau/library.h"
#include "script/luau/translate.h"

namespace qm::luau {

bool LoadLuauWith(lua_State* state, std::string_view script, const std::string& chunkName, LuauLibrary& library,
    const TranslateOptions& options, std::string& error);

}
