#pragma once
// Luau to Lua 5.1 for LuaJIT: the text LuaJIT runs in place of a Luau script.
//
// The translation keeps every statement on its own source line, so that error lines,
// tracebacks and breakpoints are the script's. It is a function of one chunk:
//
//     return function(__qm, ...) <the script> end
//
// which the engine calls with its runtime table (`__qm`: Luau's tostring, concatenation,
// generalised iteration, and the tick that checks the time limit) and the script's own
// arguments. Types and attributes are dropped; what Luau has and Lua 5.1 lacks is written
// out: compound assignments evaluate their target once, if-expressions short-circuit,
// `continue` is a goto to the end of its loop's body, `//` floors, interpolated strings and
// `..` write numbers as Luau does, `for k, v in t` iterates a table.
//
// Every loop's body and every function's entry counts a tick down and calls the runtime's
// tick function when it runs out: a count hook doesn't stop loops the JIT compiled.

#include <string>
#include <string_view>
#include <vector>

namespace qm::luau {

struct TranslateError {
    unsigned line = 0;   // counted from 0
    unsigned column = 0;
    std::string message;
};

struct Translation {
    std::string lua;                    // empty when the script has errors
    std::vector<TranslateError> errors; // parse errors, then what Lua can't say
};

struct TranslateOptions {
    bool ticks = true; // the time-limit checks
    /// Under the debugger: each statement first asks the runtime's breakpoint set for its line
    /// (`if __qm_bp[line] then __qm_brk(line) end`), so a run with breakpoints needs no line hook.
    bool breakpoints = false;
};

/// Translates a Luau script. Never fails to return; a script with parse errors gives them.
Translation TranslateToLua(std::string_view script, TranslateOptions options = {});

/// How Luau writes a number: the fewest digits that read back as the same double, in fixed
/// notation from 1e-6 to below 1e21 and as 1e+21 or 1e-07 otherwise; "-0", "inf", "-inf",
/// "nan".
std::string LuauNumberText(double value);

}
